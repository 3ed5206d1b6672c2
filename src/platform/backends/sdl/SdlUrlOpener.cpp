#include "platform/backends/sdl/SdlUrlOpener.h"

#include <string>

#include <SDL.h>

#include "platform/engine/Log.h"

namespace vorna {

void SdlUrlOpener::Open(std::string_view url) {
  // On Linux SDL hands the address to xdg-open and answers 0 even if that is missing, so only
  // SDL's own refusals show up here.
  if (SDL_OpenURL(std::string(url).c_str()) != 0)
    Log::Warning("SdlUrlOpener -> cannot open {0}: {1}", url, SDL_GetError());
}

}  // namespace vorna
