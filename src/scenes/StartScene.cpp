/*
 * Builds a scene directly in code, as a camera, an audio object and one canvas shared by three
 * panels. It returns nothing; what it makes is created through the engine passed in.
 */
#include "scenes/StartScene.h"

#include "board/BoardGeometry.h"
#include "flow/SAudioManager.h"
#include "flow/SCameraScaler.h"
#include "flow/ScenePaths.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "scenes/EscapeKey.h"
#include "scenes/GameScene.h"
#include "scenes/clips/GameClips.h"
#include "scenes/panels/PanelContent.h"
#include "scenes/ui/UiKit.h"

void BuildStartScene(vorna::Engine& engine) {
  engine.clearColor = {0.055f, 0.063f, 0.10f, 1.0f};
  vorna::SceneObject* cam = engine.CreateObject(paths::world::kMainCamera);
  cam->AddComponent<vorna::Camera>(BoardGeometry::kCameraHalfHeight);
  // Both the half height above and this width come from BoardGeometry, so the framing follows the
  // board's constants.
  cam->AddComponent<SCameraScaler>()->devWidth = BoardGeometry::kDesignWidth;

  // The run's music player: persistent, and a copy that comes with a later visit removes itself.
  vorna::SceneObject* audio = engine.CreateObject(paths::world::kAudioManager);
  audio->AddComponent<SAudioManager>()->audioClipList = vorna::GameClips::All();

  vorna::SceneObject* canvas = ui::MakeCanvas(engine);
  panels::BuildStartPanel(canvas);
  panels::BuildSettingsPanel(canvas);
  panels::BuildRankPanel(canvas);
  // Sits on the canvas object itself, added once the three panels are built.
  canvas->AddComponent<EscapeKey>();
}
