#pragma once

#include <ctime>
#include <filesystem>
#include <functional>
#include <string_view>

#include "platform/share/ShareSheet.h"

namespace vorna {

// A desktop has no share sheet, so the picture goes to a folder where the player can find it
// (normally the pictures folder): "Vornaline-20261223-101500.png" with the text beside it in
// "Vornaline-20261223-101500.txt". A name already taken by either file gets "-2", "-3", ...
class DesktopShareSheet : public ShareSheet {
 public:
  using Clock = std::function<std::time_t()>;

  explicit DesktopShareSheet(std::filesystem::path folder, Clock clock = {});

  bool Share(const ImageRGB& image, std::string_view text) override;

  const std::filesystem::path& Folder() const { return folder_; }

 private:
  std::filesystem::path FreeStem(std::time_t when) const;

  std::filesystem::path folder_;
  Clock clock_;
};

}  // namespace vorna
