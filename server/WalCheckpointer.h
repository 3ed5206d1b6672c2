#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

struct sqlite3;

namespace vorna::server {

// Lengths of the write-ahead log, in frames (one page each).
struct WalLimits {
  // A checkpoint starts in the background once the log holds this many frames not yet copied.
  int checkpointAt = 1000;
  // Past this the checkpointer holds writes back for a short second pass, so that the next write starts
  // the log over instead of making it longer still.
  int restartAt = 4000;
  // Past this the checkpointer is too far behind and the writer checkpoints itself after its commit, as
  // SQLite does on its own.
  int inlineAt = 16000;
};

// Copies the write-ahead log back into the database on a thread and a connection of its own. Left to
// SQLite, the checkpoint runs inside the commit that crosses the threshold, and every commit waiting
// on that transaction waits for the copy and a sync of the database file as well. Nothing here decides
// what is durable: the log is synced by each commit, and a checkpoint that fails or stops half way
// leaves it whole for the next one (or for recovery after a crash).
class WalCheckpointer {
 public:
  // `writes` is held by the store's writer for each transaction.
  WalCheckpointer(const std::string& path, std::mutex& writes, WalLimits limits);
  ~WalCheckpointer();
  WalCheckpointer(const WalCheckpointer&) = delete;
  WalCheckpointer& operator=(const WalCheckpointer&) = delete;

  // The writer reports the log's length after each commit; true when it should checkpoint in line.
  bool Grown(int frames);

  struct Counts {
    std::int64_t passes = 0;    // checkpoints run in the background
    std::int64_t restarts = 0;  // second passes with writes held back
    std::int64_t failures = 0;  // checkpoints that returned an error
  };
  Counts Seen();

 private:
  void Run();
  // One passive checkpoint; false when it could not run.
  bool Pass();

  WalLimits _limits;
  std::mutex& _writes;
  sqlite3* _db = nullptr;

  std::mutex _mutex;
  std::condition_variable _wake;
  int _frames = 0;  // the log's length
  int _copied = 0;  // of which already in the database
  bool _stop = false;
  Counts _counts;
  std::thread _thread;
};

}  // namespace vorna::server
