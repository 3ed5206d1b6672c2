#pragma once

#include "platform/engine/Component.h"
#include "platform/ui/UIWidget.h"

namespace vorna {

// Stacks the active children that have a UIRect from the top down, `spacing` apart, inside the
// padding, and makes its own object just tall enough for them (a scroll view's content grows with
// its rows). A child keeps its own height (its sizeDelta.y, times its scale); the layout sets its
// vertical anchors, pivot and position, and with `stretchWidth` also makes it as wide as the
// padding allows. Inactive children take no room.
class UIVerticalLayout : public ComponentOf<UIVerticalLayout>, public UIWidget {
 public:
  float spacing = 0;
  float paddingLeft = 0, paddingRight = 0, paddingTop = 0, paddingBottom = 0;
  bool stretchWidth = true;
  bool fitHeight = true;

  void ArrangeChildren() override;
};

}  // namespace vorna
