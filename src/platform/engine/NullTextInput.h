#pragma once

#include <optional>

#include "platform/engine/TextInput.h"

namespace vorna {

// No keyboard to raise (the core's tests, a platform without one): fields take only the text that
// arrives in the input queue. It notes what was asked of it, so a test can see a field raise and
// lower it.
class NullTextInput : public TextInput {
 public:
  bool Available() const override { return false; }
  void Start(std::optional<RectF> area) override {
    ++starts;
    lastArea = area;
  }
  void Stop() override { ++stops; }
  bool Active() const override { return false; }

  int starts = 0;
  int stops = 0;
  std::optional<RectF> lastArea;
};

}  // namespace vorna
