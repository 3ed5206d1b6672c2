#pragma once

#include "platform/ui/TextRasterizer.h"

namespace vorna {

// Faces opened with SDL_ttf (FreeType underneath). SDL_ttf is up while any face is open.
class SdlTtfRasterizer : public TextRasterizer {
 public:
  std::unique_ptr<FontFace> Open(const FontFile& file, int pixelSize, std::string* error) override;

 private:
  // SDL_ttf failed to start once: it is not tried again, and each open says so.
  bool failed_ = false;
};

}  // namespace vorna
