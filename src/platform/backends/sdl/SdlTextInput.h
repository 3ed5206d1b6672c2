#pragma once

#include "platform/engine/TextInput.h"

namespace vorna {

// SDL's text input: an input method on the desktop, the on-screen keyboard on a phone. Without SDL's
// video there is nothing to raise.
class SdlTextInput : public TextInput {
 public:
  bool Available() const override;
  void Start(std::optional<RectF> area) override;
  void Stop() override;
  bool Active() const override;
};

}  // namespace vorna
