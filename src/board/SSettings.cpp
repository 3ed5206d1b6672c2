#include "board/SSettings.h"

// The block map, the fit bounds of the footprints and the map dump all assume a square board of
// eight; a different size would need all of them reworked, not just these numbers.
static_assert(SSettings::blockMaxRow == 8 && SSettings::blockMaxCol == 8);
static_assert(SSettings::canNotSetShapeAlpha < 255);
