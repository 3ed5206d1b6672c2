// Writes N entries (history rows and the three boards) into a leaderboard database in one transaction,
// through the same schema and statements as the server. Committing them one by one through the server
// would cost one disk sync each.
#include <fmt/format.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include "LeaderboardSql.h"
#include "StorageFactory.h"

using namespace vorna::server;

namespace {

struct Seed {
  std::string device;
  std::string name;
  std::int64_t score;
};

Seed MakeSeed(std::mt19937& rng, int i) {
  std::uniform_int_distribution<std::int64_t> score(0, 2'000'000);
  return {fmt::format("seed-{0}", i), fmt::format("S{0}", i), score(rng)};
}

int SeedSqlite(const std::string& path, int count, std::int64_t now) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return 1;
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* history = nullptr;
  sqlite3_stmt* best = nullptr;
  sqlite3_prepare_v2(db, LeaderboardSql::ForSqlite(LeaderboardSql::kInsertHistory).c_str(), -1, &history,
                     nullptr);
  sqlite3_prepare_v2(db, LeaderboardSql::ForSqlite(LeaderboardSql::kUpsertBest).c_str(), -1, &best, nullptr);
  std::mt19937 rng(42);
  for (int i = 0; i < count; ++i) {
    const Seed s = MakeSeed(rng, i);
    sqlite3_bind_text(history, 1, "Vornaline", -1, SQLITE_STATIC);
    sqlite3_bind_text(history, 2, s.device.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(history, 3, s.name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(history, 4, s.score);
    sqlite3_bind_int64(history, 5, now);
    if (sqlite3_step(history) != SQLITE_ROW) return 1;
    const std::int64_t id = sqlite3_column_int64(history, 0);
    sqlite3_reset(history);
    for (RankBoard board : kAllBoards) {
      const std::string name(RankBoardName(board));
      sqlite3_bind_text(best, 1, "Vornaline", -1, SQLITE_STATIC);
      sqlite3_bind_text(best, 2, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(best, 3, PeriodStart(board, now));
      sqlite3_bind_text(best, 4, s.device.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(best, 5, s.name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(best, 6, s.score);
      sqlite3_bind_int64(best, 7, now);
      sqlite3_bind_int64(best, 8, id);
      if (sqlite3_step(best) != SQLITE_DONE) return 1;
      sqlite3_reset(best);
    }
  }
  sqlite3_finalize(history);
  sqlite3_finalize(best);
  const int rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return rc == SQLITE_OK ? 0 : 1;
}

bool Ok(PGresult* res) {
  const auto status = PQresultStatus(res);
  PQclear(res);
  return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

int SeedPostgres(const std::string& uri, int count, std::int64_t now) {
  PGconn* conn = PQconnectdb(uri.c_str());
  if (PQstatus(conn) != CONNECTION_OK) return 1;
  bool ok = Ok(PQexec(conn, "BEGIN")) &&
            Ok(PQprepare(conn, "h", std::string(LeaderboardSql::kInsertHistory).c_str(), 5, nullptr)) &&
            Ok(PQprepare(conn, "b", std::string(LeaderboardSql::kUpsertBest).c_str(), 8, nullptr));
  std::mt19937 rng(42);
  const std::string nowText = std::to_string(now);
  for (int i = 0; ok && i < count; ++i) {
    const Seed s = MakeSeed(rng, i);
    const std::string score = std::to_string(s.score);
    std::array<const char*, 5> h = {"Vornaline", s.device.c_str(), s.name.c_str(), score.c_str(),
                                    nowText.c_str()};
    PGresult* res = PQexecPrepared(conn, "h", 5, h.data(), nullptr, nullptr, 0);
    if (PQresultStatus(res) != PGRES_TUPLES_OK) {
      PQclear(res);
      ok = false;
      break;
    }
    const std::string id = PQgetvalue(res, 0, 0);
    PQclear(res);
    for (RankBoard board : kAllBoards) {
      const std::string name(RankBoardName(board));
      const std::string start = std::to_string(PeriodStart(board, now));
      std::array<const char*, 8> b = {"Vornaline",    name.c_str(),  start.c_str(),   s.device.c_str(),
                                      s.name.c_str(), score.c_str(), nowText.c_str(), id.c_str()};
      ok = ok && Ok(PQexecPrepared(conn, "b", 8, b.data(), nullptr, nullptr, 0));
    }
  }
  ok = ok && Ok(PQexec(conn, "COMMIT")) && Ok(PQexec(conn, "ANALYZE"));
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
  const int count = std::stoi(argv[2]);
  // Opening through the factory creates the schema exactly as the server does.
  StorageFactory::Open(options).reset();
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  const int rc = options.db.rfind("sqlite:", 0) == 0 ? SeedSqlite(options.db.substr(7), count, now)
                                                     : SeedPostgres(options.db, count, now);
  std::fprintf(rc == 0 ? stdout : stderr, "%s %d entries into %s\n", rc == 0 ? "seeded" : "failed seeding",
               count, options.db.rfind("sqlite:", 0) == 0 ? options.db.c_str() : "postgresql");
  return rc;
}
