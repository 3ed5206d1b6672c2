// The SQLite anchor for durable commits: THREADS threads, each on its own connection to one file in WAL
// mode with synchronous=FULL, each inserting one row per transaction for SECONDS seconds, as fast as the
// disk allows. Prints the transactions per second. The server's commit rate is set against this figure:
// what SQLite itself does on this disk with the least work per commit.
//
//   vorna_sqlite_wal_loop FILE THREADS SECONDS
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

sqlite3* Open(const char* path) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    std::fprintf(stderr, "cannot open %s: %s\n", path, sqlite3_errmsg(db));
    std::exit(1);
  }
  sqlite3_busy_timeout(db, 10'000);
  sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
  sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
  return db;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: vorna_sqlite_wal_loop FILE THREADS SECONDS\n");
    return 2;
  }
  const char* path = argv[1];
  const int threads = std::atoi(argv[2]);
  const double seconds = std::atof(argv[3]);
  {
    sqlite3* db = Open(path);
    sqlite3_exec(
        db,
        "CREATE TABLE IF NOT EXISTS loop (id INTEGER PRIMARY KEY, device TEXT NOT NULL, score INTEGER NOT "
        "NULL)",
        nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  std::atomic<bool> stop = false;
  std::atomic<long> done = 0;
  std::atomic<long> failed = 0;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      sqlite3* db = Open(path);
      sqlite3_stmt* insert = nullptr;
      sqlite3_prepare_v2(db, "INSERT INTO loop (device, score) VALUES (?1, ?2)", -1, &insert, nullptr);
      const std::string device = "device-" + std::to_string(t);
      for (long i = 0; !stop; ++i) {
        sqlite3_bind_text(insert, 1, device.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_int64(insert, 2, i);
        // One statement in autocommit: one transaction, one sync of the log.
        if (sqlite3_step(insert) == SQLITE_DONE) {
          ++done;
        } else {
          ++failed;
        }
        sqlite3_reset(insert);
      }
      sqlite3_finalize(insert);
      sqlite3_close(db);
    });
  }
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const long count = done.load();
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  stop = true;
  for (auto& worker : workers) worker.join();
  if (failed > 0) std::fprintf(stderr, "%ld inserts failed\n", failed.load());
  std::printf("%.0f\n", static_cast<double>(count) / took);
  return failed > 0 ? 1 : 0;
}
