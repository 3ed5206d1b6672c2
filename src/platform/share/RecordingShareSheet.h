#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/share/ShareSheet.h"

namespace vorna {

// Keeps a copy of every share request, for tests and headless runs.
class RecordingShareSheet : public ShareSheet {
 public:
  struct Call {
    ImageRGB image;
    std::string text;
  };

  bool Share(const ImageRGB& image, std::string_view text) override;
  const std::vector<Call>& Calls() const { return calls_; }

 private:
  std::vector<Call> calls_;
};

}  // namespace vorna
