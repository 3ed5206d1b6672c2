/*
 * Reaches the engine through the owning object and ties tasks to this component there; without an
 * engine, StartTask returns an empty TaskRef and StopAllTasks does nothing.
 */
#include "platform/engine/Component.h"

#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"

namespace vorna {

Component::~Component() = default;

Engine* Component::engine() const {
  return object_ ? object_->engine() : nullptr;
}

TaskRef Component::StartTask(FrameTask task) {
  Engine* e = engine();
  if (!e || destroyed_) return TaskRef();  // a template or a dead component runs nothing
  return e->StartTask(this, std::move(task));
}

void Component::StopAllTasks() {
  if (Engine* e = engine()) e->StopTasksOf(this);
}

}  // namespace vorna
