#pragma once

#include "platform/share/UrlOpener.h"

namespace vorna {

// SDL_OpenURL: xdg-open on a Linux desktop, the system's handler elsewhere.
class SdlUrlOpener : public UrlOpener {
 public:
  void Open(std::string_view url) override;
};

}  // namespace vorna
