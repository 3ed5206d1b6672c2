#include "IndexedLeaderboard.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <future>

#include "LeaderboardSql.h"
#include "StorageError.h"

namespace vorna::server {

namespace {

// Bounds one transaction (and the answers a PostgreSQL pipeline leaves unread while it sends); more
// waiting commits simply go into the next.
constexpr std::size_t kMaxBatch = 128;
// The bound when writes run side by side. A batch's statement costs the database time per commit, and
// each write commits only after the one before it: one large batch leaves the next ones, small, waiting
// for it, while several of about this size share the statement work between connections (measured in
// docs/performance.md).
constexpr std::size_t kMaxSideBySideBatch = 12;

// A board loads in at most this many runs side by side; a game's three current boards load side by side
// too, so a start reads on up to twelve threads per game.
constexpr std::size_t kLoadRuns = 4;

// How long an index that failed is left alone before one request tries it again.
constexpr auto kIndexRetry = std::chrono::seconds(1);

BoardKey TotalBoard(const std::string& gameType) {
  return {gameType, RankBoard::Total, 0};
}

std::int64_t SteadyNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A failure of the rank index, told apart from one of the store: only the store's failures refuse a
// request.
class IndexUnavailable : public StorageError {
 public:
  explicit IndexUnavailable(const std::string& what) : StorageError(what) {}
};

// Runs work that talks to the index (and sometimes to the store on its behalf, as a board load does);
// whatever fails in it counts against the index.
template <typename Work>
auto OnIndex(Work&& work) {
  try {
    return work();
  } catch (const IndexUnavailable&) {
    throw;
  } catch (const std::exception& e) {
    throw IndexUnavailable(e.what());
  }
}

}  // namespace

const char* IndexStateName(IndexState state) {
  switch (state) {
    case IndexState::Ready:
      return "ready";
    case IndexState::Rebuilding:
      return "rebuilding";
    case IndexState::Unavailable:
      break;
  }
  return "unavailable";
}

IndexedLeaderboard::IndexedLeaderboard(std::unique_ptr<ScoreStore> store, std::unique_ptr<RankIndex> index,
                                       std::chrono::microseconds maxGather)
    : _store(std::move(store)),
      _index(std::move(index)),
      _maxGather(maxGather),
      _maxWriters(std::max<std::size_t>(1, _store->ParallelWrites())) {}

IndexedLeaderboard::~IndexedLeaderboard() {
  // Joined without the lock, which the rebuild takes as it ends.
  std::thread rebuild;
  {
    std::lock_guard lock(_rebuildMutex);
    rebuild = std::move(_rebuild);
  }
  if (rebuild.joinable()) rebuild.join();
}

bool IndexedLeaderboard::IndexUsable() {
  switch (_indexState.load()) {
    case IndexState::Ready:
      return true;
    case IndexState::Rebuilding:
      return false;
    case IndexState::Unavailable:
      break;
  }
  std::int64_t due = _indexRetryAt.load();
  const std::int64_t now = SteadyNanos();
  // The one request that moves the next try on is the one that tries now.
  return now >= due &&
         _indexRetryAt.compare_exchange_strong(
             due, now + std::chrono::duration_cast<std::chrono::nanoseconds>(kIndexRetry).count());
}

void IndexedLeaderboard::IndexFailed(const std::exception& error) {
  ++_indexFailures;
  _indexRetryAt = SteadyNanos() + std::chrono::duration_cast<std::chrono::nanoseconds>(kIndexRetry).count();
  if (_indexState.exchange(IndexState::Unavailable) != IndexState::Unavailable)
    spdlog::warn("rank index unavailable, answering from the database: {0}", error.what());
}

void IndexedLeaderboard::IndexAnswered() {
  IndexState was = IndexState::Unavailable;
  if (_indexState.compare_exchange_strong(was, IndexState::Ready))
    spdlog::info("rank index reachable again; it catches up from the database");
}

void IndexedLeaderboard::StartRebuild(const std::string& gameType, std::int64_t nowMs) {
  std::lock_guard lock(_rebuildMutex);
  if (!gameType.empty() && std::find(_games.begin(), _games.end(), gameType) == _games.end())
    _games.push_back(gameType);
  if (_rebuilding) return;
  // A finished rebuild's thread has nothing left to do but end.
  if (_rebuild.joinable()) _rebuild.join();
  _rebuilding = true;
  _indexState = IndexState::Rebuilding;
  spdlog::warn("rank index is empty: rebuilding it from the database, which answers meanwhile");
  _rebuild = std::thread([this, games = _games, nowMs] { Rebuild(games, nowMs); });
}

void IndexedLeaderboard::FillFromStore(const std::vector<std::string>& games, std::int64_t nowMs) {
  CatchUp();
  // The boards load side by side: each one's rows are read and put in order on its own thread.
  std::vector<std::future<void>> loads;
  for (const auto& game : games) {
    for (RankBoard board : kAllBoards) {
      loads.push_back(
          std::async(std::launch::async,
                     [this, key = BoardKey{game, board, PeriodStart(board, nowMs)}] { EnsureLoaded(key); }));
    }
  }
  // Every load is waited for, the failed ones too, before the first failure is thrown on.
  for (auto& load : loads) load.wait();
  for (auto& load : loads) load.get();
}

void IndexedLeaderboard::Rebuild(std::vector<std::string> games, std::int64_t nowMs) {
  const auto started = std::chrono::steady_clock::now();
  std::string failure;
  try {
    FillFromStore(games, nowMs);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  std::lock_guard lock(_rebuildMutex);
  _rebuilding = false;
  if (failure.empty()) {
    _indexFilled = true;
    _indexState = IndexState::Ready;
    spdlog::info("rank index rebuilt in {0:.1f} s",
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  } else {
    _indexRetryAt = SteadyNanos() + std::chrono::duration_cast<std::chrono::nanoseconds>(kIndexRetry).count();
    _indexState = IndexState::Unavailable;
    spdlog::warn("rank index rebuild failed, answering from the database: {0}", failure);
  }
}

std::optional<std::int64_t> IndexedLeaderboard::IndexPosition(const std::string& gameType,
                                                              std::int64_t nowMs) {
  std::optional<std::int64_t> position = OnIndex([this] { return _index->Position(); });
  if (position) {
    _indexFilled = true;
  } else if (!_indexFilled) {
    // Never filled in this process (an embedded index before its first use): it starts here, as the start
    // of the server would have started it.
    position = OnIndex([this] {
      CatchUp();
      return _index->Position();
    });
    _indexFilled = position.has_value();
  } else {
    StartRebuild(gameType, nowMs);
  }
  return position;
}

void IndexedLeaderboard::WriteMetrics(std::string& out) {
  out += "# HELP vornaline_commit_batch_size Commits written in one transaction (group commit).\n";
  out += "# TYPE vornaline_commit_batch_size histogram\n";
  _batchSizes.Write(out, "vornaline_commit_batch_size", "");
  out += "# HELP vornaline_commits_stored_total Commits stored by this process.\n";
  out += "# TYPE vornaline_commits_stored_total counter\n";
  out += fmt::format("vornaline_commits_stored_total {0}\n", _stored.load());
  out += "# HELP vornaline_rank_index_state 1 for the rank index's present state.\n";
  out += "# TYPE vornaline_rank_index_state gauge\n";
  const IndexState state = _indexState.load();
  for (IndexState s : {IndexState::Ready, IndexState::Rebuilding, IndexState::Unavailable})
    out += fmt::format("vornaline_rank_index_state{{state=\"{0}\"}} {1}\n", IndexStateName(s),
                       s == state ? 1 : 0);
  out +=
      "# HELP vornaline_rank_index_failures_total Requests the rank index failed (answered from the "
      "database).\n";
  out += "# TYPE vornaline_rank_index_failures_total counter\n";
  out += fmt::format("vornaline_rank_index_failures_total {0}\n", _indexFailures.load());
  // Commit ids the store has handed out (as this process saw them) that the index had not taken in when
  // this process last wrote to it: 0 in step, growing while it is away.
  const std::int64_t seen = _storeSeen.load(), at = _indexAt.load();
  out += "# HELP vornaline_rank_index_lag_commits Commit ids the database is ahead of the rank index.\n";
  out += "# TYPE vornaline_rank_index_lag_commits gauge\n";
  out += fmt::format("vornaline_rank_index_lag_commits {0}\n",
                     seen >= 0 && at >= 0 ? std::max<std::int64_t>(0, seen - at) : 0);
}

std::int64_t IndexedLeaderboard::StoreSeen() {
  std::int64_t seen = _storeSeen.load();
  if (seen < 0) {
    seen = _store->LastCommitId();
    std::int64_t unset = -1;
    _storeSeen.compare_exchange_strong(unset, seen);
  }
  return seen;
}

void IndexedLeaderboard::CatchUp() {
  std::optional<std::int64_t> position = _index->Position();
  if (!position) {
    // An empty index (first start, or a shared index that lost its data) starts from the store's
    // present; every board then loads itself whole on first use.
    _index->Reset(_store->LastCommitId());
    position = _index->Position();
    if (!position) throw StorageError("rank index lost its position while starting");
  }
  StoreChanges changes = _store->ChangesSince(*position);
  if (!changes.rows.empty() || changes.position > *position) _index->Apply(changes);
}

void IndexedLeaderboard::EnsureLoaded(const BoardKey& key) {
  if (_index->IsLoaded(key)) return;
  const std::unique_ptr<BoardLoad> load = _index->StartLoad(key, kLoadRuns);
  const BoardRead read = _store->ReadBoard(key, kLoadRuns, *load);
  // Runs read at different positions may disagree about a device that changed in between; the entries
  // changed since the earliest of them settle it; whatever changes after that reaches the index through
  // its catch-up.
  std::vector<BestRow> unsettled;
  if (read.lowest < read.highest) {
    StoreChanges changed = _store->ChangesSince(read.lowest);
    for (BestRow& row : changed.rows) {
      if (row.key == key) unsettled.push_back(std::move(row));
    }
  }
  load->Finish(unsettled);
}

// Hands a write the commits of one game waiting in the queue, then those that arrive while its
// transaction is open, for as long as committers answered by the earlier writes are still expected back
// and the wait bound (see Gather) has not run out.
class IndexedLeaderboard::Feed : public CommitFeed {
 public:
  Feed(IndexedLeaderboard& board, std::string gameType, std::chrono::steady_clock::time_point until)
      : _board(board), _gameType(std::move(gameType)), _until(until) {}

  const StampedCommit* Next() override {
    std::unique_lock lock(_board._queueMutex);
    const std::size_t most = _board._maxWriters > 1 ? kMaxSideBySideBatch : kMaxBatch;
    while (!_ended && taken.size() < most) {
      if (!_board._queue.empty()) {
        // Only the game whose board was made ready before the transaction; another waits for the next.
        if (TakeFront()) return &taken.back()->commit;
        break;
      }
      // Writes side by side need no wait: whoever comes back meanwhile goes into the next one.
      if (_board._returning == 0 || _board._maxWriters > 1) break;
      if (_board._arrived.wait_until(lock, _until) == std::cv_status::timeout && _board._queue.empty()) {
        // Whoever has not come back by now is no longer expected.
        _board._returning = 0;
        break;
      }
    }
    End(lock);
    return nullptr;
  }

  void End() {
    std::unique_lock lock(_board._queueMutex);
    End(lock);
  }

  std::vector<std::shared_ptr<Pending>> taken;

  // When the write fails before its transaction: the commits of the game waiting now share the failure.
  void TakeWaiting() {
    std::lock_guard lock(_board._queueMutex);
    while (taken.size() < kMaxBatch && TakeFront()) {
    }
  }

 private:
  // The batch is complete: the next commits go to another write, which may start now if the store
  // takes writes side by side. Called with the queue's lock held; once is enough.
  void End(std::unique_lock<std::mutex>&) {
    if (_ended) return;
    _ended = true;
    _board._gathering = false;
    _board.NameNextWriter();
  }

  // Moves the first waiting commit into the batch if it is of this write's game; the queue's lock
  // is held.
  bool TakeFront() {
    if (_board._queue.empty() || _board._queue.front()->commit.commit.gameType != _gameType) return false;
    taken.push_back(_board._queue.front());
    _board._queue.pop_front();
    return true;
  }

  IndexedLeaderboard& _board;
  std::string _gameType;
  std::chrono::steady_clock::time_point _until;
  bool _ended = false;
};

std::int64_t IndexedLeaderboard::Answer(const Pending& pending) {
  if (pending.error) std::rethrow_exception(pending.error);
  return pending.rank;
}

void IndexedLeaderboard::NameNextWriter() {
  // Whenever commits wait, either a write is taking them in or every write the store allows is busy,
  // and one of those names the next writer as it ends: the first waiting committer, whose commit is
  // then the queue's front until it starts.
  if (_gathering || _queue.empty() || _writers >= _maxWriters) return;
  _gathering = true;
  ++_writers;
  _queue.front()->woken.release();
}

std::int64_t IndexedLeaderboard::Commit(const CommitRequest& commit, std::int64_t nowMs) {
  const auto pending = std::make_shared<Pending>();
  pending->commit = {commit, nowMs};
  std::unique_lock lock(_queueMutex);
  _queue.push_back(pending);
  if (_returning > 0) --_returning;
  if (!_gathering && _writers < _maxWriters) {
    // Nobody is taking commits in and the store has room for another write: this thread writes, and
    // its commit is the queue's front (see NameNextWriter).
    _gathering = true;
    ++_writers;
  } else {
    // A write in progress may be waiting for this one to join its transaction.
    if (_gathering) _arrived.notify_one();
    lock.unlock();
    pending->woken.acquire();
    // Answered: the writer set the answer before raising the semaphore and touches it no more.
    if (pending->done) return Answer(*pending);
    // Otherwise named to write next.
    lock.lock();
  }
  const std::string gameType = _queue.front()->commit.commit.gameType;
  const auto started = std::chrono::steady_clock::now();
  const auto gatherUntil = started + Gather();
  lock.unlock();
  const std::vector<std::shared_ptr<Pending>> answered = WriteBatch(gameType, nowMs, gatherUntil);
  const auto took = std::chrono::steady_clock::now() - started;
  lock.lock();
  _lastWrite = std::chrono::duration_cast<std::chrono::microseconds>(took);
  _returning += answered.size();
  for (const auto& p : answered) p->done = true;
  --_writers;
  // The next writer is named before anyone is woken, so that a committer arriving meanwhile waits
  // rather than writing beside it.
  NameNextWriter();
  lock.unlock();
  for (const auto& p : answered) {
    if (p != pending) p->woken.release();
  }
  // This thread's commit was the front of the queue when its write started, so the write took it.
  return Answer(*pending);
}

std::chrono::microseconds IndexedLeaderboard::Gather() const {
  // Committers answered by the last write usually come straight back with their next commit. Ending the
  // next transaction with only those already here would leave the rest for the write after, so busy
  // committers would split into two halves that take turns, each paying a whole sync. The transaction
  // therefore stays open for the ones still on their way, their statements running as each one comes
  // in; the wait is bounded by a fraction of what a write costs, and someone who does not come back (a
  // client that has gone, one that only committed once) costs that bound once and is then no longer
  // expected.
  return std::min(_lastWrite / 2, _maxGather);
}

std::vector<std::shared_ptr<IndexedLeaderboard::Pending>> IndexedLeaderboard::WriteBatch(
    const std::string& gameType, std::int64_t nowMs, std::chrono::steady_clock::time_point gatherUntil) {
  Feed feed(*this, gameType, gatherUntil);
  // However the write ends, its batch is complete by the time it returns.
  struct EndFeed {
    Feed& feed;
    ~EndFeed() { feed.End(); }
  } endFeed{feed};
  try {
    // Where the index stands decides what the write reads back for it; an index that cannot say leaves
    // this write out.
    bool indexed = false;
    std::int64_t position = 0;
    if (IndexUsable()) {
      try {
        if (const std::optional<std::int64_t> at = IndexPosition(gameType, nowMs)) {
          // With a shared index this check is a round trip: once per write, for the one game the write takes.
          OnIndex([&] { EnsureLoaded(TotalBoard(gameType)); });
          position = *at;
          indexed = true;
        }
      } catch (const IndexUnavailable& e) {
        IndexFailed(e);
        indexed = false;
      }
    }
    const WriteOutcome outcome = _store->WriteFed(feed, indexed ? position : StoreSeen());
    _batchSizes.Observe(static_cast<double>(feed.taken.size()));
    _stored += feed.taken.size();
    // Durable from here on: every commit of the batch is answered OK, whatever the index does now.
    std::int64_t seen = _storeSeen.load();
    while (outcome.changes.position > seen &&
           !_storeSeen.compare_exchange_weak(seen, outcome.changes.position)) {
    }
    std::vector<std::pair<BoardKey, std::int64_t>> asked;
    asked.reserve(feed.taken.size());
    for (std::size_t i = 0; i < feed.taken.size() && i < outcome.totalBest.size(); ++i)
      asked.emplace_back(TotalBoard(gameType), outcome.totalBest[i]);
    std::optional<std::vector<std::int64_t>> above;
    if (indexed) {
      try {
        above = OnIndex([&] { return _index->ApplyAndCount(outcome.changes, asked); });
        _indexAt = outcome.changes.position;
        IndexAnswered();
      } catch (const IndexUnavailable& e) {
        // The index stays behind the store; the next write or query that reaches it brings it level.
        IndexFailed(e);
      }
    }
    if (!above) {
      try {
        above = _store->CountsAbove(asked);
      } catch (const StorageError& e) {
        spdlog::error("{0} commits stored but not ranked: {1}", feed.taken.size(), e.what());
      }
    }
    for (std::size_t i = 0; i < feed.taken.size(); ++i)
      feed.taken[i]->rank = above && i < above->size() ? above->at(i) + 1 : 0;
  } catch (...) {
    if (feed.taken.empty()) feed.TakeWaiting();
    for (const auto& p : feed.taken) p->error = std::current_exception();
  }
  return std::move(feed.taken);
}

std::vector<RankRow> IndexedLeaderboard::Query(const std::string& gameType, RankBoard board,
                                               std::int64_t nowMs, std::int64_t startIndex, int count) {
  const BoardKey key{gameType, board, PeriodStart(board, nowMs)};
  if (IndexUsable()) {
    try {
      if (auto rows = QueryIndex(key, startIndex, count, nowMs)) {
        IndexAnswered();
        return std::move(*rows);
      }
    } catch (const IndexUnavailable& e) {
      IndexFailed(e);
    }
  }
  return QueryStore(key, startIndex, count);
}

std::optional<std::vector<RankRow>> IndexedLeaderboard::QueryIndex(const BoardKey& key,
                                                                   std::int64_t startIndex, int count,
                                                                   std::int64_t nowMs) {
  const std::optional<std::int64_t> position = IndexPosition(key.gameType, nowMs);
  if (!position) return std::nullopt;
  const StoreChanges changes = _store->ChangesSince(*position);
  const IndexedPage page = OnIndex([&] {
    if (!changes.rows.empty() || changes.position > *position) _index->Apply(changes);
    _indexAt = changes.position;
    EnsureLoaded(key);
    return _index->Page(key, startIndex, count);
  });
  std::vector<std::int64_t> ids;
  ids.reserve(page.entries.size());
  for (const auto& entry : page.entries) ids.push_back(entry.commitId);
  const std::vector<std::string> names = _store->NamesOf(ids);
  std::vector<RankRow> rows;
  rows.reserve(page.entries.size());
  for (std::size_t i = 0; i < page.entries.size(); ++i) {
    rows.push_back({0, i < names.size() ? names[i] : std::string(), page.entries[i].score});
  }
  if (!rows.empty()) LeaderboardSql::AssignRanks(rows, page.firstRank, startIndex);
  return rows;
}

std::vector<RankRow> IndexedLeaderboard::QueryStore(const BoardKey& key, std::int64_t startIndex, int count) {
  const StorePage page = _store->Page(key, startIndex, count);
  std::vector<RankRow> rows;
  rows.reserve(page.rows.size());
  for (const auto& row : page.rows) rows.push_back({0, row.playerName, row.score});
  if (!rows.empty()) LeaderboardSql::AssignRanks(rows, page.firstRank, startIndex);
  return rows;
}

std::int64_t IndexedLeaderboard::HistoryCount(const std::string& gameType) {
  return _store->HistoryCount(gameType);
}

void IndexedLeaderboard::Ping() {
  _store->Ping();
}

bool IndexedLeaderboard::Ready(const std::vector<std::string>& games, std::int64_t nowMs) {
  {
    std::lock_guard lock(_rebuildMutex);
    for (const auto& game : games) {
      if (std::find(_games.begin(), _games.end(), game) == _games.end()) _games.push_back(game);
    }
  }
  try {
    // Every request catches up before it answers, so a readiness check only has to see that the index
    // holds a position: cheap (one Redis round trip, nothing at all for the embedded index). An index that
    // lost its data (a shared one restarted empty) is rebuilt here, before anyone is told it is ready.
    if (_index->Position().has_value()) {
      _indexFilled = true;
      IndexAnswered();
      return true;
    }
    FillFromStore(games, nowMs);
    _indexFilled = true;
    IndexAnswered();
    return true;
  } catch (const std::exception& e) {
    IndexFailed(e);
    return false;
  }
}

IndexState IndexedLeaderboard::Index(const std::vector<std::string>& games, std::int64_t nowMs) {
  {
    std::lock_guard lock(_rebuildMutex);
    for (const auto& game : games) {
      if (std::find(_games.begin(), _games.end(), game) == _games.end()) _games.push_back(game);
    }
  }
  if (_indexState == IndexState::Rebuilding) return IndexState::Rebuilding;
  try {
    if (!OnIndex([this] { return _index->Position(); })) {
      StartRebuild(games.empty() ? std::string() : games.front(), nowMs);
      return _indexState;
    }
    _indexFilled = true;
    IndexAnswered();
  } catch (const IndexUnavailable& e) {
    IndexFailed(e);
  }
  return _indexState;
}

}  // namespace vorna::server
