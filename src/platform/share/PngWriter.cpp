#include "platform/share/PngWriter.h"

#include <random>
#include <system_error>

#include <fmt/format.h>

namespace vorna {

bool PngWriter::Write(const ImageRGB& image, const std::filesystem::path& path, std::string* error) {
  std::filesystem::path temp = path;
  // A name no other writer of the same picture (a second copy of the game) picks at the same time.
  static std::random_device entropy;
  temp += fmt::format(".part-{:08x}{:08x}", entropy(), entropy());
  std::string why;
  if (!SavePng(image, temp.string(), &why)) {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    if (error) *error = why;
    return false;
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    if (error) *error = ec.message();
    return false;
  }
  return true;
}

}  // namespace vorna
