/*
 * Hands the engine its desktop implementations: the factories build a new object for the caller to
 * own, and the other calls forward to a function or read a clock. InstallForProcess makes the one
 * shared set and registers it with PlatformServices.
 */
#include "platform/backends/desktop/DesktopServices.h"

#include <ctime>

#include "platform/backends/desktop/CurlUrlCheck.h"
#include "platform/backends/desktop/FileDeviceId.h"
#include "platform/backends/desktop/HttpClient.h"
#include "platform/backends/sdl/SdlPng.h"

namespace vorna {

std::unique_ptr<HttpTransport> DesktopServices::MakeHttpTransport(const HttpLimits& limits) {
  return std::make_unique<HttpClient>(limits);
}

std::unique_ptr<DeviceIdSource> DesktopServices::MakeDeviceId(const std::filesystem::path& dataDir) {
  return std::make_unique<FileDeviceId>(dataDir);
}

std::string DesktopServices::UrlProblem(std::string_view url) {
  return CurlUrlProblem(url);
}

bool DesktopServices::SavePng(const ImageRGB& image, const std::string& path, std::string* error) {
  return SdlSavePng(image, path, error);
}

// CPU time of the calling thread, so time spent waiting is not counted: 2 s and 500000 ns give
// 2000.5.
double DesktopServices::ThreadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
}

DesktopServices& DesktopServices::InstallForProcess() {
  // Never destroyed: font caches and transports that outlive main still reach it while the
  // process winds down.
  static DesktopServices* services = [] {
    auto* made = new DesktopServices;
    // Static, so that the registration outlives this lambda.
    static Registration installed = PlatformServices::Install(*made);
    return made;
  }();
  return *services;
}

}  // namespace vorna
