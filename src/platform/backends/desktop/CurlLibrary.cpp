#include "platform/backends/desktop/CurlLibrary.h"

#include <dlfcn.h>

#include <string>

#include "platform/engine/Log.h"

namespace vorna {

const CurlLibrary* Curl() {
  // A function-local static: loading is done once, even when clients start on several threads.
  static const CurlLibrary* const lib = []() -> const CurlLibrary* {
    void* handle = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = dlerror();
      Log::Warning("HttpClient -> libcurl cannot be loaded, the game stays offline: {0}", why ? why : "?");
      return nullptr;
    }
    static CurlLibrary l;
    std::string missing;
#define VORNA_CURL_LOAD(name)                                                \
  l.name = reinterpret_cast<decltype(l.name)>(dlsym(handle, "curl_" #name)); \
  if (!l.name) missing = "curl_" #name;
    VORNA_CURL_FUNCTIONS(VORNA_CURL_LOAD)
#undef VORNA_CURL_LOAD
    if (!missing.empty()) {
      Log::Warning("HttpClient -> libcurl lacks {0}, the game stays offline", missing);
      return nullptr;  // the library stays loaded: a half-usable one is not unloaded under anyone
    }
    if (l.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      Log::Warning("HttpClient -> libcurl cannot start, the game stays offline");
      return nullptr;
    }
    return &l;
  }();
  return lib;
}

}  // namespace vorna
