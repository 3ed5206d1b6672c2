// Inputs found while fuzzing prefs.json (tools/fuzz/prefs_file.cpp), kept as ordinary tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "flow/SPlayerData.h"
#include "platform/backends/desktop/FilePreferenceStore.h"
#include "platform/prefs/PrefsTestDir.h"

using vorna::FilePreferenceStore;

// JSON numbers from 2^63 up are read as unsigned 64-bit values. Those just below 2^64 look like small
// negative numbers when compared as signed ones, and must not slip into the 32-bit range that way: a
// damaged file may not hand the game a best score of -1.
TEST(FilePreferenceStoreFuzzRegression, NumbersBeyondSixtyFourSignedBitsAreNotTakenForIntegers) {
  struct Case {
    const char* number;
    bool taken;
    std::int32_t value;
  };
  const Case cases[] = {
      {"18446744073709551615", false, 0},  // 2^64 - 1, which wraps to -1
      {"18446744071562067968", false, 0},  // 2^64 - 2^31, which wraps to the lowest 32-bit value
      {"9223372036854775808", false, 0},   // 2^63, the first number read as unsigned
      {"4294967295", false, 0},           {"2147483647", true, 2147483647},
  };
  for (const Case& c : cases) {
    PrefsTestDir dir;
    dir.Write(std::string("{\"MAX_SCORE\": ") + c.number + ", \"MUSIC_ON\": \"False\"}");
    auto store = std::make_shared<FilePreferenceStore>(dir.path());
    EXPECT_EQ(store->HasKey("MAX_SCORE"), c.taken) << c.number;
    EXPECT_EQ(store->GetInt("MAX_SCORE", 0), c.value) << c.number;
    EXPECT_EQ(store->GetString("MUSIC_ON", "True"), "False") << "the rest of the file still counts";
    SPlayerData player(store);
    EXPECT_EQ(player.bestScore(), c.value) << c.number;
  }
}
