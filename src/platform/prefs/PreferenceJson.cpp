/*
 * Turns preference text into typed entries and back, and merges a single write into a map of
 * stored entries. Malformed text does not throw: the parser reports it through the returned
 * document's flag and its list of skipped keys. The merge edits the caller's stored map in place,
 * and that map can then be written out as text.
 */
#include "platform/prefs/PreferenceJson.h"

#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

namespace vorna {

namespace {

// nlohmann compares an unsigned number with a signed bound after casting it to signed, so a huge
// unsigned value would pass a plain range test and load as a negative score. Test each kind alone.
bool FitsInt32(const nlohmann::json& value) {
  // 2147483648 parses as unsigned and fails here, while -5 parses as signed and goes on to the
  // range test below.
  if (value.is_number_unsigned())
    return value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
  if (!value.is_number_integer()) return false;
  const auto v = value.get<std::int64_t>();
  return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
}

}  // namespace

PreferenceDocument ParsePreferences(std::string_view text) {
  PreferenceDocument out;
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object()) return out;
  out.object = true;
  for (const auto& [key, value] : doc.items()) {
    if (value.is_string()) {
      out.entries.emplace(key, value.get<std::string>());
    } else if (FitsInt32(value)) {
      out.entries.emplace(key, value.get<std::int32_t>());
    } else {
      out.skipped.push_back(key);
    }
  }
  return out;
}

std::string WritePreferences(const MemoryPreferenceStore::Entries& entries) {
  nlohmann::json doc = nlohmann::json::object();
  for (const auto& [k, v] : entries) std::visit([&doc, &k = k](const auto& x) { doc[k] = x; }, v);
  return doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

MemoryPreferenceStore::Value MergeEntry(MemoryPreferenceStore::Entries& stored,
                                        const MemoryPreferenceStore::Entries& mine, std::string_view key,
                                        MemoryPreferenceStore::Value value, bool keepHighest) {
  // emplace leaves existing keys alone, so a stored value wins over the one in mine. The entry for
  // key may itself come from mine here, and then counts as held below.
  for (const auto& [k, v] : mine) stored.emplace(k, v);
  auto it = stored.find(key);
  if (it == stored.end()) {
    it = stored.emplace(std::string(key), value).first;
  } else {
    const auto* held = std::get_if<std::int32_t>(&it->second);
    const auto* wanted = std::get_if<std::int32_t>(&value);
    // Only two integers are compared: with keepHighest, held 50 against wanted 40 stays 50, while
    // a text on either side is replaced.
    if (!(keepHighest && held && wanted && *held > *wanted)) it->second = std::move(value);
  }
  return it->second;
}

}  // namespace vorna
