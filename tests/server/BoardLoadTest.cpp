#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <tuple>

#include "MemoryRankIndex.h"
#include "SqliteStorage.h"
#include "TempDir.h"

namespace vorna::server::test {
namespace {

const BoardKey kTotal{"Vornaline", RankBoard::Total, 0};

// What the index should hold: each device's best entry, in rank order, and the counts above a score.
class Reference {
 public:
  void Merge(const BestRow& row) {
    auto [it, inserted] = _best.try_emplace(row.deviceId, row);
    if (!inserted && row.score > it->second.score) it->second = row;
  }
  std::vector<std::pair<std::int64_t, std::int64_t>> Order() const {
    std::vector<BestRow> rows;
    for (const auto& [device, row] : _best) rows.push_back(row);
    std::sort(rows.begin(), rows.end(), [](const BestRow& a, const BestRow& b) {
      return std::tuple(-a.score, a.firstReached, a.commitId) <
             std::tuple(-b.score, b.firstReached, b.commitId);
    });
    std::vector<std::pair<std::int64_t, std::int64_t>> out;
    for (const BestRow& row : rows) out.emplace_back(row.score, row.commitId);
    return out;
  }

 private:
  std::map<std::string, BestRow> _best;
};

// Every page of every length the test asks for, and the count above every score and its neighbours.
void ExpectAgrees(RankIndex& index, const BoardKey& key, const Reference& reference,
                  const std::string& label) {
  const auto expected = reference.Order();
  std::set<std::int64_t> scores;
  for (const auto& [score, commit] : expected) scores.insert({score - 1, score, score + 1});
  for (std::int64_t score : scores) {
    const auto above =
        std::count_if(expected.begin(), expected.end(), [&](const auto& e) { return e.first > score; });
    ASSERT_EQ(index.CountAbove(key, score), above) << label << " score " << score;
  }
  for (int count : {1, 7, 100}) {
    for (std::size_t start = 1; start <= expected.size() + 1; start += count == 1 ? 1 : 3) {
      const IndexedPage page = index.Page(key, static_cast<std::int64_t>(start), count);
      std::vector<std::pair<std::int64_t, std::int64_t>> got;
      for (const auto& e : page.entries) got.emplace_back(e.score, e.commitId);
      const auto from = expected.begin() + static_cast<std::ptrdiff_t>(std::min(start - 1, expected.size()));
      const auto to = from + std::min<std::ptrdiff_t>(count, expected.end() - from);
      ASSERT_EQ(got, std::vector(from, to)) << label << " start " << start << " count " << count;
    }
  }
}

BestRow Row(std::string device, std::int64_t score, std::int64_t reached, std::int64_t commit) {
  return {kTotal, std::move(device), score, reached, commit};
}

TEST(BoardLoadTest, ALoadedBoardAnswersLikeItsEntriesAfterAnyChanges) {
  // Loaded in runs cut anywhere in the rank order (also inside a group of equal scores), then changed
  // the ways a store changes: raised entries (loaded ones and ones added since), new devices, stale copies.
  // The index packs a run in blocks of many entries, each field in as many bits as the block's spread
  // needs: boards of several blocks a run, spreads up to the whole of 64 bits, devices of any length
  // (the empty one too) and devices that come twice, as a caller's own rows may.
  struct Case {
    const char* name;
    std::int64_t distinctScores;
    std::size_t runs;
    int entries = 150;
    std::int64_t times = 5;
    bool repeatedDevices = false;
    // Scores over half of int64 on both sides of zero, times over all of it, commit ids far apart.
    bool wide = false;
    // Devices as the game makes them (hexadecimal digits), here of many even lengths, some in upper
    // case; or all of one length.
    enum Devices { kAnyText, kHex, kOneLength } devices = kAnyText;
  };
  for (const Case& c :
       {Case{"distinct scores, one run", 1'000'000, 1}, Case{"distinct scores, four runs", 1'000'000, 4},
        Case{"eight scores, three runs", 8, 3}, Case{"one score, five runs", 1, 5},
        Case{"several blocks a run, four runs", 1'000'000, 4, 1500},
        Case{"several blocks of one score, two runs", 1, 2, 1000},
        Case{"wide scores, times and commit ids", 0, 3, 700, 0, false, true},
        Case{"devices twice, one run", 50, 1, 900, 5, true},
        Case{"devices twice, four runs", 1'000'000, 4, 900, 1000, true},
        Case{"devices of one length, two runs", 1000, 2, 1200, 5, false, false, Case::kOneLength},
        Case{"hexadecimal devices, three runs", 1000, 3, 1200, 5, true, false, Case::kHex}}) {
    std::mt19937_64 rng(11);
    const auto score = [&] {
      return c.wide ? static_cast<std::int64_t>(rng() >> 1) - (std::int64_t{1} << 62)
                    : static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(c.distinctScores));
    };
    const auto device = [&c](int id) {
      const std::string digits = std::to_string(id);
      switch (c.devices) {
        case Case::kOneLength:
          return std::string(8 - digits.size(), '0') + digits;
        case Case::kHex: {
          std::string hex = fmt::format("{0:0{1}x}", id * 2654435761U, 2 * (id % 5 + 4));
          if (id % 101 == 0) std::transform(hex.begin(), hex.end(), hex.begin(), ::toupper);
          return hex;
        }
        case Case::kAnyText:
          break;
      }
      // Lengths 0 to 40.
      return id == 0 ? "" : "d" + digits + std::string(id % 33, 'x');
    };
    std::vector<BestRow> rows;
    std::int64_t commit = c.wide ? std::int64_t{1} << 62 : 0;
    for (int i = 0; i < c.entries; ++i) {
      commit += c.wide ? 1 + static_cast<std::int64_t>(rng() % (std::uint64_t{1} << 50)) : 1;
      const std::int64_t reached =
          c.wide ? static_cast<std::int64_t>(rng())
                 : static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(c.times));
      rows.push_back(Row(device(c.repeatedDevices ? i % (c.entries * 4 / 5) : i), score(), reached, commit));
    }
    std::sort(rows.begin(), rows.end(), [](const BestRow& a, const BestRow& b) {
      return std::tuple(-a.score, a.firstReached, a.commitId) <
             std::tuple(-b.score, b.firstReached, b.commitId);
    });
    MemoryRankIndex index;
    index.Reset(0);
    Reference reference;
    const auto load = index.StartLoad(kTotal, c.runs);
    for (std::size_t run = 0; run < c.runs; ++run) {
      const std::size_t end = rows.size() * (run + 1) / c.runs;
      for (std::size_t i = rows.size() * run / c.runs; i < end; ++i) {
        load->Add(run, {rows[i].deviceId, rows[i].score, rows[i].firstReached, rows[i].commitId});
        reference.Merge(rows[i]);
      }
      load->EndRun(run);
    }
    load->Finish({});
    ASSERT_TRUE(index.IsLoaded(kTotal));
    ExpectAgrees(index, kTotal, reference, std::string(c.name) + " as loaded");
    for (int round = 0; round < 4; ++round) {
      StoreChanges changes;
      for (int i = 0; i < 40; ++i) {
        // A quarter of the devices new; scores up or down (a stale copy changes nothing).
        const int id = static_cast<int>(rng() % static_cast<std::uint64_t>(c.entries * 4 / 3));
        const std::int64_t raised =
            c.wide ? score() : score() + (rng() % 3 == 0 ? std::max<std::int64_t>(c.distinctScores, 2) : 0);
        changes.rows.push_back(Row(device(id), raised, 10 + round, ++commit));
      }
      changes.position = commit;
      index.Apply(changes);
      for (const BestRow& row : changes.rows) reference.Merge(row);
      ExpectAgrees(index, kTotal, reference, std::string(c.name) + " after round " + std::to_string(round));
    }
  }
}

TEST(BoardLoadTest, RunsReadAtDifferentPositionsAreSettledByTheLaterEntries) {
  MemoryRankIndex index;
  index.Reset(0);
  const auto load = index.StartLoad(kTotal, 2);
  // Run 0 (scores from 40 up) was read after "a" rose to 50; run 1 before, with its old 20. "c" rose from
  // 35 to 45 in between: run 0 had read before, run 1 after, so neither holds it.
  load->Add(0, {"a", 50, 5, 5});
  load->Add(0, {"b", 40, 1, 2});
  load->EndRun(0);
  load->Add(1, {"a", 20, 1, 1});
  load->Add(1, {"d", 10, 1, 4});
  load->EndRun(1);
  load->Finish({Row("a", 50, 5, 5), Row("c", 45, 6, 6)});
  EXPECT_EQ(index.CountAbove(kTotal, 0), 4);
  const IndexedPage page = index.Page(kTotal, 1, 10);
  std::vector<std::pair<std::int64_t, std::int64_t>> got;
  for (const auto& e : page.entries) got.emplace_back(e.score, e.commitId);
  EXPECT_EQ(got, (std::vector<std::pair<std::int64_t, std::int64_t>>{{50, 5}, {45, 6}, {40, 2}, {10, 4}}));
  // The device that rose keeps one entry from now on.
  index.Apply({{Row("a", 60, 7, 7)}, 7});
  EXPECT_EQ(index.CountAbove(kTotal, 0), 4);
  EXPECT_EQ(index.Page(kTotal, 1, 1).entries.at(0).commitId, 7);
}

// A store of `entries` Total entries written straight in SQL (as the benchmark's seeding does).
void Seed(const std::string& path, int entries, const std::string& score, const std::string& reached) {
  { SqliteStore schema(path); }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  const std::string sql =
      "BEGIN; WITH RECURSIVE n(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM n WHERE g < " +
      std::to_string(entries) +
      ") INSERT INTO score_history (game_type, device_id, player_name, score, committed_at) "
      "SELECT 'Vornaline', 'dev-' || g, 'P' || g, " +
      score + ", " + reached +
      " FROM n; "
      "INSERT INTO best_scores (game_type, board, period_start, device_id, player_name, score, "
      "first_reached, "
      "commit_id) SELECT game_type, 'Total', 0, device_id, player_name, score, committed_at, id FROM "
      "score_history; "
      "COMMIT;";
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

// The board as the store itself orders it, with the shared rank: one more than the entries above.
std::vector<std::tuple<std::int64_t, std::string, std::int64_t>> StoreRanks(const std::string& path) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT player_name, score FROM best_scores WHERE board = 'Total' "
                     "ORDER BY score DESC, first_reached, commit_id",
                     -1, &stmt, nullptr);
  std::vector<std::tuple<std::int64_t, std::string, std::int64_t>> rows;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    const std::int64_t score = sqlite3_column_int64(stmt, 1);
    const bool tied = !rows.empty() && std::get<2>(rows.back()) == score;
    rows.emplace_back(tied ? std::get<0>(rows.back()) : static_cast<std::int64_t>(rows.size()) + 1,
                      reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), score);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return rows;
}

// Counts the runs a store's read feeds.
class RunCounter : public BoardReceiver {
 public:
  void Add(std::size_t run, const BoardEntry&) override {
    std::lock_guard lock(_mutex);
    _runs.insert(run);
  }
  std::size_t Runs() const { return _runs.size(); }

 private:
  std::mutex _mutex;
  std::set<std::size_t> _runs;
};

TEST(BoardLoadTest, ABoardReadInRunsRanksAndPagesAsTheStoreDoes) {
  // Large enough to be read in several runs. Equal scores share a rank and stay in one run whatever the
  // sample picks as cuts: the cases put many of them where the cuts fall.
  struct Case {
    const char* name;
    std::string score;
    std::string reached;
    bool severalRuns;
  };
  const int kEntries = 15'000;
  for (const Case& c : {
           Case{"distinct scores", "(g * 7919) % 1000003", "1000", true},
           Case{"half the board on one score", "CASE WHEN g % 2 = 0 THEN 5000 ELSE g END", "2000 - g % 7",
                true},
           Case{"three scores", "(g % 3) * 100", "g % 11", true},
           Case{"one score", "42", "g % 5", false},
       }) {
    TempDir dir;
    const std::string path = dir.Path() + "/board.db";
    Seed(path, kEntries, c.score, c.reached);
    {
      SqliteStore store(path);
      RunCounter counter;
      const BoardRead read = store.ReadBoard(kTotal, 4, counter);
      EXPECT_EQ(read.lowest, kEntries) << c.name;
      EXPECT_EQ(read.highest, kEntries) << c.name;
      if (c.severalRuns) {
        EXPECT_GT(counter.Runs(), 1U) << c.name;
      } else {
        EXPECT_EQ(counter.Runs(), 1U) << c.name;
      }
    }
    SqliteStorage storage(path);
    ASSERT_TRUE(storage.Ready({"Vornaline"}, 0)) << c.name;
    const auto expected = StoreRanks(path);
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(kEntries)) << c.name;
    // Pages of 97 cut through groups of equal scores and through the runs' seams alike.
    for (std::int64_t start = 1; start <= kEntries; start += 97) {
      const auto page = storage.Query("Vornaline", RankBoard::Total, 0, start, 97);
      ASSERT_EQ(page.size(), std::min<std::size_t>(97, static_cast<std::size_t>(kEntries - start + 1)))
          << c.name;
      for (std::size_t i = 0; i < page.size(); ++i) {
        const auto& [rank, name, score] = expected[static_cast<std::size_t>(start - 1) + i];
        ASSERT_EQ(std::tie(page[i].rank, page[i].playerName, page[i].score), std::tie(rank, name, score))
            << c.name << " position " << start + static_cast<std::int64_t>(i);
      }
    }
  }
}

TEST(BoardLoadTest, CommitsWhileABoardLoadsInRunsAreAllThere) {
  // Another process commits while this one loads: its runs may see different positions, and a device
  // that rose in between may be read twice or not at all. Once loaded, the board is the store's.
  TempDir dir;
  const std::string path = dir.Path() + "/board.db";
  Seed(path, 30'000, "(g * 7919) % 1000003", "1000");
  std::atomic<bool> loaded = false;
  std::thread writer([&] {
    SqliteStorage other(path);
    std::mt19937 rng(3);
    for (int i = 0; !loaded || i < 50; ++i) {
      // Raises existing devices (anywhere in the board) and adds new ones.
      const std::string device = "dev-" + std::to_string(rng() % 35'000 + 1);
      other.Commit(
          {"Vornaline", device, "W" + std::to_string(i), static_cast<std::int64_t>(rng() % 1'100'000)},
          5000 + i);
    }
  });
  SqliteStorage storage(path);
  const bool ready = storage.Ready({"Vornaline"}, 0);
  loaded = true;
  writer.join();
  ASSERT_TRUE(ready);
  const auto expected = StoreRanks(path);
  std::size_t position = 0;
  for (std::int64_t start = 1;; start += 100) {
    const auto page = storage.Query("Vornaline", RankBoard::Total, 6000, start, 100);
    if (page.empty()) break;
    for (const RankRow& row : page) {
      ASSERT_LT(position, expected.size());
      const auto& [rank, name, score] = expected[position++];
      ASSERT_EQ(std::tie(row.rank, row.playerName, row.score), std::tie(rank, name, score))
          << "position " << position;
    }
  }
  EXPECT_EQ(position, expected.size());
}

}  // namespace
}  // namespace vorna::server::test
