#include "screens/GamePanelFixture.h"

#include "platform/share/ShareSheet.h"
#include "platform/share/UrlOpener.h"
#include "support/PanelTestTools.h"

#include "flow/SAudioManager.h"
#include "flow/SEventManager.h"
#include "flow/SPlayerData.h"
#include "platform/engine/SceneObject.h"
#include "platform/share/DevelopmentEditor.h"
#include "platform/ui/UIRect.h"
#include "platform/ui/UIText.h"
#include "scenes/Scenes.h"
#include "screens/SUIPanelResult.h"

namespace vorna::test {

void GamePanelFixture::SetUp() {
  dataDir = std::make_unique<TempFolder>();
  SEventManager::Reset();
  fakes.emplace();
  SGameManager::SetNextSeed(4321);
}

void GamePanelFixture::TearDown() {
  // The services were built on the harness's engine, so they go before it, and the folder they
  // were given goes last. Reset runs this in mid-test and again before the next case, so it must
  // also work when nothing was launched.
  services_.reset();
  h_.reset();
  SGameManager::SetNextSeed(std::nullopt);
  DevelopmentEditor::SetRunning(false);
  fakes.reset();
  SPlayerData::DestroyInstance();
  SEventManager::Reset();
  dataDir.reset();
}

void GamePanelFixture::Reset() {
  TearDown();
  // SetUp leaves the store alone, so values from the last case would carry over without a new one
  // here.
  prefs = std::make_shared<MemoryPreferenceStore>();
  SetUp();
}

void GamePanelFixture::Launch(int width, int height, Harness::Backend backend) {
  SPlayerData::CreateInstance(prefs);
  h_ = std::make_unique<Harness>(width, height, backend);
  OnlineSettings settings;
  settings.dataDir = dataDir->Path();
  // A closed port on this machine: the leaderboard panels fail fast instead of reaching out.
  settings.leaderboardUrl = "http://127.0.0.1:1";
  services_ = std::make_unique<OnlineServices>(h_->engine(), std::move(settings));
  RegisterScenes(h_->engine());
  h_->engine().LoadSceneNow("Start");
  h_->Step();
  h_->engine().LoadSceneNow("Game");
  h_->Step(8);  // the shapes' entrances end
}

SceneObject* GamePanelFixture::Find(std::string_view path) const {
  SceneObject* canvas = h_->engine().FindActive("Canvas");
  return canvas ? canvas->Find(path) : nullptr;
}

std::string GamePanelFixture::TextAt(std::string_view path) const {
  SceneObject* obj = Find(path);
  auto* t = obj ? obj->GetComponent<UIText>() : nullptr;
  return t ? t->text() : "(no text)";
}

bool GamePanelFixture::Shown(std::string_view path) const {
  SceneObject* obj = Find(path);
  return obj && obj->activeInHierarchy();
}

void GamePanelFixture::Click(std::string_view path) {
  TapWidget(*h_, Find(path), path);
}

int GamePanelFixture::EffectStarts(std::string_view clip) const {
  return StartsOf(fakes->device, AudioChannel::Effect, clip);
}

int GamePanelFixture::MusicStarts(std::string_view clip) const {
  return StartsOf(fakes->device, AudioChannel::Music, clip);
}

std::string GamePanelFixture::CurrentMusic() const {
  return CurrentMusicName(fakes->device);
}

}  // namespace vorna::test
