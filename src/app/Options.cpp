#include "app/Options.h"

#include <charconv>
#include <cstdlib>

#include <fmt/format.h>

#include "online/BuildSettings.h"
#include "platform/net/HttpTransport.h"

namespace vorna {

namespace {

bool ParseInt(const std::string& text, long long& out) {
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && p == text.data() + text.size();
}

bool ParseSize(const std::string& text, int& w, int& h) {
  auto x = text.find('x');
  if (x == std::string::npos) return false;
  long long a = 0, b = 0;
  if (!ParseInt(text.substr(0, x), a) || !ParseInt(text.substr(x + 1), b)) return false;
  // Beyond 8192 a side the offscreen surface alone would take hundreds of megabytes.
  if (a < 16 || b < 16 || a > 8192 || b > 8192) return false;
  w = static_cast<int>(a);
  h = static_cast<int>(b);
  return true;
}

bool IsLogLevel(std::string_view name) {
  return name == "debug" || name == "info" || name == "warning" || name == "error";
}

}  // namespace

std::string Usage() {
  return "usage: vornaline [--headless] [--size WxH] [--frames N] [--screenshot PATH] [--autoplay N]\n"
         "                 [--seed S] [--data-dir DIR] [--leaderboard-url URL] [--house-ads]\n"
         "                 [--script FILE] [--log-level LEVEL] [--stats] [--version] [--help]\n"
         "  --headless         run without a window or sound device, with a fixed 1/60 s step\n"
         "  --size WxH         window or offscreen size in pixels (default: 540x960 headless; a window\n"
         "                     fits 90% of the screen's height at 9:16)\n"
         "  --frames N         run N frames, then exit\n"
         "  --screenshot PATH  save the last drawn frame as a PNG when the run ends\n"
         "  --autoplay N       the built-in bot plays N games, then the program exits\n"
         "  --seed S           seed game i with S + i - 1 instead of the clock\n"
         "  --data-dir DIR     keep preferences in DIR instead of the user's data folder\n"
         "  --leaderboard-url URL  the leaderboard server (https, or http to this machine)\n"
         "  --house-ads        show the game's own full-screen cards at game over\n"
         "  --script FILE      drive the game from a script (wait, click, type, screenshot, ...)\n"
         "  --version          print the name and version\n"
         "  --log-level LEVEL  debug, info (default), warning or error; also VORNA_LOG_LEVEL\n"
         "  --stats            at exit, print frames run and drawn and the CPU time of drawn frames\n"
         "  --help             show this text\n";
}

std::variant<Options, OptionError> ParseOptions(const std::vector<std::string>& args) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& out) -> bool {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (a == "--size") {
      if (!value(v)) return OptionError{"--size needs a value WxH"};
      if (!ParseSize(v, o.width, o.height))
        return OptionError{fmt::format("--size: bad size '{}' (want WxH, e.g. 540x960)", v)};
      o.sizeGiven = true;
    } else if (a == "--frames") {
      if (!value(v)) return OptionError{"--frames needs a number"};
      long long n = 0;
      if (!ParseInt(v, n) || n < 1) return OptionError{fmt::format("--frames: bad frame count '{}'", v)};
      o.frames = n;
    } else if (a == "--screenshot") {
      if (!value(v) || v.empty()) return OptionError{"--screenshot needs a file path"};
      o.screenshot = v;
    } else if (a == "--autoplay") {
      if (!value(v)) return OptionError{"--autoplay needs a number of games"};
      long long n = 0;
      if (!ParseInt(v, n) || n < 1 || n > 1000000)
        return OptionError{fmt::format("--autoplay: bad game count '{}'", v)};
      o.autoplay = static_cast<int>(n);
    } else if (a == "--seed") {
      if (!value(v)) return OptionError{"--seed needs a number"};
      long long n = 0;
      if (!ParseInt(v, n) || n < 0 || n > 4294967295LL)
        return OptionError{fmt::format("--seed: bad seed '{}' (0 to 4294967295)", v)};
      o.seed = static_cast<std::uint32_t>(n);
    } else if (a == "--leaderboard-url") {
      if (!value(v) || v.empty()) return OptionError{"--leaderboard-url needs an address"};
      // Refused now rather than at the first request, which could be many minutes into a game.
      if (std::string problem = HttpTransport::UrlProblem(v); !problem.empty())
        return OptionError{fmt::format("--leaderboard-url: {}", problem)};
      o.leaderboardUrl = v;
    } else if (a == "--log-level") {
      if (!value(v)) return OptionError{"--log-level needs a level (debug, info, warning, error)"};
      if (!IsLogLevel(v))
        return OptionError{fmt::format("--log-level: bad level '{}' (debug, info, warning, error)", v)};
      o.logLevel = v;
    } else if (a == "--script") {
      if (!value(v) || v.empty()) return OptionError{"--script needs a file"};
      o.script = v;
    } else if (a == "--stats") {
      o.stats = true;
    } else if (a == "--house-ads") {
      o.houseAds = true;
    } else if (a == "--data-dir") {
      if (!value(v) || v.empty()) return OptionError{"--data-dir needs a folder"};
      o.dataDir = v;
    } else {
      return OptionError{fmt::format("unknown option '{}'", a)};
    }
  }
  if (!o.leaderboardUrl) {
    if (std::string problem = HttpTransport::UrlProblem(BuildSettings::leaderboardUrl); !problem.empty())
      return OptionError{fmt::format("built-in leaderboard address refused: {}", problem)};
  }
  if (!o.logLevel) {
    if (const char* env = std::getenv("VORNA_LOG_LEVEL"); env && *env) {
      if (!IsLogLevel(env))
        return OptionError{fmt::format("VORNA_LOG_LEVEL: bad level '{}' (debug, info, warning, error)", env)};
      o.logLevel = env;
    }
  }
  return o;
}

}  // namespace vorna
