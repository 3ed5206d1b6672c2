#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/Options.h"
#include "support/RunGame.h"

using vorna::OptionError;
using vorna::Options;
using vorna::ParseOptions;

namespace {

using vorna::test::RunGame;
using vorna::test::RunResult;

std::filesystem::path TempDir() {
  auto dir = std::filesystem::temp_directory_path() /
             ("vorna-app-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace

TEST(Options, GoodCommandLinesParse) {
  auto r = ParseOptions({"--headless", "--size", "1080x1920", "--frames", "10", "--screenshot", "out.png"});
  ASSERT_TRUE(std::holds_alternative<Options>(r));
  const Options& o = std::get<Options>(r);
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.width, 1080);
  EXPECT_EQ(o.height, 1920);
  EXPECT_TRUE(o.sizeGiven);
  EXPECT_EQ(o.frames, 10);
  EXPECT_EQ(o.screenshot, "out.png");

  auto d = std::get<Options>(ParseOptions({}));
  EXPECT_FALSE(d.headless);
  EXPECT_EQ(d.width, 540);
  EXPECT_EQ(d.height, 960);
  EXPECT_FALSE(d.sizeGiven) << "a window without --size fits the display";
  EXPECT_FALSE(d.frames.has_value());
  EXPECT_FALSE(d.version);
  EXPECT_TRUE(std::get<Options>(ParseOptions({"--version"})).version);
}

TEST(Options, BadCommandLinesNameTheOption) {
  struct Case {
    std::vector<std::string> args;
    std::string mentions;
  } cases[] = {
      {{"--bogus"}, "--bogus"},
      {{"--size"}, "--size"},
      {{"--size", "540"}, "--size"},
      {{"--size", "0x960"}, "--size"},
      {{"--size", "540x960x2"}, "--size"},
      {{"--size", "99999x99999"}, "--size"},
      {{"--frames", "ten"}, "--frames"},
      {{"--frames", "0"}, "--frames"},
      {{"--frames", "-5"}, "--frames"},
      {{"--screenshot"}, "--screenshot"},
      {{"--headless", "extra"}, "extra"},
  };
  for (const auto& c : cases) {
    auto r = ParseOptions(c.args);
    ASSERT_TRUE(std::holds_alternative<OptionError>(r)) << c.args.back();
    const std::string& msg = std::get<OptionError>(r).message;
    EXPECT_NE(msg.find(c.mentions), std::string::npos) << msg;
    EXPECT_EQ(msg.find('\n'), std::string::npos) << msg;
  }
}

TEST(Program, BadOptionPrintsOneLineAndUsageAndExitsWith2) {
  RunResult r = RunGame("--frobnicate");
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.output.rfind("vornaline: unknown option '--frobnicate'\nusage: vornaline", 0), 0u) << r.output;
}

TEST(Program, HeadlessScreenshotHasTheWindowSizeAndShowsTheScene) {
  auto dir = TempDir();
  auto png = dir / "out.png";
  RunResult r = RunGame("--headless --frames 10 --size 360x640 --screenshot " + png.string());
  ASSERT_EQ(r.code, 0) << r.output;
  SDL_Surface* img = IMG_Load(png.c_str());
  ASSERT_NE(img, nullptr) << IMG_GetError();
  EXPECT_EQ(img->w, 360);
  EXPECT_EQ(img->h, 640);
  // The frame is not one flat colour: something was drawn over the background.
  SDL_Surface* rgb = SDL_ConvertSurfaceFormat(img, SDL_PIXELFORMAT_RGB24, 0);
  ASSERT_NE(rgb, nullptr);
  auto* px = static_cast<const Uint8*>(rgb->pixels);
  int distinct = 0;
  for (int y = 0; y < rgb->h; y += 8)
    for (int x = 0; x < rgb->w; x += 8) {
      const Uint8* p = px + y * rgb->pitch + x * 3;
      if (std::abs(p[0] - px[0]) + std::abs(p[1] - px[1]) + std::abs(p[2] - px[2]) > 30) ++distinct;
    }
  EXPECT_GT(distinct, 100);
  SDL_FreeSurface(rgb);
  SDL_FreeSurface(img);
  std::filesystem::remove_all(dir);
}

TEST(Program, UnwritableScreenshotPathFails) {
  RunResult r = RunGame("--headless --frames 2 --screenshot /nonexistent-dir/x/out.png");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.output.find("[error] screenshot could not be written"), std::string::npos) << r.output;
}

TEST(Program, AutoplayFromTheStartScreenIsReproducible) {
  auto dir = TempDir();
  const std::string cmd = "--headless --size 180x320 --autoplay 2 --seed 7 --data-dir ";
  RunResult first = RunGame(cmd + (dir / "a").string());
  RunResult second = RunGame(cmd + (dir / "b").string());
  ASSERT_EQ(first.code, 0) << first.output.substr(first.output.size() > 2000 ? first.output.size() - 2000
                                                                             : 0);
  EXPECT_EQ(second.code, 0);
  EXPECT_NE(first.output.find("autoplay: game 1 ended with score "), std::string::npos);
  EXPECT_NE(first.output.find("autoplay: game 2 ended with score "), std::string::npos);
  EXPECT_EQ(first.output, second.output);  // the same seed plays the same games, line for line
  std::filesystem::remove_all(dir);
}

TEST(Options, LeaderboardAddressAndLogLevelAreCheckedAtStart) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    std::string mentions;
  } cases[] = {
      {{"--leaderboard-url", "https://scores.example.com"}, true, ""},
      {{"--leaderboard-url", "http://127.0.0.1:8080"}, true, ""},
      {{"--leaderboard-url", "http://scores.example.com"}, false, "--leaderboard-url: plain http"},
      {{"--leaderboard-url", "ftp://127.0.0.1/"}, false, "--leaderboard-url: scheme"},
      {{"--leaderboard-url", "not an address"}, false, "--leaderboard-url: malformed"},
      {{"--leaderboard-url", "http://bob:hunter2@scores.example.com"}, false, "--leaderboard-url"},
      {{"--log-level", "warning"}, true, ""},
      {{"--log-level", "loud"}, false, "--log-level: bad level 'loud'"},
      {{"--log-level"}, false, "--log-level needs a level"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    auto r = ParseOptions(c.args);
    ASSERT_EQ(std::holds_alternative<Options>(r), c.ok);
    if (c.ok) continue;
    const std::string& msg = std::get<OptionError>(r).message;
    EXPECT_NE(msg.find(c.mentions), std::string::npos) << msg;
    EXPECT_EQ(msg.find("hunter2"), std::string::npos) << msg;
    EXPECT_EQ(msg.find('\n'), std::string::npos) << msg;
  }
  EXPECT_EQ(std::get<Options>(ParseOptions({"--log-level", "error"})).logLevel, "error");
}

TEST(Program, RefusedLeaderboardAddressExitsWith2BeforeAnythingOpens) {
  RunResult r = RunGame("--headless --frames 2 --leaderboard-url http://scores.example.com");
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(
      r.output.rfind("vornaline: --leaderboard-url: plain http to \"scores.example.com\" is not allowed; "
                     "use https\nusage: vornaline",
                     0),
      0u)
      << r.output;
}

namespace {

std::vector<std::string> Lines(const std::string& output) {
  std::vector<std::string> out;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

int CountTagged(const std::vector<std::string>& lines, const std::string& tag) {
  int n = 0;
  for (const std::string& l : lines) n += l.starts_with(tag) ? 1 : 0;
  return n;
}

}  // namespace

TEST(Program, LogLevelFromTheCommandLineOrTheEnvironmentQuietsTheLog) {
  auto dir = TempDir();
  const std::string game = std::string(VORNA_BINARY_DIR) + "/vornaline";
  const std::string run = "--headless --autoplay 1 --seed 5 --data-dir " + dir.string();
  struct Case {
    const char* name;
    std::string command;
    bool debug, info;  // whether such lines are written
  };
  const Case cases[] = {
      {"default", game + " " + run, false, true},
      {"--log-level debug", game + " " + run + " --log-level debug", true, true},
      {"--log-level warning", game + " " + run + " --log-level warning", false, false},
      {"from the environment", "VORNA_LOG_LEVEL=debug " + game + " " + run, true, true},
      {"the command line wins", "VORNA_LOG_LEVEL=error " + game + " " + run + " --log-level info", false,
       true},
      {"the environment alone", "VORNA_LOG_LEVEL=error " + game + " " + run, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = RunGame(c.command, true);
    ASSERT_EQ(r.code, 0) << r.output;
    const auto lines = Lines(r.output);
    EXPECT_EQ(CountTagged(lines, "[debug] ") > 0, c.debug) << r.output.substr(0, 2000);
    EXPECT_EQ(CountTagged(lines, "[info] ") > 0, c.info) << r.output.substr(0, 2000);
    EXPECT_EQ(CountTagged(lines, "[warning] "), 0) << r.output.substr(0, 2000);
  }
  RunResult bad = RunGame("VORNA_LOG_LEVEL=chatty " + game + " " + run, true);
  EXPECT_EQ(bad.code, 2);
  EXPECT_EQ(bad.output.rfind("vornaline: VORNA_LOG_LEVEL: bad level 'chatty'", 0), 0u) << bad.output;
  std::filesystem::remove_all(dir);
}

// A player's whole game against a leaderboard that is down: at the default level a handful of lines
// (the start, the game over with its score, each failed exchange as a warning); at debug the full
// trace, which holds every one of those lines, in the same order and with the same text.
TEST(Program, DefaultLevelWritesAHandfulOfLinesAndDebugTheWholeTrace) {
  auto dir = TempDir();
  const auto script = dir / "game.script";
  std::ofstream(script) << "click Canvas/Panel_Start/Button_Start\n"
                           "wait 20\n"
                           "autoplay-until-game-over\n"
                           "wait 40\n"
                           "click Canvas/Panel_Input_Nickname/InputField_Nickname\n"
                           "type Ann\n"
                           "click Canvas/Panel_Input_Nickname/Button_OK\n"
                           "wait-seconds 1\n"
                           "click Canvas/Panel_Result/Button_Rank\n"
                           "wait-seconds 1\n"
                           "quit\n";
  // Port 1 on this machine: nothing listens, every exchange fails at once.
  const std::string run =
      "--headless --seed 7 --leaderboard-url http://127.0.0.1:1 --script " + script.string();
  // The same fresh data folder for both, so the lines that name it agree.
  const std::string data = " --data-dir " + (dir / "data").string();
  RunResult quiet = RunGame(run + data);
  std::filesystem::remove_all(dir / "data");
  RunResult full = RunGame(run + data + " --log-level debug");
  ASSERT_EQ(quiet.code, 0) << quiet.output;
  ASSERT_EQ(full.code, 0) << full.output.substr(0, 2000);
  const auto quietLines = Lines(quiet.output);
  const auto fullLines = Lines(full.output);

  EXPECT_LE(quietLines.size(), 20u) << quiet.output;
  EXPECT_EQ(CountTagged(quietLines, "[debug] "), 0) << quiet.output;
  std::smatch m;
  const std::regex ended(R"(^autoplay: game 1 ended with score (\d+)$)");
  auto endLine = std::find_if(quietLines.begin(), quietLines.end(),
                              [&](const std::string& l) { return std::regex_match(l, m, ended); });
  ASSERT_NE(endLine, quietLines.end()) << quiet.output;
  const std::string score = m[1];
  const std::vector<std::string> wanted = {
      "[info] SGameManager -> OnRestartGame",
      "[info] SGameManager -> game over with score " + score + ", best " + score,
  };
  for (const std::string& want : wanted)
    EXPECT_NE(std::find(quietLines.begin(), quietLines.end(), want), quietLines.end()) << want << "\n"
                                                                                       << quiet.output;
  // The commit and the rank query, each refused by the closed port.
  int failed = 0;
  for (const std::string& l : quietLines)
    failed +=
        l.starts_with("[warning] ") && l.find("Failed to connect to 127.0.0.1 port 1") != std::string::npos;
  EXPECT_EQ(failed, 2) << quiet.output;

  EXPECT_GT(fullLines.size(), 1000u);
  EXPECT_GT(CountTagged(fullLines, "[debug] SLogicManager -> SetShapeLogic -> CanSetShap2LogicPos -> "), 10);
  // Every quiet line, in order, is in the full trace with the same tag and text (but for how long
  // libcurl took to be refused).
  const std::regex took(R"(after \d+ ms)");
  auto same = [&](const std::string& a, const std::string& b) {
    return std::regex_replace(a, took, "after N ms") == std::regex_replace(b, took, "after N ms");
  };
  auto at = fullLines.begin();
  for (const std::string& line : quietLines) {
    at = std::find_if(at, fullLines.end(), [&](const std::string& l) { return same(l, line); });
    ASSERT_NE(at, fullLines.end()) << "not in the debug trace (or out of order): " << line;
    ++at;
  }
  std::filesystem::remove_all(dir);
}
namespace {

// Lines a run wrote, without the ones that name its own picture or report its frame timings.
std::string GameLines(const std::string& output) {
  std::istringstream in(output);
  std::string line, kept;
  while (std::getline(in, line))
    if (line.find("screenshot saved to") == std::string::npos && line.rfind("stats: ", 0) != 0)
      kept += line + "\n";
  return kept;
}

const std::regex kStatsLine(
    R"(stats: frames (\d+) drawn (\d+) mean \d+\.\d\d ms p99 \d+\.\d\d ms longest \d+\.\d\d ms)");

}  // namespace

TEST(Program, AGameWithoutPicturesLogsTheSameAsADrawnOne) {
  auto dir = TempDir();
  const std::string cmd = "--headless --size 180x320 --autoplay 1 --seed 11 --stats --data-dir ";
  RunResult undrawn = RunGame(cmd + (dir / "a").string());
  RunResult drawn = RunGame(cmd + (dir / "b").string() + " --screenshot " + (dir / "b.png").string());
  ASSERT_EQ(undrawn.code, 0) << undrawn.output;
  ASSERT_EQ(drawn.code, 0) << drawn.output;
  EXPECT_TRUE(std::filesystem::exists(dir / "b.png"));
  EXPECT_NE(undrawn.output.find("autoplay: game 1 ended with score "), std::string::npos);
  EXPECT_EQ(GameLines(undrawn.output), GameLines(drawn.output));
  // Both loops ran the same frames; the one saving a picture drew those that changed, the other
  // none.
  std::smatch a, b;
  ASSERT_TRUE(std::regex_search(undrawn.output, a, kStatsLine)) << undrawn.output;
  ASSERT_TRUE(std::regex_search(drawn.output, b, kStatsLine)) << drawn.output;
  EXPECT_EQ(a[1], b[1]);
  EXPECT_EQ(a[2], "0");
  EXPECT_GT(std::stoll(b[2]), 0);
  EXPECT_LT(std::stoll(b[2]), std::stoll(b[1]));
  std::filesystem::remove_all(dir);
}

TEST(Program, StatsLineCountsFramesRunAndDrawn) {
  RunResult r = RunGame("--headless --frames 30 --stats --size 180x320");
  ASSERT_EQ(r.code, 0) << r.output;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.output, m, kStatsLine)) << r.output;
  EXPECT_EQ(m[1], "30");
  // Headless without a picture nobody sees a frame, so none is drawn; one saved as a picture draws
  // those that change.
  EXPECT_EQ(m[2], "0");
  auto dir = TempDir();
  RunResult shot =
      RunGame("--headless --frames 30 --stats --size 180x320 --screenshot " + (dir / "s.png").string());
  ASSERT_EQ(shot.code, 0) << shot.output;
  ASSERT_TRUE(std::regex_search(shot.output, m, kStatsLine)) << shot.output;
  EXPECT_EQ(m[1], "30");
  EXPECT_GE(std::stoll(m[2]), 1);
  EXPECT_LE(std::stoll(m[2]), 30);
  std::filesystem::remove_all(dir);
  EXPECT_EQ(RunGame("--headless --frames 3").output.find("stats:"), std::string::npos);
}

namespace {

// Starts the game with its output on a pipe, waits for `ready` in it, sends `sig` and collects
// the rest of the output and the exit status.
RunResult SignalDuringRun(const std::string& dataDir, const std::string& ready, int sig) {
  int fds[2];
  if (pipe(fds) != 0) return {-1, {}};
  const std::string binary = std::string(VORNA_BINARY_DIR) + "/vornaline";
  pid_t pid = fork();
  if (pid == 0) {
    // A background job inherits SIGINT ignored; the game must see it as a user would send it.
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    close(fds[0]);
    execl(binary.c_str(), binary.c_str(), "--headless", "--size", "180x320", "--autoplay", "100000", "--seed",
          "3", "--stats", "--data-dir", dataDir.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  RunResult r{-1, {}};
  char buf[4096];
  bool sent = false;
  while (true) {
    // A run that ignores the signal would go on for hours: it gets a minute, then it is killed.
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 60000) <= 0) {
      kill(pid, SIGKILL);
      break;
    }
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    r.output.append(buf, static_cast<std::size_t>(n));
    if (!sent && r.output.find(ready) != std::string::npos) {
      kill(pid, sig);
      sent = true;
    }
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

}  // namespace

TEST(Program, InterruptOrTerminateEndsTheRunCleanly) {
  for (int sig : {SIGINT, SIGTERM}) {
    auto dir = TempDir() / std::to_string(sig);
    std::filesystem::create_directories(dir);
    RunResult r = SignalDuringRun(dir.string(), "autoplay: game 1 ended with score ", sig);
    EXPECT_EQ(r.code, 0) << sig << "\n" << r.output;
    EXPECT_TRUE(std::regex_search(r.output, kStatsLine)) << sig << "\n" << r.output;
    EXPECT_EQ(r.output.find("autoplay: game 100000 ended"), std::string::npos);
    // The best score of the finished game is in the preferences file.
    std::ifstream prefs(dir / "prefs.json");
    std::stringstream text;
    text << prefs.rdbuf();
    EXPECT_NE(text.str().find("MAX_SCORE"), std::string::npos) << text.str();
  }
  std::filesystem::remove_all(TempDir());
}
