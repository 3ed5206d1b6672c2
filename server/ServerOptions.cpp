/*
 * Turns the command line and the VORNA_LB_* variables into a ServerOptions, or into a one-line
 * reason for refusing them. Parse puts the variables' values in front of the arguments as if they
 * had been typed as flags, then feeds the joined list to ParseOne, which checks and stores one
 * option at a time. The option table supplies the known flags, their variables and the usage text,
 * while the range checks live in ParseOne. Values for --allow-origin are also rewritten by
 * NormaliseOrigin into the spelling a browser sends, so that they can be compared as plain text.
 */
#include "ServerOptions.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <optional>

#include <fmt/format.h>

#include "RedisRankIndex.h"

namespace vorna::server {

namespace {

// Accepts a number only when it fills the whole text and lies within min and max, both included.
// from_chars skips no blanks and takes no plus sign, so " 80", "+80" and "80x" are all refused,
// and a number too large for T comes back as an error rather than wrapping.
template <typename T>
std::optional<T> ParseNumber(const std::string& text, T min, T max) {
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
  if (value < min || value > max) return std::nullopt;
  return value;
}

// Empty items are kept so that callers can refuse them: "a,,b" gives "a", "" and "b", and an empty
// text gives one empty item, never an empty list. Blanks around items stay too; callers that want
// them gone trim them.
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

// One row serves Usage, the variable lookup in Parse and the check for known flags in ParseOne. A
// new option needs a row here and a branch in ParseOne: with the row alone its value would be
// accepted and then dropped.
struct OptionInfo {
  const char* flag;
  const char* value;  // what the usage shows after the flag
  const char* variable;
  const char* help;  // lines after the first are indented under it
};

// Every option that takes a value, with the environment variable that can give it instead.
constexpr OptionInfo kOptions[] = {
    {"--listen", "HOST:PORT", "VORNA_LB_LISTEN",
     "address to listen on (default 127.0.0.1:8088; port 0 picks one)"},
    {"--db", "URI", "VORNA_LB_DB",
     "sqlite:PATH for a SQLite file (default sqlite:leaderboard.db)\nor a postgresql://... connection URI"},
    {"--db-pool", "N", "VORNA_LB_DB_POOL", "PostgreSQL connections per process (default 4)"},
    {"--rank-index", "INDEX", "VORNA_LB_RANK_INDEX",
     "memory: rank index kept in this process (default)\nredis://HOST:PORT: in Redis, shared by several "
     "servers"},
    {"--games", "A,B", "VORNA_LB_GAMES", "accepted gameType values (default Vornaline)"},
    {"--rate-limit", "N", "VORNA_LB_RATE_LIMIT",
     "requests per device and per address per window, for each of\nQueryRecord and CommitRecord "
     "(default 30; 0 turns it off)"},
    {"--file-rate-limit", "N", "VORNA_LB_FILE_RATE_LIMIT",
     "requests for the --web-root files per address per window\n(default 600; 0 turns it off)"},
    {"--rate-window", "SECONDS", "VORNA_LB_RATE_WINDOW", "length of the rate-limit window (default 120)"},
    {"--threads", "N", "VORNA_LB_THREADS", "storage worker threads (default: hardware threads, at least 64)"},
    {"--io-threads", "N", "VORNA_LB_IO_THREADS", "network threads (default: hardware threads, at most 4)"},
    {"--max-connections", "N", "VORNA_LB_MAX_CONNECTIONS", "open connections at most (default 10000)"},
    {"--max-per-address", "N", "VORNA_LB_MAX_PER_ADDRESS",
     "open connections per client address (default 256)"},
    {"--trusted-proxy", "A,B", "VORNA_LB_TRUSTED_PROXY", "peers whose X-Forwarded-For names the client"},
    {"--tls-cert", "FILE", "VORNA_LB_TLS_CERT",
     "serve https with this PEM certificate chain (with --tls-key)"},
    {"--tls-key", "FILE", "VORNA_LB_TLS_KEY", "the PEM private key of --tls-cert"},
    {"--log-format", "text|json", "VORNA_LB_LOG_FORMAT",
     "one line of text or one JSON object per log line (default text)"},
    {"--metrics-allow", "A,B", "VORNA_LB_METRICS_ALLOW",
     "peer addresses that may read GET /metrics (default: loopback)"},
    {"--log-file", "FILE", "VORNA_LB_LOG_FILE",
     "append the log to FILE instead of standard output;\nSIGHUP reopens it (for log rotation)"},
    {"--web-root", "DIR", "VORNA_LB_WEB_ROOT",
     "serve the browser build's files from DIR (GET and HEAD;\n/ is index.html; the API's paths come first)"},
    {"--allow-origin", "ORIGIN", "VORNA_LB_ALLOW_ORIGIN",
     "let pages from ORIGIN (scheme://host[:port]) call the API;\nrepeatable, or a comma-separated list"},
};

// An origin as a browser writes it in its Origin header: scheme and host in lower case, the port only
// when it is not the scheme's default. Refuses anything with a path, query, user or wildcard: the
// header never carries those, so such an entry could never match and is a mistake worth saying.
std::variant<std::string, std::string> NormaliseOrigin(const std::string& text);

// Applies args[i] (and its value, advancing i); returns the reason when it is refused.
std::optional<std::string> ParseOne(ServerOptions& options, const std::vector<std::string>& args,
                                    std::size_t& i);

}  // namespace

// A variable that is set but empty yields an empty string, not nullopt, so it is parsed like any
// other value: an empty VORNA_LB_THREADS is refused, not ignored. The value is copied because the
// buffer behind getenv may change with later changes to the environment.
ServerOptions::Environment ServerOptions::ProcessEnvironment() {
  return [](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  };
}

std::string ServerOptions::Usage() {
  std::string text =
      "usage: vornaline-leaderboard [options]\n"
      "       vornaline-leaderboard backup DEST [--db sqlite:PATH]\n";
  for (const OptionInfo& option : kOptions) {
    const std::string head = fmt::format("  {0} {1}", option.flag, option.value);
    std::string help = option.help;
    // Help text starts in column 32: 31 for the padded flag and one space. Each further line gets
    // the same 32 blanks, and the search resumes after the newline just handled.
    for (std::size_t nl = help.find('\n'); nl != std::string::npos; nl = help.find('\n', nl + 1)) {
      help.insert(nl + 1, std::string(32, ' '));
    }
    // `{2:32}` pads the empty third argument to 32 blanks, which puts the env line under the help
    // text.
    text += fmt::format("{0:<31} {1}\n{2:32}env {3}\n", head, help, "", option.variable);
  }
  text += fmt::format("{0:<31} {1}\n", "  --version", "print the name and version");
  text += fmt::format("{0:<31} {1}\n", "  --help", "show this text");
  text += "A flag wins over its environment variable.\n";
  return text;
}

// Values from the environment go first and the arguments follow, so both pass through the same
// checks in ParseOne. The first refusal ends the parse, and the half-filled options are dropped
// with it.
std::variant<ServerOptions, std::string> ServerOptions::Parse(const std::vector<std::string>& args,
                                                              const Environment& env) {
  // A variable counts only for options the command line leaves out.
  std::vector<std::string> all;
  // Runs parallel to `all`, with one entry for each of its strings, so the two must grow together.
  std::vector<const char*> origin;  // the variable a value came from, or null for the command line
  for (const OptionInfo& option : kOptions) {
    // The variable is skipped before it is read, so a bad value in it does no harm once the flag
    // is given. For --allow-origin, which adds to its list, this also means that the flag replaces
    // the variable's origins instead of joining them.
    if (std::find(args.begin(), args.end(), option.flag) != args.end()) continue;
    // An empty std::function would throw when called, so a caller may pass one to mean no
    // environment at all.
    if (auto value = env ? env(option.variable) : std::nullopt) {
      // Flag and value are two strings, hence the variable's name twice in `origin`.
      all.insert(all.end(), {option.flag, *value});
      origin.insert(origin.end(), {option.variable, option.variable});
    }
  }
  all.insert(all.end(), args.begin(), args.end());
  origin.resize(all.size(), nullptr);

  ServerOptions options;
  for (std::size_t i = 0; i < all.size(); ++i) {
    auto parsed = ParseOne(options, all, i);
    // ParseOne has moved i on to the value by now, and origin[i] still names the right source
    // because both entries of a pair hold it. VORNA_LB_THREADS=0 gives "VORNA_LB_THREADS:
    // --threads expects 1 to 1024, got 0"; the same mistake as a flag has no prefix.
    if (parsed) return origin[i] ? fmt::format("{0}: {1}", origin[i], *parsed) : *parsed;
  }
  // Checked after the loop because the two may come in either order, and one may come from a flag
  // and the other from a variable.
  if (options.tlsCert.empty() != options.tlsKey.empty()) return "--tls-cert and --tls-key go together";
  return options;
}

namespace {

std::optional<std::string> ParseOne(ServerOptions& options, const std::vector<std::string>& args,
                                    std::size_t& i) {
  {
    const std::string& arg = args[i];
    // --help and --version take no value, so they return before the table lookup. They only set a
    // field: parsing goes on, and a bad option after them still makes Parse fail.
    if (arg == "--help" || arg == "-h") {
      options.help = true;
      return std::nullopt;
    }
    if (arg == "--version") {
      options.version = true;
      return std::nullopt;
    }
    bool known = false;
    for (const OptionInfo& option : kOptions) known = known || arg == option.flag;
    // Tested before the value, so a mistyped flag at the end of the line is reported as unknown
    // and not as lacking a value.
    if (!known) return fmt::format("unknown option {0}", arg);
    if (i + 1 >= args.size()) return fmt::format("option {0} needs a value", arg);
    // Advances the caller's index, so the loop in Parse continues after the value. Whatever string
    // comes next is taken as the value, even one that looks like a flag.
    const std::string& value = args[++i];

    if (arg == "--listen") {
      // The last colon splits host from port, since an IPv6 address has colons of its own:
      // "[::1]:8088" splits into "[::1]" and "8088". A colon in first place would mean an empty
      // host and is refused.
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
      // "sqlite:" is 7 characters long, so a longer value is one that has a path. For PostgreSQL
      // only the prefix is checked here; both spellings of the scheme pass.
      const bool sqlite = value.rfind("sqlite:", 0) == 0 && value.size() > 7;
      const bool postgres = value.rfind("postgresql://", 0) == 0 || value.rfind("postgres://", 0) == 0;
      if (!sqlite && !postgres) return "--db expects sqlite:PATH or postgresql://...";
      options.db = value;
    } else if (arg == "--rank-index") {
      std::string host;
      int port = 0;
      // ParseAddress serves only as a check here: host and port are thrown away and the option
      // keeps the text as given.
      if (value != "memory" && !RedisRankIndex::ParseAddress(value, host, port))
        return "--rank-index expects memory or redis://HOST:PORT";
      options.rankIndex = value;
    } else if (arg == "--db-pool") {
      const auto n = ParseNumber<int>(value, 1, 256);
      if (!n) return fmt::format("--db-pool expects 1 to 256, got {0}", value);
      options.poolSize = *n;
    } else if (arg == "--games") {
      // Replaces the default, and the list of any earlier --games, instead of adding to it.
      options.games = SplitList(value);
      for (const auto& game : options.games) {
        if (game.empty()) return "--games has an empty name";
      }
    } else if (arg == "--threads") {
      // The range starts at 1, so the automatic choice, stored as 0, is reached only by leaving
      // the option out. The same goes for --io-threads.
      const auto n = ParseNumber<int>(value, 1, 1024);
      if (!n) return fmt::format("--threads expects 1 to 1024, got {0}", value);
      options.threads = *n;
    } else if (arg == "--rate-limit") {
      // Here 0 is a valid value, since it turns limiting off; the window below must be at least
      // one second.
      const auto n = ParseNumber<int>(value, 0, 1'000'000'000);
      if (!n) return fmt::format("--rate-limit expects a count from 0, got {0}", value);
      options.rateLimit = *n;
    } else if (arg == "--file-rate-limit") {
      const auto n = ParseNumber<int>(value, 0, 1'000'000'000);
      if (!n) return fmt::format("--file-rate-limit expects a count from 0, got {0}", value);
      options.fileRateLimit = *n;
    } else if (arg == "--rate-window") {
      const auto n = ParseNumber<int>(value, 1, 86'400 * 365);
      if (!n) return fmt::format("--rate-window expects whole seconds from 1, got {0}", value);
      options.rateWindowSeconds = *n;
    } else if (arg == "--trusted-proxy") {
      options.trustedProxies = SplitList(value);
      for (const auto& proxy : options.trustedProxies) {
        if (proxy.empty()) return "--trusted-proxy has an empty address";
      }
    } else if (arg == "--io-threads") {
      const auto n = ParseNumber<int>(value, 1, 256);
      if (!n) return fmt::format("--io-threads expects 1 to 256, got {0}", value);
      options.ioThreads = *n;
    } else if (arg == "--max-connections") {
      const auto n = ParseNumber<int>(value, 1, 1'000'000);
      if (!n) return fmt::format("--max-connections expects 1 to 1000000, got {0}", value);
      options.maxConnections = *n;
    } else if (arg == "--max-per-address") {
      const auto n = ParseNumber<int>(value, 1, 1'000'000);
      if (!n) return fmt::format("--max-per-address expects 1 to 1000000, got {0}", value);
      options.maxConnectionsPerAddress = *n;
    } else if (arg == "--tls-cert" || arg == "--tls-key") {
      if (value.empty()) return fmt::format("{0} needs a file", arg);
      (arg == "--tls-cert" ? options.tlsCert : options.tlsKey) = value;
    } else if (arg == "--metrics-allow") {
      // Drops the loopback defaults, so a list that should still admit the local host has to name
      // it.
      options.metricsAllow.clear();
      for (auto item : SplitList(value)) {
        // An item of blanks only is emptied by the first erase; the second then gets npos + 1,
        // which is 0, and has nothing left to remove. The check below sees it as empty.
        item.erase(0, item.find_first_not_of(" \t"));
        item.erase(item.find_last_not_of(" \t") + 1);
        if (item.empty()) return "--metrics-allow has an empty address";
        options.metricsAllow.push_back(item);
      }
    } else if (arg == "--log-file") {
      if (value.empty()) return "--log-file needs a file";
      options.logFile = value;
    } else if (arg == "--web-root") {
      if (value.empty()) return "--web-root needs a folder";
      options.webRoot = value;
    } else if (arg == "--allow-origin") {
      // The list is not cleared first, which is what makes the option repeatable.
      for (auto item : SplitList(value)) {
        item.erase(0, item.find_first_not_of(" \t"));
        item.erase(item.find_last_not_of(" \t") + 1);
        auto origin = NormaliseOrigin(item);
        // Both alternatives are std::string, so only the index tells them apart: 0 is the origin,
        // 1 the reason for refusing it.
        if (origin.index() == 1) return std::get<1>(origin);
        if (std::find(options.allowedOrigins.begin(), options.allowedOrigins.end(), std::get<0>(origin)) ==
            options.allowedOrigins.end())
          options.allowedOrigins.push_back(std::move(std::get<0>(origin)));
      }
    } else if (arg == "--log-format") {
      if (value != "text" && value != "json")
        return fmt::format("--log-format expects text or json, got {0}", value);
      // Assigned for both words, so a later "text" undoes an earlier "json".
      options.jsonLog = value == "json";
    }
  }
  return std::nullopt;
}

// Plain ranges instead of std::isalpha, whose answer depends on the locale and which is undefined
// for negative char values.
bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Changes A to Z only; bytes outside ASCII pass through and are left for the later checks to
// refuse.
std::string Lowered(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Dot-separated labels of letters, digits and inner hyphens: a DNS name or an IPv4 address. A name
// outside ASCII arrives in its punycode form.
bool IsHostName(const std::string& host) {
  // 253 characters for the name and 63 for a label are the limits of DNS.
  if (host.empty() || host.size() > 253) return false;
  std::size_t begin = 0;
  while (true) {
    // Without a further dot, find returns npos and min turns it into the end of the text, so the
    // last label is checked like the others. "a.b" checks "a", then "b", and returns true; "a."
    // leaves an empty label after the dot and is refused.
    const std::size_t dot = std::min(host.find('.', begin), host.size());
    const std::string_view label(host.data() + begin, dot - begin);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (const char c : label) {
      if (!IsAsciiLetter(c) && !IsDigit(c) && c != '-') return false;
    }
    if (dot == host.size()) return true;
    begin = dot + 1;
  }
}

// The inside of "[...]" in the compressed form browsers write, or nothing when it is no IPv6 address.
std::optional<std::string> Ipv6Literal(const std::string& text) {
  in6_addr address{};
  // Going to binary and back both checks the address and gives it one spelling:
  // "2001:DB8:0:0:0:0:0:1" comes back as "2001:db8::1".
  if (inet_pton(AF_INET6, text.c_str(), &address) != 1) return std::nullopt;
  char written[INET6_ADDRSTRLEN] = {};
  if (!inet_ntop(AF_INET6, &address, written, sizeof written)) return std::nullopt;
  return std::string(written);
}

std::variant<std::string, std::string> NormaliseOrigin(const std::string& text) {
  const auto refuse = [&](const char* why) {
    return std::variant<std::string, std::string>(
        std::in_place_index<1>,
        fmt::format("--allow-origin expects scheme://host[:port], got {0}: {1}", text, why));
  };
  const std::size_t separator = text.find("://");
  // Refusing a separator in first place also guarantees that scheme[0] below exists.
  if (separator == std::string::npos || separator == 0) return refuse("no scheme");
  const std::string scheme = Lowered(text.substr(0, separator));
  if (!IsAsciiLetter(scheme[0])) return refuse("the scheme must begin with a letter");
  for (const char c : scheme) {
    if (!IsAsciiLetter(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.') return refuse("a bad scheme");
  }
  const std::string rest = text.substr(separator + 3);
  // Runs before the host is examined, so that a pasted address with a path gets this reason and
  // not one about its host.
  if (rest.find_first_of("/?#") != std::string::npos)
    return refuse("an origin has no path, query or fragment (not even a last /)");
  if (rest.find('@') != std::string::npos) return refuse("an origin has no user name");
  std::string host;
  std::optional<std::string> port;
  if (!rest.empty() && rest.front() == '[') {
    const std::size_t close = rest.find(']');
    // Without a closing bracket the address stays empty and the next line returns, so `close` is a
    // real position wherever it is used further down.
    const auto address = close == std::string::npos ? std::nullopt : Ipv6Literal(rest.substr(1, close - 1));
    if (!address) return refuse("a bad IPv6 address");
    host = "[" + *address + "]";
    const std::string after = rest.substr(close + 1);
    // Only a port may follow the bracket. A lone colon leaves an empty port, which ParseNumber
    // refuses below.
    if (!after.empty()) {
      if (after.front() != ':') return refuse("a bad port");
      port = after.substr(1);
    }
  } else {
    // Splits at the first colon, so "a:1:2" has the port "1:2", which is refused as no number.
    // With no colon, substr takes the whole rest as the host.
    const std::size_t colon = rest.find(':');
    host = Lowered(rest.substr(0, colon));
    if (colon != std::string::npos) port = rest.substr(colon + 1);
    if (!IsHostName(host)) return refuse("a bad host name");
  }
  std::string suffix;
  if (port) {
    const auto number = ParseNumber<int>(*port, 1, 65535);
    // The length test stops long runs of leading zeros: "000080" is in range but has six
    // characters. A shorter "08080" passes and is written back as 8080.
    if (!number || port->size() > 5) return refuse("a bad port");
    // Browsers leave the scheme's default port out of the header.
    const bool usual = (scheme == "https" && *number == 443) || (scheme == "http" && *number == 80);
    if (!usual) suffix.append(":").append(std::to_string(*number));
  }
  return std::variant<std::string, std::string>(std::in_place_index<0>, scheme + "://" + host + suffix);
}

}  // namespace

}  // namespace vorna::server
