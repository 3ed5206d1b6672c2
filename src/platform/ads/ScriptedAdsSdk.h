#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ads/AdsSdk.h"

namespace vorna {

// An ad service driven by the test: it records every request and delivers a report only when the
// test calls Deliver...(). A report goes to the listener of the latest request it answers (the
// latest Initialize, or the latest Load or Show of that placement); a report that ends a request
// (initialisation complete or failed, loaded or load failed, show complete or show failed) uses it
// up, so a second one needs a second request. Deliver...() answers whether a listener heard it.
//
// Reports move the state as a real service would: initialisation complete makes it initialised,
// a loaded ad makes the placement ready, a show start makes it showing, and the end of a show (or a
// failed load) clears readiness and showing. The Set...() knobs set state directly.
class ScriptedAdsSdk : public AdsSdk {
 public:
  enum class CallKind { Initialize, Load, Show };
  struct Call {
    CallKind kind;
    std::string placement;  // Load and Show
    std::string gameId;     // Initialize
    bool testMode = false;  // Initialize
  };

  bool IsSupported() const override { return supported_; }
  bool IsInitialized() const override { return initialized_; }
  bool IsShowing() const override { return showing_; }
  bool IsReady(std::string_view placement) const override;

  void Initialize(std::string_view gameId, bool testMode, AdsListener& listener) override;
  void Load(std::string_view placement, AdsListener& listener) override;
  void Show(std::string_view placement, AdsListener& listener) override;
  void Forget(const AdsListener& listener) override;

  void SetSupported(bool supported) { supported_ = supported; }
  void SetInitialized(bool initialized) { initialized_ = initialized; }
  void SetShowing(bool showing) { showing_ = showing; }
  void SetReady(std::string_view placement, bool ready);

  const std::vector<Call>& Calls() const { return calls_; }
  // How many requests of the kind were made (of the placement, unless it is empty).
  int CountCalls(CallKind kind, std::string_view placement = {}) const;
  void ClearCalls() { calls_.clear(); }

  bool DeliverInitializationComplete();
  bool DeliverInitializationFailed(AdsError error, std::string_view message);
  bool DeliverLoaded(std::string_view placement);
  bool DeliverLoadFailed(std::string_view placement, AdsError error, std::string_view message);
  bool DeliverShowStart(std::string_view placement);
  bool DeliverShowClick(std::string_view placement);
  bool DeliverShowComplete(std::string_view placement, AdsCompletion completion);
  bool DeliverShowFailed(std::string_view placement, AdsError error, std::string_view message);

 private:
  // The listener waiting for an answer; taken out first so that it may ask again while it hears.
  AdsListener* Take(std::map<std::string, AdsListener*, std::less<>>& waiting, std::string_view placement);
  AdsListener* Peek(const std::map<std::string, AdsListener*, std::less<>>& waiting,
                    std::string_view placement) const;

  bool supported_ = true;
  bool initialized_ = false;
  bool showing_ = false;
  std::map<std::string, bool, std::less<>> ready_;

  AdsListener* initListener_ = nullptr;
  std::map<std::string, AdsListener*, std::less<>> loadListeners_;
  std::map<std::string, AdsListener*, std::less<>> showListeners_;
  std::vector<Call> calls_;
};

}  // namespace vorna
