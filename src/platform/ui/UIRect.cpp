/*
 * Turns anchors, pivot and offsets into a rectangle inside the parent's, and asks the canvas for
 * the final place on screen.
 */
#include "platform/ui/UIRect.h"

#include "platform/engine/SceneObject.h"
#include "platform/ui/UICanvas.h"

namespace vorna {

UIRect UIRect::Stretch(float left, float top, float right, float bottom) {
  UIRect r;
  r.anchorMin = {0, 0};
  r.anchorMax = {1, 1};
  r.pivot = {0.5f, 0.5f};
  // Left 10 and right 30 in a parent 200 wide give a size delta of -40 and a position of -10;
  // Compute then puts the pivot at 90 and the width at 160, so the edges are 10 and 170.
  r.sizeDelta = {-(left + right), -(top + bottom)};
  r.anchoredPosition = {(left - right) / 2, (top - bottom) / 2};
  return r;
}

RectF UIRect::Compute(const RectF& parent) const {
  const float ax0 = parent.x + anchorMin.x * parent.w, ax1 = parent.x + anchorMax.x * parent.w;
  const float ay0 = parent.y + anchorMin.y * parent.h, ay1 = parent.y + anchorMax.y * parent.h;
  const float w = (ax1 - ax0) + sizeDelta.x;
  const float h = (ay1 - ay0) + sizeDelta.y;
  const float px = ax0 + (ax1 - ax0) * pivot.x + anchoredPosition.x;
  const float py = ay0 + (ay1 - ay0) * pivot.y + anchoredPosition.y;
  return {px - pivot.x * w, py - pivot.y * h, w, h};
}

std::optional<RectF> UIRect::ScreenRect() const {
  SceneObject* obj = gameObject();
  UICanvas* canvas = obj ? UICanvas::Of(obj) : nullptr;
  if (!canvas) return std::nullopt;
  return canvas->ScreenRectOf(obj);
}

}  // namespace vorna
