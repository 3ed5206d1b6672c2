#pragma once

#include "platform/engine/Texture.h"

namespace vorna {

// The application's icon for launchers and app stores: a corner of the board on a rounded tile,
// with a finished row across the top and two shapes settled below it, in the colours a dealt shape
// can take. Drawn in code like the rest of the game's art, so every size is rendered sharp rather
// than scaled from one bitmap.
class AppIcon {
 public:
  static constexpr int kMinSize = 16;
  static constexpr int kMaxSize = 1024;

  // A size x size RGBA image (straight alpha), transparent outside the rounded tile. The size is
  // clamped to kMinSize..kMaxSize.
  static TexturePtr Render(int size);
};

}  // namespace vorna
