#include "screens/StartFixture.h"
#include "platform/share/ShareSheet.h"
#include "platform/share/UrlOpener.h"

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
  device = NullAudioDevice();
  opener = RecordingUrlOpener();
  SEventManager::Reset();
  SAudioManager::SetDevice(&device);
  vorna::UrlOpener::SetCurrent(&opener);
}

void StartFixture::TearDown() {
  h_.reset();
  vorna::UrlOpener::SetCurrent(nullptr);
  SAudioManager::SetDevice(nullptr);
  SPlayerData::DestroyInstance();
  SEventManager::Reset();
}

void StartFixture::Reset() {
  TearDown();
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
  SceneObject* obj = Find(path);
  ASSERT_NE(obj, nullptr) << path;
  auto* rect = obj->GetComponent<UIRect>();
  ASSERT_NE(rect, nullptr) << path;
  std::optional<RectF> r = rect->ScreenRect();
  ASSERT_TRUE(r.has_value()) << path << " is not on screen";
  const Vec2 centre{r->x + r->w / 2, r->y + r->h / 2};
  engine().PushPointer({PointerPhase::Down, 0, centre});
  h_->Step();
  engine().PushPointer({PointerPhase::Up, 0, centre});
  h_->Step();
}

int StartFixture::EffectStarts(std::string_view clip) const {
  int n = 0;
  for (const auto& v : device.History())
    n += v.channel == AudioChannel::Effect && v.clip && v.clip->name() == clip;
  return n;
}

int StartFixture::MusicStarts(std::string_view clip) const {
  int n = 0;
  for (const auto& v : device.History())
    n += v.channel == AudioChannel::Music && v.clip && v.clip->name() == clip;
  return n;
}

std::string StartFixture::CurrentMusic() const {
  AudioClipPtr clip = device.CurrentMusic();
  return clip ? clip->name() : std::string();
}

}  // namespace vorna::test
