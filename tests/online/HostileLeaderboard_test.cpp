// The rank panel open against a leaderboard that misbehaves: the game keeps running and sleeping,
// the exchange ends within its bounds with one log line, and a failure fires no reply on the bus.
#include <algorithm>
#include <memory>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "flow/SPlayerData.h"
#include "online/OnlineServices.h"
#include "online/OnlineTestSupport.h"
#include "platform/device/FixedDeviceId.h"
#include "platform/engine/SceneObject.h"
#include "platform/net/RawHttpServer.h"
#include "platform/prefs/MemoryPreferenceStore.h"
#include "platform/share/ShareTestSupport.h"
#include "platform/ui/UIText.h"
#include "scenes/Scenes.h"
#include "support/Harness.h"

using testing::HasSubstr;
using testing::Not;
using vorna::test::EventSpy;
using vorna::test::Harness;
using vorna::test::RawHttpServer;
using EVENT = SEventManager::EVENT;

namespace {

std::string LongNameRows() {
  std::string body = "{\"RankInfoList\":[";
  for (int i = 0; i < 100; ++i)
    body += std::string(i ? "," : "") + "{\"PlayerRank\":" + std::to_string(i + 1) + ",\"PlayerName\":\"" +
            std::string(10000, 'M') + "\",\"PlayerScore\":" + std::to_string(500 - i) + "}";
  return body + "]}";
}

class HostileLeaderboardTest : public testing::Test {
 protected:
  void SetUp() override { SEventManager::Reset(); }
  void TearDown() override {
    services_.reset();
    h_.reset();
    spy_.reset();
    SPlayerData::DestroyInstance();
    SEventManager::Reset();
  }

  // The start scene with its rank panel, talking to `baseUrl` with bounds of a second or two.
  void Open(const std::string& baseUrl) {
    SPlayerData::CreateInstance(std::make_shared<vorna::MemoryPreferenceStore>());
    spy_ = std::make_unique<EventSpy>(std::vector<EVENT>{EVENT::HTTP_QUERY_RECORD_RESPOND});
    h_ = std::make_unique<Harness>();
    OnlineSettings settings;
    settings.leaderboardUrl = baseUrl;
    settings.dataDir = folder_.Path();
    settings.deviceId = std::make_unique<vorna::FixedDeviceId>("device-7");
    settings.httpLimits.connectMs = 2000;
    settings.httpLimits.totalMs = 1500;
    settings.httpLimits.lowSpeedSeconds = 2;
    services_ = std::make_unique<OnlineServices>(h_->engine(), std::move(settings));
    vorna::RegisterScenes(h_->engine());
    h_->engine().LoadSceneNow("Start");
    h_->Step();
    h_->log().Clear();
    SEventManager::FireEvent(EVENT::UI_ACTIVE_RANK);
  }

  // Lines that quote the server's address: what the client wrote about the exchange.
  std::vector<std::string> LinesAbout(int port) {
    std::vector<std::string> out;
    for (const auto& line : h_->log().Texts())
      if (line.find("127.0.0.1:" + std::to_string(port)) != std::string::npos) out.push_back(line);
    return out;
  }

  // What the list says where it has no rows.
  std::string NoteText() {
    vorna::SceneObject* note = h_->engine().FindActive("Canvas/Panel_Rank/Scroll View/Viewport/Text_Empty");
    return note ? note->GetComponent<vorna::UIText>()->text() : "(no note)";
  }

  vorna::test::TempFolder folder_;
  std::unique_ptr<EventSpy> spy_;
  std::unique_ptr<Harness> h_;
  std::unique_ptr<OnlineServices> services_;
};

TEST_F(HostileLeaderboardTest, SilentServerLetsTheGameSleepUntilTheBoundEndsTheQuery) {
  RawHttpServer server(RawHttpServer::Silence());
  Open(server.Url(""));
  h_->StepSeconds(1);  // the panel has opened; the query is on the wire
  ASSERT_TRUE(services_->http().HasPending());
  EXPECT_EQ(h_->engine().WhyAwake(), "");

  ASSERT_TRUE(vorna::test::StepUntil(*h_, [&] { return !services_->http().HasPending(); }));
  h_->Step(2);
  const auto lines = LinesAbout(server.Port());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], HasSubstr("timed out"));
  EXPECT_EQ(spy_->Count(EVENT::HTTP_QUERY_RECORD_RESPOND), 0);
  EXPECT_EQ(NoteText(), "The leaderboard isn't answering");
  EXPECT_EQ(h_->engine().WhyAwake(), "");
  EXPECT_EQ(server.Requests().size(), 1u);
}

struct ReplyCase {
  const char* what;
  RawHttpServer::Behaviour behaviour;
  bool forwarded;        // the reply goes out on the bus
  std::string mentions;  // in the one line of a failure
  std::string note;      // what the list then says where it has no rows
};

TEST_F(HostileLeaderboardTest, EachBadReplyEndsInOneLineAndNoReplyOnTheBus) {
  const std::string rows = LongNameRows();
  const std::string notAnswering = "The leaderboard isn't answering",
                    badReply = "The leaderboard sent a bad reply";
  const ReplyCase cases[] = {
      {"answer after the bound",
       RawHttpServer::ReplyAfter(4000, RawHttpServer::Response(200, "application/json", "{}")), false,
       "timed out", notAnswering},
      {"closed without a word", RawHttpServer::Reply(""), false, "Empty reply", notAnswering},
      {"500", RawHttpServer::Reply(RawHttpServer::Response(500, "text/html", "<h1>oops</h1>")), false,
       "HTTP error 500", badReply},
      {"redirect",
       RawHttpServer::Reply(
           RawHttpServer::Response(301, "text/html", "", "Location: http://example.com/\r\n")),
       false, "not followed", badReply},
      {"truncated JSON",
       RawHttpServer::Reply("HTTP/1.1 200 OK\r\nContent-Length: 900\r\n\r\n{\"RankInfoList\":["), false,
       "closed", badReply},
      {"50 MB body", RawHttpServer::Flood(50u << 20, false), false, "larger than", badReply},
      {"HTML page", RawHttpServer::Reply(RawHttpServer::Response(200, "text/html", "<html>portal</html>")),
       true, "", badReply},
      {"100 rows of 10,000-character names",
       RawHttpServer::Reply(RawHttpServer::Response(200, "application/json", rows)), true, "",
       "No scores to show yet"},
  };
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.what);
    RawHttpServer server(c.behaviour);
    Open(server.Url(""));
    ASSERT_TRUE(vorna::test::StepUntil(*h_, [&] { return !services_->http().HasPending(); }));
    h_->Step(2);
    const auto lines = LinesAbout(server.Port());
    if (c.forwarded) {
      EXPECT_TRUE(lines.empty()) << lines.front();
      ASSERT_EQ(spy_->Count(EVENT::HTTP_QUERY_RECORD_RESPOND), 1);
    } else {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_THAT(lines[0], HasSubstr(c.mentions));
      EXPECT_EQ(spy_->Count(EVENT::HTTP_QUERY_RECORD_RESPOND), 0);
    }
    // The player is told what happened, in words of their own, not shown an empty board.
    EXPECT_EQ(NoteText(), c.note);
    h_->StepSeconds(1);
    EXPECT_EQ(h_->engine().WhyAwake(), "");
    TearDown();
  }
}

TEST_F(HostileLeaderboardTest, PasswordInTheAddressNeverReachesTheLog) {
  RawHttpServer server(RawHttpServer::Reply(RawHttpServer::Response(503, "text/plain", "down")));
  Open("http://player:hunter2@127.0.0.1:" + std::to_string(server.Port()));
  ASSERT_TRUE(vorna::test::StepUntil(*h_, [&] { return !services_->http().HasPending(); }));
  h_->Step(2);
  ASSERT_EQ(LinesAbout(server.Port()).size(), 1u);
  for (const auto& line : h_->log().Texts()) {
    EXPECT_THAT(line, Not(HasSubstr("hunter2")));
    EXPECT_THAT(line, Not(HasSubstr("player:")));
  }
  // The server did get the credentials: they were meant for it.
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_THAT(server.Requests()[0], HasSubstr("Authorization: Basic "));
}

}  // namespace
