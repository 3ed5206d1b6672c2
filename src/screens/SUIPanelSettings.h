#pragma once

#include "flow/SEventManager.h"
#include "platform/engine/Texture.h"
#include "screens/SUIObjectBase.h"

// The settings card of the start screen: the sound-effects and music switches and a close button.
// Hidden until UI_ACTIVE_SETTING.
class SUIPanelSettings : public vorna::ComponentOf<SUIPanelSettings, SUIObjectBase> {
 public:
  // Icons of a switch that is on and one that is off, shared by both switches; set by the scene.
  vorna::TexturePtr onSprite;
  vorna::TexturePtr offSprite;

  void EventCallBackActiveUI(SEventManager::EVENT ev, const EventArgs& args);

  void onClickButtonClose(vorna::SceneObject* button);
  void onClickButtonSound(vorna::SceneObject* button);
  void onClickButtonMusic(vorna::SceneObject* button);

 protected:
  void UI_Awake() override;
  void UI_RegisterEvent() override;
  void UI_RefreshInfo() override;

 private:
  void ShowSwitch(vorna::SceneObject* image, bool on) const;

  vorna::Ref<vorna::SceneObject> _imageSound;
  vorna::Ref<vorna::SceneObject> _imageMusic;
};
