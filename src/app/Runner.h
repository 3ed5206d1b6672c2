#pragma once

#include "app/Options.h"

namespace vorna {

// Opens the window (or the offscreen surface), runs the game loop and returns the exit code.
int Run(const Options& options);

}  // namespace vorna
