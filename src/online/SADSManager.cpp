/*
 * Connects the game's two kinds of ad to the NimboADSHelper on the same object and reports how a
 * show went as bus events. A readiness query or a show stores its placement in the shared adMode
 * before it reaches the wrapper. The static handlers go along with a show as its callbacks, and
 * each event carries the adMode held at the moment it fires.
 */
#include "online/SADSManager.h"

#include "flow/SEventManager.h"
#include "online/NimboADSHelper.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"

using vorna::Log;
using EVENT = SEventManager::EVENT;

void SADSManager::Awake() {
  _instance = this;
}

void SADSManager::OnDestroy() {
  // A newer manager may have taken over in Awake; the older one must not clear it when it leaves.
  if (_instance == this) _instance = nullptr;
}

NimboADSHelper* SADSManager::Wrapper() const {
  return gameObject()->GetComponent<NimboADSHelper>();
}

bool SADSManager::IsReady(std::string_view zoneID) {
  adMode = std::string(zoneID);
  NimboADSHelper* wrapper = Wrapper();
  // Without a wrapper on the object no placement counts as ready.
  return wrapper && wrapper->IsADReady(zoneID);
}

void SADSManager::Show(std::string_view zoneID) {
  adMode = std::string(zoneID);
  // Without a wrapper nothing is shown and no outcome event fires.
  if (NimboADSHelper* wrapper = Wrapper())
    wrapper->ShowAd(zoneID, &SADSManager::handleAdsFinished, &SADSManager::handleAdsSkipped,
                    &SADSManager::handleAdsFailed, &SADSManager::handleAdsContinue);
}

bool SADSManager::IsNormalReady() {
  return IsReady(NimboADSHelper::normalAdsZoneID);
}

bool SADSManager::IsRewardReady() {
  return IsReady(NimboADSHelper::rewardAdsZoneID);
}

void SADSManager::ShowNormalADS() {
  Log::Debug("SADSMananger -----> ShowNormalADS()");
  Show(NimboADSHelper::normalAdsZoneID);
}

void SADSManager::ShowRewardADS() {
  Log::Debug("SADSMananger -----> ShowRewardADS()");
  Show(NimboADSHelper::rewardAdsZoneID);
}

void SADSManager::handleAdsFinished() {
  Log::Debug("SADSManager -----> handleAdsFinished()");
  SEventManager::FireEvent(EVENT::ADS_PLAY_FINISH, {adMode});
}

void SADSManager::handleAdsSkipped() {
  Log::Debug("SADSManager -----> handleAdsSkipped()");
  SEventManager::FireEvent(EVENT::ADS_PLAY_SKIPPED, {adMode});
}

void SADSManager::handleAdsFailed() {
  Log::Debug("SADSManager -----> handleAdsFailed()");
  SEventManager::FireEvent(EVENT::ADS_PLAY_FAILED, {adMode});
}

void SADSManager::handleAdsContinue() {
  Log::Debug("SADSManager -----> handleAdsContinue()");
  SEventManager::FireEvent(EVENT::ADS_PLAY_CONTINUE, {adMode});
}
