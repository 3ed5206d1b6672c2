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
#include "platform/backends/desktop/FilePreferenceStore.h"
#include "platform/engine/Log.h"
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
    // The child says when its first write is done, so the random kill always lands inside the
    // write loop: on a loaded machine a forked sanitizer process can take longer to get going than
    // the whole pause, and a kill before any write proves nothing.
    int started[2];
    ASSERT_EQ(pipe(started), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(started[0]);
      vorna::Log::SetConsoleEnabled(false);
      SPlayerData data(std::make_shared<FilePreferenceStore>(dir.path()));
      for (int i = 1;; ++i) {
        data.bestScore(data.bestScore() + 1);
        if (i == 1) {
          const char one = 1;
          if (write(started[1], &one, 1) != 1) _exit(3);
          close(started[1]);
        }
        if (i % 3 == 0) data.isMusicOn(!data.isMusicOn());
        if (i % 5 == 0) data.isSoundOn(!data.isSoundOn());
      }
    }
    close(started[1]);
    char one = 0;
    const bool wrote = read(started[0], &one, 1) == 1;
    close(started[0]);
    std::this_thread::sleep_for(std::chrono::microseconds(pause(rng)));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_TRUE(wrote) << "the writer ended before its first write";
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
