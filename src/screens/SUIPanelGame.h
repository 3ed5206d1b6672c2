#pragma once

#include "flow/SEventManager.h"
#include "screens/SUIObjectBase.h"

#include "platform/ui/UIText.h"

// The strip above the board during play: the running score, counted up to each new value, the best
// score as it stood when the game began, and the pause button. Shown for as long as its scene lives.
class SUIPanelGame : public vorna::ComponentOf<SUIPanelGame, SUIObjectBase> {
 public:
  // How long the score takes to count up to a new value, in seconds.
  static constexpr float kCountUpSeconds = 0.4f;

  void EventCallBackScoreChange(SEventManager::EVENT ev, const EventArgs& args);
  // The game is over and its card is up: the strip goes, so nothing of it shows around the card.
  void EventCallBackGameOver(SEventManager::EVENT ev, const EventArgs& args);

  void onClickButtonPause(vorna::SceneObject* button);

 protected:
  void UI_Awake() override;
  void UI_RegisterEvent() override;
  void UI_RefreshInfo() override;

 private:
  vorna::Ref<vorna::UIText> _textBestScore;
  vorna::Ref<vorna::UIText> _textCurrentScore;
};
