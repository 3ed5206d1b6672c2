/*
 * Saves to a temporary name beside the target and renames it into place, removing the temporary
 * when either step fails.
 */
#include "platform/share/PngWriter.h"

#include <unistd.h>

#include <system_error>

namespace vorna {

bool PngWriter::Write(const ImageRGB& image, const std::filesystem::path& path, std::string* error) {
  std::filesystem::path temp = path;
  // The process id keeps two running copies off the same temporary; staying in the target's folder
  // lets the rename replace it in one step.
  temp += ".part-" + std::to_string(::getpid());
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
