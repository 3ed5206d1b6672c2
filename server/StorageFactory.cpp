#include "StorageFactory.h"

#include <chrono>

#include "IndexedLeaderboard.h"
#include "MemoryRankIndex.h"
#include "PostgresStorage.h"
#include "RedisRankIndex.h"
#include "SqliteStorage.h"
#include "StorageError.h"

namespace vorna::server {

std::unique_ptr<LeaderboardStorage> StorageFactory::Open(const ServerOptions& options) {
  std::unique_ptr<ScoreStore> store;
  if (options.db.rfind("sqlite:", 0) == 0) {
    store = std::make_unique<SqliteStore>(options.db.substr(7));
  } else if (options.db.rfind("postgresql://", 0) == 0 || options.db.rfind("postgres://", 0) == 0) {
    store = std::make_unique<PostgresStore>(options.db, options.poolSize);
  } else {
    throw StorageError("unknown database kind");
  }
  std::unique_ptr<RankIndex> index;
  if (options.rankIndex == "memory") {
    index = std::make_unique<MemoryRankIndex>();
  } else {
    index = std::make_unique<RedisRankIndex>(options.rankIndex, store->Identity());
  }
  auto storage = std::make_unique<IndexedLeaderboard>(std::move(store), std::move(index));
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  if (options.rankIndex == "memory") {
    // Loads the current boards now rather than on the first request (a second or so at a million
    // entries).
    storage->Ready(options.games, now);
  } else {
    // A shared index found empty is rebuilt beside the requests, which the database answers meanwhile:
    // filling Redis from a large board takes tens of seconds, and the server need not be away for them.
    // One that cannot be reached yet is tried again by the requests.
    storage->Index(options.games, now);
  }
  return storage;
}

}  // namespace vorna::server
