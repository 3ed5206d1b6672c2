/*
 * Runs a LeaderboardServer on a thread of the test process. The constructor binds, starts that
 * thread and returns only after WaitUntilReady, so a test can send requests at once. The server
 * reads its time from two atomics that the test may change, and its log goes to a ring buffer that
 * LogLines reads.
 */
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AccessLog.h"
#include "LeaderboardServer.h"

namespace vorna::server::test {

inline constexpr const char* kForm = "application/x-www-form-urlencoded";
// Wednesday 2025-01-15 12:00:00 UTC.
inline constexpr std::int64_t kWednesdayNoon = 1'736'942'400'000;

// The real server on 127.0.0.1 with a free port, its clocks in the test's hands and its log captured.
class RunningServer {
 public:
  RunningServer(ServerOptions options, LeaderboardStorage& storage)
      : _sink(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(10000)),
        _logger(std::make_shared<spdlog::logger>("server-test", _sink)) {
    if (options.jsonLog) {
      _sink->set_formatter(AccessLog::JsonLineFormatter());
    } else {
      _sink->set_pattern("%v");
    }
    // Host and port are overridden whatever the caller set. Port 0 leaves the choice to the
    // system, and Bind returns the result.
    options.host = "127.0.0.1";
    options.port = 0;
    _server = std::make_unique<LeaderboardServer>(
        options, storage, [this] { return wallMs.load(); }, [this] { return steadySeconds.load(); }, _logger);
    _port = _server->Bind();
    // ASSERT_GT cannot be used in a constructor, since it returns from the function on failure.
    EXPECT_GT(_port, 0);
    _thread = std::thread([this] { _server->Run(); });
    _server->WaitUntilReady();
  }
  ~RunningServer() { Stop(); }

  // Stops the server and waits until it has finished serving.
  void Stop() {
    _server->Stop();
    // A test may call Stop before the destructor does, and joining a second time would throw.
    if (_thread.joinable()) _thread.join();
  }
  int Port() const { return _port; }

  httplib::Result Post(const std::string& path, const std::string& body,
                       const httplib::Headers& headers = {}) {
    httplib::Client client("127.0.0.1", _port);
    return client.Post(path.c_str(), headers, body, kForm);
  }
  httplib::Client Client() const { return httplib::Client("127.0.0.1", _port); }

  // Log lines are written after the reply has gone out, so wait for them briefly.
  std::vector<std::string> LogLines(std::size_t atLeast) {
    // Waits up to 200 times 5 ms, about one second. After that fewer than `atLeast` lines may come
    // back, so callers must check the size before indexing.
    for (int i = 0; i < 200 && _sink->last_formatted().size() < atLeast; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    auto lines = _sink->last_formatted();
    for (auto& line : lines) {
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    }
    return lines;
  }

  // Declared before _server, so the clocks outlive the server whose callbacks read them.
  std::atomic<std::int64_t> wallMs = kWednesdayNoon;
  std::atomic<double> steadySeconds = 1000;

 private:
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> _sink;
  std::shared_ptr<spdlog::logger> _logger;
  std::unique_ptr<LeaderboardServer> _server;
  int _port = 0;
  std::thread _thread;
};

}  // namespace vorna::server::test
