#pragma once

#include <string>
#include <string_view>

// Web addresses the screens open, fixed when the game is built. CMake passes them as compile
// definitions; these defaults serve builds that pass none.

// The page listing the maker's other games (the start screen's more-games button).
#ifndef VORNA_MORE_GAMES_URL
#define VORNA_MORE_GAMES_URL "https://vornaline.example/more-games"
#endif

// The app store's secure address, without a trailing path (the result panel's rate button).
#ifndef VORNA_STORE_URL
#define VORNA_STORE_URL "https://play.google.com"
#endif

// The app's package identifier at the store.
#ifndef VORNA_PACKAGE_ID
#define VORNA_PACKAGE_ID "com.vornaline.game"
#endif

namespace StoreSettings {

inline constexpr std::string_view moreGamesUrl = VORNA_MORE_GAMES_URL;
inline constexpr std::string_view storeUrl = VORNA_STORE_URL;
inline constexpr std::string_view packageId = VORNA_PACKAGE_ID;

// A package identifier is dot-separated letters, digits and underscores; anything else would need
// escaping in the query and is a mistake in the build settings, so it stops the build instead.
constexpr bool IsPackageId(std::string_view id) {
  if (id.empty() || id.front() == '.' || id.back() == '.') return false;
  for (char c : id) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

static_assert(storeUrl.starts_with("https://"), "VORNA_STORE_URL must be an https address");
static_assert(IsPackageId(packageId), "VORNA_PACKAGE_ID must be a package identifier like com.maker.game");

// The store page of a package: the store's address, "/store/apps/details" and "?id=" with the
// identifier. A trailing slash on the store address is dropped so the path is not doubled.
inline std::string StorePageUrl(std::string_view store, std::string_view id) {
  while (store.ends_with('/')) store.remove_suffix(1);
  std::string url(store);
  url += "/store/apps/details?id=";
  url += id;
  return url;
}

// This game's store page.
inline std::string StorePageUrl() {
  return StorePageUrl(storeUrl, packageId);
}

}  // namespace StoreSettings
