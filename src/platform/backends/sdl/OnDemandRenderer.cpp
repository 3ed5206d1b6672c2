#include "platform/backends/sdl/OnDemandRenderer.h"

#include "platform/engine/Log.h"

namespace vorna {

bool OnDemandRenderer::PreparePixels() {
  if (real_ || failed_) return false;
  std::string error;
  real_ = SdlRenderer::CreateOffscreen(w_, h_, &error);
  if (!real_) {
    failed_ = true;  // reading then fails as it would on a renderer that keeps no pixels
    Log::Error("cannot open the offscreen surface: {0}", error);
    return false;
  }
  return true;
}

}  // namespace vorna
