/*
 * Exercises ServerOptions::Parse, which turns an argument list and an optional environment lookup
 * into a variant: the filled options on success, or a one-line string saying why they were
 * refused. The tests check which alternative came back before reading it, then compare fields or
 * the start of the reason. Between them they pin defaults, precedence of flags over variables,
 * validation limits and the normal form of origins. Env stands in for the process environment, so
 * a test controls exactly which variables are set. The last test ties the usage text to the flags
 * and variables the parser accepts.
 */
#include "ServerOptions.h"

#include <gtest/gtest.h>

#include <map>

namespace vorna::server::test {
namespace {

TEST(ServerOptionsTest, DefaultsAreLoopbackAndSqlite) {
  const auto parsed = ServerOptions::Parse({});
  // ASSERT rather than EXPECT, because std::get on the wrong alternative throws; a failed ASSERT
  // leaves the test before the next line runs.
  ASSERT_TRUE(std::holds_alternative<ServerOptions>(parsed));
  const auto& o = std::get<ServerOptions>(parsed);
  EXPECT_EQ(o.host, "127.0.0.1");
  EXPECT_EQ(o.port, 8088);
  EXPECT_EQ(o.db, "sqlite:leaderboard.db");
  EXPECT_EQ(o.games, std::vector<std::string>{"Vornaline"});
  EXPECT_EQ(o.rateLimit, 30);
  EXPECT_EQ(o.fileRateLimit, 600);
  EXPECT_EQ(o.rateWindowSeconds, 120);
  EXPECT_FALSE(o.version);
  // The flag takes no value, and parsing still yields ordinary options with the field set; acting
  // on it is left to the caller.
  const auto version = ServerOptions::Parse({"--version"});
  ASSERT_TRUE(std::holds_alternative<ServerOptions>(version));
  EXPECT_TRUE(std::get<ServerOptions>(version).version);
}

TEST(ServerOptionsTest, ReadsEveryOption) {
  // The listen value is split into host and port, and the brackets of an IPv6 address are dropped
  // from the host: "[::1]:9000" gives "::1" and 9000.
  const auto parsed =
      ServerOptions::Parse({"--listen", "[::1]:9000", "--db", "postgresql://u@h/db", "--games", "A,B",
                            "--rate-limit", "0", "--file-rate-limit", "40", "--rate-window", "60",
                            "--threads", "4", "--db-pool", "2", "--trusted-proxy", "127.0.0.1"});
  // The streamed std::get is evaluated only when the assertion fails, which is when the variant
  // holds the reason. On success it would throw, so it must stay inside the assertion's message.
  ASSERT_TRUE(std::holds_alternative<ServerOptions>(parsed)) << std::get<std::string>(parsed);
  const auto& o = std::get<ServerOptions>(parsed);
  EXPECT_EQ(o.host, "::1");
  EXPECT_EQ(o.port, 9000);
  EXPECT_EQ(o.db, "postgresql://u@h/db");
  // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so the
  // comma between "A" and "B" would otherwise split the macro's arguments.
  EXPECT_EQ(o.games, (std::vector<std::string>{"A", "B"}));
  // Zero is a valid rate limit, whereas a rate window of zero is refused in the next test.
  EXPECT_EQ(o.rateLimit, 0);
  EXPECT_EQ(o.fileRateLimit, 40);
  EXPECT_EQ(o.rateWindowSeconds, 60);
  EXPECT_EQ(o.threads, 4);
  EXPECT_EQ(o.poolSize, 2);
  EXPECT_EQ(o.trustedProxies, std::vector<std::string>{"127.0.0.1"});
}

TEST(ServerOptionsTest, RefusesBadOptions) {
  // Each row is a whole argument list that must fail by itself. The rows cover an unknown flag, a
  // flag with its value missing, a port one past the 65535 maximum, an empty name between commas,
  // numbers below the allowed range, and a number with trailing text such as "1x".
  const std::vector<std::vector<std::string>> bad = {
      {"--bogus"},
      {"--listen"},
      {"--listen", "8088"},
      {"--listen", "host:"},
      {"--listen", "host:65536"},
      {"--listen", ":80"},
      {"--db", "mysql://x"},
      {"--db", "sqlite:"},
      {"--games", "A,,B"},
      {"--rate-limit", "-1"},
      {"--file-rate-limit", "lots"},
      {"--rate-limit", "ten"},
      {"--rate-window", "0"},
      {"--threads", "0"},
      {"--db-pool", "1x"},
  };
  for (const auto& args : bad) {
    const auto parsed = ServerOptions::Parse(args);
    // The message shows the flag and, where there is one, its value; the size check keeps
    // one-element rows from reading past their end.
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed))
        << args[0] << (args.size() > 1 ? " " + args[1] : "");
    EXPECT_EQ(std::get<std::string>(parsed).find('\n'), std::string::npos) << "the reason is one line";
  }
}

// Builds a lookup that owns its map, so it stays valid after the caller's temporary is gone. A
// name not in the map gives nullopt, which keeps an unset variable distinct from one set to an
// empty string.
ServerOptions::Environment Env(std::map<std::string, std::string> values) {
  return [values = std::move(values)](const std::string& name) -> std::optional<std::string> {
    const auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

TEST(ServerOptionsTest, EveryOptionAlsoComesFromTheEnvironmentAndAFlagWins) {
  // Two settings are given both ways to show precedence: the pool size is 7 from the flag, not 3,
  // and the games are just "C", so a flag replaces the variable's list instead of adding to it.
  const auto parsed = ServerOptions::Parse({"--db-pool", "7", "--games", "C"},
                                           Env({{"VORNA_LB_LISTEN", "0.0.0.0:9443"},
                                                {"VORNA_LB_DB", "postgresql://env@h/db"},
                                                {"VORNA_LB_DB_POOL", "3"},
                                                {"VORNA_LB_RANK_INDEX", "redis://10.0.0.2:6390"},
                                                {"VORNA_LB_GAMES", "A,B"},
                                                {"VORNA_LB_RATE_LIMIT", "5"},
                                                {"VORNA_LB_RATE_WINDOW", "30"},
                                                {"VORNA_LB_THREADS", "6"},
                                                {"VORNA_LB_IO_THREADS", "2"},
                                                {"VORNA_LB_MAX_CONNECTIONS", "500"},
                                                {"VORNA_LB_MAX_PER_ADDRESS", "20"},
                                                {"VORNA_LB_TRUSTED_PROXY", "10.0.0.1"},
                                                {"VORNA_LB_TLS_CERT", "/etc/board/cert.pem"},
                                                {"VORNA_LB_TLS_KEY", "/etc/board/key.pem"},
                                                {"VORNA_LB_LOG_FORMAT", "json"}}));
  ASSERT_TRUE(std::holds_alternative<ServerOptions>(parsed)) << std::get<std::string>(parsed);
  const auto& o = std::get<ServerOptions>(parsed);
  EXPECT_EQ(o.host, "0.0.0.0");
  EXPECT_EQ(o.port, 9443);
  EXPECT_EQ(o.db, "postgresql://env@h/db");
  EXPECT_EQ(o.poolSize, 7) << "the flag wins";
  EXPECT_EQ(o.rankIndex, "redis://10.0.0.2:6390");
  EXPECT_EQ(o.games, std::vector<std::string>{"C"}) << "the flag wins";
  EXPECT_EQ(o.rateLimit, 5);
  EXPECT_EQ(o.rateWindowSeconds, 30);
  EXPECT_EQ(o.threads, 6);
  EXPECT_EQ(o.ioThreads, 2);
  EXPECT_EQ(o.maxConnections, 500);
  EXPECT_EQ(o.maxConnectionsPerAddress, 20);
  EXPECT_EQ(o.trustedProxies, std::vector<std::string>{"10.0.0.1"});
  EXPECT_EQ(o.tlsCert, "/etc/board/cert.pem");
  EXPECT_EQ(o.tlsKey, "/etc/board/key.pem");
  EXPECT_TRUE(o.jsonLog);
}

TEST(ServerOptionsTest, ABadValueSaysWhereItCameFrom) {
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    // The reason must begin with this text. A bad value from a variable is reported as the
    // variable, a colon and then the flag; one from the command line starts with the flag itself.
    // The certificate and key check concerns the pair, so its reason names both flags and no
    // variable, even when the key came from the environment.
    std::string reasonStart;
  };
  const Case cases[] = {
      {{}, {{"VORNA_LB_DB_POOL", "many"}}, "VORNA_LB_DB_POOL: --db-pool"},
      {{}, {{"VORNA_LB_LOG_FORMAT", "xml"}}, "VORNA_LB_LOG_FORMAT: --log-format"},
      {{}, {{"VORNA_LB_RANK_INDEX", "redis://"}}, "VORNA_LB_RANK_INDEX: --rank-index"},
      {{"--rank-index", "memcached://h:1"}, {}, "--rank-index"},
      {{"--db-pool", "many"}, {}, "--db-pool"},
      {{"--log-format", "xml"}, {}, "--log-format"},
      {{"--max-per-address", "0"}, {}, "--max-per-address"},
      {{"--tls-cert", "c.pem"}, {}, "--tls-cert and --tls-key"},
      {{}, {{"VORNA_LB_TLS_KEY", "k.pem"}}, "--tls-cert and --tls-key"},
  };
  for (const auto& c : cases) {
    const auto parsed = ServerOptions::Parse(c.args, Env(c.env));
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.reasonStart;
    // rfind with position 0 can match only at the very start, so comparing it with 0 is a
    // starts-with test.
    EXPECT_EQ(std::get<std::string>(parsed).rfind(c.reasonStart, 0), 0u) << std::get<std::string>(parsed);
  }
  // A bad variable is overridden by a good flag.
  EXPECT_TRUE(std::holds_alternative<ServerOptions>(
      ServerOptions::Parse({"--db-pool", "2"}, Env({{"VORNA_LB_DB_POOL", "many"}}))));
}

TEST(ServerOptionsTest, ReadsTheWebRootAndTheAllowedOrigins) {
  const auto parsed = ServerOptions::Parse(
      {"--web-root", "/srv/vornaline/web", "--allow-origin", "https://Play.Example.com", "--allow-origin",
       "http://localhost:8080, https://b.example:443,https://play.example.com"},
      Env({{"VORNA_LB_ALLOW_ORIGIN", "https://ignored.example"}}));
  ASSERT_TRUE(std::holds_alternative<ServerOptions>(parsed)) << std::get<std::string>(parsed);
  const auto& o = std::get<ServerOptions>(parsed);
  EXPECT_EQ(o.webRoot, "/srv/vornaline/web");
  EXPECT_EQ(o.allowedOrigins, (std::vector<std::string>{"https://play.example.com", "http://localhost:8080",
                                                        "https://b.example"}))
      << "repeatable, listable, as browsers write them, each once; the flags win over the variable";

  // A variable takes the same comma-separated list as the flag. Unlike the listen host, an IPv6
  // origin keeps its brackets, since they are part of the origin's written form.
  const auto fromEnv = ServerOptions::Parse(
      {},
      Env({{"VORNA_LB_WEB_ROOT", "web"}, {"VORNA_LB_ALLOW_ORIGIN", "https://a.example,http://[::1]:3000"}}));
  ASSERT_TRUE(std::holds_alternative<ServerOptions>(fromEnv)) << std::get<std::string>(fromEnv);
  EXPECT_EQ(std::get<ServerOptions>(fromEnv).webRoot, "web");
  EXPECT_EQ(std::get<ServerOptions>(fromEnv).allowedOrigins,
            (std::vector<std::string>{"https://a.example", "http://[::1]:3000"}));
  EXPECT_TRUE(std::get<ServerOptions>(ServerOptions::Parse({})).allowedOrigins.empty());
  EXPECT_TRUE(std::get<ServerOptions>(ServerOptions::Parse({})).webRoot.empty());
}

TEST(ServerOptionsTest, OriginsAreWrittenAsBrowsersSendThem) {
  // Pairs of input and stored form. Scheme and host become lower case, a port is dropped only when
  // it is the default of its own scheme (so http with 443 keeps it), leading zeros go (08443
  // becomes 8443), and IPv6 addresses are shortened. Punycode hosts and schemes other than http
  // and https pass through.
  const std::pair<const char*, const char*> cases[] = {
      {"HTTPS://WWW.Example.COM", "https://www.example.com"},
      {"http://example.com:80", "http://example.com"},
      {"https://example.com:443", "https://example.com"},
      {"http://example.com:443", "http://example.com:443"},
      {"https://example.com:08443", "https://example.com:8443"},
      {"http://127.0.0.1:5173", "http://127.0.0.1:5173"},
      {"http://[0:0:0:0:0:0:0:1]:8080", "http://[::1]:8080"},
      {"https://[2001:DB8::1]", "https://[2001:db8::1]"},
      {"http://xn--bcher-kva.example", "http://xn--bcher-kva.example"},
      {"capacitor://localhost", "capacitor://localhost"},
  };
  for (const auto& [given, written] : cases) {
    const auto parsed = ServerOptions::Parse({"--allow-origin", given});
    ASSERT_TRUE(std::holds_alternative<ServerOptions>(parsed))
        << given << ": " << std::get<std::string>(parsed);
    EXPECT_EQ(std::get<ServerOptions>(parsed).allowedOrigins, std::vector<std::string>{written}) << given;
  }
}

TEST(ServerOptionsTest, RefusesOriginsNoBrowserSends) {
  // An origin is scheme, host and optional port only, so even a lone trailing slash is refused, as
  // are wildcards, user names and ports outside 1 to 65535. The non-ASCII host is written as two
  // adjacent literals because a hex escape takes every hex digit after it, and the "c" of "cher"
  // would be read as part of \xBC.
  const char* bad[] = {
      "play.example.com",
      "https://",
      "https://example.com/",
      "https://example.com/game",
      "https://example.com?x=1",
      "https://example.com#top",
      "https://user@example.com",
      "https://example.com:",
      "https://example.com:0",
      "https://example.com:65536",
      "https://example.com:8o",
      "https://*.example.com",
      "*",
      "null",
      "https://exa mple.com",
      "https://under_score.example",
      "https://-example.com",
      "https://example..com",
      "https://example.com.",
      "https://b\xC3\xBC"
      "cher.example",
      "1http://example.com",
      "://example.com",
      "https://[::g]",
      "https://[::1",
      "https://[::1]8080",
      "",
  };
  for (const char* origin : bad) {
    const auto parsed = ServerOptions::Parse({"--allow-origin", origin});
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << origin;
    const std::string& reason = std::get<std::string>(parsed);
    // The fixed start of the message is checked up to the rejected value, so changing this wording
    // in the parser breaks the test.
    EXPECT_EQ(reason.rfind("--allow-origin expects scheme://host[:port], got ", 0), 0u) << reason;
    EXPECT_EQ(reason.find('\n'), std::string::npos) << reason;
  }
  // From a variable, the same refusal gains the variable's name in front.
  const auto fromEnv = ServerOptions::Parse({}, Env({{"VORNA_LB_ALLOW_ORIGIN", "https://a.example/"}}));
  ASSERT_TRUE(std::holds_alternative<std::string>(fromEnv));
  EXPECT_EQ(std::get<std::string>(fromEnv).rfind("VORNA_LB_ALLOW_ORIGIN: --allow-origin", 0), 0u);
  const auto noFolder = ServerOptions::Parse({"--web-root", ""});
  ASSERT_TRUE(std::holds_alternative<std::string>(noFolder));
  EXPECT_EQ(std::get<std::string>(noFolder).rfind("--web-root", 0), 0u);
}

TEST(ServerOptionsTest, UsageNamesEveryOptionWithItsVariable) {
  const std::string usage = ServerOptions::Usage();
  const std::pair<const char*, const char*> options[] = {
      {"--listen", "VORNA_LB_LISTEN"},
      {"--db", "VORNA_LB_DB"},
      {"--db-pool", "VORNA_LB_DB_POOL"},
      {"--rank-index", "VORNA_LB_RANK_INDEX"},
      {"--games", "VORNA_LB_GAMES"},
      {"--rate-limit", "VORNA_LB_RATE_LIMIT"},
      {"--rate-window", "VORNA_LB_RATE_WINDOW"},
      {"--threads", "VORNA_LB_THREADS"},
      {"--io-threads", "VORNA_LB_IO_THREADS"},
      {"--max-connections", "VORNA_LB_MAX_CONNECTIONS"},
      {"--max-per-address", "VORNA_LB_MAX_PER_ADDRESS"},
      {"--trusted-proxy", "VORNA_LB_TRUSTED_PROXY"},
      {"--tls-cert", "VORNA_LB_TLS_CERT"},
      {"--tls-key", "VORNA_LB_TLS_KEY"},
      {"--log-format", "VORNA_LB_LOG_FORMAT"},
  };
  for (const auto& [flag, variable] : options) {
    // The two leading spaces and the trailing one make this match the option's own entry; without
    // the trailing space, "--db" could also match "--db-pool".
    const auto at = usage.find(std::string("  ") + flag + " ");
    ASSERT_NE(at, std::string::npos) << flag;
    // The variable is named right under its option.
    const auto variableAt = usage.find(variable, at);
    ASSERT_NE(variableAt, std::string::npos) << flag;
    // A line break, two spaces and a dash pair would start another option's entry. Finding none in
    // between shows that the variable belongs to this flag and not to a later one.
    EXPECT_EQ(usage.substr(at, variableAt - at).find("\n  --"), std::string::npos) << flag;
    // Each variable is honoured, not only listed.
    const auto parsed = ServerOptions::Parse({}, Env({{variable, "bad value"}}));
    // These four are left out of the refusal check. For the two TLS settings, one given without
    // the other is refused with a reason that starts with the flag names, not with the variable.
    if (std::string(flag) != "--games" && std::string(flag) != "--trusted-proxy" &&
        std::string(flag) != "--tls-cert" && std::string(flag) != "--tls-key") {
      ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << variable;
      EXPECT_EQ(std::get<std::string>(parsed).rfind(variable, 0), 0u) << std::get<std::string>(parsed);
    }
  }
  EXPECT_NE(usage.find("--help"), std::string::npos);
}

}  // namespace
}  // namespace vorna::server::test
