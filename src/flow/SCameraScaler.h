#pragma once

#include "platform/engine/Component.h"

// Widens the camera on screens too narrow for the layout's design width, once, at start.
class SCameraScaler : public vorna::ComponentOf<SCameraScaler> {
 public:
  float devWidth = 6.4f;

  void Start() override;
};
