#include "screens/SUIPanelStart.h"

#include <string>

#include "flow/SAudioManager.h"
#include "flow/SEventManager.h"
#include "flow/SPlayerData.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/share/UrlOpener.h"
#include "platform/ui/UIText.h"
#include "screens/StoreSettings.h"

void SUIPanelStart::RemapReferences(const vorna::ObjectMap& map) {
  SUIObjectBase::RemapReferences(map);
  _textBestScore = map.Remap(_textBestScore);
  _buttonStart = map(_buttonStart);
  _buttonRank = map(_buttonRank);
  _buttonSettings = map(_buttonSettings);
  _buttonMoreGame = map(_buttonMoreGame);
}

void SUIPanelStart::UI_Awake() {
  _rootPanel = FindPanelRoot("Panel_Start");
  vorna::SceneObject* best = FindBelowRoot("Image_Best_Score_BG/Text_Best_Score");
  _textBestScore = best ? best->GetComponent<vorna::UIText>() : nullptr;
  _buttonStart = FindBelowRoot("Button_Start");
  _buttonRank = FindBelowRoot("Button_Rank");
  _buttonSettings = FindBelowRoot("Button_Settings");
  _buttonMoreGame = FindBelowRoot("Button_MoreGame");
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

void SUIPanelStart::UI_BindTouchEvent() {
  BindButtonClick("Button_Start", [this](vorna::SceneObject* b) { onClickButtonStart(b); });
  BindButtonClick("Button_Rank", [this](vorna::SceneObject* b) { onClickButtonRank(b); });
  BindButtonClick("Button_Settings", [this](vorna::SceneObject* b) { onClickButtonSettings(b); });
  BindButtonClick("Button_MoreGame", [this](vorna::SceneObject* b) { onClickButtonMoreGame(b); });
}

void SUIPanelStart::onClickButtonStart(vorna::SceneObject*) {
  vorna::Log::Info("SUIPanelStart -> onClickButtonStart");
  PlayClickSound();
  if (vorna::Engine* e = engine()) e->LoadScene("Game");
}

void SUIPanelStart::onClickButtonRank(vorna::SceneObject*) {
  vorna::Log::Info("SUIPanelStart -> onClickButtonRank");
  PlayClickSound();
  SEventManager::FireEvent(SEventManager::EVENT::UI_ACTIVE_RANK, {});
}

void SUIPanelStart::onClickButtonSettings(vorna::SceneObject*) {
  vorna::Log::Info("SUIPanelStart -> onClickButtonSettings");
  PlayClickSound();
  SEventManager::FireEvent(SEventManager::EVENT::UI_ACTIVE_SETTING, {});
}

void SUIPanelStart::onClickButtonMoreGame(vorna::SceneObject*) {
  vorna::Log::Info("SUIPanelStart -> onClickButtonMoreGame");
  PlayClickSound();
  if (vorna::UrlOpener* opener = vorna::UrlOpener::Current())
    opener->Open(StoreSettings::moreGamesUrl);
  else
    vorna::Log::Warning("SUIPanelStart -> no web-address opener; cannot open {0}",
                        StoreSettings::moreGamesUrl);
}
