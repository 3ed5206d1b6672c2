#include "platform/ui/UIScrollView.h"

#include <algorithm>

#include "platform/engine/SceneObject.h"
#include "platform/ui/UIRect.h"

namespace vorna {

SceneObject* UIScrollView::viewport() const {
  SceneObject* obj = gameObject();
  return obj ? obj->FindChild("Viewport") : nullptr;
}

SceneObject* UIScrollView::content() const {
  SceneObject* vp = viewport();
  return vp ? vp->FindChild("Content") : nullptr;
}

void UIScrollView::Clamp() {
  offset_ = std::clamp(offset_, 0.0f, max_);
}

void UIScrollView::DragBy(float dy) {
  offset_ -= dy;
  Clamp();
}

void UIScrollView::Scroll(float notches) {
  offset_ -= notches * wheelStep;
  Clamp();
}

void UIScrollView::BeforeChildren(const RectF& localRect) {
  SceneObject* vp = viewport();
  SceneObject* ct = content();
  UIRect* contentRect = ct ? ct->GetComponent<UIRect>() : nullptr;
  if (!contentRect) {
    max_ = 0;
    offset_ = 0;
    return;
  }
  const UIRect* vpRect = vp->GetComponent<UIRect>();
  const RectF view = vpRect ? vpRect->Compute(localRect) : localRect;
  // Where the content's top would be with no vertical offset of its own, then the offset that puts
  // it at the viewport's top minus the scroll.
  contentRect->anchoredPosition.y = 0;
  const RectF rest = contentRect->Compute(view);
  max_ = std::max(0.0f, rest.h - view.h);
  Clamp();
  contentRect->anchoredPosition.y = view.y - rest.y - offset_;
}

}  // namespace vorna
