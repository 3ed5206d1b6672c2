#pragma once

#include <type_traits>
#include <vector>

#include "platform/engine/Component.h"

namespace vorna {

class SceneObject;

// Base of Ref<T>. A Ref copied while a tree is being copied enrols with that copy, and once every
// object of the new tree exists it is pointed at the copy of its target; that is why a component
// needs no code of its own to survive Instantiate.
class RefBase {
 public:
  // Collects the Refs copied while it lives (one tree copy; copies may nest).
  class Enrolment {
   public:
    Enrolment();
    ~Enrolment();
    Enrolment(const Enrolment&) = delete;
    Enrolment& operator=(const Enrolment&) = delete;
    // Points every Ref copied so far at the copy of its target, where it has one.
    void Remap(const ObjectMap& map);

   private:
    friend class RefBase;
    std::vector<RefBase*> refs_;
    Enrolment* outer_;
  };

 protected:
  RefBase() = default;
  RefBase(const RefBase&) { Enrol(); }
  RefBase& operator=(const RefBase&) { return *this; }
  ~RefBase() { Withdraw(); }

 private:
  virtual void Remap(const ObjectMap& map) = 0;
  void Enrol();
  void Withdraw();
};

// A reference from a component to a scene object or to a component, usually one inside the same
// template: copying the template points the copy's Ref at the copy's own object; a target outside
// the copied tree is kept. Reads like the raw pointer it holds; it does not track the target's
// life (use Handle for anything that may outlive it).
template <typename T>
class Ref final : public RefBase {
 public:
  Ref() = default;
  Ref(T* target) : ptr_(target) {}
  Ref(const Ref& other) : RefBase(other), ptr_(other.ptr_) {}
  Ref& operator=(const Ref& other) {
    ptr_ = other.ptr_;
    return *this;
  }
  Ref& operator=(T* target) {
    ptr_ = target;
    return *this;
  }

  T* get() const { return ptr_; }
  operator T*() const { return ptr_; }
  T* operator->() const { return ptr_; }
  T& operator*() const { return *ptr_; }

 private:
  void Remap(const ObjectMap& map) override {
    if constexpr (std::is_same_v<std::remove_const_t<T>, SceneObject>)
      ptr_ = map(ptr_);
    else
      ptr_ = map.Remap(ptr_);
  }

  T* ptr_ = nullptr;
};

}  // namespace vorna
