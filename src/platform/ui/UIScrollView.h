#pragma once

#include "platform/engine/Component.h"
#include "platform/ui/UIWidget.h"

namespace vorna {

class SceneObject;

// A vertical list that the player drags or scrolls with the mouse wheel. It lives on "Scroll View"
// with the children "Viewport" (the visible window, which clips everything under it) and
// "Viewport/Content" (what moves; a UIVerticalLayout on it grows it with its rows). The content
// never moves past its ends: its top stays at or above the viewport's top and, when it is taller
// than the viewport, its bottom at or below the viewport's bottom.
//
// A press inside the view that moves more than UICanvas::kDragThreshold becomes a drag, so a row
// button under the finger is not clicked.
class UIScrollView : public ComponentOf<UIScrollView>, public UIWidget {
 public:
  // Reference pixels one notch of the mouse wheel moves.
  float wheelStep = 120;

  SceneObject* viewport() const;
  SceneObject* content() const;

  // How far the content is scrolled up, reference pixels: 0 shows its top.
  float scrollOffset() const { return offset_; }
  // Clamped when the canvas next lays out.
  void SetScrollOffset(float offset) { offset_ = offset; }
  // The largest offset at the last layout (0 while the content fits).
  float maxOffset() const { return max_; }

  // Moves the content with a pointer that moved `dy` reference pixels (positive: down).
  void DragBy(float dy);
  // Wheel notches, positive away from the player (towards the top of the list).
  void Scroll(float notches);

  bool BlocksPointer() const override { return true; }
  void BeforeChildren(const RectF& localRect) override;
  const SceneObject* ClippedChild() const override { return viewport(); }

 private:
  void Clamp();
  float offset_ = 0;
  float max_ = 0;
};

}  // namespace vorna
