// A platform brings its own HTTP transport: the leaderboard client posts through whatever the
// online services were given, and a request's handle lets its transport go when it is dropped.
#include "platform/net/HttpTransport.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "online/OnlineServices.h"
#include "online/OnlineTestSupport.h"
#include "online/SRecordManager.h"
#include "platform/device/FixedDeviceId.h"

using testing::ElementsAre;
using testing::Pair;
using vorna::test::EventSpy;
using vorna::test::Harness;
using EVENT = SEventManager::EVENT;

namespace {

// A transport in memory: it keeps what was posted and ends an exchange when the test answers it.
class MemoryTransport : public vorna::HttpTransport {
 public:
  struct Post {
    std::string url;
    vorna::FormFields fields;
  };
  vorna::HttpRequest PostForm(std::string_view url, const vorna::FormFields& fields) override {
    posts.push_back({std::string(url), fields});
    auto state = std::make_unique<vorna::HttpRequest::State>();
    state->transport = this;
    live_[posts.size() - 1] = state.get();
    return vorna::HttpRequest(std::move(state));
  }
  // Ends post `n` with a reply at the next Poll.
  void Answer(std::size_t n, vorna::HttpResult result) { answers_[n] = std::move(result); }
  void Poll() override {
    auto answers = std::move(answers_);
    answers_.clear();
    for (auto& [n, result] : answers) {
      auto it = live_.find(n);
      if (it == live_.end()) continue;
      it->second->done = true;
      it->second->result = std::move(result);
      if (auto done = std::move(it->second->onComplete)) done();
    }
  }
  bool HasPending() const override {
    for (const auto& [n, state] : live_)
      if (!state->done) return true;
    return false;
  }

  std::vector<Post> posts;
  std::vector<std::size_t> forgotten;

 protected:
  void Forget(vorna::HttpRequest::State& state) override {
    for (auto it = live_.begin(); it != live_.end(); ++it)
      if (it->second == &state) {
        forgotten.push_back(it->first);
        live_.erase(it);
        return;
      }
  }

 private:
  std::map<std::size_t, vorna::HttpRequest::State*> live_;
  std::map<std::size_t, vorna::HttpResult> answers_;
};

class OwnTransportTest : public testing::Test {
 protected:
  void SetUp() override {
    SEventManager::Reset();
    spy = std::make_unique<EventSpy>(std::vector<EVENT>{EVENT::HTTP_QUERY_RECORD_RESPOND});
    h = std::make_unique<Harness>();
    auto owned = std::make_unique<MemoryTransport>();
    transport = owned.get();
    OnlineSettings settings;
    settings.leaderboardUrl = "https://board.example";
    settings.deviceId = std::make_unique<vorna::FixedDeviceId>("device-7");
    settings.http = std::move(owned);
    services = std::make_unique<OnlineServices>(h->engine(), std::move(settings));
    h->Step();
  }
  void TearDown() override {
    services.reset();
    h.reset();
    spy.reset();
    SEventManager::Reset();
  }

  std::unique_ptr<EventSpy> spy;
  std::unique_ptr<Harness> h;
  MemoryTransport* transport = nullptr;
  std::unique_ptr<OnlineServices> services;
};

}  // namespace

TEST_F(OwnTransportTest, TheLeaderboardPostsThroughItAndHearsItsReply) {
  EXPECT_EQ(&services->http(), transport);
  SRecordManager::Instance()->QueryRecord("Total", 1, 100);
  h->Step(2);
  ASSERT_EQ(transport->posts.size(), 1u);
  EXPECT_EQ(transport->posts[0].url, "https://board.example/QueryRecord");
  EXPECT_THAT(
      transport->posts[0].fields,
      ElementsAre(Pair("gameType", testing::_), Pair("deviceID", "device-7"), Pair("rankType", "Total"),
                  Pair("queryStartIndex", "1"), Pair("queryCount", "100")));
  EXPECT_TRUE(services->http().HasPending());
  EXPECT_TRUE(spy->heard.empty());

  transport->Answer(0, vorna::HttpResult{false, false, 200, "", "rows"});
  h->Step(2);  // polled from the services' frame hook; the task resumes and ends
  ASSERT_EQ(spy->heard.size(), 1u);
  EXPECT_THAT(spy->heard[0].texts, ElementsAre("rows"));
  EXPECT_THAT(transport->forgotten, ElementsAre(0u));  // the finished task let its request go
}

TEST_F(OwnTransportTest, AnExchangeCutShortByTheEndOfItsTaskIsForgottenAndNeverReported) {
  SRecordManager::Instance()->QueryRecord("Total", 1, 100);
  h->Step(2);
  ASSERT_EQ(transport->posts.size(), 1u);
  h->engine().DestroyNow(services->recordObject());  // ends the leaderboard client's tasks
  EXPECT_THAT(transport->forgotten, ElementsAre(0u));
  EXPECT_FALSE(transport->HasPending());
  transport->Answer(0, vorna::HttpResult{false, false, 200, "", "late"});
  h->Step(2);
  EXPECT_TRUE(spy->heard.empty());
}
