#include "LeaderboardServer.h"

#include <httplib.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>
#include <variant>

#include "StorageError.h"

namespace vorna::server {

namespace {

// Large enough that a body a little over the limit still reaches the validator and is answered 400
// naming "body"; anything larger is cut off by the HTTP library with 413 before it is read.
constexpr std::size_t kPayloadCutoff = 64 * 1024;

constexpr const char* kJson = "application/json";

thread_local std::chrono::steady_clock::time_point tRequestStart{};

std::string Dump(const nlohmann::ordered_json& body) {
  return body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void Reply(httplib::Response& res, int status, const nlohmann::ordered_json& body) {
  res.status = status;
  res.set_content(Dump(body), kJson);
}

void ReplyError(httplib::Response& res, int status, const std::string& field, const std::string& message) {
  nlohmann::ordered_json body = {{"Result", "Error"}, {"Error", message}};
  if (!field.empty()) body["Field"] = field;
  Reply(res, status, body);
}

}  // namespace

LeaderboardServer::LeaderboardServer(const ServerOptions& options, LeaderboardStorage& storage,
                                     WallClock wallClock, SteadyClock steadyClock,
                                     std::shared_ptr<spdlog::logger> logger)
    : _options(options),
      _storage(storage),
      _wallClock(std::move(wallClock)),
      _validator(options.games),
      _addressLimiter(options.rateLimit, options.rateWindowSeconds, steadyClock),
      _deviceLimiter(options.rateLimit, options.rateWindowSeconds, steadyClock),
      _logger(logger ? std::move(logger) : spdlog::default_logger()),
      _http(std::make_unique<httplib::Server>()) {
  const int threads = options.threads > 0
                          ? options.threads
                          : std::max(8, static_cast<int>(std::thread::hardware_concurrency()));
  _http->new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<std::size_t>(threads)); };
  // Without it every small reply waits for the peer's delayed ACK (~40 ms).
  _http->set_tcp_nodelay(true);
  _http->set_payload_max_length(kPayloadCutoff);
  _http->set_read_timeout(5, 0);
  _http->set_write_timeout(5, 0);
  _http->set_keep_alive_max_count(1000);

  _http->set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
    tRequestStart = std::chrono::steady_clock::now();
    return httplib::Server::HandlerResponse::Unhandled;
  });
  // Method, path, status and time only: request bodies (and with them device ids) never reach the log.
  _http->set_logger([this](const httplib::Request& req, const httplib::Response& res) {
    const auto start = std::exchange(tRequestStart, std::chrono::steady_clock::time_point{});
    if (start == std::chrono::steady_clock::time_point{}) {
      _logger->info("{0} {1} {2} - ms", req.method, req.path, res.status);
      return;
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    _logger->info("{0} {1} {2} {3:.3f} ms", req.method, req.path, res.status, ms);
  });
  _http->set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.body.empty())
      ReplyError(res, res.status, "", res.status == 404 ? "not found" : "request refused");
  });

  _http->Post("/QueryRecord",
              [this](const httplib::Request& req, httplib::Response& res) { HandleQuery(req, res); });
  _http->Post("/CommitRecord",
              [this](const httplib::Request& req, httplib::Response& res) { HandleCommit(req, res); });
  _http->Get("/health", [this](const httplib::Request&, httplib::Response& res) {
    if (_storage.Ready(_options.games, _wallClock())) return Reply(res, 200, {{"Result", "OK"}});
    ReplyError(res, 503, "", "storage not ready");
  });

  // Known paths answer other methods with 405 and say which one they take.
  const auto notAllowed = [](const char* allow) {
    return [allow](const httplib::Request&, httplib::Response& res) {
      res.set_header("Allow", allow);
      ReplyError(res, 405, "", "method not allowed");
    };
  };
  for (const char* path : {"/QueryRecord", "/CommitRecord"}) {
    _http->Get(path, notAllowed("POST"));
    _http->Put(path, notAllowed("POST"));
    _http->Patch(path, notAllowed("POST"));
    _http->Delete(path, notAllowed("POST"));
    _http->Options(path, notAllowed("POST"));
  }
  _http->Post("/health", notAllowed("GET"));
  _http->Put("/health", notAllowed("GET"));
  _http->Patch("/health", notAllowed("GET"));
  _http->Delete("/health", notAllowed("GET"));
  _http->Options("/health", notAllowed("GET"));
}

LeaderboardServer::~LeaderboardServer() {
  Stop();
}

int LeaderboardServer::Bind() {
  if (_options.port == 0) return _http->bind_to_any_port(_options.host);
  return _http->bind_to_port(_options.host, _options.port) ? _options.port : -1;
}

bool LeaderboardServer::Run() {
  return _http->listen_after_bind();
}

void LeaderboardServer::Stop() {
  _http->stop();
}

void LeaderboardServer::WaitUntilReady() {
  while (!_http->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::string LeaderboardServer::ClientAddress(const httplib::Request& req) const {
  const auto& proxies = _options.trustedProxies;
  if (std::find(proxies.begin(), proxies.end(), req.remote_addr) == proxies.end()) return req.remote_addr;
  // The proxy appends the peer it saw; earlier entries are whatever the client chose to send.
  std::string forwarded = req.get_header_value("X-Forwarded-For");
  if (forwarded.empty()) return req.remote_addr;
  const std::size_t comma = forwarded.rfind(',');
  std::string last = comma == std::string::npos ? forwarded : forwarded.substr(comma + 1);
  last.erase(0, last.find_first_not_of(" \t"));
  last.erase(last.find_last_not_of(" \t") + 1);
  return last.empty() ? req.remote_addr : last;
}

bool LeaderboardServer::AdmitAddress(const char* endpoint, const httplib::Request& req,
                                     httplib::Response& res) {
  if (_addressLimiter.Allow(std::string(endpoint) + '\n' + ClientAddress(req))) return true;
  ReplyError(res, 429, "", "too many requests from this address");
  return false;
}

bool LeaderboardServer::AdmitDevice(const char* endpoint, const std::string& deviceId,
                                    httplib::Response& res) {
  if (_deviceLimiter.Allow(std::string(endpoint) + '\n' + deviceId)) return true;
  ReplyError(res, 429, "", "too many requests from this device");
  return false;
}

void LeaderboardServer::HandleQuery(const httplib::Request& req, httplib::Response& res) {
  if (!AdmitAddress("query", req, res)) return;
  auto parsed = _validator.ParseQuery(req.body);
  if (auto* error = std::get_if<ValidationError>(&parsed))
    return ReplyError(res, 400, error->field, error->message);
  const auto& query = std::get<QueryRequest>(parsed);
  if (!AdmitDevice("query", query.deviceId, res)) return;
  try {
    const auto rows =
        _storage.Query(query.gameType, query.board, _wallClock(), query.startIndex, query.count);
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& row : rows) {
      list.push_back({{"PlayerRank", row.rank}, {"PlayerName", row.playerName}, {"PlayerScore", row.score}});
    }
    Reply(res, 200, {{"RankInfoList", std::move(list)}});
  } catch (const StorageError& e) {
    _logger->error("QueryRecord storage failure: {0}", e.what());
    ReplyError(res, 500, "", "storage unavailable");
  }
}

void LeaderboardServer::HandleCommit(const httplib::Request& req, httplib::Response& res) {
  if (!AdmitAddress("commit", req, res)) return;
  auto parsed = _validator.ParseCommit(req.body);
  if (auto* error = std::get_if<ValidationError>(&parsed))
    return ReplyError(res, 400, error->field, error->message);
  const auto& commit = std::get<CommitRequest>(parsed);
  if (!AdmitDevice("commit", commit.deviceId, res)) return;
  try {
    const std::int64_t rank = _storage.Commit(commit, _wallClock());
    Reply(res, 200, {{"Result", "OK"}, {"PlayerRank", rank}});
  } catch (const StorageError& e) {
    _logger->error("CommitRecord storage failure: {0}", e.what());
    ReplyError(res, 500, "", "storage unavailable");
  }
}

}  // namespace vorna::server
