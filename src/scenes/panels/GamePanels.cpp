#include "scenes/panels/PanelContent.h"

// Filled in with the HUD, pause and result panels.
namespace panels {
void BuildGamePanel(vorna::SceneObject*) {}
void BuildPausePanel(vorna::SceneObject*) {}
void BuildResultPanel(vorna::SceneObject*) {}
}  // namespace panels
