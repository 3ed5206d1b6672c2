/*
 * Copies each request into a list and reports success for all.
 */
#include "platform/share/RecordingShareSheet.h"

namespace vorna {

bool RecordingShareSheet::Share(const ImageRGB& image, std::string_view text) {
  calls_.push_back({image, std::string(text)});
  return true;
}

}  // namespace vorna
