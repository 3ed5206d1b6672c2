/*
 * Keeps preferences in a memory cache backed by one JSON object in browser storage. Reads come
 * from the cache; setters change the cache first and then call Store, which re-reads the stored
 * object, merges the one key, writes it back and adopts the result as the new cache.
 */
#include "platform/backends/web/WebPreferenceStore.h"

#include <emscripten/emscripten.h>

#include <optional>

#include <fmt/format.h>

#include "platform/backends/web/BrowserStorage.h"
#include "platform/engine/Log.h"
#include "platform/prefs/PreferenceJson.h"

namespace vorna {

WebPreferenceStore::WebPreferenceStore() {
  const std::optional<std::string> text = web::StorageGet(kKey);
  if (!text) return;  // a first visit has nothing stored yet
  PreferenceDocument doc = ParsePreferences(*text);
  if (!doc.object) {
    Log::Warning(
        "WebPreferenceStore -> {0} is unreadable; using the defaults (it is kept aside before it "
        "is replaced)",
        kKey);
    // The cache stays empty and storage is untouched here; Store parses the text again and keeps
    // it aside at the first write.
    return;
  }
  for (const std::string& key : doc.skipped)
    Log::Warning("WebPreferenceStore -> ignored {0} in {1}: not a text or a 32-bit integer", key, kKey);
  cache_ = MemoryPreferenceStore(std::move(doc.entries));
}

void WebPreferenceStore::SetString(std::string_view key, std::string_view value) {
  cache_.SetString(key, value);
  Store(key, std::string(value), false);
}

void WebPreferenceStore::SetInt(std::string_view key, std::int32_t value) {
  cache_.SetInt(key, value);
  Store(key, value, false);
}

std::int32_t WebPreferenceStore::RaiseInt(std::string_view key, std::int32_t value) {
  const std::int32_t held = cache_.RaiseInt(key, value);
  // A different result means the cache held another number that stands, so nothing is written.
  // Otherwise Store decides, as another tab may have stored a higher one.
  if (held != value) return held;
  MemoryPreferenceStore::Value after = Store(key, value, true);
  const auto* number = std::get_if<std::int32_t>(&after);
  return number ? *number : value;
}

// The clock restarts with each page load, so a name can recur between visits: a taken one is
// passed over and the next try adds "-1", "-2" and so on. False tells Store not to overwrite the
// original.
bool WebPreferenceStore::KeepAside(const std::string& text) {
  for (int n = 0; n < 1000; ++n) {
    const std::string aside = fmt::format("{0}.damaged-{1:.0f}{2}", kKey, emscripten_get_now(),
                                          n == 0 ? std::string() : fmt::format("-{0}", n));
    if (web::StorageGet(aside)) continue;
    if (!web::StorageSet(aside, text)) return false;
    Log::Warning("WebPreferenceStore -> kept the damaged {0} as {1}", kKey, aside);
    return true;
  }
  return false;
}

MemoryPreferenceStore::Value WebPreferenceStore::Store(std::string_view key,
                                                       MemoryPreferenceStore::Value value, bool keepHighest) {
  auto fail = [this](const std::string& why) {
    // Logs the first failure of a run; a successful write resets the flag.
    if (!failing_)
      Log::Error("WebPreferenceStore -> cannot write {0} ({1}); preferences are kept in memory only", kKey,
                 why);
    failing_ = true;
  };
  // Another tab may have written since this one read: what is stored now is the base.
  const std::optional<std::string> text = web::StorageGet(kKey);
  PreferenceDocument doc = text ? ParsePreferences(*text) : PreferenceDocument{true, {}, {}};
  const auto held = doc.entries.find(key);
  // Must be worked out before the entries and the value are moved from below.
  const bool kindChanges = held != doc.entries.end() && held->second.index() != value.index();
  if (text && (!doc.object || !doc.skipped.empty() || kindChanges) && !KeepAside(*text)) {
    fail("the damaged entry could not be kept aside; it is left untouched");
    return value;
  }
  MemoryPreferenceStore::Entries merged = std::move(doc.entries);
  MemoryPreferenceStore::Value after =
      MergeEntry(merged, cache_.entries(), key, std::move(value), keepHighest);
  if (!web::StorageSet(kKey, WritePreferences(merged))) {
    fail("the browser's storage refused the write");
    return after;
  }
  failing_ = false;
  // Reached after a successful write; on failure the cache keeps what the setter put there.
  cache_ = MemoryPreferenceStore(std::move(merged));
  return after;
}

}  // namespace vorna
