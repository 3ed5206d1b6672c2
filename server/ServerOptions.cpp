#include "ServerOptions.h"

#include <charconv>
#include <optional>

#include <fmt/format.h>

#include "RedisRankIndex.h"

namespace vorna::server {

namespace {

template <typename T>
std::optional<T> ParseNumber(const std::string& text, T min, T max) {
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
  if (value < min || value > max) return std::nullopt;
  return value;
}

std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> items;
  std::size_t pos = 0;
  while (true) {
    const std::size_t comma = text.find(',', pos);
    items.push_back(text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  return items;
}

}  // namespace

std::string ServerOptions::Usage() {
  return "usage: vornaline-leaderboard [options]\n"
         "  --listen HOST:PORT       address to listen on (default 127.0.0.1:8088; port 0 picks one)\n"
         "  --db sqlite:PATH         SQLite database file (default sqlite:leaderboard.db)\n"
         "  --db postgresql://...    PostgreSQL connection URI\n"
         "  --db-pool N              PostgreSQL connections per process (default 4)\n"
         "  --rank-index memory      rank index kept in this process (default)\n"
         "  --rank-index redis://HOST:PORT  rank index in Redis, shared by several servers\n"
         "  --games A,B              accepted gameType values (default Vornaline)\n"
         "  --rate-limit N           requests per device and per address per window, for each of\n"
         "                           QueryRecord and CommitRecord (default 30; 0 turns it off)\n"
         "  --rate-window SECONDS    length of the rate-limit window (default 120)\n"
         "  --threads N              request threads (default: hardware threads, at least 8)\n"
         "  --trusted-proxy A,B      peers whose X-Forwarded-For names the client\n"
         "  --help                   show this text\n";
}

std::variant<ServerOptions, std::string> ServerOptions::Parse(const std::vector<std::string>& args) {
  ServerOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      options.help = true;
      continue;
    }
    static const char* const kWithValue[] = {
        "--listen",      "--db",         "--db-pool",       "--games",     "--threads",
        "--rate-window", "--rate-limit", "--trusted-proxy", "--rank-index"};
    bool known = false;
    for (const char* name : kWithValue) known = known || arg == name;
    if (!known) return fmt::format("unknown option {0}", arg);
    if (i + 1 >= args.size()) return fmt::format("option {0} needs a value", arg);
    const std::string& value = args[++i];

    if (arg == "--listen") {
      const std::size_t colon = value.rfind(':');
      if (colon == std::string::npos || colon == 0)
        return fmt::format("--listen expects HOST:PORT, got {0}", value);
      const auto port = ParseNumber<int>(value.substr(colon + 1), 0, 65535);
      if (!port) return fmt::format("--listen has a bad port in {0}", value);
      options.host = value.substr(0, colon);
      // "[::1]:8088": the brackets only delimit the address.
      if (options.host.size() > 2 && options.host.front() == '[' && options.host.back() == ']') {
        options.host = options.host.substr(1, options.host.size() - 2);
      }
      options.port = *port;
    } else if (arg == "--db") {
      const bool sqlite = value.rfind("sqlite:", 0) == 0 && value.size() > 7;
      const bool postgres = value.rfind("postgresql://", 0) == 0 || value.rfind("postgres://", 0) == 0;
      if (!sqlite && !postgres) return "--db expects sqlite:PATH or postgresql://...";
      options.db = value;
    } else if (arg == "--rank-index") {
      std::string host;
      int port = 0;
      if (value != "memory" && !RedisRankIndex::ParseAddress(value, host, port))
        return "--rank-index expects memory or redis://HOST:PORT";
      options.rankIndex = value;
    } else if (arg == "--db-pool") {
      const auto n = ParseNumber<int>(value, 1, 256);
      if (!n) return fmt::format("--db-pool expects 1 to 256, got {0}", value);
      options.poolSize = *n;
    } else if (arg == "--games") {
      options.games = SplitList(value);
      for (const auto& game : options.games) {
        if (game.empty()) return "--games has an empty name";
      }
    } else if (arg == "--threads") {
      const auto n = ParseNumber<int>(value, 1, 1024);
      if (!n) return fmt::format("--threads expects 1 to 1024, got {0}", value);
      options.threads = *n;
    } else if (arg == "--rate-limit") {
      const auto n = ParseNumber<int>(value, 0, 1'000'000'000);
      if (!n) return fmt::format("--rate-limit expects a count from 0, got {0}", value);
      options.rateLimit = *n;
    } else if (arg == "--rate-window") {
      const auto n = ParseNumber<int>(value, 1, 86'400 * 365);
      if (!n) return fmt::format("--rate-window expects whole seconds from 1, got {0}", value);
      options.rateWindowSeconds = *n;
    } else if (arg == "--trusted-proxy") {
      options.trustedProxies = SplitList(value);
      for (const auto& proxy : options.trustedProxies) {
        if (proxy.empty()) return "--trusted-proxy has an empty address";
      }
    }
  }
  return options;
}

}  // namespace vorna::server
