#pragma once

#include <string_view>

#include "platform/ads/AdsListener.h"

namespace vorna {

// What the game needs of an advertising service with named placements ("video", ...).
//
// Every report goes to the listener given with the request it answers, on the game's thread, and
// never from inside Initialize, Load or Show: a listener that reacts to a failed load by loading
// again cannot recurse. A service whose reports arrive on other threads queues them and delivers
// them in Poll(), which the frame loop calls once a frame. A backend that draws its own ad (house
// ads) does its drawing next to Poll() in the frame loop; the game talks to it through this
// interface all the same.
class AdsSdk {
 public:
  virtual ~AdsSdk();

  virtual bool IsSupported() const = 0;
  virtual bool IsInitialized() const = 0;
  virtual bool IsShowing() const = 0;
  // An ad of the placement is loaded and can be shown.
  virtual bool IsReady(std::string_view placement) const = 0;

  // Answered by OnInitializationComplete or OnInitializationFailed.
  virtual void Initialize(std::string_view gameId, bool testMode, AdsListener& listener) = 0;
  // Answered by OnAdLoaded or OnAdLoadFailed.
  virtual void Load(std::string_view placement, AdsListener& listener) = 0;
  // Answered by OnShowStart, any number of OnShowClick, then OnShowComplete; or by OnShowFailed.
  virtual void Show(std::string_view placement, AdsListener& listener) = 0;

  // No report reaches the listener after this, queued or to come. Call it before a listener dies.
  virtual void Forget(const AdsListener& listener) = 0;

  // Delivers reports gathered since the last frame.
  virtual void Poll();
};

}  // namespace vorna
