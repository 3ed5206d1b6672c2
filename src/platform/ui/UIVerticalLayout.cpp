/*
 * Walks the children once with a running y that starts at the top padding, pins each to it, and
 * then gives the final y to its own rectangle as a height.
 */
#include "platform/ui/UIVerticalLayout.h"

#include "platform/engine/SceneObject.h"
#include "platform/ui/UIRect.h"

namespace vorna {

void UIVerticalLayout::ArrangeChildren() {
  SceneObject* obj = gameObject();
  if (!obj) return;
  float y = paddingTop;
  bool any = false;
  for (SceneObject* child : obj->Children()) {
    if (child->IsDestroyed() || !child->activeSelf()) continue;
    UIRect* r = child->GetComponent<UIRect>();
    if (!r) continue;
    if (any) y += spacing;
    any = true;
    r->anchorMin.y = r->anchorMax.y = 0;
    r->pivot.y = 0;
    // With paddingTop 10, spacing 5 and two unscaled children 40 high, the tops land at 10 and 55
    // and y ends at 95.
    r->anchoredPosition.y = y;
    if (stretchWidth) {
      r->anchorMin.x = 0;
      r->anchorMax.x = 1;
      r->sizeDelta.x = -(paddingLeft + paddingRight);
      r->anchoredPosition.x = paddingLeft - r->pivot.x * (paddingLeft + paddingRight);
    }
    y += r->sizeDelta.y * child->localScale().y;
  }
  if (!fitHeight) return;
  if (UIRect* own = obj->GetComponent<UIRect>()) {
    own->anchorMax.y = own->anchorMin.y;
    own->sizeDelta.y = y + paddingBottom;
  }
}

}  // namespace vorna
