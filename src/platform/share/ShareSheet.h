#pragma once

#include <string_view>

#include "platform/engine/Image.h"

namespace vorna {

// Hands a picture and a text to whatever the platform offers for sharing. The game ignores the
// answer (it cannot learn whether the player shared or cancelled); it is there for logs and tests.
class ShareSheet {
 public:
  virtual ~ShareSheet();
  // True if the picture and text were handed over.
  virtual bool Share(const ImageRGB& image, std::string_view text) = 0;

  // The share sheet of this run (the program installs one; null until then).
  static ShareSheet* Current();
  static void SetCurrent(ShareSheet* sheet);
};

}  // namespace vorna
