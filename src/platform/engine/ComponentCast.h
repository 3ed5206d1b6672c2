#pragma once

#include <cstddef>
#include <cstdint>
#include <typeinfo>
#include <vector>

namespace vorna {

class Component;

namespace detail {
struct CastEntry {
  const std::type_info* type;
  std::ptrdiff_t offset;  // from the Component part to the T part, or kNotThere
};
inline constexpr std::ptrdiff_t kNotThere = PTRDIFF_MIN;
}  // namespace detail

// dynamic_cast<T*> for components, remembered per dynamic type. The scene's walks ask every
// component of every drawn object each frame whether it is a widget, a rect or a sprite, and a
// failing dynamic_cast compares type names all the way up the class tree. Components use no
// virtual bases, so in every object of one dynamic type the T part sits at the same offset from
// the Component part (and a type that is no T never is one).
template <typename T>
T* ComponentCast(Component* c) {
  if (!c) return nullptr;
  // One list per T and thread: the game runs on one thread, tests and tools may run several.
  thread_local std::vector<detail::CastEntry> known;
  const std::type_info* type = &typeid(*c);
  char* base = reinterpret_cast<char*>(c);
  for (const detail::CastEntry& e : known)
    if (e.type == type)
      return e.offset == detail::kNotThere ? nullptr : reinterpret_cast<T*>(base + e.offset);
  T* t = dynamic_cast<T*>(c);
  known.push_back({type, t ? reinterpret_cast<char*>(t) - base : detail::kNotThere});
  return t;
}

template <typename T>
const T* ComponentCast(const Component* c) {
  return ComponentCast<T>(const_cast<Component*>(c));
}

}  // namespace vorna
