#pragma once

#include "platform/engine/Texture.h"

namespace vorna {

// The game's own icon, drawn in code at any size: a dark rounded tile holding an L of three blocks
// and a single block, in the board's colours. Small sizes are drawn, not scaled down, so they stay
// sharp (the window takes one; a desktop entry may want 16 to 512).
class AppIcon {
 public:
  // Opaque inside the tile, transparent at the corners; sizes are clamped to 16..1024.
  static TexturePtr Render(int size);
};

}  // namespace vorna
