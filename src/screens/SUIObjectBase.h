#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

#include "flow/SEventManager.h"
#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Registration.h"
#include "platform/engine/SceneObject.h"

// Base of every screen panel: turns the component lifecycle into the panel hooks, in a fixed order,
// and binds buttons below the panel's root. Panels derive through
// vorna::ComponentOf<SUIPanelX, SUIObjectBase>.
class SUIObjectBase : public vorna::Component {
 public:
  using ClickDelegate = std::function<void(vorna::SceneObject*)>;

  // One button of a panel: its path below the root and the panel's handler for its clicks.
  template <typename Panel>
  struct Button {
    std::string_view path;
    void (Panel::*onClick)(vorna::SceneObject*);
    // The action leaves the game or writes a file: one click per press and settle (UIButton).
    bool leavesGame = false;
  };

  // The object holding the panel's visible content; showing and hiding the panel is its active flag.
  vorna::Ref<vorna::SceneObject> _rootPanel;

  void Awake() final { UI_Awake(); }
  void Start() final {
    UI_Start();
    UI_RegisterEvent();
    UI_RefreshInfo();
    UI_BindTouchEvent();
  }
  void Update() final { UI_Update(); }
  // The subscriptions go with the unregister step, before anything else of the panel is torn down.
  void OnDestroy() final {
    _subscriptions.Clear();
    UI_UnregisterEvent();
    UI_OnDestroy();
  }

 protected:
  virtual void UI_Awake() {}
  virtual void UI_Start() {}
  virtual void UI_Update() {}
  virtual void UI_OnDestroy() {}
  // Panels subscribe here (Subscribe); what they subscribe is unsubscribed when they are destroyed.
  virtual void UI_RegisterEvent() {}
  virtual void UI_UnregisterEvent() {}
  virtual void UI_RefreshInfo() {}
  // Binds every button the panel found with FindButtons to its handler, in the table's order.
  virtual void UI_BindTouchEvent();

  // Calls `handler` of this panel for `ev` until the panel is destroyed.
  template <typename Panel>
  void Subscribe(SEventManager::EVENT ev, void (Panel::*handler)(SEventManager::EVENT, const EventArgs&)) {
    _subscriptions.Add(SEventManager::Subscribe(ev, {static_cast<Panel*>(this), handler}));
  }
  // Likewise, and the callback survives SEventManager::DestroyAllSceneEvent.
  template <typename Panel>
  void SubscribeGlobal(SEventManager::EVENT ev,
                       void (Panel::*handler)(SEventManager::EVENT, const EventArgs&)) {
    _subscriptions.Add(SEventManager::SubscribeGlobal(ev, {static_cast<Panel*>(this), handler}));
  }

  // Adds a click listener to the button at `gameObjectPathName` below `_rootPanel`.
  void BindButtonClick(std::string_view gameObjectPathName, ClickDelegate clickFunc);

  // The panel keeps its buttons, found below the root (an error line for each one missing), and
  // their handlers, which UI_BindTouchEvent binds.
  template <typename Panel, std::size_t N>
  void FindButtons(const Button<Panel> (&buttons)[N]) {
    for (const Button<Panel>& b : buttons)
      _buttons.push_back({b.path, FindBelowRoot(b.path),
                          [onClick = b.onClick](SUIObjectBase& panel, vorna::SceneObject* o) {
                            (static_cast<Panel&>(panel).*onClick)(o);
                          },
                          b.leavesGame});
  }

  // The child `name` of the active "Canvas" (how every panel finds its root), or null.
  static vorna::SceneObject* FindPanelRoot(std::string_view name);
  // The texts of the hidden `_rootPanel` are rasterised on spare frames before it first shows.
  void PrepareRootWhileHidden();
  // The object at `path` below `_rootPanel` (inactive ones included), or null with an error line.
  vorna::SceneObject* FindBelowRoot(std::string_view path) const;
  // Every click handler's second step: "Button_Click" at the origin, volume 1, pitch 1, no loop.
  static void PlayClickSound();
  // The music switch of the pause and settings cards: flips the preference, shows it
  // (UI_RefreshInfo), then starts or stops the background music to match.
  void SwitchMusic();
  // The engine of the panel's scene: a panel that handles clicks, events or tasks is in one.
  vorna::Engine& LiveEngine() const;

 private:
  struct KeptButton {
    std::string_view path;
    vorna::Ref<vorna::SceneObject> object;
    std::function<void(SUIObjectBase&, vorna::SceneObject*)> onClick;
    bool leavesGame;
  };
  vorna::Registrations _subscriptions;
  std::vector<KeptButton> _buttons;
};
