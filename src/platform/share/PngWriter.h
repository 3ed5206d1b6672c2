#pragma once

#include <filesystem>
#include <string>

#include "platform/engine/Image.h"

namespace vorna {

// Writes an RGB image as a PNG file, replacing any earlier file of that name only once the new
// one is complete: a failed write leaves the earlier file as it was.
class PngWriter {
 public:
  // False on failure, with the reason in `error` if given; logs nothing, the caller decides.
  static bool Write(const ImageRGB& image, const std::filesystem::path& path, std::string* error = nullptr);
};

}  // namespace vorna
