#include "screens/SUIPanelPause.h"

#include "flow/SAudioManager.h"
#include "flow/SGameManager.h"
#include "flow/SPlayerData.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/ui/UIImage.h"

void SUIPanelPause::RemapReferences(const vorna::ObjectMap& map) {
  SUIObjectBase::RemapReferences(map);
  _buttonPlay = map(_buttonPlay);
  _buttonHome = map(_buttonHome);
  _buttonMusic = map(_buttonMusic);
  _buttonRestart = map(_buttonRestart);
  _imageMusic = map(_imageMusic);
}

void SUIPanelPause::UI_Awake() {
  _rootPanel = FindPanelRoot("Panel_Pause");
  _buttonPlay = FindBelowRoot("Button_Play");
  _buttonHome = FindBelowRoot("Button_Home");
  _buttonMusic = FindBelowRoot("Button_Music");
  _buttonRestart = FindBelowRoot("Button_Restart");
  _imageMusic = FindBelowRoot("Button_Music/Image");
}

void SUIPanelPause::UI_RegisterEvent() {
  SEventManager::RegisterEvent(SEventManager::EVENT::UI_ACTIVE_PAUSE,
                               {this, &SUIPanelPause::EventCallBackActiveUI});
}

void SUIPanelPause::UI_UnregisterEvent() {
  SEventManager::UnregisterEvent(SEventManager::EVENT::UI_ACTIVE_PAUSE,
                                 {this, &SUIPanelPause::EventCallBackActiveUI});
}

void SUIPanelPause::UI_RefreshInfo() {
  if (auto* img = _imageMusic ? _imageMusic->GetComponent<vorna::UIImage>() : nullptr)
    img->SetSprite(SPlayerData::Instance().isMusicOn() ? onSprite : offSprite);
}

void SUIPanelPause::UI_BindTouchEvent() {
  BindButtonClick("Button_Play", [this](vorna::SceneObject* b) { onClickButtonPlay(b); });
  BindButtonClick("Button_Home", [this](vorna::SceneObject* b) { onClickButtonHome(b); });
  BindButtonClick("Button_Music", [this](vorna::SceneObject* b) { onClickButtonMusic(b); });
  BindButtonClick("Button_Restart", [this](vorna::SceneObject* b) { onClickButtonRestart(b); });
}

void SUIPanelPause::EventCallBackActiveUI(SEventManager::EVENT, const EventArgs&) {
  if (_rootPanel) _rootPanel->SetActive(true);
  if (SGameManager* game = SGameManager::Instance()) game->OnPauseGame();
}

void SUIPanelPause::onClickButtonPlay(vorna::SceneObject*) {
  vorna::Log::Info("SUIPanelPause -> onClickButtonPlay");
  PlayClickSound();
  if (_rootPanel) _rootPanel->SetActive(false);
  if (SGameManager* game = SGameManager::Instance()) game->OnResumeGame();
}

// Home and restart leave the panel and the game state alone: the scene load destroys both.
void SUIPanelPause::onClickButtonHome(vorna::SceneObject*) {
  vorna::Log::Info("SUIPanelPause -> onClickButtonHome");
  PlayClickSound();
  if (vorna::Engine* e = engine()) e->LoadScene("Start");
}

void SUIPanelPause::onClickButtonRestart(vorna::SceneObject*) {
  vorna::Log::Info("SUIPanelPause -> onClickButtonRestart");
  PlayClickSound();
  if (vorna::Engine* e = engine()) e->LoadScene("Game");
}

void SUIPanelPause::onClickButtonMusic(vorna::SceneObject*) {
  vorna::Log::Info("SUIPanelPause -> onClickButtonMusic");
  // The click goes out before the switch moves; it follows the sound-effects switch only.
  PlayClickSound();
  SPlayerData& player = SPlayerData::Instance();
  player.isMusicOn(!player.isMusicOn());
  UI_RefreshInfo();
  if (SAudioManager* audio = SAudioManager::Instance()) {
    if (player.isMusicOn())
      audio->PlayBG("BGM");
    else
      audio->StopBG();
  }
}
