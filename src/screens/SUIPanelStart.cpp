#include "screens/SUIPanelStart.h"

#include <string>

#include "flow/SAudioManager.h"
#include "flow/SEventManager.h"
#include "flow/SPlayerData.h"
#include "flow/ScenePaths.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/share/UrlOpener.h"
#include "platform/ui/UIText.h"
#include "screens/StoreSettings.h"

namespace {

constexpr SUIObjectBase::Button<SUIPanelStart> kButtons[] = {
    {paths::start::kButtonStart, &SUIPanelStart::onClickButtonStart},
    {paths::kButtonRank, &SUIPanelStart::onClickButtonRank},
    {paths::start::kButtonSettings, &SUIPanelStart::onClickButtonSettings},
    {paths::start::kButtonMoreGame, &SUIPanelStart::onClickButtonMoreGame, true},
};

}  // namespace

void SUIPanelStart::UI_Awake() {
  _rootPanel = FindPanelRoot(paths::start::kRoot);
  vorna::SceneObject* best = FindBelowRoot(paths::start::kBestScore);
  _textBestScore = best ? best->GetComponent<vorna::UIText>() : nullptr;
  FindButtons(kButtons);
}

void SUIPanelStart::UI_Start() {
  // The manager ignores a request for the music already playing, so coming back from a game does
  // not restart it.
  if (SPlayerData::Instance().isMusicOn())
    if (SAudioManager* audio = SAudioManager::Instance()) audio->PlayBG("BGM");
}

void SUIPanelStart::UI_RefreshInfo() {
  if (_textBestScore) _textBestScore->SetText(std::to_string(SPlayerData::Instance().bestScore()));
}

void SUIPanelStart::onClickButtonStart(vorna::SceneObject*) {
  vorna::Log::Debug("SUIPanelStart -> onClickButtonStart");
  PlayClickSound();
  LiveEngine().LoadScene("Game");
}

void SUIPanelStart::onClickButtonRank(vorna::SceneObject*) {
  vorna::Log::Debug("SUIPanelStart -> onClickButtonRank");
  PlayClickSound();
  SEventManager::FireEvent(SEventManager::EVENT::UI_ACTIVE_RANK, {});
}

void SUIPanelStart::onClickButtonSettings(vorna::SceneObject*) {
  vorna::Log::Debug("SUIPanelStart -> onClickButtonSettings");
  PlayClickSound();
  SEventManager::FireEvent(SEventManager::EVENT::UI_ACTIVE_SETTING, {});
}

void SUIPanelStart::onClickButtonMoreGame(vorna::SceneObject*) {
  vorna::Log::Debug("SUIPanelStart -> onClickButtonMoreGame");
  PlayClickSound();
  if (vorna::UrlOpener* opener = vorna::UrlOpener::Current())
    opener->Open(StoreSettings::moreGamesUrl);
  else
    vorna::Log::Warning("SUIPanelStart -> no web-address opener; cannot open {0}",
                        StoreSettings::moreGamesUrl);
}
