#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "LeaderboardStorage.h"

struct pg_conn;

namespace vorna::server {

// A small pool of libpq connections shared by the handler threads. Every commit is one transaction that
// the server has committed (synchronous_commit on) before Commit returns. The schema and the statements
// are those of the SQLite backend, so any number of server processes may share one database.
class PostgresStorage : public LeaderboardStorage {
 public:
  PostgresStorage(const std::string& connectionUri, int poolSize);
  ~PostgresStorage() override;
  PostgresStorage(const PostgresStorage&) = delete;
  PostgresStorage& operator=(const PostgresStorage&) = delete;

  std::int64_t Commit(const CommitRequest& commit, std::int64_t nowMs) override;
  std::vector<RankRow> Query(const std::string& gameType, RankBoard board, std::int64_t nowMs,
                             std::int64_t startIndex, int count) override;
  std::int64_t HistoryCount(const std::string& gameType) override;
  void Ping() override;

 private:
  class Lease;

  pg_conn* Connect();
  pg_conn* Acquire();
  void Release(pg_conn* conn);

  std::string _uri;
  std::mutex _mutex;
  std::condition_variable _available;
  std::vector<pg_conn*> _idle;
  std::vector<pg_conn*> _all;
};

}  // namespace vorna::server
