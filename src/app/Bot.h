#pragma once

#include <cstdint>
#include <optional>

#include "platform/engine/Math.h"

namespace vorna {
class Engine;
}
class SBlockMap;

namespace vorna {

// Plays the game through the real pointer path: presses a resting shape, drags it so that its
// base block lies over the chosen cell, and lets go. Greedy: most lines cleared, then the board
// that leaves the other shapes the most room and the fewest isolated holes.
class Bot {
 public:
  // Plays `games` games, loading "Game" again after each.
  explicit Bot(int games);

  // Called before every frame. False once the last game has ended and been reported.
  bool Tick(Engine& engine);
  int gamesFinished() const { return finished_; }

  // The move the bot would make now, for tests: which shape (child index under the shape holder)
  // and which anchor.
  struct Move {
    int shapeIndex = -1;
    int row = 0, col = 0;
    double value = 0;
  };
  static std::optional<Move> ChooseMove(Engine& engine);
  // How good a board is to be left with (higher is better).
  static double Evaluate(const SBlockMap& map);

 private:
  enum class Phase { Idle, Pressed, Releasing, Waiting, GameOver };
  int games_;
  int finished_ = 0;
  Phase phase_ = Phase::Idle;
  int frames_ = 0;
  double phaseStart_ = 0;  // engine time when the phase began
  Vec3 pressWorld_{};
  Vec3 pointerWorld_{};
};

}  // namespace vorna
