#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>

#include "platform/prefs/PreferenceStore.h"

namespace vorna {

// Entries kept in memory only: the store of tests and headless runs, and the cache of the file store.
class MemoryPreferenceStore : public PreferenceStore {
 public:
  using Value = std::variant<std::string, std::int32_t>;
  using Entries = std::map<std::string, Value, std::less<>>;

  MemoryPreferenceStore() = default;
  explicit MemoryPreferenceStore(Entries entries) : entries_(std::move(entries)) {}

  bool HasKey(std::string_view key) const override;
  std::string GetString(std::string_view key, std::string_view defaultValue) const override;
  std::int32_t GetInt(std::string_view key, std::int32_t defaultValue) const override;
  void SetString(std::string_view key, std::string_view value) override;
  void SetInt(std::string_view key, std::int32_t value) override;

  const Entries& entries() const { return entries_; }
  // How many Set calls the store has taken, so a caller's claim to write nothing can be checked.
  int writeCount() const { return writeCount_; }

 private:
  Entries entries_;
  int writeCount_ = 0;
};

}  // namespace vorna
