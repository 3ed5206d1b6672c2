#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "ScoreStore.h"

namespace vorna::server {

struct IndexedEntry {
  std::int64_t score = 0;
  std::int64_t commitId = 0;
};

struct IndexedPage {
  std::vector<IndexedEntry> entries;
  std::int64_t firstRank = 0;  // one more than the number of scores above the first entry
};

// A board on its way into an index: the store feeds the runs, then Finish puts the board in place.
class BoardLoad : public BoardReceiver {
 public:
  // `unsettled`: the board's entries that changed while its runs were read (see BoardRead), read after
  // the last run; whatever copy of those devices the runs hold gives way to them.
  virtual void Finish(const std::vector<BestRow>& unsettled) = 0;
};

// Ranks and pages of every board in O(log n), derived from the store and always rebuildable from it.
// Applying an entry keeps the device's better one, so rows may arrive more than once and in any order:
// a catch-up, a board load and a writer's own rows can overlap freely. The position says how far the
// store's commit record has been applied; nullopt means the index is empty and must be rebuilt.
class RankIndex {
 public:
  virtual ~RankIndex() = default;

  virtual std::optional<std::int64_t> Position() = 0;
  // Starts an empty index at `position`; boards load themselves on first use afterwards.
  virtual void Reset(std::int64_t position) = 0;
  // Merges the rows and raises the position to `changes.position`.
  virtual void Apply(const StoreChanges& changes) = 0;
  virtual bool IsLoaded(const BoardKey& key) = 0;
  // Merges a whole board read from the store and marks it loaded.
  virtual void Load(const BoardKey& key, const std::vector<BestRow>& rows) = 0;
  // Loads a board from runs fed by a store (at most `runs` of them). By default the runs are gathered
  // and handed to Load together.
  virtual std::unique_ptr<BoardLoad> StartLoad(const BoardKey& key, std::size_t runs);
  virtual std::int64_t CountAbove(const BoardKey& key, std::int64_t score) = 0;
  // CountAbove for each (board, score), in order; an index behind a network answers them in one round trip.
  virtual std::vector<std::int64_t> CountsAbove(const std::vector<std::pair<BoardKey, std::int64_t>>& asked) {
    std::vector<std::int64_t> counts;
    counts.reserve(asked.size());
    for (const auto& [key, score] : asked) counts.push_back(CountAbove(key, score));
    return counts;
  }
  // Apply, then CountsAbove: what a write does with its changes and its commits' scores. An index behind
  // a network answers both in one round trip.
  virtual std::vector<std::int64_t> ApplyAndCount(const StoreChanges& changes,
                                                  const std::vector<std::pair<BoardKey, std::int64_t>>& asked) {
    Apply(changes);
    return CountsAbove(asked);
  }
  // Entries at rank positions start..start+count-1 (1-based).
  virtual IndexedPage Page(const BoardKey& key, std::int64_t start, int count) = 0;
};

}  // namespace vorna::server
