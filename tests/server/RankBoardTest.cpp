/*
 * Checks how a moment is mapped to the start of its board period, and how board names are parsed.
 * Times are milliseconds since the epoch in UTC.
 */
#include "RankBoard.h"

#include <gtest/gtest.h>

namespace vorna::server::test {
namespace {

constexpr std::int64_t kDay = 86'400'000;
// Monday 2025-01-20 00:00:00 UTC.
constexpr std::int64_t kMonday = 1'737'331'200'000;

TEST(RankBoardTest, PeriodsStartAtUtcMidnightAndOnMonday) {
  struct Case {
    const char* label;
    std::int64_t at;
    std::int64_t day;
    std::int64_t week;
  };
  // The last two rows need rounding down, not towards zero: -1 belongs to the day that starts at
  // -kDay, while plain integer division would give 0. The epoch's week starts three days earlier,
  // on Monday 1969-12-29.
  const Case cases[] = {
      {"Monday midnight exactly", kMonday, kMonday, kMonday},
      {"last ms of the Sunday before", kMonday - 1, kMonday - kDay, kMonday - 7 * kDay},
      {"Sunday evening", kMonday + 6 * kDay + 23 * 3'600'000, kMonday + 6 * kDay, kMonday},
      {"next Monday", kMonday + 7 * kDay, kMonday + 7 * kDay, kMonday + 7 * kDay},
      {"epoch, a Thursday", 0, 0, -3 * kDay},
      {"before the epoch", -1, -kDay, -3 * kDay},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PeriodStart(RankBoard::Daily, c.at), c.day) << c.label;
    EXPECT_EQ(PeriodStart(RankBoard::Weekly, c.at), c.week) << c.label;
    EXPECT_EQ(PeriodStart(RankBoard::Total, c.at), 0) << c.label;
  }
}

TEST(RankBoardTest, NamesRoundTripAndOthersAreRefused) {
  for (RankBoard board : kAllBoards) EXPECT_EQ(ParseRankBoard(RankBoardName(board)), board);
  // Names must match exactly: other letter case, a trailing space and the empty string are
  // refused.
  for (const char* bad : {"total", "TOTAL", "", "Monthly", "Total "})
    EXPECT_FALSE(ParseRankBoard(bad)) << bad;
}

}  // namespace
}  // namespace vorna::server::test
