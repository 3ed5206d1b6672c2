#pragma once

#include "board/BoardGeometry.h"
#include "platform/engine/Component.h"

// Widens the camera on screens too narrow for the layout's design width: at start, and again from
// the scene's own size whenever the screen changes size (a resized window, a turned phone).
class SCameraScaler : public vorna::ComponentOf<SCameraScaler> {
 public:
  float devWidth = BoardGeometry::kDesignWidth;

  void Start() override;
  void Update() override;

 private:
  void Fit();
  float _sceneSize = 0;  // the camera's size as the scene set it
  int _fittedWidth = 0, _fittedHeight = 0;
};
