/*
 * Drives the pause card: the pause event shows it and pauses the game, and the play button
 * reverses both. Home and restart load a scene by name, while the music button goes through the
 * base's SwitchMusic, which calls back into UI_RefreshInfo to swap the icon. The game manager is
 * looked up at each use, so without one the card still opens and closes.
 */
#include "screens/SUIPanelPause.h"

#include "flow/SGameManager.h"
#include "flow/SPlayerData.h"
#include "flow/ScenePaths.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/ui/UIImage.h"

namespace {

constexpr SUIObjectBase::Button<SUIPanelPause> kButtons[] = {
    {paths::kButtonPlay, &SUIPanelPause::onClickButtonPlay},
    {paths::pause::kButtonHome, &SUIPanelPause::onClickButtonHome},
    {paths::pause::kButtonMusic, &SUIPanelPause::onClickButtonMusic},
    {paths::pause::kButtonRestart, &SUIPanelPause::onClickButtonRestart},
};

}  // namespace

void SUIPanelPause::UI_Awake() {
  _rootPanel = FindPanelRoot(paths::pause::kRoot);
  FindButtons(kButtons);
  _imageMusic = FindBelowRoot(paths::pause::kMusicImage);
}

void SUIPanelPause::UI_RegisterEvent() {
  Subscribe(SEventManager::EVENT::UI_ACTIVE_PAUSE, &SUIPanelPause::EventCallBackActiveUI);
}

void SUIPanelPause::UI_RefreshInfo() {
  // Runs at Start and again from SwitchMusic after the preference has flipped, so the icon follows
  // the stored setting and the panel keeps no state of its own. Without an image only the icon is
  // skipped.
  if (auto* img = _imageMusic ? _imageMusic->GetComponent<vorna::UIImage>() : nullptr)
    img->SetSprite(SPlayerData::Instance().isMusicOn() ? onSprite : offSprite);
}

void SUIPanelPause::EventCallBackActiveUI(SEventManager::EVENT, const EventArgs&) {
  if (_rootPanel) _rootPanel->SetActive(true);
  if (SGameManager* game = SGameManager::Instance()) game->OnPauseGame();
}

void SUIPanelPause::onClickButtonPlay(vorna::SceneObject*) {
  vorna::Log::Debug("SUIPanelPause -> onClickButtonPlay");
  PlayClickSound();
  if (_rootPanel) _rootPanel->SetActive(false);
  // Pairs with OnPauseGame in EventCallBackActiveUI; hiding the card does not resume the game by
  // itself.
  if (SGameManager* game = SGameManager::Instance()) game->OnResumeGame();
}

// Home and restart leave the panel and the game state alone: the scene load destroys both.
void SUIPanelPause::onClickButtonHome(vorna::SceneObject*) {
  vorna::Log::Debug("SUIPanelPause -> onClickButtonHome");
  PlayClickSound();
  LiveEngine().LoadScene("Start");
}

void SUIPanelPause::onClickButtonRestart(vorna::SceneObject*) {
  vorna::Log::Debug("SUIPanelPause -> onClickButtonRestart");
  PlayClickSound();
  LiveEngine().LoadScene("Game");
}

void SUIPanelPause::onClickButtonMusic(vorna::SceneObject*) {
  vorna::Log::Debug("SUIPanelPause -> onClickButtonMusic");
  // The click goes out before the switch moves; it follows the sound-effects switch only.
  PlayClickSound();
  SwitchMusic();
}
