/*
 * Drives HttpClient over real loopback connections and checks what a request handle reports for
 * replies, HTTP errors, failed connections and refused addresses. Most tests post a form, call
 * PollUntil() so that the client can make progress, and then read Result() from the handle. The
 * fixture's handlers run on the server's threads, so whatever they share with the test thread goes
 * through mutex_ or the Gate. The Gate lets a test decide when /slow answers, which makes
 * orderings certain instead of a matter of timing. The URL tests at the end need no fixture, and
 * one of them starts its own server on a second loopback address.
 */
#include "platform/backends/desktop/HttpClient.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "LocalHttpServer.h"
#include "platform/engine/Log.h"

using testing::HasSubstr;
using vorna::FormFields;
using vorna::HttpClient;
using vorna::HttpRequest;
using vorna::Log;
using vorna::LogCapture;
using vorna::LogLevel;
using vorna::test::LocalHttpServer;

namespace {

// Holds server handlers until the test lets them answer.
class Gate {
 public:
  // Counts the caller before blocking, so Entered() tells a test that a request has reached the
  // handler although no reply has gone out. The predicate covers spurious wake-ups, and it also
  // lets a handler that arrives after Open() pass straight through.
  void Wait() {
    std::unique_lock lock(mutex_);
    entered_++;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
  }
  // Opening is one-way: nothing sets open_ back to false. A second call, such as the one
  // TearDown() makes after a test has already opened the gate, changes nothing.
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  int Entered() {
    std::lock_guard lock(mutex_);
    return entered_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  int entered_ = 0;
};

// A copy of the parts of a request that the tests compare, because the httplib request belongs to
// the handler call and must not be kept by reference. `params` holds the server's decoded pairs,
// while `body` keeps the encoded bytes.
struct Received {
  std::string body;
  std::string contentType;
  std::multimap<std::string, std::string> params;
};

// Polls the client as the frame loop would until `ready` holds; false if it never does.
bool PollUntil(HttpClient& client, const std::function<bool()>& ready) {
  // The steady clock keeps the ten-second limit independent of changes to the system time.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The condition is tested before the first Poll(), so one that already holds returns true
  // without touching the client.
  while (!ready()) {
    if (std::chrono::steady_clock::now() > until) return false;
    client.Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class HttpClientTest : public testing::Test {
 protected:
  // Handlers have to be registered before Start(), which is why it is the last step here.
  void SetUp() override {
    server_.server.Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      // Recorded before the reply is filled in, so once a client has seen the reply the entry is
      // certain to be in received_.
      received_.push_back({req.body, req.get_header_value("Content-Type"), req.params});
      res.set_content("ok:" + req.body, "text/plain");
    });
    server_.server.Post("/empty", [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
    server_.server.Post("/status", [](const httplib::Request& req, httplib::Response& res) {
      // std::stoi throws on a missing or non-numeric value, so each request to /status must carry
      // a numeric `code` field.
      res.status = std::stoi(req.get_param_value("code"));
      res.set_content("body of " + req.get_param_value("code"), "text/plain");
    });
    server_.server.Post("/slow", [this](const httplib::Request&, httplib::Response& res) {
      gate_.Wait();
      res.set_content("slow reply", "text/plain");
    });
    server_.server.Post("/fast", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("fast reply", "text/plain");
    });
    server_.Start();
  }
  void TearDown() override {
    // The gate opens before the server stops: a /slow handler still inside Wait() would otherwise
    // stay blocked while the server shuts down.
    gate_.Open();
    server_.Stop();
  }

  // Hands out a copy taken under the lock, so the caller can look through it while handlers go on
  // appending.
  std::vector<Received> ReceivedSoFar() {
    std::lock_guard lock(mutex_);
    return received_;
  }

  // Declared first and therefore destroyed last, after the gate, mutex and list its handlers use.
  // TearDown() must have stopped it by then.
  LocalHttpServer server_;
  Gate gate_;
  std::mutex mutex_;
  std::vector<Received> received_;
};

TEST_F(HttpClientTest, PostsFieldsInOrderPercentEncodedAsUtf8) {
  struct Case {
    const char* name;
    FormFields fields;
    std::string wire;
  };
  // `wire` is the exact body expected. In the last case "a b" becomes a%20b, with %20 rather than
  // a plus sign, and "x&y=z+1%" becomes x%26y%3Dz%2B1%25, so names are encoded as well as values.
  // An empty value still sends its name and the equals sign.
  const std::vector<Case> cases = {
      {"submission with a CJK nickname and a score of 0",
       {{"gameType", "Vornaline"},
        {"deviceID", "0123456789abcdef0123456789abcdef"},
        {"playerName", "\xE7\x8E\xA9\xE5\xAE\xB6"},  // 玩家
        {"playerScore", "0"}},
       "gameType=Vornaline&deviceID=0123456789abcdef0123456789abcdef&playerName=%E7%8E%A9%E5%AE%B6&"
       "playerScore=0"},
      {"ranking query keeps its field order",
       {{"gameType", "Vornaline"},
        {"deviceID", "d"},
        {"rankType", "Total"},
        {"queryStartIndex", "1"},
        {"queryCount", "100"}},
       "gameType=Vornaline&deviceID=d&rankType=Total&queryStartIndex=1&queryCount=100"},
      {"reserved characters and an empty value",
       {{"a b", "x&y=z+1%"}, {"empty", ""}},
       "a%20b=x%26y%3Dz%2B1%25&empty="},
  };
  HttpClient client;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // received_ grows across the cases of this test, so each case checks that its post added
    // exactly one entry.
    size_t before = ReceivedSoFar().size();
    HttpRequest request = client.PostForm(server_.Url("/echo"), c.fields);
    ASSERT_TRUE(PollUntil(client, [&] { return request.IsDone(); }));
    EXPECT_FALSE(request.Result().Failed()) << request.Result().error;
    EXPECT_EQ(request.Result().status, 200);
    EXPECT_EQ(request.Result().body, "ok:" + c.wire);

    auto received = ReceivedSoFar();
    ASSERT_EQ(received.size(), before + 1);
    EXPECT_EQ(received.back().body, c.wire);
    EXPECT_EQ(received.back().contentType, "application/x-www-form-urlencoded");
    // The server decodes the same pairs that were sent.
    for (const auto& [name, value] : c.fields) {
      // The assertion that follows must come before the dereference, since an absent name gives an
      // empty range. The names within a case are distinct, so the first match is the only one.
      auto range = received.back().params.equal_range(name);
      ASSERT_NE(range.first, range.second) << name;
      EXPECT_EQ(range.first->second, value) << name;
    }
  }
  EXPECT_FALSE(client.HasPending());
}

TEST_F(HttpClientTest, ErrorStatusIsReportedWithItsBody) {
  HttpClient client;
  // 400 is the lowest status that counts as an error; the 204 test below covers the other side.
  for (int code : {400, 404, 500, 503}) {
    SCOPED_TRACE(code);
    HttpRequest request = client.PostForm(server_.Url("/status"), {{"code", std::to_string(code)}});
    ASSERT_TRUE(PollUntil(client, [&] { return request.IsDone(); }));
    const auto& result = request.Result();
    EXPECT_TRUE(result.httpError);
    // An HTTP error means that a reply did arrive, so the two flags exclude each other here, while
    // Failed() is true for either kind.
    EXPECT_FALSE(result.connectionError);
    EXPECT_TRUE(result.Failed());
    EXPECT_EQ(result.status, code);
    EXPECT_EQ(result.body, "body of " + std::to_string(code));
    EXPECT_THAT(result.error, HasSubstr(std::to_string(code)));
  }
}

TEST_F(HttpClientTest, SuccessStatusBelow400IsNotAnError) {
  HttpClient client;
  HttpRequest request = client.PostForm(server_.Url("/status"), {{"code", "204"}});
  ASSERT_TRUE(PollUntil(client, [&] { return request.IsDone(); }));
  EXPECT_FALSE(request.Result().Failed());
  // The handler sets a text for this status too, but a 204 reply has no body by the HTTP standard,
  // so the body is not compared.
  EXPECT_EQ(request.Result().status, 204);
  EXPECT_TRUE(request.Result().error.empty());
}

TEST_F(HttpClientTest, EmptyOkReplyIsASuccessWithEmptyBody) {
  HttpClient client;
  HttpRequest request = client.PostForm(server_.Url("/empty"), {{"a", "1"}});
  ASSERT_TRUE(PollUntil(client, [&] { return request.IsDone(); }));
  // An empty body alone must not be taken for a failure; the status decides.
  EXPECT_FALSE(request.Result().Failed());
  EXPECT_EQ(request.Result().status, 200);
  EXPECT_EQ(request.Result().body, "");
}

TEST(HttpClientConnection, ClosedPortIsAConnectionErrorWithCurlsDescription) {
  HttpClient client;
  std::string url = "http://127.0.0.1:" + std::to_string(vorna::test::ClosedLocalPort()) + "/QueryRecord";
  HttpRequest request = client.PostForm(url, {{"a", "1"}});
  // Even a connection that cannot succeed is reported through Poll() and not by PostForm() itself,
  // unlike a refused address, whose handle is done at once.
  EXPECT_FALSE(request.IsDone());
  ASSERT_TRUE(PollUntil(client, [&] { return request.IsDone(); }));
  const auto& result = request.Result();
  EXPECT_TRUE(result.connectionError);
  EXPECT_FALSE(result.httpError);
  // No HTTP reply arrived, so the status stays 0.
  EXPECT_EQ(result.status, 0);
  EXPECT_THAT(result.error, HasSubstr("127.0.0.1"));
  EXPECT_THAT(result.error, HasSubstr("connect"));
  EXPECT_FALSE(client.HasPending());
}

TEST_F(HttpClientTest, RequestsReportInTheOrderTheirRepliesArrive) {
  HttpClient client;
  std::vector<std::string> reported;
  HttpRequest slow = client.PostForm(server_.Url("/slow"), {{"n", "1"}});
  HttpRequest fast = client.PostForm(server_.Url("/fast"), {{"n", "2"}});
  // Both callbacks are set before the first Poll(), so the list records the order of completion
  // and not the order in which callbacks were attached.
  slow.OnComplete([&] { reported.push_back("slow:" + slow.Result().body); });
  fast.OnComplete([&] { reported.push_back("fast:" + fast.Result().body); });

  ASSERT_TRUE(PollUntil(client, [&] { return fast.IsDone(); }));
  // The gate is still closed, so the request posted first must be the one left pending.
  EXPECT_FALSE(slow.IsDone());
  EXPECT_TRUE(client.HasPending());
  gate_.Open();
  ASSERT_TRUE(PollUntil(client, [&] { return slow.IsDone(); }));

  EXPECT_EQ(reported, (std::vector<std::string>{"fast:fast reply", "slow:slow reply"}));
  EXPECT_FALSE(client.HasPending());
}

TEST_F(HttpClientTest, HandleDestroyedWhileWaitingEndsSilently) {
  HttpClient client;
  bool reported = false;
  {
    HttpRequest request = client.PostForm(server_.Url("/slow"), {{"n", "1"}});
    request.OnComplete([&] { reported = true; });
    // The request must really be on the wire, held by the server, when its handle goes.
    ASSERT_TRUE(PollUntil(client, [&] { return gate_.Entered() == 1; }));
    EXPECT_TRUE(client.HasPending());
  }
  // Dropping the handle ends the request at once, with no Poll() in between.
  EXPECT_FALSE(client.HasPending());
  LogCapture cap;
  gate_.Open();
  // At least 100 ms of polling (50 rounds of 2 ms) gives the released reply time to arrive, so a
  // late callback or log line would show.
  for (int frame = 0; frame < 50; ++frame) {
    client.Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_FALSE(reported);
  EXPECT_TRUE(cap.Texts().empty());
}

TEST_F(HttpClientTest, CompletionCallbackMayDropItsHandleAndStartAnother) {
  HttpClient client;
  // Held by pointer so that the callback can destroy the handle while its own completion is being
  // reported.
  auto first = std::make_unique<HttpRequest>(client.PostForm(server_.Url("/fast"), {{"n", "1"}}));
  std::optional<HttpRequest> second;
  std::string firstBody;
  first->OnComplete([&] {
    // Copied out first, because the handle is gone after the next statement.
    firstBody = first->Result().body;
    first.reset();  // what a frame task does when it ends after the request it waited on
    // The lambda still uses its captures here, so the client must keep the callback object alive
    // until it returns, even though its handle no longer exists. It must also accept a new request
    // from inside Poll().
    second = client.PostForm(server_.Url("/echo"), {{"after", "first"}});
  });
  // `second` stays empty until the callback has run, hence the test before the dereference.
  ASSERT_TRUE(PollUntil(client, [&] { return second && second->IsDone(); }));
  EXPECT_EQ(firstBody, "fast reply");
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(second->Result().body, "ok:after=first");
}

TEST_F(HttpClientTest, CallbackSetAfterCompletionRunsAtOnce) {
  HttpClient client;
  HttpRequest request = client.PostForm(server_.Url("/fast"), {});
  ASSERT_TRUE(PollUntil(client, [&] { return request.IsDone(); }));
  int calls = 0;
  request.OnComplete([&] { ++calls; });
  // OnComplete() itself made the call, with no Poll() needed; the Poll() that follows must not
  // repeat it.
  EXPECT_EQ(calls, 1);
  client.Poll();
  EXPECT_EQ(calls, 1);
}

TEST_F(HttpClientTest, HandleOutlivingItsClientEndsAsFailed) {
  // An optional lets the test destroy the client while the handle lives on.
  std::optional<HttpClient> client(std::in_place);
  bool reported = false;
  HttpRequest request = client->PostForm(server_.Url("/slow"), {});
  request.OnComplete([&] { reported = true; });
  ASSERT_TRUE(PollUntil(*client, [&] { return gate_.Entered() == 1; }));
  // The request is in the server's hands at this point, as the gate count showed. Destroying the
  // client must finish the handle as a connection error without running its callback.
  client.reset();
  EXPECT_TRUE(request.IsDone());
  EXPECT_TRUE(request.Result().connectionError);
  EXPECT_FALSE(reported);
  // A moved handle is released once, by its new owner.
  HttpRequest moved = std::move(request);
  EXPECT_FALSE(request.IsValid());
  EXPECT_TRUE(moved.IsDone());
}

TEST(HttpClientUrl, OnlyHttpsOrPlainHttpToThisMachine) {
  struct Case {
    const char* url;
    bool allowed;
  };
  const Case cases[] = {
      {"https://scores.example.com/QueryRecord", true},
      {"https://scores.example.com:8443", true},
      {"HTTPS://Scores.Example.com/x", true},
      {"http://127.0.0.1:8080/CommitRecord", true},
      {"http://localhost/x", true},
      {"http://LOCALHOST:9000", true},
      {"http://[::1]:9000/x", true},
      {"http://scores.example.com/QueryRecord", false},
      {"http://127.0.0.2:8080/", false},
      {"http://127.0.0.1.example.com/", false},
      {"http://localhost@example.com/", false},
      {"http://localhost.example.com/", false},
      {"ftp://127.0.0.1/x", false},
      {"file:///etc/passwd", false},
      {"gopher://localhost/", false},
      {"scores.example.com/QueryRecord", false},
      {"//scores.example.com/x", false},
      {"https://", false},
      {"", false},
      {"not a url", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    LogCapture cap;
    EXPECT_EQ(HttpClient::UrlProblem(c.url).empty(), c.allowed) << HttpClient::UrlProblem(c.url);
    EXPECT_EQ(HttpClient::CheckUrl(c.url), c.allowed);
    // UrlProblem() returns the reason, empty when the address is allowed, and CheckUrl() returns
    // the verdict. Together they may log one error for a refused address and none for an allowed
    // one.
    EXPECT_EQ(cap.Texts(LogLevel::Error).size(), c.allowed ? 0u : 1u);
  }
}

TEST(HttpClientUrl, RefusedAddressIsNeverContacted) {
  // 127.0.0.2 is loopback too, so without the check this request would reach the server.
  LocalHttpServer server("127.0.0.2");
  // Atomic because the handler increments it on a server thread while the test reads it.
  std::atomic<int> hits{0};
  server.server.Post("/hit", [&](const httplib::Request&, httplib::Response& res) {
    ++hits;
    res.set_content("hit", "text/plain");
  });
  server.Start();

  HttpClient client;
  LogCapture cap;
  HttpRequest request = client.PostForm(server.Url("/hit"), {{"a", "1"}});
  // The refusal is decided inside PostForm(), so the handle is done before any Poll().
  EXPECT_TRUE(request.IsDone());
  EXPECT_TRUE(request.Result().connectionError);
  EXPECT_THAT(request.Result().error, HasSubstr("refused"));
  EXPECT_FALSE(client.HasPending());
  ASSERT_EQ(cap.Texts(LogLevel::Error).size(), 1u);
  EXPECT_THAT(cap.Texts(LogLevel::Error)[0], HasSubstr("127.0.0.2"));
  for (int frame = 0; frame < 20; ++frame) {
    client.Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(hits.load(), 0);
  // The control: the same address does answer a client that does not check it.
  httplib::Client unchecked("127.0.0.2", server.Port());
  auto reply = unchecked.Post("/hit", "a=1", "application/x-www-form-urlencoded");
  ASSERT_TRUE(reply);
  // A count of 1 shows that the route works, which gives the earlier 0 its meaning.
  EXPECT_EQ(hits.load(), 1);
  // Stopped by hand because `hits` is destroyed before `server`, and the handler refers to it.
  server.Stop();
}

}  // namespace
