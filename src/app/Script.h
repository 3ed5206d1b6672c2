#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/engine/Math.h"

namespace vorna {

// One line of a driving script. The text format, one command a line:
//
//   wait N                     N frames (0 or more)
//   wait-seconds S             until S seconds of engine time have passed
//   click PATH                 press and release at the centre of a button or text field (as a
//                              player's tap: just after a panel shows or hides, it reaches only
//                              that panel's controls)
//   type TEXT                  text input; TEXT is the rest of the line after one space
//   press X Y / move X Y       the pointer at a world point (through the main camera)
//   release                    lets the pointer go where it is
//   autoplay-until-game-over   the bot plays the current game to its end
//   screenshot PNG             the next drawn frame as a PNG file
//   dump-tree                  one "tree: " line per active object on stdout
//   quit                       ends the run
//
// A line whose first non-blank character is '#' is a comment; blank lines are skipped. Comments
// are whole lines only: a '#' later in a line is part of it, so it can be typed or be in a name.
// PATH and PNG are the rest of the line with the blanks around it trimmed, so names with spaces
// ("Main Camera") work.
struct ScriptCommand {
  enum class Kind {
    Wait,
    WaitSeconds,
    Click,
    Type,
    Press,
    Move,
    Release,
    AutoplayUntilGameOver,
    Screenshot,
    DumpTree,
    Quit,
  };

  Kind kind = Kind::Quit;
  int line = 0;          // 1-based, for messages
  long long frames = 0;  // wait
  double seconds = 0;    // wait-seconds
  Vec2 world{};          // press, move
  std::string text;      // click: the path; type: the text; screenshot: the file
};

struct ScriptError {
  int line = 0;  // 0: not about one line (the file could not be read)
  std::string reason;
  // "script:12: reason" (or "script: reason" without a line).
  std::string Message() const;
};

// A word from a script as a message may show it: valid UTF-8, control bytes spelt out as \xNN, so
// a broken line cannot garble the terminal that shows the error.
std::string ShownInMessage(std::string_view word);

// Reads a whole script. The first line that is not a valid command is the error.
std::variant<std::vector<ScriptCommand>, ScriptError> ParseScript(std::string_view text);

}  // namespace vorna
