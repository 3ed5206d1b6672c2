#pragma once

#include "flow/SEventManager.h"
#include "platform/engine/Texture.h"
#include "screens/SUIObjectBase.h"

// The card over a paused game: continue, home, restart and the music switch. Hidden until
// UI_ACTIVE_PAUSE, which also pauses the game.
class SUIPanelPause : public vorna::ComponentOf<SUIPanelPause, SUIObjectBase> {
 public:
  // The music button's icon while music is on and while it is off; set by the scene.
  vorna::TexturePtr onSprite;
  vorna::TexturePtr offSprite;

  void EventCallBackActiveUI(SEventManager::EVENT ev, const EventArgs& args);

  void onClickButtonPlay(vorna::SceneObject* button);
  void onClickButtonHome(vorna::SceneObject* button);
  void onClickButtonMusic(vorna::SceneObject* button);
  void onClickButtonRestart(vorna::SceneObject* button);

 protected:
  void UI_Awake() override;
  void UI_RegisterEvent() override;
  void UI_RefreshInfo() override;

 private:
  vorna::Ref<vorna::SceneObject> _imageMusic;
};
