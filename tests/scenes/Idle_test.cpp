// A screen where nothing moves must let the desktop loop sleep.
#include <gtest/gtest.h>

#include "flow/SEventManager.h"
#include "flow/SPlayerData.h"
#include "online/OnlineServices.h"
#include "platform/device/FixedDeviceId.h"
#include "platform/prefs/MemoryPreferenceStore.h"
#include "scenes/Scenes.h"
#include "support/Harness.h"

using namespace vorna;

TEST(Idle, StartScreenAndAWaitingGameGoQuiet) {
  SEventManager::Reset();
  SPlayerData::CreateInstance(std::make_shared<MemoryPreferenceStore>());
  {
    test::Harness h;
    RegisterScenes(h.engine());
    OnlineSettings online;  // as the program has it on the desktop: no ad network
    online.deviceId = std::make_unique<FixedDeviceId>("test-device");
    OnlineServices services(h.engine(), std::move(online));
    h.engine().LoadSceneNow("Start");
    h.StepSeconds(3);
    EXPECT_EQ(h.engine().WhyAwake(), "");
    h.engine().LoadScene("Game");
    h.StepSeconds(3);  // dealt, slid in, waiting for the player
    EXPECT_EQ(h.engine().WhyAwake(), "");
  }
  SPlayerData::DestroyInstance();
  SEventManager::Reset();
}
