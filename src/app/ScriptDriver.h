#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/Bot.h"
#include "app/Script.h"
#include "platform/engine/Math.h"

namespace vorna {

class Engine;

// Plays a script (see Script.h) against the running game, through the same paths a player's
// input takes: pointer events into the engine's queue, text input to the overlays. Called once
// before every frame; each command that acts takes at least one frame, so the game reacts before
// the next line runs, and observing commands (dump-tree, quit) run without one.
class ScriptDriver {
 public:
  enum class Status { Continue, Done, Failed };

  // The whole file is parsed first: a bad line stops the run before anything happens. The error
  // is the one line to print ("script:12: ...").
  static std::variant<ScriptDriver, std::string> Load(const std::string& path);
  static std::variant<ScriptDriver, std::string> FromText(std::string_view text);

  explicit ScriptDriver(std::vector<ScriptCommand> commands);
  ScriptDriver(ScriptDriver&&) noexcept;
  ScriptDriver& operator=(ScriptDriver&&) noexcept;
  ~ScriptDriver();

  // Before every frame. Continue: run the frame and call again. Done: the script ended or said
  // quit (exit 0). Failed: a line could not run; the message went to the error output (exit 2).
  // Once Done or Failed it stays so.
  Status Tick(Engine& engine);

  // The failure, as printed ("script:12: no active button or field at ..."), empty before one.
  const std::string& error() const { return error_; }
  // The line of the command running now (0 once the script is over).
  int currentLine() const;

  // Where dump-tree lines and the failure go: stdout and stderr unless replaced. Each call gets
  // one whole line without its newline.
  using LineSink = std::function<void(std::string_view)>;
  void SetOutput(LineSink out, LineSink err);

  // Seconds the script needs no frame for: what is left of a wait-seconds under way, else 0. The
  // loop may sleep that long when nothing else moves.
  double SecondsIdle(const Engine& engine) const;
  // True when a line saves a picture of the screen.
  bool WantsPixels() const;

  // The dump-tree lines for the engine's scene as it is now.
  static std::vector<std::string> TreeLines(const Engine& engine);

 private:
  enum class Step { Next, Frame, Fail, Quit };
  struct Capture;
  class PresentHook;

  Step Run(const ScriptCommand& cmd, Engine& engine);
  Step Click(const ScriptCommand& cmd, Engine& engine);
  Step Type(const ScriptCommand& cmd, Engine& engine);
  Step Pointer(const ScriptCommand& cmd, Engine& engine);
  Step Autoplay(Engine& engine);
  Step Screenshot(const ScriptCommand& cmd, Engine& engine);
  Step Fail(std::string reason);

  std::vector<ScriptCommand> commands_;
  std::size_t next_ = 0;
  std::optional<Status> over_;
  std::string error_;
  LineSink out_;
  LineSink err_;

  // State of the command running now; reset when it completes.
  int phase_ = 0;
  long long framesLeft_ = 0;
  double startTime_ = 0;
  Vec2 clickPoint_{};
  std::optional<Bot> bot_;
  std::shared_ptr<Capture> capture_;
  std::unique_ptr<PresentHook> hook_;
};

}  // namespace vorna
