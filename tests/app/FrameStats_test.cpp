#include "app/FrameStats.h"

#include <gtest/gtest.h>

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
  // 200 drawn frames of 1..200 ms: the 198th is the smallest time 99 % stay within.
  FrameStats s;
  for (int i = 200; i >= 1; --i) s.AddFrame(true, i);
  EXPECT_EQ(s.Line(), "stats: frames 200 drawn 200 mean 100.50 ms p99 198.00 ms longest 200.00 ms");
  FrameStats one;
  one.AddFrame(true, 4.5);
  EXPECT_EQ(one.Line(), "stats: frames 1 drawn 1 mean 4.50 ms p99 4.50 ms longest 4.50 ms");
}
