#pragma once

#include <fmt/format.h>
#include <sqlite3.h>

#include <string>
#include <string_view>

#include "StorageError.h"

namespace vorna::server {

// Opens a connection to the database file with the busy wait every connection of the server uses
// (a writer holds the file's lock for at most a transaction); throws StorageError naming the file
// and, in `purpose` (" to checkpoint it"), what the connection was for.
inline sqlite3* OpenSqlite(const std::string& path, int flags, std::string_view purpose = {}) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    const std::string message = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    throw StorageError(fmt::format("cannot open sqlite database {0}{1}: {2}", path, purpose, message));
  }
  sqlite3_busy_timeout(db, 5000);
  return db;
}

}  // namespace vorna::server
