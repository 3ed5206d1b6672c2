// Writes the application icon as a PNG at one size: vorna_icon SIZE FILE.
// The build runs it once for every size the desktop's icon theme gets.
#include <SDL.h>
#include <SDL_image.h>

#include <charconv>
#include <cstdio>
#include <string>

#include "scenes/art/AppIcon.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: vorna_icon SIZE FILE\n");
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
  const vorna::TexturePtr icon = vorna::AppIcon::Render(size);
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
