#pragma once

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
  std::optional<long long> frames;      // run this many frames, then exit 0
  std::optional<std::string> screenshot;  // PNG of the last drawn frame
};

struct OptionError {
  std::string message;  // one line naming the option
};

std::variant<Options, OptionError> ParseOptions(const std::vector<std::string>& args);
std::string Usage();

}  // namespace vorna
