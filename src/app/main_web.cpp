// The browser's program: the page's address chooses what the desktop's command line would.
//   ?autoplay=N&seed=S   the bot plays N games through the real pointer path, on the fixed step
//   ?leaderboard=URL     another leaderboard than the page's own origin
#include <emscripten/emscripten.h>

#include <cstdlib>
#include <string>

#include "app/Options.h"
#include "app/backends/web/WebPlatform.h"
#include "platform/backends/web/WebServices.h"
#include "platform/engine/Log.h"

namespace {

// clang-format off
EM_JS(char*, vorna_query, (const char* name), {
  const value = new URLSearchParams(location.search).get(UTF8ToString(name));
  if (value === null) return 0;
  const size = lengthBytesUTF8(value) + 1;
  const out = _malloc(size);
  stringToUTF8(value, out, size);
  return out;
});
EM_JS(char*, vorna_origin, (), {
  const value = location.origin;
  const size = lengthBytesUTF8(value) + 1;
  const out = _malloc(size);
  stringToUTF8(value, out, size);
  return out;
});
// clang-format on

std::optional<std::string> Query(const char* name) {
  char* value = vorna_query(name);
  if (!value) return std::nullopt;
  std::string out(value);
  std::free(value);
  return out;
}

}  // namespace

int main() {
  static vorna::WebServices services;
  static vorna::Registration installed = vorna::PlatformServices::Install(services);

  std::vector<std::string> args;
  if (auto n = Query("autoplay")) args.insert(args.end(), {"--autoplay", *n});
  if (auto s = Query("seed")) args.insert(args.end(), {"--seed", *s});
  if (auto level = Query("log")) args.insert(args.end(), {"--log-level", *level});
  if (auto url = Query("leaderboard")) {
    args.insert(args.end(), {"--leaderboard-url", *url});
  } else {
    char* origin = vorna_origin();
    args.insert(args.end(), {"--leaderboard-url", origin});
    std::free(origin);
  }
  auto parsed = vorna::ParseOptions(args);
  if (auto* err = std::get_if<vorna::OptionError>(&parsed)) {
    vorna::Log::Error("vornaline: {0}", err->message);
    return 2;
  }
  vorna::Options options = std::get<vorna::Options>(parsed);
  // The bot's games are the desktop's headless games, step for step.
  options.fixedStep = options.autoplay.has_value();
  vorna::RunInBrowser(options);
  return 0;
}
