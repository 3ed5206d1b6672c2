#pragma once

#include "screens/SUIObjectBase.h"

#include "platform/ui/UIText.h"

// The start screen: the best score, the background music, and the ways into the game, the
// leaderboard, the settings and the maker's other games. Shown for as long as its scene lives.
class SUIPanelStart : public vorna::ComponentOf<SUIPanelStart, SUIObjectBase> {
 public:
  // Where the more-games page is opened. The program installs the platform's opener before the
  // first scene (the desktop's SDL opener; a recording one in headless runs and tests); null
  // leaves the button logging that nothing could be opened.

  void onClickButtonStart(vorna::SceneObject* button);
  void onClickButtonRank(vorna::SceneObject* button);
  void onClickButtonSettings(vorna::SceneObject* button);
  void onClickButtonMoreGame(vorna::SceneObject* button);

 protected:
  void UI_Awake() override;
  void UI_Start() override;
  void UI_RefreshInfo() override;

 private:
  vorna::Ref<vorna::UIText> _textBestScore;
};
