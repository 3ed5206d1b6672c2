/*
 * Animations store their start and end values and are driven by elapsed time rather than by
 * accumulated changes. Play puts a tween on its engine's runner, whose Advance reaches Seek; that
 * captures the start through Begin, writes eased values through Apply, and ends with Finish and
 * then Complete. A Sequence replaces this Seek with one that drives its own items from a shared
 * clock, so those items need no Play call. Finished and killed tweens leave the runner after a
 * step.
 */
#include "platform/engine/Tween.h"

#include <algorithm>

#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Sprite.h"

namespace vorna {

float EaseOutQuad(float t) {
  return t * (2.0f - t);
}

Tween::Tween(SceneObject* target, float duration)
    : target_(target ? target->handle() : Handle<SceneObject>()), duration_(std::max(0.0f, duration)) {}

// Needs a live target attached to an engine; otherwise nothing is queued, though the tween is
// still returned for chaining. Since playing_ stays set after the end, a finished tween cannot be
// started again.
TweenPtr Tween::Play() {
  auto self = shared_from_this();
  SceneObject* target = target_.get();
  if (!target || !target->engine() || playing_) return self;
  playing_ = true;
  target->engine()->tweens().Add(self);
  return self;
}

void Tween::Complete() {
  // Set before the callback so that code run from it already sees the tween as finished. Moving
  // the callback to a local keeps it alive during the call even if it installs another one.
  finished_ = true;
  if (onComplete_) {
    auto cb = std::move(onComplete_);
    cb();
  }
}

bool Tween::Seek(float elapsed) {
  if (killed_ || finished_) return true;
  if (target_.Expired()) {
    killed_ = true;
    return true;
  }
  if (!begun_) {
    // The start value is read on the first step, not at construction, so a move appended after
    // another starts where the earlier one left the object.
    begun_ = true;
    Begin();
  }
  elapsed_ = std::max(0.0f, elapsed);
  // A step that lands a hair short of the end through float rounding still ends the animation.
  if (elapsed_ >= duration_ - 1e-5f) {
    // The final value is written before the completion callback runs. A zero duration also ends
    // here on its first step, so the division below never sees zero.
    Finish();
    Complete();
    return true;
  }
  // Halfway through, EaseOutQuad gives 0.5 * 1.5 = 0.75, so three quarters of the change is
  // already done.
  Apply(EaseOutQuad(elapsed_ / duration_));
  return false;
}

namespace {

float Lerp(float a, float b, float t) {
  return a + (b - a) * t;
}
Vec3 Lerp(Vec3 a, Vec3 b, float t) {
  return {Lerp(a.x, b.x, t), Lerp(a.y, b.y, t), Lerp(a.z, b.z, t)};
}

class MoveTween : public Tween {
 public:
  MoveTween(SceneObject* t, Vec3 to, float d) : Tween(t, d), to_(to) {}

 protected:
  void Begin() override { from_ = target_->position(); }
  void Apply(float t) override { target_->SetPosition(Lerp(from_, to_, t)); }
  void Finish() override { target_->SetPosition(to_); }

 private:
  Vec3 from_{}, to_;
};

class MoveAxisTween : public Tween {
 public:
  // An axis outside 0 to 2 is clamped: -1 moves x and 5 moves z.
  MoveAxisTween(SceneObject* t, int axis, float to, float d)
      : Tween(t, d), axis_(std::clamp(axis, 0, 2)), to_(to) {}

 protected:
  void Begin() override { from_ = Get(target_->position()); }
  void Apply(float t) override { Set(Lerp(from_, to_, t)); }
  void Finish() override { Set(to_); }

 private:
  float Get(Vec3 p) const { return axis_ == 0 ? p.x : axis_ == 1 ? p.y : p.z; }
  void Set(float v) {
    // The position is read afresh so the other two coordinates keep their current values; an x and
    // a y tween can therefore run together on one object.
    Vec3 p = target_->position();
    (axis_ == 0 ? p.x : axis_ == 1 ? p.y : p.z) = v;
    target_->SetPosition(p);
  }
  int axis_;
  float from_ = 0, to_;
};

class ScaleTween : public Tween {
 public:
  ScaleTween(SceneObject* t, float to, float d) : Tween(t, d), to_(to) {}

 protected:
  void Begin() override { from_ = target_->localScale(); }
  void Apply(float t) override { target_->SetLocalScale(Lerp(from_, Vec3{to_, to_, to_}, t)); }
  void Finish() override { target_->SetLocalScale({to_, to_, to_}); }

 private:
  // Kept per axis, so an uneven scale evens out: from (1, 2, 1) to 2, an eased 0.5 gives (1.5, 2,
  // 1.5).
  Vec3 from_{};
  float to_;
};

class FadeTween : public Tween {
 public:
  FadeTween(SpriteRenderer* sprite, float to, float d)
      : Tween(sprite ? sprite->gameObject() : nullptr, d),
        sprite_(sprite ? sprite->HandleAs<SpriteRenderer>() : Handle<SpriteRenderer>()),
        to_(to) {}

 protected:
  void Begin() override {
    if (auto* s = sprite_.get()) from_ = s->color().a;
  }
  void Apply(float t) override { SetAlpha(Lerp(from_, to_, t)); }
  void Finish() override { SetAlpha(to_); }

 private:
  void SetAlpha(float a) {
    // The sprite has its own handle because the component can go while its object lives; the fade
    // then runs out its time without writing.
    if (auto* s = sprite_.get()) {
      Color c = s->color();
      c.a = a;
      s->SetColor(c);
    }
  }
  Handle<SpriteRenderer> sprite_;
  float from_ = 1, to_;
};

// The start is given, so there is no Begin; the target only supplies the engine and the lifetime.
class NumberTween : public Tween {
 public:
  NumberTween(SceneObject* t, float from, float to, float d, std::function<void(float)> cb)
      : Tween(t, d), from_(from), to_(to), cb_(std::move(cb)) {}

 protected:
  void Apply(float t) override {
    if (cb_) cb_(Lerp(from_, to_, t));
  }
  void Finish() override {
    if (cb_) cb_(to_);
  }

 private:
  float from_, to_;
  std::function<void(float)> cb_;
};

}  // namespace

TweenPtr Tween::Move(SceneObject* target, Vec3 to, float duration) {
  return std::make_shared<MoveTween>(target, to, duration);
}
TweenPtr Tween::MoveAxis(SceneObject* target, int axis, float to, float duration) {
  return std::make_shared<MoveAxisTween>(target, axis, to, duration);
}
TweenPtr Tween::Scale(SceneObject* target, float to, float duration) {
  return std::make_shared<ScaleTween>(target, to, duration);
}
TweenPtr Tween::Fade(SpriteRenderer* sprite, float to, float duration) {
  return std::make_shared<FadeTween>(sprite, to, duration);
}
TweenPtr Tween::Number(SceneObject* target, float from, float to, float duration,
                       std::function<void(float)> onValue) {
  return std::make_shared<NumberTween>(target, from, to, duration, std::move(onValue));
}

// --- Sequence ---------------------------------------------------------------------------------

std::shared_ptr<Sequence> Sequence::Create(SceneObject* target) {
  // The constructor is protected, which std::make_shared cannot reach.
  return std::shared_ptr<Sequence>(new Sequence(target));
}

Sequence& Sequence::Append(TweenPtr t) {
  float d = t ? t->duration() : 0;
  lastStart_ = length_;
  items_.push_back({length_, std::move(t), nullptr});
  length_ += d;
  duration_ = length_;
  return *this;
}

// Starts with the latest appended or inserted entry and extends the length only if it ends later.
// After appends of 0.5 and 0.25, joining 0.5 starts at 0.5 and makes the length 1.0.
Sequence& Sequence::Join(TweenPtr t) {
  float d = t ? t->duration() : 0;
  items_.push_back({lastStart_, std::move(t), nullptr});
  length_ = std::max(length_, lastStart_ + d);
  duration_ = length_;
  return *this;
}

Sequence& Sequence::Insert(float at, TweenPtr t) {
  float d = t ? t->duration() : 0;
  at = std::max(0.0f, at);
  lastStart_ = at;
  items_.push_back({at, std::move(t), nullptr});
  length_ = std::max(length_, at + d);
  duration_ = length_;
  return *this;
}

Sequence& Sequence::AppendInterval(float seconds) {
  // A tween joined after an interval starts with the wait, not after it.
  lastStart_ = length_;
  length_ += std::max(0.0f, seconds);
  duration_ = length_;
  return *this;
}

Sequence& Sequence::AppendCallback(std::function<void()> cb) {
  return InsertCallback(length_, std::move(cb));
}

Sequence& Sequence::InsertCallback(float at, std::function<void()> cb) {
  at = std::max(0.0f, at);
  // lastStart_ stays put, so a Join after a callback still pairs with the tween before it.
  items_.push_back({at, nullptr, std::move(cb)});
  length_ = std::max(length_, at);
  duration_ = length_;
  return *this;
}

bool Sequence::Seek(float elapsed) {
  if (killed_ || finished_) return true;
  if (target_.Expired()) {
    // The sequence's own target governs the whole: its death drops the remaining items, even those
    // that animate other objects.
    killed_ = true;
    return true;
  }
  elapsed_ = std::max(0.0f, elapsed);
  // Items run in the order they were added; each sees the sequence's clock minus its start.
  for (std::size_t i = 0; i < items_.size(); ++i) {
    // A callback earlier in this step may have killed the sequence; later items must not run.
    if (killed_) return true;
    Item& item = items_[i];
    if (item.done || elapsed_ < item.start) continue;
    if (item.tween) {
      // A long step can finish one item and start the next: with two 0.5 tweens in a row, a clock
      // of 0.75 ends the first and seeks the second to 0.25.
      item.done = item.tween->Seek(elapsed_ - item.start);
    } else {
      item.done = true;
      if (item.callback) {
        // Copied because the callback may add items, and growing the vector would destroy the one
        // being called.
        auto cb = item.callback;
        cb();
      }
    }
  }
  bool allDone = std::all_of(items_.begin(), items_.end(), [](const Item& it) { return it.done; });
  if (elapsed_ >= length_ && allDone) {
    Complete();
    return true;
  }
  return false;
}

// --- Runner ------------------------------------------------------------------------------------

void TweenRunner::Advance(float dt) {
  // Animations started by a callback during this step begin on the next one.
  std::vector<TweenPtr> current = tweens_;
  // Looping over the copy also keeps a tween alive if a callback clears the list.
  for (auto& t : current) t->Advance(dt);
  std::erase_if(tweens_, [](const TweenPtr& t) { return t->IsFinished() || t->IsKilled(); });
}

std::size_t TweenRunner::ActiveCount() const {
  // A killed tween stays listed until the next Advance, so the list's size would count too many.
  return static_cast<std::size_t>(
      std::count_if(tweens_.begin(), tweens_.end(), [](const TweenPtr& t) { return t->IsPlaying(); }));
}

}  // namespace vorna
