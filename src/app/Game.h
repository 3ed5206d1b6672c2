#pragma once

#include <memory>
#include <optional>

#include "app/Bot.h"
#include "app/FrameStats.h"
#include "app/Options.h"
#include "app/ScriptDriver.h"
#include "app/ServicesScope.h"
#include "platform/engine/Image.h"
#include "platform/engine/Registration.h"

class OnlineServices;

namespace vorna {

class Engine;
class Platform;

// One run of the game on a platform, stepped by the platform's loop: Start once, then Step once a
// frame for as long as it answers true, then Stop once for the exit code. Nothing here blocks or
// waits: a loop that sleeps while the game is idle asks IdleMs how long it may.
class Game {
 public:
  Game(Platform& platform, Options options);
  ~Game();
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  // Loads the script, brings the platform and every service up and loads the first scene. False
  // when the run cannot start; Stop then gives the exit code.
  bool Start();
  // One frame: the player's input, the bot's or the script's turn, update, and a draw if anything
  // changed. False when the run is over (the player quit, the frames or games are done, the script
  // ended or failed).
  bool Step();
  // Writes the screenshot and the statistics the options asked for; the run's exit code.
  int Stop();

  // How long the loop may sleep before the next Step (0: it may not): nothing moves and no script
  // line needs a frame before then. A headless run never sleeps.
  int IdleMs() const;
  // A window shows at most one frame a refresh, and a frame that drew nothing must not spin the
  // loop either: after every Step the window's loop waits for the next frame's time.
  bool ShouldPaceNextFrame() const;

  Engine* engine() const { return engine_; }
  OnlineServices* online() const { return online_; }
  const Options& options() const { return options_; }
  long long frames() const { return frames_; }
  const FrameStats& stats() const { return stats_; }

 private:
  bool LoadScript();
  void InstallServices();
  bool OpenScreen();
  void StartEngine();
  void Capture();

  Platform& platform_;
  Options options_;
  std::optional<ScriptDriver> script_;
  std::optional<Bot> bot_;
  // Everything installed is taken out again, newest first, when the game goes.
  std::unique_ptr<ServicesScope> installed_;
  Renderer* screen_ = nullptr;
  Engine* engine_ = nullptr;
  OnlineServices* online_ = nullptr;
  Registration capture_;
  FrameStats stats_;
  ImageRGB lastFrame_;
  bool haveFrame_ = false;
  bool captureThisFrame_ = false;
  long long frameLimit_ = -1;
  long long frames_ = 0;
  double lastTick_ = 0;
  int exitCode_ = 0;
  bool started_ = false;
  bool stopped_ = false;
};

}  // namespace vorna
