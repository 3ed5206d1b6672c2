#pragma once

#include "platform/backends/desktop/FontConfig.h"
#include "platform/backends/sdl/SdlTtfRasterizer.h"
#include "platform/services/PlatformServices.h"

namespace vorna {

// The desktop's services: libcurl for the leaderboard (and its URL parser), the per-install
// identifier file in the data folder, SDL_image for pictures, the thread's CPU clock, and text
// through fontconfig and SDL_ttf.
class DesktopServices : public PlatformServices {
 public:
  std::unique_ptr<HttpTransport> MakeHttpTransport(const HttpLimits& limits) override;
  std::unique_ptr<DeviceIdSource> MakeDeviceId(const std::filesystem::path& dataDir) override;
  std::string UrlProblem(std::string_view url) override;
  bool SavePng(const ImageRGB& image, const std::string& path, std::string* error) override;
  double ThreadCpuMs() override;
  TextRasterizer& Text() override { return text_; }
  FontSource& Fonts() override { return fonts_; }

  // One set for the process, installed on first use and kept until it exits: the program's main
  // and the desktop test suites call this before anything else.
  static DesktopServices& InstallForProcess();

 private:
  SdlTtfRasterizer text_;
  FontConfigSource fonts_;
};

}  // namespace vorna
