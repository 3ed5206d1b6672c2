// The desktop's suites run on the desktop's backends, as the program does: its fonts, transport,
// identifier file and pictures, and SDL's offscreen renderer and keyboard in the harness.
#include <SDL.h>

#include <cstdlib>

#include "platform/backends/desktop/DesktopServices.h"
#include "platform/backends/sdl/SdlRenderer.h"
#include "platform/backends/sdl/SdlTextInput.h"
#include "support/Harness.h"

namespace vorna::test {

namespace {

HarnessBackends::Software OpenSoftware(int width, int height) {
  HarnessBackends::Software software;
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  const bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  std::string err;
  software.renderer = SdlRenderer::CreateOffscreen(width, height, &err);
  if (started) software.close = [] { SDL_QuitSubSystem(SDL_INIT_VIDEO); };
  return software;
}

const bool kInstalled = [] {
  DesktopServices::InstallForProcess();
  HarnessBackends& harness = HarnessBackends::Get();
  harness.openSoftware = OpenSoftware;
  harness.makeKeyboard = [] { return std::make_unique<SdlTextInput>(); };
  return true;
}();

}  // namespace

}  // namespace vorna::test
