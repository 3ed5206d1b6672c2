#include <signal.h>
#include <spdlog/formatter.h>
#include <spdlog/spdlog.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <thread>
#include <variant>

#include "AccessLog.h"
#include "Clock.h"
#include "LeaderboardServer.h"
#include "LineSink.h"
#include "StorageError.h"
#include "StorageFactory.h"

using namespace vorna::server;

int main(int argc, char** argv) {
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

  spdlog::set_default_logger(std::make_shared<spdlog::logger>("", std::make_shared<LineSink>(STDOUT_FILENO)));
  if (options.jsonLog) {
    spdlog::set_formatter(AccessLog::JsonLineFormatter());
  } else {
    spdlog::set_formatter(AccessLog::TextLineFormatter());
  }
  spdlog::flush_on(spdlog::level::info);

  // SIGINT and SIGTERM are taken by one thread with sigwait, blocked everywhere else, so shutdown
  // runs as ordinary code instead of inside a signal handler.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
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
  spdlog::info("vornaline-leaderboard listening on {0}:{1}{2}", options.host, port,
               options.tlsCert.empty() ? "" : " (https)");

  std::thread stopper([&server, stopSignals] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    spdlog::info("vornaline-leaderboard stopping on signal {0}", signal);
    server.Stop();
  });
  const bool ok = server.Run();
  if (stopper.joinable()) {
    // Run may end on its own (listen failure); wake the waiting thread so it can be joined.
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
  }
  return ok ? 0 : 1;
}
