/*
 * Plays an ad service out of timed reports and a drawn card. Initialize, Load, Show and presses on
 * the card queue a Report in `pending_`; Poll moves the due ones to `delivering_`, runs each
 * effect and then tells the listener, unless it was forgotten. `showing_` is the shared switch:
 * while it is set the card draws and takes presses, and EndShow clears it together with the
 * placement's readiness. A placement therefore goes through Load again before its next show, and
 * Load succeeds only once the initialisation report has come due.
 */
#include "platform/ads/HouseAdsSdk.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "platform/engine/Color.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/Texture.h"

namespace vorna {

namespace {

// The left and top edges belong to the rectangle, the right and bottom ones do not: x 10 with
// width 5 takes 10 up to just under 15.
bool Inside(const RectF& r, Vec2 p) {
  return p.x >= r.x && p.x < r.x + r.w && p.y >= r.y && p.y < r.y + r.h;
}

// Each side moves out by `by` and the centre stays. A close control of 28 pixels grown by a
// quarter, 7, takes presses over 42 by 42.
RectF Grown(const RectF& r, float by) {
  return {r.x - by, r.y - by, r.w + 2 * by, r.h + 2 * by};
}

// The card advertises the game itself: a "V" of blocks in the game's bright colours.
constexpr std::array<const char*, 5> kMosaic = {
    "X...X", "X...X", ".X.X.", ".X.X.", "..X..",
};
constexpr std::array<Color, 5> kBlockColours = {
    Color{0.96f, 0.36f, 0.36f, 1}, Color{0.99f, 0.73f, 0.22f, 1}, Color{0.35f, 0.80f, 0.45f, 1},
    Color{0.27f, 0.62f, 0.96f, 1}, Color{0.71f, 0.45f, 0.95f, 1},
};

}  // namespace

class HouseAdsSdk::Card : public Overlay {
 public:
  explicit Card(HouseAdsSdk& sdk) : sdk_(sdk) {}

  void Draw(Renderer& r) override {
    if (!sdk_.showing_) return;
    const Layout l = LayoutFor(r.width(), r.height());
    r.FillRect({0, 0, static_cast<float>(r.width()), static_cast<float>(r.height())},
               {0.03f, 0.04f, 0.08f, 0.94f});
    r.FillRect(l.card, {0.15f, 0.18f, 0.29f, 1});

    // On a card 500 wide the mosaic takes 300, a cell is 60, and each block is drawn 54 wide with
    // 3 free on either side.
    const float area = l.card.w * 0.6f;
    const float cell = area / 5;
    const float left = l.card.x + (l.card.w - area) / 2;
    const float top = l.card.y + l.card.h * 0.14f;
    const TexturePtr block = Textures::RoundedBlock();
    for (int row = 0; row < 5; ++row)
      for (int col = 0; col < 5; ++col) {
        const bool lit = kMosaic[row][col] == 'X';
        // Blocks on the same rising diagonal share a colour; row 4, column 2 gives 6 % 5 = 1, the
        // second one.
        Color c = lit ? kBlockColours[(row + col) % kBlockColours.size()] : Color{1, 1, 1, 0.08f};
        r.DrawTexture(
            *block,
            {left + col * cell + cell * 0.05f, top + row * cell + cell * 0.05f, cell * 0.9f, cell * 0.9f}, c);
      }

    // The call to play, and how long the card stays.
    const float pillW = l.card.w * 0.5f, pillH = l.card.h * 0.09f;
    r.FillRect({l.card.x + (l.card.w - pillW) / 2, l.card.y + l.card.h * 0.74f, pillW, pillH},
               {0.35f, 0.80f, 0.45f, 1});
    r.FillRect(l.progress, {0.08f, 0.09f, 0.15f, 1});
    // The left edge is fixed and the width shrinks, so the bar empties towards the left.
    r.FillRect({l.progress.x, l.progress.y, l.progress.w * sdk_.Remaining(), l.progress.h},
               {0.99f, 0.73f, 0.22f, 1});

    r.DrawTexture(*Textures::Circle(), l.close, {0, 0, 0, 0.65f});
    // The cross is two diagonals of small squares: t runs from 0.28 to 0.72 of the control, y1
    // going down while y2 goes up, and they meet at i = 3, where t is 0.5.
    const int steps = 7;
    const float dot = l.close.w * 0.09f;
    for (int i = 0; i < steps; ++i) {
      const float t = 0.28f + 0.44f * static_cast<float>(i) / (steps - 1);
      const float x = l.close.x + l.close.w * t - dot / 2;
      const float y1 = l.close.y + l.close.h * t - dot / 2;
      const float y2 = l.close.y + l.close.h * (1 - t) - dot / 2;
      r.FillRect({x, y1, dot, dot}, {1, 1, 1, 1});
      r.FillRect({x, y2, dot, dot}, {1, 1, 1, 1});
    }
  }

  bool OnPointerDown(int, Vec2 screen) override {
    if (!sdk_.showing_) return false;
    Engine& e = *sdk_.engine_;
    // The same layout as in Draw, so presses match the picture as long as the engine and the
    // renderer report the same size. The close control lies on the card and has to be tested
    // first, or closing would count as a click.
    const Layout l = LayoutFor(e.screenWidth(), e.screenHeight());
    // A fingertip is bigger than the drawn control.
    if (Inside(Grown(l.close, l.close.w * 0.25f), screen))
      sdk_.EndShow(AdsCompletion::Skipped);
    else if (Inside(l.card, screen))
      sdk_.Click();
    // Nothing beneath the card may be pressed while it is up.
    return true;
  }

  void OnKey(Key key) override {
    if (sdk_.showing_ && (key == Key::Escape || key == Key::Back)) sdk_.EndShow(AdsCompletion::Skipped);
  }

  bool Animating() const override { return sdk_.showing_.has_value(); }

 private:
  HouseAdsSdk& sdk_;
};

HouseAdsSdk::Layout HouseAdsSdk::LayoutFor(int screenWidth, int screenHeight) {
  const float w = static_cast<float>(screenWidth), h = static_cast<float>(screenHeight);
  Layout l;
  // The width decides on tall screens and the height on wide ones: 1080 by 1920 gives min(907.2,
  // 1190.4) = 907.2, and 1920 by 1080 gives min(1612.8, 669.6) = 669.6.
  l.card.w = std::min(w * 0.84f, h * 0.62f);
  l.card.h = std::min(l.card.w * 1.3f, h * 0.9f);
  l.card.x = (w - l.card.w) / 2;
  l.card.y = (h - l.card.h) / 2;
  // A card narrower than 280 keeps a control of 28 pixels. The factors 1.3 and 0.3 leave the same
  // gap, 0.3 of the control, to the card's right and top edges.
  const float close = std::max(28.0f, l.card.w * 0.1f);
  l.close = {l.card.x + l.card.w - close * 1.3f, l.card.y + close * 0.3f, close, close};
  l.progress = {l.card.x + l.card.w * 0.1f, l.card.y + l.card.h * 0.9f, l.card.w * 0.8f,
                std::max(4.0f, l.card.h * 0.02f)};
  return l;
}

HouseAdsSdk::HouseAdsSdk(Engine& engine, Timing timing)
    : engine_(&engine), timing_(timing), card_(std::make_unique<Card>(*this)) {}

// Defined here because the unique_ptr needs the complete Card, which the header only declares.
// `cardShown_` is declared after `card_` and so is destroyed first, while the card still exists.
HouseAdsSdk::~HouseAdsSdk() = default;

double HouseAdsSdk::Now() const {
  return engine_->time().now;
}

bool HouseAdsSdk::IsReady(std::string_view placement) const {
  return ready_.count(placement) > 0;
}

void HouseAdsSdk::Schedule(double delay, AdsListener* listener, std::function<void(AdsListener&)> deliver,
                           std::function<void()> effect) {
  // A delay of 0 still waits for Poll, which keeps reports out of the call that asked for them.
  pending_.push_back({Now() + delay, listener, std::move(effect), std::move(deliver)});
  // The idle desktop loop sleeps when nothing moves; the report must still go out on time.
  engine_->KeepAwake(delay + 0.05);
}

// `initialized_` changes only when the report is due, so a Load or Show made before then is
// answered with NotInitialized.
void HouseAdsSdk::Initialize(std::string_view, bool, AdsListener& listener) {
  // Our own ads need no account, and test mode changes nothing about them.
  Schedule(
      timing_.initSeconds, &listener, [](AdsListener& l) { l.OnInitializationComplete(); },
      [this] { initialized_ = true; });
}

void HouseAdsSdk::Load(std::string_view placement, AdsListener& listener) {
  // Copied because the report goes out after this call, when the caller's text may be gone.
  std::string zone(placement);
  if (zone.empty()) {
    Schedule(timing_.loadSeconds, &listener, [](AdsListener& l) {
      l.OnAdLoadFailed("", AdsError::InvalidArgument, "a placement has to be named");
    });
    return;
  }
  if (!initialized_) {
    // After the usual delay, so that a caller retrying at once does not spin.
    Schedule(timing_.loadSeconds, &listener, [zone](AdsListener& l) {
      l.OnAdLoadFailed(zone, AdsError::NotInitialized, "house ads are not initialised");
    });
    return;
  }
  // The effect marks the placement ready just before OnAdLoaded, so the listener can call Show
  // from inside that report.
  Schedule(
      timing_.loadSeconds, &listener, [zone](AdsListener& l) { l.OnAdLoaded(zone); },
      [this, zone] { ready_.insert(zone); });
}

void HouseAdsSdk::Show(std::string_view placement, AdsListener& listener) {
  std::string zone(placement);
  auto fail = [&](AdsError error, const char* message) {
    Schedule(0, &listener, [zone, error, message](AdsListener& l) { l.OnShowFailed(zone, error, message); });
  };
  if (!initialized_) return fail(AdsError::NotInitialized, "house ads are not initialised");
  if (showing_) return fail(AdsError::AlreadyShowing, "another house ad is on screen");
  if (!IsReady(zone)) return fail(AdsError::NotReady, "no house ad is loaded for this placement");
  // Set at once, before OnShowStart is heard, so a second Show in the same frame fails with
  // AlreadyShowing.
  showing_ = Showing{zone, &listener, Now()};
  cardShown_ = engine_->AddOverlay(card_.get());
  Schedule(0, &listener, [zone](AdsListener& l) { l.OnShowStart(zone); });
}

// A click does not end the show. The listener may be null after Forget; the report is then queued
// and dropped in Poll.
void HouseAdsSdk::Click() {
  if (!showing_) return;
  std::string zone = showing_->placement;
  Schedule(0, showing_->listener, [zone](AdsListener& l) { l.OnShowClick(zone); });
}

void HouseAdsSdk::EndShow(AdsCompletion completion) {
  // A show ends once: if a press has closed the card, a later timeout finds nothing to end and no
  // second completion goes out.
  if (!showing_) return;
  // Moved out first, since the placement and the listener are needed after `showing_` is cleared.
  Showing ended = std::move(*showing_);
  showing_.reset();
  ready_.erase(ended.placement);
  cardShown_.Reset();
  Schedule(0, ended.listener,
           [zone = ended.placement, completion](AdsListener& l) { l.OnShowComplete(zone, completion); });
}

float HouseAdsSdk::Remaining() const {
  // A show time of zero or less would spoil the division. Otherwise, one second into a five second
  // show gives 1 - 1/5 = 0.8.
  if (!showing_ || timing_.showSeconds <= 0) return 0;
  const double left = 1.0 - (Now() - showing_->startedAt) / timing_.showSeconds;
  return static_cast<float>(std::clamp(left, 0.0, 1.0));
}

void HouseAdsSdk::Forget(const AdsListener& listener) {
  // `delivering_` is included because a listener may call this from inside a report. Entries are
  // blanked, not removed, so Poll's loop stays valid and their effects still run.
  for (auto* list : {&pending_, &delivering_})
    for (Report& report : *list)
      if (report.listener == &listener) report.listener = nullptr;
  if (showing_ && showing_->listener == &listener) showing_->listener = nullptr;
}

void HouseAdsSdk::Poll() {
  // Runs before the due reports are picked, so the completion queued here goes out in this same
  // poll.
  if (showing_ && Now() - showing_->startedAt >= timing_.showSeconds) EndShow(AdsCompletion::Completed);
  if (showing_) {
    // Whatever was put up since (a scene's canvas) stays beneath the card.
    const auto& overlays = engine_->overlays();
    if (overlays.empty() || overlays.back() != card_.get()) {
      cardShown_.Reset();
      cardShown_ = engine_->AddOverlay(card_.get());
    }
  }

  // Only what is due now; reports asked for while these are heard wait for a later poll.
  const double now = Now();
  // Stable, so reports keep the order they were asked for and a start is heard before its click or
  // completion. With due times 1, 3 and 2 at time 2, the 3 stays and 1 and 2 go out.
  auto due =
      std::stable_partition(pending_.begin(), pending_.end(), [now](const Report& r) { return r.due > now; });
  delivering_.assign(std::make_move_iterator(due), std::make_move_iterator(pending_.end()));
  pending_.erase(due, pending_.end());
  // Listeners may call back into this class: new reports go to `pending_`, and Forget changes
  // entries here without resizing the list.
  for (std::size_t i = 0; i < delivering_.size(); ++i) {
    if (auto effect = std::move(delivering_[i].effect)) effect();
    // Read afresh: a listener heard earlier may have made another one forget.
    if (AdsListener* listener = delivering_[i].listener) {
      auto deliver = std::move(delivering_[i].deliver);
      deliver(*listener);
    }
  }
  delivering_.clear();
}

}  // namespace vorna
