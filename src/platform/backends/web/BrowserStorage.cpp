/*
 * Bridges C++ strings to the page's localStorage through two small JavaScript functions.
 * Exceptions are caught on the JavaScript side, so a failed read looks like a missing key and a
 * failed write returns false.
 */
#include "platform/backends/web/BrowserStorage.h"

#include <emscripten/emscripten.h>

#include <cstdlib>

namespace {

// clang-format off
EM_JS(char*, vorna_storage_get, (const char* key), {
  try {
    const value = window.localStorage.getItem(UTF8ToString(key));
    // An empty stored value still gets a buffer, so callers can tell it from a missing key.
    if (value === null) return 0;
    const size = lengthBytesUTF8(value) + 1;
    const out = _malloc(size);
    stringToUTF8(value, out, size);
    return out;
  } catch (e) {
    return 0;
  }
});

EM_JS(int, vorna_storage_set, (const char* key, const char* value), {
  try {
    window.localStorage.setItem(UTF8ToString(key), UTF8ToString(value));
    return 1;
  } catch (e) {
    return 0;
  }
});
// clang-format on

}  // namespace

namespace vorna::web {

std::optional<std::string> StorageGet(const std::string& key) {
  char* text = vorna_storage_get(key.c_str());
  if (!text) return std::nullopt;
  std::string out(text);
  std::free(text);
  return out;
}

bool StorageSet(const std::string& key, const std::string& value) {
  return vorna_storage_set(key.c_str(), value.c_str()) != 0;
}

}  // namespace vorna::web
