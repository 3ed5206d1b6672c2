// The HTTP client against servers that misbehave: every exchange ends, within its bounds, with a
// result that names the cause, and never holds more than the reply cap.
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "RawHttpServer.h"
#include "platform/backends/desktop/HttpClient.h"

using testing::HasSubstr;
using testing::Not;
using vorna::HttpClient;
using vorna::HttpLimits;
using vorna::HttpRequest;
using vorna::test::RawHttpServer;

namespace {

// Short bounds, so that a test of a time-out takes a second, not half a minute.
HttpLimits TestLimits() {
  HttpLimits limits;
  limits.connectMs = 2000;
  limits.totalMs = 1500;
  limits.lowSpeedBytesPerSecond = 64;
  limits.lowSpeedSeconds = 2;  // longer than totalMs, so that silence meets the total bound
  return limits;
}

// Polls as the frame loop would until the request ends; false if it has not after 20 s.
bool PollUntilDone(HttpClient& client, const HttpRequest& request) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!request.IsDone()) {
    if (std::chrono::steady_clock::now() > until) return false;
    client.Wait(50);
    client.Poll();
  }
  return true;
}

std::string HundredRowsOfLongNames() {
  std::string body = "{\"RankInfoList\":[";
  for (int i = 0; i < 100; ++i) {
    if (i) body += ',';
    body += "{\"PlayerRank\":" + std::to_string(i + 1) + ",\"PlayerName\":\"" + std::string(10000, 'W') +
            "\",\"PlayerScore\":" + std::to_string(1000 - i) + "}";
  }
  return body + "]}";
}

class EnvVar {
 public:
  EnvVar(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~EnvVar() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

enum class Outcome { Success, ConnectionError, HttpError };

struct Case {
  const char* what;
  std::function<RawHttpServer::Behaviour()> behaviour;
  Outcome outcome;
  std::string errorMentions;  // for failures
  std::size_t bodySize;       // what the result holds
  long totalMs = 1500;
};

TEST(HttpClientHostile, EveryExchangeEndsWithinItsBoundsAndNamesTheCause) {
  const std::string hundredRows = HundredRowsOfLongNames();
  ASSERT_LT(hundredRows.size(), HttpLimits{}.maxReplyBytes);
  const std::string html = "<html><body>Gateway portal</body></html>";
  const Case cases[] = {
      {"no answer", [] { return RawHttpServer::Silence(); }, Outcome::ConnectionError, "timed out", 0},
      {"slow answer inside the bounds",
       [] { return RawHttpServer::ReplyAfter(300, RawHttpServer::Response(200, "application/json", "{}")); },
       Outcome::Success, "", 2},
      {"answer after the bound",
       [] { return RawHttpServer::ReplyAfter(4000, RawHttpServer::Response(200, "application/json", "{}")); },
       Outcome::ConnectionError, "timed out", 0},
      {"a byte now and then", [] { return RawHttpServer::Trickle(400); }, Outcome::ConnectionError,
       "too slow", 0, 20'000},
      {"500", [] { return RawHttpServer::Reply(RawHttpServer::Response(500, "text/plain", "oops")); },
       Outcome::HttpError, "HTTP error 500", 4},
      {"HTML instead of JSON",
       [&] { return RawHttpServer::Reply(RawHttpServer::Response(200, "text/html", html)); },
       Outcome::Success, "", html.size()},
      {"JSON cut off with the connection",
       [] {
         return RawHttpServer::Reply(
             "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n{\"RankInfoList\":[{\"Pla");
       },
       Outcome::ConnectionError, "closed", 0},
      {"50 MB body with its length declared", [] { return RawHttpServer::Flood(50u << 20, true); },
       Outcome::ConnectionError, "larger than 1048576 bytes", 0},
      {"50 MB body without a length", [] { return RawHttpServer::Flood(50u << 20, false); },
       Outcome::ConnectionError, "larger than 1048576 bytes", 0},
      {"100 rows of 10,000-character names",
       [&] { return RawHttpServer::Reply(RawHttpServer::Response(200, "application/json", hundredRows)); },
       Outcome::Success, "", hundredRows.size()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RawHttpServer server(c.behaviour());
    HttpLimits limits = TestLimits();
    limits.totalMs = c.totalMs;
    HttpClient client(limits);
    HttpRequest request = client.PostForm(server.Url("/QueryRecord"), {{"gameType", "Vornaline"}});
    ASSERT_TRUE(PollUntilDone(client, request));
    const auto& result = request.Result();
    EXPECT_EQ(result.connectionError, c.outcome == Outcome::ConnectionError) << result.error;
    EXPECT_EQ(result.httpError, c.outcome == Outcome::HttpError) << result.error;
    if (c.outcome == Outcome::Success)
      EXPECT_EQ(result.error, "");
    else
      EXPECT_THAT(result.error, HasSubstr(c.errorMentions));
    EXPECT_EQ(result.body.size(), c.bodySize);
    EXPECT_FALSE(client.HasPending());
  }
}

TEST(HttpClientHostile, RedirectIsAFailureAndItsTargetIsNeverAsked) {
  RawHttpServer target(RawHttpServer::Reply(RawHttpServer::Response(200, "application/json", "{}")));
  RawHttpServer mover(RawHttpServer::Reply(RawHttpServer::Response(
      302, "text/html", "moved", "Location: " + target.Url("/QueryRecord") + "\r\n")));
  HttpClient client(TestLimits());
  HttpRequest request = client.PostForm(mover.Url("/QueryRecord"), {{"a", "1"}});
  ASSERT_TRUE(PollUntilDone(client, request));
  EXPECT_TRUE(request.Result().httpError);
  EXPECT_EQ(request.Result().status, 302);
  EXPECT_THAT(request.Result().error, HasSubstr("redirect 302"));
  EXPECT_THAT(request.Result().error, HasSubstr("not followed"));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(target.Requests().empty());
}

TEST(HttpClientHostile, PlainHttpToThisMachineNeverGoesThroughAProxy) {
  RawHttpServer proxy(RawHttpServer::Reply(RawHttpServer::Response(200, "text/plain", "from the proxy")));
  RawHttpServer server(RawHttpServer::Reply(RawHttpServer::Response(200, "text/plain", "from the server")));
  const std::string proxyUrl = "http://127.0.0.1:" + std::to_string(proxy.Port());
  EnvVar a("http_proxy", proxyUrl), b("HTTP_PROXY", proxyUrl), c("all_proxy", proxyUrl),
      d("ALL_PROXY", proxyUrl);
  EnvVar e("no_proxy", ""), f("NO_PROXY", "");

  HttpClient client(TestLimits());
  HttpRequest request = client.PostForm(server.Url("/QueryRecord"), {{"a", "1"}});
  ASSERT_TRUE(PollUntilDone(client, request));
  EXPECT_FALSE(request.Result().Failed()) << request.Result().error;
  EXPECT_EQ(request.Result().body, "from the server");
  EXPECT_TRUE(proxy.Requests().empty());
}

TEST(HttpClientHostile, HttpsMayUseTheProxyWhichSeesOnlyATunnelRequest) {
  // The proxy refuses the tunnel; all it ever learns is the host and port.
  RawHttpServer proxy(RawHttpServer::Reply(RawHttpServer::Response(403, "text/plain", "no")));
  const std::string proxyUrl = "http://127.0.0.1:" + std::to_string(proxy.Port());
  EnvVar a("https_proxy", proxyUrl), b("HTTPS_PROXY", proxyUrl), e("no_proxy", ""), f("NO_PROXY", "");

  HttpClient client(TestLimits());
  HttpRequest request =
      client.PostForm("https://scores.example.com/QueryRecord", {{"deviceID", "secret-id"}});
  ASSERT_TRUE(PollUntilDone(client, request));
  EXPECT_TRUE(request.Result().Failed());
  const auto requests = proxy.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].rfind("CONNECT scores.example.com:443 ", 0), 0u) << requests[0];
  EXPECT_THAT(requests[0], Not(HasSubstr("secret-id")));
}

TEST(HttpClientHostile, CredentialsInTheAddressNeverReachTheResult) {
  RawHttpServer server(RawHttpServer::Reply(RawHttpServer::Response(500, "text/plain", "oops")));
  HttpClient client(TestLimits());
  const std::string url = "http://player:hunter2@127.0.0.1:" + std::to_string(server.Port()) + "/QueryRecord";
  HttpRequest request = client.PostForm(url, {{"a", "1"}});
  ASSERT_TRUE(PollUntilDone(client, request));
  EXPECT_TRUE(request.Result().httpError);
  EXPECT_THAT(request.Result().error, HasSubstr("http://***@127.0.0.1:"));
  EXPECT_THAT(request.Result().error, Not(HasSubstr("hunter2")));
  EXPECT_THAT(request.Result().error, Not(HasSubstr("player")));

  // The same for an address refused before anything is sent, and for one that is not an address.
  for (const char* refused :
       {"http://player:hunter2@scores.example.com/", "http://player:hunter2@ bad host/"}) {
    SCOPED_TRACE(refused);
    EXPECT_THAT(HttpClient::UrlProblem(refused), Not(HasSubstr("hunter2")));
  }
}

TEST(HttpClientHostile, RedactUrlHidesOnlyTheUserPart) {
  struct RedactCase {
    const char* url;
    const char* shown;
  };
  const RedactCase cases[] = {
      {"https://scores.example.com/QueryRecord", "https://scores.example.com/QueryRecord"},
      {"https://bob:pw@scores.example.com:8443/x", "https://***@scores.example.com:8443/x"},
      {"http://bob@127.0.0.1/x?next=a@b", "http://***@127.0.0.1/x?next=a@b"},
      {"https://a@b:c@d@host/", "https://***@host/"},
      {"https://host/path@not-user", "https://host/path@not-user"},
      {"no scheme at all", "no scheme at all"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(HttpClient::RedactUrl(c.url), c.shown) << c.url;
}

}  // namespace
