#pragma once

#include <chrono>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Handle.h"
#include "platform/ui/UIWidget.h"

namespace vorna {

class UIInputField;
class UIScrollView;

// The root of the widgets: a component on the scene object "Canvas" whose subtree holds the
// panels. While it lives it is an overlay of the engine: drawn above the world and offered every
// press before the world's colliders.
//
// Layout is done at a reference size of 1080x1920 and scaled to the screen by
// scale = min(screenWidth / 1080, screenHeight / 1920). The canvas then covers the whole screen, so
// in reference pixels it is 1080 wide and taller on a slim phone (1125x2436: 1080x2339), or
// 1920 high and wider on a squat one. The 1080x1920 design always fits, and widgets anchored to an
// edge follow that edge.
//
// Draw order is tree order: a parent before its children, later siblings on top; only objects
// active in the tree are drawn or pressed. A press on a widget that blocks the pointer (images,
// buttons, text fields, scroll views) is taken; a press on empty canvas falls through to the world.
class UICanvas : public ComponentOf<UICanvas>, public Overlay {
 public:
  static constexpr float kReferenceWidth = 1080;
  static constexpr float kReferenceHeight = 1920;
  // A press on a scroll view that moves this far (reference pixels) becomes a drag of it and no
  // longer clicks what it began on.
  static constexpr float kDragThreshold = 20;
  // For this long after a panel (a child of the canvas) shows or hides, presses reach only the
  // controls of that panel, and a press held on another panel's control is cancelled: the second
  // tap of a quick double tap on a button that hides its panel lands on nothing. A canvas that
  // comes with a scene loaded during play takes no press on any control for as long.
  static constexpr double kPanelSettleSeconds = 0.25;

  UICanvas() = default;
  // A copy is a fresh canvas: presses, focus and registration stay with the original.
  UICanvas(const UICanvas& other);

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

  // Screen pixels per reference pixel.
  float scale() const;
  // The canvas in reference pixels: at least 1080x1920, the screen's shape.
  Vec2 size() const;

  // The canvas at or above an object, or null.
  static UICanvas* Of(const SceneObject* obj);
  // An object's laid-out screen rectangle, or nullopt when it is not drawn (inactive, or not under
  // this canvas). Lays out first.
  std::optional<RectF> ScreenRectOf(const SceneObject* obj);
  // Runs layout and computes every widget's place; drawing and every press do it themselves.
  void Refresh();

  // The text field being edited, or null.
  UIInputField* focusedField() const;
  // Moves the keyboard focus (null: none). The field that loses it ends its editing.
  void SetFocus(UIInputField* field);

  // What the widgets below `panel`, a hidden child of this canvas, draw is made before it shows, a
  // widget at a time on frames with time to spare: texts rasterised (the CJK face a hint needs is
  // opened then too), art drawn, and whatever the renderer makes to draw them at their laid-out
  // places (Renderer::Prepare). The frame that shows the panel draws them from what was made.
  // Nothing is done while the renderer draws no pixels. Pixels are the same either way.
  void PrepareWhileHidden(SceneObject* panel);
  // A widget is prepared only while the frame so far took less than this (seconds of wall time).
  void SetPrepareBudget(double seconds) { prepareBudget_ = seconds; }
  // Panels and widgets still waiting.
  std::size_t preparing() const { return toPrepare_.size() + prepared_.size(); }

  // Overlay
  void Draw(Renderer& renderer) override;
  void Undrawn() override;
  bool OnPointerDown(int id, Vec2 screen) override;
  void OnPointerMove(int id, Vec2 screen) override;
  void OnPointerUp(int id, Vec2 screen) override;
  void OnWheel(Vec2 screen, float dy) override;
  void OnTextInput(std::string_view utf8) override;
  void OnTextEditing(std::string_view utf8, int cursor) override;
  void OnKey(Key key) override;
  double SecondsToNextChange() const override;

 private:
  // x' = sx * x + tx (no rotation in the UI).
  struct Affine {
    float sx = 1, sy = 1, tx = 0, ty = 0;
    RectF Apply(const RectF& r) const;
    // This transform after scaling by (kx, ky) about the point p.
    Affine ScaledAbout(Vec2 p, float kx, float ky) const;
  };
  struct Item {
    Handle<Component> component;
    UIWidget* widget;
    UIFrame frame;
  };
  struct Press {
    int id;
    Vec2 start;
    Vec2 last;
    Handle<Component> target;
    Handle<Component> scroll;
    bool dragging = false;
  };

  struct PanelSeen {
    Handle<SceneObject> panel;
    bool active;
  };
  struct PanelChange {
    Handle<SceneObject> panel;
    double at;
  };

  bool Live() const;
  double Now() const;
  // Notes panels that showed or hid since the last look, and cancels presses they make stale.
  void WatchPanels();
  // Whether a press may reach this control now (see kPanelSettleSeconds).
  bool Reachable(const SceneObject* control) const;
  void Arrange(SceneObject* obj);
  void Visit(SceneObject* obj, const RectF& parentLocal, const Affine& layout, const Affine& visual,
             const UIFrame& inherited, bool root, bool clipSelf);
  SceneObject* HitTest(Vec2 screen) const;
  bool Inside(const SceneObject* obj, Vec2 screen) const;
  void ValidateFocus();
  void DropFocus(bool notify);
  Press* FindPress(int id);
  // The widgets of a hidden panel laid out as if it were shown, the last to draw first.
  std::vector<Item> LayoutHidden(SceneObject* panel);
  // Prepares widgets while this frame leaves time for it (after it was drawn, before present).
  void PrepareSome();

  std::vector<Item> items_;
  std::unordered_map<const SceneObject*, UIFrame> frames_;
  std::vector<Press> presses_;
  Handle<Component> focus_;
  Engine* registeredWith_ = nullptr;
  Registration overlay_;
  std::vector<PanelSeen> panels_;
  std::vector<PanelChange> panelChanges_;
  bool panelsSeen_ = false;
  double settleAllUntil_ = -1;
  // Preparing hidden panels: the panels not yet laid out, then their widgets, last first.
  std::vector<Handle<SceneObject>> toPrepare_;
  std::vector<Item> prepared_;
  SceneObject* layingOutHidden_ = nullptr;
  // A widget is started only on a frame that has used less than this; one can take a few ms (a
  // text that opens the CJK font), so the frame still ends well inside a 60 Hz frame.
  double prepareBudget_ = 0.003;
  std::chrono::steady_clock::time_point frameStart_;
  Registration frameStartHook_, prepareHook_;
};

}  // namespace vorna
