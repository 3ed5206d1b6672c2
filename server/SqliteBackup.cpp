/*
 * Copies a live SQLite leaderboard into a new file without ever replacing an existing one. The
 * copy is made under a temporary name, given its own identity and checked for integrity, and only
 * then gets its final name. Failures are reported as StorageError.
 */
#include "SqliteBackup.h"

#include <fmt/format.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "LeaderboardSql.h"
#include "SqliteOpen.h"
#include "StorageError.h"

namespace vorna::server {

namespace {

// Closes the handle on every way out. Both connections live inside the try block, so they are
// closed before the partial file is removed or linked. Copying is deleted because two owners would
// close one handle twice.
class Connection {
 public:
  explicit Connection(sqlite3* db) : _db(db) {}
  ~Connection() { sqlite3_close(_db); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  sqlite3* get() const { return _db; }

 private:
  sqlite3* _db;
};

void Exec(sqlite3* db, const std::string& sql, const std::string& what) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    // Copied into a string first, because the buffer is freed before the throw.
    const std::string message = error ? error : sqlite3_errmsg(db);
    sqlite3_free(error);
    throw StorageError(fmt::format("backup: {0}: {1}", what, message));
  }
}

}  // namespace

void BackupSqlite(const std::string& source, const std::string& destination) {
  std::error_code ec;
  if (std::filesystem::exists(destination, ec))
    throw StorageError(fmt::format("backup: {0} exists already; name a new file", destination));
  // Next to the destination, since a hard link cannot cross file systems; the process id keeps
  // simultaneous backups apart.
  const std::string partial = fmt::format("{0}.partial-{1}", destination, getpid());
  try {
    Connection from(OpenSqlite(source, SQLITE_OPEN_READONLY));
    // Reads the schema, so that a path that is no leaderboard fails here rather than copying nothing.
    Exec(from.get(), "SELECT 1 FROM store_identity LIMIT 0",
         fmt::format("{0} is no leaderboard database", source));
    Connection to(OpenSqlite(partial, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE));
    sqlite3_backup* backup = sqlite3_backup_init(to.get(), "main", from.get(), "main");
    if (!backup) throw StorageError(fmt::format("backup: cannot start: {0}", sqlite3_errmsg(to.get())));
    // Every page in one step: one read transaction, one moment of the database.
    int rc = SQLITE_OK;
    // A busy or locked database is tried again up to 100 times, 50 ms apart, so about 5 seconds of
    // waiting.
    for (int attempt = 0; attempt < 100; ++attempt) {
      rc = sqlite3_backup_step(backup, -1);
      if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) break;
      sqlite3_sleep(50);
    }
    // Finished before rc is examined, so the backup object is released on failure too.
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) throw StorageError(fmt::format("backup: copying failed: {0}", sqlite3_errstr(rc)));
    Exec(to.get(),
         fmt::format("UPDATE store_identity SET name = '{0}'",
                     LeaderboardSql::NewIdentity()),  // hex digits only
         "cannot give the copy its own identity");
    std::string verdict;
    sqlite3_exec(
        to.get(), "PRAGMA integrity_check",
        [](void* out, int, char** values, char**) {
          // Keeps the first row only. If the check itself cannot run, the verdict stays empty and
          // is refused as well.
          if (static_cast<std::string*>(out)->empty())
            *static_cast<std::string*>(out) = values[0] ? values[0] : "";
          return 0;
        },
        &verdict, nullptr);
    if (verdict != "ok") throw StorageError(fmt::format("backup: the copy does not check out: {0}", verdict));
  } catch (...) {
    // With `ec` this does not throw, so the original error is the one that travels on.
    std::filesystem::remove(partial, ec);
    throw;
  }
  // A hard link names the copy only if the name is still free; the partial name then goes.
  const bool named = ::link(partial.c_str(), destination.c_str()) == 0;
  // Saved at once, because the removal below may change errno.
  const int why = errno;
  std::filesystem::remove(partial, ec);
  if (!named)
    throw StorageError(fmt::format("backup: cannot name the copy {0}: {1}", destination, std::strerror(why)));
}

}  // namespace vorna::server
