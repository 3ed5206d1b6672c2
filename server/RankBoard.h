#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vorna::server {

// The three boards a client can ask for. Each keeps one entry per device; the periodic ones start afresh
// at the beginning of every UTC day or every UTC week (weeks begin on Monday).
enum class RankBoard { Total, Weekly, Daily };

inline constexpr RankBoard kAllBoards[] = {RankBoard::Total, RankBoard::Weekly, RankBoard::Daily};

std::optional<RankBoard> ParseRankBoard(std::string_view text);
std::string_view RankBoardName(RankBoard board);

// Start of the period that contains `epochMs`, in milliseconds since the epoch; 0 for the all-time board.
std::int64_t PeriodStart(RankBoard board, std::int64_t epochMs);

}  // namespace vorna::server
