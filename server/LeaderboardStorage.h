#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "LeaderboardRequests.h"
#include "RankBoard.h"

namespace vorna::server {

struct RankRow {
  std::int64_t rank = 0;
  std::string playerName;
  std::int64_t score = 0;
};

// What the rank index can do for the answers: give them (ready), not yet because it is being filled from
// the database (rebuilding), or not at all because it cannot be reached (unavailable). In the last two
// cases the database answers instead, slower but the same.
enum class IndexState { Ready, Rebuilding, Unavailable };

// "ready", "rebuilding", "unavailable".
const char* IndexStateName(IndexState state);

// Where scores live. Implementations are called from many handler threads at once and synchronise
// themselves. Commit returns only once the entry is durable.
class LeaderboardStorage {
 public:
  virtual ~LeaderboardStorage() = default;

  // Records the commit in the history and raises the device's entry on every board when the score beats
  // it; returns the all-time rank of the device's entry afterwards, or 0 when the commit is stored but its
  // rank could not be read. Throws StorageError only when the commit was not stored.
  virtual std::int64_t Commit(const CommitRequest& commit, std::int64_t nowMs) = 0;

  // Rows of `board` for the period that contains `nowMs`, in rank order, starting at rank position
  // `startIndex` (1-based), at most `count` of them.
  virtual std::vector<RankRow> Query(const std::string& gameType, RankBoard board, std::int64_t nowMs,
                                     std::int64_t startIndex, int count) = 0;

  // Number of history rows of a game; used by tests and the benchmark's seeding check.
  virtual std::int64_t HistoryCount(const std::string& gameType) = 0;

  // One cheap round trip to the backend for the health check; throws StorageError when it cannot be
  // reached. The default asks for a count nobody has.
  virtual void Ping() { HistoryCount(""); }

  // True when the storage can answer correctly now: reachable, and any derived index level with the
  // stored scores (rebuilt first if it had to be). For readiness checks; never throws.
  virtual bool Ready(const std::vector<std::string>& games, std::int64_t nowMs) {
    (void)games;
    (void)nowMs;
    return true;
  }

  // The rank index's state for a health check: one cheap look, never a rebuild in the caller's thread (an
  // index found empty starts rebuilding beside the requests). Never throws. By default, Ready.
  virtual IndexState Index(const std::vector<std::string>& games, std::int64_t nowMs) {
    return Ready(games, nowMs) ? IndexState::Ready : IndexState::Unavailable;
  }

  // Appends the storage's own counters to a Prometheus text page; cheap (no call to a backend), safe
  // from any thread. By default, nothing.
  virtual void WriteMetrics(std::string& out) { (void)out; }
};

}  // namespace vorna::server
