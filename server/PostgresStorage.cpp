#include "PostgresStorage.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <libpq-fe.h>

#include <array>
#include <charconv>
#include <memory>
#include <unordered_map>

#include "LeaderboardSql.h"
#include "MemoryRankIndex.h"
#include "StorageError.h"

namespace vorna::server {

namespace {

// Any fixed number: serialises schema creation between server processes starting together.
constexpr long long kSchemaLockKey = 0x566f726e61;
// Held by every write transaction until it commits, in every process on the database: ids are then
// handed out in the order in which writes become visible, which is what lets a reader's position in
// the commit record be a single number. Group commit keeps the wait short.
constexpr long long kWriteLockKey = 0x566f726e62;

using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

// Only the primary message: the detail line of some errors quotes row values.
std::string ErrorText(PGconn* conn, const PGresult* res) {
  const char* primary = res ? PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  return primary ? primary : PQerrorMessage(conn);
}

void Check(PGconn* conn, const Result& res, ExecStatusType expected, std::string_view what) {
  if (PQresultStatus(res.get()) != expected) {
    throw StorageError(fmt::format("postgresql {0} failed: {1}", what, ErrorText(conn, res.get())));
  }
}

void Exec(PGconn* conn, const char* sql) {
  Result res(PQexec(conn, sql), &PQclear);
  const auto status = PQresultStatus(res.get());
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    throw StorageError(fmt::format("postgresql statement failed: {0}", ErrorText(conn, res.get())));
  }
}

template <std::size_t N>
Result Run(PGconn* conn, const char* statement, const std::array<std::string, N>& params,
           ExecStatusType expected);

template <>
Result Run<0>(PGconn* conn, const char* statement, const std::array<std::string, 0>&,
              ExecStatusType expected) {
  Result res(PQexecPrepared(conn, statement, 0, nullptr, nullptr, nullptr, 0), &PQclear);
  Check(conn, res, expected, statement);
  return res;
}

template <std::size_t N>
Result Run(PGconn* conn, const char* statement, const std::array<std::string, N>& params,
           ExecStatusType expected) {
  std::array<const char*, N> values{};
  for (std::size_t i = 0; i < N; ++i) values[i] = params[i].c_str();
  Result res(PQexecPrepared(conn, statement, static_cast<int>(N), values.data(), nullptr, nullptr, 0),
             &PQclear);
  Check(conn, res, expected, statement);
  return res;
}

std::int64_t IntValue(const Result& res, int row, int column) {
  const char* text = PQgetvalue(res.get(), row, column);
  std::int64_t value = 0;
  std::from_chars(text, text + PQgetlength(res.get(), row, column), value);
  return value;
}

std::string Str(std::int64_t value) {
  return std::to_string(value);
}

// One round trip for a page's names, whatever its length.
constexpr std::string_view kNamesOf =
    "SELECT id, player_name FROM score_history WHERE id = ANY($1::bigint[])";

struct Statement {
  const char* name;
  std::string_view sql;
  int params;
};

constexpr Statement kStatements[] = {
    {"insert_history", LeaderboardSql::kInsertHistory, 5},
    {"upsert_best", LeaderboardSql::kUpsertBest, 8},
    {"select_device_best", LeaderboardSql::kSelectDeviceBest, 4},
    {"changes_since", LeaderboardSql::kChangesSince, 1},
    {"load_board", LeaderboardSql::kLoadBoard, 3},
    {"last_commit_id", LeaderboardSql::kLastCommitId, 0},
    {"names_of", kNamesOf, 1},
    {"count_history", LeaderboardSql::kCountHistory, 1},
};

BoardKey KeyOf(const Result& res, int row, int firstColumn) {
  return {PQgetvalue(res.get(), row, firstColumn),
          ParseRankBoard(PQgetvalue(res.get(), row, firstColumn + 1)).value_or(RankBoard::Total),
          IntValue(res, row, firstColumn + 2)};
}

StoreChanges ReadChanges(PGconn* conn, std::int64_t since) {
  StoreChanges changes;
  changes.position = since;
  Result res = Run<1>(conn, "changes_since", {Str(since)}, PGRES_TUPLES_OK);
  for (int i = 0; i < PQntuples(res.get()); ++i) {
    changes.rows.push_back({KeyOf(res, i, 0), PQgetvalue(res.get(), i, 3), IntValue(res, i, 4),
                            IntValue(res, i, 5), IntValue(res, i, 6)});
    changes.position = std::max(changes.position, IntValue(res, i, 6));
  }
  return changes;
}

}  // namespace

// Hands a pooled connection back on every path; a connection left in a broken state is reset before it
// is used again.
class PostgresStore::Lease {
 public:
  explicit Lease(PostgresStore& owner) : _owner(owner), _conn(owner.Acquire()) {}
  ~Lease() { _owner.Release(_conn); }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  PGconn* get() const { return _conn; }

 private:
  PostgresStore& _owner;
  PGconn* _conn;
};

PostgresStore::PostgresStore(const std::string& connectionUri, int poolSize) : _uri(connectionUri) {
  try {
    for (int i = 0; i < std::max(1, poolSize); ++i) {
      PGconn* conn = Connect();
      _all.push_back(conn);
      _idle.push_back(conn);
      if (i == 0) {
        Exec(conn, fmt::format("SELECT pg_advisory_lock({0})", kSchemaLockKey).c_str());
        try {
          Exec(conn, LeaderboardSql::Schema("id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY").c_str());
          const std::string identity = LeaderboardSql::NewIdentity();
          const char* values[] = {identity.c_str()};
          Result inserted(PQexecParams(conn, std::string(LeaderboardSql::kInsertIdentity).c_str(), 1, nullptr,
                                       values, nullptr, nullptr, 0),
                          &PQclear);
          Check(conn, inserted, PGRES_COMMAND_OK, "store identity");
          Result selected(PQexec(conn, std::string(LeaderboardSql::kSelectIdentity).c_str()), &PQclear);
          Check(conn, selected, PGRES_TUPLES_OK, "store identity");
          if (PQntuples(selected.get()) != 1) throw StorageError("postgresql store has no identity");
          _identity = PQgetvalue(selected.get(), 0, 0);
        } catch (...) {
          PQexec(conn, fmt::format("SELECT pg_advisory_unlock({0})", kSchemaLockKey).c_str());
          throw;
        }
        Exec(conn, fmt::format("SELECT pg_advisory_unlock({0})", kSchemaLockKey).c_str());
      }
    }
    for (PGconn* conn : _all) {
      for (const Statement& s : kStatements) {
        Result res(PQprepare(conn, s.name, std::string(s.sql).c_str(), s.params, nullptr), &PQclear);
        Check(conn, res, PGRES_COMMAND_OK, s.name);
      }
    }
  } catch (...) {
    for (PGconn* conn : _all) PQfinish(conn);
    throw;
  }
}

PostgresStore::~PostgresStore() {
  for (PGconn* conn : _all) PQfinish(conn);
}

PGconn* PostgresStore::Connect() {
  PGconn* conn = PQconnectdb(_uri.c_str());
  if (PQstatus(conn) != CONNECTION_OK) {
    const std::string message = PQerrorMessage(conn);
    PQfinish(conn);
    throw StorageError(fmt::format("cannot connect to postgresql: {0}", message));
  }
  // An answered commit must already be on the server's disk, whatever the server's default is.
  Exec(conn, "SET synchronous_commit TO on");
  // "relation already exists, skipping" on every start is noise, not news.
  Exec(conn, "SET client_min_messages TO warning");
  return conn;
}

PGconn* PostgresStore::Acquire() {
  std::unique_lock lock(_mutex);
  _available.wait(lock, [this] { return !_idle.empty(); });
  PGconn* conn = _idle.back();
  _idle.pop_back();
  lock.unlock();
  if (PQstatus(conn) != CONNECTION_OK || PQtransactionStatus(conn) != PQTRANS_IDLE) {
    // Lost or left mid-transaction: start over on the same slot; prepared statements die with the session.
    PQreset(conn);
    if (PQstatus(conn) == CONNECTION_OK) {
      PQclear(PQexec(conn, "SET synchronous_commit TO on"));
      PQclear(PQexec(conn, "SET client_min_messages TO warning"));
      for (const Statement& s : kStatements) {
        PQclear(PQprepare(conn, s.name, std::string(s.sql).c_str(), s.params, nullptr));
      }
    }
  }
  return conn;
}

void PostgresStore::Release(PGconn* conn) {
  {
    std::lock_guard lock(_mutex);
    _idle.push_back(conn);
  }
  _available.notify_one();
}

WriteOutcome PostgresStore::Write(const std::vector<StampedCommit>& batch, std::int64_t since) {
  Lease lease(*this);
  PGconn* conn = lease.get();
  WriteOutcome outcome;
  Exec(conn, "BEGIN");
  try {
    Exec(conn, fmt::format("SELECT pg_advisory_xact_lock({0})", kWriteLockKey).c_str());
    for (const StampedCommit& stamped : batch) {
      const CommitRequest& commit = stamped.commit;
      Result inserted =
          Run<5>(conn, "insert_history",
                 {commit.gameType, commit.deviceId, commit.playerName, Str(commit.score), Str(stamped.nowMs)},
                 PGRES_TUPLES_OK);
      if (PQntuples(inserted.get()) != 1) throw StorageError("postgresql insert returned no id");
      const std::string commitId = PQgetvalue(inserted.get(), 0, 0);
      for (RankBoard board : kAllBoards) {
        Run<8>(conn, "upsert_best",
               {commit.gameType, std::string(RankBoardName(board)), Str(PeriodStart(board, stamped.nowMs)),
                commit.deviceId, commit.playerName, Str(commit.score), Str(stamped.nowMs), commitId},
               PGRES_COMMAND_OK);
      }
      Result best = Run<4>(conn, "select_device_best",
                           {commit.gameType, std::string("Total"), Str(0), commit.deviceId}, PGRES_TUPLES_OK);
      outcome.totalBest.push_back(PQntuples(best.get()) == 1 ? IntValue(best, 0, 0) : commit.score);
    }
    // Still under the write lock: every write before this one is visible, none after it is.
    outcome.changes = ReadChanges(conn, since);
    Exec(conn, "COMMIT");
  } catch (...) {
    PQclear(PQexec(conn, "ROLLBACK"));
    throw;
  }
  return outcome;
}

StoreChanges PostgresStore::ChangesSince(std::int64_t since) {
  Lease lease(*this);
  return ReadChanges(lease.get(), since);
}

StoreChanges PostgresStore::LoadBoard(const BoardKey& key) {
  Lease lease(*this);
  PGconn* conn = lease.get();
  StoreChanges board;
  // Repeatable read: the rows and the position come from one snapshot.
  Exec(conn, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
  try {
    Result last = Run<0>(conn, "last_commit_id", {}, PGRES_TUPLES_OK);
    board.position = IntValue(last, 0, 0);
    Result rows =
        Run<3>(conn, "load_board",
               {key.gameType, std::string(RankBoardName(key.board)), Str(key.periodStart)}, PGRES_TUPLES_OK);
    const int n = PQntuples(rows.get());
    board.rows.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      board.rows.push_back({key, PQgetvalue(rows.get(), i, 0), IntValue(rows, i, 1), IntValue(rows, i, 2),
                            IntValue(rows, i, 3)});
    }
    Exec(conn, "COMMIT");
  } catch (...) {
    PQclear(PQexec(conn, "ROLLBACK"));
    throw;
  }
  return board;
}

std::int64_t PostgresStore::LastCommitId() {
  Lease lease(*this);
  Result res = Run<0>(lease.get(), "last_commit_id", {}, PGRES_TUPLES_OK);
  return IntValue(res, 0, 0);
}

std::vector<std::string> PostgresStore::NamesOf(const std::vector<std::int64_t>& commitIds) {
  std::vector<std::string> names(commitIds.size());
  if (commitIds.empty()) return names;
  const std::string array = fmt::format("{{{0}}}", fmt::join(commitIds, ","));
  Lease lease(*this);
  Result res = Run<1>(lease.get(), "names_of", {array}, PGRES_TUPLES_OK);
  std::unordered_map<std::int64_t, std::string> byId;
  for (int i = 0; i < PQntuples(res.get()); ++i)
    byId.emplace(IntValue(res, i, 0), PQgetvalue(res.get(), i, 1));
  for (std::size_t i = 0; i < commitIds.size(); ++i) {
    if (auto it = byId.find(commitIds[i]); it != byId.end()) names[i] = it->second;
  }
  return names;
}

std::string PostgresStore::Identity() {
  return _identity;
}

std::int64_t PostgresStore::HistoryCount(const std::string& gameType) {
  Lease lease(*this);
  Result res = Run<1>(lease.get(), "count_history", {gameType}, PGRES_TUPLES_OK);
  return IntValue(res, 0, 0);
}

PostgresStorage::PostgresStorage(const std::string& connectionUri, int poolSize)
    : IndexedLeaderboard(std::make_unique<PostgresStore>(connectionUri, poolSize),
                         std::make_unique<MemoryRankIndex>()) {}

}  // namespace vorna::server
