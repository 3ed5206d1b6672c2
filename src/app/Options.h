#pragma once

#include <cstdint>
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
  bool houseAds = false;                      // show our own full-screen cards as the interstitial
  std::optional<std::string> script;          // drive the game from a text script
  std::optional<std::string> logLevel;  // debug, info, warning or error (else VORNA_LOG_LEVEL, else info)
  bool stats = false;                   // print the frame statistics line at exit
  // The fixed 1/60 s step of headless runs with a real screen (the browser's bot games), so a game
  // is the same whatever the frame rate.
  bool fixedStep = false;
};

struct OptionError {
  std::string message;  // one line naming the option
};

// Also checks the leaderboard address that the run will use (the option's or the built-in one) and
// takes the log level from VORNA_LOG_LEVEL when the command line names none.
std::variant<Options, OptionError> ParseOptions(const std::vector<std::string>& args);
std::string Usage();

}  // namespace vorna
