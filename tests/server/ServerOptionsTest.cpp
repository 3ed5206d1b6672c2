#include "ServerOptions.h"

#include <gtest/gtest.h>

namespace vorna::server::test {
namespace {

TEST(ServerOptionsTest, DefaultsAreLoopbackAndSqlite) {
  const auto parsed = ServerOptions::Parse({});
  ASSERT_TRUE(std::holds_alternative<ServerOptions>(parsed));
  const auto& o = std::get<ServerOptions>(parsed);
  EXPECT_EQ(o.host, "127.0.0.1");
  EXPECT_EQ(o.port, 8088);
  EXPECT_EQ(o.db, "sqlite:leaderboard.db");
  EXPECT_EQ(o.games, std::vector<std::string>{"Vornaline"});
  EXPECT_EQ(o.rateLimit, 30);
  EXPECT_EQ(o.rateWindowSeconds, 120);
  EXPECT_FALSE(o.version);
  const auto version = ServerOptions::Parse({"--version"});
  ASSERT_TRUE(std::holds_alternative<ServerOptions>(version));
  EXPECT_TRUE(std::get<ServerOptions>(version).version);
}

TEST(ServerOptionsTest, ReadsEveryOption) {
  const auto parsed = ServerOptions::Parse(
      {"--listen", "[::1]:9000", "--db", "postgresql://u@h/db", "--games", "A,B", "--rate-limit", "0",
       "--rate-window", "60", "--threads", "4", "--db-pool", "2", "--trusted-proxy", "127.0.0.1"});
  ASSERT_TRUE(std::holds_alternative<ServerOptions>(parsed)) << std::get<std::string>(parsed);
  const auto& o = std::get<ServerOptions>(parsed);
  EXPECT_EQ(o.host, "::1");
  EXPECT_EQ(o.port, 9000);
  EXPECT_EQ(o.db, "postgresql://u@h/db");
  EXPECT_EQ(o.games, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(o.rateLimit, 0);
  EXPECT_EQ(o.rateWindowSeconds, 60);
  EXPECT_EQ(o.threads, 4);
  EXPECT_EQ(o.poolSize, 2);
  EXPECT_EQ(o.trustedProxies, std::vector<std::string>{"127.0.0.1"});
}

TEST(ServerOptionsTest, RefusesBadOptions) {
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
      {"--rate-limit", "ten"},
      {"--rate-window", "0"},
      {"--threads", "0"},
      {"--db-pool", "1x"},
  };
  for (const auto& args : bad) {
    const auto parsed = ServerOptions::Parse(args);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed))
        << args[0] << (args.size() > 1 ? " " + args[1] : "");
    EXPECT_EQ(std::get<std::string>(parsed).find('\n'), std::string::npos) << "the reason is one line";
  }
}

}  // namespace
}  // namespace vorna::server::test
