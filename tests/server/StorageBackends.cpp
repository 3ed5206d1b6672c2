#include "StorageBackends.h"

#include "PostgresCluster.h"
#include "StorageFactory.h"

namespace vorna::server::test {

std::string NewPostgresLocation(const TempDir&) {
  return PostgresCluster::Shared().CreateDatabase();
}

std::unique_ptr<LeaderboardStorage> OpenLocation(const std::string& db) {
  ServerOptions options;
  options.db = db;
  options.poolSize = 4;
  return StorageFactory::Open(options);
}

}  // namespace vorna::server::test
