// Making what hidden panels draw ahead of their showing (see UICanvas::PrepareWhileHidden).
#include <algorithm>

#include "platform/engine/PreparingRenderer.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/UICanvas.h"

namespace vorna {

void UICanvas::PrepareWhileHidden(SceneObject* panel) {
  // Only a direct child of the canvas is queued. It is held by handle, as it may be destroyed
  // before its turn comes.
  if (panel && panel->parent() == gameObject()) toPrepare_.push_back(panel->handle());
}

std::vector<UICanvas::Item> UICanvas::LayoutHidden(SceneObject* panel) {
  // The canvas's own layout stays as the last frame left it.
  std::vector<Item> shownItems = std::move(items_);
  auto shownFrames = std::move(frames_);
  items_.clear();
  frames_.clear();
  // Lets Arrange and Visit past the panel's own inactive flag. It is reset right after, or later
  // layouts would include the hidden panel.
  layingOutHidden_ = panel;
  Arrange(panel);
  const float k = scale();
  const Vec2 sz = size();
  const Affine screen{k, k, 0, 0};
  Visit(panel, {0, 0, sz.x, sz.y}, screen, screen, UIFrame{}, false, false);
  layingOutHidden_ = nullptr;
  std::vector<Item> widgets = std::move(items_);
  // Reversed so that pop_back hands the widgets out in draw order.
  std::reverse(widgets.begin(), widgets.end());
  items_ = std::move(shownItems);
  frames_ = std::move(shownFrames);
  return widgets;
}

void UICanvas::PrepareSome() {
  if (!Live() || (toPrepare_.empty() && prepared_.empty())) return;
  Engine* e = engine();
  if (!e->renderer().DrawsPixels()) return;
  auto spare = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - frameStart_).count() <
           prepareBudget_;
  };
  PreparingRenderer sink(e->renderer());
  // The time is checked before a widget, not during it: with a budget of 3 ms, one begun at 2.9 ms
  // that takes 4 ms ends at 6.9 ms.
  while (spare()) {
    if (prepared_.empty()) {
      if (toPrepare_.empty()) return;
      SceneObject* panel = toPrepare_.front().get();
      toPrepare_.erase(toPrepare_.begin());
      // A panel that has shown since it was queued is dropped, as its widgets are now drawn in the
      // normal way.
      if (panel && !panel->IsDestroyed() && !panel->activeSelf()) prepared_ = LayoutHidden(panel);
      continue;
    }
    const Item item = prepared_.back();
    prepared_.pop_back();
    if (!item.component.get()) continue;
    sink.SetClip(item.frame.clip);
    item.widget->Draw(sink, item.frame);
  }
}

}  // namespace vorna
