#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "online/BuildSettings.h"
#include "platform/ads/AdsListener.h"
#include "platform/ads/AdsSdk.h"
#include "platform/engine/Component.h"
#include "platform/engine/FrameTask.h"

// Wraps the ad service: initialises it once when it starts, keeps one ad of each placement loaded,
// knows which placements are ready and shows one on request. The outcome of a show goes to the
// callbacks of the latest ShowAd, which all wrappers share.
class NimboADSHelper : public vorna::ComponentOf<NimboADSHelper>, public vorna::AdsListener {
 public:
  using Callback = std::function<void()>;

  // The placements configured at the ad service.
  static constexpr std::string_view normalAdsZoneID = "video";
  static constexpr std::string_view rewardAdsZoneID = "rewardedVideo";

  explicit NimboADSHelper(std::string gameId = std::string(BuildSettings::androidGameID),
                          bool developmentBuild = BuildSettings::developmentBuild);

  // Asks the service for test ads; honoured only in a development build.
  bool enableTestMode = false;

  // The ad service of the run. Null puts back the default, a service for platforms without ads.
  static void UseSdk(vorna::AdsSdk* sdk);
  static vorna::AdsSdk& Sdk();
  static bool isShowing() { return Sdk().IsShowing(); }
  static bool isSupported() { return Sdk().IsSupported(); }
  static bool isInitialized() { return Sdk().IsInitialized(); }

  void Start() override;
  void OnDestroy() override;

  bool IsADReady(std::string_view zoneID) const;
  // An empty zoneID counts as none. The callbacks replace those of any earlier call, even when
  // nothing is shown.
  void ShowAd(std::string_view zoneID, Callback handleFinished, Callback handleSkipped, Callback handleFailed,
              Callback onContinue);

  // How long the wrapper waits before it asks again after the n-th failed load in a row of one
  // placement: 1 s, doubling up to 5 minutes.
  static double RetryDelaySeconds(int failuresInARow);

  // Drops the shared callbacks, so that no test case hears another's (fixtures call it).
  static void ResetSharedCallbacks();

  // Reports of the ad service.
  void OnInitializationComplete() override;
  void OnInitializationFailed(vorna::AdsError error, std::string_view message) override;
  void OnAdLoaded(std::string_view placement) override;
  void OnAdLoadFailed(std::string_view placement, vorna::AdsError error, std::string_view message) override;
  void OnShowStart(std::string_view placement) override;
  void OnShowClick(std::string_view placement) override;
  void OnShowComplete(std::string_view placement, vorna::AdsCompletion completion) override;
  void OnShowFailed(std::string_view placement, vorna::AdsError error, std::string_view message) override;

 private:
  // `announce` off for the retries of a failing placement, whose failure line already says when.
  void LoadAD(std::string_view zoneID, bool announce = true);
  vorna::FrameTask LogWhenNimboAdsIsInitialized();
  vorna::FrameTask RetryLoad(std::string zoneID, double delaySeconds);
  // Clears the flag of one of the two placements; false for any other.
  bool ClearReady(std::string_view placement);
  static void Run(const Callback& callback);

  std::string androidGameID;
  bool _developmentBuild;
  bool _isNormalAdsReady = false;
  bool _isRewardAdsReady = false;
  // Failed loads in a row, per placement; a successful load clears its count.
  std::map<std::string, int, std::less<>> _loadFailures;
  // The service this wrapper asked, and the one to forget it at the end.
  vorna::AdsSdk* _sdk = nullptr;

  static inline Callback _handleFinished;
  static inline Callback _handleSkipped;
  static inline Callback _handleFailed;
  static inline Callback _onContinue;
};
