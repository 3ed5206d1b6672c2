#pragma once

#include <any>
#include <map>
#include <string>
#include <string_view>

#include "platform/engine/Component.h"

// Named values of any type carried by one scene object, in memory only, for as long as it lives.
// A value is kept as a copy of what was passed (a pointer stays a pointer to the same object).
class SUserValue : public vorna::ComponentOf<SUserValue> {
 public:
  template <typename T>
  void SetValue(std::string_view k, T v) {
    auto it = _values.find(k);
    if (it == _values.end())
      _values.emplace(std::string(k), std::any(std::move(v)));
    else
      it->second = std::move(v);
  }

  // The value under `key` if there is one and it was stored as a T; otherwise `defaultValue`.
  // Types must match exactly: a value stored as int is not found when asked for as long.
  template <typename T>
  T GetValue(std::string_view key, T defaultValue) const {
    auto it = _values.find(key);
    if (it == _values.end()) return defaultValue;
    if (const T* value = std::any_cast<T>(&it->second)) return *value;
    return defaultValue;
  }

  // How many keys the object carries.
  std::size_t Count() const;

 private:
  // Keys compare exactly, letter case included.
  std::map<std::string, std::any, std::less<>> _values;
};
