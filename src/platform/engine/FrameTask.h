#pragma once

#include <functional>
#include <memory>
#include <vector>
#include "platform/engine/Compat.h"

namespace vorna {

class Component;
class Engine;
struct TaskState;

// A routine that runs across frames (a C++20 coroutine). Create one by calling a function that
// returns FrameTask and hand it to Component::StartTask; the component owns it from then on.
class [[nodiscard]] FrameTask {
 public:
  struct promise_type {
    TaskState* state = nullptr;
    FrameTask get_return_object() {
      return FrameTask(coro::coroutine_handle<promise_type>::from_promise(*this));
    }
    coro::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
      bool await_ready() noexcept { return false; }
      void await_suspend(coro::coroutine_handle<promise_type> h) noexcept;
      void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
  };
  using Handle = coro::coroutine_handle<promise_type>;

  FrameTask(FrameTask&& o) noexcept : h_(o.h_) { o.h_ = {}; }
  FrameTask& operator=(FrameTask&& o) noexcept;
  FrameTask(const FrameTask&) = delete;
  ~FrameTask();

  Handle Release() {
    Handle h = h_;
    h_ = {};
    return h;
  }

 private:
  explicit FrameTask(Handle h) : h_(h) {}
  Handle h_;
};

enum class WaitKind { None, NextFrame, Seconds, EndOfFrame, Task, Until, Outside, Snooze };

struct TaskState {
  FrameTask::Handle handle;
  Component* owner = nullptr;
  Engine* engine = nullptr;
  bool done = false;
  bool running = false;
  bool cancelled = false;  // owner died while the task was on the stack
  WaitKind wait = WaitKind::None;
  long long waitPass = 0;   // scheduler pass in which the wait began
  long long waitFrame = 0;  // frame in which the wait began
  double wakeAt = 0;
  std::weak_ptr<TaskState> awaited;
  std::function<bool()> until;
};

// A reference to a started task: lets a caller ask whether it ended, or co_await its end.
class TaskRef {
 public:
  TaskRef() = default;
  explicit TaskRef(std::weak_ptr<TaskState> s) : state_(std::move(s)) {}
  // True once the task has ended, been stopped, or never existed.
  bool IsDone() const;

  bool await_ready() const { return IsDone(); }
  void await_suspend(FrameTask::Handle h) const;
  void await_resume() const {}

 private:
  std::weak_ptr<TaskState> state_;
};

// co_await NextFrame{}: resumes in the next frame's task step.
struct NextFrame {
  bool await_ready() const { return false; }
  void await_suspend(FrameTask::Handle h) const;
  void await_resume() const {}
};

// co_await WaitSeconds{s}: resumes in the first frame whose clock is at least s seconds later.
struct WaitSeconds {
  double seconds;
  bool await_ready() const { return false; }
  void await_suspend(FrameTask::Handle h) const;
  void await_resume() const {}
};

// co_await EndOfFrame{}: resumes after the frame has been drawn, before it is presented.
struct EndOfFrame {
  bool await_ready() const { return false; }
  void await_suspend(FrameTask::Handle h) const;
  void await_resume() const {}
};

// co_await WaitUntil{pred}: resumes in the first task step where pred() is true (pred is checked
// once per frame; a true pred at the await does not suspend).
struct WaitUntil {
  std::function<bool()> pred;
  bool await_ready() const { return pred(); }
  void await_suspend(FrameTask::Handle h) const;
  void await_resume() const {}
};

// co_await WaitOutside{pred}: like WaitUntil, for something that happens outside the engine (a
// network reply). The wait alone does not keep the desktop loop awake: whatever makes pred true
// must wake the loop itself (the idle wait watches the transfers' sockets).
struct WaitOutside {
  std::function<bool()> pred;
  bool await_ready() const { return pred(); }
  void await_suspend(FrameTask::Handle h) const;
  void await_resume() const {}
};

// co_await Snooze{s}: resumes in the first frame at least s seconds of real time later (of the
// fixed clock headless). Unlike WaitSeconds it lets the desktop loop sleep until then, and a long
// sleep counts in full; for waits that nothing on screen depends on (a retry).
struct Snooze {
  double seconds;
  bool await_ready() const { return false; }
  void await_suspend(FrameTask::Handle h) const;
  void await_resume() const {}
};

}  // namespace vorna
