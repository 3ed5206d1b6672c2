#pragma once

#include <cstdint>
#include <functional>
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

  // The pixels, made first if the texture was made on first use. Whatever draws pixels reads them
  // through here.
  const std::vector<std::uint8_t>& Pixels() const;
  // Art that costs time to make (icons, panel pieces): its size is known at once, its pixels are
  // made by `make` only when something first reads them, so a screen that is never shown, or a run
  // that draws nothing, never pays for them.
  static std::shared_ptr<const Texture> MadeOnFirstUse(int width, int height,
                                                       std::function<std::shared_ptr<const Texture>()> make);

 private:
  mutable std::function<std::shared_ptr<const Texture>()> make_;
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
