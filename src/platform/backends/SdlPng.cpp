// PNG encoding for the engine's images, through SDL_image.
#include "platform/engine/Image.h"

#include <SDL.h>
#include <SDL_image.h>

namespace vorna {

bool SavePng(const ImageRGB& image, const std::string& path, std::string* error) {
  // The byte count must match exactly, 3 per pixel with no row padding: 4 x 2 pixels need 24
  // bytes. SDL gets only a pointer below and cannot check the length.
  if (image.width <= 0 || image.height <= 0 ||
      image.rgb.size() != static_cast<std::size_t>(image.width) * image.height * 3) {
    if (error) *error = "empty or malformed image";
    return false;
  }
  // The surface borrows the image's pixels without copying them, and freeing it leaves them alone.
  // The cast is there because SDL takes a non-const pointer.
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(image.rgb.data()), image.width,
                                         image.height, 24, image.width * 3, SDL_PIXELFORMAT_RGB24);
  if (!surface) {
    if (error) *error = SDL_GetError();
    return false;
  }
  int rc = IMG_SavePNG(surface, path.c_str());
  SDL_FreeSurface(surface);
  if (rc != 0) {
    if (error) *error = SDL_GetError();
    return false;
  }
  return true;
}

}  // namespace vorna
