#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/engine/Image.h"

namespace vorna::test {

// A fresh folder under the system's temp folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Sets (or, with nullopt, clears) an environment variable and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// An image whose every pixel differs from its neighbours, so a flipped row or a swapped channel shows.
ImageRGB PatternImage(int width, int height, int seed);

// Reads a PNG back as RGB bytes; nullopt if it cannot be read. `hadAlpha` tells whether the file
// carried an alpha channel.
std::optional<ImageRGB> ReadPng(const std::filesystem::path& path, bool* hadAlpha = nullptr);

}  // namespace vorna::test
