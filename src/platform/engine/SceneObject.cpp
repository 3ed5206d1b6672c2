/*
 * Keeps the scene as a tree in which a parent owns its children and components, and the engine
 * owns the roots. World position and scale are not stored but computed up the parent chain from
 * local values. Changes to structure or active state raise the engine's tree epoch through
 * TreeChanged. Copying takes two passes: CloneInto builds the new objects and fills an ObjectMap,
 * then the Refs copied on the way are remapped with it.
 */
#include "platform/engine/SceneObject.h"

#include <algorithm>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Ref.h"

namespace vorna {

// An object not in the map, null included, comes back unchanged.
SceneObject* ObjectMap::operator()(SceneObject* obj) const {
  auto it = map_.find(obj);
  return it == map_.end() ? obj : it->second;
}

// The map records only objects, so a component is looked up through its owner. Null, a component
// without an owner, or one outside the copied tree comes back as it was.
Component* ObjectMap::operator()(Component* comp) const {
  if (!comp || !comp->gameObject()) return comp;
  auto it = map_.find(comp->gameObject());
  if (it == map_.end()) return comp;
  int index = comp->gameObject()->IndexOfComponent(comp);
  return index < 0 ? comp : it->second->GetComponentAt(static_cast<std::size_t>(index));
}

SceneObject::SceneObject(std::string name) : name_(std::move(name)) {}

SceneObject::~SceneObject() {
  // Children go first, then our components: the reverse of how they were built.
  children_.clear();
  // Clearing by hand fixes this order whatever order the fields are declared in.
  components_.clear();
}

std::vector<SceneObject*> SceneObject::Children() const {
  std::vector<SceneObject*> out;
  out.reserve(children_.size());
  for (auto& c : children_) out.push_back(c.get());
  return out;
}

int SceneObject::SiblingIndex() const {
  if (!parent_) return -1;
  for (std::size_t i = 0; i < parent_->children_.size(); ++i)
    if (parent_->children_[i].get() == this) return static_cast<int>(i);
  return -1;
}

// The returned pointer does not own the child, but it stays valid when more siblings are added,
// because the list holds pointers to the objects.
SceneObject* SceneObject::AddChild(std::string name) {
  auto child = std::make_unique<SceneObject>(std::move(name));
  child->parent_ = this;
  child->engine_ = engine_;
  children_.push_back(std::move(child));
  TreeChanged();
  return children_.back().get();
}

SceneObject* SceneObject::FindChild(std::string_view name) const {
  for (auto& c : children_)
    if (c->name_ == name) return c.get();
  return nullptr;
}

// Empty parts are skipped, so "/a//b" means "a/b". Among siblings of the same name the first is
// taken, with no return to try the next if the rest of the path fails below it.
SceneObject* SceneObject::Find(std::string_view path) const {
  const SceneObject* cur = this;
  while (!path.empty()) {
    auto slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    if (!part.empty()) {
      cur = cur->FindChild(part);
      if (!cur) return nullptr;
    }
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  // A path that is empty or only slashes names no descendant, so it gives null rather than this
  // object.
  return cur == this ? nullptr : const_cast<SceneObject*>(cur);
}

std::string SceneObject::Path() const {
  return parent_ ? parent_->Path() + "/" + name_ : name_;
}

// Hands ownership to the caller: dropping the result destroys the subtree. engine_ is left set,
// which TreeChanged below and SetParent still need. Null means neither a parent nor the engine's
// roots held the object.
std::unique_ptr<SceneObject> SceneObject::DetachFromParent() {
  std::unique_ptr<SceneObject> self;
  if (parent_) {
    auto& siblings = parent_->children_;
    auto it = std::find_if(siblings.begin(), siblings.end(), [this](auto& c) { return c.get() == this; });
    if (it != siblings.end()) {
      self = std::move(*it);
      siblings.erase(it);
    }
  } else if (engine_) {
    auto& roots = engine_->roots_;
    auto it = std::find_if(roots.begin(), roots.end(), [this](auto& c) { return c.get() == this; });
    if (it != roots.end()) {
      self = std::move(*it);
      roots.erase(it);
    }
  }
  parent_ = nullptr;
  if (self) TreeChanged();
  return self;
}

void SceneObject::SetParent(SceneObject* newParent) {
  if (newParent == parent_ && newParent) {
    // Already ours: move to the end as the call promises.
  }
  // The walk starts at newParent itself, so making an object its own parent is refused too. It
  // runs before anything moves, so a refusal leaves the tree as it was.
  for (SceneObject* p = newParent; p; p = p->parent_)
    if (p == this) {
      Log::Error("SceneObject -> SetParent: \"{0}\" cannot become a child of its own descendant", name_);
      return;
    }
  if (!newParent && !engine_) {
    Log::Error("SceneObject -> SetParent: detached object \"{0}\" cannot become a scene root", name_);
    return;
  }
  // Measured before detaching, since that clears parent_ and both values depend on it.
  Vec3 worldPos = position();
  Vec3 worldScale = lossyScale();
  auto self = DetachFromParent();
  if (!self) return;  // not owned by anything we know: nothing to move
  if (newParent) {
    parent_ = newParent;
    newParent->children_.push_back(std::move(self));
    Vec3 ps = newParent->lossyScale();
    // Undoes the parent's transform: world x 10 under a parent at 4 with scale 2 gives local 3, as
    // 4 + 3 * 2 = 10. On an axis where the parent's scale is 0, the local value becomes 0 instead
    // of infinity.
    auto safeDiv = [](float a, float b) { return b == 0 ? 0.0f : a / b; };
    Vec3 pp = newParent->position();
    localPosition_ = {safeDiv(worldPos.x - pp.x, ps.x), safeDiv(worldPos.y - pp.y, ps.y),
                      safeDiv(worldPos.z - pp.z, ps.z)};
    localScale_ = {safeDiv(worldScale.x, ps.x), safeDiv(worldScale.y, ps.y), safeDiv(worldScale.z, ps.z)};
  } else {
    engine_->roots_.push_back(std::move(self));
    localPosition_ = worldPos;
    localScale_ = worldScale;
  }
  Engine* eng = newParent ? newParent->engine_ : engine_;
  // Must be read before SetEngineRecursive overwrites engine_.
  bool wasDetached = engine_ == nullptr;
  SetEngineRecursive(eng);
  // The detach raised the old engine's epoch; this one raises that of the engine the object now
  // belongs to.
  TreeChanged();
  // Comes last, so components wake with their final parent, position and engine. Objects that
  // already had an engine are not woken again.
  if (wasDetached && eng) eng->AwakeTree(this);
}

Vec3 SceneObject::position() const {
  if (!parent_) return localPosition_;
  return parent_->position() + localPosition_.Scaled(parent_->lossyScale());
}

// The inverse of position(). On an axis where the parent's scale is 0, the object ends up at the
// parent's own coordinate.
void SceneObject::SetPosition(Vec3 world) {
  if (!parent_) {
    localPosition_ = world;
    return;
  }
  Vec3 pp = parent_->position();
  Vec3 ps = parent_->lossyScale();
  auto safeDiv = [](float a, float b) { return b == 0 ? 0.0f : a / b; };
  localPosition_ = {safeDiv(world.x - pp.x, ps.x), safeDiv(world.y - pp.y, ps.y),
                    safeDiv(world.z - pp.z, ps.z)};
}

Vec3 SceneObject::lossyScale() const {
  if (!parent_) return localScale_;
  return parent_->lossyScale().Scaled(localScale_);
}

void SceneObject::SetActive(bool active) {
  // Setting the same value again leaves the epoch alone.
  if (active == active_) return;
  active_ = active;
  TreeChanged();
}

void SceneObject::TreeChanged() const {
  if (engine_) ++engine_->treeEpoch_;
}

bool SceneObject::activeInHierarchy() const {
  for (const SceneObject* o = this; o; o = o->parent_)
    if (!o->active_) return false;
  return true;
}

Component* SceneObject::AddComponentPtr(std::unique_ptr<Component> comp) {
  comp->object_ = this;
  components_.push_back(std::move(comp));
  Component* c = components_.back().get();
  TreeChanged();
  // The engine is told only once the component has its owner and is in the list.
  if (engine_) engine_->ComponentAdded(c);
  return c;
}

int SceneObject::IndexOfComponent(const Component* comp) const {
  for (std::size_t i = 0; i < components_.size(); ++i)
    if (components_[i].get() == comp) return static_cast<int>(i);
  return -1;
}

// Copies are linked directly, without AddChild or AddComponentPtr, so the new tree has no engine
// and no component is announced. Objects and components marked destroyed are left out.
std::unique_ptr<SceneObject> SceneObject::CloneInto(ObjectMap& map) const {
  auto copy = std::make_unique<SceneObject>(name_);
  map.Add(this, copy.get());
  copy->localPosition_ = localPosition_;
  copy->localScale_ = localScale_;
  copy->active_ = active_;
  for (auto& c : components_) {
    if (c->IsDestroyed()) continue;
    auto cc = c->Clone();
    cc->object_ = copy.get();
    copy->components_.push_back(std::move(cc));
  }
  for (auto& child : children_) {
    if (child->destroyed_) continue;
    auto cc = child->CloneInto(map);
    cc->parent_ = copy.get();
    copy->children_.push_back(std::move(cc));
  }
  return copy;
}

std::unique_ptr<SceneObject> SceneObject::CloneTree() const {
  ObjectMap map;
  // Must exist before CloneInto, because Refs enrol as they are copied. Remapping waits for the
  // whole tree, since a Ref in the first child may point at a later sibling not yet copied.
  RefBase::Enrolment refs;
  auto copy = CloneInto(map);
  refs.Remap(map);
  return copy;
}

void SceneObject::SetEngineRecursive(Engine* engine) {
  engine_ = engine;
  for (auto& child : children_) child->SetEngineRecursive(engine);
}

}  // namespace vorna
