#include "scenes/panels/PanelContent.h"

// Filled in with the rank and nickname panels.
namespace panels {
void BuildRankPanel(vorna::SceneObject*) {}
void BuildNicknamePanel(vorna::SceneObject*) {}
}  // namespace panels
