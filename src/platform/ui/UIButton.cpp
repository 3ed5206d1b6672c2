#include "platform/ui/UIButton.h"

#include <algorithm>

#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/UICanvas.h"

namespace vorna {

UIButton::UIButton(const UIButton& other)
    : ComponentOf<UIButton>(other),
      UIWidget(other),
      interactable(other.interactable),
      oncePerSettle(other.oncePerSettle) {}

void UIButton::AddClickListener(ClickListener listener) {
  if (listener) listeners_.push_back(std::move(listener));
}

bool UIButton::IsPressed() const {
  return interactable && std::any_of(holds_.begin(), holds_.end(), [](const Hold& h) { return h.inside; });
}

void UIButton::OnPress(int pointer) {
  std::erase_if(holds_, [pointer](const Hold& h) { return h.pointer == pointer; });
  holds_.push_back({pointer, true});
}

void UIButton::OnPressMoved(int pointer, bool inside) {
  for (Hold& h : holds_)
    if (h.pointer == pointer) h.inside = inside;
}

void UIButton::OnPressCancelled(int pointer) {
  std::erase_if(holds_, [pointer](const Hold& h) { return h.pointer == pointer; });
}

void UIButton::OnPressReleased(int pointer, bool inside) {
  std::erase_if(holds_, [pointer](const Hold& h) { return h.pointer == pointer; });
  if (inside) Click();
}

void UIButton::Click() {
  SceneObject* obj = gameObject();
  if (!interactable || IsDestroyed() || !obj || !obj->activeInHierarchy()) return;
  if (oncePerSettle) {
    Engine* e = engine();
    const double now = e ? e->time().now : 0;
    if (lastClickAt_ >= 0 && now - lastClickAt_ < UICanvas::kPanelSettleSeconds - 1e-6) return;
    lastClickAt_ = now;
    // Engine time stands still while the desktop loop sleeps: frames keep coming until the moment
    // has passed, or a tap long after would still be refused.
    if (e) e->KeepAwake(UICanvas::kPanelSettleSeconds);
  }
  // A listener may add listeners or tear the button down: call the ones there were at the click.
  Handle<Component> self = HandleAs<Component>();
  auto listeners = listeners_;
  for (auto& listener : listeners) {
    listener(obj);
    if (!self.get()) break;
  }
}

float UIButton::VisualScale() const {
  return IsPressed() ? kPressedScale : 1.0f;
}

Color UIButton::SubtreeTint() const {
  if (!interactable) return {0.75f, 0.75f, 0.75f, 0.55f};
  if (IsPressed()) return {0.8f, 0.8f, 0.8f, 1};
  return {1, 1, 1, 1};
}

}  // namespace vorna
