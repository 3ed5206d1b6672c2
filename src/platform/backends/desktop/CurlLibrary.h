#pragma once

#include <curl/curl.h>

namespace vorna {

// libcurl, opened the first time the game checks an address or talks to a server, not when the
// program starts: a run that never goes online never maps it and the thirty-odd TLS, Kerberos,
// LDAP and compression libraries it brings, and never pays for their relocation.
struct CurlLibrary {
#define VORNA_CURL_FUNCTIONS(X)                                                                     \
  X(global_init)                                                                                    \
  X(multi_init)                                                                                     \
  X(multi_cleanup)                                                                                  \
  X(multi_add_handle)                                                                               \
  X(multi_remove_handle)                                                                            \
  X(multi_perform)                                                                                  \
  X(multi_info_read) X(multi_poll) X(easy_init) X(easy_cleanup) X(easy_setopt) X(easy_getinfo)      \
      X(easy_strerror) X(easy_escape) X(free) X(slist_append) X(slist_free_all) X(strnequal) X(url) \
          X(url_cleanup) X(url_get) X(url_set)
#define VORNA_CURL_POINTER(name) decltype(&::curl_##name) name = nullptr;
  VORNA_CURL_FUNCTIONS(VORNA_CURL_POINTER)
#undef VORNA_CURL_POINTER
};

// The library, loaded and initialised (curl_global_init) on the first call; null, with a warning
// logged once, when it cannot be loaded.
const CurlLibrary* Curl();

}  // namespace vorna
