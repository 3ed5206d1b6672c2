#include "screens/SUIPanelResult.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "flow/SGameManager.h"
#include "flow/SPlayerData.h"
#include "flow/ScenePaths.h"
#include "online/SScreenCapture.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Log.h"
#include "platform/engine/Tween.h"
#include "platform/share/DevelopmentEditor.h"
#include "platform/share/ShareSheet.h"
#include "platform/share/UrlOpener.h"
#include "platform/ui/UIText.h"
#include "screens/StoreSettings.h"

namespace {

vorna::UIText* TextAt(vorna::SceneObject* obj) {
  return obj ? obj->GetComponent<vorna::UIText>() : nullptr;
}

constexpr SUIObjectBase::Button<SUIPanelResult> kButtons[] = {
    {paths::kButtonPlay, &SUIPanelResult::onClickButtonPlay},
    {paths::kButtonRank, &SUIPanelResult::onClickButtonRank},
    {paths::result::kButtonShare, &SUIPanelResult::onClickButtonShare, true},
    {paths::result::kButtonGood, &SUIPanelResult::onClickButtonGood, true},
};

}  // namespace

void SUIPanelResult::UI_Awake() {
  _rootPanel = FindPanelRoot(paths::result::kRoot);
  FindButtons(kButtons);
  _textBestScore = TextAt(FindBelowRoot(paths::result::kBestScore));
  _textCurrentScore = TextAt(FindBelowRoot(paths::result::kScore));
}

// The card opens at the end of a game: its texts are ready by then.
void SUIPanelResult::UI_Start() {
  PrepareRootWhileHidden();
}

void SUIPanelResult::UI_RegisterEvent() {
  Subscribe(SEventManager::EVENT::UI_ACTIVE_RESULT, &SUIPanelResult::EventCallBackActiveUI);
}

// Written once, when the game begins: after a new best the card shows the old best beside the new
// score, and the new best from the next game on.
void SUIPanelResult::UI_RefreshInfo() {
  if (_textBestScore) _textBestScore->SetText(std::to_string(SPlayerData::Instance().bestScore()));
}

void SUIPanelResult::EventCallBackActiveUI(SEventManager::EVENT, const EventArgs&) {
  const SGameManager* game = SGameManager::Instance();
  // Raised from inside this handler, so the bus delivers it after the card is up and counting.
  if (game && game->hasBeyondBestScore())
    SEventManager::FireEvent(SEventManager::EVENT::UI_ACTIVE_INPUT_NICKNAME, {});
  if (_rootPanel) _rootPanel->SetActive(true);
  RefreshScoreUI();
}

void SUIPanelResult::RefreshScoreUI() {
  if (!_textCurrentScore) return;
  const SGameManager* game = SGameManager::Instance();
  const std::int32_t score = game ? game->currentScore() : 0;
  // The animation targets the text's own object, so a scene load that destroys the text ends it
  // without another write. A float cannot hold every large score exactly, so the last write is the
  // integer itself.
  vorna::Handle<vorna::UIText> target = _textCurrentScore->HandleAs<vorna::UIText>();
  const double lo = std::min(0, score), hi = std::max(0, score);
  _textCurrentScore->SetText("0");
  vorna::Tween::Number(_textCurrentScore->gameObject(), 0.0f, static_cast<float>(score), kCountUpSeconds,
                       [target, lo, hi](float value) {
                         if (vorna::UIText* t = target.get()) {
                           const double shown = std::clamp(std::floor(static_cast<double>(value)), lo, hi);
                           t->SetText(std::to_string(static_cast<std::int64_t>(shown)));
                         }
                       })
      ->OnComplete([target, score] {
        if (vorna::UIText* t = target.get()) t->SetText(std::to_string(score));
      })
      ->Play();
}

void SUIPanelResult::onClickButtonPlay(vorna::SceneObject*) {
  vorna::Log::Debug("SUIPanelResult -> onClickButtonPlay");
  PlayClickSound();
  if (_rootPanel) _rootPanel->SetActive(false);
  LiveEngine().LoadScene("Game");
}

void SUIPanelResult::onClickButtonRank(vorna::SceneObject*) {
  vorna::Log::Debug("SUIPanelResult -> onClickButtonRank");
  PlayClickSound();
  SEventManager::FireEvent(SEventManager::EVENT::UI_ACTIVE_RANK, {});
}

void SUIPanelResult::onClickButtonShare(vorna::SceneObject*) {
  vorna::Log::Debug("SUIPanelResult -> onClickButtonShare");
  PlayClickSound();
  StartTask(ShareLogic());
}

void SUIPanelResult::onClickButtonGood(vorna::SceneObject*) {
  vorna::Log::Debug("SUIPanelResult -> onClickButtonGood");
  PlayClickSound();
  const std::string url = StoreSettings::StorePageUrl();
  if (vorna::UrlOpener* opener = vorna::UrlOpener::Current())
    opener->Open(url);
  else
    vorna::Log::Warning("SUIPanelResult -> no web-address opener; cannot open {0}", url);
}

vorna::FrameTask SUIPanelResult::ShareLogic() {
  co_await vorna::NextFrame{};
  if (vorna::DevelopmentEditor::IsRunning()) {
    vorna::Log::Debug("SUIPanelResult -> ShareLogic() - Please Share On Your Phone.");
    co_return;
  }
  // The frame buffer holds the whole screen, this card included, only once the frame is drawn.
  co_await vorna::EndOfFrame{};
  vorna::Engine& e = LiveEngine();
  const vorna::RectF screen{0, 0, static_cast<float>(e.screenWidth()), static_cast<float>(e.screenHeight())};
  std::string why;
  std::optional<vorna::ImageRGB> image = SScreenCapture::CaptureScreenShot(screen, false, &why);
  if (!image) {
    vorna::Log::Warning("SUIPanelResult -> ShareLogic() - no screenshot to share: {0}", why);
    co_return;
  }
  vorna::ShareSheet* sheet = vorna::ShareSheet::Current();
  if (!sheet) {
    vorna::Log::Warning("SUIPanelResult -> ShareLogic() - no share sheet on this platform");
    co_return;
  }
  // The sheet keeps its own copy; the picture goes when this task ends.
  sheet->Share(*image, kShareText);
}
