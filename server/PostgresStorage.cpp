#include "PostgresStorage.h"

#include <fmt/format.h>
#include <libpq-fe.h>

#include <array>
#include <charconv>
#include <memory>

#include "LeaderboardSql.h"
#include "StorageError.h"

namespace vorna::server {

namespace {

// Any fixed number: serialises schema creation between server processes starting together.
constexpr long long kSchemaLockKey = 0x566f726e61;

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

struct Statement {
  const char* name;
  std::string_view sql;
  int params;
};

constexpr Statement kStatements[] = {
    {"insert_history", LeaderboardSql::kInsertHistory, 5},
    {"upsert_best", LeaderboardSql::kUpsertBest, 8},
    {"select_device_best", LeaderboardSql::kSelectDeviceBest, 4},
    {"count_higher", LeaderboardSql::kCountHigher, 4},
    {"select_page", LeaderboardSql::kSelectPage, 5},
    {"count_history", LeaderboardSql::kCountHistory, 1},
};

}  // namespace

// Hands a pooled connection back on every path; a connection left in a broken state is reset before it
// is used again.
class PostgresStorage::Lease {
 public:
  explicit Lease(PostgresStorage& owner) : _owner(owner), _conn(owner.Acquire()) {}
  ~Lease() { _owner.Release(_conn); }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  PGconn* get() const { return _conn; }

 private:
  PostgresStorage& _owner;
  PGconn* _conn;
};

PostgresStorage::PostgresStorage(const std::string& connectionUri, int poolSize) : _uri(connectionUri) {
  try {
    for (int i = 0; i < std::max(1, poolSize); ++i) {
      PGconn* conn = Connect();
      _all.push_back(conn);
      _idle.push_back(conn);
      if (i == 0) {
        Exec(conn, fmt::format("SELECT pg_advisory_lock({0})", kSchemaLockKey).c_str());
        try {
          Exec(conn, LeaderboardSql::Schema("id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY").c_str());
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

PostgresStorage::~PostgresStorage() {
  for (PGconn* conn : _all) PQfinish(conn);
}

PGconn* PostgresStorage::Connect() {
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

PGconn* PostgresStorage::Acquire() {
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

void PostgresStorage::Release(PGconn* conn) {
  {
    std::lock_guard lock(_mutex);
    _idle.push_back(conn);
  }
  _available.notify_one();
}

std::int64_t PostgresStorage::Commit(const CommitRequest& commit, std::int64_t nowMs) {
  Lease lease(*this);
  PGconn* conn = lease.get();
  Exec(conn, "BEGIN");
  try {
    Result inserted =
        Run<5>(conn, "insert_history",
               {commit.gameType, commit.deviceId, commit.playerName, Str(commit.score), Str(nowMs)},
               PGRES_TUPLES_OK);
    if (PQntuples(inserted.get()) != 1) throw StorageError("postgresql insert returned no id");
    const std::string commitId = PQgetvalue(inserted.get(), 0, 0);
    for (RankBoard board : kAllBoards) {
      Run<8>(conn, "upsert_best",
             {commit.gameType, std::string(RankBoardName(board)), Str(PeriodStart(board, nowMs)),
              commit.deviceId, commit.playerName, Str(commit.score), Str(nowMs), commitId},
             PGRES_COMMAND_OK);
    }
    Result best = Run<4>(conn, "select_device_best",
                         {commit.gameType, std::string("Total"), Str(0), commit.deviceId}, PGRES_TUPLES_OK);
    const std::int64_t bestScore = PQntuples(best.get()) == 1 ? IntValue(best, 0, 0) : commit.score;
    Result higher = Run<4>(conn, "count_higher",
                           {commit.gameType, std::string("Total"), Str(0), Str(bestScore)}, PGRES_TUPLES_OK);
    const std::int64_t rank = IntValue(higher, 0, 0) + 1;
    Exec(conn, "COMMIT");
    return rank;
  } catch (...) {
    PQclear(PQexec(conn, "ROLLBACK"));
    throw;
  }
}

std::vector<RankRow> PostgresStorage::Query(const std::string& gameType, RankBoard board, std::int64_t nowMs,
                                            std::int64_t startIndex, int count) {
  Lease lease(*this);
  PGconn* conn = lease.get();
  const std::string boardName(RankBoardName(board));
  const std::string periodStart = Str(PeriodStart(board, nowMs));
  std::vector<RankRow> rows;
  // Repeatable read: the page and the count of higher scores come from one snapshot.
  Exec(conn, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
  try {
    Result page =
        Run<5>(conn, "select_page", {gameType, boardName, periodStart, Str(count), Str(startIndex - 1)},
               PGRES_TUPLES_OK);
    for (int i = 0; i < PQntuples(page.get()); ++i) {
      rows.push_back({0, PQgetvalue(page.get(), i, 0), IntValue(page, i, 1)});
    }
    if (!rows.empty()) {
      Result higher = Run<4>(conn, "count_higher",
                             {gameType, boardName, periodStart, Str(rows.front().score)}, PGRES_TUPLES_OK);
      LeaderboardSql::AssignRanks(rows, IntValue(higher, 0, 0) + 1, startIndex);
    }
    Exec(conn, "COMMIT");
  } catch (...) {
    PQclear(PQexec(conn, "ROLLBACK"));
    throw;
  }
  return rows;
}

std::int64_t PostgresStorage::HistoryCount(const std::string& gameType) {
  Lease lease(*this);
  Result res = Run<1>(lease.get(), "count_history", {gameType}, PGRES_TUPLES_OK);
  return IntValue(res, 0, 0);
}

void PostgresStorage::Ping() {
  Lease lease(*this);
  Exec(lease.get(), "SELECT 1");
}

}  // namespace vorna::server
