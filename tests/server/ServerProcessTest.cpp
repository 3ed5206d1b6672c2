#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "ChildServer.h"
#include "StorageBackends.h"

namespace vorna::server::test {
namespace {

class DurabilityTest : public ::testing::TestWithParam<StorageBackend> {
 protected:
  TempDir _dir;
};

// Several clients commit as fast as they can while the server is killed with SIGKILL; every commit that
// was answered OK must be in the database afterwards.
TEST_P(DurabilityTest, NothingAnsweredOkIsLostToKillNine) {
  const std::string db = GetParam().newLocation(_dir);
  ChildServer server({"--db", db, "--rate-limit", "0", "--threads", "8"}, _dir.Path() + "/server.log");

  std::mutex mutex;
  std::set<std::int64_t> answered;  // scores are unique per commit
  std::atomic<bool> stop = false;
  std::atomic<int> sent = 0;
  std::vector<std::thread> clients;
  for (int c = 0; c < 4; ++c) {
    clients.emplace_back([&, c] {
      httplib::Client client("127.0.0.1", server.Port());
      client.set_connection_timeout(2);
      for (int i = 0; !stop; ++i) {
        const std::int64_t score = c * 1'000'000 + i;
        const std::string body = "gameType=Vornaline&deviceID=dev" + std::to_string(score) +
                                 "&playerName=P&playerScore=" + std::to_string(score);
        ++sent;
        auto res = client.Post("/CommitRecord", body, "application/x-www-form-urlencoded");
        if (!res) break;  // the server is gone
        if (res->status == 200 && res->body.find("\"OK\"") != std::string::npos) {
          std::lock_guard lock(mutex);
          answered.insert(score);
        }
      }
    });
  }
  // Let a good number of commits through, then kill in the middle of the stream.
  for (int i = 0; i < 400; ++i) {
    {
      std::lock_guard lock(mutex);
      if (answered.size() >= 150) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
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
  for (std::int64_t score : answered) EXPECT_TRUE(stored.count(score)) << "lost commit " << score;
  EXPECT_GE(storage->HistoryCount("Vornaline"), static_cast<std::int64_t>(answered.size()));
}

INSTANTIATE_TEST_SUITE_P(Backends, DurabilityTest, ::testing::Values(kSqliteBackend, kPostgresBackend),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ServerCommandLineTest, BadOptionsGiveOneLineUsageAndExitTwo) {
  TempDir dir;
  const std::vector<std::vector<std::string>> bad = {
      {"--frobnicate"}, {"--listen", "nowhere"}, {"--db", "oracle:x"}, {"--rate-limit"}};
  for (const auto& args : bad) {
    const auto outcome = ChildServer::RunToExit(args, dir.Path());
    EXPECT_EQ(outcome.exitCode, 2) << args[0];
    const auto firstLine = outcome.stderrText.substr(0, outcome.stderrText.find('\n'));
    EXPECT_EQ(firstLine.rfind("vornaline-leaderboard: ", 0), 0u) << outcome.stderrText;
    EXPECT_NE(outcome.stderrText.find("usage: vornaline-leaderboard"), std::string::npos) << args[0];
  }
  const auto help = ChildServer::RunToExit({"--help"}, dir.Path());
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.stdoutText.find("--listen HOST:PORT"), std::string::npos);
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
  auto storage = OpenLocation(db);
  const auto rows = storage->Query("Vornaline", RankBoard::Total, 0, 1, 10);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].playerName, "Kept");
}

}  // namespace
}  // namespace vorna::server::test
