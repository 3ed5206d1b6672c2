#include "platform/backends/web/WebServices.h"

#include <emscripten/emscripten.h>

#include <cstdlib>

#include <fmt/format.h>

#include "platform/backends/sdl/SdlPng.h"
#include "platform/backends/web/FetchTransport.h"
#include "platform/backends/web/WebDeviceId.h"
#include "platform/net/UrlCheck.h"

namespace vorna {

namespace {

// "scheme host" as the browser reads the address, or null when it cannot.
// clang-format off
EM_JS(char*, vorna_parse_url, (const char* text), {
  try {
    const url = new URL(UTF8ToString(text));
    const out = url.protocol.replace(/:$/, "") + " " + url.hostname;
    const size = lengthBytesUTF8(out) + 1;
    const buffer = _malloc(size);
    stringToUTF8(out, buffer, size);
    return buffer;
  } catch (e) {
    return 0;
  }
});
// clang-format on

}  // namespace

WebServices::WebServices() : fonts_("/fonts", "fonts/") {}

std::unique_ptr<HttpTransport> WebServices::MakeHttpTransport(const HttpLimits& limits) {
  return std::make_unique<FetchTransport>(limits);
}

std::unique_ptr<DeviceIdSource> WebServices::MakeDeviceId(const std::filesystem::path&) {
  return std::make_unique<WebDeviceId>();
}

std::string WebServices::UrlProblem(std::string_view url) {
  const std::string text(url);
  char* parsed = text.empty() ? nullptr : vorna_parse_url(text.c_str());
  if (!parsed) return fmt::format("malformed address \"{0}\"", HttpTransport::RedactUrl(text));
  const std::string both(parsed);
  std::free(parsed);
  // The browser writes the host of an IPv6 address in brackets, as libcurl does.
  return SchemeAndHostProblem(text, both.substr(0, both.find(' ')), both.substr(both.find(' ') + 1));
}

bool WebServices::SavePng(const ImageRGB& image, const std::string& path, std::string* error) {
  return SdlSavePng(image, path, error);
}

double WebServices::ThreadCpuMs() {
  // The page has no CPU clock of its own; the main thread's wall clock bounds it from above.
  return emscripten_get_now();
}

}  // namespace vorna
