#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/prefs/MemoryPreferenceStore.h"

namespace vorna {

// The browser's store: the same JSON object the desktop keeps in prefs.json, kept in the page's
// persistent storage under "vornaline/prefs.json" and written through at every change. The
// desktop's rules hold: each write reads the stored object again and changes only its own key, so
// two tabs never undo each other's changes and RaiseInt keeps the greater of two best scores; a
// damaged object gives defaults for what cannot be read and is kept aside under a new key before
// the first write replaces it; storage that refuses a write leaves the values in memory.
class WebPreferenceStore : public PreferenceStore {
 public:
  static constexpr const char* kKey = "vornaline/prefs.json";

  WebPreferenceStore();

  bool HasKey(std::string_view key) const override { return cache_.HasKey(key); }
  std::string GetString(std::string_view key, std::string_view defaultValue) const override {
    return cache_.GetString(key, defaultValue);
  }
  std::int32_t GetInt(std::string_view key, std::int32_t defaultValue) const override {
    return cache_.GetInt(key, defaultValue);
  }
  void SetString(std::string_view key, std::string_view value) override;
  void SetInt(std::string_view key, std::int32_t value) override;
  std::int32_t RaiseInt(std::string_view key, std::int32_t value) override;

 private:
  MemoryPreferenceStore::Value Store(std::string_view key, MemoryPreferenceStore::Value value,
                                     bool keepHighest);
  bool KeepAside(const std::string& text);

  MemoryPreferenceStore cache_;
  bool failing_ = false;
};

}  // namespace vorna
