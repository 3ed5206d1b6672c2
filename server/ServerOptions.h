#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vorna::server {

struct ServerOptions {
  std::string host = "127.0.0.1";
  int port = 8088;  // 0 picks a free port (tests, benchmarks)
  std::string db = "sqlite:leaderboard.db";
  std::vector<std::string> games = {"Vornaline"};
  int rateLimit = 30;  // per device and per address, per endpoint; 0 turns limiting off
  // A first visit fetches about 17 files (and revalidates them once): one address behind a
  // carrier's or a school's NAT holds many first visits, where 30 would break the second one.
  int fileRateLimit = 600;  // per address, for the --web-root files; 0 turns limiting off
  double rateWindowSeconds = 120;
  int threads = 0;                   // storage worker threads; 0: one per hardware thread, at least 64
  int ioThreads = 0;                 // network threads; 0: one per hardware thread, at most 4
  int poolSize = 4;                  // PostgreSQL connections
  std::string rankIndex = "memory";  // or "redis://HOST:PORT": one index shared by several servers
  // Peers whose X-Forwarded-For header names the client (a reverse proxy on the same host).
  std::vector<std::string> trustedProxies;
  int maxConnections = 10'000;
  int maxConnectionsPerAddress = 256;
  // Both set: serve https with this certificate chain and private key (PEM files).
  std::string tlsCert;
  std::string tlsKey;
  bool jsonLog = false;  // --log-format json
  // Write the log to this file (appending) instead of standard output; SIGHUP reopens it.
  std::string logFile;
  // Serve the browser build's files from this folder (empty: no files, only the API).
  std::string webRoot;
  // Origins ("https://play.example.com") whose pages may call the API from elsewhere: as a browser
  // sends them, scheme and host in lower case and no default port.
  std::vector<std::string> allowedOrigins;
  // Peers (the connection's own address, never X-Forwarded-For) that may read GET /metrics.
  std::vector<std::string> metricsAllow = {"127.0.0.1", "::1", "::ffff:127.0.0.1"};
  // How long a connection has for its request head; tests shorten it.
  int headTimeoutMs = 10'000;
  bool help = false;
  bool version = false;

  // Where an option's value comes from when the command line does not give it.
  using Environment = std::function<std::optional<std::string>(const std::string& name)>;
  static Environment ProcessEnvironment();

  // Parses argv[1..] over the VORNA_LB_* variables of `env` (a flag wins over its variable); returns
  // the one-line reason on failure.
  static std::variant<ServerOptions, std::string> Parse(const std::vector<std::string>& args,
                                                        const Environment& env = ProcessEnvironment());
  static std::string Usage();
};

}  // namespace vorna::server
