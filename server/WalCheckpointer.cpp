#include "WalCheckpointer.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>

#include "SqliteOpen.h"
#include "StorageError.h"

namespace vorna::server {

namespace {

// Passes beside the writes before the one that holds them back, at most.
constexpr int kCatchUpPasses = 3;

}  // namespace

WalCheckpointer::WalCheckpointer(const std::string& path, std::mutex& writes, WalLimits limits)
    : _limits(limits), _writes(writes) {
  _db = OpenSqlite(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, " to checkpoint it");
  // A connection learns that the file is in WAL mode only from a first read; until then a checkpoint
  // on it does nothing.
  if (sqlite3_exec(_db, "SELECT 1 FROM sqlite_schema LIMIT 1", nullptr, nullptr, nullptr) != SQLITE_OK) {
    const std::string message = sqlite3_errmsg(_db);
    sqlite3_close(_db);
    throw StorageError(fmt::format("cannot read sqlite database {0} to checkpoint it: {1}", path, message));
  }
  _thread = std::thread([this] { Run(); });
}

WalCheckpointer::~WalCheckpointer() {
  {
    std::lock_guard lock(_mutex);
    _stop = true;
  }
  _wake.notify_one();
  _thread.join();
  sqlite3_close(_db);
}

bool WalCheckpointer::Grown(int frames) {
  bool due = false;
  {
    std::lock_guard lock(_mutex);
    // A shorter log than the part already copied means the log has started over.
    if (frames < _copied) _copied = 0;
    _frames = frames;
    due = _frames - _copied >= _limits.checkpointAt;
  }
  if (due) _wake.notify_one();
  return frames >= _limits.inlineAt;
}

WalCheckpointer::Counts WalCheckpointer::Seen() {
  std::lock_guard lock(_mutex);
  return _counts;
}

bool WalCheckpointer::Pass() {
  int logFrames = 0;
  int copied = 0;
  const int rc = sqlite3_wal_checkpoint_v2(_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames, &copied);
  std::lock_guard lock(_mutex);
  if (rc != SQLITE_OK || logFrames < 0) {
    // SQLITE_BUSY: another connection (the writer falling back, another process) is checkpointing.
    if (rc != SQLITE_BUSY) ++_counts.failures;
    return false;
  }
  ++_counts.passes;
  _frames = std::max(_frames, logFrames);
  _copied = copied;
  return true;
}

void WalCheckpointer::Run() {
  std::unique_lock lock(_mutex);
  for (;;) {
    _wake.wait(lock, [this] { return _stop || _frames - _copied >= _limits.checkpointAt; });
    if (_stop) return;
    lock.unlock();
    // The long pass runs beside the writes. The writer keeps appending meanwhile, so the log never
    // ends up wholly copied and SQLite never starts it over: past the bound, a second pass with writes
    // held back copies the little written since, and the next write begins the log again.
    const bool passed = Pass();
    lock.lock();
    if (!passed) {
      // Wait for the log to grow by another threshold before trying again, rather than spin.
      _copied = _frames;
      continue;
    }
    if (_frames < _limits.restartAt) continue;
    // Writes wait for the second pass: first catch up beside them with what they wrote meanwhile.
    for (int more = 0; more < kCatchUpPasses && _frames - _copied > _limits.checkpointAt / 8; ++more) {
      lock.unlock();
      const bool caughtUp = Pass();
      lock.lock();
      if (!caughtUp) break;
    }
    lock.unlock();
    {
      std::lock_guard writes(_writes);
      if (Pass()) {
        std::lock_guard counted(_mutex);
        ++_counts.restarts;
      }
    }
    lock.lock();
  }
}

}  // namespace vorna::server
