// The real program over a data folder whose prefs.json is damaged, unreadable or left over from a
// killed run: it plays a game, and the player's data survives.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include "support/RunGame.h"
#include "support/desktop/OddFiles.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

using vorna::test::RunGame;
using vorna::test::RunResult;

// Reads in binary so the comparison is byte for byte. A file that cannot be opened gives an empty
// string, not an error.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Finds the entries directly in `dir` whose name begins with `prefix`; rfind with position 0 can
// match only at the start. "prefs.json." with its final dot finds files beside prefs.json but not
// prefs.json itself.
std::vector<fs::path> Named(const fs::path& dir, const std::string& prefix) {
  std::vector<fs::path> found;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind(prefix, 0) == 0) found.push_back(e.path());
  return found;
}

int CountOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

}  // namespace

TEST(PlayerFiles, TheGameRunsOnAndKeepsWhatTheFileHeld) {
  // The player opens the settings and switches the sound off: one write through the real store.
  struct Case {
    const char* what;
    // Runs on the empty data folder before the program starts, to leave there what the case is
    // about.
    std::function<void(const fs::path&)> prepare;
    // Runs after the program has ended, with the same folder and everything it printed.
    std::function<void(const fs::path&, const std::string& output)> check;
  };
  const Case cases[] = {
      {"damaged JSON", [](const fs::path& d) { std::ofstream(d / "prefs.json") << "{\"MAX_SCORE\": 12"; },
       [](const fs::path& d, const std::string& out) {
         // The unreadable text must be moved to a file of its own, byte for byte, before the sound
         // switch writes a new prefs.json.
         auto aside = Named(d, "prefs.json.damaged-");
         ASSERT_EQ(aside.size(), 1u) << out;
         EXPECT_EQ(ReadAll(aside[0]), "{\"MAX_SCORE\": 12");
         // Nothing could be read from the cut-off JSON, so the new file holds just the entry the
         // click wrote.
         EXPECT_EQ(json::parse(ReadAll(d / "prefs.json")), json({{"SOUND_ON", "False"}}));
       }},
      {"entries of the wrong type, and a temporary file of a killed write",
       [](const fs::path& d) {
         std::ofstream(d / "prefs.json") << R"({"MUSIC_ON": "False", "SOUND_ON": 7, "MAX_SCORE": 30})";
         std::ofstream(d / "prefs.json.tmp-Ab12Cd") << R"({"MAX_SC)";
       },
       [](const fs::path& d, const std::string& out) {
         auto aside = Named(d, "prefs.json.damaged-");
         ASSERT_EQ(aside.size(), 1u) << out;
         EXPECT_EQ(ReadAll(aside[0]), R"({"MUSIC_ON": "False", "SOUND_ON": 7, "MAX_SCORE": 30})");
         // Only SOUND_ON had the wrong type: the 7 is dropped and the click writes "False" in its
         // place, while the music setting and the score of 30 come through.
         EXPECT_EQ(json::parse(ReadAll(d / "prefs.json")),
                   json({{"MUSIC_ON", "False"}, {"SOUND_ON", "False"}, {"MAX_SCORE", 30}}))
             << "what could be read is kept";
         EXPECT_TRUE(Named(d, "prefs.json.tmp-").empty());
       }},
      {"a negative best score",
       [](const fs::path& d) { std::ofstream(d / "prefs.json") << R"({"MAX_SCORE": -5})"; },
       [](const fs::path& d, const std::string& out) {
         // One warning for the whole run: the value must not be reported again each time it is
         // looked at.
         EXPECT_EQ(CountOf(out, "[warning] SPlayerData -> ignored MAX_SCORE"), 1) << out;
         // This line comes from the script's dump-tree, so it shows what the player would see: 0
         // and not -5.
         EXPECT_NE(out.find("Image_Best_Score_BG/Text_Best_Score = \"0\""), std::string::npos) << out;
         // The JSON itself is well formed and its type is right, so a bad range alone does not get
         // the file put aside.
         EXPECT_TRUE(Named(d, "prefs.json.damaged-").empty());
       }},
      {"a file that cannot be read",
       [](const fs::path& d) {
         // A folder in the file's place cannot be read as a file, whatever rights the test runs
         // with. The file inside it shows whether the folder was emptied or replaced.
         fs::create_directory(d / "prefs.json");
         std::ofstream(d / "prefs.json" / "keep") << "x";
       },
       [](const fs::path& d, const std::string& out) {
         EXPECT_EQ(CountOf(out, "[error] FilePreferenceStore -> cannot read"), 1) << out;
         // The sound switch still tries to save later in the run; that must not add a second error
         // to the one about reading.
         EXPECT_EQ(CountOf(out, "[error]"), 1) << "one error line and no more";
         EXPECT_TRUE(fs::is_directory(d / "prefs.json"));
         EXPECT_EQ(ReadAll(d / "prefs.json" / "keep"), "x");
         EXPECT_TRUE(Named(d, "prefs.json.").empty()) << "nothing is written beside it";
       }},
  };
  // The process id keeps test programs running at the same time out of each other's folders.
  const fs::path root = fs::temp_directory_path() / ("vorna-playerfiles-" + std::to_string(::getpid()));
  fs::create_directories(root);
  const fs::path script = root / "sound-off.script";
  // The waits give the start screen and the settings panel time to be ready for the clicks.
  // dump-tree comes last, so it prints the state after the switch.
  std::ofstream(script) << "wait 2\n"
                           "click Canvas/Panel_Start/Button_Settings\n"
                           "wait 20\n"
                           "click Canvas/Panel_Settings/Panel_Sound/Button\n"
                           "wait 5\n"
                           "dump-tree\n"
                           "quit\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // `c` is a reference into the array, so the subtraction gives the case's index: 0 for the
    // damaged JSON, 1 for the next. A copy of the case would break this.
    const fs::path dir = root / std::to_string(&c - cases);
    fs::remove_all(dir);
    fs::create_directories(dir);
    c.prepare(dir);
    RunResult r = RunGame("--headless --size 360x640 --log-level debug --data-dir " + dir.string() +
                          " --script " + script.string());
    ASSERT_EQ(r.code, 0) << r.output;
    // Proves the click reached the button. Without it no write would have taken place, and checks
    // such as "nothing is written beside it" would pass without testing anything.
    ASSERT_NE(r.output.find("SUIPanelSettings -> onClickButtonSound"), std::string::npos) << r.output;
    // An ASSERT inside a check leaves only that lambda, so the remaining cases still run.
    c.check(dir, r.output);
  }
  fs::remove_all(root);
}

TEST(PlayerFiles, WhateverSitsWherePrefsJsonShouldBeTheGameStartsAtOnceAndLeavesItBe) {
  // A player who links prefs.json to /dev/zero, or leaves a 2 GB file there, still gets a game:
  // one line says why the preferences live in memory, and the thing itself is not touched.
  const fs::path root = fs::temp_directory_path() / ("vorna-oddprefs-" + std::to_string(::getpid()));
  fs::create_directories(root);
  const fs::path script = root / "sound-off.script";
  std::ofstream(script) << "wait 2\n"
                           "click Canvas/Panel_Start/Button_Settings\n"
                           "wait 20\n"
                           "click Canvas/Panel_Settings/Panel_Sound/Button\n"
                           "wait 5\n"
                           "quit\n";
  int n = 0;
  // The helper supplies each kind of odd file as a pair: how to make it, and how to tell
  // afterwards that it is unchanged. The JSON is a valid score, so what is wrong is the kind of
  // file and not its text.
  for (const vorna::test::OddFile& odd : vorna::test::OddFiles(R"({"MAX_SCORE": 900})")) {
    SCOPED_TRACE(odd.what);
    const fs::path dir = root / std::to_string(n++);
    fs::create_directories(dir);
    odd.make(dir / "prefs.json");
    // The time limit only keeps a regression (a FIFO that blocks the start) from hanging the suite.
    RunResult r = RunGame("timeout 120 " + std::string(VORNA_BINARY_DIR) +
                              "/vornaline --headless --size 360x640 --log-level debug --data-dir " + dir.string() +
                              " --script " + script.string(),
                          true);
    // timeout exits with 124 when its limit runs out, so a start that hangs fails here.
    ASSERT_EQ(r.code, 0) << r.output;
    EXPECT_NE(r.output.find("SUIPanelSettings -> onClickButtonSound"), std::string::npos) << r.output;
    // Counted twice: one error in all, and that one names this very path. Saving the sound setting
    // must therefore stay silent.
    EXPECT_EQ(CountOf(r.output, "[error]"), 1) << r.output;
    EXPECT_EQ(
        CountOf(r.output, "[error] FilePreferenceStore -> cannot read " + (dir / "prefs.json").string()), 1);
    EXPECT_NE(r.output.find("left untouched"), std::string::npos);
    odd.check(dir / "prefs.json");
    EXPECT_TRUE(Named(dir, "prefs.json.").empty()) << "nothing is written beside it";
    // Removed after each case and not just at the end, so large files do not pile up on the disk.
    fs::remove_all(dir);
  }
  fs::remove_all(root);
}
