#pragma once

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
  double rateWindowSeconds = 120;
  int threads = 0;                   // 0: one per hardware thread, at least 8
  int poolSize = 4;                  // PostgreSQL connections
  std::string rankIndex = "memory";  // or "redis://HOST:PORT": one index shared by several servers
  // Peers whose X-Forwarded-For header names the client (a reverse proxy on the same host).
  std::vector<std::string> trustedProxies;
  bool help = false;

  // Parses argv[1..]; returns the one-line reason on failure.
  static std::variant<ServerOptions, std::string> Parse(const std::vector<std::string>& args);
  static std::string Usage();
};

}  // namespace vorna::server
