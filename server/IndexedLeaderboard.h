#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "LeaderboardStorage.h"
#include "RankIndex.h"
#include "ScoreStore.h"
#include "ServerMetrics.h"

namespace vorna::server {

// The leaderboard as the server sees it: the SQL store is the truth, the rank index answers ranks and
// pages. Before an index answers, it catches up from the store's commit record, so several server
// processes on one store agree. Commits that arrive while a write is in progress wait and go into the
// next transaction together (group commit): one disk sync answers all of them.
//
// The index is a help, never a condition: while it cannot be reached, or is being rebuilt after it lost
// its data, commits are still stored and answered and queries are answered from the store's tables. An
// index that failed is tried again by one request a second; one found empty is rebuilt on a thread of its
// own. Whatever it missed meanwhile it catches up from the commit record like any other index.
class IndexedLeaderboard : public LeaderboardStorage {
 public:
  // `maxGather` bounds how long a write waits for committers expected back (see Gather).
  IndexedLeaderboard(std::unique_ptr<ScoreStore> store, std::unique_ptr<RankIndex> index,
                     std::chrono::microseconds maxGather = std::chrono::microseconds(5000));

  ~IndexedLeaderboard() override;
  IndexedLeaderboard(const IndexedLeaderboard&) = delete;
  IndexedLeaderboard& operator=(const IndexedLeaderboard&) = delete;

  std::int64_t Commit(const CommitRequest& commit, std::int64_t nowMs) override;
  std::vector<RankRow> Query(const std::string& gameType, RankBoard board, std::int64_t nowMs,
                             std::int64_t startIndex, int count) override;
  std::int64_t HistoryCount(const std::string& gameType) override;
  void Ping() override;

  // Brings the index level with the store and loads the boards of `games` that are current at `nowMs`;
  // false when the store or the index cannot be reached.
  bool Ready(const std::vector<std::string>& games, std::int64_t nowMs) override;
  IndexState Index(const std::vector<std::string>& games, std::int64_t nowMs) override;
  // Commit batch sizes, commits stored, the index's state, failures and how far it is behind.
  void WriteMetrics(std::string& out) override;

 private:
  struct Pending {
    StampedCommit commit;
    std::int64_t rank = 0;
    std::exception_ptr error;
    bool done = false;
    // Raised once the commit is answered, or when its committer is to write next. Each waiting
    // committer has its own, so that the answers of a batch wake their threads side by side rather
    // than one after another through the queue's lock.
    std::binary_semaphore woken{0};
  };

  static std::int64_t Answer(const Pending& pending);
  void CatchUp();
  void EnsureLoaded(const BoardKey& key);
  class Feed;

  // Whether this request should ask the index: always when it is ready, never while it rebuilds, and
  // for one request a second while it is unavailable.
  bool IndexUsable();
  void IndexFailed(const std::exception& error);
  void IndexAnswered();
  // Starts filling an empty index from the store on the rebuild thread, unless that runs already.
  void StartRebuild(const std::string& gameType, std::int64_t nowMs);
  // Catches up with the store and loads every board of these games from it, side by side; throws
  // the first failure once every load has ended.
  void FillFromStore(const std::vector<std::string>& games, std::int64_t nowMs);
  void Rebuild(std::vector<std::string> games, std::int64_t nowMs);
  // The index's page, or nullopt when the index is empty (its rebuild then starts).
  std::optional<std::vector<RankRow>> QueryIndex(const BoardKey& key, std::int64_t startIndex, int count,
                                                 std::int64_t nowMs);
  // The index's position; nullopt when it has lost its data (its rebuild then starts).
  std::optional<std::int64_t> IndexPosition(const std::string& gameType, std::int64_t nowMs);
  std::vector<RankRow> QueryStore(const BoardKey& key, std::int64_t startIndex, int count);
  // The store's commit record position as last seen: where a write that leaves the index out reads its
  // changes from (they are not used, so this keeps them short).
  std::int64_t StoreSeen();

  // Hands the writer's part to the first waiting committer, if a write may start now; the queue's lock is
  // held.
  void NameNextWriter();
  // How long a write keeps its transaction open for committers expected back.
  std::chrono::microseconds Gather() const;
  // Writes the waiting commits of `gameType` and those that join until `gatherUntil`; the commits it
  // took, each with its answer or error.
  std::vector<std::shared_ptr<Pending>> WriteBatch(const std::string& gameType, std::int64_t nowMs,
                                                   std::chrono::steady_clock::time_point gatherUntil);

  std::unique_ptr<ScoreStore> _store;
  std::unique_ptr<RankIndex> _index;

  std::mutex _queueMutex;
  std::condition_variable _arrived;
  // Shared with the writer, which may still be raising a committer's semaphore as that committer
  // returns.
  std::deque<std::shared_ptr<Pending>> _queue;
  // Writes in progress, at most _maxWriters (the store's ParallelWrites); one of them at most is still
  // taking commits into its batch (gathering).
  std::size_t _writers = 0;
  bool _gathering = false;
  // Committers answered by earlier writes that have not sent another commit yet.
  std::size_t _returning = 0;
  std::chrono::microseconds _lastWrite{0};
  std::chrono::microseconds _maxGather;
  std::size_t _maxWriters = 1;

  std::atomic<IndexState> _indexState = IndexState::Ready;
  // While unavailable: when the next request may try the index (steady clock, nanoseconds).
  std::atomic<std::int64_t> _indexRetryAt = 0;
  std::atomic<std::int64_t> _storeSeen = -1;
  // The index has held a position in this process: found empty from now on, it has lost its data.
  std::atomic<bool> _indexFilled = false;
  std::mutex _rebuildMutex;
  std::thread _rebuild;
  bool _rebuilding = false;
  // The games whose boards a rebuild loads: those named to Ready and Index, and any that asked meanwhile.
  std::vector<std::string> _games;

  AtomicHistogram<8> _batchSizes{{1, 2, 4, 8, 16, 32, 64, 128}};
  std::atomic<std::uint64_t> _stored = 0;
  std::atomic<std::uint64_t> _indexFailures = 0;
  // The commit record position the index was last brought to by this process, -1 before.
  std::atomic<std::int64_t> _indexAt = -1;
};

}  // namespace vorna::server
