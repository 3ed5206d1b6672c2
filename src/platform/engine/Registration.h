#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace vorna {

// Something put into a longer-lived registry (a bus callback, an overlay, a frame hook) held as an
// object: dropping it, resetting it or assigning over it takes the entry out again, exactly once,
// so no path can forget the matching removal. The registry's side decides what removal means when
// the registry itself is already gone (the engine's tokens then do nothing).
class [[nodiscard]] Registration {
 public:
  Registration() = default;
  explicit Registration(std::function<void()> remove) : remove_(std::move(remove)) {}
  Registration(Registration&& other) noexcept : remove_(std::exchange(other.remove_, nullptr)) {}
  Registration& operator=(Registration&& other) noexcept {
    if (this != &other) {
      Reset();
      remove_ = std::exchange(other.remove_, nullptr);
    }
    return *this;
  }
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;
  ~Registration() { Reset(); }

  // Removes the entry now (once; later calls do nothing).
  void Reset() {
    if (auto remove = std::exchange(remove_, nullptr)) remove();
  }
  bool active() const { return static_cast<bool>(remove_); }

 private:
  std::function<void()> remove_;
};

// The registrations a component holds for its lifetime. A copy starts empty: a component cloned
// from a template registers for itself and never owns what its source registered.
class Registrations {
 public:
  Registrations() = default;
  Registrations(const Registrations&) {}
  Registrations& operator=(const Registrations&) { return *this; }
  Registrations(Registrations&&) = default;
  Registrations& operator=(Registrations&&) = default;
  ~Registrations() { Clear(); }

  void Add(Registration r) { list_.push_back(std::move(r)); }
  // Removes every entry, newest first.
  void Clear() {
    while (!list_.empty()) {
      Registration last = std::move(list_.back());
      list_.pop_back();
      last.Reset();
    }
  }
  bool empty() const { return list_.empty(); }

 private:
  std::vector<Registration> list_;
};

}  // namespace vorna
