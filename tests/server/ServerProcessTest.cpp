#include <gtest/gtest.h>
#include <httplib.h>

#include <signal.h>
#include <sys/stat.h>
#include <atomic>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "ChildServer.h"
#include "RedisInstance.h"
#include "StorageBackends.h"

namespace vorna::server::test {
namespace {

constexpr const char* kForm = "application/x-www-form-urlencoded";

// The name carries the score, so 42 gives player "P42", and a row that mixed the name of one
// commit with the score of another would be visible.
std::string CommitBody(const std::string& device, std::int64_t score) {
  return "gameType=Vornaline&deviceID=" + device + "&playerName=P" + std::to_string(score) +
         "&playerScore=" + std::to_string(score);
}

// Every row of a board as one server answers it, page by page.
nlohmann::json AllRows(int port, const std::string& rankType) {
  // A failed request returns a JSON null rather than the rows so far. It has size 0 and equals no
  // array, so a comparison with real rows fails instead of passing on partial data.
  httplib::Client client("127.0.0.1", port);
  nlohmann::json rows = nlohmann::json::array();
  // Start positions count from 1, so the pages begin at 1, 101, 201 and so on. A page with fewer
  // than 100 rows is the last; with exactly 3,000 rows the 31st page comes back empty and ends the
  // loop.
  for (int start = 1;; start += 100) {
    auto res = client.Post("/QueryRecord",
                           "gameType=Vornaline&deviceID=reader&rankType=" + rankType +
                               "&queryStartIndex=" + std::to_string(start) + "&queryCount=100",
                           kForm);
    if (!res || res->status != 200) return nullptr;
    const auto page = nlohmann::json::parse(res->body)["RankInfoList"];
    for (const auto& row : page) rows.push_back(row);
    if (page.size() < 100) return rows;
  }
}

// The same, straight from the store through a freshly loaded embedded index: the truth to compare with.
nlohmann::json AllRowsFromStore(const std::string& db, RankBoard board) {
  auto storage = OpenLocation(db);
  // Taken once, so that every page is asked for at the same moment even when reading takes a
  // while.
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  nlohmann::json rows = nlohmann::json::array();
  for (std::int64_t start = 1;; start += 100) {
    const auto page = storage->Query("Vornaline", board, now, start, 100);
    for (const auto& row : page) {
      // Uses the same three keys as the HTTP reply, so the two arrays can be compared whole, order
      // and ranks included.
      rows.push_back({{"PlayerRank", row.rank}, {"PlayerName", row.playerName}, {"PlayerScore", row.score}});
    }
    if (page.size() < 100) return rows;
  }
}

int HealthStatus(int port) {
  httplib::Client client("127.0.0.1", port);
  auto res = client.Get("/health");
  // -1 stands for no reply at all, which no HTTP status can be mistaken for.
  return res ? res->status : -1;
}

using BackendAndIndex = std::tuple<StorageBackend, RankIndexKind>;

class DurabilityTest : public ::testing::TestWithParam<BackendAndIndex> {
 protected:
  TempDir _dir;
};

// Several clients commit as fast as they can while the server is killed with SIGKILL; every commit that
// was answered OK must be in the database afterwards.
TEST_P(DurabilityTest, NothingAnsweredOkIsLostToKillNine) {
  const std::string db = std::get<0>(GetParam()).newLocation(_dir);
  const std::string rankIndex = std::get<1>(GetParam()).address();
  constexpr int kCommitters = 32;
  // Rate limiting is off because all commits come from one address, and there are as many threads
  // as committers so that many commits can be in progress when the kill lands.
  ChildServer server(
      {"--db", db, "--rank-index", rankIndex, "--rate-limit", "0", "--threads", std::to_string(kCommitters)},
      _dir.Path() + "/server.log");

  std::mutex mutex;
  std::set<std::int64_t> answered;  // scores are unique per commit
  std::atomic<bool> stop = false;
  std::atomic<int> sent = 0;
  std::vector<std::thread> clients;
  for (int c = 0; c < kCommitters; ++c) {
    clients.emplace_back([&, c] {
      httplib::Client client("127.0.0.1", server.Port());
      client.set_connection_timeout(2);
      for (int i = 0; !stop; ++i) {
        // Each client has its own range of a million scores: client 3 with i = 4 sends 3,000,004.
        // The device is derived from the score too, so no commit shares a device with another and
        // each should leave its own row.
        const std::int64_t score = c * 1'000'000 + i;
        const std::string body = "gameType=Vornaline&deviceID=dev" + std::to_string(score) +
                                 "&playerName=P&playerScore=" + std::to_string(score);
        ++sent;
        auto res = client.Post("/CommitRecord", body, "application/x-www-form-urlencoded");
        // Without a reply the outcome is unknown: the commit may or may not have been stored. It
        // is not added to `answered`, and this is why the history count below is only a lower
        // bound.
        if (!res) break;  // the server is gone
        if (res->status == 200 && res->body.find("\"OK\"") != std::string::npos) {
          std::lock_guard lock(mutex);
          answered.insert(score);
        }
      }
    });
  }
  // Let a good number of commits through, then kill in the middle of the stream.
  for (int i = 0; i < 1000; ++i) {
    {
      std::lock_guard lock(mutex);
      if (answered.size() >= 600) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The kill comes before `stop` is set, so the clients are still sending when the server dies.
  // The other way round they could finish in good order and the test would show nothing.
  server.KillHard();
  stop = true;
  for (auto& client : clients) client.join();
  ASSERT_GE(answered.size(), 50u) << "too few commits were answered to show anything";

  auto storage = OpenLocation(db);
  std::set<std::int64_t> stored;
  for (std::int64_t start = 1;; start += 100) {
    const auto page = storage->Query("Vornaline", RankBoard::Total, 0, start, 100);
    for (const auto& row : page) stored.insert(row.score);
    if (page.size() < 100) break;
  }
  // Checks one direction only: the store may hold scores that were not answered, but not lack one
  // that was.
  for (std::int64_t score : answered) EXPECT_TRUE(stored.count(score)) << "lost commit " << score;
  EXPECT_GE(storage->HistoryCount("Vornaline"), static_cast<std::int64_t>(answered.size()));

  // A new server on the same store and index answers what the store holds, wherever the old one died.
  ChildServer again({"--db", db, "--rank-index", rankIndex, "--rate-limit", "0"}, _dir.Path() + "/again.log");
  EXPECT_EQ(HealthStatus(again.Port()), 200);
  EXPECT_EQ(AllRows(again.Port(), "Total"), AllRowsFromStore(db, RankBoard::Total));
}

// Two stores times two indexes give four runs, each named after its store followed by its index.
INSTANTIATE_TEST_SUITE_P(Backends, DurabilityTest,
                         ::testing::Combine(::testing::Values(kSqliteBackend, kPostgresBackend),
                                            ::testing::Values(kMemoryIndex, kRedisIndex)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

class SharedStoreTest : public ::testing::TestWithParam<StorageBackend> {
 protected:
  TempDir _dir;
};

// Two servers, each with its own embedded index, on one store: after commits spread over both, both
// answer every page alike, and alike with the store.
TEST_P(SharedStoreTest, TwoServersAnswerTheSameRanksAndPages) {
  const std::string db = GetParam().newLocation(_dir);
  ChildServer first({"--db", db, "--rate-limit", "0", "--threads", "16"}, _dir.Path() + "/first.log");
  ChildServer second({"--db", db, "--rate-limit", "0", "--threads", "16"}, _dir.Path() + "/second.log");
  constexpr int kClients = 16;
  constexpr int kCommits = 10'000;
  std::atomic<int> next = 0;
  // Counted in the threads and asserted once after the join, so that one failed commit does not
  // flood the output.
  std::atomic<int> failures = 0;
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      // Even-numbered clients use the first server and odd ones the second, so each gets commits
      // from eight threads and has to learn of the other's.
      httplib::Client client("127.0.0.1", c % 2 == 0 ? first.Port() : second.Port());
      // The shared counter hands each n to exactly one client. Device dev0 gets n = 0, 3000, 6000
      // and 9000, with scores 0, 1000, 2000 and 3000; as neighbouring values of n go to whichever
      // client is free, a device's commits can pass through both servers.
      for (int n = next++; n < kCommits; n = next++) {
        // 3,000 devices, most coming back with other scores; many scores tie.
        auto res = client.Post("/CommitRecord",
                               CommitBody("dev" + std::to_string(n % 3000), (n * 7919) % 4000), kForm);
        if (!res || res->status != 200) ++failures;
      }
    });
  }
  for (auto& client : clients) client.join();
  ASSERT_EQ(failures, 0);
  for (const char* rankType : {"Total", "Daily"}) {
    const auto fromFirst = AllRows(first.Port(), rankType);
    // One row per device, although 10,000 commits were sent. Asserting the size first also keeps
    // two failed reads, both null, from counting as equal.
    ASSERT_EQ(fromFirst.size(), 3000u) << rankType;
    EXPECT_EQ(fromFirst, AllRows(second.Port(), rankType)) << rankType;
    EXPECT_EQ(fromFirst, AllRowsFromStore(db, *ParseRankBoard(rankType))) << rankType;
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, SharedStoreTest, ::testing::Values(kSqliteBackend, kPostgresBackend),
                         [](const auto& info) { return std::string(info.param.name); });

class RedisLossTest : public ::testing::TestWithParam<bool> {
 protected:
  TempDir _dir;
};

// Redis is killed with SIGKILL while commits stream in and comes back with what its persistence kept
// (everything but the last second with the append-only file, nothing without it). Before /health says
// 200 again, the shared index agrees with the store.
TEST_P(RedisLossTest, TheIndexAgreesWithTheStoreBeforeHealthIsOk) {
  RedisInstance redis(/*appendOnly=*/GetParam());
  const std::string db = "sqlite:" + _dir.Path() + "/board.db";
  ChildServer server({"--db", db, "--rank-index", redis.Address(), "--rate-limit", "0", "--threads", "8"},
                     _dir.Path() + "/server.log");
  std::atomic<bool> stop = false;
  std::atomic<int> answered = 0;
  std::vector<std::thread> clients;
  for (int c = 0; c < 8; ++c) {
    clients.emplace_back([&, c] {
      httplib::Client client("127.0.0.1", server.Port());
      // Unlike in the durability test, a failed commit does not end the loop, because some may
      // fail while Redis is away. Only those answered 200 move the counter.
      for (int i = 0; !stop; ++i) {
        auto res = client.Post(
            "/CommitRecord", CommitBody("dev" + std::to_string((c * 977 + i) % 500), c * 100'000 + i), kForm);
        if (res && res->status == 200) ++answered;
      }
    });
  }
  while (answered < 300) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Called while the clients are still sending. It returns once the new Redis process answers
  // PING.
  redis.KillAndRestart();
  // The count is read after the restart, so the next 300 answers are commits that finished with
  // the new Redis process in place.
  const int before = answered;
  while (answered < before + 300) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  stop = true;
  for (auto& client : clients) client.join();

  // Asked once, without retries, and before the comparison: the rows below are checked at the
  // point where the server itself claims to be healthy.
  EXPECT_EQ(HealthStatus(server.Port()), 200);
  for (const char* rankType : {"Total", "Weekly"}) {
    const auto fromStore = AllRowsFromStore(db, *ParseRankBoard(rankType));
    // More than 100 rows means that at least two pages are compared, and that an empty board
    // cannot pass.
    ASSERT_GT(fromStore.size(), 100u) << rankType;
    EXPECT_EQ(AllRows(server.Port(), rankType), fromStore) << rankType;
  }
}

INSTANTIATE_TEST_SUITE_P(Persistence, RedisLossTest, ::testing::Bool(), [](const auto& info) {
  return std::string(info.param ? "AppendOnly" : "NoPersistence");
});

// The index's state as /health names it ("" when there is no answer).
std::string HealthIndex(int port) {
  httplib::Client client("127.0.0.1", port);
  auto res = client.Get("/health");
  if (!res || res->status != 200) return "";
  return nlohmann::json::parse(res->body).value("Index", "");
}

class RedisOutageTest : public ::testing::TestWithParam<std::tuple<StorageBackend, bool>> {
 protected:
  TempDir _dir;
};

// Redis is killed with SIGKILL in the middle of a burst of commits, stays away for a while and comes back
// with what its persistence kept (or nothing). The database decides every answer: no commit is refused,
// every commit answered OK is stored, every stored one was answered OK or not at all, queries keep being
// answered, and /health stays 200 throughout.
TEST_P(RedisOutageTest, EveryStoredCommitIsAnsweredAndNoneIsRefused) {
  RedisInstance redis(/*appendOnly=*/std::get<1>(GetParam()));
  const std::string db = std::get<0>(GetParam()).newLocation(_dir);
  ChildServer server({"--db", db, "--rank-index", redis.Address(), "--rate-limit", "0", "--threads", "16"},
                     _dir.Path() + "/server.log");
  constexpr int kCommitters = 16;
  std::mutex mutex;
  std::set<std::int64_t> answered, refused;  // one device and one score per commit
  std::atomic<bool> stop = false;
  std::vector<std::thread> clients;
  const auto count = [&] {
    std::lock_guard lock(mutex);
    return answered.size() + refused.size();
  };
  for (int c = 0; c < kCommitters; ++c) {
    clients.emplace_back([&, c] {
      httplib::Client client("127.0.0.1", server.Port());
      for (int i = 0; !stop; ++i) {
        const std::int64_t score = c * 1'000'000 + i;
        auto res = client.Post("/CommitRecord", CommitBody("dev" + std::to_string(score), score), kForm);
        if (!res) continue;
        std::lock_guard lock(mutex);
        (res->status == 200 && res->body.find("\"OK\"") != std::string::npos ? answered : refused)
            .insert(score);
      }
    });
  }
  std::atomic<int> queriesFailed = 0, healthFailed = 0;
  std::thread reader([&] {
    while (!stop) {
      if (AllRows(server.Port(), "Total").is_null()) ++queriesFailed;
      if (HealthStatus(server.Port()) != 200) ++healthFailed;
    }
  });
  const auto awaitMore = [&](std::size_t more) {
    const std::size_t target = count() + more;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (count() < target && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  awaitMore(400);
  redis.Kill();
  awaitMore(400);  // all of them with Redis away
  redis.Restart();
  awaitMore(400);
  stop = true;
  for (auto& client : clients) client.join();
  reader.join();

  EXPECT_TRUE(refused.empty()) << refused.size() << " commits refused, the first " << *refused.begin();
  EXPECT_EQ(queriesFailed, 0);
  EXPECT_EQ(healthFailed, 0);
  const auto rows = AllRowsFromStore(db, RankBoard::Total);
  std::set<std::int64_t> stored;
  for (const auto& row : rows) stored.insert(row["PlayerScore"].get<std::int64_t>());
  ASSERT_GE(answered.size(), 1200u);
  for (std::int64_t score : answered)
    ASSERT_TRUE(stored.count(score)) << "answered OK, not stored: " << score;
  for (std::int64_t score : stored)
    ASSERT_FALSE(refused.count(score)) << "stored, answered as refused: " << score;

  // Once the index is back in step, it answers what the store holds.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (HealthIndex(server.Port()) != "ready" && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(HealthIndex(server.Port()), "ready");
  EXPECT_EQ(AllRows(server.Port(), "Total"), rows);
}

INSTANTIATE_TEST_SUITE_P(BackendsAndPersistence, RedisOutageTest,
                         ::testing::Combine(::testing::Values(kSqliteBackend, kPostgresBackend),
                                            ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "AppendOnly" : "NoPersistence");
                         });

TEST(ServerCommandLineTest, BadOptionsGiveOneLineUsageAndExitTwo) {
  TempDir dir;
  // An unknown flag, an address without a port, an unknown database scheme and a flag without its
  // value.
  const std::vector<std::vector<std::string>> bad = {
      {"--frobnicate"}, {"--listen", "nowhere"}, {"--db", "oracle:x"}, {"--rate-limit"}};
  for (const auto& args : bad) {
    const auto outcome = ChildServer::RunToExit(args, dir.Path());
    EXPECT_EQ(outcome.exitCode, 2) << args[0];
    // If there is no line break, find gives npos and substr takes the whole text, so a single-line
    // message is still checked.
    const auto firstLine = outcome.stderrText.substr(0, outcome.stderrText.find('\n'));
    EXPECT_EQ(firstLine.rfind("vornaline-leaderboard: ", 0), 0u) << outcome.stderrText;
    EXPECT_NE(outcome.stderrText.find("usage: vornaline-leaderboard"), std::string::npos) << args[0];
  }
  const auto help = ChildServer::RunToExit({"--help"}, dir.Path());
  // Asking for help is not an error: it exits with 0 and writes to stdout, while the refusals
  // above use stderr.
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.stdoutText.find("--listen HOST:PORT"), std::string::npos);
}

TEST(ServerCommandLineTest, AWebRootOrOriginThatCannotBeUsedStopsTheStart) {
  TempDir dir;
  const std::vector<std::string> base = {"--db", "sqlite:" + dir.Path() + "/board.db", "--listen",
                                         "127.0.0.1:0"};
  const auto with = [&](std::vector<std::string> more) {
    more.insert(more.begin(), base.begin(), base.end());
    return more;
  };
  const auto origin =
      ChildServer::RunToExit(with({"--allow-origin", "https://play.example.com/"}), dir.Path());
  EXPECT_EQ(origin.exitCode, 2);
  EXPECT_EQ(origin.stderrText.rfind("vornaline-leaderboard: --allow-origin expects scheme://host[:port], got "
                                    "https://play.example.com/: ",
                                    0),
            0u)
      << origin.stderrText;

  std::ofstream(dir.Path() + "/a-file") << "not a folder";
  const std::pair<std::string, std::string> roots[] = {
      {dir.Path() + "/no-such-folder", "No such file or directory"},
      {dir.Path() + "/a-file", "Not a directory"}};
  for (const auto& [root, why] : roots) {
    const auto outcome = ChildServer::RunToExit(with({"--web-root", root}), dir.Path());
    EXPECT_EQ(outcome.exitCode, 1) << root;
    EXPECT_NE(outcome.stdoutText.find("cannot serve --web-root " + root + ": " + why), std::string::npos)
        << outcome.stdoutText;
  }
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Waits until `path` holds `text`; false after five seconds.
bool AwaitText(const std::string& path, const std::string& text) {
  for (int i = 0; i < 500; ++i) {
    if (ReadWhole(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Log rotation: the file is moved away, SIGHUP makes the server open a new one and it serves on; each file
// holds the lines of its own time. Everything the server made is its user's alone, though it was started
// with a umask that leaves files readable by all.
TEST(ServerOperationTest, SighupReopensTheLogAndEveryFileItMakesIsPrivate) {
  TempDir dir;
  const mode_t inherited = umask(022);
  const std::string log = dir.Path() + "/server.log";
  const std::string db = dir.Path() + "/board.db";
  ChildServer server({"--db", "sqlite:" + db, "--log-file", log}, log);
  umask(inherited);
  httplib::Client client("127.0.0.1", server.Port());
  auto res = client.Post("/CommitRecord", CommitBody("before", 1), kForm);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  ASSERT_TRUE(AwaitText(log, "POST /CommitRecord 200"));
  ASSERT_EQ(std::rename(log.c_str(), (log + ".1").c_str()), 0);

  ASSERT_EQ(kill(server.Pid(), SIGHUP), 0);
  ASSERT_TRUE(AwaitText(log, "SIGHUP: log reopened")) << ReadWhole(log + ".1");
  res = client.Post("/CommitRecord", CommitBody("after", 2), kForm);
  ASSERT_TRUE(res) << "the server ended on SIGHUP";
  EXPECT_EQ(res->status, 200);
  EXPECT_TRUE(AwaitText(log, "POST /CommitRecord 200"));
  EXPECT_EQ(ReadWhole(log + ".1").find("reopened"), std::string::npos);

  for (const std::string& made : {db, db + "-wal", db + "-shm", log}) {
    struct stat info {};
    ASSERT_EQ(stat(made.c_str(), &info), 0) << made;
    EXPECT_EQ(info.st_mode & 0777, 0600u) << made;
  }
  EXPECT_EQ(server.Terminate(std::chrono::seconds(10)), 0);
}

// An IPv6 address is logged in brackets, as --listen takes it, and served.
TEST(ServerOperationTest, AnIpv6ListenAddressIsLoggedInBrackets) {
  TempDir dir;
  const std::string log = dir.Path() + "/server.log";
  ChildServer server({"--db", "sqlite:" + dir.Path() + "/board.db"}, log, "[::1]:0");
  EXPECT_NE(ReadWhole(log).find("listening on [::1]:" + std::to_string(server.Port())), std::string::npos)
      << ReadWhole(log);
  httplib::Client client("::1", server.Port());
  auto res = client.Get("/health");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_TRUE(AwaitText(log, "::1 GET /health 200"));
}

// A backup taken while commits stream in holds every commit answered before it began and checks out;
// restored in place of the database (the documented steps: stop, put the copy in place without the old
// -wal and -shm, start), a server on the same Redis answers exactly what the copy holds, its index
// rebuilt from it rather than taken from the keys of the database the copy came from.
TEST(ServerBackupTest, ABackupTakenWhileServingRestoresWithItsIndexRebuilt) {
  TempDir dir;
  RedisInstance redis;
  const std::string db = dir.Path() + "/board.db";
  const std::string copy = dir.Path() + "/backup.db";
  std::set<std::int64_t> beforeBackup;
  {
    ChildServer server({"--db", "sqlite:" + db, "--rank-index", redis.Address(), "--rate-limit", "0"},
                       dir.Path() + "/server.log");
    std::mutex mutex;
    std::set<std::int64_t> answered;
    std::atomic<bool> stop = false;
    std::vector<std::thread> clients;
    for (int c = 0; c < 4; ++c) {
      clients.emplace_back([&, c] {
        httplib::Client client("127.0.0.1", server.Port());
        for (int i = 0; !stop; ++i) {
          const std::int64_t score = c * 1'000'000 + i;
          auto res = client.Post("/CommitRecord", CommitBody("dev" + std::to_string(score), score), kForm);
          if (res && res->status == 200) {
            std::lock_guard lock(mutex);
            answered.insert(score);
          }
        }
      });
    }
    while ([&] {
      std::lock_guard lock(mutex);
      return answered.size() < 300;
    }())
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    {
      std::lock_guard lock(mutex);
      beforeBackup = answered;
    }
    const auto outcome = ChildServer::RunToExit({"backup", copy, "--db", "sqlite:" + db}, dir.Path());
    EXPECT_EQ(outcome.exitCode, 0) << outcome.stderrText;
    // Commits go on after the copy; the restore must not show them.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stop = true;
    for (auto& client : clients) client.join();
    // A second backup to the same name is refused and leaves the first alone.
    const auto again = ChildServer::RunToExit({"backup", copy, "--db", "sqlite:" + db}, dir.Path());
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.stderrText.find("exists already"), std::string::npos) << again.stderrText;
    EXPECT_EQ(server.Terminate(std::chrono::seconds(10)), 0);
  }
  const auto live = AllRowsFromStore("sqlite:" + db, RankBoard::Total);
  const auto copied = AllRowsFromStore("sqlite:" + copy, RankBoard::Total);
  std::set<std::int64_t> inCopy;
  for (const auto& row : copied) inCopy.insert(row["PlayerScore"].get<std::int64_t>());
  for (std::int64_t score : beforeBackup)
    ASSERT_TRUE(inCopy.count(score)) << "missing from the backup: " << score;
  EXPECT_LT(copied.size(), live.size()) << "commits after the backup are in the live database only";
  struct stat info {};
  ASSERT_EQ(stat(copy.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // Restore in place.
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(db + suffix);
  std::filesystem::copy_file(copy, db);
  ChildServer restored({"--db", "sqlite:" + db, "--rank-index", redis.Address(), "--rate-limit", "0"},
                       dir.Path() + "/restored.log");
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (HealthIndex(restored.Port()) != "ready" && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(AllRows(restored.Port(), "Total"), copied);
  EXPECT_EQ(AllRows(restored.Port(), "Daily"), AllRowsFromStore("sqlite:" + copy, RankBoard::Daily));
}

TEST(ServerCommandLineTest, StopsCleanlyOnSigtermAndKeepsItsData) {
  TempDir dir;
  const std::string db = "sqlite:" + dir.Path() + "/board.db";
  {
    ChildServer server({"--db", db}, dir.Path() + "/server.log");
    httplib::Client client("127.0.0.1", server.Port());
    auto res = client.Post("/CommitRecord", "gameType=Vornaline&deviceID=d&playerName=Kept&playerScore=5",
                           "application/x-www-form-urlencoded");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
  }
  // The ChildServer went out of scope with the block above, so this reads what it left in the
  // database file.
  auto storage = OpenLocation(db);
  const auto rows = storage->Query("Vornaline", RankBoard::Total, 0, 1, 10);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].playerName, "Kept");
}

}  // namespace
}  // namespace vorna::server::test
