#pragma once

#include <string>
#include <string_view>

#include "platform/engine/Component.h"

class NimboADSHelper;

// The game's face of advertising: whether an ad of a kind is ready, showing one, and the outcome of
// a show as events on the bus. Lives on the same object as NimboADSHelper.
class SADSManager : public vorna::ComponentOf<SADSManager> {
 public:
  // The most recently created manager, or null once it is gone.
  static SADSManager* Instance() { return _instance; }

  // The placement of the latest readiness query or show request; empty until the first one.
  static inline std::string adMode;

  void Awake() override;
  void OnDestroy() override;

  bool IsNormalReady();
  bool IsRewardReady();
  void ShowNormalADS();
  void ShowRewardADS();

  // Each writes its line and fires its event with the argument [adMode]. Static, so that a late
  // report of a show never reaches a manager that is gone.
  static void handleAdsFinished();
  static void handleAdsSkipped();
  static void handleAdsFailed();
  static void handleAdsContinue();

 private:
  NimboADSHelper* Wrapper() const;
  bool IsReady(std::string_view zoneID);
  void Show(std::string_view zoneID);

  static inline SADSManager* _instance = nullptr;
};
