/*
 * Appends each address to a list in call order, opening nothing.
 */
#include "platform/share/RecordingUrlOpener.h"

namespace vorna {

void RecordingUrlOpener::Open(std::string_view url) {
  opened_.emplace_back(url);
}

}  // namespace vorna
