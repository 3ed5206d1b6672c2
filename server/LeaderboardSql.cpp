/*
 * Supplies what a backend needs around the shared statements: the table definitions, a random
 * store name, SQLite's placeholder form and the ranks of a page already read in rank order.
 * Nothing here keeps state or touches a database.
 */
#include "LeaderboardSql.h"

#include <fmt/format.h>

#include <random>

namespace vorna::server {

// The caller's column text must declare a key named `id`, because the history insert returns it
// and the nickname lookup selects by it.
std::string LeaderboardSql::Schema(std::string_view historyIdColumn) {
  // best_scores_in_rank_order covers a whole-board load in rank order (a read of the index alone; the
  // older best_scores_by_rank without the device made it a table lookup per row); best_scores_by_commit
  // serves the catch-up reads.
  return fmt::format(
      "CREATE TABLE IF NOT EXISTS score_history ("
      " {0},"
      " game_type TEXT NOT NULL,"
      " device_id TEXT NOT NULL,"
      " player_name TEXT NOT NULL,"
      " score BIGINT NOT NULL,"
      " committed_at BIGINT NOT NULL);"
      "CREATE INDEX IF NOT EXISTS score_history_by_time ON score_history (game_type, committed_at);"
      "CREATE TABLE IF NOT EXISTS best_scores ("
      " game_type TEXT NOT NULL,"
      " board TEXT NOT NULL,"
      " period_start BIGINT NOT NULL,"
      " device_id TEXT NOT NULL,"
      " player_name TEXT NOT NULL,"
      " score BIGINT NOT NULL,"
      " first_reached BIGINT NOT NULL,"
      " commit_id BIGINT NOT NULL,"
      " PRIMARY KEY (game_type, board, period_start, device_id));"
      "CREATE INDEX IF NOT EXISTS best_scores_in_rank_order ON best_scores"
      " (game_type, board, period_start, score DESC, first_reached, commit_id, device_id);"
      "DROP INDEX IF EXISTS best_scores_by_rank;"
      "CREATE INDEX IF NOT EXISTS best_scores_by_commit ON best_scores (commit_id);"
      "CREATE TABLE IF NOT EXISTS store_identity ("
      " singleton INTEGER PRIMARY KEY CHECK (singleton = 1),"
      " name TEXT NOT NULL);",
      historyIdColumn);
}

std::string LeaderboardSql::NewIdentity() {
  std::random_device entropy;
  std::string name;
  // Zero padding keeps each draw eight digits wide: 0x2a becomes 0000002a, so four draws make 32.
  for (int i = 0; i < 4; ++i) name += fmt::format("{0:08x}", entropy());
  return name;
}

std::string LeaderboardSql::ForSqlite(std::string_view sql) {
  std::string out(sql);
  // Replaces each '$', even inside a quoted literal, so a statement may use it for placeholders
  // only.
  for (char& c : out) {
    if (c == '$') c = '?';
  }
  return out;
}

void LeaderboardSql::AssignRanks(std::vector<RankRow>& rows, std::int64_t firstRank,
                                 std::int64_t startIndex) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i == 0) {
      // Row 0 may continue a tie from the page before, which its position alone cannot show. With
      // scores ranked 1, 2, 2, 4, a page from position 3 has firstRank 2: its rows get 2, then 3 +
      // 1 = 4.
      rows[i].rank = firstRank;
    } else if (rows[i].score == rows[i - 1].score) {
      rows[i].rank = rows[i - 1].rank;
    } else {
      rows[i].rank = startIndex + static_cast<std::int64_t>(i);
    }
  }
}

}  // namespace vorna::server
