#pragma once

#include <functional>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/ui/UIWidget.h"

namespace vorna {

class SceneObject;

// A click is a press and a release over the same button; a press that slides off and is released
// elsewhere clicks nothing, and one that slides back on before release still clicks. While held
// with the pointer over it the button and everything on it draw darker and slightly smaller. A
// button that is not interactable still takes presses (nothing behind it reacts) but never clicks
// and is drawn faded.
class UIButton : public ComponentOf<UIButton>, public UIWidget {
 public:
  using ClickListener = std::function<void(SceneObject*)>;

  static constexpr float kPressedScale = 0.95f;

  UIButton() = default;
  // Listeners are wiring made at run time by whoever found the button: a copy starts without them.
  UIButton(const UIButton& other);

  bool interactable = true;
  // For a button whose action leaves the game or writes a file (share a picture, open a web page):
  // after a click it takes no other for UICanvas::kPanelSettleSeconds of engine time, so a quick
  // double tap acts once. Buttons that hide their panel get the same from the canvas.
  bool oncePerSettle = false;

  // Listeners are called in the order they were added with the button's scene object.
  void AddClickListener(ClickListener listener);
  // What a press and release over the button does; also how a key (Esc, Enter) activates it.
  // Nothing while the button is not interactable or not shown.
  void Click();
  void RemoveAllListeners() { listeners_.clear(); }
  std::size_t listenerCount() const { return listeners_.size(); }
  // Held by a pointer that is over it.
  bool IsPressed() const;

  bool BlocksPointer() const override { return true; }
  bool WantsPress() const override { return true; }
  void OnPress(int pointer) override;
  void OnPressMoved(int pointer, bool inside) override;
  void OnPressCancelled(int pointer) override;
  void OnPressReleased(int pointer, bool inside) override;
  float VisualScale() const override;
  Color SubtreeTint() const override;

 private:
  struct Hold {
    int pointer;
    bool inside;
  };
  std::vector<ClickListener> listeners_;
  std::vector<Hold> holds_;
  double lastClickAt_ = -1;
};

}  // namespace vorna
