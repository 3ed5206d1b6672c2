// The browser's program: the page's address chooses what the desktop's command line would.
//   ?autoplay=N&seed=S   the bot plays N games through the real pointer path, on the fixed step
//   ?script=NAME         a script of the site drives the game, as --script does on the desktop
//   ?leaderboard=URL     another leaderboard than the page's own origin
//   ?log=LEVEL           debug, info, warning or error
#include <emscripten/emscripten.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "app/Options.h"
#include "app/backends/web/WebPlatform.h"
#include "platform/backends/web/WebServices.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/UICanvas.h"
#include "platform/ui/UIText.h"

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
// The text of a file of the site, fetched before the game starts (a script for the page's checks).
EM_JS(char*, vorna_fetch_text, (const char* url), {
  try {
    const xhr = new XMLHttpRequest();
    xhr.open("GET", UTF8ToString(url), false);
    xhr.send();
    if (xhr.status !== 200) return 0;
    const size = lengthBytesUTF8(xhr.responseText) + 1;
    const out = _malloc(size);
    stringToUTF8(xhr.responseText, out, size);
    return out;
  } catch (e) {
    return 0;
  }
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

double PixelRatio() {
  return emscripten_get_device_pixel_ratio();
}

// Where an object is on the page, in CSS pixels: a canvas widget's box, or a world object's point.
std::string Locate(vorna::Engine& engine, const std::string& path) {
  vorna::SceneObject* obj = engine.FindActive(path);
  if (!obj) return "null";
  const double ratio = PixelRatio();
  if (vorna::UICanvas* canvas = vorna::UICanvas::Of(obj)) {
    const std::optional<vorna::RectF> r = canvas->ScreenRectOf(obj);
    if (!r) return "null";
    const vorna::UIText* label = obj->GetComponent<vorna::UIText>();
    nlohmann::json out = {{"x", r->x / ratio}, {"y", r->y / ratio}, {"w", r->w / ratio}, {"h", r->h / ratio}};
    if (label) out["text"] = label->text();
    return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  vorna::Camera* cam = engine.mainCamera();
  if (!cam) return "null";
  auto point = [&](const vorna::SceneObject* o) {
    const vorna::Vec2 p = cam->WorldToScreenPoint(o->position());
    return nlohmann::json{{"x", p.x / ratio}, {"y", p.y / ratio}};
  };
  nlohmann::json out = point(obj);
  out["children"] = nlohmann::json::array();
  for (std::size_t i = 0; i < obj->ChildCount(); ++i) {
    vorna::SceneObject* child = obj->GetChild(i);
    if (!child->activeSelf()) continue;
    nlohmann::json c = point(child);
    c["name"] = child->name();
    out["children"].push_back(std::move(c));
  }
  return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

// For the page's own checks (and anyone automating the page): where the object at a scene path is,
// as JSON in CSS pixels, or "null". The caller frees the text.
extern "C" EMSCRIPTEN_KEEPALIVE char* vorna_locate(const char* path) {
  vorna::Engine* engine = vorna::Engine::Current();
  const std::string out = engine ? Locate(*engine, path) : "null";
  char* text = static_cast<char*>(std::malloc(out.size() + 1));
  std::memcpy(text, out.c_str(), out.size() + 1);
  return text;
}

// The frames counted so far: "stats: frames N drawn D mean X ms p99 Y ms longest Z ms", where a
// frame's time is the main thread's time in it. The caller frees the text.
extern "C" EMSCRIPTEN_KEEPALIVE char* vorna_stats() {
  const std::string out = vorna::BrowserStatsLine();
  char* text = static_cast<char*>(std::malloc(out.size() + 1));
  std::memcpy(text, out.c_str(), out.size() + 1);
  return text;
}

int main() {
  static vorna::WebServices services;
  static vorna::Registration installed = vorna::PlatformServices::Install(services);

  std::vector<std::string> args;
  if (auto n = Query("autoplay")) args.insert(args.end(), {"--autoplay", *n});
  if (auto s = Query("seed")) args.insert(args.end(), {"--seed", *s});
  if (auto level = Query("log")) args.insert(args.end(), {"--log-level", *level});
  if (auto script = Query("script")) {
    // Only a file of the site itself: a plain name, no address of another origin.
    char* text =
        script->find_first_of(":/\\") == std::string::npos ? vorna_fetch_text(script->c_str()) : nullptr;
    if (!text) {
      vorna::Log::Error("vornaline: no script \"{0}\" on this site", *script);
      return 2;
    }
    std::ofstream("/script.txt", std::ios::binary) << text;
    std::free(text);
    args.insert(args.end(), {"--script", "/script.txt"});
  }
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
  // The bot's games and scripts run on the desktop's headless step, frame for frame.
  options.fixedStep = options.autoplay.has_value() || options.script.has_value();
  vorna::RunInBrowser(options);
  return 0;
}
