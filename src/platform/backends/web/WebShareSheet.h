#pragma once

#include "platform/share/ShareSheet.h"

namespace vorna {

// The browser's share: the Web Share API with the picture as a PNG file and the text, where the
// browser can share files (phones); otherwise the PNG is downloaded ("vornaline-score.png").
class WebShareSheet : public ShareSheet {
 public:
  bool Share(const ImageRGB& image, std::string_view text) override;
};

}  // namespace vorna
