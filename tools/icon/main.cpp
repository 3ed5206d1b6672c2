// Writes the application icon as a PNG at one size: vorna_icon [--maskable] SIZE FILE.
// The build runs it once for every size the desktop's icon theme gets; the web build also takes a
// maskable one, which a phone may cut to any shape: the icon sits inside the middle 80% (the
// safe zone) on a square filled edge to edge with the icon's own background.
#include <SDL.h>
#include <SDL_image.h>

#include <charconv>
#include <cstdio>
#include <memory>
#include <string>

#include "scenes/art/AppIcon.h"

namespace {

// The icon at `size`, shrunk into the safe zone of a full-bleed square of its background colour.
vorna::TexturePtr Maskable(int size) {
  const int inner = size * 4 / 5;
  const vorna::TexturePtr icon = vorna::AppIcon::Render(inner);
  auto out = std::make_shared<vorna::Texture>();
  out->width = out->height = size;
  out->rgba.resize(static_cast<std::size_t>(size) * size * 4);
  // The background is what the icon's card shows just inside its top edge, in the middle.
  const std::size_t probe = (static_cast<std::size_t>(inner / 8) * inner + inner / 2) * 4;
  for (std::size_t i = 0; i < out->rgba.size(); i += 4) {
    for (int c = 0; c < 3; ++c) out->rgba[i + c] = icon->rgba[probe + c];
    out->rgba[i + 3] = 255;
  }
  const int at = (size - inner) / 2;
  for (int y = 0; y < inner; ++y)
    for (int x = 0; x < inner; ++x) {
      const std::uint8_t* src = &icon->rgba[(static_cast<std::size_t>(y) * inner + x) * 4];
      std::uint8_t* dst = &out->rgba[(static_cast<std::size_t>(y + at) * size + x + at) * 4];
      for (int c = 0; c < 3; ++c)
        dst[c] = static_cast<std::uint8_t>((src[c] * src[3] + dst[c] * (255 - src[3])) / 255);
    }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const bool maskable = argc == 4 && std::string(argv[1]) == "--maskable";
  if (maskable) {
    --argc;
    ++argv;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: vorna_icon [--maskable] SIZE FILE\n");
    return 2;
  }
  const std::string sizeText = argv[1];
  int size = 0;
  const auto [end, ec] = std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), size);
  if (ec != std::errc{} || end != sizeText.data() + sizeText.size() || size < vorna::AppIcon::kMinSize ||
      size > vorna::AppIcon::kMaxSize) {
    std::fprintf(stderr, "vorna_icon: bad size '%s' (%d to %d)\n", argv[1], vorna::AppIcon::kMinSize,
                 vorna::AppIcon::kMaxSize);
    return 2;
  }
  const vorna::TexturePtr icon = maskable ? Maskable(size) : vorna::AppIcon::Render(size);
  // SDL only reads the pixels here; the surface borrows them for the save.
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(icon->rgba.data()), icon->width,
                                         icon->height, 32, icon->width * 4, SDL_PIXELFORMAT_RGBA32);
  if (!surface) {
    std::fprintf(stderr, "vorna_icon: %s\n", SDL_GetError());
    return 1;
  }
  const int saved = IMG_SavePNG(surface, argv[2]);
  SDL_FreeSurface(surface);
  if (saved != 0) {
    std::fprintf(stderr, "vorna_icon: cannot write %s: %s\n", argv[2], IMG_GetError());
    return 1;
  }
  return 0;
}
