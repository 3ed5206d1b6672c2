#include "SqliteStorage.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <future>
#include <limits>
#include <map>
#include <random>
#include <unordered_map>

#include "LeaderboardSql.h"
#include "MemoryRankIndex.h"
#include "SqliteOpen.h"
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
  // Valid until the next step.
  std::string_view TextView(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(_stmt, column));
    return text ? std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(_stmt, column))) : "";
  }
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

// One read transaction: what `read` reads and the position it returns come from the same state of the
// file.
template <typename Read>
std::int64_t InReadTransaction(sqlite3* db, sqlite3_stmt* lastCommitId, Read read) {
  std::int64_t position = 0;
  ExecOn(db, "BEGIN");
  try {
    {
      StatementUse last(db, lastCommitId);
      position = last.Step() ? last.Int(0) : 0;
    }
    read();
  } catch (...) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  ExecOn(db, "COMMIT");
  return position;
}

StoreChanges ReadWholeBoard(sqlite3* db, sqlite3_stmt* lastCommitId, sqlite3_stmt* loadBoard,
                            const BoardKey& key) {
  StoreChanges board;
  board.position = InReadTransaction(db, lastCommitId, [&] {
    StatementUse read(db, loadBoard);
    read.Bind(1, key.gameType).Bind(2, RankBoardName(key.board)).Bind(3, key.periodStart);
    while (read.Step()) board.rows.push_back({key, read.Text(0), read.Int(1), read.Int(2), read.Int(3)});
  });
  return board;
}

// A connection that only reads, closed with everything prepared on it.
class ReadConnection {
 public:
  explicit ReadConnection(const std::string& path)
      : _db(OpenSqlite(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX)) {}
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

// A run of a board: the entries whose scores lie between $4 and $5 (both included), in rank order along
// best_scores_in_rank_order.
constexpr std::string_view kLoadBoardRun =
    "SELECT device_id, score, first_reached, commit_id FROM best_scores WHERE game_type = $1 AND board = $2 "
    "AND period_start = $3 AND score <= $4 AND score >= $5 ORDER BY score DESC, first_reached ASC, commit_id "
    "ASC";

constexpr std::string_view kLastRowid = "SELECT COALESCE(MAX(rowid), 0) FROM best_scores";

// The scores of the board's entries among the rows whose rowids $4 (a JSON array) names: one lookup by
// rowid each (CROSS JOIN keeps that order; left to itself the planner walks the whole board instead), so
// a sample costs the same on a board of any size.
constexpr std::string_view kSampleBoard =
    "SELECT b.score FROM json_each($4) AS p CROSS JOIN best_scores AS b ON b.rowid = p.value "
    "WHERE b.game_type = $1 AND b.board = $2 AND b.period_start = $3";

// Rows looked at to find where to cut a board: on a board that is a third of the table, quantiles within
// a few percent of it, for a few milliseconds of lookups.
constexpr int kProbes = 2048;
// Fewer entries in the sample than this, or fewer on the board, and it is read in one run.
constexpr std::size_t kFewestSampled = 32;
constexpr std::int64_t kWorthSplitting = 10'000;

struct ScoreRange {
  std::int64_t highest = std::numeric_limits<std::int64_t>::max();
  std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
};

// Cuts the board's scores into at most `runs` ranges holding about as many entries each, at the
// quantiles of a sample of the board. Equal scores never straddle a cut, so ties stay in one run; a
// board of few distinct scores gets fewer runs.
std::vector<ScoreRange> PlanRuns(sqlite3* db, sqlite3_stmt* lastRowid, sqlite3_stmt* sampleBoard,
                                 const BoardKey& key, std::size_t runs) {
  std::vector<ScoreRange> plan(1);
  if (runs <= 1) return plan;
  std::int64_t rows = 0;
  {
    StatementUse last(db, lastRowid);
    rows = last.Step() ? last.Int(0) : 0;
  }
  if (rows < kWorthSplitting) return plan;
  std::mt19937_64 random{std::random_device{}()};
  std::uniform_int_distribution<std::int64_t> rowid(1, rows);
  std::vector<std::int64_t> probes(kProbes);
  for (std::int64_t& probe : probes) probe = rowid(random);
  std::vector<std::int64_t> scores;
  {
    StatementUse sample(db, sampleBoard);
    sample.Bind(1, key.gameType).Bind(2, RankBoardName(key.board)).Bind(3, key.periodStart);
    sample.Bind(4, fmt::format("[{0}]", fmt::join(probes, ",")));
    while (sample.Step()) scores.push_back(sample.Int(0));
  }
  const std::int64_t estimated = static_cast<std::int64_t>(scores.size()) * rows / kProbes;
  if (scores.size() < kFewestSampled || estimated < kWorthSplitting) return plan;
  std::sort(scores.begin(), scores.end(), std::greater<>());
  for (std::size_t run = 1; run < runs; ++run) {
    const std::int64_t cut = scores[scores.size() * run / runs];
    if (cut <= std::numeric_limits<std::int64_t>::min() || cut > plan.back().highest) continue;
    plan.back().lowest = cut;
    plan.push_back({cut - 1, std::numeric_limits<std::int64_t>::min()});
  }
  return plan;
}

BoardKey KeyOf(const StatementUse& row, int firstColumn) {
  return {row.Text(firstColumn), ParseRankBoard(row.Text(firstColumn + 1)).value_or(RankBoard::Total),
          row.Int(firstColumn + 2)};
}

}  // namespace

SqliteStore::SqliteStore(const std::string& path, WalLimits walLimits) {
  _db = OpenSqlite(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
  try {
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
    // A batch touches a few pages at random per commit on each board; with the default 2 MB the
    // writer reads most of them back from the file in every transaction.
    Exec("PRAGMA cache_size=-65536");
    // A multi-row upsert keeps a statement journal so that it can be undone alone. On disk that is a
    // temporary file written again with the pages of every commit in the transaction, about as much
    // as the log itself, and never needed once the statement ends: it stays in memory.
    Exec("PRAGMA temp_store=MEMORY");
    Exec(LeaderboardSql::Schema("id INTEGER PRIMARY KEY").c_str());
    _path = path;
    _loadApart = journalMode == "wal";
    if (_loadApart) {
      _checkpointer = std::make_unique<WalCheckpointer>(path, _mutex, walLimits);
      // Takes the place of SQLite's own checkpoint inside the commit.
      sqlite3_wal_hook(_db, &SqliteStore::OnWalCommit, this);
    }
    const auto prepare = [this](std::string_view sql, sqlite3_stmt** stmt) { *stmt = Prepare(_db, sql); };
    prepare(LeaderboardSql::kInsertHistory, &_insertHistory);
    prepare(LeaderboardSql::kUpsertBestOnEveryBoard, &_upsertBest);
    prepare(LeaderboardSql::kSelectDeviceBest, &_selectDeviceBest);
    prepare(LeaderboardSql::kChangesSince, &_changesSince);
    prepare(LeaderboardSql::kLoadBoard, &_loadBoard);
    prepare(LeaderboardSql::kLastCommitId, &_lastCommitId);
    prepare(LeaderboardSql::kNamesOfJson, &_namesOf);
    prepare(LeaderboardSql::kCountHistory, &_countHistory);
    prepare(LeaderboardSql::kCountAbove, &_countAbove);
    prepare(LeaderboardSql::kPage, &_page);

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

int SqliteStore::OnWalCommit(void* self, sqlite3* db, const char* name, int frames) {
  auto* store = static_cast<SqliteStore*>(self);
  if (store->_checkpointer && store->_checkpointer->Grown(frames)) {
    // Runs after the commit is durable; whatever it fails to copy stays in the log for the next try.
    sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  }
  return SQLITE_OK;
}

std::optional<WalCheckpointer::Counts> SqliteStore::Checkpoints() {
  if (!_checkpointer) return std::nullopt;
  return _checkpointer->Seen();
}

void SqliteStore::Close() {
  _checkpointer.reset();
  for (sqlite3_stmt** stmt : {&_insertHistory, &_upsertBest, &_selectDeviceBest, &_changesSince, &_loadBoard,
                              &_lastCommitId, &_namesOf, &_countHistory, &_countAbove, &_page}) {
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
  class Listed : public CommitFeed {
   public:
    explicit Listed(const std::vector<StampedCommit>& batch) : _batch(batch) {}
    const StampedCommit* Next() override { return _next < _batch.size() ? &_batch[_next++] : nullptr; }

   private:
    const std::vector<StampedCommit>& _batch;
    std::size_t _next = 0;
  } feed(batch);
  return WriteFed(feed, since);
}

WriteOutcome SqliteStore::WriteFed(CommitFeed& feed, std::int64_t since) {
  std::lock_guard lock(_mutex);
  WriteOutcome outcome;
  // Views into the commits, which the feed keeps until the write returns.
  std::vector<std::pair<std::string_view, std::string_view>> devices;
  Exec("BEGIN IMMEDIATE");
  try {
    while (const StampedCommit* stamped = feed.Next()) {
      const CommitRequest& commit = stamped->commit;
      std::int64_t commitId = 0;
      {
        StatementUse insert(_db, _insertHistory);
        insert.Bind(1, commit.gameType).Bind(2, commit.deviceId).Bind(3, commit.playerName);
        insert.Bind(4, commit.score).Bind(5, stamped->nowMs);
        if (!insert.Step()) throw StorageError("sqlite insert returned no id");
        commitId = insert.Int(0);
      }
      {
        StatementUse upsert(_db, _upsertBest);
        upsert.Bind(1, commit.gameType).Bind(2, commit.deviceId).Bind(3, commit.playerName);
        upsert.Bind(4, commit.score).Bind(5, stamped->nowMs).Bind(12, commitId);
        int parameter = 6;
        for (RankBoard board : kAllBoards) {
          upsert.Bind(parameter, RankBoardName(board))
              .Bind(parameter + 1, PeriodStart(board, stamped->nowMs));
          parameter += 2;
        }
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
      devices.emplace_back(commit.gameType, commit.deviceId);
    }
    // A device that committed twice in one transaction was read at its first commit before its second
    // raised it: every one of its commits answers with the best it has once the batch is in, which its
    // last commit read (a best only ever rises).
    if (devices.size() > 1) {
      std::map<std::pair<std::string_view, std::string_view>, std::int64_t> final;
      for (std::size_t i = devices.size(); i-- > 0;) {
        const auto [at, fresh] = final.try_emplace(devices[i], outcome.totalBest[i]);
        if (!fresh) outcome.totalBest[i] = at->second;
      }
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
    return ReadWholeBoard(reader.get(), reader.Statement(LeaderboardSql::kLastCommitId),
                          reader.Statement(LeaderboardSql::kLoadBoard), key);
  }
  std::lock_guard lock(_mutex);
  return ReadWholeBoard(_db, _lastCommitId, _loadBoard, key);
}

BoardRead SqliteStore::ReadBoard(const BoardKey& key, std::size_t runs, BoardReceiver& into) {
  // An in-memory database lives on its one connection: read whole there.
  if (!_loadApart) return ScoreStore::ReadBoard(key, runs, into);
  ReadConnection first(_path);
  const std::vector<ScoreRange> plan =
      PlanRuns(first.get(), first.Statement(kLastRowid), first.Statement(kSampleBoard), key, runs);
  const auto readRun = [&key, &into](ReadConnection& reader, std::size_t run, ScoreRange range) {
    sqlite3_stmt* stmt = reader.Statement(kLoadBoardRun);
    const std::int64_t position =
        InReadTransaction(reader.get(), reader.Statement(LeaderboardSql::kLastCommitId), [&] {
          StatementUse read(reader.get(), stmt);
          read.Bind(1, key.gameType).Bind(2, RankBoardName(key.board)).Bind(3, key.periodStart);
          read.Bind(4, range.highest).Bind(5, range.lowest);
          while (read.Step()) into.Add(run, {read.TextView(0), read.Int(1), read.Int(2), read.Int(3)});
        });
    into.EndRun(run);
    return position;
  };
  // Every run but the first on a thread and a connection of its own; the first here, on the
  // connection that planned them.
  std::vector<std::future<std::int64_t>> others;
  for (std::size_t run = 1; run < plan.size(); ++run) {
    others.push_back(std::async(std::launch::async, [this, &readRun, run, range = plan[run]] {
      ReadConnection reader(_path);
      return readRun(reader, run, range);
    }));
  }
  const std::int64_t position = readRun(first, 0, plan.front());
  BoardRead read{position, position};
  for (auto& other : others) {
    const std::int64_t seen = other.get();
    read.lowest = std::min(read.lowest, seen);
    read.highest = std::max(read.highest, seen);
  }
  return read;
}

std::vector<std::int64_t> SqliteStore::CountsAbove(
    const std::vector<std::pair<BoardKey, std::int64_t>>& asked) {
  std::vector<std::int64_t> counts;
  counts.reserve(asked.size());
  std::lock_guard lock(_mutex);
  for (const auto& [key, score] : asked) {
    StatementUse count(_db, _countAbove);
    count.Bind(1, key.gameType).Bind(2, RankBoardName(key.board)).Bind(3, key.periodStart).Bind(4, score);
    counts.push_back(count.Step() ? count.Int(0) : 0);
  }
  return counts;
}

StorePage SqliteStore::Page(const BoardKey& key, std::int64_t start, int count) {
  StorePage page;
  if (start < 1 || count <= 0) return page;
  std::lock_guard lock(_mutex);
  // The rows and the count above them from one state of the file.
  InReadTransaction(_db, _lastCommitId, [&] {
    {
      StatementUse read(_db, _page);
      read.Bind(1, key.gameType).Bind(2, RankBoardName(key.board)).Bind(3, key.periodStart);
      read.Bind(4, std::int64_t{count}).Bind(5, start - 1);
      while (read.Step()) page.rows.push_back({read.Text(0), read.Int(1)});
    }
    if (page.rows.empty()) return;
    StatementUse above(_db, _countAbove);
    above.Bind(1, key.gameType).Bind(2, RankBoardName(key.board)).Bind(3, key.periodStart);
    above.Bind(4, page.rows.front().score);
    page.firstRank = 1 + (above.Step() ? above.Int(0) : 0);
  });
  return page;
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
