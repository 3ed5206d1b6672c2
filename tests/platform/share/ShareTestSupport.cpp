/*
 * Supplies the share tests with temporary folders, environment overrides, predictable images and a
 * PNG reader. The folder and the environment override do their work in the constructor and undo it
 * in the destructor, so a test that stops early still cleans up. PatternImage and ReadPng both
 * produce tightly packed RGB rows, which lets tests compare the byte vectors directly.
 */
#include "ShareTestSupport.h"

#include <cstring>
#include <stdexcept>

#include <SDL.h>
#include <SDL_image.h>

namespace vorna::test {

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vorna-share-XXXXXX").string();
  // mkdtemp creates the folder and replaces the X characters in place, so the buffer must be
  // writable and is the real path afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temp folder");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

ScopedEnv::ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
  // Copied before the variable changes, because the pointer from getenv may not outlive setenv. No
  // old value means the destructor unsets the variable.
  if (const char* old = std::getenv(name)) old_ = old;
  if (value)
    setenv(name, value->c_str(), 1);
  else
    unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
  if (old_)
    setenv(name_.c_str(), old_->c_str(), 1);
  else
    unsetenv(name_.c_str());
}

ImageRGB PatternImage(int width, int height, int seed) {
  ImageRGB image{width, height, {}};
  image.rgb.resize(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // For width 37, the pixel at x 1, y 2 starts at (2 * 37 + 1) * 3 = 225. With seed 5 its
      // bytes are 12, 31 and 17; larger sums wrap at 256.
      std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
      image.rgb[i] = static_cast<std::uint8_t>(x * 7 + seed);
      image.rgb[i + 1] = static_cast<std::uint8_t>(y * 13 + seed);
      image.rgb[i + 2] = static_cast<std::uint8_t>(x * y + 3 * seed);
    }
  return image;
}

std::optional<ImageRGB> ReadPng(const std::filesystem::path& path, bool* hadAlpha) {
  SDL_Surface* loaded = IMG_Load(path.c_str());
  if (!loaded) return std::nullopt;
  // Must be read before the conversion, since RGB24 has no alpha. If loading fails, the caller's
  // flag is left unchanged.
  if (hadAlpha) *hadAlpha = SDL_ISPIXELFORMAT_ALPHA(loaded->format->format);
  SDL_Surface* rgb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB24, 0);
  SDL_FreeSurface(loaded);
  if (!rgb) return std::nullopt;
  ImageRGB image{rgb->w, rgb->h, {}};
  image.rgb.resize(static_cast<std::size_t>(rgb->w) * rgb->h * 3);
  // Copied row by row because the surface's pitch may include padding, while the image's rows
  // follow each other without gaps.
  for (int y = 0; y < rgb->h; ++y)
    std::memcpy(image.rgb.data() + static_cast<std::size_t>(y) * rgb->w * 3,
                static_cast<const std::uint8_t*>(rgb->pixels) + static_cast<std::size_t>(y) * rgb->pitch,
                static_cast<std::size_t>(rgb->w) * 3);
  SDL_FreeSurface(rgb);
  return image;
}

}  // namespace vorna::test
