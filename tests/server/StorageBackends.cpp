/*
 * Hands out database and Redis addresses from shared instances and opens storages on them through
 * the factory.
 */
#include "StorageBackends.h"

#include "PostgresCluster.h"
#include "RedisInstance.h"
#include "StorageFactory.h"

namespace vorna::server::test {

// The folder goes unused; the parameter is there to fit the function pointer in StorageBackend.
std::string NewPostgresLocation(const TempDir&) {
  return PostgresCluster::Shared().CreateDatabase();
}

std::string SharedRedisAddress() {
  return RedisInstance::Shared().Address();
}

std::unique_ptr<LeaderboardStorage> OpenLocation(const std::string& db, const std::string& rankIndex) {
  ServerOptions options;
  options.db = db;
  options.rankIndex = rankIndex;
  options.poolSize = 4;
  return StorageFactory::Open(options);
}

}  // namespace vorna::server::test
