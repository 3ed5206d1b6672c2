/*
 * Turns Escape or Back into a click on one button under the active canvas. Panels with an entry in
 * the table are tried from the last child back to the first, ending at the first click made;
 * failing that, the pause button is tried.
 */
#include "scenes/EscapeKey.h"

#include <string_view>
#include <utility>

#include "flow/ScenePaths.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/UIButton.h"

namespace {

// Panels that Esc can close, each with the button that closes it.
constexpr std::pair<std::string_view, std::string_view> kClosable[] = {
    {paths::nickname::kRoot, paths::kButtonClose},
    {paths::rank::kRoot, paths::kButtonClose},
    {paths::settings::kRoot, paths::kButtonClose},
    {paths::pause::kRoot, paths::kButtonPlay},
};

constexpr auto kGamePause = paths::Join(paths::game::kRoot, paths::game::kButtonPause);

// False means nothing was clicked: the object or its button is missing, or it is inactive in the
// hierarchy, so the key handler moves on.
bool ClickAt(vorna::SceneObject* root, std::string_view path) {
  vorna::SceneObject* obj = root ? root->Find(path) : nullptr;
  auto* button = obj ? obj->GetComponent<vorna::UIButton>() : nullptr;
  if (!button || !obj->activeInHierarchy()) return false;
  button->Click();
  return true;
}

}  // namespace

void EscapeKey::Awake() {
  overlay_ = engine()->AddOverlay(this);
}

void EscapeKey::OnDestroy() {
  overlay_.Reset();
}

void EscapeKey::OnKey(vorna::Key key) {
  if (key != vorna::Key::Escape && key != vorna::Key::Back) return;
  vorna::SceneObject* canvas = engine()->FindActive(paths::kCanvas);
  if (!canvas) return;
  // The topmost open panel is the last active one among the canvas's children.
  auto children = canvas->Children();
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if (!(*it)->activeSelf()) continue;
    for (auto [panel, button] : kClosable)
      if ((*it)->name() == panel && ClickAt(*it, button)) return;
  }
  // The result panel has no entry in kClosable, so without this return the key would go on to
  // pause.
  if (vorna::SceneObject* result = canvas->FindChild(paths::result::kRoot); result && result->activeSelf())
    return;
  ClickAt(canvas, kGamePause);
}
