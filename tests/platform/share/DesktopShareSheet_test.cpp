/*
 * Shares pictures through a DesktopShareSheet into a temporary folder and checks the files and log
 * lines that result. The fixture pins both inputs of the file name, the clock and the time zone,
 * so the expected stem is a constant. Successful shares are read back from disk and compared with
 * what went in; failed ones must return false, log one warning and leave no text file.
 */
#include "platform/backends/desktop/DesktopShareSheet.h"

#include <time.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ShareTestSupport.h"
#include "platform/engine/Log.h"

namespace fs = std::filesystem;
using testing::HasSubstr;
using vorna::DesktopShareSheet;
using vorna::LogCapture;
using vorna::LogLevel;
using vorna::test::PatternImage;
using vorna::test::ReadPng;
using vorna::test::ScopedEnv;
using vorna::test::TempFolder;

namespace {

constexpr std::time_t k20261223_101500_utc = 1798020900;

// A file that cannot be opened reads as an empty string, so a missing file fails a comparison with
// non-empty text.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class DesktopShareSheetTest : public testing::Test {
 protected:
  void SetUp() override { tzset(); }
  // The fixture's members are destroyed after TearDown, so tz_ is reset by hand: tzset() must run
  // once the old TZ is back, or the C library would stay on UTC for later tests.
  void TearDown() override {
    tz_.reset();
    tzset();
  }
  std::optional<ScopedEnv> tz_{std::in_place, "TZ", "UTC"};
  TempFolder tmp_;
  // Members initialise in declaration order: folder_ needs tmp_, and sheet_ needs folder_.
  fs::path folder_ = tmp_.Path() / "Pictures";  // not there yet: the first share makes it
  DesktopShareSheet sheet_{folder_, [] { return k20261223_101500_utc; }};
};

TEST_F(DesktopShareSheetTest, WritesPictureAndTextUnderATimestampedName) {
  LogCapture cap;
  auto image = PatternImage(30, 50, 4);
  ASSERT_TRUE(sheet_.Share(image, "Can you beyond my score?"));

  fs::path png = folder_ / "Vornaline-20261223-101500.png";
  fs::path txt = folder_ / "Vornaline-20261223-101500.txt";
  auto back = ReadPng(png);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->width, 30);
  EXPECT_EQ(back->height, 50);
  EXPECT_EQ(back->rgb, image.rgb);
  EXPECT_EQ(ReadText(txt), "Can you beyond my score?");

  auto info = cap.Texts(LogLevel::Info);
  ASSERT_EQ(info.size(), 1u);
  EXPECT_THAT(info[0], HasSubstr(png.string()));
  EXPECT_THAT(info[0], HasSubstr(txt.string()));
}

TEST_F(DesktopShareSheetTest, NeverOverwritesAnEarlierShare) {
  fs::create_directories(folder_);
  // A lone text file of the first name blocks that name too: the pair must match.
  std::ofstream(folder_ / "Vornaline-20261223-101500.txt") << "someone else's";

  // The clock stands still, so all three shares want the same stem. The bare one is blocked, so
  // seed 1 lands on "-2", seed 2 on "-3" and seed 3 on "-4".
  for (int seed = 1; seed <= 3; ++seed)
    ASSERT_TRUE(sheet_.Share(PatternImage(4, 4, seed), "share " + std::to_string(seed)));

  EXPECT_FALSE(fs::exists(folder_ / "Vornaline-20261223-101500.png"));
  EXPECT_EQ(ReadText(folder_ / "Vornaline-20261223-101500.txt"), "someone else's");
  for (int seed = 1; seed <= 3; ++seed) {
    std::string stem = "Vornaline-20261223-101500-" + std::to_string(seed + 1);
    SCOPED_TRACE(stem);
    EXPECT_EQ(ReadText(folder_ / (stem + ".txt")), "share " + std::to_string(seed));
    auto back = ReadPng(folder_ / (stem + ".png"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->rgb, PatternImage(4, 4, seed).rgb);
  }
}

TEST_F(DesktopShareSheetTest, FailureIsLoggedAsAWarningNotASuccess) {
  std::ofstream(tmp_.Path() / "file") << "x";
  struct Case {
    const char* name;
    fs::path folder;
    vorna::ImageRGB image;
  };
  // The first folder lies beneath a regular file, so no directory can be created there. The second
  // image claims 2 x 2 pixels, which takes 12 bytes, but holds 3.
  const Case cases[] = {
      {"folder cannot be made", tmp_.Path() / "file" / "Pictures", PatternImage(4, 4, 1)},
      {"picture cannot be encoded", folder_, vorna::ImageRGB{2, 2, {1, 2, 3}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new capture for each case keeps the counts from adding up.
    LogCapture cap;
    DesktopShareSheet sheet(c.folder, [] { return k20261223_101500_utc; });
    EXPECT_FALSE(sheet.Share(c.image, "text"));
    EXPECT_EQ(cap.Texts(LogLevel::Warning).size(), 1u);
    EXPECT_TRUE(cap.Texts(LogLevel::Info).empty());
    EXPECT_FALSE(fs::exists(c.folder / "Vornaline-20261223-101500.txt"));
  }
}

}  // namespace
