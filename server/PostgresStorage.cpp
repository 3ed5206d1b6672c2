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
// Taken for an instant by every write, in every process on the database, to reserve its commit ids
// and its turn: ids then become visible in the order in which they were handed out, which is what lets
// a reader's position in the commit record be a single number. Session-level, so that it can be let go
// before the transaction ends; every failure path lets go of it too.
constexpr long long kTurnLockKey = 0x566f726e63;
// A write's turn: the two-number advisory lock (kTurnSpace, its last id) is held by the write, for its
// session, from the moment its ids are reserved until it has committed. The next write waits for it
// just before its own COMMIT; the statements before that run side by side with the earlier write's.
// A write that fails still waits for the one before it before it lets its turn go, so a later write
// never overtakes one still in progress.
constexpr int kTurnSpace = 0x566f726e;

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

// A whole batch in one statement. $1..$5 are the commits' games, devices, nicknames, scores and times as
// arrays in batch order, $6..$8 the board names and $9..$11 each commit's period start on those boards.
// The history rows take their ids in batch order from the range take_turn reserved (its last id is in
// the transaction's setting vorna.batch_last). A device that appears more than once in a batch puts
// one row per board forward (ON CONFLICT may touch a row only once per statement): its best score, the
// earliest of equals, just as one commit after another would leave it; an equal score never replaces
// the stored entry. The statement answers, per commit in order, the device's all-time best once the
// batch is in: its stored entry is read from the statement's snapshot, from before the batch, so the
// batch's own scores are folded in. A device whose all-time entry the batch has just raised needs no
// lookup at all: the batch's best is its best (RETURNING names those rows, and a one-time filter skips the
// probe for them). Only a device the batch did not raise is looked up, one key probe each (a lateral
// lookup, whatever the planner thinks of the batch's size): in a busy batch most commits are new or
// better scores, and on a large board every probe is a walk down a deep index.
constexpr std::string_view kWriteBatch = R"sql(
WITH c AS (
  SELECT u.*, current_setting('vorna.batch_last')::bigint - cardinality($4::bigint[]) + u.ord AS id
  FROM unnest($1::text[], $2::text[], $3::text[], $4::bigint[], $5::bigint[], $9::bigint[],
              $10::bigint[], $11::bigint[])
    WITH ORDINALITY AS u(game_type, device_id, player_name, score, committed_at, p0, p1, p2, ord)
),
h AS (
  INSERT INTO score_history (id, game_type, device_id, player_name, score, committed_at)
  OVERRIDING SYSTEM VALUE
  SELECT id, game_type, device_id, player_name, score, committed_at FROM c
),
entries AS (
  INSERT INTO best_scores (game_type, board, period_start, device_id, player_name, score, first_reached,
                           commit_id)
  SELECT DISTINCT ON (c.game_type, b.board, b.period_start, c.device_id)
         c.game_type, b.board, b.period_start, c.device_id, c.player_name, c.score, c.committed_at, c.id
  FROM c
  CROSS JOIN LATERAL (VALUES ($6::text, c.p0), ($7::text, c.p1), ($8::text, c.p2)) AS b(board, period_start)
  ORDER BY c.game_type, b.board, b.period_start, c.device_id, c.score DESC, c.id
  ON CONFLICT (game_type, board, period_start, device_id) DO UPDATE SET
    player_name = excluded.player_name, score = excluded.score,
    first_reached = excluded.first_reached, commit_id = excluded.commit_id
  WHERE excluded.score > best_scores.score
  RETURNING game_type, board, period_start, device_id
)
SELECT GREATEST(max(c.score) OVER (PARTITION BY c.game_type, c.device_id), stored.score)
FROM c
LEFT JOIN entries AS raised
  ON raised.game_type = c.game_type AND raised.board = $6 AND raised.period_start = c.p0
     AND raised.device_id = c.device_id
LEFT JOIN LATERAL (
  SELECT score FROM best_scores
  WHERE raised.device_id IS NULL
    AND game_type = c.game_type AND board = $6 AND period_start = c.p0 AND device_id = c.device_id LIMIT 1
) AS stored ON true
ORDER BY c.ord
)sql";

static_assert(std::size(kAllBoards) == 3 && kAllBoards[0] == RankBoard::Total,
              "kWriteBatch takes three boards, the all-time one first");

// An array literal of texts: every element quoted, quotes and backslashes inside escaped.
std::string TextArray(const std::vector<std::string_view>& items) {
  std::string out = "{";
  for (std::string_view item : items) {
    if (out.size() > 1) out += ',';
    out += '"';
    for (char c : item) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  out += '}';
  return out;
}

std::string IntArray(const std::vector<std::int64_t>& items) {
  return fmt::format("{{{0}}}", fmt::join(items, ","));
}

// How long a write's statement waits for a row that another write holds (see PostgresStore::Write): the
// first attempt this long, each further one twice as long as the one before. The last attempts wait as
// long as it takes, and the database's own deadlock detector breaks a cycle if there is one.
constexpr int kFirstRowWaitMs = 20;
constexpr int kTimedAttempts = 6;
constexpr int kWriteAttempts = 10;

// Reserves $1 commit ids and this write's turn, under the turn lock, which it lets go at once: the
// statements are evaluated in this order because each reads the one before it. Answers the last id.
const std::string kTakeTurn = fmt::format(R"sql(
WITH held AS MATERIALIZED (SELECT pg_advisory_lock({0}) AS x),
ids AS MATERIALIZED (
  SELECT setval(pg_get_serial_sequence('score_history', 'id'),
                nextval(pg_get_serial_sequence('score_history', 'id')) + $1::bigint - 1) AS last FROM held
),
turn AS MATERIALIZED (SELECT last, pg_advisory_lock({1}, (last % 2147483647)::int) AS x FROM ids)
SELECT last, set_config('vorna.batch_last', last::text, false), pg_advisory_unlock({0}) FROM turn
)sql", kTurnLockKey, kTurnSpace);

// Waits until the write whose last id comes just before this one's first has let its turn go, that is
// committed, or failed after the one before it ($1 is this write's number of commits). A turn nobody
// holds any more (that write ended long ago, or those ids were never used) is no wait at all.
// vorna.batch_last is a session setting, so that it is still there for end_turn after the COMMIT.
const std::string kWaitTurn = fmt::format(
    "SELECT pg_advisory_xact_lock_shared({0}, "
    "((current_setting('vorna.batch_last')::bigint - $1::bigint) % 2147483647)::int)",
    kTurnSpace);
const std::string kEndTurn = fmt::format(
    "SELECT pg_advisory_unlock({0}, (current_setting('vorna.batch_last')::bigint % 2147483647)::int)",
    kTurnSpace);

// One round trip for a page's names, whatever its length.
constexpr std::string_view kNamesOf =
    "SELECT id, player_name FROM score_history WHERE id = ANY($1::bigint[])";

struct Statement {
  const char* name;
  std::string_view sql;
  int params;
};

const Statement kStatements[] = {
    {"write_batch", kWriteBatch, 11},
    {"take_turn", kTakeTurn, 1},
    {"wait_turn", kWaitTurn, 1},
    {"end_turn", kEndTurn, 0},
    {"changes_since", LeaderboardSql::kChangesSince, 1},
    {"load_board", LeaderboardSql::kLoadBoard, 3},
    {"last_commit_id", LeaderboardSql::kLastCommitId, 0},
    {"names_of", kNamesOf, 1},
    {"count_history", LeaderboardSql::kCountHistory, 1},
    {"count_above", LeaderboardSql::kCountAbove, 4},
    {"page", LeaderboardSql::kPage, 5},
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

// One batch is one pipeline of statements, all sent before the first answer is read: the batch costs
// one round trip to the server (plus its disk sync) however many commits it holds. Several batches run
// side by side on their own connections; only their COMMITs take turns (see kTurnSpace).
WriteOutcome PostgresStore::Write(const std::vector<StampedCommit>& batch, std::int64_t since) {
  std::vector<std::string> params(11);
  {
    std::vector<std::string_view> games, devices, names;
    std::vector<std::int64_t> scores, times;
    std::array<std::vector<std::int64_t>, std::size(kAllBoards)> periods;
    for (const StampedCommit& stamped : batch) {
      games.push_back(stamped.commit.gameType);
      devices.push_back(stamped.commit.deviceId);
      names.push_back(stamped.commit.playerName);
      scores.push_back(stamped.commit.score);
      times.push_back(stamped.nowMs);
      for (std::size_t b = 0; b < periods.size(); ++b)
        periods[b].push_back(PeriodStart(kAllBoards[b], stamped.nowMs));
    }
    params[0] = TextArray(games);
    params[1] = TextArray(devices);
    params[2] = TextArray(names);
    params[3] = IntArray(scores);
    params[4] = IntArray(times);
    for (std::size_t b = 0; b < periods.size(); ++b) {
      params[5 + b] = RankBoardName(kAllBoards[b]);
      params[8 + b] = IntArray(periods[b]);
    }
  }
  Lease lease(*this);
  // Two writes side by side that raise the same device's entries can each wait for the other: the later
  // one holds the row and waits for its turn, the earlier one waits for the row. The earlier one's
  // statement therefore gives up on a row after a short wait and goes again, now after the later one.
  for (int attempt = 1;; ++attempt) {
    const int rowWaitMs = attempt <= kTimedAttempts ? kFirstRowWaitMs << (attempt - 1) : 0;
    try {
      return WriteOnce(lease.get(), batch.size(), params, since, rowWaitMs);
    } catch (const RetryableError&) {
      if (attempt == kWriteAttempts) throw;
    }
  }
}

WriteOutcome PostgresStore::WriteOnce(pg_conn* conn, std::size_t commits, const std::vector<std::string>& params,
                                      std::int64_t since, int rowWaitMs) {
  enum class Answer { None, Turn, Best, Changes };
  struct Sent {
    const char* what;
    ExecStatusType expected;
    Answer answer;
  };
  std::vector<Sent> sent;
  std::string failure;
  bool retryable = false;
  const auto send = [&](const char* statement, bool prepared, const std::vector<std::string>& values,
                        ExecStatusType expected, Answer answer) {
    std::vector<const char*> pointers;
    for (const auto& v : values) pointers.push_back(v.c_str());
    const int n = static_cast<int>(pointers.size());
    // libpq copies the values into its output buffer before these calls return.
    const int ok = prepared
                       ? PQsendQueryPrepared(conn, statement, n, pointers.data(), nullptr, nullptr, 0)
                       : PQsendQueryParams(conn, statement, n, nullptr, pointers.data(), nullptr, nullptr, 0);
    if (!ok && failure.empty()) failure = PQerrorMessage(conn);
    sent.push_back({statement, expected, answer});
  };
  if (!PQenterPipelineMode(conn)) throw StorageError("postgresql pipeline mode refused");
  const std::string count = Str(static_cast<std::int64_t>(commits));
  send("BEGIN", false, {}, PGRES_COMMAND_OK, Answer::None);
  send("take_turn", true, {count}, PGRES_TUPLES_OK, Answer::Turn);
  const std::string rowWait = fmt::format("SET LOCAL lock_timeout TO {0}", rowWaitMs);
  send(rowWait.c_str(), false, {}, PGRES_COMMAND_OK, Answer::None);
  send("write_batch", true, params, PGRES_TUPLES_OK, Answer::Best);
  send("SET LOCAL lock_timeout TO DEFAULT", false, {}, PGRES_COMMAND_OK, Answer::None);
  send("wait_turn", true, {count}, PGRES_TUPLES_OK, Answer::None);
  // Every write before this one is visible now, and none after it can be before this one commits.
  send("changes_since", true, {Str(since)}, PGRES_TUPLES_OK, Answer::Changes);
  send("COMMIT", false, {}, PGRES_COMMAND_OK, Answer::None);
  send("end_turn", true, {}, PGRES_TUPLES_OK, Answer::None);
  if (!PQpipelineSync(conn) && failure.empty()) failure = PQerrorMessage(conn);

  WriteOutcome outcome;
  outcome.changes.position = since;
  bool committed = false;
  std::int64_t last = -1;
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
        const char* state = PQresultErrorField(res.get(), PG_DIAG_SQLSTATE);
        // A lock not granted in time (ours) or a deadlock (the database's own detector).
        retryable = state && (std::string_view(state) == "55P03" || std::string_view(state) == "40P01");
      }
    } else if (s.answer == Answer::Turn) {
      if (PQntuples(res.get()) == 1) last = IntValue(res, 0, 0);
    } else if (s.answer == Answer::Best) {
      for (int i = 0; i < PQntuples(res.get()); ++i) outcome.totalBest.push_back(IntValue(res, i, 0));
    } else if (s.answer == Answer::Changes) {
      for (int i = 0; i < PQntuples(res.get()); ++i) {
        outcome.changes.rows.push_back({KeyOf(res, i, 0), PQgetvalue(res.get(), i, 3), IntValue(res, i, 4),
                                        IntValue(res, i, 5), IntValue(res, i, 6)});
        outcome.changes.position = std::max(outcome.changes.position, IntValue(res, i, 6));
      }
    } else if (std::string_view(s.what) == "COMMIT") {
      committed = true;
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
  if (committed) {
    // Durable whatever follows; a turn that could not be let go goes with all the session's others.
    if (!failure.empty()) PQclear(PQexec(conn, "SELECT pg_advisory_unlock_all()"));
    if (outcome.totalBest.size() == commits) return outcome;
  } else {
    if (PQtransactionStatus(conn) != PQTRANS_IDLE) PQclear(PQexec(conn, "ROLLBACK"));
    // The turn this write took is let go only once the write before it has let go of its own, so that
    // nothing after it commits ahead of that one.
    if (last >= 0) {
      const std::string before = Str(last - static_cast<std::int64_t>(commits));
      const char* values[] = {before.c_str()};
      const std::string wait =
          fmt::format("SELECT pg_advisory_xact_lock_shared({0}, ($1::bigint % 2147483647)::int)", kTurnSpace);
      PQclear(PQexecParams(conn, wait.c_str(), 1, nullptr, values, nullptr, nullptr, 0));
    }
    PQclear(PQexec(conn, "SELECT pg_advisory_unlock_all()"));
  }
  if (retryable) throw RetryableError(failure);
  throw StorageError(fmt::format("postgresql write failed: {0}", failure.empty() ? "incomplete" : failure));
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

std::vector<std::int64_t> PostgresStore::CountsAbove(
    const std::vector<std::pair<BoardKey, std::int64_t>>& asked) {
  std::vector<std::int64_t> counts;
  counts.reserve(asked.size());
  if (asked.empty()) return counts;
  Lease lease(*this);
  for (const auto& [key, score] : asked) {
    Result res =
        Run<4>(lease.get(), "count_above",
               {key.gameType, std::string(RankBoardName(key.board)), Str(key.periodStart), Str(score)},
               PGRES_TUPLES_OK);
    counts.push_back(IntValue(res, 0, 0));
  }
  return counts;
}

StorePage PostgresStore::Page(const BoardKey& key, std::int64_t start, int count) {
  StorePage page;
  if (start < 1 || count <= 0) return page;
  Lease lease(*this);
  PGconn* conn = lease.get();
  const std::array<std::string, 3> board = {key.gameType, std::string(RankBoardName(key.board)),
                                            Str(key.periodStart)};
  // The rows and the count above them from one snapshot.
  Exec(conn, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
  try {
    Result rows =
        Run<5>(conn, "page", {board[0], board[1], board[2], Str(count), Str(start - 1)}, PGRES_TUPLES_OK);
    for (int i = 0; i < PQntuples(rows.get()); ++i)
      page.rows.push_back({PQgetvalue(rows.get(), i, 0), IntValue(rows, i, 1)});
    if (!page.rows.empty()) {
      Result above = Run<4>(conn, "count_above", {board[0], board[1], board[2], Str(page.rows.front().score)},
                            PGRES_TUPLES_OK);
      page.firstRank = 1 + IntValue(above, 0, 0);
    }
    Exec(conn, "COMMIT");
  } catch (...) {
    PQclear(PQexec(conn, "ROLLBACK"));
    throw;
  }
  return page;
}

std::int64_t PostgresStore::LastCommitId() {
  Lease lease(*this);
  Result res = Run<0>(lease.get(), "last_commit_id", {}, PGRES_TUPLES_OK);
  return IntValue(res, 0, 0);
}

std::vector<std::string> PostgresStore::NamesOf(const std::vector<std::int64_t>& commitIds) {
  std::vector<std::string> names(commitIds.size());
  if (commitIds.empty()) return names;
  Lease lease(*this);
  Result res = Run<1>(lease.get(), "names_of", {IntArray(commitIds)}, PGRES_TUPLES_OK);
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
