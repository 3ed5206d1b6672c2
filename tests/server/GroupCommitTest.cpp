#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "IndexedLeaderboard.h"
#include "MemoryRankIndex.h"

namespace vorna::server::test {
namespace {

// A store whose every write takes as long as a slow disk sync and that remembers how many commits each
// write carried.
class SlowSyncStore : public ScoreStore {
 public:
  explicit SlowSyncStore(std::chrono::milliseconds sync) : _sync(sync) {}

  WriteOutcome Write(const std::vector<StampedCommit>& batch, std::int64_t since) override {
    std::this_thread::sleep_for(_sync);
    WriteOutcome outcome;
    outcome.changes.position = since;
    for (const StampedCommit& stamped : batch) outcome.totalBest.push_back(stamped.commit.score);
    std::lock_guard lock(_mutex);
    _batches.push_back(batch.size());
    for (const StampedCommit& stamped : batch) {
      if (stamped.commit.gameType != batch.front().commit.gameType) ++_mixed;
    }
    return outcome;
  }
  StoreChanges ChangesSince(std::int64_t since) override { return {{}, since}; }
  StoreChanges LoadBoard(const BoardKey&) override { return {}; }
  std::int64_t LastCommitId() override { return 0; }
  std::vector<std::string> NamesOf(const std::vector<std::int64_t>& ids) override {
    return std::vector<std::string>(ids.size());
  }
  std::string Identity() override { return "slow-sync"; }
  std::int64_t HistoryCount(const std::string&) override { return 0; }
  void Ping() override {}

  std::vector<std::size_t> Batches() {
    std::lock_guard lock(_mutex);
    return _batches;
  }
  // Commits written in a batch of another game's.
  std::size_t Mixed() {
    std::lock_guard lock(_mutex);
    return _mixed;
  }

 private:
  std::chrono::milliseconds _sync;
  std::mutex _mutex;
  std::vector<std::size_t> _batches;
  std::size_t _mixed = 0;
};

TEST(GroupCommitTest, CommittersThatComeStraightBackShareOneSync) {
  // Each committer sends its next commit as soon as the last one is answered. Were the next write to
  // start with whoever happens to be back already, the committers would split into two halves taking
  // turns, and every round would cost two syncs.
  constexpr int kCommitters = 16;
  constexpr int kRounds = 12;
  auto store = std::make_unique<SlowSyncStore>(std::chrono::milliseconds(40));
  SlowSyncStore& seen = *store;
  // The server waits at most 5 ms for returning committers; a test machine under load (sanitizers,
  // parallel suites) may take longer to wake a thread, so the wait here is bounded by the sync alone.
  IndexedLeaderboard board(std::move(store), std::make_unique<MemoryRankIndex>(), std::chrono::seconds(1));

  std::vector<std::thread> committers;
  for (int c = 0; c < kCommitters; ++c) {
    committers.emplace_back([&board, c] {
      for (int round = 0; round < kRounds; ++round) {
        board.Commit({"Vornaline", "device-" + std::to_string(c), "P", round}, 1'000);
      }
    });
  }
  for (auto& committer : committers) committer.join();

  const std::vector<std::size_t> batches = seen.Batches();
  std::size_t answered = 0;
  std::size_t full = 0;
  for (std::size_t size : batches) {
    answered += size;
    if (size == kCommitters) ++full;
  }
  EXPECT_EQ(answered, static_cast<std::size_t>(kCommitters * kRounds));
  // The first round or two may still be uneven while the committers start; after that every write
  // carries all of them.
  EXPECT_LE(batches.size(), static_cast<std::size_t>(kRounds + 2));
  EXPECT_GE(full, static_cast<std::size_t>(kRounds - 2));
}

TEST(GroupCommitTest, EveryCommitIsAnsweredWhileTheWriteChangesHands) {
  // Two games' committers interleave, so a writer often finds another game's commits ahead of its
  // own and writes theirs first, and a writer whose commit is answered hands the next write to
  // whoever waits. A committer left waiting with nobody to wake it would hang here.
  constexpr int kCommitters = 24;
  constexpr int kRounds = 10;
  auto store = std::make_unique<SlowSyncStore>(std::chrono::milliseconds(3));
  SlowSyncStore& seen = *store;
  IndexedLeaderboard board(std::move(store), std::make_unique<MemoryRankIndex>());

  std::vector<std::thread> committers;
  std::vector<int> answered(kCommitters, 0);
  for (int c = 0; c < kCommitters; ++c) {
    committers.emplace_back([&board, &answered, c] {
      for (int round = 0; round < kRounds; ++round) {
        const std::string game = (c + round) % 2 == 0 ? "Vornaline" : "Other";
        if (board.Commit({game, "device-" + std::to_string(c), "P", round}, 1'000) >= 1) ++answered[c];
      }
    });
  }
  for (auto& committer : committers) committer.join();

  for (int c = 0; c < kCommitters; ++c) EXPECT_EQ(answered[c], kRounds) << "committer " << c;
  std::size_t written = 0;
  for (std::size_t size : seen.Batches()) written += size;
  EXPECT_EQ(written, static_cast<std::size_t>(kCommitters * kRounds));
  EXPECT_EQ(seen.Mixed(), 0u);
}

}  // namespace
}  // namespace vorna::server::test
