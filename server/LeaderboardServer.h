#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "Clock.h"
#include "HttpFront.h"
#include "LeaderboardStorage.h"
#include "RateLimiter.h"
#include "RequestValidator.h"
#include "ServerMetrics.h"
#include "ServerOptions.h"
#include "WebRoot.h"

namespace spdlog {
class logger;
}

namespace vorna::server {

// The leaderboard's endpoints: POST /QueryRecord, POST /CommitRecord and GET /health, then (with a web
// root) the browser build's files; one access log line per request. Handlers run on the HTTP front's
// worker threads; the storage synchronises itself.
class LeaderboardServer {
 public:
  LeaderboardServer(const ServerOptions& options, LeaderboardStorage& storage, WallClock wallClock,
                    SteadyClock steadyClock, std::shared_ptr<spdlog::logger> logger);
  ~LeaderboardServer();
  LeaderboardServer(const LeaderboardServer&) = delete;
  LeaderboardServer& operator=(const LeaderboardServer&) = delete;

  // Binds options.host:options.port; returns the bound port (useful with port 0), or -1. Throws
  // std::runtime_error when the TLS certificate or key cannot be used or the web root cannot be read.
  int Bind();
  // Serves until Stop; returns false if serving failed.
  bool Run();
  void Stop();
  // Blocks until Run is accepting connections.
  void WaitUntilReady();

 private:
  // One row per path: how it is reached and who answers it. A path that is not here is no endpoint.
  struct Endpoint {
    std::string_view path;
    std::string_view methods;  // as the Allow header lists them
    bool formBody;             // anything but a form body is refused with 415
    // Answers on the network thread, where nothing may block, when it can; nullopt leaves the request
    // to `work`. Null when the endpoint always needs a worker.
    std::optional<HttpReply> (LeaderboardServer::*now)(const HttpExchange&) const;
    HttpReply (LeaderboardServer::*work)(const HttpExchange&);  // on a worker thread
  };
  static std::span<const Endpoint> Endpoints();

  HttpRouted Route(const HttpExchange& req);
  HttpRouted RouteEndpoint(const Endpoint& endpoint, const HttpExchange& req);
  HttpReply Preflight(const Endpoint& endpoint, const HttpExchange& req) const;
  void AddCrossOrigin(const HttpExchange& req, HttpReply& res) const;
  bool OriginAllowed(const std::string& origin) const;
  std::optional<HttpReply> FreshHealth(const HttpExchange& req) const;
  HttpReply HandleHealth(const HttpExchange& req);
  bool HealthIsFresh() const;
  HttpReply HealthReply() const;
  HttpReply HandleQuery(const HttpExchange& req);
  HttpReply HandleCommit(const HttpExchange& req);
  HttpReply HandleFile(const HttpExchange& req);
  std::optional<HttpReply> Metrics(const HttpExchange& req) const;
  std::string ClientAddress(const HttpExchange& req) const;
  bool AdmitAddress(const char* endpoint, const HttpExchange& req, HttpReply& res);
  bool AdmitFile(const HttpExchange& req, HttpReply& res);
  bool AdmitDevice(const char* endpoint, const std::string& deviceId, HttpReply& res);

  ServerOptions _options;
  LeaderboardStorage& _storage;
  WallClock _wallClock;
  SteadyClock _steadyClock;
  // The last storage ping and index check: /health answers from it for a second, so a flood of
  // health checks never becomes a flood of database calls.
  enum class Health { Ok, Unavailable };
  std::mutex _healthMutex;  // one check at a time
  std::atomic<double> _healthCheckedAt = -1e9;
  std::atomic<Health> _health = Health::Unavailable;
  std::atomic<IndexState> _healthIndex = IndexState::Ready;
  RequestValidator _validator;
  RateLimiter _addressLimiter;
  RateLimiter _deviceLimiter;
  RateLimiter _fileLimiter;
  std::optional<WebRoot> _webRoot;
  std::shared_ptr<spdlog::logger> _logger;
  mutable ServerMetrics _metrics;
  std::unique_ptr<HttpFront> _http;
};

}  // namespace vorna::server
