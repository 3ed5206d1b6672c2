/*
 * Lays out a tree of scene objects into screen rectangles, draws the widgets on them and routes
 * pointer and keyboard input to them. Refresh rebuilds items_ (draw order) and frames_ (place by
 * object) from the tree; drawing walks items_ forwards and hit testing walks it backwards, so both
 * work from the same layout. A pointer press lives in presses_ from down to up, and either stays
 * with its target or turns into a drag of a scroll view. Widgets, presses and focus are held by
 * handle, because callbacks may change the tree between steps.
 */
#include "platform/ui/UICanvas.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/SceneObject.h"
#include "platform/engine/TextInput.h"
#include "platform/ui/UIInputField.h"
#include "platform/ui/UIRect.h"
#include "platform/ui/UIScrollView.h"

namespace vorna {

namespace {

// Rounds outwards, so a partly covered pixel stays inside the clip: x 10.4 with width 5.2 ends at
// 15.6 and gives x 10, width 6.
RectI PixelRect(const RectF& r) {
  const int x0 = static_cast<int>(std::floor(r.x)), y0 = static_cast<int>(std::floor(r.y));
  const int x1 = static_cast<int>(std::ceil(r.x + r.w)), y1 = static_cast<int>(std::ceil(r.y + r.h));
  return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

// Rectangles that don't meet give a zero size, not a negative one: spans 0..10 and 15..25 give x
// 15, width 0.
RectI Intersect(const RectI& a, const RectI& b) {
  const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

RectF Intersect(const RectF& a, const RectF& b) {
  const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const float x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

bool SameClip(const std::optional<RectI>& a, const std::optional<RectI>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || (a->x == b->x && a->y == b->y && a->w == b->w && a->h == b->h);
}

// Calls fn for each component that is also a widget, skipping destroyed ones. The count is read
// again on every pass, so the loop follows a component list that changes under it.
template <typename Fn>
void ForWidgets(const SceneObject* obj, Fn fn) {
  for (std::size_t i = 0; i < obj->ComponentCount(); ++i) {
    Component* c = obj->GetComponentAt(i);
    if (c->IsDestroyed()) continue;
    if (auto* w = ComponentCast<UIWidget>(c)) fn(c, w);
  }
}

// Looks at the object's own flag only. The tree walks stop at the first object that fails, which
// is what hides everything below it.
bool Drawn(const SceneObject* obj) {
  return !obj->IsDestroyed() && obj->activeSelf();
}

}  // namespace

// --- Transforms -------------------------------------------------------------------------------

RectF UICanvas::Affine::Apply(const RectF& r) const {
  // A negative scale swaps the two edges, so they are sorted and the size is made positive.
  float x0 = sx * r.x + tx, x1 = sx * (r.x + r.w) + tx;
  float y0 = sy * r.y + ty, y1 = sy * (r.y + r.h) + ty;
  return {std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0), std::abs(y1 - y0)};
}

// The point p stays where it was. With sx 0.5, tx 0, p.x 540 and kx 0.9 the result is sx 0.45, tx
// 27, and x 540 still lands on 270.
UICanvas::Affine UICanvas::Affine::ScaledAbout(Vec2 p, float kx, float ky) const {
  // First p + k * (x - p), then this transform.
  return {sx * kx, sy * ky, sx * p.x * (1 - kx) + tx, sy * p.y * (1 - ky) + ty};
}

// --- Lifetime ---------------------------------------------------------------------------------

UICanvas::UICanvas(const UICanvas& other) : ComponentOf<UICanvas>(other), Overlay(other) {}

void UICanvas::Awake() {
  registeredWith_ = engine();
  if (registeredWith_) {
    overlay_ = registeredWith_->AddOverlay(this);
    // Taken from the steady clock, so it is real time, unlike Now(), which is engine time.
    frameStartHook_ =
        registeredWith_->AddFrameHook([this] { frameStart_ = std::chrono::steady_clock::now(); });
    prepareHook_ = registeredWith_->AddBeforePresentHook([this] { PrepareSome(); });
  }
  // Built by a scene load that play asked for (a button, most likely): the finger that asked may
  // still be tapping.
  if (registeredWith_ && registeredWith_->InFrame()) {
    settleAllUntil_ = Now() + kPanelSettleSeconds;
    registeredWith_->KeepAwake(kPanelSettleSeconds);
  }
  // A desktop raises text input by itself at start-up; until a field is focused the keyboard
  // should not be routed through an input method.
  TextInput* keyboard = registeredWith_ ? registeredWith_->textInput() : nullptr;
  // Stops text input only if it is running; a focused field starts it again.
  if (keyboard && keyboard->Available() && keyboard->Active()) keyboard->Stop();
}

void UICanvas::Update() {
  WatchPanels();
}

void UICanvas::OnDestroy() {
  // Focus goes first, while the canvas is still registered. Passing false tells the field not to
  // notify, unlike the other callers of DropFocus.
  DropFocus(false);
  presses_.clear();
  panels_.clear();
  panelChanges_.clear();
  items_.clear();
  // The keys are raw object pointers, so the map must not outlive the tree it was built from.
  frames_.clear();
  overlay_.Reset();
  // From here Live() is false, so a late Refresh leaves the layout empty and new presses are
  // refused.
  registeredWith_ = nullptr;
}

bool UICanvas::Live() const {
  return IsAwake() && !IsDestroyed() && gameObject() && gameObject()->activeInHierarchy() && registeredWith_;
}

float UICanvas::scale() const {
  Engine* e = engine();
  // Before the screen has a size the scale is 1, which also keeps size() from dividing by zero.
  if (!e || e->screenWidth() <= 0 || e->screenHeight() <= 0) return 1;
  return std::min(e->screenWidth() / kReferenceWidth, e->screenHeight() / kReferenceHeight);
}

// The axis that limits the scale gets its reference length and the other gets more: 1536x2048 has
// scale 1.0667 and a size of 1440x1920.
Vec2 UICanvas::size() const {
  Engine* e = engine();
  if (!e) return {kReferenceWidth, kReferenceHeight};
  const float s = scale();
  return {e->screenWidth() / s, e->screenHeight() / s};
}

UICanvas* UICanvas::Of(const SceneObject* obj) {
  for (; obj; obj = obj->parent())
    if (auto* c = obj->GetComponent<UICanvas>()) return c;
  return nullptr;
}

// --- Layout -----------------------------------------------------------------------------------

void UICanvas::Arrange(SceneObject* obj) {
  // The object in layingOutHidden_ passes although it is inactive; inactive objects below it are
  // still skipped. Visit has the same test, so both walks cover the same objects.
  if (obj != layingOutHidden_ && !Drawn(obj)) return;
  // Children are arranged before their parent, so a widget that places its children finds their
  // own contents already arranged.
  for (SceneObject* child : obj->Children()) Arrange(child);
  ForWidgets(obj, [](Component*, UIWidget* w) { w->ArrangeChildren(); });
}

// Carries two transforms down the tree. The layout one holds the objects' scales and gives the
// rectangle for hit testing; the visual one adds each widget's VisualScale and gives the rectangle
// for drawing. A button drawn smaller while pressed therefore keeps its full press area.
void UICanvas::Visit(SceneObject* obj, const RectF& parentLocal, const Affine& layout, const Affine& visual,
                     const UIFrame& inherited, bool root, bool clipSelf) {
  if (obj != layingOutHidden_ && !Drawn(obj)) return;
  // The canvas object ignores its own UIRect and local scale: it fills the screen whatever they
  // say.
  const UIRect* rect = root ? nullptr : obj->GetComponent<UIRect>();
  const RectF local = rect ? rect->Compute(parentLocal) : parentLocal;
  const Vec2 pivot = rect ? rect->pivot : Vec2{0.5f, 0.5f};
  const Vec2 p{local.x + pivot.x * local.w, local.y + pivot.y * local.h};
  const Vec3 s = root ? Vec3::One() : obj->localScale();

  float look = 1;
  Color tint = inherited.tint;
  // All widgets on the object are asked before any frame is stored, since their scales and tints
  // multiply together and apply to the whole subtree.
  ForWidgets(obj, [&](Component*, UIWidget* w) {
    look *= w->VisualScale();
    tint = Multiply(tint, w->SubtreeTint());
  });
  const Affine myLayout = layout.ScaledAbout(p, s.x, s.y);
  const Affine myVisual = visual.ScaledAbout(p, s.x * look, s.y * look);

  UIFrame frame = inherited;
  frame.rect = myLayout.Apply(local);
  frame.visual = myVisual.Apply(local);
  frame.scale = std::abs(myLayout.sy);
  frame.tint = tint;
  // Drawing is clipped to whole pixels of the visual rectangle, presses to the exact layout
  // rectangle. Each is cut by the inherited clip, so nested scroll views only ever narrow it.
  if (clipSelf) {
    RectI pixels = PixelRect(frame.visual);
    frame.clip = frame.clip ? Intersect(*frame.clip, pixels) : pixels;
    frame.hitClip = frame.hitClip ? Intersect(*frame.hitClip, frame.rect) : frame.rect;
  }
  frames_[obj] = frame;

  std::vector<const SceneObject*> clipped;
  ForWidgets(obj, [&](Component* c, UIWidget* w) {
    // Pushed before the children are visited, which puts a parent beneath its children in items_.
    items_.push_back({c->HandleAs<Component>(), w, frame});
    // Runs before the children's rectangles are computed, so what a widget moves here counts in
    // this same layout.
    w->BeforeChildren(local);
    if (const SceneObject* cc = w->ClippedChild()) clipped.push_back(cc);
  });
  // Children get the unscaled local rectangle as their parent; the scale reaches them through the
  // transforms alone.
  for (SceneObject* child : obj->Children()) {
    bool clip = std::find(clipped.begin(), clipped.end(), child) != clipped.end();
    Visit(child, local, myLayout, myVisual, frame, false, clip);
  }
}

// Rebuilds everything from scratch, so iterators into items_ and frames_ don't survive it. A
// widget's Draw must not bring it about, as the drawing loop is walking items_.
void UICanvas::Refresh() {
  items_.clear();
  frames_.clear();
  if (!Live()) return;
  SceneObject* root = gameObject();
  Arrange(root);
  const float k = scale();
  const Vec2 sz = size();
  const Affine screen{k, k, 0, 0};
  UIFrame base;
  // The root rectangle is in reference pixels and starts at the origin; the first transform turns
  // it into screen pixels.
  Visit(root, {0, 0, sz.x, sz.y}, screen, screen, base, true, false);
}

std::optional<RectF> UICanvas::ScreenRectOf(const SceneObject* obj) {
  Refresh();
  auto it = frames_.find(obj);
  if (it == frames_.end()) return std::nullopt;
  // This is the layout rectangle, without any VisualScale.
  return it->second.rect;
}

// --- Drawing ----------------------------------------------------------------------------------

void UICanvas::Draw(Renderer& renderer) {
  Refresh();
  // May end an edit and run its callback, which can remove widgets just laid out. The handle test
  // in the loop below must come before the raw widget pointer is used.
  ValidateFocus();
  std::optional<RectI> current;
  for (Item& item : items_) {
    if (!item.component.get()) continue;
    // The renderer's clip is set only when it differs from the previous item's, and is lifted at
    // the end if one was left on.
    if (!SameClip(current, item.frame.clip)) {
      current = item.frame.clip;
      renderer.SetClip(current);
    }
    item.widget->Draw(renderer, item.frame);
  }
  if (current) renderer.SetClip(std::nullopt);
}

void UICanvas::Undrawn() {
  // A field hidden while it had the keyboard lets go of it in the frame it went, drawn or not.
  ValidateFocus();
}

// --- Pointer ----------------------------------------------------------------------------------

SceneObject* UICanvas::HitTest(Vec2 screen) const {
  // Last drawn is on top, so the first match from the back wins. Uses the layout as it stands:
  // callers run Refresh first.
  for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
    Component* c = it->component.get();
    if (!c || !it->widget->BlocksPointer()) continue;
    const UIFrame& f = it->frame;
    if (Contains(f.rect, screen) && (!f.hitClip || Contains(*f.hitClip, screen))) return c->gameObject();
  }
  return nullptr;
}

bool UICanvas::Inside(const SceneObject* obj, Vec2 screen) const {
  auto it = frames_.find(obj);
  // An object hidden since the press began has no frame, so releasing over its old place counts as
  // outside.
  if (it == frames_.end()) return false;
  const UIFrame& f = it->second;
  return Contains(f.rect, screen) && (!f.hitClip || Contains(*f.hitClip, screen));
}

double UICanvas::Now() const {
  Engine* e = engine();
  return e ? e->time().now : 0;
}

void UICanvas::WatchPanels() {
  if (!Live()) return;
  const double now = Now();
  // The small tolerance lets a change expire on the frame that reaches 0.25 s even if rounding
  // leaves the difference a hair short.
  std::erase_if(panelChanges_, [now](const PanelChange& c) {
    return c.panel.Expired() || now - c.at >= kPanelSettleSeconds - 1e-6;
  });
  std::erase_if(panels_, [](const PanelSeen& p) { return p.panel.Expired(); });
  bool changed = false;
  // Compares each direct child's active flag with the one last seen. The first look only records
  // them; later differences are stamped with the time.
  for (SceneObject* child : gameObject()->Children()) {
    const bool active = Drawn(child);
    auto seen = std::find_if(panels_.begin(), panels_.end(),
                             [child](const PanelSeen& p) { return p.panel.get() == child; });
    if (seen == panels_.end()) {
      panels_.push_back({child->handle(), active});
      // Panels there from the start are no change; one added later that shows at once is.
      if (!panelsSeen_ || !active) continue;
    } else if (seen->active != active) {
      seen->active = active;
    } else {
      continue;
    }
    panelChanges_.push_back({child->handle(), now});
    changed = true;
  }
  panelsSeen_ = true;
  if (!changed) return;
  // The moment is measured in engine time, which stands still while the desktop loop sleeps: keep
  // frames coming until it has passed, or a tap long after would still be refused.
  engine()->KeepAwake(kPanelSettleSeconds);
  // Presses on a panel that just changed are kept, others are cancelled. The handles are emptied
  // before the callback, so a later move or release of that pointer does nothing.
  for (Press& press : presses_) {
    Component* t = press.target.get();
    if (!t || Reachable(t->gameObject())) continue;
    press.target = {};
    press.scroll = {};
    dynamic_cast<UIWidget*>(t)->OnPressCancelled(press.id);
  }
}

// With no recent change every control is reachable. Otherwise the control's panel must be among
// the changed ones: if A hides and B shows at 10.0, only controls on A or B pass until 10.25, and
// a third panel C is refused.
bool UICanvas::Reachable(const SceneObject* control) const {
  if (Now() < settleAllUntil_ - 1e-6) return false;
  if (panelChanges_.empty()) return true;
  const SceneObject* panel = control;
  while (panel && panel->parent() != gameObject()) panel = panel->parent();
  return std::any_of(panelChanges_.begin(), panelChanges_.end(),
                     [panel](const PanelChange& c) { return panel && c.panel.get() == panel; });
}

// The pointer is into presses_ and holds only until a press is added or removed.
UICanvas::Press* UICanvas::FindPress(int id) {
  auto it = std::find_if(presses_.begin(), presses_.end(), [id](const Press& p) { return p.id == id; });
  return it == presses_.end() ? nullptr : &*it;
}

bool UICanvas::OnPointerDown(int id, Vec2 screen) {
  if (!Live() || FindPress(id)) return false;
  // Catches panels switched since the last Update, so that this press is already judged by them.
  WatchPanels();
  Refresh();
  SceneObject* hit = HitTest(screen);
  Press press{id, screen, screen, {}, {}, false};
  bool onFocusedField = false;
  UIInputField* field = focusedField();
  // Climbs from the hit object to the canvas and keeps the nearest widget that wants a press and
  // the nearest scroll view. Both can be set, as for a button in a list; movement decides between
  // them.
  for (SceneObject* o = hit; o; o = o->parent()) {
    ForWidgets(o, [&](Component* c, UIWidget* w) {
      if (!press.target && w->WantsPress()) press.target = c->HandleAs<Component>();
    });
    if (!press.scroll)
      if (auto* sv = o->GetComponent<UIScrollView>()) press.scroll = sv->HandleAs<Component>();
    onFocusedField |= field && o == field->gameObject();
    if (o == gameObject()) break;
  }
  // A press anywhere but on the field being edited ends the editing. Its end callback may change
  // the tree, so everything the press needs is held by handle from here on.
  if (field && !onFocusedField) SetFocus(nullptr);
  // Comes after the focus change, so a press on empty canvas ends the editing and still falls
  // through to the world.
  if (!hit) return false;
  if (Component* t = press.target.get(); t && !Reachable(t->gameObject())) {
    // Still taken, so nothing behind the panels hears it either.
    press.target = {};
    press.scroll = {};
  }
  presses_.push_back(press);
  if (Component* t = press.target.get()) dynamic_cast<UIWidget*>(t)->OnPress(id);
  return true;
}

void UICanvas::OnPointerMove(int id, Vec2 screen) {
  Press* press = FindPress(id);
  if (!press) return;
  Refresh();
  auto* scroll = static_cast<UIScrollView*>(press->scroll.get());
  // Screen pixels per unit inside the scroll view, its own scale included. At 0.5 a drag starts
  // beyond 10 screen pixels, and a finger moving 30 pixels scrolls by 60.
  const float k =
      scroll && frames_.count(scroll->gameObject()) ? frames_[scroll->gameObject()].scale : scale();
  if (!press->dragging && scroll) {
    const float dx = screen.x - press->start.x, dy = screen.y - press->start.y;
    if (std::sqrt(dx * dx + dy * dy) > kDragThreshold * k) {
      press->dragging = true;
      press->last = press->start;  // the content follows the finger from where it went down
      if (Component* t = press->target.get()) dynamic_cast<UIWidget*>(t)->OnPressCancelled(id);
    }
  }
  if (press->dragging) {
    if (scroll) scroll->DragBy((screen.y - press->last.y) / k);
  } else if (Component* t = press->target.get()) {
    press->last = screen;
    dynamic_cast<UIWidget*>(t)->OnPressMoved(id, Inside(t->gameObject(), screen));
    return;
  }
  press->last = screen;
}

void UICanvas::OnPointerUp(int id, Vec2 screen) {
  WatchPanels();
  Press* found = FindPress(id);
  if (!found) return;
  // Copied and removed before the widget is told, so the callback may change presses_ freely.
  Press press = *found;
  std::erase_if(presses_, [id](const Press& p) { return p.id == id; });
  // The target was already cancelled when the drag began, so it gets no release.
  if (press.dragging) return;
  if (Component* t = press.target.get()) {
    Refresh();
    dynamic_cast<UIWidget*>(t)->OnPressReleased(id, Inside(t->gameObject(), screen));
  }
}

void UICanvas::OnWheel(Vec2 screen, float dy) {
  if (!Live()) return;
  Refresh();
  // The nearest scroll view at or above the topmost blocking widget takes the wheel, even when
  // that widget is a button inside it.
  for (SceneObject* o = HitTest(screen); o; o = o->parent()) {
    if (auto* sv = o->GetComponent<UIScrollView>()) {
      sv->Scroll(dy);
      return;
    }
    if (o == gameObject()) return;
  }
}

// --- Keyboard ---------------------------------------------------------------------------------

UIInputField* UICanvas::focusedField() const {
  // The cast holds because SetFocus is the only place that stores a component here, and it takes a
  // UIInputField.
  return static_cast<UIInputField*>(focus_.get());
}

void UICanvas::SetFocus(UIInputField* field) {
  if (field == focusedField()) return;
  // The old field finishes before the new one is stored, so two fields never hold the focus at
  // once.
  DropFocus(true);
  if (!field) return;
  focus_ = field->HandleAs<Component>();
  field->GainFocus();
}

void UICanvas::DropFocus(bool notify) {
  UIInputField* old = focusedField();
  // Cleared before the field is told, so a callback that asks for the focused field finds none.
  focus_ = {};
  if (old) old->LoseFocus(notify);
}

// Run before drawing and before each keyboard event, so text doesn't reach a field that has been
// hidden or destroyed.
void UICanvas::ValidateFocus() {
  UIInputField* field = focusedField();
  if (!field) {
    focus_ = {};
    return;
  }
  if (!Live() || field->IsDestroyed() || !field->gameObject()->activeInHierarchy()) DropFocus(true);
}

void UICanvas::OnTextInput(std::string_view utf8) {
  ValidateFocus();
  if (UIInputField* field = focusedField()) field->InsertText(utf8);
}

void UICanvas::OnTextEditing(std::string_view utf8, int /*cursor*/) {
  ValidateFocus();
  if (UIInputField* field = focusedField()) field->SetComposition(utf8);
}

void UICanvas::OnKey(Key key) {
  ValidateFocus();
  if (UIInputField* field = focusedField()) field->HandleKey(key);
}

double UICanvas::SecondsToNextChange() const {
  // A focused field's caret blinks: the loop sleeps from one blink to the next.
  UIInputField* field = Live() ? focusedField() : nullptr;
  // Negative means the canvas has no timed change to wake the loop for.
  return field ? field->SecondsToNextBlink() : -1;
}

}  // namespace vorna
