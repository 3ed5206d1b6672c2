/*
 * Checks the rules of the boards against the storage interface itself, without HTTP, for SQLite
 * and PostgreSQL stores, each paired with an in-memory and a Redis rank index. The fixture gives
 * each test a new location and an open storage, and turns query results into rows that can be
 * compared. Times are passed in as milliseconds, so a test decides when a commit happens and from
 * which moment a board is read. Some tests open further handles on the same location, to show that
 * answers depend on the store and not on one handle's memory.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "StorageBackends.h"

namespace vorna::server::test {
namespace {

constexpr const char* kGame = "Vornaline";
// Wednesday 2025-01-15 12:00:00 UTC.
constexpr std::int64_t kWednesdayNoon = 1'736'942'400'000;
constexpr std::int64_t kDay = 86'400'000;

// Takes the device first and the game last, so that the game can be left out; CommitRequest itself
// begins with the game.
CommitRequest Entry(std::string device, std::string name, std::int64_t score, std::string game = kGame) {
  return CommitRequest{std::move(game), std::move(device), std::move(name), score};
}

using BackendAndIndex = std::tuple<StorageBackend, RankIndexKind>;

class LeaderboardStorageTest : public ::testing::TestWithParam<BackendAndIndex> {
 protected:
  void SetUp() override {
    // Kept for the whole test, because Open may be called again and must reach the same data.
    _location = std::get<0>(GetParam()).newLocation(_dir);
    _storage = Open();
  }

  // Another handle on the same store, as a second server process would have.
  std::unique_ptr<LeaderboardStorage> Open() {
    return OpenLocation(_location, std::get<1>(GetParam()).address());
  }

  // Asks through the fixture's own handle. Tests that compare handles call Rows on each of them
  // instead.
  std::vector<Row> Query(RankBoard board, std::int64_t now, std::int64_t start = 1, int count = 100,
                         const std::string& game = kGame) {
    return Rows(_storage->Query(game, board, now, start, count));
  }

  // Declared first so that it is destroyed last, after the storage that may have its file inside.
  TempDir _dir;
  std::string _location;
  std::unique_ptr<LeaderboardStorage> _storage;
};

TEST_P(LeaderboardStorageTest, EqualScoresShareARankAndTheEarlierComesFirst) {
  // Each commit takes the next millisecond, so the order of arrival among equal scores is never in
  // doubt.
  std::int64_t t = kWednesdayNoon;
  EXPECT_EQ(_storage->Commit(Entry("a", "Ann", 100), t++), 1);
  EXPECT_EQ(_storage->Commit(Entry("b", "Bob", 200), t++), 1);
  EXPECT_EQ(_storage->Commit(Entry("c", "Cid", 200), t++), 1);
  // Three scores, 100, 200 and 200, are above 50, which makes rank 4 although only two different
  // values are higher.
  EXPECT_EQ(_storage->Commit(Entry("d", "Dee", 50), t++), 4);
  EXPECT_EQ(_storage->Commit(Entry("e", "Eve", 300), t++), 1);

  const std::vector<Row> all = {
      {1, "Eve", 300}, {2, "Bob", 200}, {2, "Cid", 200}, {4, "Ann", 100}, {5, "Dee", 50}};
  EXPECT_EQ(Query(RankBoard::Total, t), all);

  // A page that starts inside a group of equal scores keeps the group's rank.
  struct Page {
    std::int64_t start;
    int count;
    std::vector<Row> rows;
  };
  const Page pages[] = {
      {1, 1, {all[0]}},
      {3, 2, {all[2], all[3]}},
      {2, 100, {all[1], all[2], all[3], all[4]}},
      {5, 100, {all[4]}},
      {6, 100, {}},
      {2'147'483'647, 100, {}},
  };
  for (const Page& page : pages) {
    EXPECT_EQ(Query(RankBoard::Total, t, page.start, page.count), page.rows) << "start " << page.start;
  }
}

TEST_P(LeaderboardStorageTest, PagesCutThroughGroupsOfEqualScores) {
  std::int64_t t = kWednesdayNoon;
  const std::int64_t scores[] = {90, 70, 70, 70, 50, 50, 50, 50, 10, 10};
  for (int i = 0; i < 10; ++i)
    _storage->Commit(Entry("d" + std::to_string(i), "N" + std::to_string(i), scores[i]), t++);
  // Ranks of positions 1..10, and within each group the order of arrival.
  const std::int64_t ranks[] = {1, 2, 2, 2, 5, 5, 5, 5, 9, 9};
  struct Page {
    std::int64_t start;
    int count;
  };
  for (const Page page :
       {Page{1, 10}, Page{3, 3}, Page{4, 1}, Page{6, 2}, Page{8, 3}, Page{9, 5}, Page{10, 1}, Page{11, 5}}) {
    std::vector<Row> expected;
    // Stops at position 10, the last entry: a page of 5 from 9 expects two rows, and one from 11
    // expects none.
    for (std::int64_t p = page.start; p < page.start + page.count && p <= 10; ++p) {
      expected.push_back({ranks[p - 1], "N" + std::to_string(p - 1), scores[p - 1]});
    }
    EXPECT_EQ(Query(RankBoard::Total, t, page.start, page.count), expected) << "start " << page.start;
    EXPECT_EQ(Query(RankBoard::Daily, t, page.start, page.count), expected) << "daily, start " << page.start;
  }
  // A commit's rank is that of its group, wherever it joins it.
  EXPECT_EQ(_storage->Commit(Entry("late50", "Late", 50), t++), 5);
  // Eleven entries are above it by now, the ten from the start and Late.
  EXPECT_EQ(_storage->Commit(Entry("low", "Low", 0), t++), 12);
  // Late is the newest of the five 50s, which fill positions 5 to 9, so it is at position 9 with
  // rank 5.
  EXPECT_EQ(Query(RankBoard::Total, t, 9, 1), (std::vector<Row>{{5, "Late", 50}}));
}

TEST_P(LeaderboardStorageTest, TwoHandlesOnOneStoreAnswerAlike) {
  // Two servers on one store: each commits its share, and each must see the other's commits too.
  auto other = Open();
  constexpr int kThreads = 4;
  constexpr int kPerThread = 60;
  std::atomic<int> failures = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Even threads use the fixture's handle and odd ones the second, so both write at the same
      // time.
      LeaderboardStorage& mine = t % 2 == 0 ? *_storage : *other;
      for (int i = 0; i < kPerThread; ++i) {
        // Devices come back with other scores, so entries move as well as arrive.
        const int n = t * kPerThread + i;
        try {
          // The 240 commits fall on 37 devices: n = 1 and n = 38 are both dev1, with scores 419
          // and then 422. As 7919 and 500 have no common factor, no two of these scores are equal,
          // so the order of the boards does not hang on which thread came first.
          mine.Commit(Entry("dev" + std::to_string(n % 37), "P" + std::to_string(n), (n * 7919) % 500),
                      kWednesdayNoon + n);
        } catch (const std::exception&) {
          // Counted here because an exception that leaves a thread's function ends the whole
          // program.
          ++failures;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  ASSERT_EQ(failures, 0);
  auto fresh = Open();  // loads everything from the store: the truth to compare with
  const std::int64_t now = kWednesdayNoon + kThreads * kPerThread;
  for (RankBoard board : kAllBoards) {
    const auto expected = Rows(fresh->Query(kGame, board, now, 1, 100));
    // One entry for each device, however often it committed.
    ASSERT_EQ(expected.size(), 37u);
    EXPECT_EQ(Rows(_storage->Query(kGame, board, now, 1, 100)), expected);
    EXPECT_EQ(Rows(other->Query(kGame, board, now, 1, 100)), expected);
    EXPECT_EQ(Rows(other->Query(kGame, board, now, 30, 5)), Rows(fresh->Query(kGame, board, now, 30, 5)));
  }
}

TEST_P(LeaderboardStorageTest, OneEntryPerDeviceKeepsTheBestScoreAndItsName) {
  std::int64_t t = kWednesdayNoon;
  _storage->Commit(Entry("rival", "Rival", 150), t++);
  EXPECT_EQ(_storage->Commit(Entry("me", "First", 100), t++), 2);
  // A lower score, and an equal one under a new name, change nothing but are both kept as history.
  EXPECT_EQ(_storage->Commit(Entry("me", "Lower", 40), t++), 2);
  EXPECT_EQ(_storage->Commit(Entry("me", "Same", 100), t++), 2);
  EXPECT_EQ(Query(RankBoard::Total, t), (std::vector<Row>{{1, "Rival", 150}, {2, "First", 100}}));

  // A higher score moves the entry up, with the name sent with it.
  EXPECT_EQ(_storage->Commit(Entry("me", "Better", 200), t++), 1);
  EXPECT_EQ(Query(RankBoard::Total, t), (std::vector<Row>{{1, "Better", 200}, {2, "Rival", 150}}));
  // Rival's one commit and four from "me", including the two that left the board alone.
  EXPECT_EQ(_storage->HistoryCount(kGame), 5);
}

TEST_P(LeaderboardStorageTest, ReachingAnEqualScoreLaterDoesNotOvertake) {
  std::int64_t t = kWednesdayNoon;
  _storage->Commit(Entry("early", "Early", 100), t++);
  _storage->Commit(Entry("late", "Late", 10), t++);
  // An entry's place among equals goes by when it reached that score, not by the device's first
  // commit. Late shares rank 1 and is listed second.
  EXPECT_EQ(_storage->Commit(Entry("late", "Late", 100), t++), 1);
  EXPECT_EQ(Query(RankBoard::Total, t), (std::vector<Row>{{1, "Early", 100}, {1, "Late", 100}}));
}

TEST_P(LeaderboardStorageTest, PeriodicBoardsStartAfreshAtUtcDayAndMondayBoundaries) {
  // 2025-01-19 is a Sunday; the week of 2025-01-20 begins at its midnight UTC.
  const std::int64_t monday = kWednesdayNoon - 12 * 3'600'000 + 5 * kDay;
  // Monday's midnight is Wednesday noon less 12 hours plus five days; one millisecond before it
  // still belongs to the old day and the old week.
  const std::int64_t sundayLastMs = monday - 1;
  _storage->Commit(Entry("old", "Old", 500), sundayLastMs);
  _storage->Commit(Entry("new", "New", 100), monday);
  // Too low to change Old's all-time 500, but the first score of its new day and week, so it has
  // to enter those boards.
  _storage->Commit(Entry("old", "Old", 50), monday + 1);

  EXPECT_EQ(Query(RankBoard::Total, monday + 2), (std::vector<Row>{{1, "Old", 500}, {2, "New", 100}}));
  // On Monday the week and the day hold only Monday's scores: Old's 50, not its all-time 500.
  const std::vector<Row> mondayOnly = {{1, "New", 100}, {2, "Old", 50}};
  EXPECT_EQ(Query(RankBoard::Weekly, monday + 2), mondayOnly);
  EXPECT_EQ(Query(RankBoard::Daily, monday + 2), mondayOnly);
  // Asked at the last moment of Sunday, the boards are those of the old week and day.
  EXPECT_EQ(Query(RankBoard::Weekly, sundayLastMs), (std::vector<Row>{{1, "Old", 500}}));
  EXPECT_EQ(Query(RankBoard::Daily, sundayLastMs), (std::vector<Row>{{1, "Old", 500}}));
  // Tuesday: a new day, the same week.
  EXPECT_EQ(Query(RankBoard::Daily, monday + kDay), std::vector<Row>{});
  EXPECT_EQ(Query(RankBoard::Weekly, monday + kDay), mondayOnly);
  // A week later everything periodic is empty again.
  EXPECT_EQ(Query(RankBoard::Weekly, monday + 7 * kDay), std::vector<Row>{});
}

TEST_P(LeaderboardStorageTest, GamesAreSeparateBoards) {
  _storage->Commit(Entry("d", "InA", 10, "GameA"), kWednesdayNoon);
  // The same device as in GameA: entries belong to a game and device together, so neither score
  // replaces the other.
  _storage->Commit(Entry("d", "InB", 99, "GameB"), kWednesdayNoon);
  EXPECT_EQ(Query(RankBoard::Total, kWednesdayNoon, 1, 100, "GameA"), (std::vector<Row>{{1, "InA", 10}}));
  EXPECT_EQ(Query(RankBoard::Total, kWednesdayNoon, 1, 100, "GameB"), (std::vector<Row>{{1, "InB", 99}}));
  EXPECT_EQ(_storage->HistoryCount("GameA"), 1);
}

TEST_P(LeaderboardStorageTest, HostileTextIsStoredVerbatimNeverRunAsSql) {
  const std::string name = "x'); DROP TABLE best_scores; --";
  // Holds a quote and the placeholder forms $1 and ?1, which would upset a statement built by
  // joining text. The storage takes such text as it comes; it is the HTTP server that refuses
  // these characters.
  const std::string device = "d\" OR 1=1; $1 ?1";
  _storage->Commit(Entry(device, name, 7), kWednesdayNoon);
  _storage->Commit(Entry("plain", "Plain", 8), kWednesdayNoon + 1);
  EXPECT_EQ(Query(RankBoard::Total, kWednesdayNoon + 2), (std::vector<Row>{{1, "Plain", 8}, {2, name, 7}}));
}

TEST_P(LeaderboardStorageTest, DataSurvivesReopening) {
  _storage->Commit(Entry("d", "Kept", 42), kWednesdayNoon);
  // The first handle is gone before the second opens, so the row can only come from what was
  // stored.
  _storage.reset();
  auto reopened = Open();
  EXPECT_EQ(Rows(reopened->Query(kGame, RankBoard::Total, kWednesdayNoon, 1, 100)),
            (std::vector<Row>{{1, "Kept", 42}}));
}

TEST_P(LeaderboardStorageTest, ConcurrentCommitsAndQueriesAllLand) {
  constexpr int kThreads = 8;
  constexpr int kPerThread = 25;
  std::atomic<int> failures = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        try {
          // Runs from 0 to 199 without repeats, so each commit has its own device and score and
          // the final ranks have no ties.
          const int score = t * kPerThread + i;
          _storage->Commit(Entry("dev" + std::to_string(score), "P" + std::to_string(score), score),
                           kWednesdayNoon + score);
          // This thread has just committed, so an empty board would mean that its own entry is not
          // visible to it.
          if (_storage->Query(kGame, RankBoard::Total, kWednesdayNoon, 1, 10).empty()) ++failures;
        } catch (const std::exception&) {
          ++failures;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(_storage->HistoryCount(kGame), kThreads * kPerThread);
  // The moment asked about is earlier than most of the commits, which reach 199 ms past it; the
  // total board lists them all the same.
  const auto top = Query(RankBoard::Total, kWednesdayNoon, 1, 100);
  ASSERT_EQ(top.size(), 100u);
  for (std::size_t i = 0; i < top.size(); ++i) {
    EXPECT_EQ(top[i].rank, static_cast<std::int64_t>(i + 1));
    // The scores run down from 199 to 100 while the ranks run up from 1 to 100.
    EXPECT_EQ(top[i].score, kThreads * kPerThread - 1 - static_cast<std::int64_t>(i));
  }
}

// Two stores with two indexes make four runs of each test.
INSTANTIATE_TEST_SUITE_P(Backends, LeaderboardStorageTest,
                         ::testing::Combine(::testing::Values(kSqliteBackend, kPostgresBackend),
                                            ::testing::Values(kMemoryIndex, kRedisIndex)),
                         [](const auto& info) {
                           // The two names are joined without a separator, as test names may hold
                           // only letters, digits and underscores; each pair must give a different
                           // name.
                           return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace vorna::server::test
