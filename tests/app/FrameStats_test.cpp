/*
 * Feeds FrameStats hand-picked frame times and compares its summary line, count and 99th
 * percentile with figures worked out beforehand. Frames go in one by one through AddFrame, as a
 * drawn flag and a time in milliseconds, and the results are read afterwards. Together the cases
 * cover empty input, skipped frames, very long runs, very long frames and impossible times.
 */
#include "app/FrameStats.h"

#include <gtest/gtest.h>

#include <cmath>

#include <fmt/format.h>

using vorna::FrameStats;

TEST(FrameStats, LineCountsEveryFrameAndTimesOnlyDrawnOnes) {
  struct Case {
    const char* what;
    std::vector<std::pair<bool, double>> frames;
    const char* line;
  } cases[] = {
      {"no frames", {}, "stats: frames 0 drawn 0 mean 0.00 ms p99 0.00 ms longest 0.00 ms"},
      {"none drawn",
       {{false, 9}, {false, 9}},
       "stats: frames 2 drawn 0 mean 0.00 ms p99 0.00 ms longest 0.00 ms"},
      {"skipped frames do not count in the times",
       {{true, 1.0}, {false, 50}, {true, 2.0}, {true, 3.004}},
       "stats: frames 4 drawn 3 mean 2.00 ms p99 3.00 ms longest 3.00 ms"},
  };
  for (const Case& c : cases) {
    FrameStats s;
    for (auto [drawn, ms] : c.frames) s.AddFrame(drawn, ms);
    EXPECT_EQ(s.Line(), c.line) << c.what;
  }
}

TEST(FrameStats, P99IsTheNearestRankOfTheDrawnFrames) {
  // 200 drawn frames of 0.5..100 ms: the 198th is the smallest time 99 % stay within.
  FrameStats s;
  // Fed from longest to shortest, so the figures cannot depend on the order of arrival.
  for (int i = 200; i >= 1; --i) s.AddFrame(true, i * 0.5);
  EXPECT_EQ(s.Line(), "stats: frames 200 drawn 200 mean 50.25 ms p99 99.00 ms longest 100.00 ms");
  FrameStats one;
  one.AddFrame(true, 4.5);
  EXPECT_EQ(one.Line(), "stats: frames 1 drawn 1 mean 4.50 ms p99 4.50 ms longest 4.50 ms");
}

TEST(FrameStats, LongFramesKeepTheirP99WithinOnePercentAndTheLongestExactly) {
  struct Case {
    double ms;
  } cases[] = {{100.5}, {187.3}, {1234.0}, {60000.0}};
  for (const Case& c : cases) {
    FrameStats s;
    // With 151 frames the p99 rank is 149.49 rounded up, the 150th: the last of the equal times.
    // The tripled one therefore shows only as the longest.
    for (int i = 0; i < 150; ++i) s.AddFrame(true, c.ms);
    s.AddFrame(true, c.ms * 3);
    EXPECT_GE(s.P99Ms(), c.ms) << c.ms;
    EXPECT_LE(s.P99Ms(), c.ms * 1.01) << c.ms;
    EXPECT_NE(s.Line().find(fmt::format("longest {:.2f} ms", c.ms * 3)), std::string::npos) << s.Line();
  }
}

TEST(FrameStats, AMillionFramesGiveTheSameFiguresAsTheirSortedTimes) {
  // 1 % of the frames are slow (12.34 ms), the rest quick (0.9 ms): the p99 rank is the last quick
  // one, one frame more makes it the first slow one.
  FrameStats s;
  const int n = 1'000'000;
  for (int i = 0; i < n; ++i) s.AddFrame(true, i % 100 == 0 ? 12.34 : 0.9);
  EXPECT_EQ(s.drawn(), n);
  EXPECT_DOUBLE_EQ(s.P99Ms(), 0.9);
  s.AddFrame(true, 12.34);
  EXPECT_DOUBLE_EQ(s.P99Ms(), 12.34);
  EXPECT_EQ(s.Line(), "stats: frames 1000001 drawn 1000001 mean 1.01 ms p99 12.34 ms longest 12.34 ms");
}

TEST(FrameStats, TimesAClockCannotHaveCountAsNoTime) {
  FrameStats s;
  // The negative time and the NaN still count as drawn frames but add 0 ms, so the mean is 2.0 / 3
  // = 0.67.
  s.AddFrame(true, -3.0);
  s.AddFrame(true, std::nan(""));
  s.AddFrame(true, 2.0);
  EXPECT_EQ(s.Line(), "stats: frames 3 drawn 3 mean 0.67 ms p99 2.00 ms longest 2.00 ms");
}
