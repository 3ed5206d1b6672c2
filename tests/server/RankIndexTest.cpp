/*
 * Runs one set of ranking tests against both the in-memory and the Redis index, so that the two
 * must give identical pages, counts and positions. The parameterised tests get a fresh index from
 * NewIndex, call Reset(0), feed it rows through Load (a whole board) or Apply (changes plus a
 * position), and compare what Page and CountAbove return with lists worked out in the test. The
 * tests after them cover what concerns Redis alone: address parsing, the server option, key expiry
 * and an unreachable server.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <variant>

#include "MemoryRankIndex.h"
#include "RedisInstance.h"
#include "RedisRankIndex.h"
#include "ServerOptions.h"
#include "StorageError.h"

namespace vorna::server::test {
namespace {

const BoardKey kBoard{"Vornaline", RankBoard::Total, 0};

// Tests that use a single board can leave out the key.
BestRow Row(std::string device, std::int64_t score, std::int64_t reached, std::int64_t commitId,
            BoardKey key = kBoard) {
  return {std::move(key), std::move(device), score, reached, commitId};
}

// One implementation under test. The identity keeps indexes in a shared store apart; the memory
// kind has no use for it.
struct IndexKind {
  const char* name;
  std::unique_ptr<RankIndex> (*make)(const std::string& identity);
};

// GoogleTest finds this by argument lookup and prints the kind's name in messages instead of the
// struct's raw bytes.
void PrintTo(const IndexKind& kind, std::ostream* os) {
  *os << kind.name;
}

// The lambdas capture nothing, so they convert to plain function pointers. RedisInstance::Shared()
// is called when an index is made, not while this table is being initialised.
const IndexKind kKinds[] = {
    {"Memory",
     [](const std::string&) -> std::unique_ptr<RankIndex> { return std::make_unique<MemoryRankIndex>(); }},
    {"Redis",
     [](const std::string& identity) -> std::unique_ptr<RankIndex> {
       return std::make_unique<RedisRankIndex>(RedisInstance::Shared().Address(), identity);
     }},
};

class RankIndexTest : public ::testing::TestWithParam<IndexKind> {
 protected:
  std::unique_ptr<RankIndex> NewIndex() {
    static int n = 0;
    // Test name, process id and a counter make each identity new, so neither an earlier round nor
    // a parallel test process can leave rows in this index's keys.
    return GetParam().make(::testing::UnitTest::GetInstance()->current_test_info()->name() +
                           std::to_string(getpid()) + "-" + std::to_string(++n));
  }
};

// Reduces a page to score and commit id. The ids differ from row to row within a test, so they
// show which copy of a device's entry won.
std::vector<std::pair<std::int64_t, std::int64_t>> Entries(const IndexedPage& page) {
  std::vector<std::pair<std::int64_t, std::int64_t>> out;
  for (const auto& e : page.entries) out.emplace_back(e.score, e.commitId);
  return out;
}

TEST_P(RankIndexTest, RowsMergeTheSameInAnyOrderAndOldCopiesChangeNothing) {
  // The history of three devices, each row a state the store went through.
  const std::vector<BestRow> history = {
      Row("a", 10, 100, 1), Row("b", 30, 101, 2), Row("a", 30, 102, 3), Row("c", 30, 103, 4),
      Row("b", 40, 104, 5), Row("c", 5, 99, 0),  // an entry older than any other copy of c
  };
  // Expected: b 40 (#5), a 30 (#3, reached before c), c 30 (#4).
  const std::vector<std::pair<std::int64_t, std::int64_t>> expected = {{40, 5}, {30, 3}, {30, 4}};
  // A fixed seed gives the same shuffles on each run, so a failing round can be repeated.
  std::mt19937 rng(7);
  for (int round = 0; round < 6; ++round) {
    auto index = NewIndex();
    // A new index has no position at all, which differs from position 0; Reset sets the starting
    // one.
    EXPECT_FALSE(index->Position().has_value());
    index->Reset(0);
    std::vector<BestRow> rows = history;
    std::shuffle(rows.begin(), rows.end(), rng);
    // Half arrive as a catch-up, the rest as a board load, then everything once more.
    const std::vector<BestRow> first(rows.begin(), rows.begin() + 3);
    const std::vector<BestRow> second(rows.begin() + 3, rows.end());
    index->Apply({first, 5});
    // Applied changes alone leave a board incomplete, so it counts as loaded only after Load.
    EXPECT_FALSE(index->IsLoaded(kBoard));
    index->Load(kBoard, second);
    // Replays all six rows with a lower position: neither the entries nor the position 5 may
    // change.
    index->Apply({rows, 4});
    EXPECT_TRUE(index->IsLoaded(kBoard));
    EXPECT_EQ(index->Position(), 5) << "the position never moves back";
    const IndexedPage page = index->Page(kBoard, 1, 10);
    EXPECT_EQ(Entries(page), expected) << "round " << round;
    EXPECT_EQ(page.firstRank, 1);
  }
}

TEST_P(RankIndexTest, CountsAndPagesFollowTheSharedRankRule) {
  auto index = NewIndex();
  index->Reset(0);
  std::vector<BestRow> rows;
  // The scores cover the largest signed 32-bit value, a three-way tie and zeros. Row i gets moment
  // 1000 + i and commit 10 + i, so equal scores keep the order of this list.
  const std::int64_t scores[] = {2'147'483'647, 500, 500, 500, 20, 0, 0};
  for (int i = 0; i < 7; ++i) rows.push_back(Row("d" + std::to_string(i), scores[i], 1000 + i, 10 + i));
  index->Load(kBoard, rows);
  struct Count {
    std::int64_t score;
    std::int64_t above;
  };
  // The count is strict: for 500 only the top score is above, while 499 also has the three 500s
  // above it, which makes 4. The scores asked for need not be on the board.
  for (const Count c : {Count{2'147'483'647, 0}, Count{2'147'483'646, 1}, Count{500, 1}, Count{499, 4},
                        Count{20, 4}, Count{0, 5}, Count{-1, 7}}) {
    EXPECT_EQ(index->CountAbove(kBoard, c.score), c.above) << c.score;
  }
  struct PageCase {
    std::int64_t start;
    int count;
    std::int64_t firstRank;
    std::vector<std::pair<std::int64_t, std::int64_t>> entries;
  };
  // The start is a place in the list counted from 1, while firstRank is shared by equal scores.
  // Place 3 is the second of the 500s and has one entry above its score, so its rank is 2; place 7
  // holds a 0 with five above, so its rank is 6.
  const PageCase pages[] = {
      {1, 2, 1, {{2'147'483'647, 10}, {500, 11}}},
      {3, 3, 2, {{500, 12}, {500, 13}, {20, 14}}},
      {6, 10, 6, {{0, 15}, {0, 16}}},
      {7, 1, 6, {{0, 16}}},
      {8, 5, 0, {}},
  };
  for (const auto& p : pages) {
    const IndexedPage page = index->Page(kBoard, p.start, p.count);
    EXPECT_EQ(Entries(page), p.entries) << "start " << p.start;
    // An empty page has no first entry, so its rank is not checked.
    if (!p.entries.empty()) {
      EXPECT_EQ(page.firstRank, p.firstRank) << "start " << p.start;
    }
  }
  // Other boards and other periods are separate.
  const BoardKey daily{"Vornaline", RankBoard::Daily, 86'400'000};
  EXPECT_EQ(index->CountAbove(daily, 0), 0);
  EXPECT_TRUE(index->Page(daily, 1, 10).entries.empty());
}

TEST_P(RankIndexTest, ALargeBoardLoadsWholeWithItsTiesInPlace) {
  // Big enough to be built in parts; three equal scores at a time, so ties fall across the parts' seams.
  constexpr int kEntries = 30'001;
  std::vector<BestRow> board;
  for (int i = 0; i < kEntries; ++i) {
    // Scores fall from 10000 to 0 and moments rise, so the vector is already in rank order and
    // board[i] is the entry at place i + 1. The first two rows share 10000, rows 2 to 4 share
    // 9999, and so on.
    board.push_back(Row("device-" + std::to_string(i), (kEntries - i) / 3, 1'000 + i, 10 + i));
  }
  // The same board with an older, lower copy of one device's entry: last, still in rank order, and in
  // the middle, out of order. Either way the device keeps its better entry.
  std::vector<BestRow> copyLast = board;
  // Score 0 with the latest moment sorts behind all other rows, so the input stays in order even
  // though device-3 occurs twice; its real score is 9999.
  copyLast.push_back(Row("device-3", 0, 1'000 + kEntries, 10 + kEntries));
  std::vector<BestRow> copyInside = board;
  // The neighbours at this point score about 3333, so a 0 here breaks the order.
  copyInside.insert(copyInside.begin() + 20'000, Row("device-7", 0, 0, 1));
  struct Case {
    const char* name;
    const std::vector<BestRow>* rows;
  };
  for (const Case c : {Case{"in rank order", &board}, Case{"a copy last", &copyLast},
                       Case{"a copy out of order", &copyInside}}) {
    auto index = NewIndex();
    index->Reset(0);
    index->Load(kBoard, *c.rows);
    // The starts sample the beginning, middle and end of the board. The last is 29952, whose 50
    // entries reach exactly to place 30001.
    for (const std::int64_t start : {std::int64_t{1}, std::int64_t{7'499}, std::int64_t{15'000},
                                     std::int64_t{22'499}, std::int64_t{kEntries - 49}}) {
      const IndexedPage page = index->Page(kBoard, start, 50);
      std::vector<std::pair<std::int64_t, std::int64_t>> expected;
      for (std::int64_t i = start - 1; i < std::min<std::int64_t>(start + 49, kEntries); ++i) {
        expected.emplace_back(board[i].score, board[i].commitId);
      }
      EXPECT_EQ(Entries(page), expected) << c.name << ", start " << start;
      const std::int64_t score = board[start - 1].score;
      const auto above =
          std::count_if(board.begin(), board.end(), [&](const BestRow& r) { return r.score > score; });
      // The rank comes from the number of higher scores, not from the place. Place 7499 is the
      // third entry with score 7501, so 7496 entries are above it and its rank is 7497.
      EXPECT_EQ(page.firstRank, above + 1) << c.name << ", start " << start;
      EXPECT_EQ(index->CountAbove(kBoard, score), above) << c.name << ", start " << start;
    }
    // A duplicate kept as an entry of its own would show up at place 30002.
    EXPECT_TRUE(index->Page(kBoard, kEntries + 1, 10).entries.empty()) << c.name;
  }
}

TEST_P(RankIndexTest, ALongCatchUpOverSeveralBoardsLandsWhole) {
  // A server that was behind by thousands of changes across the three boards: more than a shared index
  // takes in one step, so it must come out the same however the rows are cut up. Each device appears
  // twice per board, the lower copy second, and its better copy must win everywhere.
  constexpr int kDevices = 1'700;
  const BoardKey boards[] = {kBoard,
                             {"Vornaline", RankBoard::Weekly, 7 * 86'400'000LL},
                             {"Vornaline", RankBoard::Daily, 8 * 86'400'000LL}};
  StoreChanges changes;
  std::int64_t id = 0;
  for (int b = 0; b < 3; ++b) {
    for (int i = 0; i < kDevices; ++i) {
      const std::string device = "d" + std::to_string(i);
      // Scores run from 1 to 1000 and repeat after 1000 devices, so devices 0 and 1000 tie and the
      // moment reached must decide between them. The b term shifts the scores, so rows landing on
      // the wrong board would show.
      changes.rows.push_back(Row(device, 1 + (i * 7 + b) % 1'000, 100 + i, ++id, boards[b]));
      // Score 0 is below all the better copies, and this copy comes later both in time and in
      // commit id, so an index that just kept the newest row would fail.
      changes.rows.push_back(Row(device, 0, 50'000 + i, ++id, boards[b]));
    }
  }
  // The last id is 3 boards times 1700 devices times 2 copies, which is 10200.
  changes.position = id;
  auto index = NewIndex();
  index->Reset(0);
  index->Apply(changes);
  EXPECT_EQ(index->Position(), id);
  for (int b = 0; b < 3; ++b) {
    std::vector<std::pair<std::int64_t, std::int64_t>> expected;
    for (const BestRow& row : changes.rows) {
      // Picks the better copies by recomputing their score. For board 1 and device 200 the moment
      // is 300, and 1 + (200 * 7 + 1) % 1000 gives 402. The lower copies have score 0 and cannot
      // match.
      if (row.key == boards[b] && row.score == 1 + ((row.firstReached - 100) * 7 + b) % 1'000 &&
          row.firstReached < 50'000) {
        expected.emplace_back(row.score, row.commitId);
      }
    }
    // Rank order: score down, then the moment reached, which grows with the commit id here.
    std::sort(expected.begin(), expected.end(), [](const auto& x, const auto& y) {
      return x.first != y.first ? x.first > y.first : x.second < y.second;
    });
    // Guards the filter above: if it missed rows, the comparison below would be made against a
    // wrong list.
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(kDevices));
    // Asks for ten more than there are devices, so surplus entries would appear in the page.
    EXPECT_EQ(Entries(index->Page(boards[b], 1, kDevices + 10)), expected) << "board " << b;
    EXPECT_EQ(index->CountAbove(boards[b], -1), kDevices) << "board " << b;
    EXPECT_FALSE(index->IsLoaded(boards[b])) << "a catch-up does not make a board loaded";
  }
}

// The kind's name becomes the suffix of the test name, which lets a filter select one
// implementation.
INSTANTIATE_TEST_SUITE_P(Kinds, RankIndexTest, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RedisRankIndexTest, AddressesOtherThanRedisHostPortAreRefused) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    int port;
  };
  // The port is required and must lie between 1 and 65535; a closing slash is allowed and the
  // brackets of an IPv6 address are dropped. User names, other schemes and an empty host are
  // refused.
  for (const Case c : {Case{"redis://127.0.0.1:6379", true, "127.0.0.1", 6379},
                       Case{"redis://cache.internal:7000/", true, "cache.internal", 7000},
                       Case{"redis://[::1]:6379", true, "::1", 6379}, Case{"redis://host", false, "", 0},
                       Case{"redis://host:0", false, "", 0}, Case{"redis://host:99999", false, "", 0},
                       Case{"redis://user@host:1", false, "", 0}, Case{"http://host:1", false, "", 0},
                       Case{"redis://:6379", false, "", 0}}) {
    std::string host;
    int port = 0;
    EXPECT_EQ(RedisRankIndex::ParseAddress(c.text, host, port), c.ok) << c.text;
    // After a refusal, host and port are not looked at, so the test sets no rule for their
    // contents.
    if (c.ok) {
      EXPECT_EQ(host, c.host) << c.text;
      EXPECT_EQ(port, c.port) << c.text;
    }
  }
}

TEST(RedisRankIndexTest, TheRankIndexOptionTakesMemoryOrARedisAddress) {
  struct Case {
    const char* value;
    const char* parsed;  // nullptr: refused
  };
  EXPECT_EQ(std::get<ServerOptions>(ServerOptions::Parse({})).rankIndex, "memory");
  for (const Case c : {Case{"memory", "memory"}, Case{"redis://127.0.0.1:6379", "redis://127.0.0.1:6379"},
                       Case{"redis://127.0.0.1", nullptr}, Case{"Memory", nullptr}, Case{"", nullptr}}) {
    // Parse returns either the options or an error text. The text must name the option, so that
    // the person starting the server knows which argument to correct.
    const auto parsed = ServerOptions::Parse({"--rank-index", c.value});
    if (c.parsed) {
      ASSERT_TRUE(std::holds_alternative<ServerOptions>(parsed)) << c.value;
      EXPECT_EQ(std::get<ServerOptions>(parsed).rankIndex, c.parsed);
    } else {
      ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.value;
      EXPECT_NE(std::get<std::string>(parsed).find("--rank-index"), std::string::npos) << c.value;
    }
  }
}

// Milliseconds until the key expires as Redis reports them (-1: never, -2: no such key).
std::int64_t MillisecondsToLive(const std::string& key) {
  // Asks the server through redis-cli rather than through the index class, so the expiry is seen
  // from outside. The single quotes stop the shell from splitting or expanding the key.
  const std::string command = "redis-cli -u '" + RedisInstance::Shared().Address() + "' PTTL '" + key + "'";
  FILE* pipe = popen(command.c_str(), "r");
  // -3 lies outside Redis's own special answers, so a failed call cannot pass for "never" or "no
  // such key". If the shell cannot run redis-cli, popen still succeeds, but no line arrives and
  // the end of the function gives -3 too.
  if (!pipe) return -3;
  char line[64] = {};
  const bool read = fgets(line, sizeof line, pipe) != nullptr;
  pclose(pipe);
  return read ? std::strtoll(line, nullptr, 10) : -3;
}

TEST(RedisRankIndexTest, BoardsOfADayOrAWeekLeaveRedisAnHourAfterTheirPeriod) {
  constexpr std::int64_t kHour = 3'600'000;
  constexpr std::int64_t kDay = 24 * kHour;
  const std::string identity = "expiry-" + std::to_string(getpid());
  RedisRankIndex index(RedisInstance::Shared().Address(), identity);
  const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  struct Case {
    BoardKey key;
    std::int64_t expiresIn;  // -1: never
  };
  const std::int64_t today = PeriodStart(RankBoard::Daily, now);
  const std::int64_t thisWeek = PeriodStart(RankBoard::Weekly, now);
  // A running period's boards live until its end plus an hour. At 10:00 UTC today's board has 14
  // hours left in the day, so its keys should expire in 15 hours.
  for (const Case& c : {
           Case{{"Vornaline", RankBoard::Total, 0}, -1},
           Case{{"Vornaline", RankBoard::Daily, today}, today + kDay + kHour - now},
           Case{{"Vornaline", RankBoard::Weekly, thisWeek}, thisWeek + 7 * kDay + kHour - now},
           // Long over, yet still in use (a server whose clock is far behind): kept an hour from now.
           Case{{"Vornaline", RankBoard::Daily, today - 2 * kDay}, kHour},
           Case{{"Vornaline", RankBoard::Weekly, thisWeek - 7 * kDay}, kHour},
       }) {
    const std::string label =
        std::string(RankBoardName(c.key.board)) + " " + std::to_string(c.key.periodStart);
    index.Load(c.key,
               {Row("a", 10, c.key.periodStart + 1, 1, c.key), Row("b", 5, c.key.periodStart + 2, 2, c.key)});
    // Writes again after the load, so the expiry is checked after both ways of changing a board.
    index.Apply({{Row("c", 20, c.key.periodStart + 3, 3, c.key)}, 3});
    EXPECT_TRUE(index.IsLoaded(c.key)) << label;
    EXPECT_EQ(index.CountAbove(c.key, 5), 2) << label;
    // Spells out the key layout the index uses. A change to that layout has to be made here as
    // well, or PTTL answers -2 for a missing key.
    const std::string board = "vorna:" + identity + ":b:" + std::string(RankBoardName(c.key.board)) + ":" +
                              std::to_string(c.key.periodStart) + ":Vornaline";
    // All three keys of a board need the expiry; one without it would stay in Redis after the
    // others had gone.
    for (const std::string& key : {board, board + ":d", board + ":loaded"}) {
      const std::int64_t ttl = MillisecondsToLive(key);
      if (c.expiresIn < 0) {
        EXPECT_EQ(ttl, -1) << key;
      } else {
        // Redis's clock and this one may differ by the time the test takes.
        EXPECT_NEAR(static_cast<double>(ttl), static_cast<double>(c.expiresIn), 60'000.0) << key;
      }
    }
  }
}

TEST(RedisRankIndexTest, AnUnreachableIndexIsAStorageError) {
  // Port 1 on loopback: nothing listens there.
  RedisRankIndex index("redis://127.0.0.1:1", "unreachable");
  EXPECT_THROW(index.Position(), StorageError);
}

}  // namespace
}  // namespace vorna::server::test
