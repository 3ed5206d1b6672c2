/*
 * Turns the command line into one Options value and settles the two settings that can also come
 * from outside it, the leaderboard address and the log level. ParseOptions works in two stages:
 * one pass over the arguments, which stops at the first bad one, then a lookup for whichever of
 * the two settings the arguments left open. The lookup asks SettingsSources for the environment
 * and the file paths, so a caller can pass its own. A refusal comes back as an OptionError in
 * place of the Options.
 */
#include "app/Options.h"

#include <charconv>
#include <cstdlib>

#include <fmt/format.h>

#include "app/SettingsFile.h"
#include "online/BuildSettings.h"
#include "platform/net/HttpTransport.h"

namespace vorna {

namespace {

// The end-pointer test makes the whole text count: "12x" parses as 12 but stops before the x, so
// it is refused. Empty text, a leading space or plus sign, and a number too large for long long
// fail too. After a failure `out` may already hold the partial number, so use it only when this
// returns true.
bool ParseInt(const std::string& text, long long& out) {
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && p == text.data() + text.size();
}

// Splits at the first x, so "540x960" gives 540 and 960, while "540x960x2" leaves "960x2" for
// ParseInt to refuse. The outputs are written only once both sides have passed, so a bad size
// leaves them as they were.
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

SettingsSources SettingsSources::Process() {
  SettingsSources s;
  // An empty variable counts as unset, so VORNA_LOG_LEVEL= falls through to the files instead of
  // being refused as a bad level. The text is copied because a later change to the environment may
  // overwrite what getenv points to.
  s.env = [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    if (!v || !*v) return std::nullopt;
    return std::string(v);
  };
  return s;
}

std::filesystem::path SettingsSources::UserFile() const {
  // Calling an empty std::function throws, hence the test of `env` before each use. With only
  // HOME=/home/player set, the folder is /home/player/.config.
  const auto folder = [&]() -> std::filesystem::path {
    // As the XDG base-directory rules say: a relative XDG_CONFIG_HOME is ignored.
    if (auto xdg = env ? env("XDG_CONFIG_HOME") : std::nullopt;
        xdg && std::filesystem::path(*xdg).is_absolute())
      return *xdg;
    if (auto home = env ? env("HOME") : std::nullopt; home && std::filesystem::path(*home).is_absolute())
      return std::filesystem::path(*home) / ".config";
    return {};
  }();
  // An empty folder must stay empty: appending to it would give the relative path
  // vornaline/vornaline.conf, looked up in whatever directory the program was started from.
  return folder.empty() ? folder : folder / "vornaline" / "vornaline.conf";
}

// The text is written by hand, so a change to an option, a default or the lookup order in
// ParseOptions has to be made here as well.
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
         "  --log-level LEVEL  debug (the full trace), info (default), warning or error; also "
         "VORNA_LOG_LEVEL\n"
         "  --stats            at exit, print frames run and drawn and the CPU time of drawn frames\n"
         "  --help             show this text\n"
         "Settings the command line leaves open come from, first found: the environment\n"
         "(VORNA_LEADERBOARD_URL, VORNA_LOG_LEVEL), $XDG_CONFIG_HOME/vornaline/vornaline.conf\n"
         "(~/.config/vornaline/vornaline.conf), /etc/vornaline/vornaline.conf, the built-in default.\n"
         "A file holds key = value lines:\n"
         "  leaderboard_url = \"https://scores.example.org\"\n"
         "  log_level = warning\n";
}

std::variant<Options, OptionError> ParseOptions(const std::vector<std::string>& args,
                                                const SettingsSources& sources) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Advances the loop's own index, so the value is not read again as an option. It takes the
    // next argument whatever it looks like: "--screenshot --stats" saves to a file named --stats
    // and leaves statistics off.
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
      // Zero is refused because Game::Step runs a frame before it compares the count with the
      // limit.
      if (!ParseInt(v, n) || n < 1) return OptionError{fmt::format("--frames: bad frame count '{}'", v)};
      o.frames = n;
    } else if (a == "--screenshot") {
      if (!value(v) || v.empty()) return OptionError{"--screenshot needs a file path"};
      o.screenshot = v;
    } else if (a == "--autoplay") {
      if (!value(v)) return OptionError{"--autoplay needs a number of games"};
      long long n = 0;
      // The upper bound also keeps the cast to int below from losing anything.
      if (!ParseInt(v, n) || n < 1 || n > 1000000)
        return OptionError{fmt::format("--autoplay: bad game count '{}'", v)};
      o.autoplay = static_cast<int>(n);
    } else if (a == "--seed") {
      if (!value(v)) return OptionError{"--seed needs a number"};
      long long n = 0;
      // Parsed as long long so that the full 32-bit range can be checked before narrowing;
      // 4294967296 is refused rather than wrapping to seed 0.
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
  // --help and --version must work while a settings file is being fixed.
  if (o.help || o.version) return o;
  // The files are read only when a setting falls through to them, and each only once.
  std::optional<SettingsFile> userFile, systemFile;
  // A null entry means this file does not set the key and the search goes on; an OptionError ends
  // it, so a file that cannot be read is not passed over for the next one.
  auto fromFile = [&](std::optional<SettingsFile>& cache, const std::filesystem::path& path,
                      const char* key) -> std::variant<const SettingsEntry*, OptionError> {
    if (path.empty()) return static_cast<const SettingsEntry*>(nullptr);
    if (!cache) {
      // Both keys are named whichever one is wanted, since the cached result serves both lookups.
      auto read = ReadSettingsFile(path, {"leaderboard_url", "log_level"});
      if (auto* err = std::get_if<SettingsFileError>(&read)) return OptionError{err->message};
      cache = std::get<SettingsFile>(std::move(read));
    }
    return cache->Find(key);
  };
  // Finds the first of environment, user file and system file that sets the key: its value and
  // a name for it in messages. Nothing found: an empty name.
  struct Found {
    std::string value, source;
  };
  // A variable that is set returns before any file is opened, so an error in a file shows up only
  // when some setting has to look there.
  auto lookUp = [&](const char* variable, const char* key) -> std::variant<Found, OptionError> {
    if (auto v = sources.env ? sources.env(variable) : std::nullopt) return Found{*v, variable};
    const std::filesystem::path user = sources.UserFile();
    const std::pair<std::optional<SettingsFile>*, std::filesystem::path> files[] = {
        {&userFile, user}, {&systemFile, sources.systemFile}};
    for (const auto& [cache, path] : files) {
      auto entry = fromFile(*cache, path, key);
      if (auto* err = std::get_if<OptionError>(&entry)) return *err;
      // The source doubles as the start of an error message, for example
      // "/etc/vornaline/vornaline.conf:3: log_level: bad level 'loud'".
      if (const SettingsEntry* e = std::get<const SettingsEntry*>(entry))
        return Found{e->value, fmt::format("{0}:{1}: {2}", path.string(), e->line, key)};
    }
    return Found{};
  };

  if (o.leaderboardUrl) {
    o.leaderboardUrlSource = "--leaderboard-url";
  } else {
    auto found = lookUp("VORNA_LEADERBOARD_URL", "leaderboard_url");
    if (auto* err = std::get_if<OptionError>(&found)) return *err;
    Found& f = std::get<Found>(found);
    // The source, not the value, tells whether anything was found. A file that sets the address to
    // nothing therefore stops the search and is refused below, rather than falling back to the
    // built-in one.
    if (f.source.empty()) {
      // `f` refers into `found`, so this replacement is what the assignment after the branches
      // copies into the options.
      f = Found{std::string(BuildSettings::leaderboardUrl), "built-in leaderboard address"};
      if (std::string problem = HttpTransport::UrlProblem(f.value); !problem.empty())
        return OptionError{fmt::format("built-in leaderboard address refused: {}", problem)};
      o.leaderboardUrlSource = "built-in";
    } else {
      if (f.value.empty()) return OptionError{fmt::format("{0}: needs an address", f.source)};
      if (std::string problem = HttpTransport::UrlProblem(f.value); !problem.empty())
        return OptionError{fmt::format("{0}: {1}", f.source, problem)};
      o.leaderboardUrlSource = f.source;
    }
    o.leaderboardUrl = f.value;
  }
  if (!o.logLevel) {
    auto found = lookUp("VORNA_LOG_LEVEL", "log_level");
    if (auto* err = std::get_if<OptionError>(&found)) return *err;
    const Found& f = std::get<Found>(found);
    // With no source the level stays unset, and Game::Start then leaves the logger's own level
    // alone.
    if (!f.source.empty()) {
      if (!IsLogLevel(f.value))
        return OptionError{
            fmt::format("{0}: bad level '{1}' (debug, info, warning, error)", f.source, f.value)};
      o.logLevel = f.value;
    }
  }
  return o;
}

}  // namespace vorna
