#pragma once

#include <memory>
#include <unordered_map>

#include "platform/engine/Handle.h"

namespace vorna {

class Engine;
class SceneObject;
class FrameTask;
class TaskRef;
class Component;

// Maps objects of a source tree to their copies while a tree is instantiated, so that the Ref
// fields of components (a shape's base block, say) can point into the copy.
class ObjectMap {
 public:
  void Add(const SceneObject* from, SceneObject* to) { map_[from] = to; }
  // The copy of `obj`, or `obj` itself when it lies outside the copied tree.
  SceneObject* operator()(SceneObject* obj) const;
  Component* operator()(Component* comp) const;
  template <typename T>
  T* Remap(T* comp) const {
    return static_cast<T*>((*this)(static_cast<Component*>(comp)));
  }

 private:
  std::unordered_map<const SceneObject*, SceneObject*> map_;
};

class Component {
 public:
  Component() = default;
  // Copies (for instantiation) never inherit lifecycle state, tasks or owner.
  Component(const Component&) : Component() {}
  Component& operator=(const Component&) { return *this; }
  virtual ~Component();

  // Once, when the component joins a live scene (for a scene being built: after every object of
  // the scene exists).
  virtual void Awake() {}
  // Once, before the first Update.
  virtual void Start() {}
  // Every frame while the object is active in the tree.
  virtual void Update() {}
  // When the component or its object is removed.
  virtual void OnDestroy() {}

  // A copy for a new tree; its Ref fields are pointed into that tree once the whole tree exists.
  virtual std::unique_ptr<Component> Clone() const = 0;

  SceneObject* gameObject() const { return object_; }
  Engine* engine() const;
  bool IsAwake() const { return awake_; }
  bool IsStarted() const { return started_; }
  bool IsDestroyed() const { return destroyed_; }
  const LifeToken& lifeToken() const { return life_; }
  template <typename T>
  Handle<T> HandleAs() {
    return Handle<T>(static_cast<T*>(this), life_);
  }

  // Starts a frame task owned by this component; it runs until its first wait at once.
  TaskRef StartTask(FrameTask task);
  // Ends every task this component owns (their locals are destroyed).
  void StopAllTasks();

 private:
  friend class SceneObject;
  friend class Engine;
  SceneObject* object_ = nullptr;
  bool awake_ = false;
  bool started_ = false;
  bool destroyed_ = false;
  LifeToken life_ = std::make_shared<int>(0);
};

// Base for concrete components: supplies cloning through the copy constructor. `Base` lets a family
// of components share an abstract base of their own (itself derived from Component).
template <typename Derived, typename Base = Component>
class ComponentOf : public Base {
 public:
  std::unique_ptr<Component> Clone() const override {
    return std::make_unique<Derived>(static_cast<const Derived&>(*this));
  }
};

}  // namespace vorna
