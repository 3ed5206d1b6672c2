#include <algorithm>
#include <future>
#include <tuple>

#include "RankIndex.h"
#include "ScoreStore.h"

namespace vorna::server {

namespace {

// Below this a board is fed on one thread: starting the others would cost more than they save.
constexpr std::size_t kWorthSplitting = 10'000;

bool RanksAbove(const BestRow& a, const BestRow& b) {
  return std::tuple(-a.score, a.firstReached, a.commitId) < std::tuple(-b.score, b.firstReached, b.commitId);
}

BoardEntry EntryOf(const BestRow& row) {
  return {row.deviceId, row.score, row.firstReached, row.commitId};
}

// Keeps the rows of each run until Finish hands them all to the index's Load.
class GatheredLoad : public BoardLoad {
 public:
  GatheredLoad(RankIndex& index, BoardKey key, std::size_t runs)
      : _index(index), _key(std::move(key)), _runs(std::max<std::size_t>(runs, 1)) {}

  void Add(std::size_t run, const BoardEntry& entry) override {
    _runs.at(run).push_back(
        {_key, std::string(entry.deviceId), entry.score, entry.firstReached, entry.commitId});
  }

  void Finish(const std::vector<BestRow>& unsettled) override {
    std::vector<BestRow> rows;
    for (std::vector<BestRow>& run : _runs) {
      rows.insert(rows.end(), std::make_move_iterator(run.begin()), std::make_move_iterator(run.end()));
      run = {};
    }
    // An index's Load keeps each device's better entry, and entries only ever rise, so the newer
    // copies win by themselves.
    for (const BestRow& row : unsettled) {
      if (row.key == _key) rows.push_back(row);
    }
    _index.Load(_key, rows);
  }

 private:
  RankIndex& _index;
  BoardKey _key;
  std::vector<std::vector<BestRow>> _runs;
};

}  // namespace

std::unique_ptr<BoardLoad> RankIndex::StartLoad(const BoardKey& key, std::size_t runs) {
  return std::make_unique<GatheredLoad>(*this, key, runs);
}

BoardRead ScoreStore::ReadBoard(const BoardKey& key, std::size_t runs, BoardReceiver& into) {
  const StoreChanges board = LoadBoard(key);
  const std::vector<BestRow>& rows = board.rows;
  // The board came from one read, so one position covers it; cut into consecutive runs it keeps the
  // order runs promise as long as it came in rank order.
  const bool split =
      runs > 1 && rows.size() >= kWorthSplitting && std::is_sorted(rows.begin(), rows.end(), RanksAbove);
  if (!split) {
    for (const BestRow& row : rows) into.Add(0, EntryOf(row));
    into.EndRun(0);
    return {board.position, board.position};
  }
  std::vector<std::future<void>> feeds;
  for (std::size_t run = 0; run < runs; ++run) {
    feeds.push_back(std::async(std::launch::async, [&rows, &into, run, runs] {
      const std::size_t end = rows.size() * (run + 1) / runs;
      for (std::size_t i = rows.size() * run / runs; i < end; ++i) into.Add(run, EntryOf(rows[i]));
      into.EndRun(run);
    }));
  }
  for (auto& feed : feeds) feed.get();
  return {board.position, board.position};
}

}  // namespace vorna::server
