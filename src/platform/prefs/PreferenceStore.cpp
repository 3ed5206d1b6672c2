/*
 * Supplies a default RaiseInt built from the other virtual calls.
 */
#include "platform/prefs/PreferenceStore.h"

namespace vorna {

PreferenceStore::~PreferenceStore() = default;

std::int32_t PreferenceStore::RaiseInt(std::string_view key, std::int32_t value) {
  if (HasKey(key)) {
    // A text entry answers `value` here, so it is overwritten.
    const std::int32_t held = GetInt(key, value);
    if (held > value) return held;
  }
  SetInt(key, value);
  return value;
}

}  // namespace vorna
