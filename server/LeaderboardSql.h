#pragma once

#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "LeaderboardStorage.h"

namespace vorna::server {

// The statements both backends run. They are written with PostgreSQL's "$n" placeholders; SQLite reads
// the same numbered parameters as "?n" (see ForSqlite). Values only ever travel as bound parameters.
class LeaderboardSql {
 public:
  // Schema without the history table's key column, whose auto-numbering differs between the dialects.
  static std::string Schema(std::string_view historyIdColumn);

  static constexpr std::string_view kInsertHistory =
      "INSERT INTO score_history (game_type, device_id, player_name, score, committed_at) "
      "VALUES ($1, $2, $3, $4, $5) RETURNING id";

  // A commit's entry on every board, in one statement: $1 game, $2 device, $3 nickname, $4 score, $5
  // time, then board and period start for each board in turn, $12 the history id. Keeps the higher score;
  // an equal score does not replace the entry, so the earlier one keeps its place among equals.
  static constexpr std::string_view kUpsertBestOnEveryBoard =
      "INSERT INTO best_scores (game_type, board, period_start, device_id, player_name, score, "
      "first_reached, commit_id) VALUES "
      "($1, $6, $7, $2, $3, $4, $5, $12), ($1, $8, $9, $2, $3, $4, $5, $12), ($1, $10, $11, $2, $3, $4, $5, "
      "$12) "
      "ON CONFLICT (game_type, board, period_start, device_id) DO UPDATE SET "
      "player_name = excluded.player_name, score = excluded.score, "
      "first_reached = excluded.first_reached, commit_id = excluded.commit_id "
      "WHERE excluded.score > best_scores.score";

  static_assert(std::size(kAllBoards) == 3, "kUpsertBestOnEveryBoard has one row per board");

  static constexpr std::string_view kSelectDeviceBest =
      "SELECT score FROM best_scores WHERE game_type = $1 AND board = $2 AND period_start = $3 "
      "AND device_id = $4";

  // What changed since a reader's position in the commit record (best_scores_by_commit).
  static constexpr std::string_view kChangesSince =
      "SELECT game_type, board, period_start, device_id, score, first_reached, commit_id FROM best_scores "
      "WHERE commit_id > $1 ORDER BY commit_id";

  // A whole board in rank order, read along best_scores_in_rank_order alone.
  static constexpr std::string_view kLoadBoard =
      "SELECT device_id, score, first_reached, commit_id FROM best_scores WHERE game_type = $1 AND board = "
      "$2 "
      "AND period_start = $3 ORDER BY score DESC, first_reached ASC, commit_id ASC";

  // What the tables answer while the rank index cannot: how many entries of a board score above $4, and a
  // page of a board ($4 rows from position $5, 0-based), both along best_scores_in_rank_order.
  static constexpr std::string_view kCountAbove =
      "SELECT COUNT(*) FROM best_scores WHERE game_type = $1 AND board = $2 AND period_start = $3 AND score "
      "> $4";
  static constexpr std::string_view kPage =
      "SELECT player_name, score FROM best_scores WHERE game_type = $1 AND board = $2 AND period_start = $3 "
      "ORDER BY score DESC, first_reached ASC, commit_id ASC LIMIT $4 OFFSET $5";

  static constexpr std::string_view kLastCommitId = "SELECT COALESCE(MAX(id), 0) FROM score_history";

  // A page's nicknames in one statement: $1 is a JSON array of history ids (SQLite's json_each).
  static constexpr std::string_view kNamesOfJson =
      "SELECT id, player_name FROM score_history WHERE id IN (SELECT value FROM json_each($1))";

  static constexpr std::string_view kInsertIdentity =
      "INSERT INTO store_identity (singleton, name) VALUES (1, $1) ON CONFLICT DO NOTHING";
  static constexpr std::string_view kSelectIdentity = "SELECT name FROM store_identity";

  static constexpr std::string_view kCountHistory = "SELECT COUNT(*) FROM score_history WHERE game_type = $1";

  // 32 random hex digits: a new store's identity.
  static std::string NewIdentity();

  // "$1" -> "?1": SQLite's numbered parameters.
  static std::string ForSqlite(std::string_view sql);

  // Fills in the ranks of a page read in rank order: equal scores share the rank of the first of them,
  // and the next different score takes its position (1, 2, 2, 4). `firstRank` is the rank of the page's
  // first row (one more than the number of higher scores), `startIndex` its position.
  static void AssignRanks(std::vector<RankRow>& rows, std::int64_t firstRank, std::int64_t startIndex);
};

}  // namespace vorna::server
