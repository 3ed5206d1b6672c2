#pragma once

#include <mutex>
#include <string>

#include "LeaderboardStorage.h"

struct sqlite3;
struct sqlite3_stmt;

namespace vorna::server {

// One SQLite connection in WAL mode with synchronous=FULL, so a commit has reached the disk before
// Commit returns. Handler threads take turns on it through a mutex; SQLite's own busy timeout covers
// other processes on the same file.
class SqliteStorage : public LeaderboardStorage {
 public:
  explicit SqliteStorage(const std::string& path);
  ~SqliteStorage() override;
  SqliteStorage(const SqliteStorage&) = delete;
  SqliteStorage& operator=(const SqliteStorage&) = delete;

  std::int64_t Commit(const CommitRequest& commit, std::int64_t nowMs) override;
  std::vector<RankRow> Query(const std::string& gameType, RankBoard board, std::int64_t nowMs,
                             std::int64_t startIndex, int count) override;
  std::int64_t HistoryCount(const std::string& gameType) override;
  void Ping() override;

 private:
  void Close();
  void Exec(const char* sql);
  std::int64_t Rank(const std::string& gameType, RankBoard board, std::int64_t periodStart,
                    std::int64_t score);

  std::mutex _mutex;
  sqlite3* _db = nullptr;
  sqlite3_stmt* _insertHistory = nullptr;
  sqlite3_stmt* _upsertBest = nullptr;
  sqlite3_stmt* _selectDeviceBest = nullptr;
  sqlite3_stmt* _countHigher = nullptr;
  sqlite3_stmt* _selectPage = nullptr;
  sqlite3_stmt* _countHistory = nullptr;
};

}  // namespace vorna::server
