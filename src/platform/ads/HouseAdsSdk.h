#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ads/AdsSdk.h"
#include "platform/engine/Math.h"
#include "platform/engine/Registration.h"

namespace vorna {

class Engine;

// Ads of our own, for desktops that have no ad network: initialising and loading succeed after
// short delays, and a shown ad is a full-screen card drawn above everything (an engine overlay)
// that takes every press while it is up. It ends by itself after a few seconds (completed), or
// earlier through its close control or the Escape key (skipped); a press elsewhere on the card
// counts as a click. Reports go out from Poll(), once a frame. The engine must outlive it.
class HouseAdsSdk : public AdsSdk {
 public:
  struct Timing {
    double initSeconds = 0.5;
    double loadSeconds = 1.0;
    double showSeconds = 5.0;
  };
  // Where the card's parts sit on a screen of the given size, in pixels.
  struct Layout {
    RectF card;
    RectF close;
    RectF progress;
  };
  static Layout LayoutFor(int screenWidth, int screenHeight);

  explicit HouseAdsSdk(Engine& engine) : HouseAdsSdk(engine, Timing{}) {}
  HouseAdsSdk(Engine& engine, Timing timing);
  ~HouseAdsSdk() override;
  HouseAdsSdk(const HouseAdsSdk&) = delete;
  HouseAdsSdk& operator=(const HouseAdsSdk&) = delete;

  bool IsSupported() const override { return true; }
  bool IsInitialized() const override { return initialized_; }
  bool IsShowing() const override { return showing_.has_value(); }
  bool IsReady(std::string_view placement) const override;

  void Initialize(std::string_view gameId, bool testMode, AdsListener& listener) override;
  void Load(std::string_view placement, AdsListener& listener) override;
  void Show(std::string_view placement, AdsListener& listener) override;
  void Forget(const AdsListener& listener) override;
  void Poll() override;

 private:
  class Card;
  // What happens when a report is due: the service's own change (made even when the listener was
  // forgotten, as a real service goes on loading), then the report to the listener.
  struct Report {
    double due;
    AdsListener* listener;
    std::function<void()> effect;
    std::function<void(AdsListener&)> deliver;
  };
  struct Showing {
    std::string placement;
    AdsListener* listener;
    double startedAt;
  };

  double Now() const;
  void Schedule(double delay, AdsListener* listener, std::function<void(AdsListener&)> deliver,
                std::function<void()> effect = {});
  void EndShow(AdsCompletion completion);
  void Click();
  // How much of the show is left, 1 to 0.
  float Remaining() const;

  Engine* engine_;
  Timing timing_;
  bool initialized_ = false;
  std::set<std::string, std::less<>> ready_;
  std::optional<Showing> showing_;
  std::vector<Report> pending_;
  std::vector<Report> delivering_;
  std::unique_ptr<Card> card_;
  // Held while the card is on screen.
  Registration cardShown_;
};

}  // namespace vorna
