#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace vorna {

// An RGBA image made in code (straight alpha, 4 bytes a pixel, rows top to bottom). Renderers upload
// it on first use and cache it by id.
struct Texture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
  std::uint64_t id = NextId();

  static std::uint64_t NextId();
};
using TexturePtr = std::shared_ptr<const Texture>;

// Procedural art shared by every sprite that wants it (made once, on first use).
namespace Textures {
// Plain opaque white.
TexturePtr White();
// A rounded square with a light bevel on its top-left edges and a soft shade on the bottom-right,
// white so a sprite's colour tints it.
TexturePtr RoundedBlock();
// A soft radial glow, white fading to transparent.
TexturePtr Glow();
// A filled circle with an antialiased edge.
TexturePtr Circle();
}  // namespace Textures

}  // namespace vorna
