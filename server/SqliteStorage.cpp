#include "SqliteStorage.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <sqlite3.h>

#include <unordered_map>

#include "LeaderboardSql.h"
#include "MemoryRankIndex.h"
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

void ExecOn(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string message = error ? error : sqlite3_errmsg(db);
    sqlite3_free(error);
    throw StorageError(fmt::format("sqlite statement failed: {0}", message));
  }
}

sqlite3_stmt* Prepare(sqlite3* db, std::string_view sql) {
  const std::string text = LeaderboardSql::ForSqlite(sql);
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v3(db, text.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
    throw StorageError(fmt::format("sqlite prepare failed: {0}", sqlite3_errmsg(db)));
  }
  return stmt;
}

// One read transaction: the rows and the position come from the same state of the file.
StoreChanges ReadBoard(sqlite3* db, sqlite3_stmt* lastCommitId, sqlite3_stmt* loadBoard,
                       const BoardKey& key) {
  StoreChanges board;
  ExecOn(db, "BEGIN");
  try {
    {
      StatementUse last(db, lastCommitId);
      board.position = last.Step() ? last.Int(0) : 0;
    }
    StatementUse read(db, loadBoard);
    read.Bind(1, key.gameType).Bind(2, RankBoardName(key.board)).Bind(3, key.periodStart);
    while (read.Step()) board.rows.push_back({key, read.Text(0), read.Int(1), read.Int(2), read.Int(3)});
  } catch (...) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  ExecOn(db, "COMMIT");
  return board;
}

// A connection that only reads, closed with everything prepared on it.
class ReadConnection {
 public:
  explicit ReadConnection(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
      const std::string message = _db ? sqlite3_errmsg(_db) : "out of memory";
      sqlite3_close(_db);
      throw StorageError(fmt::format("cannot open sqlite database {0}: {1}", path, message));
    }
    sqlite3_busy_timeout(_db, 5000);
  }
  ~ReadConnection() {
    for (sqlite3_stmt* stmt : _statements) sqlite3_finalize(stmt);
    sqlite3_close(_db);
  }
  ReadConnection(const ReadConnection&) = delete;
  ReadConnection& operator=(const ReadConnection&) = delete;

  sqlite3* get() const { return _db; }
  sqlite3_stmt* Statement(std::string_view sql) {
    _statements.push_back(Prepare(_db, sql));
    return _statements.back();
  }

 private:
  sqlite3* _db = nullptr;
  std::vector<sqlite3_stmt*> _statements;
};

BoardKey KeyOf(const StatementUse& row, int firstColumn) {
  return {row.Text(firstColumn), ParseRankBoard(row.Text(firstColumn + 1)).value_or(RankBoard::Total),
          row.Int(firstColumn + 2)};
}

}  // namespace

SqliteStore::SqliteStore(const std::string& path) {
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
    _path = path;
    _loadApart = journalMode == "wal";
    const auto prepare = [this](std::string_view sql, sqlite3_stmt** stmt) { *stmt = Prepare(_db, sql); };
    prepare(LeaderboardSql::kInsertHistory, &_insertHistory);
    prepare(LeaderboardSql::kUpsertBest, &_upsertBest);
    prepare(LeaderboardSql::kSelectDeviceBest, &_selectDeviceBest);
    prepare(LeaderboardSql::kChangesSince, &_changesSince);
    prepare(LeaderboardSql::kLoadBoard, &_loadBoard);
    prepare(LeaderboardSql::kLastCommitId, &_lastCommitId);
    prepare(LeaderboardSql::kNamesOfJson, &_namesOf);
    prepare(LeaderboardSql::kCountHistory, &_countHistory);

    sqlite3_stmt* insertIdentity = nullptr;
    sqlite3_stmt* selectIdentity = nullptr;
    try {
      prepare(LeaderboardSql::kInsertIdentity, &insertIdentity);
      prepare(LeaderboardSql::kSelectIdentity, &selectIdentity);
      {
        StatementUse insert(_db, insertIdentity);
        insert.Bind(1, LeaderboardSql::NewIdentity());
        insert.Step();
      }
      StatementUse select(_db, selectIdentity);
      if (!select.Step()) throw StorageError("sqlite store has no identity");
      _identity = select.Text(0);
    } catch (...) {
      sqlite3_finalize(insertIdentity);
      sqlite3_finalize(selectIdentity);
      throw;
    }
    sqlite3_finalize(insertIdentity);
    sqlite3_finalize(selectIdentity);
  } catch (...) {
    Close();
    throw;
  }
}

SqliteStore::~SqliteStore() {
  Close();
}

void SqliteStore::Close() {
  for (sqlite3_stmt** stmt : {&_insertHistory, &_upsertBest, &_selectDeviceBest, &_changesSince, &_loadBoard,
                              &_lastCommitId, &_namesOf, &_countHistory}) {
    sqlite3_finalize(*stmt);
    *stmt = nullptr;
  }
  if (_db) sqlite3_close(_db);
  _db = nullptr;
}

void SqliteStore::Exec(const char* sql) {
  ExecOn(_db, sql);
}

StoreChanges SqliteStore::ReadChanges(std::int64_t since) {
  StoreChanges changes;
  changes.position = since;
  StatementUse read(_db, _changesSince);
  read.Bind(1, since);
  while (read.Step()) {
    changes.rows.push_back({KeyOf(read, 0), read.Text(3), read.Int(4), read.Int(5), read.Int(6)});
    changes.position = std::max(changes.position, read.Int(6));
  }
  return changes;
}

std::int64_t SqliteStore::ReadLastCommitId() {
  StatementUse last(_db, _lastCommitId);
  return last.Step() ? last.Int(0) : 0;
}

WriteOutcome SqliteStore::Write(const std::vector<StampedCommit>& batch, std::int64_t since) {
  std::lock_guard lock(_mutex);
  WriteOutcome outcome;
  Exec("BEGIN IMMEDIATE");
  try {
    for (const StampedCommit& stamped : batch) {
      const CommitRequest& commit = stamped.commit;
      std::int64_t commitId = 0;
      {
        StatementUse insert(_db, _insertHistory);
        insert.Bind(1, commit.gameType).Bind(2, commit.deviceId).Bind(3, commit.playerName);
        insert.Bind(4, commit.score).Bind(5, stamped.nowMs);
        if (!insert.Step()) throw StorageError("sqlite insert returned no id");
        commitId = insert.Int(0);
      }
      for (RankBoard board : kAllBoards) {
        StatementUse upsert(_db, _upsertBest);
        upsert.Bind(1, commit.gameType)
            .Bind(2, RankBoardName(board))
            .Bind(3, PeriodStart(board, stamped.nowMs));
        upsert.Bind(4, commit.deviceId).Bind(5, commit.playerName).Bind(6, commit.score);
        upsert.Bind(7, stamped.nowMs).Bind(8, commitId);
        upsert.Step();
      }
      std::int64_t best = commit.score;
      {
        StatementUse select(_db, _selectDeviceBest);
        select.Bind(1, commit.gameType).Bind(2, RankBoardName(RankBoard::Total)).Bind(3, std::int64_t{0});
        select.Bind(4, commit.deviceId);
        if (select.Step()) best = select.Int(0);
      }
      outcome.totalBest.push_back(best);
    }
    outcome.changes = ReadChanges(since);
    Exec("COMMIT");
  } catch (...) {
    sqlite3_exec(_db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  return outcome;
}

StoreChanges SqliteStore::ChangesSince(std::int64_t since) {
  std::lock_guard lock(_mutex);
  return ReadChanges(since);
}

StoreChanges SqliteStore::LoadBoard(const BoardKey& key) {
  if (_loadApart) {
    ReadConnection reader(_path);
    return ReadBoard(reader.get(), reader.Statement(LeaderboardSql::kLastCommitId),
                     reader.Statement(LeaderboardSql::kLoadBoard), key);
  }
  std::lock_guard lock(_mutex);
  return ReadBoard(_db, _lastCommitId, _loadBoard, key);
}

std::int64_t SqliteStore::LastCommitId() {
  std::lock_guard lock(_mutex);
  return ReadLastCommitId();
}

std::vector<std::string> SqliteStore::NamesOf(const std::vector<std::int64_t>& commitIds) {
  std::vector<std::string> names(commitIds.size());
  if (commitIds.empty()) return names;
  const std::string ids = fmt::format("[{0}]", fmt::join(commitIds, ","));
  std::unordered_map<std::int64_t, std::string> byId;
  {
    std::lock_guard lock(_mutex);
    StatementUse read(_db, _namesOf);
    read.Bind(1, ids);
    while (read.Step()) byId.emplace(read.Int(0), read.Text(1));
  }
  for (std::size_t i = 0; i < commitIds.size(); ++i) {
    if (auto it = byId.find(commitIds[i]); it != byId.end()) names[i] = std::move(it->second);
  }
  return names;
}

std::string SqliteStore::Identity() {
  return _identity;
}

std::int64_t SqliteStore::HistoryCount(const std::string& gameType) {
  std::lock_guard lock(_mutex);
  StatementUse count(_db, _countHistory);
  count.Bind(1, gameType);
  return count.Step() ? count.Int(0) : 0;
}

void SqliteStore::Ping() {
  std::lock_guard lock(_mutex);
  // Reads the schema, so a file that has become unreadable fails here rather than answering OK.
  if (sqlite3_exec(_db, "SELECT 1 FROM score_history LIMIT 0", nullptr, nullptr, nullptr) != SQLITE_OK)
    throw StorageError(fmt::format("sqlite ping failed: {0}", sqlite3_errmsg(_db)));
}

SqliteStorage::SqliteStorage(const std::string& path)
    : IndexedLeaderboard(std::make_unique<SqliteStore>(path), std::make_unique<MemoryRankIndex>()) {}

}  // namespace vorna::server
