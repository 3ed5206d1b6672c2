// Loading scenes over and over must leave nothing behind: no callbacks on the bus, no scene
// objects, no heap.
#include <gtest/gtest.h>
#include <malloc.h>

#include <map>

#include "flow/SEventManager.h"
#include "flow/SGameManager.h"
#include "flow/SPlayerData.h"
#include "platform/engine/SceneObject.h"
#include "platform/prefs/MemoryPreferenceStore.h"
#include "platform/ui/UIButton.h"
#include "scenes/Scenes.h"
#include "support/Harness.h"

#if defined(__SANITIZE_ADDRESS__)
// From the AddressSanitizer runtime (g++ ships no header declaring it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

using namespace vorna;
using EVENT = SEventManager::EVENT;

namespace {

std::size_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

std::map<int, std::size_t> ChainSizes() {
  std::map<int, std::size_t> sizes;
  for (int e = static_cast<int>(EVENT::BEGIN) + 1; e < static_cast<int>(EVENT::END); ++e)
    sizes[e] = SEventManager::CallbackCount(static_cast<EVENT>(e));
  return sizes;
}

}  // namespace

TEST(SceneReload, RepeatedLoadsReturnToTheBaseline) {
  SEventManager::Reset();
  SPlayerData::CreateInstance(std::make_shared<MemoryPreferenceStore>());
  SGameManager::SetNextSeed(99);
  {
    test::Harness h;
    RegisterScenes(h.engine());
    h.engine().LoadSceneNow("Start");
    // The buttons' own handlers change scenes, as a player's taps would.
    auto press = [&](const char* path) {
      SceneObject* obj = h.engine().FindActive(path);
      ASSERT_NE(obj, nullptr) << path;
      obj->GetComponent<UIButton>()->Click();
      h.Step(20);
    };
    auto cycle = [&] {
      SGameManager::SetNextSeed(99);  // the same deal each time, so the same objects
      press("Canvas/Panel_Start/Button_Start");
      press("Canvas/Panel_Game/Button_Pause");
      press("Canvas/Panel_Pause/Button_Restart");  // a fresh "Game"
      press("Canvas/Panel_Game/Button_Pause");
      press("Canvas/Panel_Pause/Button_Home");  // back to "Start"
      h.Step(10);
    };
    // Warm up: first-use caches (textures, templates, clips) fill here.
    for (int i = 0; i < 3; ++i) cycle();
    const auto chains = ChainSizes();
    const std::size_t objects = h.engine().LiveObjectCount();
    const std::size_t tasks = h.engine().TaskCount();
    const std::size_t heap = HeapInUse();
    for (int i = 0; i < 40; ++i) cycle();
    EXPECT_EQ(ChainSizes(), chains);
    EXPECT_EQ(h.engine().LiveObjectCount(), objects);
    EXPECT_EQ(h.engine().TaskCount(), tasks);
    // The log capture holds every line written; leave room for it and for allocator slack.
    const std::size_t logBytes = 200 * 1024;
    EXPECT_LT(HeapInUse(), heap + logBytes) << "heap grew from " << heap << " to " << HeapInUse();
  }
  SGameManager::SetNextSeed(std::nullopt);
  SPlayerData::DestroyInstance();
  SEventManager::Reset();
}
