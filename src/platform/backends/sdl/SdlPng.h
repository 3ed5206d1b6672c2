#pragma once

#include <string>

#include "platform/engine/Image.h"

namespace vorna {

// Writes the image as a PNG through SDL_image, replacing an existing file. False (with the reason
// in `error`) when the file cannot be written.
bool SdlSavePng(const ImageRGB& image, const std::string& path, std::string* error);

}  // namespace vorna
