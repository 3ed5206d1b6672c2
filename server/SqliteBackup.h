#pragma once

#include <string>

namespace vorna::server {

// Copies the SQLite database at `source` to a new file `destination` with SQLite's online backup API:
// one read transaction, so the copy is the database as of one moment even while a server writes to it
// (with the write-ahead log a reader holds no writer up). The copy gets a store identity of its own, so
// a server started on it (a restore) rebuilds a shared Redis index from it instead of trusting the keys
// of the database it was copied from. The file appears whole or not at all (written beside it, then
// renamed); an existing `destination` is never overwritten. Throws StorageError.
void BackupSqlite(const std::string& source, const std::string& destination);

}  // namespace vorna::server
