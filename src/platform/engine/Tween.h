#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"

namespace vorna {

class SceneObject;
class SpriteRenderer;
class Tween;
using TweenPtr = std::shared_ptr<Tween>;

// The one easing the game uses.
float EaseOutQuad(float t);

// A value animation with a target object. When the target dies the animation is dropped without
// touching anything. Created stopped; Play() hands it to the target's engine.
class Tween : public std::enable_shared_from_this<Tween> {
 public:
  virtual ~Tween() = default;

  // Position of an object in world space.
  static TweenPtr Move(SceneObject* target, Vec3 to, float duration);
  // One coordinate (0 = x, 1 = y, 2 = z) of the world position.
  static TweenPtr MoveAxis(SceneObject* target, int axis, float to, float duration);
  static TweenPtr MoveX(SceneObject* t, float to, float d) { return MoveAxis(t, 0, to, d); }
  static TweenPtr MoveY(SceneObject* t, float to, float d) { return MoveAxis(t, 1, to, d); }
  // Local scale to (s, s, s).
  static TweenPtr Scale(SceneObject* target, float to, float duration);
  // A sprite's alpha; red, green and blue stay as they are.
  static TweenPtr Fade(SpriteRenderer* sprite, float to, float duration);
  // A number from `from` to `to`, reported to `onValue` every step (the last report is `to`).
  static TweenPtr Number(SceneObject* target, float from, float to, float duration,
                         std::function<void(float)> onValue);

  TweenPtr Play();
  void Kill() { killed_ = true; }
  TweenPtr OnComplete(std::function<void()> cb) {
    onComplete_ = std::move(cb);
    return shared_from_this();
  }

  float duration() const { return duration_; }
  bool IsPlaying() const { return playing_ && !finished_ && !killed_; }
  bool IsFinished() const { return finished_; }
  bool IsKilled() const { return killed_; }
  bool TargetAlive() const { return !target_.Expired(); }

  // Moves the animation to `elapsed` seconds since its start. Returns true when it has ended
  // (reached its duration, killed, or its target died).
  virtual bool Seek(float elapsed);
  // Advances by dt seconds.
  bool Advance(float dt) { return Seek(elapsed_ + dt); }

 protected:
  Tween(SceneObject* target, float duration);
  virtual void Begin() {}
  // t runs from 0 to 1 after easing; Finish() writes the exact target value.
  virtual void Apply(float t) = 0;
  virtual void Finish() { Apply(1.0f); }

  void Complete();

  Handle<SceneObject> target_;
  float duration_;
  float elapsed_ = 0;
  bool begun_ = false;
  bool playing_ = false;
  bool finished_ = false;
  bool killed_ = false;

 private:
  std::function<void()> onComplete_;
};

// Animations, waits and callbacks one after another (Append), or beside the previous one (Join).
class Sequence : public Tween {
 public:
  static std::shared_ptr<Sequence> Create(SceneObject* target);

  Sequence& Append(TweenPtr t);
  Sequence& Join(TweenPtr t);
  Sequence& Insert(float at, TweenPtr t);
  Sequence& AppendInterval(float seconds);
  Sequence& AppendCallback(std::function<void()> cb);
  Sequence& InsertCallback(float at, std::function<void()> cb);

  float length() const { return length_; }

 protected:
  explicit Sequence(SceneObject* target) : Tween(target, 0) {}
  void Apply(float) override {}
  void Finish() override {}
  bool Seek(float elapsed) override;

 private:
  struct Item {
    float start = 0;
    TweenPtr tween;
    std::function<void()> callback;
    bool done = false;
  };
  std::vector<Item> items_;
  float length_ = 0;
  float lastStart_ = 0;
};

// The engine's list of playing animations.
class TweenRunner {
 public:
  void Add(TweenPtr t) { tweens_.push_back(std::move(t)); }
  void Advance(float dt);
  std::size_t ActiveCount() const;
  void Clear() { tweens_.clear(); }

 private:
  std::vector<TweenPtr> tweens_;
};

}  // namespace vorna
