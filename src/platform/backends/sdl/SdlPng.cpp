// PNG encoding for the engine's images, through SDL_image.
#include "platform/backends/sdl/SdlPng.h"

#include <SDL.h>
#include <SDL_image.h>

#include <string>

namespace vorna {

namespace {

// SDL_image is opened with the first picture saved, not when the program starts: most runs save
// none, and it brings the JPEG, TIFF and WebP libraries along.
decltype(&::IMG_SavePNG) LoadSavePng() {
  static const decltype(&::IMG_SavePNG) save = []() -> decltype(&::IMG_SavePNG) {
#if defined(__EMSCRIPTEN__)
    // A browser loads no libraries at run time: SDL_image is linked in.
    IMG_Init(IMG_INIT_PNG);
    return &::IMG_SavePNG;
#endif
    void* handle = SDL_LoadObject("libSDL2_image-2.0.so.0");
    if (!handle) return nullptr;
    auto init = reinterpret_cast<decltype(&::IMG_Init)>(SDL_LoadFunction(handle, "IMG_Init"));
    auto png = reinterpret_cast<decltype(&::IMG_SavePNG)>(SDL_LoadFunction(handle, "IMG_SavePNG"));
    if (!init || !png) return nullptr;
    init(IMG_INIT_PNG);
    return png;  // the library stays loaded for the life of the process
  }();
  return save;
}

}  // namespace

bool SdlSavePng(const ImageRGB& image, const std::string& path, std::string* error) {
  if (image.width <= 0 || image.height <= 0 ||
      image.rgb.size() != static_cast<std::size_t>(image.width) * image.height * 3) {
    if (error) *error = "empty or malformed image";
    return false;
  }
  const auto savePng = LoadSavePng();
  if (!savePng) {
    if (error) *error = std::string("SDL_image cannot be loaded: ") + SDL_GetError();
    return false;
  }
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(image.rgb.data()), image.width,
                                         image.height, 24, image.width * 3, SDL_PIXELFORMAT_RGB24);
  if (!surface) {
    if (error) *error = SDL_GetError();
    return false;
  }
  int rc = savePng(surface, path.c_str());
  SDL_FreeSurface(surface);
  if (rc != 0) {
    if (error) *error = SDL_GetError();
    return false;
  }
  return true;
}

}  // namespace vorna
