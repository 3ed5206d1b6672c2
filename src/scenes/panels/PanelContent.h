#pragma once

namespace vorna {
class SceneObject;
}

// Each builder puts one panel's content under "Canvas" and adds the panel's component to the
// canvas object (which stays active while panels are hidden, so hidden panels still hear their
// show events). The scenes call them in a fixed order; later panels draw above earlier ones.
namespace panels {

// Scene "Start".
void BuildStartPanel(vorna::SceneObject* canvas);
void BuildSettingsPanel(vorna::SceneObject* canvas);

// Scene "Game".
void BuildGamePanel(vorna::SceneObject* canvas);
void BuildPausePanel(vorna::SceneObject* canvas);
void BuildResultPanel(vorna::SceneObject* canvas);

// Both scenes.
void BuildRankPanel(vorna::SceneObject* canvas);
void BuildNicknamePanel(vorna::SceneObject* canvas);

}  // namespace panels
