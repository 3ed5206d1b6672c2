#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "PostgresCluster.h"
#include "PostgresStorage.h"
#include "SqliteStorage.h"
#include "StorageError.h"
#include "TempDir.h"

namespace vorna::server::test {
namespace {

// Sunday 2025-01-19 23:59:59.990 UTC: a few milliseconds later both the day and the week turn over.
constexpr std::int64_t kSundayNight = 1'737'331'199'990;

StampedCommit At(std::int64_t nowMs, std::string device, std::string name, std::int64_t score,
                 std::string game = "Vornaline") {
  return {CommitRequest{std::move(game), std::move(device), std::move(name), score}, nowMs};
}

using Entry = std::tuple<std::string, std::int64_t, std::int64_t, std::int64_t>;

std::vector<Entry> Board(ScoreStore& store, const std::string& game, RankBoard board, std::int64_t nowMs) {
  std::vector<Entry> out;
  for (const BestRow& row : store.LoadBoard({game, board, PeriodStart(board, nowMs)}).rows) {
    out.emplace_back(row.deviceId, row.score, row.firstReached, row.commitId);
  }
  return out;
}

// PostgreSQL writes a whole batch with one set-based statement, SQLite one commit after another. Given the
// same batches on empty stores, both must end with the same boards, the same history and the same names,
// and answer each commit with the same all-time best.
class PostgresBatchWriteTest : public ::testing::Test {
 protected:
  PostgresBatchWriteTest()
      : _postgres(PostgresCluster::Shared().CreateDatabase(), 2), _sqlite(_dir.Path() + "/b.db") {}

  // Writes the batch to both stores; returns PostgreSQL's all-time bests.
  std::vector<std::int64_t> WriteBoth(const std::vector<StampedCommit>& batch) {
    const WriteOutcome pg = _postgres.Write(batch, _pgPosition);
    const WriteOutcome lite = _sqlite.Write(batch, _pgPosition);
    EXPECT_EQ(pg.changes.position, lite.changes.position);
    EXPECT_EQ(pg.changes.rows.size(), lite.changes.rows.size());
    EXPECT_EQ(pg.totalBest, lite.totalBest);
    _pgPosition = pg.changes.position;
    return pg.totalBest;
  }

  TempDir _dir;
  PostgresStore _postgres;
  SqliteStore _sqlite;
  std::int64_t _pgPosition = 0;
};

TEST_F(PostgresBatchWriteTest, OneBatchLeavesWhatOneCommitAfterAnotherWould) {
  const std::int64_t t = kSundayNight;
  const std::vector<StampedCommit> first = {
      At(t, "dev-a", "Ann", 100),
      At(t + 1, "dev-a", "AnnBetter", 300),  // raises her own entry inside the batch
      At(t + 2, "dev-a", "AnnWorse", 200),   // lower: changes nothing
      At(t + 3, "dev-b", "Bob", 300),        // equal to Ann's, reached later
      At(t + 4, "dev-c", "Cy", 250),         // the same score twice: the first one stands
      At(t + 5, "dev-c", "CyAgain", 250),
      At(t + 6, "dev-d", "q\"uo\\te{x},y", 50),  // text that an array literal must escape
      At(t + 7, "dev-d", "\xe9\xbe\x99", 40),    // a CJK nickname, lower
      At(t + 12, "dev-e", "Late", 70),           // Monday already: a new day and a new week
      At(t + 8, "dev-a", "Other", 999, "OtherGame"),
      At(t + 9, "dev-f", "Fay", 500),
  };
  EXPECT_EQ(WriteBoth(first),
            (std::vector<std::int64_t>{300, 300, 300, 300, 250, 250, 50, 50, 70, 999, 500}));

  const std::vector<StampedCommit> second = {
      At(t + 20, "dev-f", "FayLower", 400),  // below her stored entry
      At(t + 21, "dev-e", "LateAgain", 90), At(t + 22, "dev-g", "New", 10),
      At(t + 23, "dev-c", "CyLower", 200),  // below his stored entry, but his next commit raises it
      At(t + 24, "dev-c", "CyBest", 260),
  };
  EXPECT_EQ(WriteBoth(second), (std::vector<std::int64_t>{500, 90, 10, 260, 260}));

  for (const std::string game : {"Vornaline", "OtherGame"}) {
    for (RankBoard board : kAllBoards) {
      for (std::int64_t now : {t, t + 20}) {
        SCOPED_TRACE(game + " " + std::string(RankBoardName(board)) + " " + std::to_string(now));
        EXPECT_EQ(Board(_postgres, game, board, now), Board(_sqlite, game, board, now));
      }
    }
  }
  // Spot checks that do not lean on the other store: Ann's 300 was reached by her second commit and
  // ranks above Bob's; Cy keeps his first 250.
  const std::vector<Entry> total = Board(_postgres, "Vornaline", RankBoard::Total, t);
  ASSERT_GE(total.size(), 3u);
  EXPECT_EQ(total[0], Entry("dev-f", 500, t + 9, 11));
  EXPECT_EQ(total[1], Entry("dev-a", 300, t + 1, 2));
  EXPECT_EQ(total[2], Entry("dev-b", 300, t + 3, 4));
  EXPECT_EQ(Board(_postgres, "Vornaline", RankBoard::Daily, t + 20),
            (std::vector<Entry>{{"dev-f", 400, t + 20, 12},
                                {"dev-c", 260, t + 24, 16},
                                {"dev-e", 90, t + 21, 13},
                                {"dev-g", 10, t + 22, 14}}));

  std::vector<std::int64_t> ids;
  for (std::int64_t id = 1; id <= 17; ++id) ids.push_back(id);
  EXPECT_EQ(_postgres.NamesOf(ids), _sqlite.NamesOf(ids));
  EXPECT_EQ(_postgres.NamesOf({7, 8}), (std::vector<std::string>{"q\"uo\\te{x},y", "\xe9\xbe\x99"}));
  EXPECT_EQ(_postgres.HistoryCount("Vornaline"), 15);
  EXPECT_EQ(_postgres.LastCommitId(), 16);
}

TEST_F(PostgresBatchWriteTest, AFailedBatchLeavesNothingAndTheStoreWritesOn) {
  // Not UTF-8: the database refuses the whole statement.
  const std::vector<StampedCommit> broken = {At(kSundayNight, "dev-a", "Ann", 100),
                                             At(kSundayNight, "dev-b", "bad\xff", 200)};
  EXPECT_THROW(_postgres.Write(broken, 0), StorageError);
  EXPECT_EQ(_postgres.HistoryCount("Vornaline"), 0);
  EXPECT_TRUE(_postgres.ChangesSince(0).rows.empty());

  const WriteOutcome ok = _postgres.Write({At(kSundayNight, "dev-a", "Ann", 100)}, 0);
  EXPECT_EQ(ok.totalBest, std::vector<std::int64_t>{100});
  EXPECT_EQ(ok.changes.rows.size(), 3u);
  EXPECT_EQ(_postgres.HistoryCount("Vornaline"), 1);
}

// Writes on several connections at once commit in the order of their ids, even when they raise the same
// devices (and so wait for each other's rows) and when some of them fail. A reader that follows the commit
// record by position alone, as every rank index does, must then end with exactly what the tables hold:
// one write visible before an earlier one would be skipped for good.
TEST(PostgresParallelWriteTest, AReaderFollowingThePositionMissesNoWriteDoneSideBySide) {
  PostgresStore store(PostgresCluster::Shared().CreateDatabase(), 5);
  ASSERT_EQ(store.ParallelWrites(), 4u);
  constexpr int kWriters = 4;
  constexpr int kBatches = 40;
  std::atomic<int> writing = kWriters;
  std::atomic<int> stored = 0, refused = 0, wrong = 0;
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      std::mt19937 random(static_cast<unsigned>(w));
      for (int b = 0; b < kBatches; ++b) {
        std::vector<StampedCommit> batch;
        const int size = 1 + static_cast<int>(random() % 8);
        // Twelve devices shared by every writer: batches side by side often hold the same one.
        for (int i = 0; i < size; ++i) {
          batch.push_back(At(kSundayNight - static_cast<std::int64_t>(random() % 20),
                             "dev-" + std::to_string(random() % 12), "W" + std::to_string(w),
                             static_cast<std::int64_t>(random() % 1000)));
        }
        // Every fifth batch of one writer carries a nickname the database refuses.
        const bool broken = w == 0 && b % 5 == 0;
        if (broken) batch.back().commit.playerName = "bad\xff";
        try {
          const WriteOutcome outcome = store.Write(batch, 0);
          if (broken || outcome.totalBest.size() != batch.size()) ++wrong;
          stored += size;
        } catch (const StorageError&) {
          ++(broken ? refused : wrong);
        }
      }
      --writing;
    });
  }
  // Keeps each device's best row per board, as an index does, at positions read from the record alone.
  std::map<std::tuple<std::string, std::int64_t, std::string>, BestRow> seen;
  std::int64_t position = 0;
  const auto follow = [&] {
    StoreChanges changes = store.ChangesSince(position);
    for (BestRow& row : changes.rows) {
      auto& kept = seen[{std::string(RankBoardName(row.key.board)), row.key.periodStart, row.deviceId}];
      if (row.score > kept.score || kept.deviceId.empty()) kept = row;
    }
    position = changes.position;
  };
  while (writing > 0) follow();
  for (auto& writer : writers) writer.join();
  follow();

  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(refused, kBatches / 5);
  EXPECT_EQ(store.HistoryCount("Vornaline"), stored);
  std::size_t rows = 0;
  for (RankBoard board : kAllBoards) {
    for (const BestRow& row : store.LoadBoard({"Vornaline", board, PeriodStart(board, kSundayNight)}).rows) {
      ++rows;
      const auto it = seen.find({std::string(RankBoardName(board)), row.key.periodStart, row.deviceId});
      ASSERT_NE(it, seen.end()) << row.deviceId;
      EXPECT_EQ(std::tie(it->second.score, it->second.firstReached, it->second.commitId),
                std::tie(row.score, row.firstReached, row.commitId))
          << RankBoardName(board) << " " << row.deviceId;
    }
  }
  EXPECT_EQ(rows, seen.size());
}

}  // namespace
}  // namespace vorna::server::test
