#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vorna {

// The device's persistent key-value store: text entries and integer entries. A key holds one
// entry of one kind; reading it as the other kind answers the default.
class PreferenceStore {
 public:
  virtual ~PreferenceStore();

  virtual bool HasKey(std::string_view key) const = 0;
  virtual std::string GetString(std::string_view key, std::string_view defaultValue) const = 0;
  virtual std::int32_t GetInt(std::string_view key, std::int32_t defaultValue) const = 0;
  // Every write takes effect in the store at once (a backend on disk writes the file then).
  virtual void SetString(std::string_view key, std::string_view value) = 0;
  virtual void SetInt(std::string_view key, std::int32_t value) = 0;
  // Stores `value` unless the store already holds a greater integer under `key` (which another
  // program sharing the store may have written since it was read); returns what the key holds
  // afterwards. A record kept this way never goes down.
  virtual std::int32_t RaiseInt(std::string_view key, std::int32_t value);
};

}  // namespace vorna
