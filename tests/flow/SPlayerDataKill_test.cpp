// The best score survives a game killed at any moment: a writer process raises its best score as
// fast as it can (and flips the switches in between) and is killed at random moments, again and
// again. prefs.json must always parse, and the best score read back must never go down.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <random>
#include <thread>

#include "flow/SPlayerData.h"
#include "platform/engine/Log.h"
#include "platform/prefs/FilePreferenceStore.h"
#include "platform/prefs/PrefsTestDir.h"

using vorna::FilePreferenceStore;

TEST(PlayerDataUnderKills, BestScoreNeverGoesDownAndTheFileAlwaysParses) {
  PrefsTestDir dir;
  std::mt19937 rng(20261223);
  std::uniform_int_distribution<int> pause(0, 12000);  // microseconds
  int best = 0;
  int rounds = 0;
  for (int round = 0; round < 120; ++round) {
    SCOPED_TRACE(round);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      vorna::Log::SetConsoleEnabled(false);
      SPlayerData data(std::make_shared<FilePreferenceStore>(dir.path()));
      for (int i = 1;; ++i) {
        data.bestScore(data.bestScore() + 1);
        if (i % 3 == 0) data.isMusicOn(!data.isMusicOn());
        if (i % 5 == 0) data.isSoundOn(!data.isSoundOn());
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(pause(rng)));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    if (!std::filesystem::exists(dir.path() / "prefs.json")) continue;  // killed before the first write
    auto doc = nlohmann::json::parse(dir.Read(), nullptr, false);
    ASSERT_TRUE(doc.is_object()) << dir.Read();
    vorna::LogCapture cap;
    SPlayerData reader(std::make_shared<FilePreferenceStore>(dir.path()));
    EXPECT_TRUE(cap.Texts(vorna::LogLevel::Warning).empty());
    ASSERT_GE(reader.bestScore(), best) << "the best score went down";
    best = reader.bestScore();
    ++rounds;
  }
  EXPECT_GT(best, 100) << "the writer hardly wrote: the kills prove little";
  EXPECT_GT(rounds, 100);
}
