#pragma once

#include <optional>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace vorna {

// The rectangle of a widget inside its parent's rectangle, in reference pixels of the canvas
// (1080x1920 design). Axes run right and DOWN from the parent's top-left corner: anchor (0, 0) is
// the parent's top-left, (1, 1) its bottom-right, and a positive y moves a widget down.
//
// The anchors pick a point or a stretch of the parent: equal anchors pin the widget to one point
// with the size `sizeDelta`; different anchors stretch it with the parent, `sizeDelta` then being
// added to the stretched size (negative values inset it). `anchoredPosition` moves the pivot away
// from where the anchors put it; the pivot is the widget's own reference point (0..1 of its size),
// which is also the point its object's local scale shrinks or grows it about.
//
// An object under the canvas without a UIRect fills its parent. The object's position in the world
// is not used by widgets.
class UIRect : public ComponentOf<UIRect> {
 public:
  UIRect() = default;
  // Pinned to one point of the parent with a fixed size.
  UIRect(Vec2 anchor, Vec2 position, Vec2 size, Vec2 pivot = {0.5f, 0.5f})
      : anchorMin(anchor), anchorMax(anchor), pivot(pivot), anchoredPosition(position), sizeDelta(size) {}

  // Fills the parent, inset by the given margins.
  static UIRect Stretch(float left = 0, float top = 0, float right = 0, float bottom = 0);

  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 anchoredPosition{};
  Vec2 sizeDelta{160, 160};

  // This rectangle inside a parent rectangle (both in the same units).
  RectF Compute(const RectF& parent) const;

  // Where the widget is on the screen in pixels (as laid out, before a held button's pressed
  // look), or nullopt when it is not under a canvas or not active in the tree. Lays the canvas out
  // first, so it is right even for widgets changed since the last frame was drawn.
  std::optional<RectF> ScreenRect() const;
};

}  // namespace vorna
