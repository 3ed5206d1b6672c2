// Where the game's run-time settings come from: the option, the environment, the user's file, the
// system's file, the build's default, first found; and how each source's refusal names it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "app/Options.h"
#include "app/SettingsFile.h"
#include "online/BuildSettings.h"
#include "support/RunGame.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using vorna::OptionError;
using vorna::Options;
using vorna::ParseOptions;
using vorna::SettingsSources;

// A throwaway machine for one case: a root folder with a home and a system file path, and an
// environment held in a map. ParseOptions sees only this through Sources(), so the settings of
// whoever runs the tests do not leak in.
struct SettingsWorld {
  fs::path root;
  std::map<std::string, std::string> env;

  SettingsWorld() {
    // Process id and test name together keep parallel runs and different tests apart.
    // current_test_info() is null outside a running test, so a SettingsWorld must be made inside a
    // test body.
    root = fs::temp_directory_path() / ("vorna-settings-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what a killed run with the same process id may have left.
    fs::remove_all(root);
    fs::create_directories(root / "home");
    env["HOME"] = (root / "home").string();
  }
  // Tests that loop over cases make a new world in each pass. They share one path, so this removal
  // is what lets the next case start without files.
  ~SettingsWorld() { fs::remove_all(root); }

  // The place used when XDG_CONFIG_HOME is not set, derived from the HOME given above.
  fs::path UserFile() const { return root / "home/.config/vornaline/vornaline.conf"; }
  fs::path SystemFile() const { return root / "etc/vornaline/vornaline.conf"; }
  // Creates the folders on the way and replaces earlier content, so a test can write the same file
  // again.
  static void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }
  SettingsSources Sources() const {
    SettingsSources s;
    // The lambda keeps its own copy of the map. A change to `env` afterwards is not seen by
    // sources already handed out, which is why the tests call Sources() again for each parse.
    s.env = [env = env](const char* name) -> std::optional<std::string> {
      auto it = env.find(name);
      // A variable set to nothing counts as not set, so the search goes on to the next source.
      if (it == env.end() || it->second.empty()) return std::nullopt;
      return it->second;
    };
    s.systemFile = SystemFile();
    return s;
  }
};

TEST(RunTimeSettings, TheFirstSourceThatSetsTheAddressWins) {
  const std::string flag = "https://flag.example";
  const std::string env = "https://env.example";
  const std::string user = "https://user.example";
  const std::string system = "http://127.0.0.1:8088";
  struct Case {
    const char* name;
    bool withFlag, withEnv, withUser, withSystem;
    std::string want;
    std::string source;  // "" for a file: its path, line and key
  } cases[] = {
      {"everything set: the option", true, true, true, true, flag, "--leaderboard-url"},
      {"no option: the environment", false, true, true, true, env, "VORNA_LEADERBOARD_URL"},
      {"then the user's file", false, false, true, true, user, ""},
      {"then the system's file", false, false, false, true, system, ""},
      {"nothing set: the build's default", false, false, false, false,
       std::string(BuildSettings::leaderboardUrl), "built-in"},
  };
  // Each case takes away the highest source of the one before, so each source in turn gets to win.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SettingsWorld w;
    if (c.withEnv) w.env["VORNA_LEADERBOARD_URL"] = env;
    // Both files always hold a line; only the ones a case uses hold the address.
    w.Write(w.UserFile(), c.withUser ? "# mine\nleaderboard_url = \"" + user + "\"\n" : "log_level = info\n");
    // The user's file quotes the address and this one does not, and adds a comment after it. Both
    // spellings must give the bare address.
    w.Write(w.SystemFile(), c.withSystem ? "leaderboard_url = " + system + "  # the box's own\n" : "\n");
    std::vector<std::string> args = {"--headless"};
    if (c.withFlag) args.insert(args.end(), {"--leaderboard-url", flag});
    auto r = ParseOptions(args, w.Sources());
    // The message after << is evaluated only when the assertion fails, that is, when the result
    // does hold an OptionError.
    ASSERT_TRUE(std::holds_alternative<Options>(r)) << std::get<OptionError>(r).message;
    const Options& o = std::get<Options>(r);
    EXPECT_EQ(o.leaderboardUrl, c.want);
    if (!c.source.empty())
      EXPECT_EQ(o.leaderboardUrlSource, c.source);
    else
      EXPECT_EQ(o.leaderboardUrlSource, ((c.withUser ? w.UserFile() : w.SystemFile()).string() +
                                         (c.withUser ? ":2" : ":1") + ": leaderboard_url"));
  }
}

TEST(RunTimeSettings, XdgConfigHomeNamesTheUserFolderWhenAbsolute) {
  SettingsWorld w;
  w.Write(w.root / "xdg/vornaline/vornaline.conf", "leaderboard_url = https://xdg.example\n");
  // Both files stay in place throughout, so the address that comes back tells which folder was
  // looked in.
  w.Write(w.UserFile(), "leaderboard_url = https://home.example\n");
  w.env["XDG_CONFIG_HOME"] = (w.root / "xdg").string();
  EXPECT_EQ(std::get<Options>(ParseOptions({}, w.Sources())).leaderboardUrl, "https://xdg.example");
  w.env["XDG_CONFIG_HOME"] = "relative/xdg";  // ignored, as the base directory rules say
  EXPECT_EQ(std::get<Options>(ParseOptions({}, w.Sources())).leaderboardUrl, "https://home.example");
}

TEST(RunTimeSettings, TheLogLevelFollowsTheSameOrder) {
  SettingsWorld w;
  // Sources are added from the lowest to the highest and none is taken away, so each new value has
  // to override all those set before it.
  w.Write(w.SystemFile(), "log_level = error\n");
  EXPECT_EQ(std::get<Options>(ParseOptions({}, w.Sources())).logLevel, "error");
  // The quotes are part of the file's syntax and must not end up in the level.
  w.Write(w.UserFile(), "log_level = \"warning\"\n");
  EXPECT_EQ(std::get<Options>(ParseOptions({}, w.Sources())).logLevel, "warning");
  w.env["VORNA_LOG_LEVEL"] = "debug";
  EXPECT_EQ(std::get<Options>(ParseOptions({}, w.Sources())).logLevel, "debug");
  EXPECT_EQ(std::get<Options>(ParseOptions({"--log-level", "info"}, w.Sources())).logLevel, "info");
}

// Every source is held to the option's rules, and the refusal names where the bad value was.
TEST(RunTimeSettings, ABadValueIsRefusedNamingItsSource) {
  struct Case {
    const char* name;
    std::string env, user, system;
    std::string starts;  // the message's start; @USER@ and @SYSTEM@ stand for the files' paths
    std::string mentions;
  } cases[] = {
      {"plain http elsewhere, from the environment", "http://scores.example.com", "", "",
       "VORNA_LEADERBOARD_URL: ", "use https"},
      {"another scheme, from the user's file", "", "\n\nleaderboard_url = ftp://x.example\n", "",
       "@USER@:3: leaderboard_url: ", "ftp"},
      {"plain http elsewhere, from the system's file", "", "", "leaderboard_url=http://scores.example.com\n",
       "@SYSTEM@:1: leaderboard_url: ", "use https"},
      {"an empty address", "", "leaderboard_url = \"\"\n", "",
       "@USER@:1: leaderboard_url: ", "needs an address"},
      {"a bad level", "", "log_level = chatty\n", "", "@USER@:1: log_level: bad level 'chatty'",
       "debug, info"},
      {"a misspelt key", "", "leaderbord_url = https://x.example\n", "",
       "@USER@:1: ", "unknown setting 'leaderbord_url'"},
      {"no equals sign", "", "", "leaderboard_url https://x.example\n", "@SYSTEM@:1: ", "key = value"},
      {"an open quote", "", "leaderboard_url = \"https://x.example\n", "", "@USER@:1: ", "closing quote"},
      {"a bad user file hides a good system one", "", "what\n", "leaderboard_url = https://x.example\n",
       "@USER@:1: ", "key = value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SettingsWorld w;
    // An empty field leaves its source out altogether, so a case holds just the sources it names.
    if (!c.env.empty()) w.env["VORNA_LEADERBOARD_URL"] = c.env;
    if (!c.user.empty()) w.Write(w.UserFile(), c.user);
    if (!c.system.empty()) w.Write(w.SystemFile(), c.system);
    auto r = ParseOptions({"--headless"}, w.Sources());
    ASSERT_TRUE(std::holds_alternative<OptionError>(r));
    const std::string& msg = std::get<OptionError>(r).message;
    // The paths depend on the process id, so the table holds placeholders that are filled in here.
    // The 6 and 8 below are the lengths of @USER@ and @SYSTEM@.
    std::string starts = c.starts;
    if (auto at = starts.find("@USER@"); at != std::string::npos)
      starts.replace(at, 6, w.UserFile().string());
    if (auto at = starts.find("@SYSTEM@"); at != std::string::npos)
      starts.replace(at, 8, w.SystemFile().string());
    EXPECT_EQ(msg.rfind(starts, 0), 0u) << msg;
    EXPECT_THAT(msg, HasSubstr(c.mentions));
    // The refusal has to fit on one line, even when the file it complains about has several.
    EXPECT_EQ(msg.find('\n'), std::string::npos) << msg;
  }
}

TEST(RunTimeSettings, AnUnreadableFileIsRefusedAndAMissingOneIsNot) {
  SettingsWorld w;
  // Opening the path finds something that is there but is not a readable file, which must not be
  // taken for a missing one.
  fs::create_directories(w.UserFile());  // a folder where the file should be
  auto r = ParseOptions({}, w.Sources());
  ASSERT_TRUE(std::holds_alternative<OptionError>(r));
  EXPECT_THAT(std::get<OptionError>(r).message, HasSubstr(w.UserFile().string()));
  fs::remove_all(w.root / "home/.config");
  // With neither HOME nor XDG_CONFIG_HOME there is no user path to build, and the system file was
  // never written. The options must still parse, from the defaults.
  w.env.erase("HOME");  // no folder to look in at all
  EXPECT_TRUE(std::holds_alternative<Options>(ParseOptions({}, w.Sources())));
}

// The program itself: the variable and the file reach the run, and a refusal exits 2 naming them.
TEST(RunTimeSettings, TheProgramExitsWith2NamingTheSource) {
  SettingsWorld w;
  w.Write(w.root / "xdg/vornaline/vornaline.conf", "leaderboard_url = http://scores.example.com\n");
  // The data folder lies inside the test's root, so it goes when the world is destroyed.
  const std::string game = std::string(VORNA_BINARY_DIR) + "/vornaline --headless --frames 2 --data-dir " +
                           (w.root / "data").string();
  // With `true` the string is run as a whole command line, which lets a variable be set in front
  // of the program.
  auto r = vorna::test::RunGame("XDG_CONFIG_HOME=" + (w.root / "xdg").string() + " " + game, true);
  EXPECT_EQ(r.code, 2);
  // rfind at position 0 asks that the output begins with this text, so nothing may be printed
  // before the refusal.
  EXPECT_EQ(r.output.rfind("vornaline: " + (w.root / "xdg/vornaline/vornaline.conf").string() +
                               ":1: leaderboard_url: plain http to \"scores.example.com\" is not allowed",
                           0),
            0u)
      << r.output;
  // What to write in the file is still one --help away.
  r = vorna::test::RunGame("XDG_CONFIG_HOME=" + (w.root / "xdg").string() + " " + game + " --help", true);
  // The same bad file is still in place, so help must be given without the file being able to stop
  // it.
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_THAT(r.output, HasSubstr("leaderboard_url = "));
  // The refused address also stays in the file here; a good one in the environment must keep it
  // from ending the run.
  r = vorna::test::RunGame("XDG_CONFIG_HOME=" + (w.root / "xdg").string() +
                               " VORNA_LEADERBOARD_URL=https://scores.example.com " + game,
                           true);
  EXPECT_EQ(r.code, 0) << "the environment comes before the file: " << r.output;
  // Now the environment holds the bad value, and the message has to name the variable where it
  // named the file before.
  r = vorna::test::RunGame("VORNA_LEADERBOARD_URL=gopher://x " + game, true);
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.output.rfind("vornaline: VORNA_LEADERBOARD_URL: ", 0), 0u) << r.output;
}

}  // namespace
