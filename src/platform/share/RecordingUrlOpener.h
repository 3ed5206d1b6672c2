#pragma once

#include <string>
#include <vector>

#include "platform/share/UrlOpener.h"

namespace vorna {

// Keeps every address it is asked to open, for tests and headless runs.
class RecordingUrlOpener : public UrlOpener {
 public:
  void Open(std::string_view url) override;
  const std::vector<std::string>& Opened() const { return opened_; }

 private:
  std::vector<std::string> opened_;
};

}  // namespace vorna
