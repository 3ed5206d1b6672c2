#include "game_version.h"

namespace vorna {
// VORNA_VERSION comes from the build, so the program and its packages always agree.
const char* GameVersion() {
  return VORNA_VERSION;
}
}  // namespace vorna
