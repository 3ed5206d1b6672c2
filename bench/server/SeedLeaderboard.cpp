// Writes N entries (history rows and the three boards) into a leaderboard database, in SQL inside the
// database itself, through the server's schema. Committing them one by one through the server would cost
// a disk sync each; even bound statements from here take minutes for a million entries on PostgreSQL.
#include <fmt/format.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "RankBoard.h"
#include "StorageFactory.h"

using namespace vorna::server;

namespace {

// Scores spread evenly over 0..2,000,000. Devices look like the game's own ids, 32 hexadecimal digits
// (what the rank index keeps of each entry depends on it): "5eed" and the history id in 28 more, which
// a random id of the game's meets with a chance of one in 16^32. `{series}` names a source of the
// numbers 1..N as column g; `{hexId}` turns the expression {{}} into 28 hexadecimal digits.
std::string InsertHistory(std::string_view series, std::string_view randomScore, std::string_view hexId,
                          std::int64_t now) {
  const std::string id = fmt::format("(g + {0})", "(SELECT COALESCE(MAX(id), 0) FROM score_history)");
  return fmt::format(
      "INSERT INTO score_history (game_type, device_id, player_name, score, committed_at) "
      "SELECT 'Vornaline', '5eed' || {3}, 'S' || g, {1}, {2} FROM {0}",
      series, randomScore, now, fmt::format(fmt::runtime(hexId), id));
}

// Every history row above `last` becomes an entry on the three boards of `now`.
std::string InsertBest(std::int64_t last, std::int64_t now) {
  return fmt::format(
      "INSERT INTO best_scores (game_type, board, period_start, device_id, player_name, score, first_reached, "
      "commit_id) SELECT h.game_type, b.board, b.period_start, h.device_id, h.player_name, h.score, "
      "h.committed_at, h.id FROM score_history h, (SELECT 'Total' AS board, 0 AS period_start UNION ALL "
      "SELECT 'Weekly', {1} UNION ALL SELECT 'Daily', {2}) b WHERE h.id > {0} "
      "ON CONFLICT (game_type, board, period_start, device_id) DO UPDATE SET "
      "player_name = excluded.player_name, score = excluded.score, first_reached = excluded.first_reached, "
      "commit_id = excluded.commit_id WHERE excluded.score > best_scores.score",
      last, PeriodStart(RankBoard::Weekly, now), PeriodStart(RankBoard::Daily, now));
}

// SQLite spends most of a large seed keeping the secondary indexes in order row by row and writing
// every page twice (log, then checkpoint). The indexes are dropped and built again afterwards in one
// sorted pass each (the server's schema puts them back as it opens the file), and the rows go in without
// a journal: a seed that fails is thrown away whole anyway.
int SeedSqlite(const std::string& path, int count, std::int64_t now) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return 1;
  std::int64_t last = 0;
  sqlite3_exec(
      db, "SELECT COALESCE(MAX(id), 0) FROM score_history",
      [](void* out, int, char** values, char**) {
        *static_cast<std::int64_t*>(out) = std::stoll(values[0]);
        return 0;
      },
      &last, nullptr);
  // A large page cache: the boards' indexes are far bigger than SQLite's default 2 MB.
  const std::string sql = fmt::format(
      "PRAGMA cache_size = -524288; PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; "
      "DROP INDEX IF EXISTS score_history_by_time; DROP INDEX IF EXISTS best_scores_in_rank_order; "
      "DROP INDEX IF EXISTS best_scores_by_commit; "
      "BEGIN; WITH RECURSIVE n(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM n WHERE g < {0}) {1}; {2}; COMMIT; "
      "PRAGMA journal_mode = WAL;",
      count, InsertHistory("n", "abs(random() % 2000001)", "printf('%028x', {0})", now), InsertBest(last, now));
  char* error = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  if (rc != SQLITE_OK) std::fprintf(stderr, "%s\n", error ? error : sqlite3_errmsg(db));
  sqlite3_free(error);
  sqlite3_close(db);
  return rc == SQLITE_OK ? 0 : 1;
}

int SeedPostgres(const std::string& uri, int count, std::int64_t now) {
  PGconn* conn = PQconnectdb(uri.c_str());
  if (PQstatus(conn) != CONNECTION_OK) return 1;
  PGresult* res = PQexec(conn, "SELECT COALESCE(MAX(id), 0) FROM score_history");
  const std::int64_t last = PQresultStatus(res) == PGRES_TUPLES_OK ? std::stoll(PQgetvalue(res, 0, 0)) : -1;
  PQclear(res);
  const std::string sql =
      fmt::format("BEGIN; {0}; {1}; COMMIT; ANALYZE;",
                  InsertHistory(fmt::format("generate_series(1, {0}) AS n(g)", count),
                                "floor(random() * 2000001)::bigint", "lpad(to_hex({0}), 28, '0')", now),
                  InsertBest(last, now));
  res = PQexec(conn, sql.c_str());
  const bool ok = last >= 0 && PQresultStatus(res) == PGRES_COMMAND_OK;
  if (!ok) std::fprintf(stderr, "%s\n", PQerrorMessage(conn));
  PQclear(res);
  PQfinish(conn);
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: vorna_leaderboard_seed DB ENTRIES\n");
    return 2;
  }
  ServerOptions options;
  options.db = argv[1];
  options.games.clear();  // only the schema is wanted, no boards loaded
  const int count = std::stoi(argv[2]);
  // Opening through the factory creates the schema exactly as the server does.
  StorageFactory::Open(options).reset();
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  const bool sqlite = options.db.rfind("sqlite:", 0) == 0;
  const int rc = sqlite ? SeedSqlite(options.db.substr(7), count, now) : SeedPostgres(options.db, count, now);
  // The indexes the SQLite seed dropped, built again from the rows in place.
  if (rc == 0 && sqlite) StorageFactory::Open(options).reset();
  std::fprintf(rc == 0 ? stdout : stderr, "%s %d entries into %s\n", rc == 0 ? "seeded" : "failed seeding",
               count, options.db.rfind("sqlite:", 0) == 0 ? options.db.c_str() : "postgresql");
  return rc;
}
