#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "IndexedLeaderboard.h"
#include "ScoreStore.h"
#include "WalCheckpointer.h"

struct sqlite3;
struct sqlite3_stmt;

namespace vorna::server {

// One SQLite connection in WAL mode with synchronous=FULL, so a batch has reached the disk before Write
// returns; the log is copied back into the database beside the writes (WalCheckpointer). Handler threads take
// turns on it through a mutex; SQLite's own busy timeout covers other processes on the same file, and BEGIN
// IMMEDIATE makes their writes take turns, so commit ids grow in the order in which writes become visible.
class SqliteStore : public ScoreStore {
 public:
  explicit SqliteStore(const std::string& path, WalLimits walLimits = {});
  ~SqliteStore() override;
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  WriteOutcome Write(const std::vector<StampedCommit>& batch, std::int64_t since) override;
  // Runs each commit's statements as it is handed over, inside the one transaction.
  WriteOutcome WriteFed(CommitFeed& feed, std::int64_t since) override;
  StoreChanges ChangesSince(std::int64_t since) override;
  StoreChanges LoadBoard(const BoardKey& key) override;
  // Cuts the board by score at the quantiles of a random sample and reads each run on a connection of
  // its own, all at once.
  BoardRead ReadBoard(const BoardKey& key, std::size_t runs, BoardReceiver& into) override;
  std::vector<std::int64_t> CountsAbove(const std::vector<std::pair<BoardKey, std::int64_t>>& asked) override;
  StorePage Page(const BoardKey& key, std::int64_t start, int count) override;
  std::int64_t LastCommitId() override;
  std::vector<std::string> NamesOf(const std::vector<std::int64_t>& commitIds) override;
  std::string Identity() override;
  std::int64_t HistoryCount(const std::string& gameType) override;
  void Ping() override;

  // What the background checkpointer has done; empty for an in-memory database.
  std::optional<WalCheckpointer::Counts> Checkpoints();

 private:
  static int OnWalCommit(void* self, sqlite3* db, const char* name, int frames);
  void Close();
  void Exec(const char* sql);
  StoreChanges ReadChanges(std::int64_t since);
  std::int64_t ReadLastCommitId();

  std::mutex _mutex;
  sqlite3* _db = nullptr;
  std::string _path;
  // With the write-ahead log, a board loads on a connection of its own, beside the writes and the other
  // boards' loads; an in-memory database exists only on its one connection.
  bool _loadApart = false;
  std::string _identity;
  sqlite3_stmt* _insertHistory = nullptr;
  sqlite3_stmt* _upsertBest = nullptr;
  sqlite3_stmt* _selectDeviceBest = nullptr;
  sqlite3_stmt* _changesSince = nullptr;
  sqlite3_stmt* _loadBoard = nullptr;
  sqlite3_stmt* _lastCommitId = nullptr;
  sqlite3_stmt* _namesOf = nullptr;
  sqlite3_stmt* _countHistory = nullptr;
  sqlite3_stmt* _countAbove = nullptr;
  sqlite3_stmt* _page = nullptr;
  // Declared last: it stops before the writer's connection closes.
  std::unique_ptr<WalCheckpointer> _checkpointer;
};

// A SQLite store with the embedded rank index (tests and the fuzzer use it as is).
class SqliteStorage : public IndexedLeaderboard {
 public:
  explicit SqliteStorage(const std::string& path);
};

}  // namespace vorna::server
