#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Clock.h"
#include "HttpFront.h"
#include "LeaderboardStorage.h"
#include "RateLimiter.h"
#include "RequestValidator.h"
#include "ServerOptions.h"

namespace spdlog {
class logger;
}

namespace vorna::server {

// The leaderboard's endpoints: POST /QueryRecord, POST /CommitRecord and GET /health, one access log
// line per request. Handlers run on the HTTP front's worker threads; the storage synchronises itself.
class LeaderboardServer {
 public:
  LeaderboardServer(const ServerOptions& options, LeaderboardStorage& storage, WallClock wallClock,
                    SteadyClock steadyClock, std::shared_ptr<spdlog::logger> logger);
  ~LeaderboardServer();
  LeaderboardServer(const LeaderboardServer&) = delete;
  LeaderboardServer& operator=(const LeaderboardServer&) = delete;

  // Binds options.host:options.port; returns the bound port (useful with port 0), or -1. Throws
  // std::runtime_error when the TLS certificate or key cannot be used.
  int Bind();
  // Serves until Stop; returns false if serving failed.
  bool Run();
  void Stop();
  // Blocks until Run is accepting connections.
  void WaitUntilReady();

 private:
  std::optional<HttpReply> Route(const HttpExchange& req);
  HttpReply Handle(const HttpExchange& req);
  HttpReply HandleHealth();
  bool HealthIsFresh() const;
  HttpReply HealthReply() const;
  void HandleQuery(const HttpExchange& req, HttpReply& res);
  void HandleCommit(const HttpExchange& req, HttpReply& res);
  std::string ClientAddress(const HttpExchange& req) const;
  bool AdmitAddress(const char* endpoint, const HttpExchange& req, HttpReply& res);
  bool AdmitDevice(const char* endpoint, const std::string& deviceId, HttpReply& res);

  ServerOptions _options;
  LeaderboardStorage& _storage;
  WallClock _wallClock;
  SteadyClock _steadyClock;
  // The last storage ping and index check: /health answers from it for a second, so a flood of
  // health checks never becomes a flood of database calls.
  enum class Health { Ok, Unavailable, NotReady };
  std::mutex _healthMutex;  // one check at a time
  std::atomic<double> _healthCheckedAt = -1e9;
  std::atomic<Health> _health = Health::Unavailable;
  RequestValidator _validator;
  RateLimiter _addressLimiter;
  RateLimiter _deviceLimiter;
  std::shared_ptr<spdlog::logger> _logger;
  std::unique_ptr<HttpFront> _http;
};

}  // namespace vorna::server
