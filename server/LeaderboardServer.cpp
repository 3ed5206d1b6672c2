#include "LeaderboardServer.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>
#include <thread>
#include <variant>

#include "AccessLog.h"
#include "StorageError.h"

namespace vorna::server {

namespace {

// Field names come from the client; an error reply repeats at most this many characters of them.
constexpr std::size_t kEchoCharacters = 64;

// How long one storage ping stands for the storage's health.
constexpr double kHealthFreshSeconds = 1.0;

constexpr std::string_view kFormType = "application/x-www-form-urlencoded";

// How long a browser may keep a preflight's answer: a day (browsers cap it lower themselves). A cached
// answer cannot outlive an origin's removal, since the reply itself must still name the origin.
constexpr const char* kPreflightMaxAge = "86400";

std::string Dump(const nlohmann::ordered_json& body) {
  return body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void Reply(HttpReply& res, int status, const nlohmann::ordered_json& body) {
  res.status = status;
  res.body = Dump(body);
}

// The first `limit` characters (UTF-8 sequences) of `text`; a broken byte counts as one character.
std::string Cut(const std::string& text, std::size_t limit) {
  std::size_t end = 0;
  for (std::size_t characters = 0; end < text.size() && characters < limit; ++characters) {
    ++end;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  }
  return text.substr(0, end);
}

// A field name is the client's text: echoed, it is escaped as the log escapes it, so a reply shown on a
// terminal or a page cannot be turned around by a bidirectional control.
void ReplyError(HttpReply& res, int status, const std::string& field, const std::string& message) {
  nlohmann::ordered_json body = {{"Result", "Error"},
                                 {"Error", AccessLog::Escape(Cut(message, kEchoCharacters))}};
  if (!field.empty()) body["Field"] = AccessLog::Escape(Cut(field, kEchoCharacters));
  Reply(res, status, body);
}

// Whether `method` is one of the comma-separated `methods`.
bool Lists(std::string_view methods, std::string_view method) {
  while (!methods.empty()) {
    const std::size_t comma = std::min(methods.find(','), methods.size());
    std::string_view item = methods.substr(0, comma);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    if (item == method) return true;
    methods.remove_prefix(std::min(comma + 1, methods.size()));
  }
  return false;
}

// "application/x-www-form-urlencoded", in any case, with or without parameters such as a charset.
bool IsForm(std::string_view contentType) {
  const std::string_view type = contentType.substr(0, contentType.find(';'));
  const auto begin = type.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return false;
  const std::string_view trimmed = type.substr(begin, type.find_last_not_of(" \t") + 1 - begin);
  return std::equal(trimmed.begin(), trimmed.end(), kFormType.begin(), kFormType.end(),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// A commit waits on its worker for the group sync that answers it, so the pool must hold enough waiting
// commits for one sync to answer many of them, and leave workers free for queries meanwhile. Waiting
// threads cost only their stacks.
int DefaultWorkers() {
  return std::max(64, static_cast<int>(std::thread::hardware_concurrency()));
}

int DefaultIoThreads() {
  return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 4);
}

}  // namespace

LeaderboardServer::LeaderboardServer(const ServerOptions& options, LeaderboardStorage& storage,
                                     WallClock wallClock, SteadyClock steadyClock,
                                     std::shared_ptr<spdlog::logger> logger)
    : _options(options),
      _storage(storage),
      _wallClock(std::move(wallClock)),
      _steadyClock(steadyClock),
      _validator(options.games),
      _addressLimiter(options.rateLimit, options.rateWindowSeconds, steadyClock),
      _deviceLimiter(options.rateLimit, options.rateWindowSeconds, steadyClock),
      _fileLimiter(options.fileRateLimit, options.rateWindowSeconds, steadyClock),
      _logger(logger ? std::move(logger) : spdlog::default_logger()) {
  if (!options.webRoot.empty()) _webRoot.emplace(options.webRoot);
  HttpFrontLimits limits;
  limits.workerThreads = options.threads > 0 ? options.threads : DefaultWorkers();
  limits.ioThreads = options.ioThreads > 0 ? options.ioThreads : DefaultIoThreads();
  limits.maxConnections = options.maxConnections;
  limits.maxConnectionsPerAddress = options.maxConnectionsPerAddress;
  limits.unlimitedPeers = options.trustedProxies;
  limits.headTimeout = std::chrono::milliseconds(options.headTimeoutMs);
  // Client address, method, path, status, size and time only: request bodies (and with them device
  // ids) never reach the log, nor does a query string.
  const bool json = options.jsonLog;
  _http = std::make_unique<HttpFront>(
      limits, [this](const HttpExchange& req) { return Route(req); },
      [this, json](const HttpAccess& access) {
        _metrics.Request(ServerMetrics::EndpointOf(access.path, _webRoot.has_value()), access.status,
                         access.milliseconds / 1000);
        _logger->info(json ? AccessLog::Json(access) : AccessLog::Text(access));
      });
  _http->SetWarningLog([this](const std::string& line) { _logger->warn(line); });
}

LeaderboardServer::~LeaderboardServer() {
  Stop();
}

int LeaderboardServer::Bind() {
  if (!_options.tlsCert.empty()) _http->UseTls(_options.tlsCert, _options.tlsKey);
  if (_webRoot) {
    _webRoot->Check();
    if (!_webRoot->HasIndex())
      _logger->warn("--web-root {0} has no index.html: / answers 404", _options.webRoot);
  }
  return _http->Bind(_options.host, _options.port);
}

bool LeaderboardServer::Run() {
  return _http->Run();
}

void LeaderboardServer::Stop() {
  _http->Stop();
}

void LeaderboardServer::WaitUntilReady() {
  _http->WaitUntilReady();
}

std::span<const LeaderboardServer::Endpoint> LeaderboardServer::Endpoints() {
  static constexpr Endpoint kEndpoints[] = {
      {"/QueryRecord", "POST", true, nullptr, &LeaderboardServer::HandleQuery},
      {"/CommitRecord", "POST", true, nullptr, &LeaderboardServer::HandleCommit},
      // A fresh answer stands for a second and needs no worker; a stale one pings the storage.
      {"/health", "GET", false, &LeaderboardServer::FreshHealth, &LeaderboardServer::HandleHealth},
      // Counters only, all in memory: always answered on the network thread.
      {"/metrics", "GET", false, &LeaderboardServer::Metrics, nullptr},
  };
  return kEndpoints;
}

// Runs on the network thread: everything that needs neither storage, nor the disk, nor a lock is
// answered here.
HttpRouted LeaderboardServer::Route(const HttpExchange& req) {
  for (const Endpoint& endpoint : Endpoints()) {
    if (endpoint.path == req.path) return RouteEndpoint(endpoint, req);
  }
  // The API's paths come first; whatever else there is, is a file or nothing.
  if (_webRoot) return HttpWork([this](const HttpExchange& file) { return HandleFile(file); });
  HttpReply res;
  ReplyError(res, 404, "", "not found");
  return res;
}

HttpRouted LeaderboardServer::RouteEndpoint(const Endpoint& endpoint, const HttpExchange& req) {
  HttpReply res;
  if (req.method == "OPTIONS" && !_options.allowedOrigins.empty() && !req.origin.empty() &&
      !req.accessControlRequestMethod.empty()) {
    return Preflight(endpoint, req);
  }
  if (!Lists(endpoint.methods, req.method)) {
    res.allow = std::string(endpoint.methods);
    ReplyError(res, 405, "", "method not allowed");
  } else if (endpoint.formBody && !IsForm(req.contentType)) {
    ReplyError(res, 415, "", "expected application/x-www-form-urlencoded");
  } else if (auto now = endpoint.now ? (this->*endpoint.now)(req) : std::nullopt) {
    res = std::move(*now);
  } else {
    // The row lives as long as the program: the work refers to it rather than copying it.
    return HttpWork([this, &endpoint](const HttpExchange& r) {
      HttpReply answer = (this->*endpoint.work)(r);
      AddCrossOrigin(r, answer);
      return answer;
    });
  }
  AddCrossOrigin(req, res);
  return res;
}

bool LeaderboardServer::OriginAllowed(const std::string& origin) const {
  const auto& allowed = _options.allowedOrigins;
  return std::find(allowed.begin(), allowed.end(), origin) != allowed.end();
}

// The API's replies depend on the Origin header once any origin is allowed, whatever this request
// sent: a cache must keep them apart by it.
void LeaderboardServer::AddCrossOrigin(const HttpExchange& req, HttpReply& res) const {
  if (_options.allowedOrigins.empty()) return;
  if (OriginAllowed(req.origin)) res.headers.emplace_back("Access-Control-Allow-Origin", req.origin);
  res.headers.emplace_back("Vary", "Origin");
}

// A browser asks before a cross-origin request that is more than a plain form post. An origin that
// is not allowed is told no with 403 and no CORS headers, so that the page's request fails there
// and then, and anyone reading the exchange sees why.
HttpReply LeaderboardServer::Preflight(const Endpoint& endpoint, const HttpExchange& req) const {
  HttpReply res;
  if (!OriginAllowed(req.origin)) {
    ReplyError(res, 403, "", "origin not allowed");
    res.headers.emplace_back("Vary", "Origin");
    return res;
  }
  res.status = 204;
  res.contentType.clear();
  res.headers = {{"Access-Control-Allow-Origin", req.origin},
                 {"Access-Control-Allow-Methods", std::string(endpoint.methods)},
                 {"Access-Control-Allow-Headers", "Content-Type"},
                 {"Access-Control-Max-Age", kPreflightMaxAge},
                 {"Vary", "Origin"}};
  return res;
}

std::optional<HttpReply> LeaderboardServer::FreshHealth(const HttpExchange&) const {
  if (!HealthIsFresh()) return std::nullopt;
  return HealthReply();
}

// Prometheus's text format. Only for the peers --metrics-allow names (the connection's own address: a
// proxy's X-Forwarded-For grants nothing), since the counters say much about the traffic.
std::optional<HttpReply> LeaderboardServer::Metrics(const HttpExchange& req) const {
  HttpReply res;
  const auto& allowed = _options.metricsAllow;
  if (std::find(allowed.begin(), allowed.end(), req.peer) == allowed.end()) {
    ReplyError(res, 403, "", "metrics are not served to this address");
    return res;
  }
  res.contentType = "text/plain; version=0.0.4; charset=utf-8";
  _metrics.Write(res.body);
  _storage.WriteMetrics(res.body);
  const HttpFrontCounts counts = _http->Counts();
  res.body += "# HELP vornaline_open_connections Connections open now.\n";
  res.body += "# TYPE vornaline_open_connections gauge\n";
  res.body += fmt::format("vornaline_open_connections {0}\n", counts.open);
  res.body +=
      "# HELP vornaline_connections_dropped_total Connections let go at a deadline, by the deadline.\n";
  res.body += "# TYPE vornaline_connections_dropped_total counter\n";
  for (std::size_t i = 0; i < kHttpDropKinds; ++i) {
    res.body += fmt::format("vornaline_connections_dropped_total{{reason=\"{0}\"}} {1}\n",
                            HttpDropName(static_cast<HttpDrop>(i)), counts.dropped[i]);
  }
  res.body += "# HELP vornaline_connections_refused_total Connections turned away at a connection limit.\n";
  res.body += "# TYPE vornaline_connections_refused_total counter\n";
  res.body += fmt::format("vornaline_connections_refused_total {0}\n", counts.refusedAtAccept);
  return res;
}

// Files count against the client's address like the API, in a larger budget of their own.
HttpReply LeaderboardServer::HandleFile(const HttpExchange& req) {
  HttpReply res;
  if (!AdmitFile(req, res)) return res;
  return _webRoot->Serve(req);
}

bool LeaderboardServer::HealthIsFresh() const {
  const double age = _steadyClock() - _healthCheckedAt.load();
  return age >= 0 && age < kHealthFreshSeconds;
}

HttpReply LeaderboardServer::HealthReply() const {
  HttpReply res;
  if (_health.load() == Health::Ok) {
    // The index's state is news for the operator, not a reason to leave the load balancer: without it
    // the database answers.
    Reply(res, 200, {{"Result", "OK"}, {"Index", IndexStateName(_healthIndex.load())}});
  } else {
    // The next check is a second away.
    ReplyError(res, 503, "", "storage unavailable");
    res.headers.emplace_back("Retry-After", "1");
  }
  return res;
}

HttpReply LeaderboardServer::HandleHealth(const HttpExchange&) {
  std::lock_guard lock(_healthMutex);
  // Another worker may have pinged while this request waited for the lock.
  if (!HealthIsFresh()) {
    try {
      _storage.Ping();
      _health = Health::Ok;
      const IndexState index = _storage.Index(_options.games, _wallClock());
      if (index != IndexState::Ready && index != _healthIndex.load())
        _logger->warn("health check: rank index {0}", IndexStateName(index));
      _healthIndex = index;
    } catch (const StorageError& e) {
      _metrics.StorageError();
      _logger->error("health check: storage unreachable: {0}", e.what());
      _health = Health::Unavailable;
    }
    _healthCheckedAt = _steadyClock();
  }
  return HealthReply();
}

std::string LeaderboardServer::ClientAddress(const HttpExchange& req) const {
  const auto& proxies = _options.trustedProxies;
  if (std::find(proxies.begin(), proxies.end(), req.peer) == proxies.end()) return req.peer;
  // The proxy appends the peer it saw; earlier entries are whatever the client chose to send.
  const std::string& forwarded = req.forwardedFor;
  if (forwarded.empty()) return req.peer;
  const std::size_t comma = forwarded.rfind(',');
  std::string last = comma == std::string::npos ? forwarded : forwarded.substr(comma + 1);
  last.erase(0, last.find_first_not_of(" \t"));
  last.erase(last.find_last_not_of(" \t") + 1);
  return last.empty() ? req.peer : last;
}

// Whole seconds, rounded up, at least one: a client that waits that long is let through.
std::string RetryAfter(double seconds) {
  return std::to_string(std::max<long long>(1, static_cast<long long>(std::ceil(seconds))));
}

namespace {

// One request against one budget; a refused one is told when to come back.
bool Admit(RateLimiter& limiter, const std::string& key, const char* refusal, HttpReply& res) {
  double wait = 0;
  if (limiter.Allow(key, &wait)) return true;
  ReplyError(res, 429, "", refusal);
  res.headers.emplace_back("Retry-After", RetryAfter(wait));
  return false;
}

}  // namespace

bool LeaderboardServer::AdmitAddress(const char* endpoint, const HttpExchange& req, HttpReply& res) {
  return Admit(_addressLimiter, std::string(endpoint) + '\n' + ClientAddress(req),
               "too many requests from this address", res);
}

bool LeaderboardServer::AdmitFile(const HttpExchange& req, HttpReply& res) {
  return Admit(_fileLimiter, ClientAddress(req), "too many requests from this address", res);
}

bool LeaderboardServer::AdmitDevice(const char* endpoint, const std::string& deviceId, HttpReply& res) {
  return Admit(_deviceLimiter, std::string(endpoint) + '\n' + deviceId, "too many requests from this device",
               res);
}

HttpReply LeaderboardServer::HandleQuery(const HttpExchange& req) {
  HttpReply res;
  if (!AdmitAddress("query", req, res)) return res;
  auto parsed = _validator.ParseQuery(req.body);
  if (auto* error = std::get_if<ValidationError>(&parsed)) {
    ReplyError(res, 400, error->field, error->message);
    return res;
  }
  const auto& query = std::get<QueryRequest>(parsed);
  if (!AdmitDevice("query", query.deviceId, res)) return res;
  try {
    const auto rows =
        _storage.Query(query.gameType, query.board, _wallClock(), query.startIndex, query.count);
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& row : rows) {
      list.push_back({{"PlayerRank", row.rank}, {"PlayerName", row.playerName}, {"PlayerScore", row.score}});
    }
    Reply(res, 200, {{"RankInfoList", std::move(list)}});
  } catch (const StorageError& e) {
    _metrics.StorageError();
    _logger->error("QueryRecord storage failure: {0}", e.what());
    ReplyError(res, 500, "", "storage unavailable");
  }
  return res;
}

HttpReply LeaderboardServer::HandleCommit(const HttpExchange& req) {
  HttpReply res;
  if (!AdmitAddress("commit", req, res)) return res;
  auto parsed = _validator.ParseCommit(req.body);
  if (auto* error = std::get_if<ValidationError>(&parsed)) {
    ReplyError(res, 400, error->field, error->message);
    return res;
  }
  const auto& commit = std::get<CommitRequest>(parsed);
  if (!AdmitDevice("commit", commit.deviceId, res)) return res;
  try {
    const std::int64_t rank = _storage.Commit(commit, _wallClock());
    // Stored: OK, with the rank when it could be read.
    nlohmann::ordered_json body = {{"Result", "OK"}};
    if (rank > 0) body["PlayerRank"] = rank;
    Reply(res, 200, body);
  } catch (const StorageError& e) {
    _metrics.StorageError();
    _logger->error("CommitRecord storage failure: {0}", e.what());
    ReplyError(res, 500, "", "storage unavailable");
  }
  return res;
}

}  // namespace vorna::server
