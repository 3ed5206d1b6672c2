#pragma once

namespace vorna {
class Engine;
}

// The scene "Start": title, best score, start button, leaderboard and settings.
void BuildStartScene(vorna::Engine& engine);
