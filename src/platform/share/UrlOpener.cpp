#include "platform/share/UrlOpener.h"

namespace vorna {

UrlOpener::~UrlOpener() = default;

}  // namespace vorna
