#include <fcntl.h>
#include <signal.h>
#include <spdlog/formatter.h>
#include <spdlog/spdlog.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <variant>

#include "AccessLog.h"
#include "Clock.h"
#include "LeaderboardServer.h"
#include "LineSink.h"
#include "SqliteBackup.h"
#include "StorageError.h"
#include "StorageFactory.h"

using namespace vorna::server;

namespace {

// `vornaline-leaderboard backup DEST [options]`: a consistent copy of the --db SQLite file, taken while a
// server may be writing to it.
int Backup(const std::vector<std::string>& args) {
  if (args.empty() || args[0].empty() || args[0].rfind("--", 0) == 0) {
    std::fprintf(stderr, "vornaline-leaderboard: backup needs a destination file\n%s",
                 ServerOptions::Usage().c_str());
    return 2;
  }
  auto parsed = ServerOptions::Parse(std::vector<std::string>(args.begin() + 1, args.end()));
  if (auto* error = std::get_if<std::string>(&parsed)) {
    std::fprintf(stderr, "vornaline-leaderboard: %s\n%s", error->c_str(), ServerOptions::Usage().c_str());
    return 2;
  }
  const auto& options = std::get<ServerOptions>(parsed);
  if (options.db.rfind("sqlite:", 0) != 0) {
    std::fprintf(stderr,
                 "vornaline-leaderboard: backup copies a sqlite: database; use pg_dump for PostgreSQL\n");
    return 2;
  }
  umask(0077);
  try {
    BackupSqlite(options.db.substr(7), args[0]);
  } catch (const StorageError& e) {
    std::fprintf(stderr, "vornaline-leaderboard: %s\n", e.what());
    return 1;
  }
  std::printf("vornaline-leaderboard: %s copied to %s\n", options.db.substr(7).c_str(), args[0].c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "backup")
    return Backup(std::vector<std::string>(argv + 2, argv + argc));
  auto parsed = ServerOptions::Parse(std::vector<std::string>(argv + 1, argv + argc));
  if (auto* error = std::get_if<std::string>(&parsed)) {
    std::fprintf(stderr, "vornaline-leaderboard: %s\n%s", error->c_str(), ServerOptions::Usage().c_str());
    return 2;
  }
  const auto& options = std::get<ServerOptions>(parsed);
  if (options.help) {
    std::fputs(ServerOptions::Usage().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("vornaline-leaderboard %s\n", VORNA_VERSION);
    return 0;
  }

  // Whatever the server creates (the database and its -wal and -shm files, the log, a backup) holds
  // device ids: readable by its own user only, whatever umask it was started with.
  umask(0077);

  // The log goes to standard output, or to a file that SIGHUP reopens: the descriptor stays the same
  // number and the new file takes its place under the writers' feet (dup2), so no line is torn.
  int logFd = STDOUT_FILENO;
  const auto openLog = [&options]() -> int {
    return ::open(options.logFile.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  };
  if (!options.logFile.empty()) {
    logFd = openLog();
    if (logFd < 0) {
      std::fprintf(stderr, "vornaline-leaderboard: cannot open --log-file %s: %s\n", options.logFile.c_str(),
                   std::strerror(errno));
      return 1;
    }
  }
  spdlog::set_default_logger(std::make_shared<spdlog::logger>("", std::make_shared<LineSink>(logFd)));
  if (options.jsonLog) {
    spdlog::set_formatter(AccessLog::JsonLineFormatter());
  } else {
    spdlog::set_formatter(AccessLog::TextLineFormatter());
  }
  spdlog::flush_on(spdlog::level::info);

  // SIGINT and SIGTERM (stop) and SIGHUP (reopen the log) are taken by one thread with sigwait, blocked
  // everywhere else, so they run as ordinary code instead of inside a signal handler.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  // Every open connection is a descriptor; the usual soft limit of 1024 would cap them long before
  // --max-connections does.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }

  std::unique_ptr<LeaderboardStorage> storage;
  try {
    storage = StorageFactory::Open(options);
  } catch (const StorageError& e) {
    spdlog::error("cannot open storage: {0}", e.what());
    return 1;
  }

  LeaderboardServer server(options, *storage, SystemWallClock(), SystemSteadyClock(), nullptr);
  int port = -1;
  try {
    port = server.Bind();
  } catch (const std::exception& e) {
    spdlog::error("{0}", e.what());
    return 1;
  }
  if (port < 0) {
    spdlog::error("cannot listen on {0}:{1}", options.host, options.port);
    return 1;
  }
  // An IPv6 address in brackets, as --listen takes it, so the port cannot be read as part of it.
  const bool ipv6 = options.host.find(':') != std::string::npos;
  spdlog::info("vornaline-leaderboard listening on {0}{1}{2}:{3}{4}", ipv6 ? "[" : "", options.host,
               ipv6 ? "]" : "", port, options.tlsCert.empty() ? "" : " (https)");

  std::thread stopper([&server, &options, &openLog, logFd, stopSignals] {
    for (;;) {
      int signal = 0;
      sigwait(&stopSignals, &signal);
      if (signal != SIGHUP) {
        spdlog::info("vornaline-leaderboard stopping on signal {0}", signal);
        server.Stop();
        return;
      }
      if (options.logFile.empty()) {
        spdlog::info("SIGHUP: the log is standard output, nothing to reopen");
        continue;
      }
      const int fresh = openLog();
      if (fresh < 0) {
        spdlog::error("SIGHUP: cannot reopen --log-file {0}: {1}; logging on to the old file",
                      options.logFile, std::strerror(errno));
        continue;
      }
      dup3(fresh, logFd, O_CLOEXEC);
      ::close(fresh);
      spdlog::info("SIGHUP: log reopened");
    }
  });
  const bool ok = server.Run();
  if (stopper.joinable()) {
    // Run may end on its own (listen failure); wake the waiting thread so it can be joined.
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
  }
  return ok ? 0 : 1;
}
