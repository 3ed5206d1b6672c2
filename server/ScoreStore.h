#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "LeaderboardRequests.h"
#include "RankBoard.h"

namespace vorna::server {

// One board of one game for one period: the unit a rank index keeps in order.
struct BoardKey {
  std::string gameType;
  RankBoard board = RankBoard::Total;
  std::int64_t periodStart = 0;
  bool operator==(const BoardKey&) const = default;
};

// A device's entry on a board as the store holds it. Among equal scores the entry reached first ranks
// first, then the one with the lower commit id; commit ids are unique, so the order is total.
struct BestRow {
  BoardKey key;
  std::string deviceId;
  std::int64_t score = 0;
  std::int64_t firstReached = 0;
  std::int64_t commitId = 0;
};

struct StampedCommit {
  CommitRequest commit;
  std::int64_t nowMs = 0;
};

// Entries whose commit id is above a position in the store's commit record, and the new position.
struct StoreChanges {
  std::vector<BestRow> rows;
  std::int64_t position = 0;
};

// One entry of a board as a load reads it; the device's text lasts only until the next entry.
struct BoardEntry {
  std::string_view deviceId;
  std::int64_t score = 0;
  std::int64_t firstReached = 0;
  std::int64_t commitId = 0;
};

// Takes in a board that a store reads in runs: consecutive stretches of the rank order, run 0 the top,
// every entry of a run ranking above every entry of the next. Each run is fed by one thread at a time,
// in rank order; different runs may be fed at the same time.
class BoardReceiver {
 public:
  virtual ~BoardReceiver() = default;
  virtual void Add(std::size_t run, const BoardEntry& entry) = 0;
  // Called on the run's thread once the run is complete.
  virtual void EndRun(std::size_t run) { (void)run; }
};

// The positions a board's runs were read at. Runs read at different positions may each have seen a
// device at a different score: every entry with a commit id above `lowest` has to be settled afresh.
struct BoardRead {
  std::int64_t lowest = 0;
  std::int64_t highest = 0;
};

// A stretch of a board in rank order as the tables hold it: what answers a query while the rank index
// cannot.
struct StorePage {
  struct Row {
    std::string playerName;
    std::int64_t score = 0;
  };
  std::vector<Row> rows;
  std::int64_t firstRank = 0;  // one more than the number of scores above the first row
};

struct WriteOutcome {
  // Per commit, in order: the device's all-time best score once the batch is in.
  std::vector<std::int64_t> totalBest;
  // What changed since the position given to Write, this batch included.
  StoreChanges changes;
};

// Commits handed to a write one at a time while its transaction is open, so that the work for those
// already here is done while the rest are still on their way.
class CommitFeed {
 public:
  virtual ~CommitFeed() = default;
  // The next commit for the transaction, or nullptr once the batch is complete; may wait for one.
  virtual const StampedCommit* Next() = 0;
};

// The durable SQL side of the leaderboard (SQLite or PostgreSQL). Commit ids come from the history
// table and grow in the order in which writes become visible, so "every entry with a commit id above
// P" is all that changed since a reader saw position P. Implementations synchronise themselves.
class ScoreStore {
 public:
  virtual ~ScoreStore() = default;

  // Writes every commit of the batch in one transaction and returns once it is durable.
  virtual WriteOutcome Write(const std::vector<StampedCommit>& batch, std::int64_t since) = 0;
  // The same for a batch taken from `feed` until it ends. By default the whole batch is collected first
  // and then written.
  virtual WriteOutcome WriteFed(CommitFeed& feed, std::int64_t since);
  virtual StoreChanges ChangesSince(std::int64_t since) = 0;
  // Every entry of one board, in rank order, and the position the read saw.
  virtual StoreChanges LoadBoard(const BoardKey& key) = 0;
  // Every entry of one board into `into`, in at most `runs` runs. By default the board is read whole
  // with LoadBoard and handed over in consecutive runs on as many threads.
  virtual BoardRead ReadBoard(const BoardKey& key, std::size_t runs, BoardReceiver& into);
  // How many entries of each board score above each score, counted in the tables; the ranks a commit is
  // answered with when the rank index cannot give them. By default each board is read whole.
  virtual std::vector<std::int64_t> CountsAbove(const std::vector<std::pair<BoardKey, std::int64_t>>& asked);
  // Entries at rank positions start..start+count-1 (1-based), read from the tables. By default the board is
  // read whole.
  virtual StorePage Page(const BoardKey& key, std::int64_t start, int count);
  // The highest commit id written so far (0 for an empty store).
  virtual std::int64_t LastCommitId() = 0;
  // The nickname that came with each commit id, in the same order ("" for an unknown id).
  virtual std::vector<std::string> NamesOf(const std::vector<std::int64_t>& commitIds) = 0;
  // A random name chosen when the store was created: keeps the derived data of different stores apart
  // when they share one index server.
  virtual std::string Identity() = 0;
  virtual std::int64_t HistoryCount(const std::string& gameType) = 0;
  // One cheap round trip to the database; throws StorageError when it cannot be reached.
  virtual void Ping() = 0;
  // How many writes may be in progress at once. A store whose writes take turns inside the database
  // (their statements side by side, their commits in order) gains from more than one.
  virtual std::size_t ParallelWrites() const { return 1; }
};

}  // namespace vorna::server
