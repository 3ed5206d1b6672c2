#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "IndexedLeaderboard.h"
#include "ScoreStore.h"
#include "StorageError.h"

struct pg_conn;

namespace vorna::server {

// A small pool of libpq connections shared by the handler threads. Every batch is one transaction that
// the server has committed (synchronous_commit on) before Write returns; batches may be written side by
// side, and commit in the order of their ids. The schema and the statements
// are those of the SQLite backend, so any number of server processes may share one database.
class PostgresStore : public ScoreStore {
 public:
  PostgresStore(const std::string& connectionUri, int poolSize);
  ~PostgresStore() override;
  PostgresStore(const PostgresStore&) = delete;
  PostgresStore& operator=(const PostgresStore&) = delete;

  WriteOutcome Write(const std::vector<StampedCommit>& batch, std::int64_t since) override;
  StoreChanges ChangesSince(std::int64_t since) override;
  StoreChanges LoadBoard(const BoardKey& key) override;
  std::vector<std::int64_t> CountsAbove(const std::vector<std::pair<BoardKey, std::int64_t>>& asked) override;
  StorePage Page(const BoardKey& key, std::int64_t start, int count) override;
  std::int64_t LastCommitId() override;
  std::vector<std::string> NamesOf(const std::vector<std::int64_t>& commitIds) override;
  std::string Identity() override;
  std::int64_t HistoryCount(const std::string& gameType) override;
  void Ping() override;
  // Every connection but one may write at once, so a query always finds one.
  std::size_t ParallelWrites() const override { return _all.size() > 1 ? _all.size() - 1 : 1; }

 private:
  class Lease;
  class RetryableError : public StorageError {
   public:
    using StorageError::StorageError;
  };

  // One attempt; `rowWaitMs` bounds each wait for a row another write holds (0: no bound).
  WriteOutcome WriteOnce(pg_conn* conn, std::size_t commits, const std::vector<std::string>& params,
                         std::int64_t since, int rowWaitMs);

  pg_conn* Connect();
  pg_conn* Acquire();
  void Release(pg_conn* conn);

  std::string _uri;
  std::string _identity;
  std::mutex _mutex;
  std::condition_variable _available;
  std::vector<pg_conn*> _idle;
  std::vector<pg_conn*> _all;
};

// A PostgreSQL store with the embedded rank index.
class PostgresStorage : public IndexedLeaderboard {
 public:
  PostgresStorage(const std::string& connectionUri, int poolSize);
};

}  // namespace vorna::server
