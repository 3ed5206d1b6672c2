/*
 * Converts board kinds to and from their exact, case-sensitive names, and rounds a timestamp down
 * to the UTC day or Monday that opens its period.
 */
#include "RankBoard.h"

namespace vorna::server {

namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;

// Rounds toward negative infinity where plain division truncates toward zero, so -1 ms falls in
// day -1 and not in day 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

std::optional<RankBoard> ParseRankBoard(std::string_view text) {
  if (text == "Total") return RankBoard::Total;
  if (text == "Weekly") return RankBoard::Weekly;
  if (text == "Daily") return RankBoard::Daily;
  return std::nullopt;
}

std::string_view RankBoardName(RankBoard board) {
  switch (board) {
    case RankBoard::Total:
      return "Total";
    case RankBoard::Weekly:
      return "Weekly";
    case RankBoard::Daily:
      return "Daily";
  }
  return "Total";
}

std::int64_t PeriodStart(RankBoard board, std::int64_t epochMs) {
  const std::int64_t day = FloorDiv(epochMs, kMsPerDay);
  switch (board) {
    case RankBoard::Total:
      return 0;
    case RankBoard::Daily:
      return day * kMsPerDay;
    case RankBoard::Weekly: {
      // 1970-01-01 was a Thursday, three days after a Monday.
      const std::int64_t sinceMonday = ((day + 3) % 7 + 7) % 7;
      // Day 0 has sinceMonday 3, so its week starts at day -3; the second modulo keeps the offset
      // within 0..6 for negative days.
      return (day - sinceMonday) * kMsPerDay;
    }
  }
  return 0;
}

}  // namespace vorna::server
