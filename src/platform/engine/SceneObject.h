#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/ComponentCast.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"

namespace vorna {

class Engine;

// A node of the scene tree. Objects created with the constructor are detached: they belong to no
// scene and their components never run (templates and unit-test fixtures). Live objects are made
// by the Engine or as children of live objects.
class SceneObject {
 public:
  explicit SceneObject(std::string name = "GameObject");
  ~SceneObject();
  SceneObject(const SceneObject&) = delete;
  SceneObject& operator=(const SceneObject&) = delete;

  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  Engine* engine() const { return engine_; }
  bool IsDestroyed() const { return destroyed_; }
  const LifeToken& lifeToken() const { return life_; }
  Handle<SceneObject> handle() { return Handle<SceneObject>(this, life_); }

  // Hierarchy.
  SceneObject* parent() const { return parent_; }
  std::size_t ChildCount() const { return children_.size(); }
  SceneObject* GetChild(std::size_t i) const { return i < children_.size() ? children_[i].get() : nullptr; }
  std::vector<SceneObject*> Children() const;
  int SiblingIndex() const;
  SceneObject* AddChild(std::string name);
  // Direct child by name (inactive ones included).
  SceneObject* FindChild(std::string_view name) const;
  // Descendant by slash-separated path ("Panel/Button_Close"), inactive ones included.
  SceneObject* Find(std::string_view path) const;
  // "Root/Child/Leaf".
  std::string Path() const;
  // Attaches as the last child of `newParent` (nullptr: a scene root), keeping the world placement.
  void SetParent(SceneObject* newParent);

  // Transform. World position = parent's world position + parent's world scale x local position.
  Vec3 localPosition() const { return localPosition_; }
  void SetLocalPosition(Vec3 p) { localPosition_ = p; }
  Vec3 localScale() const { return localScale_; }
  void SetLocalScale(Vec3 s) { localScale_ = s; }
  Vec3 position() const;
  void SetPosition(Vec3 world);
  Vec3 lossyScale() const;

  // Active flag: active in the tree means this flag and every parent's.
  bool activeSelf() const { return active_; }
  bool activeInHierarchy() const;
  void SetActive(bool active);

  // Components.
  template <typename T>
  T* GetComponent() const {
    for (auto& c : components_)
      if (auto* t = ComponentCast<T>(c.get()); t && !c->IsDestroyed()) return t;
    return nullptr;
  }
  template <typename T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (auto* t = ComponentCast<T>(c.get()); t && !c->IsDestroyed()) out.push_back(t);
    return out;
  }
  // First component of type T on this object or a descendant, depth first.
  template <typename T>
  T* GetComponentInChildren() const {
    if (auto* t = GetComponent<T>()) return t;
    for (auto& c : children_)
      if (auto* t = c->GetComponentInChildren<T>()) return t;
    return nullptr;
  }
  template <typename T, typename... Args>
  T* AddComponent(Args&&... args) {
    return static_cast<T*>(AddComponentPtr(std::make_unique<T>(std::forward<Args>(args)...)));
  }
  Component* AddComponentPtr(std::unique_ptr<Component> comp);
  std::size_t ComponentCount() const { return components_.size(); }
  Component* GetComponentAt(std::size_t i) const { return components_[i].get(); }
  int IndexOfComponent(const Component* comp) const;

  // A deep copy of this tree (objects and components), detached; references inside it are remapped.
  std::unique_ptr<SceneObject> CloneTree() const;

 private:
  friend class Engine;
  std::unique_ptr<SceneObject> CloneInto(ObjectMap& map) const;
  void SetEngineRecursive(Engine* engine);
  std::unique_ptr<SceneObject> DetachFromParent();
  // Tells the engine that the scene's active objects or their components may have changed.
  void TreeChanged() const;

  std::string name_;
  Engine* engine_ = nullptr;
  SceneObject* parent_ = nullptr;
  std::vector<std::unique_ptr<SceneObject>> children_;
  std::vector<std::unique_ptr<Component>> components_;
  Vec3 localPosition_{};
  Vec3 localScale_{1, 1, 1};
  bool active_ = true;
  bool destroyed_ = false;
  bool keepAcrossLoads_ = false;
  LifeToken life_ = std::make_shared<int>(0);
};

}  // namespace vorna
