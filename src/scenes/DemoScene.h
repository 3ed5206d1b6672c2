#pragma once

namespace vorna {
class Engine;

// A board with a few blocks and one moving piece: shows the engine drawing and animating before the
// game's own scenes exist.
void BuildDemoScene(Engine& engine);

}  // namespace vorna
