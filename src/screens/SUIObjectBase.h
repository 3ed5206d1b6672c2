#pragma once

#include <functional>
#include <string_view>

#include "platform/engine/Component.h"
#include "platform/engine/SceneObject.h"

// Base of every screen panel: turns the component lifecycle into the panel hooks, in a fixed order,
// and binds buttons below the panel's root. Panels derive through
// vorna::ComponentOf<SUIPanelX, SUIObjectBase>.
class SUIObjectBase : public vorna::Component {
 public:
  using ClickDelegate = std::function<void(vorna::SceneObject*)>;

  // The object holding the panel's visible content; showing and hiding the panel is its active flag.
  vorna::SceneObject* _rootPanel = nullptr;

  void Awake() final { UI_Awake(); }
  void Start() final {
    UI_Start();
    UI_RegisterEvent();
    UI_RefreshInfo();
    UI_BindTouchEvent();
  }
  void Update() final { UI_Update(); }
  void OnDestroy() final {
    UI_UnregisterEvent();
    UI_OnDestroy();
  }
  void RemapReferences(const vorna::ObjectMap& map) override { _rootPanel = map(_rootPanel); }

 protected:
  virtual void UI_Awake() {}
  virtual void UI_Start() {}
  virtual void UI_Update() {}
  virtual void UI_OnDestroy() {}
  virtual void UI_RegisterEvent() {}
  virtual void UI_UnregisterEvent() {}
  virtual void UI_RefreshInfo() {}
  virtual void UI_BindTouchEvent() {}

  // Adds a click listener to the button at `gameObjectPathName` below `_rootPanel`.
  void BindButtonClick(std::string_view gameObjectPathName, ClickDelegate clickFunc);

  // The child `name` of the active "Canvas" (how every panel finds its root), or null.
  static vorna::SceneObject* FindPanelRoot(std::string_view name);
  // The object at `path` below `_rootPanel` (inactive ones included), or null with an error line.
  vorna::SceneObject* FindBelowRoot(std::string_view path) const;
  // Every click handler's second step: "Button_Click" at the origin, volume 1, pitch 1, no loop.
  static void PlayClickSound();
};
