/*
 * Runs the leaderboard client against a real local HTTP server and checks both ends of each
 * exchange: the form the server received, and the bus event or log line that came out. The fixture
 * builds a harness and the online services for a base address, and a fake server records posts on
 * its own threads. Tests send through the client, then step the engine until the event spy, the
 * log or the server shows the result, because replies arrive while frames run. StartServices must
 * come before any use of the client, and services must be dropped before the harness whose engine
 * they were built on.
 */
#include "online/SRecordManager.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "online/OnlineServices.h"
#include "online/OnlineTestSupport.h"
#include "platform/backends/desktop/HttpClient.h"
#include "platform/device/DeviceIdSource.h"
#include "platform/engine/SceneObject.h"
#include "platform/net/LocalHttpServer.h"
#include "platform/share/ShareTestSupport.h"

using testing::ElementsAre;
using testing::HasSubstr;
using vorna::LogCapture;
using vorna::LogLevel;
using vorna::test::EventSpy;
using vorna::test::Harness;
using vorna::test::LocalHttpServer;
using vorna::test::StepUntil;
using EVENT = SEventManager::EVENT;

namespace {

// Answers "device-1", "device-2", ... so a test sees whether the identifier is read per request.
class CountingDeviceId : public vorna::DeviceIdSource {
 public:
  // Increments before use, so the first answer is "device-1" and `reads` equals the number last
  // handed out.
  std::string DeviceId() override { return "device-" + std::to_string(++reads); }
  int reads = 0;
};

// One post as it reached the server. The body is kept raw, not decoded, so tests can compare field
// order and percent-encoding exactly.
struct Received {
  std::string path;
  std::string body;
  std::string contentType;
};

// The leaderboard as the tests need it: it records every post and answers with what the test set.
// A post whose rankType is "held" waits until the test lets it go.
class FakeLeaderboard {
 public:
  // Both endpoints share one handler, registered before the server starts.
  FakeLeaderboard() {
    for (const char* path : {"/QueryRecord", "/CommitRecord"})
      server.server.Post(path, [this](const httplib::Request& req, httplib::Response& res) {
        // A unique_lock, because the wait below has to give the mutex up: while one post is held,
        // other posts can still be recorded and answered, and ReceivedSoFar does not block.
        std::unique_lock lock(mutex_);
        // Recorded before any waiting, so a test can see that a held post has arrived although it
        // has no reply yet.
        received_.push_back({req.path, req.body, req.get_header_value("Content-Type")});
        changed_.notify_all();
        if (req.get_param_value("rankType") == "held") changed_.wait(lock, [this] { return released_; });
        res.status = status;
        // With `reply` at "reply", a query for "Total" is answered "reply:Total". A form without
        // rankType gets just the colon after the text, and an empty `reply` gives an empty body
        // without the colon.
        res.set_content(reply.empty() ? "" : reply + ":" + req.get_param_value("rankType"), "text/plain");
      });
    server.Start();
  }
  // A held handler must be let go first, or it would still be waiting while the server stops. The
  // explicit stop matters too: `server` is declared before the mutex and the list, so it would
  // otherwise be destroyed after the members its handlers use.
  ~FakeLeaderboard() {
    Release();
    server.Stop();
  }
  // The flag stays set, so a "held" post arriving after this call is answered at once.
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  // Returns a copy taken under the lock, since server threads may append while the test is looking
  // at the result.
  std::vector<Received> ReceivedSoFar() {
    std::lock_guard lock(mutex_);
    return received_;
  }
  std::string Url() const { return server.Url(""); }

  // Set before any request is sent.
  int status = 200;
  std::string reply = "reply";
  LocalHttpServer server;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Received> received_;
  bool released_ = false;
};

class SRecordManagerTest : public testing::Test {
 protected:
  void SetUp() override {
    SEventManager::Reset();
    spy_ = std::make_unique<EventSpy>(
        std::vector<EVENT>{EVENT::HTTP_QUERY_RECORD_RESPOND, EVENT::HTTP_COMMIT_RECORD_SUCCESS});
  }
  // Tears down from the users to what they use: services before their engine, the client side
  // before the server, and the spy before the bus is reset.
  void TearDown() override {
    services_.reset();
    h_.reset();
    spy_.reset();
    board_.reset();
    SEventManager::Reset();
  }

  // The online services of a run talking to `baseUrl`.
  void StartServices(std::string baseUrl) {
    // Replacing the harness destroys the previous engine, so a test that calls this repeatedly
    // resets `services_` and then `h_` at the end of each round.
    h_ = std::make_unique<Harness>();
    auto deviceId = std::make_unique<CountingDeviceId>();
    // Taken before ownership moves into the settings. Read the counter through it only while the
    // services exist.
    deviceId_ = deviceId.get();
    OnlineSettings settings;
    settings.leaderboardUrl = std::move(baseUrl);
    settings.dataDir = folder_.Path();
    settings.deviceId = std::move(deviceId);
    services_ = std::make_unique<OnlineServices>(h_->engine(), std::move(settings));
    h_->Step();  // the services' components start
  }

  // The server lives longer than the client's kept-alive connections to it, so it stops at once.
  FakeLeaderboard& Board() {
    if (!board_) board_ = std::make_unique<FakeLeaderboard>();
    return *board_;
  }

  // Needs a live client: Instance() is null once the client's object has been destroyed.
  SRecordManager& client() { return *SRecordManager::Instance(); }
  Harness& h() { return *h_; }

  vorna::test::TempFolder folder_;
  std::unique_ptr<FakeLeaderboard> board_;
  std::unique_ptr<Harness> h_;
  std::unique_ptr<OnlineServices> services_;
  CountingDeviceId* deviceId_ = nullptr;
  std::unique_ptr<EventSpy> spy_;
};

TEST_F(SRecordManagerTest, QueryPostsItsFieldsInOrderAndHandsTheReplyOn) {
  FakeLeaderboard& board = Board();
  // A base address written with a trailing slash names the same endpoints.
  for (std::string base : {board.Url(), board.Url() + "/"}) {
    SCOPED_TRACE(base);
    StartServices(base);
    spy_->heard.clear();
    // The board is shared by both rounds, so its list grows from 0 to 1 and then from 1 to 2. The
    // device counter is new in each round, which is why both expect "device-1".
    const std::size_t before = board.ReceivedSoFar().size();
    client().QueryRecord("Total", 1, 100);
    ASSERT_TRUE(StepUntil(h(), [&] { return !spy_->heard.empty(); }));

    auto received = board.ReceivedSoFar();
    ASSERT_EQ(received.size(), before + 1);
    EXPECT_EQ(received.back().path, "/QueryRecord");
    EXPECT_EQ(received.back().contentType, "application/x-www-form-urlencoded");
    EXPECT_EQ(received.back().body,
              "gameType=Vornaline&deviceID=device-1&rankType=Total&queryStartIndex=1&queryCount=100");
    ASSERT_EQ(spy_->heard.size(), 1u);
    EXPECT_EQ(spy_->heard[0].ev, EVENT::HTTP_QUERY_RECORD_RESPOND);
    EXPECT_THAT(spy_->heard[0].texts, ElementsAre("reply:Total"));
    services_.reset();
    h_.reset();
  }
}

TEST_F(SRecordManagerTest, CommitPostsNicknameAndScoreAsTheServerExpects) {
  struct Case {
    const char* name;
    std::string nickname;
    std::int32_t score;
    std::string wire;  // what follows "gameType=Vornaline&deviceID=device-N&"
  };
  const std::vector<Case> cases = {
      {"a score of 0 is sent, not left out", "Ann", 0, "playerName=Ann&playerScore=0"},
      {"CJK ideographs go as percent-encoded UTF-8", "\xE7\x8E\x8B\xE5\xB0\x8F\xE6\x98\x8E",  // 王小明
       151, "playerName=%E7%8E%8B%E5%B0%8F%E6%98%8E&playerScore=151"},
      {"reserved characters cannot split the form", "a b&playerScore=9", 2147483647,
       "playerName=a%20b%26playerScore%3D9&playerScore=2147483647"},
      {"a negative score is decimal text too", "Neg", -5, "playerName=Neg&playerScore=-5"},
  };
  FakeLeaderboard& board = Board();
  board.reply = "stored";
  StartServices(board.Url());
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++n;
    client().CommitRecord(c.nickname, c.score);
    // Neither the spy nor the board is cleared between cases, so case n waits for the nth event
    // and expects n posts.
    ASSERT_TRUE(StepUntil(h(), [&] { return static_cast<int>(spy_->heard.size()) == n; }));
    auto received = board.ReceivedSoFar();
    ASSERT_EQ(static_cast<int>(received.size()), n);
    EXPECT_EQ(received.back().path, "/CommitRecord");
    // The identifier is read afresh for every request.
    EXPECT_EQ(received.back().body, "gameType=Vornaline&deviceID=device-" + std::to_string(n) + "&" + c.wire);
    EXPECT_EQ(spy_->heard.back().ev, EVENT::HTTP_COMMIT_RECORD_SUCCESS);
    // The reply text is passed on unread (the fake names no rankType for a submission).
    EXPECT_THAT(spy_->heard.back().texts, ElementsAre("stored:"));
  }
  EXPECT_EQ(deviceId_->reads, n);
}

TEST_F(SRecordManagerTest, FailedExchangeLogsOneLineAndFiresNothing) {
  struct Case {
    const char* name;
    int status;        // 0: nothing listens at the address
    std::string line;  // part of the one line written
  };
  const std::vector<Case> cases = {
      {"not found, with a body", 404, "HTTP error 404"},
      {"server error, with a body", 500, "HTTP error 500"},
      {"closed port", 0, "Failed to connect to 127.0.0.1 port"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared ahead of the services' start and destroyed at the end of the round, after they have
    // been reset.
    std::optional<FakeLeaderboard> board;
    std::string base = "http://127.0.0.1:" + std::to_string(vorna::test::ClosedLocalPort());
    if (c.status != 0) {
      board.emplace();
      board->status = c.status;
      board->reply = "an error page";
      base = board->Url();
    }
    StartServices(base);
    spy_->heard.clear();
    // Starts capturing after start-up, so the two lines counted below come from the requests.
    LogCapture log;
    client().QueryRecord("Total", 1, 100);
    client().CommitRecord("Ann", 10);
    ASSERT_TRUE(StepUntil(h(), [&] { return log.Lines().size() >= 2; }));
    // Extra frames give a late event or a third log line the chance to show up before the counts
    // are checked.
    h().Step(10);

    // One warning per request, holding the client's description.
    auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& line : lines) {
      EXPECT_EQ(line.level, LogLevel::Warning);
      EXPECT_THAT(line.text, HasSubstr(c.line));
    }
    EXPECT_TRUE(spy_->heard.empty());
    // A retry after the error status would raise this count above one post per call.
    if (board) {
      EXPECT_EQ(board->ReceivedSoFar().size(), 2u);
    }
    services_.reset();
    h_.reset();
  }
}

TEST_F(SRecordManagerTest, EmptySuccessfulReplyIsForwardedAsEmptyText) {
  FakeLeaderboard& board = Board();
  board.reply = "";
  StartServices(board.Url());
  client().QueryRecord("Total", 1, 100);
  ASSERT_TRUE(StepUntil(h(), [&] { return !spy_->heard.empty(); }));
  ASSERT_EQ(spy_->heard.size(), 1u);
  EXPECT_EQ(spy_->heard[0].ev, EVENT::HTTP_QUERY_RECORD_RESPOND);
  // One empty text is expected, not an event without a text.
  EXPECT_THAT(spy_->heard[0].texts, ElementsAre(""));
}

TEST_F(SRecordManagerTest, RepliesReportInTheOrderTheyArriveNotTheOrderSent) {
  FakeLeaderboard& board = Board();
  StartServices(board.Url());
  client().QueryRecord("held", 1, 100);
  client().QueryRecord("quick", 1, 100);
  ASSERT_TRUE(StepUntil(h(), [&] { return spy_->heard.size() == 1; }));
  EXPECT_THAT(spy_->heard[0].texts, ElementsAre("reply:quick"));

  board.Release();
  ASSERT_TRUE(StepUntil(h(), [&] { return spy_->heard.size() == 2; }));
  EXPECT_THAT(spy_->heard[1].texts, ElementsAre("reply:held"));
  h().Step(10);
  EXPECT_EQ(spy_->heard.size(), 2u);
}

TEST_F(SRecordManagerTest, RequestOfADestroyedClientIsReleasedAndNeverReports) {
  FakeLeaderboard& board = Board();
  StartServices(board.Url());
  client().QueryRecord("held", 1, 100);
  // Waits until the post is being held by the server, so the client is destroyed in the middle of
  // an exchange.
  ASSERT_TRUE(StepUntil(h(), [&] { return board.ReceivedSoFar().size() == 1; }));
  ASSERT_TRUE(services_->http().HasPending());

  LogCapture log;
  // Destroys only the client's object; the services and their HTTP side stay, so pending work can
  // still be queried.
  h().engine().DestroyNow(services_->recordObject());
  // The transfer is aborted with its task, not left running.
  EXPECT_FALSE(services_->http().HasPending());
  EXPECT_EQ(SRecordManager::Instance(), nullptr);
  // Lets the server answer now, so that the frames below would reveal a reply reaching the
  // destroyed client.
  board.Release();
  h().Step(30);
  EXPECT_TRUE(spy_->heard.empty());
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(SRecordManagerTest, RefusedBaseAddressIsReportedAtStartUpAndNothingIsSent) {
  for (std::string base :
       {"http://leaderboard.vornaline.example", "ftp://127.0.0.1:21", "not an address", ""}) {
    SCOPED_TRACE(base);
    // Capturing has to begin before the services start, because the refusal is logged during
    // start-up.
    LogCapture log;
    StartServices(base);
    EXPECT_EQ(log.Texts(LogLevel::Error).size(), 1u);
    EXPECT_THAT(log.Texts(LogLevel::Error),
                ElementsAre(HasSubstr("SRecordManager -> leaderboard address refused")));

    client().QueryRecord("Total", 1, 100);
    client().CommitRecord("Ann", 3);
    EXPECT_FALSE(services_->http().HasPending());
    h().Step(5);
    EXPECT_TRUE(spy_->heard.empty());
    EXPECT_EQ(log.Count("SRecordManager -> QueryRecord not sent: the leaderboard address was refused"), 1);
    EXPECT_EQ(log.Count("SRecordManager -> CommitRecord not sent: the leaderboard address was refused"), 1);
    // The identifier is read once per call even though neither request goes out.
    EXPECT_EQ(deviceId_->reads, 2);
    services_.reset();
    h_.reset();
  }
}

TEST_F(SRecordManagerTest, ClientArrivingWithASceneLeavesTheFirstInCharge) {
  FakeLeaderboard& board = Board();
  StartServices(board.Url());
  SRecordManager* first = SRecordManager::Instance();
  ASSERT_NE(first, nullptr);
  h().engine().RegisterScene(
      "Start", [](vorna::Engine& e) { e.CreateObject("SceneClient")->AddComponent<SRecordManager>(); });
  // The second visit repeats the check with a scene load that follows an earlier rejected
  // newcomer.
  for (int visit = 0; visit < 2; ++visit) {
    SCOPED_TRACE(visit);
    h().engine().LoadSceneNow("Start");
    h().Step();
    EXPECT_EQ(SRecordManager::Instance(), first);
    EXPECT_EQ(h().engine().FindActive("SceneClient"), nullptr);
    EXPECT_EQ(services_->recordObject(), first->gameObject());
  }
  // The client that stayed still works.
  first->QueryRecord("Total", 1, 100);
  ASSERT_TRUE(StepUntil(h(), [&] { return !spy_->heard.empty(); }));
  // Exactly one post shows that no second client answered the same call.
  EXPECT_EQ(board.ReceivedSoFar().size(), 1u);
}

}  // namespace
