#pragma once

#include <string_view>

// Values fixed when the game is built. CMake passes them as compile definitions; these defaults
// serve builds that pass none.

// Scheme, host and port of the leaderboard server. The shipped game only ever talks https.
#ifndef VORNA_LEADERBOARD_URL
#define VORNA_LEADERBOARD_URL "https://leaderboard.vornaline.example"
#endif

// The game's identifier at the ad service: a placeholder until the store listing exists. An empty
// value stops the ad start-up with an error line.
#ifndef VORNA_ANDROID_GAME_ID
#define VORNA_ANDROID_GAME_ID "5550123"
#endif

// A development build may ask the ad service for test ads. On for debug builds unless told.
#ifndef VORNA_DEVELOPMENT_BUILD
#ifdef NDEBUG
#define VORNA_DEVELOPMENT_BUILD 0
#else
#define VORNA_DEVELOPMENT_BUILD 1
#endif
#endif

namespace BuildSettings {
inline constexpr std::string_view leaderboardUrl = VORNA_LEADERBOARD_URL;
inline constexpr std::string_view androidGameID = VORNA_ANDROID_GAME_ID;
inline constexpr bool developmentBuild = (VORNA_DEVELOPMENT_BUILD) != 0;
}  // namespace BuildSettings
