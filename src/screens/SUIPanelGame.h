#pragma once

#include "flow/SEventManager.h"
#include "screens/SUIObjectBase.h"

namespace vorna {
class UIText;
}

// The strip above the board during play: the running score, counted up to each new value, the best
// score as it stood when the game began, and the pause button. Shown for as long as its scene lives.
class SUIPanelGame : public vorna::ComponentOf<SUIPanelGame, SUIObjectBase> {
 public:
  // How long the score takes to count up to a new value, in seconds.
  static constexpr float kCountUpSeconds = 0.4f;

  void RemapReferences(const vorna::ObjectMap& map) override;

  void EventCallBackScoreChange(SEventManager::EVENT ev, const EventArgs& args);

  void onClickButtonPause(vorna::SceneObject* button);

 protected:
  void UI_Awake() override;
  void UI_RegisterEvent() override;
  void UI_UnregisterEvent() override;
  void UI_RefreshInfo() override;
  void UI_BindTouchEvent() override;

 private:
  vorna::SceneObject* _buttonPause = nullptr;
  vorna::UIText* _textBestScore = nullptr;
  vorna::UIText* _textCurrentScore = nullptr;
};
