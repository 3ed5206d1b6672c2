#pragma once

#include <optional>

#include "platform/engine/Color.h"
#include "platform/engine/Math.h"

namespace vorna {

class Renderer;
class SceneObject;
class UICanvas;

// Where the canvas put a widget this pass.
struct UIFrame {
  RectF rect;                    // laid-out rectangle on the screen, pixels: what presses hit
  RectF visual;                  // where it is drawn (a held button shrinks a little)
  float scale = 1;               // screen pixels per reference pixel here, without the pressed look
  std::optional<RectI> clip;     // drawing is limited to this (inside a scroll view)
  std::optional<RectF> hitClip;  // presses outside this miss
  Color tint{1, 1, 1, 1};        // multiplies every colour below a held or disabled button
};

inline Color Multiply(Color a, Color b) {
  return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}
inline bool Contains(const RectF& r, Vec2 p) {
  return p.x >= r.x && p.x < r.x + r.w && p.y >= r.y && p.y < r.y + r.h;
}

// What the canvas asks of the components it draws and routes presses to. Every widget component
// implements it next to its Component base; everything has a do-nothing default.
class UIWidget {
 public:
  virtual ~UIWidget();

  virtual void Draw(Renderer&, const UIFrame&) {}
  // True when a press on this widget's rectangle stops here (and never reaches the world).
  virtual bool BlocksPointer() const { return false; }

  // A press that landed on this widget or on one of its descendants, nearest first, goes to the
  // first widget that wants it. The widget then hears where that pointer goes until it is lifted,
  // or until a scroll view above takes the pointer for a drag (cancelled).
  virtual bool WantsPress() const { return false; }
  virtual void OnPress(int /*pointer*/) {}
  virtual void OnPressMoved(int /*pointer*/, bool /*inside*/) {}
  virtual void OnPressCancelled(int /*pointer*/) {}
  virtual void OnPressReleased(int /*pointer*/, bool /*inside*/) {}

  // Layout before the canvas computes rectangles, children before parents.
  virtual void ArrangeChildren() {}
  // Called with this object's own rectangle (reference units) before its children are placed.
  virtual void BeforeChildren(const RectF& /*localRect*/) {}
  // A child whose subtree is clipped to that child's rectangle (a scroll view's viewport).
  virtual const SceneObject* ClippedChild() const { return nullptr; }
  // The look of this object's subtree: a scale about its pivot and a colour multiplier.
  virtual float VisualScale() const { return 1; }
  virtual Color SubtreeTint() const { return {1, 1, 1, 1}; }
};

}  // namespace vorna
