/*
 * Builds and clears the surroundings of one test case, so that a single test body can launch many
 * times. SetUp makes the fakes, Launch or LaunchScene adds the player data and the harness and
 * loads a scene, and the lookups and taps then work on that harness. Until a launch the harness
 * pointer is null, so Find and Click must come after it.
 */
#include "screens/StartFixture.h"

#include "platform/share/ShareSheet.h"
#include "platform/share/UrlOpener.h"
#include "support/PanelTestTools.h"

#include "flow/SAudioManager.h"
#include "flow/SEventManager.h"
#include "flow/SPlayerData.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/UIRect.h"
#include "scenes/Scenes.h"
#include "screens/SUIPanelStart.h"

namespace vorna::test {

void StartFixture::SetUp() {
  // Table-driven tests run TearDown and SetUp between cases: every case starts from nothing.
  SEventManager::Reset();
  fakes.emplace();
}

void StartFixture::TearDown() {
  // The engine goes first, while the fakes, player data and event bus its scene may use still
  // exist.
  h_.reset();
  fakes.reset();
  SPlayerData::DestroyInstance();
  SEventManager::Reset();
}

void StartFixture::Reset() {
  TearDown();
  // A new store, so preferences set before Reset are lost: fill it between Reset and Launch.
  prefs = std::make_shared<MemoryPreferenceStore>();
  SetUp();
}

void StartFixture::Launch(int width, int height, Harness::Backend backend) {
  SPlayerData::CreateInstance(prefs);
  h_ = std::make_unique<Harness>(width, height, backend);
  RegisterScenes(h_->engine());
  h_->engine().LoadSceneNow("Start");
  h_->Step();
}

void StartFixture::LaunchScene(const std::string& name, Engine::SceneBuilder builder) {
  SPlayerData::CreateInstance(prefs);
  h_ = std::make_unique<Harness>();
  RegisterScenes(h_->engine());
  h_->engine().RegisterScene(name, std::move(builder));
  h_->engine().LoadSceneNow(name);
  h_->Step();
}

SceneObject* StartFixture::Find(std::string_view path) const {
  SceneObject* canvas = h_->engine().FindActive("Canvas");
  return canvas ? canvas->Find(path) : nullptr;
}

void StartFixture::Click(std::string_view path) {
  TapWidget(*h_, Find(path), path);
}

int StartFixture::EffectStarts(std::string_view clip) const {
  return StartsOf(fakes->device, AudioChannel::Effect, clip);
}

int StartFixture::MusicStarts(std::string_view clip) const {
  return StartsOf(fakes->device, AudioChannel::Music, clip);
}

std::string StartFixture::CurrentMusic() const {
  return CurrentMusicName(fakes->device);
}

}  // namespace vorna::test
