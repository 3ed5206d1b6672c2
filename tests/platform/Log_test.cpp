/*
 * Checks what a log line looks like and who gets to see it. A line goes to every live capture and,
 * if its level passes, to the console; text from outside is escaped on the way. The level and the
 * console switch belong to the whole process, so tests that change them finish by setting the
 * level to info, and the console test also turns the console off.
 */
#include "platform/engine/Log.h"

#include <cstdio>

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
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].level, LogLevel::Info);
  EXPECT_EQ(lines[0].text, "SGameManager -> OnRestartGame");
  EXPECT_EQ(lines[1].level, LogLevel::Warning);
  EXPECT_EQ(lines[1].text, "value 3 of x");
  EXPECT_EQ(lines[2].level, LogLevel::Error);
  EXPECT_EQ(cap.Texts(LogLevel::Error), std::vector<std::string>{"bad"});
}

// Captures nest: "both" reaches the inner and the outer one, and the end of the inner must leave
// the outer listening, which "after" shows.
TEST(Log, CaptureSeesOnlyLinesWrittenWhileAlive) {
  Log::Info("before");
  LogCapture cap;
  {
    LogCapture inner;
    Log::Info("both");
    EXPECT_EQ(inner.Count("both"), 1);
  }
  Log::Info("after");
  EXPECT_FALSE(cap.Contains("before"));
  EXPECT_EQ(cap.Texts(), (std::vector<std::string>{"both", "after"}));
}

TEST(Log, OutsideTextIsWrittenAsOnePrintableLine) {
  // Control characters and bytes that are not valid UTF-8 become \x and two capital hex digits,
  // byte by byte: the cut character E6 9D lacks its third byte, so both are escaped. C2 85 is
  // valid UTF-8 for a control character, so it is written as one code point. The string with a NUL
  // gives its length, 8, or it would end at the NUL.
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
    cap.Clear();
    // The argument is escaped by the logging call itself, so callers needn't call Escape first.
    Log::Info("reply: {0}", c.in);
    EXPECT_EQ(cap.Texts(), std::vector<std::string>{"reply: " + c.out});
  }
}

// What the console prints at each level (the real stdout), while a capture beside it hears every
// line: a test's trace never depends on the level a player chose.
TEST(Log, LevelHidesLessSevereLinesOnTheConsoleOnly) {
  struct Case {
    const char* level;
    std::string printed;
  };
  const Case cases[] = {
      {"debug", "[debug] d\n[info] i\n[warning] w\n[error] e\n"},
      {"info", "[info] i\n[warning] w\n[error] e\n"},
      {"warning", "[warning] w\n[error] e\n"},
      {"error", "[error] e\n"},
  };
  Log::SetConsoleEnabled(true);
  for (const Case& c : cases) {
    LogCapture cap;
    ASSERT_TRUE(Log::SetLevel(c.level));
    // The output compared below also proves that the level set just before is still in force.
    EXPECT_FALSE(Log::SetLevel("verbose"));  // an unknown name changes nothing
    testing::internal::CaptureStdout();
    Log::Debug("d");
    Log::Info("i");
    Log::Warning("w");
    Log::Error("e");
    // Pushes out what stdio still buffers before the captured text is read.
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.level;
    EXPECT_EQ(cap.Texts(), (std::vector<std::string>{"d", "i", "w", "e"})) << c.level;
    EXPECT_EQ(cap.Texts(LogLevel::Debug), std::vector<std::string>{"d"}) << c.level;
  }
  ASSERT_TRUE(Log::SetLevel("info"));
  Log::SetConsoleEnabled(false);
}

// Debug lines are formatted only for someone: a capture, or a console at debug.
TEST(Log, DebugIsWantedOnlyWhenSomeoneListens) {
  ASSERT_TRUE(Log::SetLevel("info"));
  EXPECT_FALSE(Log::DebugWanted());
  {
    LogCapture cap;
    EXPECT_TRUE(Log::DebugWanted());
    { LogCapture second; }
    // Listeners have to be counted; a simple flag would be cleared when the second one ends.
    EXPECT_TRUE(Log::DebugWanted()) << "the first capture still listens";
  }
  EXPECT_FALSE(Log::DebugWanted());
  ASSERT_TRUE(Log::SetLevel("debug"));
  EXPECT_TRUE(Log::DebugWanted());
  ASSERT_TRUE(Log::SetLevel("info"));
}
