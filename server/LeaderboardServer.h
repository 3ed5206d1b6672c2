#pragma once

#include <memory>
#include <string>

#include "Clock.h"
#include "LeaderboardStorage.h"
#include "RateLimiter.h"
#include "RequestValidator.h"
#include "ServerOptions.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace spdlog {
class logger;
}

namespace vorna::server {

// The HTTP front of the leaderboard: POST /QueryRecord, POST /CommitRecord and GET /health, one log
// line per request. Handlers run on the HTTP library's thread pool; the storage synchronises itself.
class LeaderboardServer {
 public:
  LeaderboardServer(const ServerOptions& options, LeaderboardStorage& storage, WallClock wallClock,
                    SteadyClock steadyClock, std::shared_ptr<spdlog::logger> logger);
  ~LeaderboardServer();
  LeaderboardServer(const LeaderboardServer&) = delete;
  LeaderboardServer& operator=(const LeaderboardServer&) = delete;

  // Binds options.host:options.port; returns the bound port (useful with port 0), or -1.
  int Bind();
  // Serves until Stop; returns false if serving failed.
  bool Run();
  void Stop();
  // Blocks until Run is accepting connections.
  void WaitUntilReady();

 private:
  void HandleQuery(const httplib::Request& req, httplib::Response& res);
  void HandleCommit(const httplib::Request& req, httplib::Response& res);
  std::string ClientAddress(const httplib::Request& req) const;
  bool AdmitAddress(const char* endpoint, const httplib::Request& req, httplib::Response& res);
  bool AdmitDevice(const char* endpoint, const std::string& deviceId, httplib::Response& res);

  ServerOptions _options;
  LeaderboardStorage& _storage;
  WallClock _wallClock;
  RequestValidator _validator;
  RateLimiter _addressLimiter;
  RateLimiter _deviceLimiter;
  std::shared_ptr<spdlog::logger> _logger;
  std::unique_ptr<httplib::Server> _http;
};

}  // namespace vorna::server
