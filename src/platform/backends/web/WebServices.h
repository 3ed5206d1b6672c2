#pragma once

#include "platform/backends/sdl/SdlTtfRasterizer.h"
#include "platform/backends/web/WebFontSource.h"
#include "platform/services/PlatformServices.h"

namespace vorna {

// The browser's services: fetch for the leaderboard (and the browser's own URL parser), the
// identifier in the page's storage, SDL_image (linked in) for pictures, the page's clock, and
// text through SDL_ttf from the bundled fonts.
class WebServices : public PlatformServices {
 public:
  WebServices();
  std::unique_ptr<HttpTransport> MakeHttpTransport(const HttpLimits& limits) override;
  std::unique_ptr<DeviceIdSource> MakeDeviceId(const std::filesystem::path& dataDir) override;
  std::string UrlProblem(std::string_view url) override;
  bool SavePng(const ImageRGB& image, const std::string& path, std::string* error) override;
  double ThreadCpuMs() override;
  TextRasterizer& Text() override { return text_; }
  FontSource& Fonts() override { return fonts_; }

 private:
  SdlTtfRasterizer text_;
  WebFontSource fonts_;
};

}  // namespace vorna
