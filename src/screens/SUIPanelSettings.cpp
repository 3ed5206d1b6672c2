#include "screens/SUIPanelSettings.h"

#include "flow/SAudioManager.h"
#include "flow/SPlayerData.h"
#include "platform/engine/Log.h"
#include "platform/ui/UIImage.h"

void SUIPanelSettings::RemapReferences(const vorna::ObjectMap& map) {
  SUIObjectBase::RemapReferences(map);
  _buttonClose = map(_buttonClose);
  _buttonSound = map(_buttonSound);
  _buttonMusic = map(_buttonMusic);
  _imageSound = map(_imageSound);
  _imageMusic = map(_imageMusic);
}

void SUIPanelSettings::UI_Awake() {
  _rootPanel = FindPanelRoot("Panel_Settings");
  _buttonClose = FindBelowRoot("Button_Close");
  _buttonSound = FindBelowRoot("Panel_Sound/Button");
  _buttonMusic = FindBelowRoot("Panel_Music/Button");
  _imageSound = FindBelowRoot("Panel_Sound/Button/Image");
  _imageMusic = FindBelowRoot("Panel_Music/Button/Image");
}

void SUIPanelSettings::UI_RegisterEvent() {
  SEventManager::RegisterEvent(SEventManager::EVENT::UI_ACTIVE_SETTING,
                               {this, &SUIPanelSettings::EventCallBackActiveUI});
}

void SUIPanelSettings::UI_UnregisterEvent() {
  SEventManager::UnregisterEvent(SEventManager::EVENT::UI_ACTIVE_SETTING,
                                 {this, &SUIPanelSettings::EventCallBackActiveUI});
}

void SUIPanelSettings::UI_RefreshInfo() {
  const SPlayerData& player = SPlayerData::Instance();
  ShowSwitch(_imageSound, player.isSoundOn());
  ShowSwitch(_imageMusic, player.isMusicOn());
}

void SUIPanelSettings::UI_BindTouchEvent() {
  BindButtonClick("Button_Close", [this](vorna::SceneObject* b) { onClickButtonClose(b); });
  BindButtonClick("Panel_Sound/Button", [this](vorna::SceneObject* b) { onClickButtonSound(b); });
  BindButtonClick("Panel_Music/Button", [this](vorna::SceneObject* b) { onClickButtonMusic(b); });
}

void SUIPanelSettings::EventCallBackActiveUI(SEventManager::EVENT, const EventArgs&) {
  if (_rootPanel) _rootPanel->SetActive(true);
}

void SUIPanelSettings::onClickButtonClose(vorna::SceneObject*) {
  vorna::Log::Info("SUIPanelSettings -> onClickButtonClose");
  PlayClickSound();
  if (_rootPanel) _rootPanel->SetActive(false);
}

void SUIPanelSettings::onClickButtonSound(vorna::SceneObject*) {
  vorna::Log::Info("SUIPanelSettings -> onClickButtonSound");
  // The click is played before the switch moves: turning effects off still sounds, turning them
  // on is silent.
  PlayClickSound();
  SPlayerData& player = SPlayerData::Instance();
  player.isSoundOn(!player.isSoundOn());
  UI_RefreshInfo();
}

void SUIPanelSettings::onClickButtonMusic(vorna::SceneObject*) {
  vorna::Log::Info("SUIPanelSettings -> onClickButtonMusic");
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

void SUIPanelSettings::ShowSwitch(vorna::SceneObject* image, bool on) const {
  if (auto* img = image ? image->GetComponent<vorna::UIImage>() : nullptr)
    img->SetSprite(on ? onSprite : offSprite);
}
