/*
 * Lookups go to one sorted map whose values are either a text or an integer. The getters always
 * answer: an absent key gives the default silently, while a key holding the other kind also logs a
 * warning, since writer and reader then disagree. The setters replace whatever the key held, its
 * kind included, and count each call.
 */
#include "platform/prefs/MemoryPreferenceStore.h"

#include "platform/engine/Log.h"

namespace vorna {

bool MemoryPreferenceStore::HasKey(std::string_view key) const {
  return entries_.find(key) != entries_.end();
}

std::string MemoryPreferenceStore::GetString(std::string_view key, std::string_view defaultValue) const {
  auto it = entries_.find(key);
  if (it == entries_.end()) return std::string(defaultValue);
  if (const auto* text = std::get_if<std::string>(&it->second)) return *text;
  Log::Warning("Preferences -> ignored {0}: it holds an integer, not a text", key);
  return std::string(defaultValue);
}

std::int32_t MemoryPreferenceStore::GetInt(std::string_view key, std::int32_t defaultValue) const {
  auto it = entries_.find(key);
  if (it == entries_.end()) return defaultValue;
  if (const auto* number = std::get_if<std::int32_t>(&it->second)) return *number;
  Log::Warning("Preferences -> ignored {0}: it holds a text, not an integer", key);
  return defaultValue;
}

void MemoryPreferenceStore::SetString(std::string_view key, std::string_view value) {
  ++writeCount_;
  // The map compares with std::less<>, so the string_view is looked up as it is and a key string
  // is built only for a new entry.
  auto it = entries_.find(key);
  if (it == entries_.end())
    entries_.emplace(std::string(key), std::string(value));
  else
    it->second = std::string(value);
}

void MemoryPreferenceStore::SetInt(std::string_view key, std::int32_t value) {
  ++writeCount_;
  auto it = entries_.find(key);
  if (it == entries_.end())
    entries_.emplace(std::string(key), value);
  else
    it->second = value;
}

}  // namespace vorna
