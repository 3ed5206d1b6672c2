/*
 * Drives the rate limiter with a hand-set clock, so that window edges can be tested exactly and
 * without waiting.
 */
#include "RateLimiter.h"

#include <gtest/gtest.h>

namespace vorna::server::test {
namespace {

TEST(RateLimiterTest, SlidingWindowPerKey) {
  double now = 1000;
  RateLimiter limiter(3, 120, [&] { return now; });
  EXPECT_TRUE(limiter.Allow("a"));
  now += 50;
  EXPECT_TRUE(limiter.Allow("a"));
  EXPECT_TRUE(limiter.Allow("a"));
  EXPECT_FALSE(limiter.Allow("a"));
  EXPECT_TRUE(limiter.Allow("b")) << "keys are counted apart";
  // The first call leaves the window at 1120; the two at 1050 stay until 1170.
  now = 1119.9;
  EXPECT_FALSE(limiter.Allow("a"));
  // The edge is exact: a call made at 1000 still counts at 1119.9 but no longer at 1120.
  now = 1120;
  EXPECT_TRUE(limiter.Allow("a"));
  EXPECT_FALSE(limiter.Allow("a")) << "refused calls do not count, but the new accepted one does";
  // Both calls from 1050 have left, while the one from 1120 still counts, so two of the three
  // places are free.
  now = 1170;
  EXPECT_TRUE(limiter.Allow("a"));
  EXPECT_TRUE(limiter.Allow("a"));
  EXPECT_FALSE(limiter.Allow("a"));
}

TEST(RateLimiterTest, ZeroTurnsLimitingOff) {
  RateLimiter limiter(0, 120, [] { return 0.0; });
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(limiter.Allow("a"));
}

TEST(RateLimiterTest, ForgetsClientsThatWentAway) {
  double now = 0;
  RateLimiter limiter(5, 10, [&] { return now; });
  for (int i = 0; i < 5000; ++i) limiter.Allow("client" + std::to_string(i));
  now = 100;
  // Time 100 is far past the window of 10, so the 5000 old keys are stale. Repeated calls with one
  // other key must be enough to have them dropped.
  for (int i = 0; i < 2000; ++i) limiter.Allow("fresh");
  EXPECT_EQ(limiter.TrackedKeys(), 1u);
}

}  // namespace
}  // namespace vorna::server::test
