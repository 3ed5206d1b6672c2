#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "SqliteStorage.h"
#include "TempDir.h"

namespace vorna::server::test {
namespace {

constexpr std::int64_t kNoon = 1'736'942'400'000;
constexpr std::uintmax_t kPage = 4096;

// Small enough that a few dozen batches go through every stage several times.
constexpr WalLimits kSmallLog{32, 128, 1024};

std::vector<StampedCommit> Batch(std::int64_t first, int size) {
  std::vector<StampedCommit> batch;
  for (int i = 0; i < size; ++i) {
    const std::int64_t score = first + i;
    batch.push_back({{"Vornaline", "dev" + std::to_string(score), "P", score}, kNoon});
  }
  return batch;
}

std::uintmax_t LogBytes(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path + "-wal", error);
  return error ? 0 : size;
}

// Every score in the file's history, read on a connection of its own.
std::set<std::int64_t> StoredScores(const std::string& path) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  std::set<std::int64_t> scores;
  sqlite3_stmt* stmt = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT score FROM score_history", -1, &stmt, nullptr), SQLITE_OK);
  while (sqlite3_step(stmt) == SQLITE_ROW) scores.insert(sqlite3_column_int64(stmt, 0));
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return scores;
}

std::string IntegrityCheck(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  std::string result;
  sqlite3_exec(
      db, "PRAGMA integrity_check",
      [](void* out, int, char** values, char**) {
        *static_cast<std::string*>(out) += values[0] ? values[0] : "";
        return 0;
      },
      &result, nullptr);
  sqlite3_close(db);
  return result;
}

TEST(WalCheckpointTest, TheLogStaysBoundedWhileWritesKeepComing) {
  TempDir dir;
  const std::string path = dir.Path() + "/board.db";
  SqliteStore store(path, kSmallLog);
  std::uintmax_t longest = 0;
  std::int64_t next = 1;
  for (int i = 0; i < 60; ++i, next += 16) {
    store.Write(Batch(next, 16), 0);
    longest = std::max(longest, LogBytes(path));
  }
  const auto seen = *store.Checkpoints();
  EXPECT_GT(seen.passes, 0);
  EXPECT_GT(seen.restarts, 0) << "the log was never started over";
  EXPECT_EQ(seen.failures, 0);
  // Past the bound the log starts over; it overshoots by what is written during one background pass, far
  // below where the writer's own fallback would start.
  EXPECT_LT(longest, 3 * kSmallLog.restartAt * (kPage + 24)) << "the log grew to " << longest;
  EXPECT_EQ(StoredScores(path).size(), static_cast<std::size_t>(next - 1));
}

TEST(WalCheckpointTest, AReaderHoldingTheLogBackCostsNoCommitAndTheLogStopsGrowingOnceItGoes) {
  TempDir dir;
  const std::string path = dir.Path() + "/board.db";
  SqliteStore store(path, kSmallLog);
  store.Write(Batch(1, 16), 0);

  // A reader in the middle of a transaction pins the log: no checkpoint can copy past what it sees.
  sqlite3* reader = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &reader, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT COUNT(*) FROM score_history;", nullptr, nullptr, nullptr),
            SQLITE_OK);
  std::int64_t next = 17;
  for (int i = 0; i < 60; ++i, next += 16) store.Write(Batch(next, 16), 0);
  const std::uintmax_t pinned = LogBytes(path);
  EXPECT_GT(pinned, 3 * kSmallLog.restartAt * kPage) << "the reader did not hold the log back";
  const std::int64_t restartsPinned = store.Checkpoints()->restarts;
  sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(reader);

  // Once the log has been copied and started over, it is rewritten from its start: the file keeps its
  // size but stops growing.
  for (int i = 0; i < 60; ++i, next += 16) store.Write(Batch(next, 16), 0);
  EXPECT_GT(store.Checkpoints()->restarts, restartsPinned);
  EXPECT_LE(LogBytes(path), pinned + kSmallLog.restartAt * (kPage + 24));
  EXPECT_EQ(StoredScores(path).size(), static_cast<std::size_t>(next - 1));
  EXPECT_EQ(IntegrityCheck(path), "ok");
}

// Commits handed to an open transaction one at a time: none of them may be seen by another connection (a
// second server on the file) before the write has returned, that is, before the sync that covers it.
TEST(SqliteFedWriteTest, NothingFedIsVisibleBeforeTheWriteReturns) {
  TempDir dir;
  const std::string path = dir.Path() + "/board.db";
  SqliteStore store(path);
  store.Write(Batch(1, 1), 0);

  class Watching : public CommitFeed {
   public:
    explicit Watching(const std::string& path) : _path(path), _batch(Batch(100, 4)) {}
    const StampedCommit* Next() override {
      seenWhileOpen.push_back(StoredScores(_path).size());
      return _next < _batch.size() ? &_batch[_next++] : nullptr;
    }
    std::vector<std::size_t> seenWhileOpen;

   private:
    std::string _path;
    std::vector<StampedCommit> _batch;
    std::size_t _next = 0;
  } feed(path);
  const WriteOutcome outcome = store.WriteFed(feed, 0);
  EXPECT_EQ(outcome.totalBest, (std::vector<std::int64_t>{100, 101, 102, 103}));
  EXPECT_EQ(feed.seenWhileOpen, std::vector<std::size_t>(5, 1));
  EXPECT_EQ(StoredScores(path).size(), 5u);
}

// A child process writes batches and reports each answered one down a pipe; it is killed with SIGKILL at
// moments spread over its run, with the log so short that a checkpoint is nearly always under way.
TEST(WalCheckpointTest, NothingAnsweredIsLostToKillNineWhileCheckpointsRun) {
  TempDir dir;
  const std::string path = dir.Path() + "/board.db";
  std::set<std::int64_t> answered;
  std::int64_t next = 1;
  for (int round = 0; round < 5; ++round) {
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const std::int64_t first = next;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(report[0]);
      SqliteStore store(path, kSmallLog);
      for (std::int64_t score = first;; score += 16) {
        store.Write(Batch(score, 16), 0);
        if (write(report[1], &score, sizeof score) != sizeof score) _exit(1);
      }
    }
    close(report[1]);
    // Later rounds let the child run longer, so the kill lands at a different stage each time.
    const int batches = 4 + round * 9;
    std::int64_t score = 0;
    for (int i = 0; i < batches && read(report[0], &score, sizeof score) == sizeof score; ++i) {
      for (int k = 0; k < 16; ++k) answered.insert(score + k);
      next = score + 16;
    }
    kill(child, SIGKILL);
    // What the child answered after the last read above counts too.
    while (read(report[0], &score, sizeof score) == sizeof score) {
      for (int k = 0; k < 16; ++k) answered.insert(score + k);
      next = score + 16;
    }
    close(report[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped on its own";
  }
  ASSERT_GT(answered.size(), 5u * 16u * 4u);
  const std::set<std::int64_t> stored = StoredScores(path);
  for (std::int64_t score : answered) EXPECT_TRUE(stored.count(score)) << "lost commit " << score;
  EXPECT_EQ(IntegrityCheck(path), "ok");
}

}  // namespace
}  // namespace vorna::server::test
