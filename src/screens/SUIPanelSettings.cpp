#include "screens/SUIPanelSettings.h"

#include "flow/SPlayerData.h"
#include "flow/ScenePaths.h"
#include "platform/engine/Log.h"
#include "platform/ui/UIImage.h"

namespace {

constexpr SUIObjectBase::Button<SUIPanelSettings> kButtons[] = {
    {paths::kButtonClose, &SUIPanelSettings::onClickButtonClose},
    {paths::settings::kSoundButton, &SUIPanelSettings::onClickButtonSound},
    {paths::settings::kMusicButton, &SUIPanelSettings::onClickButtonMusic},
};

}  // namespace

void SUIPanelSettings::UI_Awake() {
  _rootPanel = FindPanelRoot(paths::settings::kRoot);
  FindButtons(kButtons);
  _imageSound = FindBelowRoot(paths::settings::kSoundImage);
  _imageMusic = FindBelowRoot(paths::settings::kMusicImage);
}

void SUIPanelSettings::UI_RegisterEvent() {
  Subscribe(SEventManager::EVENT::UI_ACTIVE_SETTING, &SUIPanelSettings::EventCallBackActiveUI);
}

// Redraws both icons whichever switch moved, so the panel holds no on/off state of its own.
void SUIPanelSettings::UI_RefreshInfo() {
  const SPlayerData& player = SPlayerData::Instance();
  ShowSwitch(_imageSound, player.isSoundOn());
  ShowSwitch(_imageMusic, player.isMusicOn());
}

void SUIPanelSettings::EventCallBackActiveUI(SEventManager::EVENT, const EventArgs&) {
  if (_rootPanel) _rootPanel->SetActive(true);
}

void SUIPanelSettings::onClickButtonClose(vorna::SceneObject*) {
  vorna::Log::Debug("SUIPanelSettings -> onClickButtonClose");
  PlayClickSound();
  if (_rootPanel) _rootPanel->SetActive(false);
}

void SUIPanelSettings::onClickButtonSound(vorna::SceneObject*) {
  vorna::Log::Debug("SUIPanelSettings -> onClickButtonSound");
  // The click is played before the switch moves: turning effects off still sounds, turning them
  // on is silent.
  PlayClickSound();
  SPlayerData& player = SPlayerData::Instance();
  player.isSoundOn(!player.isSoundOn());
  UI_RefreshInfo();
}

void SUIPanelSettings::onClickButtonMusic(vorna::SceneObject*) {
  vorna::Log::Debug("SUIPanelSettings -> onClickButtonMusic");
  PlayClickSound();
  SwitchMusic();
}

// One sprite pair serves both switches; an absent image object or widget leaves the other switch
// working.
void SUIPanelSettings::ShowSwitch(vorna::SceneObject* image, bool on) const {
  if (auto* img = image ? image->GetComponent<vorna::UIImage>() : nullptr)
    img->SetSprite(on ? onSprite : offSprite);
}
