#pragma once

#include <optional>

#include "platform/engine/Math.h"

namespace vorna {

// The platform's text entry: the desktop's input method, a phone's on-screen keyboard. A focused
// text field raises it and lowers it again; what is typed arrives through the engine's input queue.
class TextInput {
 public:
  virtual ~TextInput() = default;
  // False where there is nothing to raise (no display): fields then only take queued text.
  virtual bool Available() const = 0;
  // Raises it; `area` is where the field is on screen, so an input method can put its candidates
  // beside it.
  virtual void Start(std::optional<RectF> area) = 0;
  virtual void Stop() = 0;
  // True while it is raised (a platform may raise it by itself at start-up).
  virtual bool Active() const = 0;
};

}  // namespace vorna
