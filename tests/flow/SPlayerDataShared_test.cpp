// Two copies of the game on one data folder, and best scores the file should never have held.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "flow/SEventManager.h"
#include "flow/SPlayerData.h"
#include "platform/backends/desktop/FilePreferenceStore.h"
#include "platform/engine/Log.h"
#include "platform/prefs/PrefsTestDir.h"

using vorna::FilePreferenceStore;
using vorna::LogCapture;
using vorna::LogLevel;

namespace {

class SharedFolder : public testing::Test {
 protected:
  void SetUp() override { SEventManager::Reset(); }
  void TearDown() override { SEventManager::Reset(); }
  std::unique_ptr<SPlayerData> Open() {
    return std::make_unique<SPlayerData>(std::make_shared<FilePreferenceStore>(dir.path()));
  }
  nlohmann::json File() { return nlohmann::json::parse(dir.Read()); }
  PrefsTestDir dir;
};

}  // namespace

TEST_F(SharedFolder, ACopyThatReadTheFileEarlierNeverLowersTheStoredBest) {
  // Both copies start from the same file; each step is one copy's move, in this order.
  dir.Write(R"({"MAX_SCORE": 100, "MUSIC_ON": "True", "SOUND_ON": "True"})");
  auto a = Open();
  auto b = Open();
  struct Step {
    const char* what;
    std::function<void()> act;
    int stored;           // MAX_SCORE in the file afterwards
    const char* musicOn;  // MUSIC_ON in the file afterwards
  };
  const Step steps[] = {
      {"B sets 500", [&] { b->bestScore(500); }, 500, "True"},
      {"A, which still holds 100, sets 300", [&] { a->bestScore(300); }, 500, "True"},
      {"A turns the music off", [&] { a->isMusicOn(false); }, 500, "False"},
      {"B, which read music on, turns sound off", [&] { b->isSoundOn(false); }, 500, "False"},
      {"A sets 700", [&] { a->bestScore(700); }, 700, "False"},
      {"B sets 600", [&] { b->bestScore(600); }, 700, "False"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    EXPECT_EQ(File()["MAX_SCORE"], s.stored);
    EXPECT_EQ(File()["MUSIC_ON"], s.musicOn);
  }
  EXPECT_EQ(File()["SOUND_ON"], "False");
  // A copy that learnt of a higher score holds it too: its field always equals the file.
  EXPECT_EQ(a->bestScore(), 700);
  EXPECT_EQ(b->bestScore(), 700);
  EXPECT_EQ(Open()->bestScore(), 700);
}

TEST_F(SharedFolder, TwoProcessesRaisingAtOnceKeepTheHigherBest) {
  // Two writers race on the folder. The quick one flips a switch as it goes and reaches 3000 in
  // few steps; the slow one only raises its own best, and goes on storing lower scores long after.
  // Whatever the interleaving, the file must end with 3000.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    std::filesystem::remove(dir.prefs());
    struct Climb {
      int from, step, to;
    };
    const Climb climbs[2] = {{1000, 40, 3000}, {1, 1, 250}};
    // Both read the (missing) file first, then start together when the pipe closes.
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
      children[c] = fork();
      ASSERT_GE(children[c], 0);
      if (children[c] == 0) {
        vorna::Log::SetConsoleEnabled(false);
        SPlayerData data(std::make_shared<FilePreferenceStore>(dir.path()));
        close(start[1]);
        char byte;
        while (read(start[0], &byte, 1) < 0 && errno == EINTR) {
        }
        for (int score = climbs[c].from; score <= climbs[c].to; score += climbs[c].step) {
          data.bestScore(score);
          if (c == 0) data.isMusicOn(!data.isMusicOn());
        }
        _exit(0);
      }
    }
    close(start[0]);
    close(start[1]);
    for (pid_t child : children) {
      int status = 0;
      waitpid(child, &status, 0);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(File()["MAX_SCORE"], 3000);
  }
}

TEST_F(SharedFolder, ANegativeBestScoreInTheFileIsIgnoredWithAWarning) {
  const int cases[] = {-1, -150, std::numeric_limits<std::int32_t>::min()};
  for (int stored : cases) {
    SCOPED_TRACE(stored);
    dir.Write(nlohmann::json({{"MAX_SCORE", stored}, {"MUSIC_ON", "False"}}).dump());
    LogCapture cap;
    auto data = Open();
    EXPECT_EQ(data->bestScore(), 0);
    EXPECT_FALSE(data->isMusicOn()) << "the rest of the file still counts";
    ASSERT_EQ(cap.Texts(LogLevel::Warning).size(), 1u);
    EXPECT_NE(cap.Texts(LogLevel::Warning)[0].find("MAX_SCORE"), std::string::npos);
    // The first real score replaces it.
    data->bestScore(5);
    EXPECT_EQ(File()["MAX_SCORE"], 5);
  }
}
