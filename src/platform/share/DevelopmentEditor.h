#pragma once

namespace vorna {

// Whether the game runs inside the development editor on a desktop rather than as the shipped
// game. Off unless something switches it on; sharing, for one, does nothing in the editor.
class DevelopmentEditor {
 public:
  static bool IsRunning();
  static void SetRunning(bool running);

 private:
  static bool running_;
};

}  // namespace vorna
