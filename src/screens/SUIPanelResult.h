#pragma once

#include <string_view>

#include "flow/SEventManager.h"
#include "platform/engine/FrameTask.h"
#include "screens/SUIObjectBase.h"

#include "platform/ui/UIText.h"

// The game-over card: the final score counted up from zero, the best score as it stood when the
// game began, and play again, the leaderboard, sharing a screenshot and rating the game. Hidden
// until UI_ACTIVE_RESULT; asks for a nickname first when the game set a new best score.
class SUIPanelResult : public vorna::ComponentOf<SUIPanelResult, SUIObjectBase> {
 public:
  // How long the final score takes to count up from zero, in seconds.
  static constexpr float kCountUpSeconds = 1.5f;
  static constexpr std::string_view kShareText = "Can you beyond my score?";

  // Where shares and the store page go. The program installs the platform's share sheet and
  // web-address opener before the first scene (recording ones in headless runs and tests); with
  // none, the button logs a warning and nothing is shared or opened.

  void EventCallBackActiveUI(SEventManager::EVENT ev, const EventArgs& args);
  void RefreshScoreUI();

  void onClickButtonPlay(vorna::SceneObject* button);
  void onClickButtonRank(vorna::SceneObject* button);
  void onClickButtonShare(vorna::SceneObject* button);
  void onClickButtonGood(vorna::SceneObject* button);

 protected:
  void UI_Awake() override;
  void UI_Start() override;
  void UI_RegisterEvent() override;
  void UI_RefreshInfo() override;

 private:
  // Captures the whole screen at the end of the next frame and hands it to the share sheet.
  vorna::FrameTask ShareLogic();

  vorna::Ref<vorna::UIText> _textBestScore;
  vorna::Ref<vorna::UIText> _textCurrentScore;
};
