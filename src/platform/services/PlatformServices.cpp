#include "platform/services/PlatformServices.h"

#include <fmt/format.h>

#include "platform/device/FixedDeviceId.h"
#include "platform/net/NullHttpTransport.h"
#include "platform/ui/FontSource.h"
#include "platform/ui/TextRasterizer.h"

namespace vorna {

namespace {

PlatformServices* g_installed = nullptr;

PlatformServices& NullSet() {
  static NullPlatformServices services;
  return services;
}

}  // namespace

PlatformServices& PlatformServices::Current() {
  return g_installed ? *g_installed : NullSet();
}

Registration PlatformServices::Install(PlatformServices& services) {
  PlatformServices* before = g_installed;
  g_installed = &services;
  // Puts back the set seen at install time, so nested registrations must end in reverse order:
  // with A then B installed, ending B restores A, but ending A first drops B as well.
  return Registration([before] { g_installed = before; });
}

NullPlatformServices::NullPlatformServices()
    : text_(std::make_unique<NullTextRasterizer>()), fonts_(std::make_unique<NullFontSource>()) {}

// Defaulted here because the header only forward-declares the types its unique_ptr members delete,
// and deletion needs them complete.
NullPlatformServices::~NullPlatformServices() = default;

std::unique_ptr<HttpTransport> NullPlatformServices::MakeHttpTransport(const HttpLimits&) {
  return std::make_unique<NullHttpTransport>();
}

std::unique_ptr<DeviceIdSource> NullPlatformServices::MakeDeviceId(const std::filesystem::path&) {
  return std::make_unique<FixedDeviceId>("null-device");
}

// The answer is never empty, so each address asked about here counts as refused.
std::string NullPlatformServices::UrlProblem(std::string_view url) {
  return fmt::format("address \"{0}\" is not written plainly and this platform has no parser for it",
                     HttpTransport::RedactUrl(url));
}

bool NullPlatformServices::SavePng(const ImageRGB&, const std::string&, std::string* error) {
  if (error) *error = "no PNG encoder on this platform";
  return false;
}

TextRasterizer& NullPlatformServices::Text() {
  return *text_;
}

FontSource& NullPlatformServices::Fonts() {
  return *fonts_;
}

bool SavePng(const ImageRGB& image, const std::string& path, std::string* error) {
  return PlatformServices::Current().SavePng(image, path, error);
}

}  // namespace vorna
