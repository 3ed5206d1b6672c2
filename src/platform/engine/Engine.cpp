#include "platform/engine/Engine.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Assert.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Collider.h"
#include "platform/engine/Log.h"
#include "platform/engine/PreparingRenderer.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Sprite.h"

namespace vorna {

namespace {
Engine* g_current = nullptr;
constexpr double kTimeEpsilon = 1e-9;
}  // namespace

Engine::Engine(Renderer* renderer) : renderer_(renderer), recording_(renderer), drawn_(renderer) {
  g_current = this;
}

Engine::~Engine() {
  inFrame_ = true;  // everything below is teardown: nothing is freed while still on the stack
  for (auto& st : tasks_) {
    st->cancelled = true;
    if (st->handle) {
      st->handle.destroy();
      st->handle = {};
    }
  }
  tasks_.clear();
  std::vector<SceneObject*> all;
  for (auto& r : roots_) all.push_back(r.get());
  for (auto* r : all) DestroyTree(r);
  graveyard_.clear();
  componentGraveyard_.clear();
  tweens_.Clear();
  if (g_current == this) g_current = nullptr;
}

Engine* Engine::Current() {
  return g_current;
}

// --- Objects ----------------------------------------------------------------------------------

SceneObject* Engine::CreateObject(std::string name) {
  auto obj = std::make_unique<SceneObject>(std::move(name));
  obj->engine_ = this;
  roots_.push_back(std::move(obj));
  ++treeEpoch_;
  return roots_.back().get();
}

SceneObject* Engine::Instantiate(const SceneObject& tmpl, SceneObject* parent) {
  VORNA_ASSERT(!parent || parent->engine() == this,
               "instantiate under an object of this engine's scene; a template or another engine's object "
               "never runs what is put under it");
  auto copy = tmpl.CloneTree();
  SceneObject* raw = copy.get();
  if (parent) {
    copy->parent_ = parent;
    parent->children_.push_back(std::move(copy));
  } else {
    roots_.push_back(std::move(copy));
  }
  raw->SetEngineRecursive(this);
  ++treeEpoch_;
  AwakeTree(raw);
  return raw;
}

void Engine::AwakeTree(SceneObject* obj) {
  std::vector<Component*> comps;
  for (auto& c : obj->components_) comps.push_back(c.get());
  for (auto* c : comps) ComponentAdded(c);
  for (auto* child : obj->Children()) AwakeTree(child);
}

void Engine::ComponentAdded(Component* comp) {
  if (building_ > 0) {
    pendingAwake_.push_back(comp->HandleAs<Component>());
    return;
  }
  AwakeComponent(comp);
}

void Engine::AwakeComponent(Component* comp) {
  if (comp->destroyed_ || comp->awake_) return;
  comp->awake_ = true;
  pendingStart_.push_back(comp->HandleAs<Component>());
  comp->Awake();
}

void Engine::Destroy(SceneObject* obj) {
  if (obj) destroyAtEndOfFrame_.push_back(obj->handle());
}

void Engine::Destroy(SceneObject* obj, double seconds) {
  if (obj) destroyLater_.emplace_back(time_.now + std::max(0.0, seconds), obj->handle());
}

void Engine::DestroyNow(SceneObject* obj) {
  if (obj) DestroyTree(obj);
}

void Engine::DestroyTree(SceneObject* obj) {
  if (obj->destroyed_) return;
  ++treeEpoch_;
  auto owned = obj->DetachFromParent();
  // Mark the whole tree first so that OnDestroy code sees every part of it as gone.
  std::vector<SceneObject*> order;
  std::vector<SceneObject*> stack{obj};
  while (!stack.empty()) {
    SceneObject* o = stack.back();
    stack.pop_back();
    order.push_back(o);
    o->destroyed_ = true;
    for (auto it = o->children_.rbegin(); it != o->children_.rend(); ++it) stack.push_back(it->get());
  }
  for (SceneObject* o : order) {
    std::vector<Component*> comps;
    for (auto& c : o->components_) comps.push_back(c.get());
    for (Component* c : comps) {
      if (c->destroyed_) continue;
      c->destroyed_ = true;
      if (c->awake_) c->OnDestroy();
      StopTasksOf(c);
      c->life_.reset();
    }
  }
  for (SceneObject* o : order) o->life_.reset();
  if (owned) graveyard_.push_back(std::move(owned));
}

void Engine::DestroyComponentNow(Component* comp) {
  if (!comp || comp->destroyed_) return;
  ++treeEpoch_;
  comp->destroyed_ = true;
  if (comp->awake_) comp->OnDestroy();
  StopTasksOf(comp);
  comp->life_.reset();
  if (SceneObject* o = comp->object_) {
    auto& list = o->components_;
    auto it = std::find_if(list.begin(), list.end(), [comp](auto& c) { return c.get() == comp; });
    if (it != list.end()) {
      componentGraveyard_.push_back(std::move(*it));
      list.erase(it);
    }
  }
}

void Engine::DontDestroyOnLoad(SceneObject* obj) {
  while (obj && obj->parent_) obj = obj->parent_;
  if (obj) obj->keepAcrossLoads_ = true;
}

SceneObject* Engine::FindActive(std::string_view nameOrPath) const {
  // A path may start at any active object: the first object, depth first, whose name is the path's
  // first part and below which the rest of the path leads to an active object.
  auto slash = nameOrPath.find('/');
  std::string_view first = nameOrPath.substr(0, slash);
  std::string_view rest = slash == std::string_view::npos ? std::string_view() : nameOrPath.substr(slash + 1);
  std::vector<SceneObject*> stack;
  for (auto it = roots_.rbegin(); it != roots_.rend(); ++it) stack.push_back(it->get());
  while (!stack.empty()) {
    SceneObject* o = stack.back();
    stack.pop_back();
    if (o->destroyed_ || !o->active_) continue;  // an inactive object hides its subtree
    if (o->name_ == first) {
      SceneObject* found = rest.empty() ? o : o->Find(rest);
      if (found && !found->destroyed_ && found->activeInHierarchy()) return found;
    }
    for (auto it = o->children_.rbegin(); it != o->children_.rend(); ++it) stack.push_back(it->get());
  }
  return nullptr;
}

std::size_t Engine::LiveObjectCount() const {
  std::size_t n = 0;
  std::vector<const SceneObject*> stack;
  for (auto& r : roots_) stack.push_back(r.get());
  while (!stack.empty()) {
    const SceneObject* o = stack.back();
    stack.pop_back();
    ++n;
    for (auto& c : o->children_) stack.push_back(c.get());
  }
  return n;
}

// --- Scenes -----------------------------------------------------------------------------------

void Engine::RegisterScene(std::string name, SceneBuilder builder) {
  scenes_[std::move(name)] = std::move(builder);
}

void Engine::LoadScene(std::string_view name) {
  if (!HasScene(name)) {
    Log::Error("SceneManager -> LoadScene: no scene named \"{0}\"", name);
    return;
  }
  pendingScene_ = std::string(name);
}

void Engine::LoadSceneNow(std::string_view name) {
  if (!HasScene(name)) {
    Log::Error("SceneManager -> LoadScene: no scene named \"{0}\"", name);
    return;
  }
  DoLoadScene(std::string(name));
  if (!inFrame_) PrepareFirstFrame();
}

void Engine::PrepareFirstFrame() {
  // Outside a frame no frame is on screen yet or the last one stays there: what the scene's first
  // frame draws for the first time (text, art, copies at their sizes) is made now rather than in
  // that frame, which then only draws. Nothing is made for a renderer that draws no pixels.
  if (!renderer_->DrawsPixels()) return;
  PreparingRenderer sink(*renderer_);
  DrawWorld(sink);
}

void Engine::DoLoadScene(const std::string& name, bool startNow) {
  std::vector<SceneObject*> doomed;
  for (auto& r : roots_)
    if (!r->keepAcrossLoads_) doomed.push_back(r.get());
  for (SceneObject* r : doomed) DestroyTree(r);
  activeScene_ = name;
  auto builder = scenes_.find(name)->second;  // a copy: a builder may register scenes
  ++building_;
  builder(*this);
  --building_;
  // Every component of the new scene wakes before any of them starts.
  auto waking = std::move(pendingAwake_);
  pendingAwake_.clear();
  for (auto& h : waking)
    if (Component* c = h.get()) AwakeComponent(c);
  if (startNow) StartPending();
}

// --- Lifecycle --------------------------------------------------------------------------------

void Engine::StartPending() {
  // Components kept back under hidden objects stay back until the tree changes: looking at each
  // of them again every frame would find the same.
  if (allKeptBack_ && keptBackEpoch_ == treeEpoch_ && keptBackCount_ == pendingStart_.size()) return;
  bool startedAny = false;
  auto pending = std::move(pendingStart_);
  pendingStart_.clear();
  std::vector<Handle<Component>> later;
  for (auto& h : pending) {
    Component* c = h.get();
    if (!c || c->destroyed_ || c->started_) continue;
    if (!c->object_ || c->object_->destroyed_ || !c->object_->activeInHierarchy()) {
      later.push_back(h);  // starts when its object first becomes active
      continue;
    }
    c->started_ = true;
    ++treeEpoch_;
    startedAny = true;
    c->Start();
  }
  // Components that woke during these Starts wait for the next pass, after the ones kept back.
  later.insert(later.end(), pendingStart_.begin(), pendingStart_.end());
  pendingStart_ = std::move(later);
  // Without a Start no game code ran, so what was seen holds for the tree as it is now.
  allKeptBack_ = !startedAny;
  keptBackEpoch_ = treeEpoch_;
  keptBackCount_ = pendingStart_.size();
}

void Engine::CollectActive(SceneObject* obj, std::vector<SceneObject*>& out) const {
  if (obj->destroyed_ || !obj->active_) return;
  out.push_back(obj);
  for (auto& c : obj->children_) CollectActive(c.get(), out);
}

const Engine::Walk& Engine::CurrentWalk() {
  if (walk_.built && walk_.epoch == treeEpoch_) return walk_;
  std::vector<SceneObject*> active;
  for (auto& r : roots_) CollectActive(r.get(), active);
  walk_.started.clear();
  walk_.sprites.clear();
  for (SceneObject* o : active)
    for (auto& c : o->components_) {
      if (c->started_ && !c->destroyed_) walk_.started.push_back(c.get());
      if (auto* s = ComponentCast<SpriteRenderer>(c.get())) walk_.sprites.push_back(s);
    }
  walk_.epoch = treeEpoch_;
  walk_.built = true;
  return walk_;
}

void Engine::UpdateAll() {
  // A copy, as an Update may change the tree. Raw pointers are safe: nothing destroyed is freed
  // before the frame ends. While the tree stays as it was, every object in the list is active.
  const std::vector<Component*> comps = CurrentWalk().started;
  const std::uint64_t epoch = treeEpoch_;
  for (Component* c : comps) {
    if (c->destroyed_ || (treeEpoch_ != epoch && !c->object_->activeInHierarchy())) continue;
    c->Update();
  }
}

// --- Tasks ------------------------------------------------------------------------------------

TaskRef Engine::StartTask(Component* owner, FrameTask task) {
  auto st = std::make_shared<TaskState>();
  st->handle = task.Release();
  if (!st->handle) return TaskRef();
  st->handle.promise().state = st.get();
  st->owner = owner;
  st->engine = this;
  tasks_.push_back(st);
  ResumeTask(st);
  return TaskRef(st);
}

void Engine::ResumeTask(const std::shared_ptr<TaskState>& st) {
  if (st->done || st->cancelled || st->running || !st->handle) return;
  st->running = true;
  st->wait = WaitKind::None;
  st->until = nullptr;
  st->handle.resume();
  st->running = false;
  if (st->cancelled && st->handle) {
    // The owner died while this task ran; now that it is suspended its frame can go.
    st->handle.destroy();
    st->handle = {};
  }
}

void Engine::StopTasksOf(const Component* owner) {
  auto snapshot = tasks_;
  for (auto& st : snapshot) {
    if (st->owner != owner || st->done || st->cancelled) continue;
    st->cancelled = true;
    if (!st->running && st->handle) {
      st->handle.destroy();
      st->handle = {};
    }
  }
}

std::size_t Engine::TaskCount() const {
  return static_cast<std::size_t>(
      std::count_if(tasks_.begin(), tasks_.end(), [](auto& st) { return !st->done && !st->cancelled; }));
}

bool Engine::TaskReady(const TaskState& st, TaskPhase phase) const {
  switch (st.wait) {
    case WaitKind::NextFrame:
      return phase == TaskPhase::Normal && time_.frame > st.waitFrame;
    case WaitKind::Seconds:
      return phase == TaskPhase::Normal && time_.frame > st.waitFrame &&
             time_.now + kTimeEpsilon >= st.wakeAt;
    case WaitKind::EndOfFrame:
      return phase == TaskPhase::EndOfFrame && st.waitPass < taskPass_;
    case WaitKind::Until:
    case WaitKind::Outside:
      return phase == TaskPhase::Normal && st.waitPass < taskPass_ && st.until && st.until();
    case WaitKind::Snooze:
      return phase == TaskPhase::Normal && time_.frame > st.waitFrame &&
             time_.wall + kTimeEpsilon >= st.wakeAt;
    case WaitKind::Task: {
      auto other = st.awaited.lock();
      return !other || other->done || other->cancelled;
    }
    case WaitKind::None:
      return false;
  }
  return false;
}

void Engine::RunTasks(TaskPhase phase) {
  ++taskPass_;
  // The first sweep resumes whatever is due; further sweeps only resume tasks that wait for
  // another task which ended in the meantime, so a parent goes on in the frame its child ends.
  for (int sweep = 0; sweep < 64; ++sweep) {
    bool resumed = false;
    auto snapshot = tasks_;
    for (auto& st : snapshot) {
      if (st->done || st->cancelled || st->running) continue;
      if (sweep > 0 && st->wait != WaitKind::Task) continue;
      if (!TaskReady(*st, phase)) continue;
      ResumeTask(st);
      resumed = true;
    }
    if (!resumed) break;
  }
  std::erase_if(tasks_, [](const std::shared_ptr<TaskState>& st) {
    if (st->running || !(st->done || st->cancelled)) return false;
    if (st->handle) {
      st->handle.destroy();
      st->handle = {};
    }
    return true;
  });
}

// --- Input ------------------------------------------------------------------------------------

bool Engine::PointerHeld(int id) const {
  return std::any_of(drags_.begin(), drags_.end(), [id](const Drag& d) { return d.id == id; });
}

std::optional<Vec2> Engine::PointerPosition(int id) const {
  for (auto& d : drags_)
    if (d.id == id) return d.screen;
  return std::nullopt;
}

Registration Engine::AddOverlay(Overlay* overlay) {
  if (std::find(overlays_.begin(), overlays_.end(), overlay) == overlays_.end()) overlays_.push_back(overlay);
  return WhileAlive([this, overlay] { RemoveOverlay(overlay); });
}

void Engine::RemoveOverlay(Overlay* overlay) {
  std::erase(overlays_, overlay);
}

SceneObject* Engine::HitTest(Vec2 screen) const {
  Camera* cam = mainCamera();
  if (!cam) return nullptr;
  Vec3 world = cam->ScreenToWorldPoint(screen);
  std::vector<SceneObject*> active;
  for (auto& r : roots_) CollectActive(r.get(), active);
  SceneObject* best = nullptr;
  float bestZ = 0;
  for (SceneObject* o : active) {
    auto* col = o->GetComponent<BoxCollider>();
    if (!col || !col->Contains(world)) continue;
    float z = o->position().z;
    // Nearer the camera (smaller z) wins; on a tie the one later in the tree, drawn on top.
    if (!best || z <= bestZ) {
      best = o;
      bestZ = z;
    }
  }
  return best;
}

namespace {
template <typename Fn>
void ForPointerHandlers(SceneObject* obj, Fn fn) {
  std::vector<Handle<Component>> comps;
  for (std::size_t i = 0; i < obj->ComponentCount(); ++i)
    if (ComponentCast<PointerHandler>(obj->GetComponentAt(i)))
      comps.push_back(obj->GetComponentAt(i)->HandleAs<Component>());
  for (auto& h : comps)
    if (Component* c = h.get(); c && !c->IsDestroyed()) fn(*ComponentCast<PointerHandler>(c));
}
}  // namespace

void Engine::DispatchTyping() {
  auto events = std::move(input_);
  input_.clear();
  for (InputEvent& ev : events) {
    if (auto* p = std::get_if<PointerEvent>(&ev)) {
      pointerQueue_.push_back(*p);
      continue;
    }
    // Over a copy of the list: a handler may add or remove overlays.
    for (auto* o : std::vector<Overlay*>(overlays_)) {
      if (auto* k = std::get_if<KeyEvent>(&ev))
        o->OnKey(k->key);
      else if (auto* t = std::get_if<TextEvent>(&ev))
        o->OnTextInput(t->utf8);
      else if (auto* c = std::get_if<TextEditingEvent>(&ev))
        o->OnTextEditing(c->utf8, c->cursor);
      else if (auto* w = std::get_if<WheelEvent>(&ev))
        o->OnWheel(w->screen, w->dy);
    }
  }
}

void Engine::DispatchPointers() {
  auto events = std::move(pointerQueue_);
  pointerQueue_.clear();
  for (const PointerEvent& ev : events) {
    auto it = std::find_if(drags_.begin(), drags_.end(), [&](const Drag& d) { return d.id == ev.id; });
    switch (ev.phase) {
      case PointerPhase::Down: {
        if (it != drags_.end()) break;  // already down: a duplicate press changes nothing
        Drag drag{ev.id, ev.screen, {}, false};
        for (auto o = overlays_.rbegin(); o != overlays_.rend(); ++o)
          if ((*o)->OnPointerDown(ev.id, ev.screen)) {
            drag.overlay = true;
            break;
          }
        SceneObject* hit = drag.overlay ? nullptr : HitTest(ev.screen);
        if (hit) drag.owner = hit->handle();
        drags_.push_back(drag);
        if (hit) ForPointerHandlers(hit, [&](PointerHandler& h) { h.OnPointerDown(ev.screen); });
        break;
      }
      case PointerPhase::Move:
        if (it == drags_.end()) break;
        it->screen = ev.screen;
        if (it->overlay)
          for (auto* o : std::vector<Overlay*>(overlays_)) o->OnPointerMove(ev.id, ev.screen);
        break;
      case PointerPhase::Up: {
        if (it == drags_.end()) break;
        Drag drag = *it;
        drags_.erase(it);
        drag.screen = ev.screen;
        if (drag.overlay) {
          for (auto* o : std::vector<Overlay*>(overlays_)) o->OnPointerUp(ev.id, ev.screen);
        } else if (SceneObject* owner = drag.owner.get()) {
          ForPointerHandlers(owner, [&](PointerHandler& h) { h.OnPointerUp(ev.screen); });
        }
        break;
      }
    }
  }
  auto held = drags_;
  for (const Drag& d : held) {
    if (d.overlay) continue;
    if (SceneObject* owner = d.owner.get())
      ForPointerHandlers(owner, [&](PointerHandler& h) { h.OnPointerDrag(d.screen); });
  }
}

// --- Drawing ----------------------------------------------------------------------------------

Camera* Engine::mainCamera() const {
  return mainCamera_.get();
}
void Engine::SetMainCamera(Camera* cam) {
  mainCamera_ = cam ? cam->HandleAs<Camera>() : Handle<Camera>();
}

const std::vector<SpriteRenderer*>& Engine::SortedSprites() {
  const std::vector<SpriteRenderer*>& all = CurrentWalk().sprites;
  bool same = true;
  std::size_t n = 0;
  for (SpriteRenderer* s : all) {
    if (s->IsDestroyed() || !s->texture()) continue;
    if (same && (n >= unsorted_.size() || unsorted_[n] != s || unsortedOrders_[n] != s->sortingOrder()))
      same = false;
    ++n;
  }
  if (same && n == unsorted_.size()) return sorted_;
  unsorted_.clear();
  unsortedOrders_.clear();
  for (SpriteRenderer* s : all)
    if (!s->IsDestroyed() && s->texture()) {
      unsorted_.push_back(s);
      unsortedOrders_.push_back(s->sortingOrder());
    }
  sorted_ = unsorted_;
  std::stable_sort(sorted_.begin(), sorted_.end(),
                   [](auto* a, auto* b) { return a->sortingOrder() < b->sortingOrder(); });
  return sorted_;
}

void Engine::DrawWorld(Renderer& out) {
  out.Clear(clearColor);
  Camera* cam = mainCamera();
  if (cam) {
    const std::vector<SpriteRenderer*> sprites = SortedSprites();
    const float ppu = cam->PixelsPerUnit();
    for (SpriteRenderer* s : sprites) {
      Color c = s->color();
      if (c.a <= 0) continue;
      Vec3 pos = s->gameObject()->position();
      Vec3 scale = s->gameObject()->lossyScale();
      float w = s->size().x * std::abs(scale.x) * ppu;
      float h = s->size().y * std::abs(scale.y) * ppu;
      Vec2 center = cam->WorldToScreenPoint(pos);
      out.DrawTexture(*s->texture(), {center.x - w / 2, center.y - h / 2, w, h}, c);
    }
  }
  for (auto* o : std::vector<Overlay*>(overlays_)) o->Draw(out);
}

void Engine::DrawIfChanged() {
  if (renderer_->Unseen()) {
    // Nothing reaches a screen, so the scene is not walked to find out what changed: a headless
    // game spends its time playing. A capture that starts drawing records the frame it reads.
    drawnThisFrame_ = false;
    for (auto* o : std::vector<Overlay*>(overlays_)) o->Undrawn();
    return;
  }
  recording_.Reset();
  DrawWorld(recording_);
  drawnThisFrame_ = redraw_ || !recording_.SameAs(drawn_);
  if (!drawnThisFrame_) return;
  const bool previousShown = !redraw_;  // a redraw is asked for when the shown pixels were lost
  redraw_ = false;
  layer_.Draw(recording_, drawn_, *renderer_, previousShown);
  drawn_ = recording_;
}

bool Engine::ReadFrame(const RectI& rect, ImageRGB& out) {
  const bool startsKeeping = renderer_->PreparePixels();
  if (startsKeeping || (!drawnThisFrame_ && !renderer_->KeepsFrame())) {
    // A recording replays only in the frame it was made in (its textures may be gone since), and
    // one made while the renderer drew nothing lacks what widgets leave out then (text).
    if (startsKeeping || !inFrame_) {
      recording_.Reset();
      DrawWorld(recording_);
      drawn_ = recording_;
    }
    recording_.ReplayInto(*renderer_);
    drawnThisFrame_ = true;
  }
  return renderer_->ReadPixels(rect, out);
}

// --- The frame --------------------------------------------------------------------------------

Registration Engine::WhileAlive(std::function<void()> remove) {
  return Registration([alive = std::weak_ptr<int>(alive_), remove = std::move(remove)] {
    if (!alive.expired()) remove();
  });
}

Registration Engine::AddFrameHook(std::function<void()> hook) {
  const int id = nextHookId_++;
  frameHooks_.emplace_back(id, std::move(hook));
  return WhileAlive([this, id] { std::erase_if(frameHooks_, [id](auto& h) { return h.first == id; }); });
}

Registration Engine::AddBeforePresentHook(std::function<void()> hook) {
  const int id = nextHookId_++;
  beforePresentHooks_.emplace_back(id, std::move(hook));
  return WhileAlive(
      [this, id] { std::erase_if(beforePresentHooks_, [id](auto& h) { return h.first == id; }); });
}

void Engine::ProcessDestroys() {
  auto now = std::move(destroyAtEndOfFrame_);
  destroyAtEndOfFrame_.clear();
  for (auto& h : now)
    if (SceneObject* o = h.get()) DestroyTree(o);
  std::vector<Handle<SceneObject>> due;
  std::erase_if(destroyLater_, [&](auto& entry) {
    if (entry.second.Expired()) return true;
    if (time_.now + kTimeEpsilon < entry.first) return false;
    due.push_back(entry.second);
    return true;
  });
  for (auto& h : due)
    if (SceneObject* o = h.get()) DestroyTree(o);
}

void Engine::Frame(float realDelta) {
  // What was typed belongs to the frame the player saw while typing: a field's caret restarts its
  // blink from that frame's time, and a panel a key opens is not one built by play.
  DispatchTyping();
  inFrame_ = true;
  ++time_.frame;
  if (fixedStep_ > 0) {
    time_.delta = fixedStep_;
    time_.now = static_cast<double>(time_.frame) * fixedStep_;
    time_.wall = time_.now;
  } else {
    time_.wall += std::max(realDelta, 0.0f);
    // A long stall (a dragged window, a debugger) must not turn into one giant step.
    time_.delta = std::clamp(realDelta, 0.0f, 0.1f);
    time_.now += time_.delta;
  }

  // A scene loaded at the end of the last frame starts here, before any input reaches it.
  if (startsDue_) {
    startsDue_ = false;
    StartPending();
  }
  DispatchPointers();
  StartPending();
  UpdateAll();
  for (auto& hook : std::vector<std::pair<int, std::function<void()>>>(frameHooks_)) hook.second();
  RunTasks(TaskPhase::Normal);
  tweens_.Advance(time_.delta);
  DrawIfChanged();
  RunTasks(TaskPhase::EndOfFrame);
  for (auto& hook : std::vector<std::pair<int, std::function<void()>>>(beforePresentHooks_)) hook.second();
  if (drawnThisFrame_) {
    renderer_->Present();
    ++framesDrawn_;
  }
  ProcessDestroys();
  if (pendingScene_) {
    std::string name = std::move(*pendingScene_);
    pendingScene_.reset();
    // The frame that loads a scene has already drawn: building it here and starting it at the
    // next frame's beginning splits the work of a big scene over two frames.
    DoLoadScene(name, false);
    startsDue_ = true;
  }
  graveyard_.clear();
  componentGraveyard_.clear();
  inFrame_ = false;
}

bool Engine::WantsFrames() const {
  return !WhyAwake().empty();
}

std::string Engine::WhyAwake() const {
  if (tweens_.ActiveCount() > 0) return "animations";
  const bool pointerQueued = std::any_of(input_.begin(), input_.end(), [](const InputEvent& ev) {
    return std::holds_alternative<PointerEvent>(ev);
  });
  if (!drags_.empty() || !pointerQueue_.empty() || pointerQueued) return "pointer";
  if (!input_.empty()) return "input";
  if (!destroyAtEndOfFrame_.empty() || !destroyLater_.empty()) return "pending destruction";
  if (pendingScene_) return "scene load";
  // Components under hidden objects start when something shows them; that something wakes the loop.
  for (auto& h : pendingStart_)
    if (Component* c = h.get(); c && !c->destroyed_ && c->object_ && c->object_->activeInHierarchy())
      return "components to start";
  if (time_.now < keepAwakeUntil_) return "kept awake";
  for (auto& st : tasks_) {
    if (st->done || st->cancelled) continue;
    // These wake the loop from outside: the sockets of a transfer, or the sleep's own timeout.
    if (st->wait == WaitKind::Outside && !(st->until && st->until())) continue;
    if (st->wait == WaitKind::Snooze && time_.wall + kTimeEpsilon < st->wakeAt) continue;
    if (st->wait != WaitKind::Task && st->wait != WaitKind::None)
      return "frame task of " +
             (st->owner && st->owner->gameObject() ? st->owner->gameObject()->name() : std::string("?"));
  }
  for (auto* o : overlays_)
    if (o->Animating()) return "overlay";
  for (auto* o : overlays_)
    if (const double s = o->SecondsToNextChange(); s >= 0 && s <= kTimeEpsilon) return "overlay change due";
  return "";
}

double Engine::SecondsToNextSnooze() const {
  double next = -1;
  for (auto& st : tasks_) {
    if (st->done || st->cancelled || st->wait != WaitKind::Snooze) continue;
    const double left = std::max(st->wakeAt - time_.wall, 0.0);
    if (next < 0 || left < next) next = left;
  }
  for (auto* o : overlays_)
    if (const double left = o->SecondsToNextChange(); left >= 0 && (next < 0 || left < next)) next = left;
  return next;
}

void Engine::KeepAwake(double seconds) {
  keepAwakeUntil_ = std::max(keepAwakeUntil_, time_.now + seconds);
}

}  // namespace vorna
