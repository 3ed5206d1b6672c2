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
  int width = 540;
  int height = 960;
  std::optional<long long> frames;            // run this many frames, then exit 0
  std::optional<std::string> screenshot;      // PNG of the last drawn frame
  std::optional<int> autoplay;                // the bot plays this many games, then the program exits
  std::optional<std::uint32_t> seed;          // game i is seeded with seed + i - 1 instead of the clock
  std::optional<std::string> dataDir;         // where preferences live instead of the user's data folder
  std::optional<std::string> leaderboardUrl;  // the leaderboard server instead of the built-in one
  bool houseAds = false;                      // show our own full-screen cards as the interstitial
  std::optional<std::string> script;          // drive the game from a text script
  bool stats = false;                         // print the frame statistics line at exit
};

struct OptionError {
  std::string message;  // one line naming the option
};

std::variant<Options, OptionError> ParseOptions(const std::vector<std::string>& args);
std::string Usage();

}  // namespace vorna
