// The bot plays through the real pointer path by engine time, so a game ends at whatever frame
// rate the window runs.
#include "app/Bot.h"

#include <gtest/gtest.h>

#include <memory>

#include "flow/SEventManager.h"
#include "flow/SGameManager.h"
#include "flow/SPlayerData.h"
#include "platform/prefs/MemoryPreferenceStore.h"
#include "scenes/Scenes.h"
#include "support/Harness.h"

using namespace vorna;

TEST(Bot, FinishesAGameAtAnyFrameRate) {
  for (float step : {1.0f / 30, 1.0f / 60, 1.0f / 144}) {
    SCOPED_TRACE(testing::Message() << 1 / step << " frames a second");
    SEventManager::Reset();
    SPlayerData::CreateInstance(std::make_shared<MemoryPreferenceStore>());
    SGameManager::SetNextSeed(77);
    {
      test::Harness h;
      h.engine().SetFixedStep(step);
      RegisterScenes(h.engine());
      h.engine().LoadSceneNow("Game");
      Bot bot(1);
      // Generous: a game of the bot takes a few minutes of engine time at most.
      const long long limit = static_cast<long long>(900 / step);
      long long frames = 0;
      while (bot.Tick(h.engine()) && frames < limit) {
        h.Step();
        ++frames;
      }
      EXPECT_EQ(bot.gamesFinished(), 1);
      ASSERT_NE(SGameManager::Instance(), nullptr);
      EXPECT_GT(SGameManager::Instance()->currentScore(), 0) << "the bot placed shapes";
    }
    SGameManager::SetNextSeed(std::nullopt);
    SPlayerData::DestroyInstance();
    SEventManager::Reset();
  }
}
