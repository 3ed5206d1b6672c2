#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Engine.h"

// Esc on the desktop (and the back key on a phone): closes the topmost open panel through its own
// close or continue button, or, in a game with no panel open, presses the pause button. Going
// through the buttons keeps each panel's own handler (its log line, its sound) the one place a
// panel closes.
class EscapeKey : public vorna::ComponentOf<EscapeKey>, public vorna::Overlay {
 public:
  EscapeKey() = default;
  EscapeKey(const EscapeKey&) : vorna::ComponentOf<EscapeKey>(), vorna::Overlay() {}
  void Awake() override;
  void OnDestroy() override;
  void OnKey(vorna::Key key) override;

 private:
  vorna::Registration overlay_;
};
