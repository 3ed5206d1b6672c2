#pragma once

#include <memory>

#include "LeaderboardStorage.h"
#include "ServerOptions.h"

namespace vorna::server {

class StorageFactory {
 public:
  // Opens the backend named by options.db ("sqlite:PATH" or a PostgreSQL URI); throws StorageError.
  static std::unique_ptr<LeaderboardStorage> Open(const ServerOptions& options);
};

}  // namespace vorna::server
