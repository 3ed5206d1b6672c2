/*
 * Yields a stable identifier by trying the member first, then browser storage, then fresh random
 * bytes. Later calls return the member, so a refused write is not retried.
 */
#include "platform/backends/web/WebDeviceId.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "platform/backends/web/BrowserStorage.h"
#include "platform/engine/Log.h"

namespace vorna {

namespace {

// clang-format off
EM_JS(void, vorna_secure_random, (unsigned char* out, int size), {
  crypto.getRandomValues(HEAPU8.subarray(out, out + size));
});
// clang-format on

bool WellFormed(const std::string& id) {
  return id.size() == 32 && std::all_of(id.begin(), id.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

}  // namespace

std::string WebDeviceId::DeviceId() {
  if (!id_.empty()) return id_;
  // A stored value of the wrong shape counts as missing and is overwritten below.
  if (std::optional<std::string> kept = web::StorageGet(kKey); kept && WellFormed(*kept)) return id_ = *kept;
  unsigned char bytes[16];
  vorna_secure_random(bytes, sizeof bytes);
  // Two digits a byte, zero-padded (10 gives "0a"), make the 32 characters WellFormed demands.
  for (unsigned char b : bytes) id_ += fmt::format("{:02x}", b);
  if (!web::StorageSet(kKey, id_))
    Log::Warning("WebDeviceId -> the browser's storage refused the identifier; it lasts for this visit only");
  return id_;
}

}  // namespace vorna
