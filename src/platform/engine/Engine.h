#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/DrawList.h"
#include "platform/engine/FrameTask.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Input.h"
#include "platform/engine/Math.h"
#include "platform/engine/Registration.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/StaticLayer.h"
#include "platform/engine/Tween.h"

namespace vorna {

class SceneObject;
class Component;
class Camera;
class SpriteRenderer;

// Frame clock. Headless runs use a fixed step so a run is a pure function of its seed and input.
struct Time {
  float delta = 0;      // seconds since the previous frame
  double now = 0;       // engine clock, seconds since start
  long long frame = 0;  // frames begun so far
  double wall = 0;      // like now, but a long stall between frames counts in full
};

class TextInput;

// Something drawn above the world and offered pointer presses before the world's colliders
// (the widget canvas).
class Overlay {
 public:
  virtual ~Overlay() = default;
  virtual void Draw(Renderer&) {}
  // In place of Draw in a frame nobody draws (a run without pixels): what a draw would also have
  // settled besides the picture.
  virtual void Undrawn() {}
  // Return true to take the press: the world then never sees that pointer until it goes up.
  virtual bool OnPointerDown(int /*id*/, Vec2 /*screen*/) { return false; }
  virtual void OnPointerMove(int /*id*/, Vec2 /*screen*/) {}
  virtual void OnPointerUp(int /*id*/, Vec2 /*screen*/) {}
  virtual void OnWheel(Vec2 /*screen*/, float /*dy*/) {}
  virtual void OnTextInput(std::string_view /*utf8*/) {}
  virtual void OnTextEditing(std::string_view /*utf8*/, int /*cursor*/) {}
  virtual void OnKey(Key /*key*/) {}
  // True while it has something moving and wants frames.
  virtual bool Animating() const { return false; }
  // Seconds of wall time until it looks different by itself while not animating (a caret's next
  // blink), 0 if that is due, negative if it never does. The loop sleeps until then.
  virtual double SecondsToNextChange() const { return -1; }
};

class Engine {
 public:
  explicit Engine(Renderer* renderer);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The engine of this process (the last one constructed that still lives), or null.
  static Engine* Current();

  // --- Time ---
  const Time& time() const { return time_; }
  // Every frame advances the clock by exactly `step` seconds (headless); 0 means real time.
  void SetFixedStep(float step) { fixedStep_ = step; }
  float fixedStep() const { return fixedStep_; }

  // --- Objects ---
  // A new root object of the current scene.
  SceneObject* CreateObject(std::string name);
  // Copies a template (or any tree) under `parent` (nullptr: as a root). The copy's components
  // wake at once (or with the scene, while one is being built).
  SceneObject* Instantiate(const SceneObject& tmpl, SceneObject* parent);
  // Removal at the end of this frame, after `seconds`, or at once. Removal runs OnDestroy, ends
  // the object's frame tasks and kills animations that target it or its children.
  void Destroy(SceneObject* obj);
  void Destroy(SceneObject* obj, double seconds);
  void DestroyNow(SceneObject* obj);
  void DestroyComponentNow(Component* comp);
  // Marks a root object (or the root above an object) to survive scene loads.
  void DontDestroyOnLoad(SceneObject* obj);
  const std::vector<std::unique_ptr<SceneObject>>& roots() const { return roots_; }
  // An active object found by name anywhere, or by a slash-separated path that may start at any
  // active object ("Holders/BlockHolders", "Scroll View/Viewport/Content").
  SceneObject* FindActive(std::string_view nameOrPath) const;
  std::size_t LiveObjectCount() const;

  // --- Scenes ---
  using SceneBuilder = std::function<void(Engine&)>;
  void RegisterScene(std::string name, SceneBuilder builder);
  // Takes effect at the end of the frame. An unknown name is logged and changes nothing.
  void LoadScene(std::string_view name);
  // Loads at once (program start-up and tests); same rules otherwise. Outside a frame, what the
  // first frame of the scene will draw is prepared too (Renderer::Prepare).
  void LoadSceneNow(std::string_view name);
  const std::string& activeScene() const { return activeScene_; }
  bool HasScene(std::string_view name) const { return scenes_.count(std::string(name)) > 0; }

  // --- Tasks and animations ---
  TaskRef StartTask(Component* owner, FrameTask task);
  void StopTasksOf(const Component* owner);
  std::size_t TaskCount() const;
  TweenRunner& tweens() { return tweens_; }

  // --- Input ---
  // Queues input for the next frame. Keys, text and the wheel reach the overlays as the frame
  // begins, before its clock moves; pointer events go through the pointer dispatch.
  void PushInput(InputEvent ev) { input_.push_back(std::move(ev)); }
  void PushPointer(PointerEvent ev) { input_.push_back(ev); }
  bool PointerHeld(int id) const;
  std::optional<Vec2> PointerPosition(int id) const;
  // Puts `overlay` on top of the others until the returned registration goes (adding one already
  // there keeps its place).
  Registration AddOverlay(Overlay* overlay);
  const std::vector<Overlay*>& overlays() const { return overlays_; }
  // The platform's keyboard for text fields, or null (nothing to raise).
  void SetTextInput(TextInput* textInput) { textInput_ = textInput; }
  TextInput* textInput() const { return textInput_; }

  // --- Rendering ---
  Renderer& renderer() { return *renderer_; }
  int screenWidth() const { return renderer_->width(); }
  int screenHeight() const { return renderer_->height(); }
  Color clearColor{0.07f, 0.08f, 0.12f, 1.0f};
  Camera* mainCamera() const;
  void SetMainCamera(Camera* cam);

  // Work done every frame before frame tasks run (polling the network, say), for as long as the
  // returned registration lives.
  Registration AddFrameHook(std::function<void()> hook);
  // Work done after the frame is drawn and before it is presented (screen captures), likewise.
  Registration AddBeforePresentHook(std::function<void()> hook);

  // --- The frame ---
  // One whole frame: input dispatch, Start/Update, tasks, animations, draw, end-of-frame tasks,
  // present, deferred destruction, scene load. `realDelta` is used when no fixed step is set.
  void Frame(float realDelta = 0);
  // True when the next frame could change something without new input (the desktop loop sleeps
  // otherwise).
  bool WantsFrames() const;
  // What keeps the engine awake ("" when nothing does), for diagnosing a loop that never sleeps.
  std::string WhyAwake() const;
  // Seconds until the earliest Snooze ends or an overlay changes by itself (0 if one is due), or a
  // negative number if none waits: the longest the desktop loop may sleep.
  double SecondsToNextSnooze() const;
  // Asks for frames for the next `seconds` even if nothing else moves (blinking caret).
  void KeepAwake(double seconds);
  // True while a frame runs (a scene loaded by play is built inside one; LoadSceneNow is not).
  bool InFrame() const { return inFrame_; }

  // A frame whose drawing is the same as the last drawn frame's is neither drawn nor presented; on
  // a renderer nobody sees (Renderer::Unseen) no frame is drawn, nor walked to find out.
  bool lastFrameDrawn() const { return drawnThisFrame_; }
  long long framesDrawn() const { return framesDrawn_; }
  // The next frame is drawn even if nothing changed (the window was exposed or resized).
  void RequestRedraw() { redraw_ = true; }
  // Reads pixels of the current frame (from a before-present hook or an end-of-frame task),
  // drawing it first when it was skipped and the renderer kept nothing.
  bool ReadFrame(const RectI& rect, ImageRGB& out);

 private:
  friend class SceneObject;
  friend class Component;
  friend struct NextFrame;
  friend struct WaitSeconds;
  friend struct EndOfFrame;
  friend struct WaitUntil;
  friend struct WaitOutside;
  friend struct Snooze;
  friend class TaskRef;

  enum class TaskPhase { Normal, EndOfFrame };

  void ComponentAdded(Component* comp);
  void AwakeTree(SceneObject* obj);
  void AwakeComponent(Component* comp);
  void StartPending();
  void UpdateAll();
  void DispatchTyping();
  void DispatchPointers();
  void RemoveOverlay(Overlay* overlay);
  // A registration that runs `remove` only while this engine still lives.
  Registration WhileAlive(std::function<void()> remove);
  void RunTasks(TaskPhase phase);
  void ResumeTask(const std::shared_ptr<TaskState>& st);
  void FinishTask(TaskState* st);
  bool TaskReady(const TaskState& st, TaskPhase phase) const;
  void DrawWorld(Renderer& out);
  void DrawIfChanged();
  void ProcessDestroys();
  // `startNow` false leaves the new scene's Starts to the next frame, before it reads input.
  void DoLoadScene(const std::string& name, bool startNow = true);
  void PrepareFirstFrame();
  void DestroyTree(SceneObject* obj);
  void CollectActive(SceneObject* obj, std::vector<SceneObject*>& out) const;
  // The active objects' started components and sprites, in tree order.
  struct Walk {
    std::uint64_t epoch = 0;
    bool built = false;
    std::vector<Component*> started;
    std::vector<SpriteRenderer*> sprites;
  };
  // The walk of the tree as it is now: made again only after the tree changed (treeEpoch_).
  const Walk& CurrentWalk();
  // The drawn sprites in tree order, sorted by their order (stable).
  const std::vector<SpriteRenderer*>& SortedSprites();
  SceneObject* HitTest(Vec2 screen) const;
  TaskState* CurrentTaskState(FrameTask::Handle h) const;

  Renderer* renderer_;
  Time time_;
  float fixedStep_ = 0;
  long long taskPass_ = 0;

  std::vector<std::unique_ptr<SceneObject>> roots_;
  // Counts changes to what the frame walks: objects and components added or removed, shown or
  // hidden, moved, started.
  std::uint64_t treeEpoch_ = 0;
  Walk walk_;
  // The last sort: its input, the orders it saw and its result, reused while they are the same.
  std::vector<SpriteRenderer*> unsorted_;
  std::vector<int> unsortedOrders_;
  std::vector<SpriteRenderer*> sorted_;
  // The tree and the waiting list as StartPending left them when it kept every component back.
  std::uint64_t keptBackEpoch_ = 0;
  std::size_t keptBackCount_ = 0;
  bool allKeptBack_ = false;
  std::vector<std::unique_ptr<SceneObject>> graveyard_;
  std::vector<std::unique_ptr<Component>> componentGraveyard_;
  std::vector<Handle<SceneObject>> destroyAtEndOfFrame_;
  std::vector<std::pair<double, Handle<SceneObject>>> destroyLater_;

  std::map<std::string, SceneBuilder, std::less<>> scenes_;
  std::string activeScene_;
  std::optional<std::string> pendingScene_;
  bool startsDue_ = false;
  int building_ = 0;
  std::vector<Handle<Component>> pendingAwake_;
  std::vector<Handle<Component>> pendingStart_;

  std::vector<std::shared_ptr<TaskState>> tasks_;
  TweenRunner tweens_;

  struct Drag {
    int id;
    Vec2 screen;
    Handle<SceneObject> owner;  // null when an overlay took the press
    bool overlay = false;
  };
  std::vector<InputEvent> input_;
  std::vector<PointerEvent> pointerQueue_;
  std::vector<Drag> drags_;
  std::vector<Overlay*> overlays_;
  TextInput* textInput_ = nullptr;

  Handle<Camera> mainCamera_;
  std::vector<std::pair<int, std::function<void()>>> frameHooks_;
  std::vector<std::pair<int, std::function<void()>>> beforePresentHooks_;
  int nextHookId_ = 1;
  double keepAwakeUntil_ = 0;
  bool inFrame_ = false;

  DrawList recording_;
  DrawList drawn_;
  StaticLayer layer_;
  bool drawnThisFrame_ = false;
  bool redraw_ = true;
  long long framesDrawn_ = 0;
  // Last member, so it dies first: registrations dropped after the engine find it expired.
  LifeToken alive_ = std::make_shared<int>(0);
};

}  // namespace vorna
