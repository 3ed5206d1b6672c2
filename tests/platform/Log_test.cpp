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
    LogCapture inner;
    Log::Info("both");
    EXPECT_EQ(inner.Count("both"), 1);
  }
  Log::Info("after");
  EXPECT_FALSE(cap.Contains("before"));
  EXPECT_EQ(cap.Texts(), (std::vector<std::string>{"both", "after"}));
}
