#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vorna {

// An RGB image, 8 bits a channel, rows top to bottom: what a screen capture gives.
struct ImageRGB {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
};

// Writes the image as a PNG, replacing an existing file. False (with the reason in `error`) when
// the file cannot be written. The platform's image library encodes it (PlatformServices).
bool SavePng(const ImageRGB& image, const std::string& path, std::string* error = nullptr);

}  // namespace vorna
