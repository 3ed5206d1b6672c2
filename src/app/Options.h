#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vorna {

struct Options {
  bool headless = false;
  bool help = false;
  bool version = false;  // print the name and version, then exit
  int width = 540;
  int height = 960;
  bool sizeGiven = false;                     // --size: no fitting the window to the display
  std::optional<long long> frames;            // run this many frames, then exit 0
  std::optional<std::string> screenshot;      // PNG of the last drawn frame
  std::optional<int> autoplay;                // the bot plays this many games, then the program exits
  std::optional<std::uint32_t> seed;          // game i is seeded with seed + i - 1 instead of the clock
  std::optional<std::string> dataDir;         // where preferences live instead of the user's data folder
  std::optional<std::string> leaderboardUrl;  // the leaderboard server instead of the built-in one
  std::string leaderboardUrlSource;           // where the address came from, "built-in" if nowhere
  bool houseAds = false;                      // show our own full-screen cards as the interstitial
  std::optional<std::string> script;          // drive the game from a text script
  std::optional<std::string> logLevel;  // debug, info, warning or error (else VORNA_LOG_LEVEL, else info)
  bool stats = false;                   // print the frame statistics line at exit
  // The fixed 1/60 s step of headless runs with a real screen (the browser's bot games), so a game
  // is the same whatever the frame rate.
  bool fixedStep = false;
};

struct OptionError {
  std::string message;  // one line naming the option, variable or file
};

// Where the settings a command line leaves open are looked up, first found wins: the environment,
// the user's file, the system's file, then the build's default.
struct SettingsSources {
  std::function<std::optional<std::string>(const char*)> env;  // unset or empty: nullopt
  std::filesystem::path systemFile = "/etc/vornaline/vornaline.conf";

  // The process's own environment and the system file above.
  static SettingsSources Process();
  // $XDG_CONFIG_HOME/vornaline/vornaline.conf, or ~/.config/... when that is unset or not absolute;
  // empty when neither names a folder.
  std::filesystem::path UserFile() const;
};

// Also resolves the leaderboard address and the log level the run will use (option, environment,
// user file, system file, built-in) and checks the address under the same rules wherever it came
// from; a refusal names its source.
std::variant<Options, OptionError> ParseOptions(const std::vector<std::string>& args,
                                                const SettingsSources& sources = SettingsSources::Process());
std::string Usage();

}  // namespace vorna
