/*
 * Suspends coroutines by noting what each one waits for; nothing here resumes them. The awaiters
 * used in a task's body fill the TaskState behind its promise with the kind of wait and the pass
 * and frame in which it began, plus a deadline, predicate or awaited task where the kind needs
 * one. The promise's state must be set before the body's first co_await, since StateOf
 * dereferences it.
 */
#include "platform/engine/FrameTask.h"

#include <exception>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

namespace vorna {

FrameTask& FrameTask::operator=(FrameTask&& o) noexcept {
  if (this != &o) {
    if (h_) h_.destroy();
    h_ = o.h_;
    // Ownership has moved: without this reset both destructors would destroy the same coroutine
    // frame.
    o.h_ = {};
  }
  return *this;
}

FrameTask::~FrameTask() {
  if (h_) h_.destroy();
}

void FrameTask::promise_type::FinalAwaiter::await_suspend(coro::coroutine_handle<promise_type> h) noexcept {
  if (TaskState* st = h.promise().state) st->done = true;
}

void FrameTask::promise_type::unhandled_exception() {
  try {
    // Rethrowing recovers the exception's type. It goes no further, so the coroutine still reaches
    // final suspension and a failed task counts as done.
    throw;
  } catch (const std::exception& e) {
    Log::Error("FrameTask -> unhandled exception: {0}", e.what());
  } catch (...) {
    Log::Error("FrameTask -> unhandled exception");
  }
}

bool TaskRef::IsDone() const {
  auto s = state_.lock();
  // An expired or empty reference counts as ended, so awaiting one does not suspend.
  return !s || s->done || s->cancelled;
}

namespace {
TaskState& StateOf(FrameTask::Handle h) {
  return *h.promise().state;
}
}  // namespace

void TaskRef::await_suspend(FrameTask::Handle h) const {
  TaskState& st = StateOf(h);
  st.wait = WaitKind::Task;
  st.awaited = state_;
  st.waitPass = st.engine->taskPass_;
  st.waitFrame = st.engine->time_.frame;
}

void NextFrame::await_suspend(FrameTask::Handle h) const {
  TaskState& st = StateOf(h);
  st.wait = WaitKind::NextFrame;
  st.waitPass = st.engine->taskPass_;
  st.waitFrame = st.engine->time_.frame;
}

void WaitSeconds::await_suspend(FrameTask::Handle h) const {
  TaskState& st = StateOf(h);
  st.wait = WaitKind::Seconds;
  st.waitPass = st.engine->taskPass_;
  st.waitFrame = st.engine->time_.frame;
  st.wakeAt = st.engine->time_.now + seconds;
}

void EndOfFrame::await_suspend(FrameTask::Handle h) const {
  TaskState& st = StateOf(h);
  st.wait = WaitKind::EndOfFrame;
  st.waitPass = st.engine->taskPass_;
  st.waitFrame = st.engine->time_.frame;
}

void WaitUntil::await_suspend(FrameTask::Handle h) const {
  TaskState& st = StateOf(h);
  st.wait = WaitKind::Until;
  st.until = pred;
  st.waitPass = st.engine->taskPass_;
  st.waitFrame = st.engine->time_.frame;
}

void WaitOutside::await_suspend(FrameTask::Handle h) const {
  TaskState& st = StateOf(h);
  st.wait = WaitKind::Outside;
  st.until = pred;
  st.waitPass = st.engine->taskPass_;
  st.waitFrame = st.engine->time_.frame;
}

void Snooze::await_suspend(FrameTask::Handle h) const {
  TaskState& st = StateOf(h);
  st.wait = WaitKind::Snooze;
  st.waitPass = st.engine->taskPass_;
  st.waitFrame = st.engine->time_.frame;
  // Counted from time_.wall, while WaitSeconds counts from time_.now: each deadline must be
  // compared with its own clock.
  st.wakeAt = st.engine->time_.wall + seconds;
}

}  // namespace vorna
