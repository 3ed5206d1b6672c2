#pragma once

#include <memory>

namespace vorna {

// A token that dies with the scene object or component that owns it. Anything that outlives its
// target (an animation, a frame task, a pointer drag) holds a Handle and checks it before use.
using LifeToken = std::shared_ptr<int>;

template <typename T>
class Handle {
 public:
  Handle() = default;
  Handle(T* ptr, const LifeToken& token) : ptr_(ptr), token_(token) {}

  T* get() const { return token_.expired() ? nullptr : ptr_; }
  explicit operator bool() const { return get() != nullptr; }
  T* operator->() const { return get(); }
  bool Expired() const { return token_.expired(); }

 private:
  T* ptr_ = nullptr;
  std::weak_ptr<int> token_;
};

}  // namespace vorna
