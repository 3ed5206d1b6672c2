// The store is the truth for every answer: a rank index that fails, or loses its data, changes how an
// answer is found, never what it is, and never turns a stored commit into a refusal.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "IndexedLeaderboard.h"
#include "MemoryRankIndex.h"
#include "PostgresStorage.h"
#include "SqliteStorage.h"
#include "StorageBackends.h"
#include "StorageError.h"

namespace vorna::server::test {
namespace {

constexpr const char* kGame = "Vornaline";
constexpr std::int64_t kNow = 1'736'942'400'000;  // Wednesday 2025-01-15 12:00 UTC

// The embedded index behind a switch: it fails where told to, or forgets everything as a Redis restarted
// without its file would. Counts the pages it answers, to tell an answer from the index from one from the
// store.
class FaultyIndex : public RankIndex {
 public:
  enum class Fault { None, AfterWrite, Everything };

  std::atomic<Fault> fault = Fault::None;
  std::atomic<int> pages = 0;
  // Holds board loads until released, to keep a rebuild in progress.
  std::atomic<bool> holdLoads = false;

  void Forget() {
    std::lock_guard lock(_mutex);
    _inner = std::make_unique<MemoryRankIndex>();
  }

  std::optional<std::int64_t> Position() override {
    Check(false);
    return Inner().Position();
  }
  void Reset(std::int64_t position) override {
    Check(false);
    Inner().Reset(position);
  }
  void Apply(const StoreChanges& changes) override {
    Check(true);
    Inner().Apply(changes);
  }
  bool IsLoaded(const BoardKey& key) override {
    Check(false);
    return Inner().IsLoaded(key);
  }
  void Load(const BoardKey& key, const std::vector<BestRow>& rows) override {
    while (holdLoads) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Check(false);
    Inner().Load(key, rows);
  }
  std::int64_t CountAbove(const BoardKey& key, std::int64_t score) override {
    Check(true);
    return Inner().CountAbove(key, score);
  }
  IndexedPage Page(const BoardKey& key, std::int64_t start, int count) override {
    Check(false);
    ++pages;
    return Inner().Page(key, start, count);
  }

 private:
  // `afterWrite`: the calls a commit makes once its transaction is in.
  void Check(bool afterWrite) {
    const Fault f = fault;
    if (f == Fault::Everything || (f == Fault::AfterWrite && afterWrite))
      throw StorageError("rank index connection failed: Connection reset by peer");
  }
  MemoryRankIndex& Inner() {
    std::lock_guard lock(_mutex);
    return *_inner;
  }
  std::mutex _mutex;
  std::unique_ptr<MemoryRankIndex> _inner = std::make_unique<MemoryRankIndex>();
};

std::unique_ptr<ScoreStore> NewStore(const std::string& location) {
  if (location.rfind("sqlite:", 0) == 0) return std::make_unique<SqliteStore>(location.substr(7));
  return std::make_unique<PostgresStore>(location, 4);
}

class IndexFaultTest : public ::testing::TestWithParam<StorageBackend> {
 protected:
  void SetUp() override {
    _location = GetParam().newLocation(_dir);
    auto index = std::make_unique<FaultyIndex>();
    _index = index.get();
    _board = std::make_unique<IndexedLeaderboard>(NewStore(_location), std::move(index));
    ASSERT_TRUE(_board->Ready({kGame}, kNow));
  }

  std::int64_t Commit(const std::string& device, std::int64_t score) {
    return _board->Commit({kGame, device, "P" + std::to_string(score), score}, kNow);
  }

  // What a freshly started server over the same store answers: the truth to compare with.
  std::vector<Row> Truth(RankBoard board, std::int64_t start = 1, int count = 100) {
    return Rows(OpenLocation(_location)->Query(kGame, board, kNow, start, count));
  }

  std::vector<Row> Answered(RankBoard board, std::int64_t start = 1, int count = 100) {
    return Rows(_board->Query(kGame, board, kNow, start, count));
  }

  // Waits out the pause after a failure (one second) and asks until the index answers again.
  void AwaitIndex() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
      const int before = _index->pages;
      _board->Query(kGame, RankBoard::Total, kNow, 1, 1);
      if (_index->pages > before && _board->Index({kGame}, kNow) == IndexState::Ready) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    FAIL() << "the index never answered again";
  }

  TempDir _dir;
  std::string _location;
  FaultyIndex* _index = nullptr;
  std::unique_ptr<IndexedLeaderboard> _board;
};

// Ranks equal scores share; the store alone decides them while the index fails.
TEST_P(IndexFaultTest, CommitsAreAnsweredWithTheStoresRankWhateverTheIndexDoes) {
  struct Step {
    FaultyIndex::Fault fault;
    const char* device;
    std::int64_t score;
    std::int64_t rank;
  };
  const Step steps[] = {
      {FaultyIndex::Fault::None, "a", 50, 1},
      {FaultyIndex::Fault::AfterWrite, "b", 70, 1},  // stored, then the index fails
      {FaultyIndex::Fault::AfterWrite, "c", 60, 2},
      {FaultyIndex::Fault::Everything, "d", 60, 2},  // equal to c: the same rank
      {FaultyIndex::Fault::Everything, "a", 40, 4},  // lower than a's best: a's rank
      {FaultyIndex::Fault::Everything, "e", 10, 5},
  };
  for (const Step& s : steps) {
    _index->fault = s.fault;
    EXPECT_EQ(Commit(s.device, s.score), s.rank) << s.device << " " << s.score;
  }
  // Queries come from the store meanwhile, and agree with it on every board.
  const std::vector<Row> expected = {
      {1, "P70", 70}, {2, "P60", 60}, {2, "P60", 60}, {4, "P50", 50}, {5, "P10", 10}};
  EXPECT_EQ(Truth(RankBoard::Total), expected);
  const int pagesBefore = _index->pages;
  for (RankBoard board : kAllBoards) EXPECT_EQ(Answered(board), Truth(board)) << RankBoardName(board);
  EXPECT_EQ(Answered(RankBoard::Total, 2, 2), Truth(RankBoard::Total, 2, 2));
  EXPECT_EQ(_index->pages, pagesBefore) << "answered from the store, not the failing index";
  EXPECT_EQ(_board->Index({kGame}, kNow), IndexState::Unavailable);

  // Back: the index catches up with what it missed and answers again, the same.
  _index->fault = FaultyIndex::Fault::None;
  AwaitIndex();
  for (RankBoard board : kAllBoards) EXPECT_EQ(Answered(board), Truth(board)) << RankBoardName(board);
  EXPECT_EQ(Commit("f", 65), 2);
}

// An index that comes back empty is rebuilt beside the requests; until it is, commits are stored and
// answered and queries come from the store.
TEST_P(IndexFaultTest, AnIndexThatLostItsDataIsRebuiltWhileTheStoreAnswers) {
  for (int i = 0; i < 20; ++i) Commit("dev" + std::to_string(i), 100 + i);
  _index->holdLoads = true;
  _index->Forget();
  EXPECT_EQ(Commit("late", 110), 10) << "9 scores above 110";
  EXPECT_EQ(_board->Index({kGame}, kNow), IndexState::Rebuilding);
  const int pagesBefore = _index->pages;
  EXPECT_EQ(Answered(RankBoard::Total), Truth(RankBoard::Total));
  EXPECT_EQ(Answered(RankBoard::Daily, 5, 3), Truth(RankBoard::Daily, 5, 3));
  EXPECT_EQ(_index->pages, pagesBefore);
  EXPECT_EQ(Commit("later", 200), 1);

  _index->holdLoads = false;
  AwaitIndex();
  ASSERT_EQ(Truth(RankBoard::Total).size(), 22u);
  for (RankBoard board : kAllBoards) EXPECT_EQ(Answered(board), Truth(board)) << RankBoardName(board);
}

INSTANTIATE_TEST_SUITE_P(Backends, IndexFaultTest, ::testing::Values(kSqliteBackend, kPostgresBackend),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorna::server::test
