#include "scenes/panels/PanelContent.h"

// Filled in with the start and settings panels.
namespace panels {
void BuildStartPanel(vorna::SceneObject*) {}
void BuildSettingsPanel(vorna::SceneObject*) {}
}  // namespace panels
