#include "SqliteStorage.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include "LeaderboardSql.h"
#include "StorageError.h"

namespace vorna::server {

namespace {

// Resets and clears a cached statement on every path out of a use.
class StatementUse {
 public:
  StatementUse(sqlite3* db, sqlite3_stmt* stmt) : _db(db), _stmt(stmt) {}
  ~StatementUse() {
    sqlite3_reset(_stmt);
    sqlite3_clear_bindings(_stmt);
  }
  StatementUse(const StatementUse&) = delete;
  StatementUse& operator=(const StatementUse&) = delete;

  StatementUse& Bind(int index, std::int64_t value) {
    Check(sqlite3_bind_int64(_stmt, index, value));
    return *this;
  }
  StatementUse& Bind(int index, std::string_view value) {
    Check(sqlite3_bind_text(_stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT));
    return *this;
  }
  // True while a row is available.
  bool Step() {
    const int rc = sqlite3_step(_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw StorageError(fmt::format("sqlite step failed: {0}", sqlite3_errmsg(_db)));
  }
  std::int64_t Int(int column) const { return sqlite3_column_int64(_stmt, column); }
  std::string Text(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(_stmt, column));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(_stmt, column))) : "";
  }

 private:
  void Check(int rc) {
    if (rc != SQLITE_OK) throw StorageError(fmt::format("sqlite bind failed: {0}", sqlite3_errmsg(_db)));
  }
  sqlite3* _db;
  sqlite3_stmt* _stmt;
};

}  // namespace

SqliteStorage::SqliteStorage(const std::string& path) {
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.c_str(), &_db, flags, nullptr) != SQLITE_OK) {
    const std::string message = _db ? sqlite3_errmsg(_db) : "out of memory";
    sqlite3_close(_db);
    _db = nullptr;
    throw StorageError(fmt::format("cannot open sqlite database {0}: {1}", path, message));
  }
  try {
    sqlite3_busy_timeout(_db, 5000);
    std::string journalMode;
    sqlite3_exec(
        _db, "PRAGMA journal_mode=WAL",
        [](void* out, int, char** values, char**) {
          *static_cast<std::string*>(out) = values[0] ? values[0] : "";
          return 0;
        },
        &journalMode, nullptr);
    // Only an in-memory database (tests) may run without the write-ahead log.
    if (journalMode != "wal" && journalMode != "memory") {
      throw StorageError(fmt::format("sqlite database {0} refused WAL mode ({1})", path, journalMode));
    }
    // FULL syncs the WAL on every commit: an answered commit survives a crash or a power cut.
    Exec("PRAGMA synchronous=FULL");
    Exec(LeaderboardSql::Schema("id INTEGER PRIMARY KEY").c_str());
    const auto prepare = [this](std::string_view sql, sqlite3_stmt** stmt) {
      const std::string text = LeaderboardSql::ForSqlite(sql);
      if (sqlite3_prepare_v3(_db, text.c_str(), -1, SQLITE_PREPARE_PERSISTENT, stmt, nullptr) != SQLITE_OK) {
        throw StorageError(fmt::format("sqlite prepare failed: {0}", sqlite3_errmsg(_db)));
      }
    };
    prepare(LeaderboardSql::kInsertHistory, &_insertHistory);
    prepare(LeaderboardSql::kUpsertBest, &_upsertBest);
    prepare(LeaderboardSql::kSelectDeviceBest, &_selectDeviceBest);
    prepare(LeaderboardSql::kCountHigher, &_countHigher);
    prepare(LeaderboardSql::kSelectPage, &_selectPage);
    prepare(LeaderboardSql::kCountHistory, &_countHistory);
  } catch (...) {
    Close();
    throw;
  }
}

SqliteStorage::~SqliteStorage() {
  Close();
}

void SqliteStorage::Close() {
  for (sqlite3_stmt** stmt :
       {&_insertHistory, &_upsertBest, &_selectDeviceBest, &_countHigher, &_selectPage, &_countHistory}) {
    sqlite3_finalize(*stmt);
    *stmt = nullptr;
  }
  if (_db) sqlite3_close(_db);
  _db = nullptr;
}

void SqliteStorage::Exec(const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string message = error ? error : sqlite3_errmsg(_db);
    sqlite3_free(error);
    throw StorageError(fmt::format("sqlite statement failed: {0}", message));
  }
}

std::int64_t SqliteStorage::Rank(const std::string& gameType, RankBoard board, std::int64_t periodStart,
                                 std::int64_t score) {
  StatementUse count(_db, _countHigher);
  count.Bind(1, gameType).Bind(2, RankBoardName(board)).Bind(3, periodStart).Bind(4, score);
  return count.Step() ? count.Int(0) + 1 : 1;
}

std::int64_t SqliteStorage::Commit(const CommitRequest& commit, std::int64_t nowMs) {
  std::lock_guard lock(_mutex);
  Exec("BEGIN IMMEDIATE");
  try {
    std::int64_t commitId = 0;
    {
      StatementUse insert(_db, _insertHistory);
      insert.Bind(1, commit.gameType).Bind(2, commit.deviceId).Bind(3, commit.playerName);
      insert.Bind(4, commit.score).Bind(5, nowMs);
      if (!insert.Step()) throw StorageError("sqlite insert returned no id");
      commitId = insert.Int(0);
    }
    for (RankBoard board : kAllBoards) {
      StatementUse upsert(_db, _upsertBest);
      upsert.Bind(1, commit.gameType).Bind(2, RankBoardName(board)).Bind(3, PeriodStart(board, nowMs));
      upsert.Bind(4, commit.deviceId).Bind(5, commit.playerName).Bind(6, commit.score);
      upsert.Bind(7, nowMs).Bind(8, commitId);
      upsert.Step();
    }
    std::int64_t best = commit.score;
    {
      StatementUse select(_db, _selectDeviceBest);
      select.Bind(1, commit.gameType).Bind(2, RankBoardName(RankBoard::Total)).Bind(3, std::int64_t{0});
      select.Bind(4, commit.deviceId);
      if (select.Step()) best = select.Int(0);
    }
    const std::int64_t rank = Rank(commit.gameType, RankBoard::Total, 0, best);
    Exec("COMMIT");
    return rank;
  } catch (...) {
    sqlite3_exec(_db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

std::vector<RankRow> SqliteStorage::Query(const std::string& gameType, RankBoard board, std::int64_t nowMs,
                                          std::int64_t startIndex, int count) {
  std::lock_guard lock(_mutex);
  const std::int64_t periodStart = PeriodStart(board, nowMs);
  std::vector<RankRow> rows;
  // One read transaction, so the page and the count of higher scores see the same state.
  Exec("BEGIN");
  try {
    {
      StatementUse page(_db, _selectPage);
      page.Bind(1, gameType).Bind(2, RankBoardName(board)).Bind(3, periodStart);
      page.Bind(4, std::int64_t{count}).Bind(5, startIndex - 1);
      while (page.Step()) rows.push_back({0, page.Text(0), page.Int(1)});
    }
    if (!rows.empty()) {
      LeaderboardSql::AssignRanks(rows, Rank(gameType, board, periodStart, rows.front().score), startIndex);
    }
    Exec("COMMIT");
  } catch (...) {
    sqlite3_exec(_db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  return rows;
}

std::int64_t SqliteStorage::HistoryCount(const std::string& gameType) {
  std::lock_guard lock(_mutex);
  StatementUse count(_db, _countHistory);
  count.Bind(1, gameType);
  return count.Step() ? count.Int(0) : 0;
}

void SqliteStorage::Ping() {
  std::lock_guard lock(_mutex);
  // Reads the schema, so a file that has become unreadable fails here rather than answering OK.
  if (sqlite3_exec(_db, "SELECT 1 FROM score_history LIMIT 0", nullptr, nullptr, nullptr) != SQLITE_OK)
    throw StorageError(fmt::format("sqlite ping failed: {0}", sqlite3_errmsg(_db)));
}

}  // namespace vorna::server
