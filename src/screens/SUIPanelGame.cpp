#include "screens/SUIPanelGame.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "flow/SGameManager.h"
#include "flow/SPlayerData.h"
#include "flow/ScenePaths.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Log.h"
#include "platform/engine/Tween.h"
#include "platform/ui/UIText.h"

namespace {

vorna::UIText* TextAt(vorna::SceneObject* obj) {
  return obj ? obj->GetComponent<vorna::UIText>() : nullptr;
}

// Counts `text` from `from` up to `to`, showing whole numbers rounded down. The animation targets
// the text's own object, so a scene load that destroys the text ends it without another write.
// A float cannot hold every large score exactly, so the last write is the integer itself.
void CountUp(vorna::UIText* text, std::int32_t from, std::int32_t to, float seconds) {
  if (!text) return;
  vorna::Handle<vorna::UIText> target = text->HandleAs<vorna::UIText>();
  const double lo = std::min(from, to), hi = std::max(from, to);
  vorna::Tween::Number(text->gameObject(), static_cast<float>(from), static_cast<float>(to), seconds,
                       [target, lo, hi](float value) {
                         if (vorna::UIText* t = target.get()) {
                           const double shown = std::clamp(std::floor(static_cast<double>(value)), lo, hi);
                           t->SetText(std::to_string(static_cast<std::int64_t>(shown)));
                         }
                       })
      ->OnComplete([target, to] {
        if (vorna::UIText* t = target.get()) t->SetText(std::to_string(to));
      })
      ->Play();
}

constexpr SUIObjectBase::Button<SUIPanelGame> kButtons[] = {
    {paths::game::kButtonPause, &SUIPanelGame::onClickButtonPause},
};

}  // namespace

void SUIPanelGame::UI_Awake() {
  _rootPanel = FindPanelRoot(paths::game::kRoot);
  FindButtons(kButtons);
  _textBestScore = TextAt(FindBelowRoot(paths::game::kBestScore));
  _textCurrentScore = TextAt(FindBelowRoot(paths::game::kCurrentScore));
}

void SUIPanelGame::UI_RegisterEvent() {
  Subscribe(SEventManager::EVENT::SCORE_CHANGE, &SUIPanelGame::EventCallBackScoreChange);
  Subscribe(SEventManager::EVENT::UI_ACTIVE_RESULT, &SUIPanelGame::EventCallBackGameOver);
}

void SUIPanelGame::EventCallBackGameOver(SEventManager::EVENT, const EventArgs&) {
  // The game-over card shows the score itself. The strip stays out from under its veil: on a slim
  // screen the running score would peek over the card's top edge, cut in half.
  if (_rootPanel) _rootPanel->SetActive(false);
}

void SUIPanelGame::UI_RefreshInfo() {
  if (_textCurrentScore) {
    const SGameManager* game = SGameManager::Instance();
    _textCurrentScore->SetText(std::to_string(game ? game->currentScore() : 0));
  }
  // Written once per scene: a best passed during play is stored at game over and shown next game.
  if (_textBestScore) _textBestScore->SetText(std::to_string(SPlayerData::Instance().bestScore()));
}

void SUIPanelGame::EventCallBackScoreChange(SEventManager::EVENT, const EventArgs& args) {
  // Each change runs its own count-up; one still running keeps going, and the later one, started
  // after it, has the last word in every frame.
  CountUp(_textCurrentScore, std::get<std::int32_t>(args.at(0)), std::get<std::int32_t>(args.at(1)),
          kCountUpSeconds);
}

void SUIPanelGame::onClickButtonPause(vorna::SceneObject*) {
  vorna::Log::Debug("SUIPanelGame -> onClickButtonPause");
  PlayClickSound();
  SEventManager::FireEvent(SEventManager::EVENT::UI_ACTIVE_PAUSE, {});
}
