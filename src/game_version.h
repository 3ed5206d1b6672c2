#pragma once

namespace vorna {
// The release number from the project's version, e.g. "0.1.0".
const char* GameVersion();
}  // namespace vorna
