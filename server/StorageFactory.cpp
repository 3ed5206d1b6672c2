#include "StorageFactory.h"

#include "PostgresStorage.h"
#include "SqliteStorage.h"
#include "StorageError.h"

namespace vorna::server {

std::unique_ptr<LeaderboardStorage> StorageFactory::Open(const ServerOptions& options) {
  if (options.db.rfind("sqlite:", 0) == 0) return std::make_unique<SqliteStorage>(options.db.substr(7));
  if (options.db.rfind("postgresql://", 0) == 0 || options.db.rfind("postgres://", 0) == 0) {
    return std::make_unique<PostgresStorage>(options.db, options.poolSize);
  }
  throw StorageError("unknown database kind");
}

}  // namespace vorna::server
