#include "online/NimboADSHelper.h"

#include <algorithm>

#include "platform/ads/UnsupportedAdsSdk.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

using vorna::Log;

namespace {

// Not owned: whoever sets it must put null back before the service is destroyed, as the destructor
// of OnlineServices does.
vorna::AdsSdk* g_sdk = nullptr;

vorna::AdsSdk& NoAds() {
  // Built on first use and kept, so Sdk() can return a reference even when no service has been
  // set.
  static vorna::UnsupportedAdsSdk none;
  return none;
}

}  // namespace

NimboADSHelper::NimboADSHelper(std::string gameId, bool developmentBuild)
    : androidGameID(std::move(gameId)), _developmentBuild(developmentBuild) {}

// A wrapper that has already started keeps the service in its own _sdk, so this changes only what
// the static queries and later Start calls see.
void NimboADSHelper::UseSdk(vorna::AdsSdk* sdk) {
  g_sdk = sdk;
}

vorna::AdsSdk& NimboADSHelper::Sdk() {
  return g_sdk ? *g_sdk : NoAds();
}

void NimboADSHelper::ResetSharedCallbacks() {
  _handleFinished = nullptr;
  _handleSkipped = nullptr;
  _handleFailed = nullptr;
  _onContinue = nullptr;
}

void NimboADSHelper::Start() {
  Log::Debug("Running precheck for Nimbo Ads initialization...");
  vorna::AdsSdk& sdk = Sdk();
  if (!sdk.IsSupported()) {
    // A platform without the service is how the desktop ships, not a fault to warn about.
    Log::Debug("Nimbo Ads is not supported on the current runtime platform.");
    return;
  }
  if (sdk.IsInitialized()) {
    Log::Warning("Nimbo Ads is already initialized.");
    return;
  }
  if (androidGameID.empty()) {
    Log::Error("The game ID value is not set. A valid game ID is required to initialize Nimbo Ads.");
    return;
  }
  if (enableTestMode && !_developmentBuild) {
    Log::Warning("Development Build must be enabled in Build Settings to enable test mode for Nimbo Ads.");
  }
  const bool testMode = _developmentBuild && enableTestMode;
  Log::Debug("Precheck done. Initializing Nimbo Ads for game ID {0} with test mode {1}...", androidGameID,
             testMode ? "enabled" : "disabled");
  _sdk = &sdk;
  sdk.Initialize(androidGameID, testMode, *this);
  StartTask(LogWhenNimboAdsIsInitialized());
}

void NimboADSHelper::OnDestroy() {
  // The service must not report to a wrapper that is gone.
  if (_sdk) _sdk->Forget(*this);
  // From here on LoadAD and ShowAd reach no service, even if something still calls them.
  _sdk = nullptr;
}

vorna::FrameTask NimboADSHelper::LogWhenNimboAdsIsInitialized() {
  const double startedAt = engine()->time().now;
  for (;;) {
    co_await vorna::WaitSeconds{0.1};
    if (_sdk && _sdk->IsInitialized()) {
      Log::Debug("Nimbo Ads was initialized in {0:.1f} seconds.", engine()->time().now - startedAt);
      co_return;
    }
  }
}

bool NimboADSHelper::IsADReady(std::string_view zoneID) const {
  if (zoneID == normalAdsZoneID) return _isNormalAdsReady;
  if (zoneID == rewardAdsZoneID) return _isRewardAdsReady;
  // An empty zone also ends up here and counts as not ready.
  Log::Warning("NimboADSHelper.IsADReady Meet UnKnow zoneID:{0}", zoneID);
  return false;
}

void NimboADSHelper::ShowAd(std::string_view zoneID, Callback handleFinished, Callback handleSkipped,
                            Callback handleFailed, Callback onContinue) {
  _handleFinished = std::move(handleFinished);
  _handleSkipped = std::move(handleSkipped);
  _handleFailed = std::move(handleFailed);
  _onContinue = std::move(onContinue);
  if (!IsADReady(zoneID)) {
    Log::Warning("Unable to show ad. The ad placement zone {0} is not ready.",
                 zoneID.empty() ? std::string_view("default") : zoneID);
    return;
  }
  Log::Debug("Showing ad now...");
  // Ready implies this wrapper initialised the service, so _sdk is set.
  if (_sdk) _sdk->Show(zoneID, *this);
}

void NimboADSHelper::LoadAD(std::string_view zoneID, bool announce) {
  if (announce) Log::Debug("Loading Ad: {0}", zoneID);
  if (_sdk) _sdk->Load(zoneID, *this);
}

double NimboADSHelper::RetryDelaySeconds(int failuresInARow) {
  constexpr double kLongest = 300;
  double delay = 1;
  // Failures 1, 2 and 3 give 1, 2 and 4 s; the ninth gives 256 s, and the tenth doubles that to
  // 512 s, which is cut to 300 s below. The test on delay ends the loop there, so a long run of
  // failures costs no further steps. A count of zero or less gives 1 s.
  for (int i = 1; i < failuresInARow && delay < kLongest; ++i) delay *= 2;
  return std::min(delay, kLongest);
}

// The zone is taken by value because the coroutine outlives the call that starts it; a view could
// dangle by the time the wait ends.
vorna::FrameTask NimboADSHelper::RetryLoad(std::string zoneID, double delaySeconds) {
  // A Snooze, not a WaitSeconds: minutes of waiting while offline must let the game sleep.
  co_await vorna::Snooze{delaySeconds};
  LoadAD(zoneID, false);
}

bool NimboADSHelper::ClearReady(std::string_view placement) {
  if (placement == normalAdsZoneID) {
    _isNormalAdsReady = false;
    return true;
  }
  if (placement == rewardAdsZoneID) {
    _isRewardAdsReady = false;
    return true;
  }
  return false;
}

void NimboADSHelper::Run(const Callback& callback) {
  // A copy: the callback may call ShowAd, which replaces the shared one while it runs.
  if (Callback copy = callback) copy();
}

void NimboADSHelper::OnInitializationComplete() {
  Log::Debug("Nimbo Ads initialization complete.");
  LoadAD(normalAdsZoneID);
  LoadAD(rewardAdsZoneID);
}

void NimboADSHelper::OnInitializationFailed(vorna::AdsError error, std::string_view message) {
  Log::Warning("Nimbo Ads Initialization Failed: {0} - {1}", vorna::AdsErrorName(error), message);
}

void NimboADSHelper::OnAdLoaded(std::string_view placement) {
  Log::Debug("Load {0} AD Success !", placement);
  if (auto it = _loadFailures.find(placement); it != _loadFailures.end()) _loadFailures.erase(it);
  if (placement == normalAdsZoneID) _isNormalAdsReady = true;
  if (placement == rewardAdsZoneID) _isRewardAdsReady = true;
}

void NimboADSHelper::OnAdLoadFailed(std::string_view placement, vorna::AdsError error,
                                    std::string_view message) {
  std::string zone(placement);
  // A placement without an entry starts at zero, so its first failure counts as 1.
  const int failures = ++_loadFailures[zone];
  const double delay = RetryDelaySeconds(failures);
  // While the network is down every try fails: one line for the first failure, then one a step.
  if (failures == 1)
    Log::Warning("Load {0} AD Failed ! error:{1} message:{2}", zone, vorna::AdsErrorName(error), message);
  else
    Log::Warning("Load {0} AD Failed again ({1} in a row) ! error:{2} message:{3} next try in {4:g} s", zone,
                 failures, vorna::AdsErrorName(error), message, delay);
  // Must stay before the move below, which hands the zone's text to the retry task.
  ClearReady(zone);
  StartTask(RetryLoad(std::move(zone), delay));
}

void NimboADSHelper::OnShowStart(std::string_view placement) {
  Log::Debug("AD Show Start ... ... {0}", placement);
}

void NimboADSHelper::OnShowClick(std::string_view placement) {
  Log::Debug("AD Show Click ... ... {0}", placement);
}

void NimboADSHelper::OnShowComplete(std::string_view placement, vorna::AdsCompletion) {
  // A copy: the callback below may ask the service again while the report's text is still its.
  const std::string zone(placement);
  Log::Debug("AD Show Complete ... ... {0}", zone);
  // Watched to the end, skipped or unknown: the game treats every finished show alike.
  Run(_handleFinished);
  ClearReady(zone);
  LoadAD(zone);
}

void NimboADSHelper::OnShowFailed(std::string_view placement, vorna::AdsError error,
                                  std::string_view message) {
  // A copy: the callback below may ask the service again while the report's text is still its.
  const std::string zone(placement);
  Log::Warning("Show {0} AD Failed ! error:{1} message:{2}", zone, vorna::AdsErrorName(error), message);
  Run(_handleFailed);
  // A report that names neither of the two placements starts no load.
  if (ClearReady(zone)) LoadAD(zone);
}
