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

// The entry's commit id is the history row inserted just before it in the same session: no answer has
// to come back between the two, so a whole batch can be sent at once.
const std::string kUpsertBestAfterInsert = [] {
  std::string sql(LeaderboardSql::kUpsertBestOnEveryBoard);
  for (auto at = sql.find("$12"); at != std::string::npos; at = sql.find("$12"))
    sql.replace(at, 3, "lastval()");
  return sql;
}();

// One round trip for a page's names, whatever its length.
constexpr std::string_view kNamesOf =
    "SELECT id, player_name FROM score_history WHERE id = ANY($1::bigint[])";

struct Statement {
  const char* name;
  std::string_view sql;
  int params;
};

const Statement kStatements[] = {
    {"insert_history", LeaderboardSql::kInsertHistory, 5},
    {"upsert_best_after_insert", kUpsertBestAfterInsert, 11},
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

// One batch is one pipeline: every statement is sent before the first answer is read, so the batch costs
// one round trip to the server (plus its disk sync) however many commits it holds.
WriteOutcome PostgresStore::Write(const std::vector<StampedCommit>& batch, std::int64_t since) {
  Lease lease(*this);
  PGconn* conn = lease.get();
  enum class Answer { None, Best, Changes };
  struct Sent {
    const char* what;
    ExecStatusType expected;
    Answer answer;
  };
  std::vector<Sent> sent;
  std::string failure;
  const auto send = [&](const char* statement, bool prepared, std::vector<std::string> params,
                        ExecStatusType expected, Answer answer) {
    std::vector<const char*> values;
    for (const auto& p : params) values.push_back(p.c_str());
    const int n = static_cast<int>(values.size());
    // libpq copies the values into its output buffer before these calls return.
    const int ok = prepared
                       ? PQsendQueryPrepared(conn, statement, n, values.data(), nullptr, nullptr, 0)
                       : PQsendQueryParams(conn, statement, n, nullptr, values.data(), nullptr, nullptr, 0);
    if (!ok && failure.empty()) failure = PQerrorMessage(conn);
    sent.push_back({statement, expected, answer});
  };
  if (!PQenterPipelineMode(conn)) throw StorageError("postgresql pipeline mode refused");
  const std::string lock = fmt::format("SELECT pg_advisory_xact_lock({0})", kWriteLockKey);
  send("BEGIN", false, {}, PGRES_COMMAND_OK, Answer::None);
  send(lock.c_str(), false, {}, PGRES_TUPLES_OK, Answer::None);
  for (const StampedCommit& stamped : batch) {
    const CommitRequest& commit = stamped.commit;
    send("insert_history", true,
         {commit.gameType, commit.deviceId, commit.playerName, Str(commit.score), Str(stamped.nowMs)},
         PGRES_TUPLES_OK, Answer::None);
    std::vector<std::string> entry = {commit.gameType, commit.deviceId, commit.playerName, Str(commit.score),
                                      Str(stamped.nowMs)};
    for (RankBoard board : kAllBoards) {
      entry.emplace_back(RankBoardName(board));
      entry.push_back(Str(PeriodStart(board, stamped.nowMs)));
    }
    send("upsert_best_after_insert", true, std::move(entry), PGRES_COMMAND_OK, Answer::None);
    send("select_device_best", true, {commit.gameType, std::string("Total"), Str(0), commit.deviceId},
         PGRES_TUPLES_OK, Answer::Best);
  }
  // Still under the write lock: every write before this one is visible, none after it is.
  send("changes_since", true, {Str(since)}, PGRES_TUPLES_OK, Answer::Changes);
  send("COMMIT", false, {}, PGRES_COMMAND_OK, Answer::None);
  if (!PQpipelineSync(conn) && failure.empty()) failure = PQerrorMessage(conn);

  WriteOutcome outcome;
  outcome.changes.position = since;
  std::size_t commitIndex = 0;
  for (const Sent& s : sent) {
    Result res(PQgetResult(conn), &PQclear);
    if (!res) {
      if (failure.empty()) failure = fmt::format("no answer to {0}: {1}", s.what, PQerrorMessage(conn));
      break;
    }
    const auto status = PQresultStatus(res.get());
    if (status != s.expected) {
      if (failure.empty() && status != PGRES_PIPELINE_ABORTED) {
        failure = fmt::format("{0} failed: {1}", s.what, ErrorText(conn, res.get()));
      }
    } else if (s.answer == Answer::Best) {
      const std::int64_t score = batch[commitIndex].commit.score;
      outcome.totalBest.push_back(PQntuples(res.get()) == 1 ? IntValue(res, 0, 0) : score);
      ++commitIndex;
    } else if (s.answer == Answer::Changes) {
      for (int i = 0; i < PQntuples(res.get()); ++i) {
        outcome.changes.rows.push_back({KeyOf(res, i, 0), PQgetvalue(res.get(), i, 3), IntValue(res, i, 4),
                                        IntValue(res, i, 5), IntValue(res, i, 6)});
        outcome.changes.position = std::max(outcome.changes.position, IntValue(res, i, 6));
      }
    }
    // Each statement's answer ends with a null result.
    while (PGresult* extra = PQgetResult(conn)) PQclear(extra);
  }
  // Up to and including the sync point, then back to ordinary mode.
  while (PGresult* rest = PQgetResult(conn)) {
    const bool sync = PQresultStatus(rest) == PGRES_PIPELINE_SYNC;
    PQclear(rest);
    if (sync) break;
  }
  PQexitPipelineMode(conn);
  if (!failure.empty() || commitIndex != batch.size()) {
    if (PQtransactionStatus(conn) != PQTRANS_IDLE) PQclear(PQexec(conn, "ROLLBACK"));
    throw StorageError(fmt::format("postgresql write failed: {0}", failure.empty() ? "incomplete" : failure));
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

void PostgresStore::Ping() {
  Lease lease(*this);
  Exec(lease.get(), "SELECT 1");
}

PostgresStorage::PostgresStorage(const std::string& connectionUri, int poolSize)
    : IndexedLeaderboard(std::make_unique<PostgresStore>(connectionUri, poolSize),
                         std::make_unique<MemoryRankIndex>()) {}

}  // namespace vorna::server
