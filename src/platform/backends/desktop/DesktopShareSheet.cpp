/*
 * Saves a shared picture and its text as two files that differ only in extension. Share() creates
 * the folder, asks FreeStem() for an unused name built from the clock's time, then writes the PNG
 * and after it the text. A step that fails is logged and ends the call with false.
 */
#include "platform/backends/desktop/DesktopShareSheet.h"

#include <fstream>
#include <string>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "platform/engine/Log.h"
#include "platform/share/PngWriter.h"

namespace vorna {

namespace {

constexpr int kMaxSuffix = 1000;

// Works on its own copy of the stem, so the caller can derive both names from one stem.
std::filesystem::path WithExtension(std::filesystem::path stem, const char* extension) {
  stem += extension;
  return stem;
}

}  // namespace

DesktopShareSheet::DesktopShareSheet(std::filesystem::path folder, Clock clock)
    : folder_(std::move(folder)), clock_(std::move(clock)) {
  if (!clock_) clock_ = [] { return std::time(nullptr); };
}

std::filesystem::path DesktopShareSheet::FreeStem(std::time_t when) const {
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[32];
  std::strftime(stamp, sizeof(stamp), "%Y%m%d-%H%M%S", &local);
  const std::string base = fmt::format("Vornaline-{0}", stamp);
  // The first try has no suffix and the second ends in "-2", so the last one ends in "-1000".
  for (int n = 1; n <= kMaxSuffix; ++n) {
    std::filesystem::path stem = folder_ / (n == 1 ? base : fmt::format("{0}-{1}", base, n));
    std::error_code ec1, ec2;
    // A check that fails counts as a taken name, so a folder that cannot be examined ends in the
    // empty path.
    if (!std::filesystem::exists(WithExtension(stem, ".png"), ec1) &&
        !std::filesystem::exists(WithExtension(stem, ".txt"), ec2) && !ec1 && !ec2)
      return stem;
  }
  return {};
}

bool DesktopShareSheet::Share(const ImageRGB& image, std::string_view text) {
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  if (ec) {
    Log::Warning("DesktopShareSheet -> cannot create {0}: {1}", folder_.string(), ec.message());
    return false;
  }
  std::filesystem::path stem = FreeStem(clock_());
  if (stem.empty()) {
    Log::Warning("DesktopShareSheet -> no free file name left in {0}", folder_.string());
    return false;
  }
  const std::filesystem::path picture = WithExtension(stem, ".png");
  const std::filesystem::path note = WithExtension(stem, ".txt");

  std::string error;
  if (!PngWriter::Write(image, picture, &error)) {
    Log::Warning("DesktopShareSheet -> cannot write {0}: {1}", picture.string(), error);
    return false;
  }
  std::ofstream out(note, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  // close() flushes what is still buffered, so this one test covers opening, writing and flushing.
  // The picture already written stays in the folder.
  if (!out) {
    Log::Warning("DesktopShareSheet -> saved {0} but cannot write {1}", picture.string(), note.string());
    return false;
  }
  Log::Info("DesktopShareSheet -> saved the picture to {0} and its text to {1}", picture.string(),
            note.string());
  return true;
}

}  // namespace vorna
