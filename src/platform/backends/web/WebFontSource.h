#pragma once

#include <string>

#include "platform/ui/BundledFontSource.h"

namespace vorna {

// The browser's fonts: the faces the page packs with the game (the Latin face, always there) in
// `folder`, and the others (CJK, symbols, further scripts) fetched from `baseUrl` the first time a
// text needs one, written into the folder and added to the chain when they arrive.
class WebFontSource : public BundledFontSource {
 public:
  WebFontSource(std::string folder, std::string baseUrl);

 protected:
  void Request(const Face& face) override;

 private:
  std::string folder_;
  std::string baseUrl_;
};

}  // namespace vorna
