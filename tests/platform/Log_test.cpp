/*
 * Checks what the log writes by reading it back through LogCapture, which collects lines for as
 * long as it lives. The tests cover formatting, nested captures, escaping of unprintable text and
 * filtering by level. Captures are separate objects, while the level is set on Log itself and so
 * applies across them.
 */
#include "platform/engine/Log.h"

#include <gtest/gtest.h>

using vorna::Log;
using vorna::LogCapture;
using vorna::LogLevel;

TEST(Log, CaptureRecordsLevelsAndFormattedText) {
  LogCapture cap;
  Log::Info("SGameManager -> OnRestartGame");
  Log::Warning("value {0} of {1}", 3, "x");
  Log::Error(std::string_view("bad"));
  auto lines = cap.Lines();
  // Stops the test here on a wrong count, because the checks below index into the lines.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].level, LogLevel::Info);
  EXPECT_EQ(lines[0].text, "SGameManager -> OnRestartGame");
  EXPECT_EQ(lines[1].level, LogLevel::Warning);
  EXPECT_EQ(lines[1].text, "value 3 of x");
  EXPECT_EQ(lines[2].level, LogLevel::Error);
  EXPECT_EQ(cap.Texts(LogLevel::Error), std::vector<std::string>{"bad"});
}

TEST(Log, CaptureSeesOnlyLinesWrittenWhileAlive) {
  Log::Info("before");
  LogCapture cap;
  {
    // An inner capture does not take lines away from the outer one: "both" reaches the two of
    // them.
    LogCapture inner;
    Log::Info("both");
    EXPECT_EQ(inner.Count("both"), 1);
  }
  Log::Info("after");
  EXPECT_FALSE(cap.Contains("before"));
  EXPECT_EQ(cap.Texts(), (std::vector<std::string>{"both", "after"}));
}

TEST(Log, OutsideTextIsWrittenAsOnePrintableLine) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain text", "plain text"},
      {"李小龙 Aiko 😀 é", "李小龙 Aiko 😀 é"},
      {"two\nlines\r", "two\\x0Alines\\x0D"},
      {"tab\tbell\x07 esc\x1b[31m del\x7f", "tab\\x09bell\\x07 esc\\x1B[31m del\\x7F"},
      {std::string("nul\0byte", 8), "nul\\x00byte"},
      {"bad \xff\xfe bytes", "bad \\xFF\\xFE bytes"},
      {"cut \xe6\x9d", "cut \\xE6\\x9D"},
      {"overlong \xc0\xaf", "overlong \\xC0\\xAF"},
      {"c1 \xc2\x85 control", "c1 \\u{85} control"},
  };
  LogCapture cap;
  for (const Case& c : cases) {
    EXPECT_EQ(Log::Escape(c.in), c.out) << c.out;
    // Without this, Texts() would also return the lines of earlier cases.
    cap.Clear();
    Log::Info("reply: {0}", c.in);
    EXPECT_EQ(cap.Texts(), std::vector<std::string>{"reply: " + c.out});
  }
}

TEST(Log, LevelHidesLessSevereLines) {
  LogCapture cap;
  ASSERT_TRUE(Log::SetLevel("warning"));
  Log::Info("hidden");
  Log::Warning("shown warning");
  Log::Error("shown error");
  EXPECT_FALSE(Log::SetLevel("verbose"));  // an unknown name changes nothing
  Log::Info("still hidden");
  ASSERT_TRUE(Log::SetLevel("error"));
  Log::Warning("hidden warning");
  ASSERT_TRUE(Log::SetLevel("debug"));
  Log::Info("shown again");
  // The level would outlast this test, so leaving out this call would keep debug in force for
  // tests that run later.
  ASSERT_TRUE(Log::SetLevel("info"));
  EXPECT_EQ(cap.Texts(), (std::vector<std::string>{"shown warning", "shown error", "shown again"}));
}
