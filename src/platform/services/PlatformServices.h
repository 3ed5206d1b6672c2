#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/engine/Image.h"
#include "platform/engine/Registration.h"
#include "platform/net/HttpTransport.h"

namespace vorna {

class DeviceIdSource;
class FontSource;
class TextRasterizer;

// What the platform the game runs on provides to code that needs a service and must not name the
// backend behind it: the online side's transport and device identifier, the address parser of
// that transport, PNG encoding, the thread's CPU clock, and text. One set is installed for the
// process; without one the null set answers (nothing is sent, nothing is drawn, nothing written).
class PlatformServices {
 public:
  virtual ~PlatformServices() = default;

  // The transport leaderboard requests go over, bounded by `limits`.
  virtual std::unique_ptr<HttpTransport> MakeHttpTransport(const HttpLimits& limits) = 0;
  // The identifier this installation sends with its scores, kept in `dataDir` where the platform
  // keeps files.
  virtual std::unique_ptr<DeviceIdSource> MakeDeviceId(const std::filesystem::path& dataDir) = 0;
  // Why the transport would read `url` in a way the game must refuse, or empty if it may be used
  // (an address that is not written plainly is checked by the parser that will carry it).
  virtual std::string UrlProblem(std::string_view url) = 0;
  // Encodes the image as a PNG file at `path`; false with the reason in `error`.
  virtual bool SavePng(const ImageRGB& image, const std::string& path, std::string* error) = 0;
  // CPU time this thread has used, in milliseconds (0 where the platform cannot tell).
  virtual double ThreadCpuMs() = 0;
  virtual TextRasterizer& Text() = 0;
  virtual FontSource& Fonts() = 0;

  // The installed set, or the null set.
  static PlatformServices& Current();
  // Installs `services` until the registration ends (the earlier set comes back then).
  [[nodiscard]] static Registration Install(PlatformServices& services);
};

// The null set: requests end at once as connection errors, the device is "null-device", nothing
// is parsed that is not written plainly, no PNG is written and no font is found.
class NullPlatformServices : public PlatformServices {
 public:
  NullPlatformServices();
  ~NullPlatformServices() override;
  std::unique_ptr<HttpTransport> MakeHttpTransport(const HttpLimits& limits) override;
  std::unique_ptr<DeviceIdSource> MakeDeviceId(const std::filesystem::path& dataDir) override;
  std::string UrlProblem(std::string_view url) override;
  bool SavePng(const ImageRGB& image, const std::string& path, std::string* error) override;
  double ThreadCpuMs() override { return 0; }
  TextRasterizer& Text() override;
  FontSource& Fonts() override;

 private:
  std::unique_ptr<TextRasterizer> text_;
  std::unique_ptr<FontSource> fonts_;
};

}  // namespace vorna
