#include "platform/share/ShareSheet.h"

namespace vorna {

ShareSheet::~ShareSheet() = default;

}  // namespace vorna
