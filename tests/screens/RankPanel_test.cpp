/*
 * Runs the rank panel inside the real scene and checks what it shows for each kind of reply. A
 * reply can come from a loopback HTTP server through the online services, which takes some frames,
 * or be fired straight onto the event bus, where the panel has handled it by the time the call
 * returns. A test usually sets the server's answer first, then fires UI_ACTIVE_RANK, which both
 * shows the panel and sends the query. The bus and the player data outlive a scene, so they are
 * torn down between tests and between the rounds of a loop that opens the scene again.
 */
#include "screens/SUIPanelRank.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "flow/SAudioManager.h"
#include "flow/SPlayerData.h"
#include "online/OnlineServices.h"
#include "online/OnlineTestSupport.h"
#include "platform/device/FixedDeviceId.h"
#include "platform/engine/Image.h"
#include "platform/engine/SceneObject.h"
#include "platform/net/LocalHttpServer.h"
#include "platform/prefs/MemoryPreferenceStore.h"
#include "platform/share/ShareTestSupport.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIRect.h"
#include "platform/ui/UIScrollView.h"
#include "platform/ui/UIText.h"
#include "scenes/Scenes.h"
#include "support/Harness.h"

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;
using vorna::LogLevel;
using vorna::PointerPhase;
using vorna::SceneObject;
using vorna::test::Harness;
using EVENT = SEventManager::EVENT;
using json = nlohmann::json;

namespace {

// A leaderboard on 127.0.0.1 that answers every post with the reply the test set, and keeps what it
// was sent.
class FakeLeaderboard {
 public:
  // Both paths share one handler, registered before the server starts. It runs off the test's
  // thread, so everything it shares with the test is touched under mutex_.
  FakeLeaderboard() {
    for (const char* path : {"/QueryRecord", "/CommitRecord"})
      server.server.Post(path, [this](const httplib::Request& req, httplib::Response& res) {
        // The delay is copied out so the sleep happens after the lock is released. Otherwise
        // Posts() would block the test for the whole delay, and a query still waiting for its
        // reply could not be observed.
        int wait = 0;
        {
          std::lock_guard lock(mutex_);
          // Recorded before the delay, so a post counts as soon as it arrives, not when its reply
          // goes out.
          posts_.push_back({req.path, req.body});
          // Status and body are fixed on arrival: an Call to Answer made during the sleep affects
          // later posts, not this one.
          res.status = status;
          res.set_content(reply, "application/json");
          wait = delayMs;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(wait));
      });
    server.Start();
  }
  // Members are destroyed in reverse order, so posts_ and mutex_ would go before the server does.
  // Stopping it here, in the body, comes before any of them is gone.
  ~FakeLeaderboard() { server.Stop(); }

  struct Post {
    std::string path, body;
  };
  // Returns a copy, so the caller can walk it while the server thread goes on appending.
  std::vector<Post> Posts() {
    std::lock_guard lock(mutex_);
    return posts_;
  }
  // Sets the answer for posts that arrive from now on, and it stays until the next call. With
  // afterMs above zero the reply is held back that long, which keeps a query in flight while the
  // test acts.
  void Answer(int code, std::string body, int afterMs = 0) {
    std::lock_guard lock(mutex_);
    status = code;
    reply = std::move(body);
    delayMs = afterMs;
  }

  vorna::test::LocalHttpServer server;

 private:
  std::mutex mutex_;
  // Until a test says otherwise the server fails, so the client fires nothing and the replies a test
  // hands to the bus itself are the only ones the panel sees.
  int status = 503;
  std::string reply = "not ready";
  // Milliseconds to hold each reply back; guarded by mutex_ together with status and reply.
  int delayMs = 0;
  std::vector<Post> posts_;
};

// A reply of `n` rows: ranks from 1, names "0", "1", ..., scores counting down from 10000.
std::string Ranking(int n) {
  // Starts as an array rather than a null value, so Ranking(0) gives a well-formed ranking with an
  // empty list, not a malformed reply.
  json list = json::array();
  for (int i = 0; i < n; ++i)
    list.push_back({{"PlayerRank", i + 1}, {"PlayerName", std::to_string(i)}, {"PlayerScore", 10000 - i}});
  return json{{"RankInfoList", list}}.dump();
}

// The real scene ("Start" unless told) with its rank panel, the run's online services talking to a
// fake leaderboard, and preferences in memory.
class RankPanelTest : public testing::Test {
 protected:
  void SetUp() override { SEventManager::Reset(); }
  // The services were built on the harness's engine, so they go before it. The player data and the
  // bus follow once the scene's objects are gone. Tests that call Open in a loop repeat these
  // steps by hand between rounds.
  void TearDown() override {
    services_.reset();
    h_.reset();
    SPlayerData::DestroyInstance();
    SEventManager::Reset();
  }

  // Builds things in the order they lean on each other: player data, engine, online services on
  // that engine, then the scene, followed by one frame. Tests that read pixels pass the Software
  // backend.
  void Open(const char* scene = "Start", int w = 540, int hgt = 960,
            Harness::Backend backend = Harness::Backend::Null) {
    SPlayerData::CreateInstance(std::make_shared<vorna::MemoryPreferenceStore>());
    h_ = std::make_unique<Harness>(w, hgt, backend);
    OnlineSettings settings;
    settings.leaderboardUrl = board_.server.Url("");
    settings.dataDir = folder_.Path();
    settings.deviceId = std::make_unique<vorna::FixedDeviceId>("device-7");
    services_ = std::make_unique<OnlineServices>(h_->engine(), std::move(settings));
    vorna::RegisterScenes(h_->engine());
    h_->engine().LoadSceneNow(scene);
    h_->Step();
  }

  Harness& h() { return *h_; }
  vorna::Engine& engine() { return h_->engine(); }
  // Looked up afresh on each call, as are the nodes below it, because loading a scene again
  // replaces the objects and a kept pointer would dangle.
  SceneObject* Canvas() { return engine().FindActive("Canvas"); }
  SceneObject* Root() { return Canvas()->FindChild("Panel_Rank"); }
  SceneObject* Content() { return Root()->Find("Scroll View/Viewport/Content"); }
  bool Shown() { return Root()->activeSelf(); }
  // Click sounds playing now (each one-shot lives on a root object of its own while it sounds).
  int ClickSounds() {
    int n = 0;
    // A root already marked destroyed may still be in the list, so it is left out; the condition
    // adds 0 or 1 per root.
    for (const auto& root : engine().roots())
      n += !root->IsDestroyed() && root->name() == "Audio:Button_Click";
    return n;
  }

  // The rows under the content node, each as its name and its three texts.
  std::vector<std::vector<std::string>> Rows() {
    // Rows come in child order, which is the order shown. Each child is used without a null check,
    // so a row must have all three texts.
    std::vector<std::vector<std::string>> out;
    for (SceneObject* row : Content()->Children()) {
      std::vector<std::string> r{row->name()};
      for (const char* child : {"Text_Rank", "Text_Nickname", "Text_Score"})
        r.push_back(row->FindChild(child)->GetComponent<vorna::UIText>()->text());
      out.push_back(std::move(r));
    }
    return out;
  }

  // Puts a reply on the bus without any HTTP. The handlers run inside the call, so a test can read
  // Rows() on the next line without stepping a frame.
  void Reply(const std::string& body) { SEventManager::FireEvent(EVENT::HTTP_QUERY_RECORD_RESPOND, {body}); }

  // A press and release on the object's centre through the pointer path, a frame after each.
  void Tap(SceneObject* obj) {
    auto rect = obj->GetComponent<vorna::UIRect>()->ScreenRect();
    ASSERT_TRUE(rect.has_value()) << obj->Path() << " is not on screen";
    const vorna::Vec2 c{rect->x + rect->w / 2, rect->y + rect->h / 2};
    engine().PushPointer({PointerPhase::Down, 0, c});
    h().Step();
    engine().PushPointer({PointerPhase::Up, 0, c});
    h().Step();
  }

  // Steps frames until the fake leaderboard has answered `posts` posts and the replies are in.
  bool WaitForPosts(std::size_t posts) {
    // The count is the total since the fake leaderboard was made, so a second query waits for 2,
    // not 1. A recorded post only shows that the request arrived; the second wait, for no running
    // tasks, is what lets the reply reach the panel.
    return vorna::test::StepUntil(h(), [&] { return board_.Posts().size() >= posts; }) &&
           vorna::test::StepUntil(h(), [&] { return engine().TaskCount() == 0; });
  }

  // Pixels inside the object's rectangle drawn in the dim text colour of the game's look.
  int DimTextPixels(SceneObject* obj, int w, int hgt) {
    // Returns -1 when the screen or the rectangle can't be read, to keep that apart from a true
    // count of zero.
    vorna::ImageRGB img;
    if (!h().renderer().ReadPixels({0, 0, w, hgt}, img)) return -1;
    auto rect = obj->GetComponent<vorna::UIRect>()->ScreenRect();
    if (!rect) return -1;
    const int want[3] = {158, 168, 204};  // ui::palette::kTextDim as bytes
    int n = 0;
    // The rectangle may reach past the screen, so both ranges are clamped to the image before they
    // are used as indices.
    for (int y = std::max(0, static_cast<int>(rect->y));
         y < std::min(hgt, static_cast<int>(rect->y + rect->h)); ++y)
      for (int x = std::max(0, static_cast<int>(rect->x));
           x < std::min(w, static_cast<int>(rect->x + rect->w)); ++x) {
        // Rows are packed at three bytes a pixel: with w = 1080, pixel (10, 2) starts at byte (2 *
        // 1080 + 10) * 3 = 6510.
        const std::uint8_t* p = &img.rgb[(static_cast<std::size_t>(y) * w + x) * 3];
        // Each channel may be off by up to 11, so red passes from 147 to 169. That takes in the
        // body of the letters, while edge pixels blended well into the background drop out.
        n += std::abs(p[0] - want[0]) < 12 && std::abs(p[1] - want[1]) < 12 && std::abs(p[2] - want[2]) < 12;
      }
    return n;
  }

  // Writes the screen to a PNG under the system's temp folder.
  void Shoot(const char* name, int w, int hgt) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "vornaline_screens";
    std::filesystem::create_directories(dir);
    vorna::ImageRGB img;
    ASSERT_TRUE(h().renderer().ReadPixels({0, 0, w, hgt}, img));
    // The name carries the size, as in rank_empty_1080x1920.png, so runs at several sizes don't
    // overwrite each other.
    ASSERT_TRUE(vorna::SavePng(img, (dir / fmt::format("rank_{0}_{1}x{2}.png", name, w, hgt)).string()));
  }

  // Declared ahead of the harness and the services, so the server and the data folder are
  // destroyed after the things that use them.
  FakeLeaderboard board_;
  vorna::test::TempFolder folder_;
  std::unique_ptr<Harness> h_;
  std::unique_ptr<OnlineServices> services_;
};

// --- Showing, closing and asking the server -----------------------------------------------------

TEST_F(RankPanelTest, StartsHiddenAndEmptyInBothScenes) {
  for (const char* scene : {"Start", "Game"}) {
    SCOPED_TRACE(scene);
    Open(scene);
    ASSERT_NE(Root(), nullptr);
    EXPECT_FALSE(Shown());
    EXPECT_EQ(Content()->ChildCount(), 0u);
    // Logged once per load although the panel is hidden: it sets itself up with the scene, not on
    // first showing.
    EXPECT_EQ(h().log().Count("UIPanelRank -> RefreshUIInfo"), 1);
    services_.reset();
    h_.reset();
    SPlayerData::DestroyInstance();
    SEventManager::Reset();
  }
}

TEST_F(RankPanelTest, ShowingAsksTheServerForTheTopHundredAndShowsTheReplyInOrder) {
  Open();
  // Ranks out of order on purpose: the panel neither sorts nor renumbers.
  board_.Answer(200, R"({"RankInfoList":[
      {"PlayerRank":2,"PlayerName":"李小龙","PlayerScore":900,"Extra":true},
      {"PlayerRank":1,"PlayerName":"Aiko","PlayerScore":"1200"}],"Other":1})");
  // The answer is already set at this point, because firing the event sends the query.
  SEventManager::FireEvent(EVENT::UI_ACTIVE_RANK);
  EXPECT_TRUE(Shown());
  ASSERT_TRUE(WaitForPosts(1));

  const auto posts = board_.Posts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].path, "/QueryRecord");
  // Compared as one literal string, so the order of the fields and the start index of 1 are
  // checked along with the values.
  EXPECT_EQ(posts[0].body,
            "gameType=Vornaline&deviceID=device-7&rankType=Total&queryStartIndex=1&queryCount=100");
  // Row names follow the position in the reply, not the rank: the entry ranked 2 came first and
  // becomes Text_Object_0. The score sent as a string shows just like the one sent as a number.
  EXPECT_THAT(Rows(), ElementsAre(ElementsAre("Text_Object_0", "2", "李小龙", "900"),
                                  ElementsAre("Text_Object_1", "1", "Aiko", "1200")));
  EXPECT_THAT(h().log().Texts(), testing::IsSupersetOf({"UIPanelRank -> EventCallBackActiveRankUI",
                                                        "UIPanelRank -> EventCallBackRankData"}));
  // The unknown keys "Extra" and "Other" are passed over without an error.
  EXPECT_TRUE(h().log().Texts(LogLevel::Error).empty());
}

TEST_F(RankPanelTest, CloseHidesThroughThePointerAndKeepsTheRows) {
  Open();
  SEventManager::FireEvent(EVENT::UI_ACTIVE_RANK);
  Reply(Ranking(3));
  // Drops the lines logged by opening and filling, so the checks below see just those from the
  // close.
  h().log().Clear();
  Tap(Root()->FindChild("Button_Close"));
  EXPECT_FALSE(Shown());
  EXPECT_EQ(h().log().Count("UIPanelRank -> onClickButtonClose"), 1);
  EXPECT_EQ(Content()->ChildCount(), 3u);
  EXPECT_EQ(ClickSounds(), 1);
}

TEST_F(RankPanelTest, ReopeningWhileTheServerFailsKeepsTheLastGoodReply) {
  Open();
  board_.Answer(200, Ranking(2));
  SEventManager::FireEvent(EVENT::UI_ACTIVE_RANK);
  ASSERT_TRUE(WaitForPosts(1));
  ASSERT_EQ(Rows().size(), 2u);

  // Calls the button directly, with no pointer and no frame stepped; the test of closing covers
  // the pointer path.
  Root()->FindChild("Button_Close")->GetComponent<vorna::UIButton>()->Click();
  // The body is a valid ranking of seven, so this shows that the status decides: if the body were
  // read in spite of the 500, seven rows would replace the two.
  board_.Answer(500, Ranking(7));
  SEventManager::FireEvent(EVENT::UI_ACTIVE_RANK);
  ASSERT_TRUE(WaitForPosts(2));
  EXPECT_TRUE(Shown());
  EXPECT_THAT(Rows(), ElementsAre(ElementsAre("Text_Object_0", "1", "0", "10000"),
                                  ElementsAre("Text_Object_1", "2", "1", "9999")));
}

// --- What the list says while it has no rows ------------------------------------------------------

TEST_F(RankPanelTest, TheNoteSaysLoadingThenWhatTheQueryCameTo) {
  struct Case {
    const char* what;
    int status;
    std::string reply;
    const char* after;
    std::size_t rows;
  };
  // A 200 that can't be read as a ranking counts as a bad reply, like 404 and 500, while 502 and
  // 503 count as no answer. The note gets its "no scores" text even when three rows arrive, since
  // the rows are drawn over it.
  const Case cases[] = {
      {"a ranking", 200, Ranking(3), "No scores to show yet", 3},
      {"an empty ranking", 200, Ranking(0), "No scores to show yet", 0},
      {"a server error", 500, "oops", "The leaderboard sent a bad reply", 0},
      {"not found", 404, "missing", "The leaderboard sent a bad reply", 0},
      {"a reply that is no ranking", 200, "<html>portal</html>", "The leaderboard sent a bad reply", 0},
      {"a gateway with no leaderboard behind it", 502, "bad gateway", "The leaderboard isn't answering", 0},
      {"too busy", 503, "later", "The leaderboard isn't answering", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open();
    SceneObject* note = Root()->Find("Scroll View/Viewport/Text_Empty");
    auto* text = note->GetComponent<vorna::UIText>();
    // Slow enough that the frame after the query surely has no answer yet.
    board_.Answer(c.status, c.reply, 300);
    SEventManager::FireEvent(EVENT::UI_ACTIVE_RANK);
    h().Step();
    EXPECT_EQ(text->text(), "Loading\u2026");
    ASSERT_TRUE(WaitForPosts(1));
    EXPECT_EQ(text->text(), c.after);
    EXPECT_EQ(Rows().size(), c.rows);
    // Asking again says loading again, whatever the last answer was.
    SEventManager::FireEvent(EVENT::UI_ACTIVE_RANK);
    h().Step();
    EXPECT_EQ(text->text(), "Loading\u2026");
    ASSERT_TRUE(WaitForPosts(2));
    EXPECT_EQ(text->text(), c.after);
    services_.reset();
    h_.reset();
    SPlayerData::DestroyInstance();
    SEventManager::Reset();
  }
}

TEST_F(RankPanelTest, ReopeningWhileTheQueryIsOutSendsNoSecondOne) {
  Open();
  board_.Answer(200, Ranking(5), 400);
  SEventManager::FireEvent(EVENT::UI_ACTIVE_RANK);
  // Waits for the post to be recorded, which happens before the 400 ms delay, so the loop below
  // starts with the query still out.
  ASSERT_TRUE(vorna::test::StepUntil(h(), [&] { return board_.Posts().size() == 1; }));
  // Closed and opened again through the pointer before the slow reply is in, twice.
  for (int i = 0; i < 2; ++i) {
    Tap(Root()->FindChild("Button_Close"));
    ASSERT_FALSE(Shown());
    h().StepSeconds(0.3);
    SEventManager::FireEvent(EVENT::UI_ACTIVE_RANK);
    h().Step();
    EXPECT_EQ(Root()->Find("Scroll View/Viewport/Text_Empty")->GetComponent<vorna::UIText>()->text(),
              "Loading\u2026");
  }
  ASSERT_TRUE(vorna::test::StepUntil(h(), [&] { return Rows().size() == 5; }));
  // Goes on for a while after the rows are in, so that a second query, had one been sent, would
  // have time to turn up in the count.
  h().StepSeconds(0.5);
  EXPECT_EQ(board_.Posts().size(), 1u) << "one query in flight at a time";
  EXPECT_EQ(h().log().Count("UIPanelRank -> EventCallBackRankData"), 1);

  // Once it is in, showing the list asks again.
  SEventManager::FireEvent(EVENT::UI_ACTIVE_RANK);
  ASSERT_TRUE(WaitForPosts(2));
  EXPECT_EQ(board_.Posts().size(), 2u);
}

TEST_F(RankPanelTest, AnUnreachableServerIsSaidOnScreenWhenNoRowsCoverTheNote) {
  Open("Start", 1080, 1920, Harness::Backend::Software);
  // Nothing listens at the address: the query fails to connect.
  services_.reset();
  // The scene and its panel stay as Open made them; the services alone are replaced, with the same
  // folder and device but an address that refuses connections.
  OnlineSettings settings;
  settings.leaderboardUrl = "http://127.0.0.1:" + std::to_string(vorna::test::ClosedLocalPort());
  settings.dataDir = folder_.Path();
  settings.deviceId = std::make_unique<vorna::FixedDeviceId>("device-7");
  services_ = std::make_unique<OnlineServices>(h().engine(), std::move(settings));
  vorna::LogCapture log;
  SEventManager::FireEvent(EVENT::UI_ACTIVE_RANK);
  // WaitForPosts can't serve here, as the fake leaderboard gets no post. The panel's own log line
  // tells when the failure has reached it.
  ASSERT_TRUE(
      vorna::test::StepUntil(h(), [&] { return log.Count("UIPanelRank -> EventCallBackRankFailed") == 1; }));
  // One more frame, so the changed text is drawn before its pixels are counted.
  h().Step();
  SceneObject* note = Root()->Find("Scroll View/Viewport/Text_Empty");
  EXPECT_EQ(note->GetComponent<vorna::UIText>()->text(), "Couldn't reach the leaderboard");
  EXPECT_GT(DimTextPixels(note, 1080, 1920), 500) << "the note is drawn";
  EXPECT_TRUE(Rows().empty());
  Shoot("unreachable", 1080, 1920);
}

TEST_F(RankPanelTest, LongNamesAndTenDigitScoresNeverOverlapAtEverySize) {
  struct Size {
    int w, h;
  };
  // Wide Latin letters, Chinese and Korean text, and a name of 10000 letters that can't fit at any
  // of the sizes.
  const std::string names[] = {"WWWWWWWWWW", "玩家一二三四五六七八", "한국어닉네임테스트입니",
                               std::string(10000, 'W'), "MMMMMMMMMM"};
  for (Size size : {Size{1080, 1920}, Size{1125, 2436}, Size{1536, 2048}}) {
    SCOPED_TRACE(testing::Message() << size.w << "x" << size.h);
    Open("Start", size.w, size.h, Harness::Backend::Software);
    SEventManager::FireEvent(EVENT::UI_ACTIVE_RANK);
    h().Step();
    json list = json::array();
    // Ranks run from 96 to 100, so two- and three-digit ranks both occur, and scores count down
    // from the largest 32-bit value, 2147483647 to 2147483643.
    for (int i = 0; i < 5; ++i)
      list.push_back({{"PlayerRank", 96 + i}, {"PlayerName", names[i]}, {"PlayerScore", 2147483647 - i}});
    Reply(json{{"RankInfoList", list}}.dump());
    h().Step(2);
    vorna::ImageRGB img;
    ASSERT_TRUE(h().renderer().ReadPixels({0, 0, size.w, size.h}, img));
    ASSERT_TRUE(vorna::SavePng(img, (std::filesystem::temp_directory_path() / "vornaline_screens" /
                                     fmt::format("rank_long_{0}x{1}.png", size.w, size.h))
                                        .string()));
    for (int i = 0; i < 5; ++i) {
      SCOPED_TRACE(i);
      SceneObject* row = Content()->FindChild(fmt::format("Text_Object_{0}", i));
      auto nameRect = row->FindChild("Text_Nickname")->GetComponent<vorna::UIRect>()->ScreenRect();
      auto scoreRect = row->FindChild("Text_Score")->GetComponent<vorna::UIRect>()->ScreenRect();
      ASSERT_TRUE(nameRect && scoreRect);
      // Right of the name's left edge, the name is the only light ink and the score the only gold.
      int lastLight = -1, firstGold = size.w, golds = 0;
      // Scans from the name's left edge to the right edge of the screen, not just its box, so ink
      // that spills out of the box is seen too.
      for (int y = static_cast<int>(nameRect->y); y < static_cast<int>(nameRect->y + nameRect->h); ++y)
        for (int x = static_cast<int>(nameRect->x); x < size.w; ++x) {
          const std::uint8_t* p = &img.rgb[(static_cast<std::size_t>(y) * img.width + x) * 3];
          if (p[0] > 200 && p[1] > 200 && p[2] > 200) lastLight = std::max(lastLight, x);
          // Light needs blue above 200 and gold needs it below 110, so no pixel counts as both.
          // The comma keeps the position and the count under the same condition.
          if (p[0] > 200 && p[1] > 150 && p[2] < 110) firstGold = std::min(firstGold, x), ++golds;
        }
      EXPECT_GT(lastLight, nameRect->x + nameRect->w / 2) << "the name shows";
      EXPECT_GT(golds, 200) << "the score shows";
      // If no gold is found firstGold stays at the screen width, and this would hold by itself;
      // the count of golds above rules that out.
      EXPECT_LT(lastLight, firstGold) << "name and score overlap";
      EXPECT_LE(lastLight, nameRect->x + nameRect->w);
      EXPECT_GE(firstGold, scoreRect->x);
      EXPECT_EQ(row->FindChild("Text_Score")->GetComponent<vorna::UIText>()->shownText(),
                std::to_string(2147483647 - i));
    }
    services_.reset();
    h_.reset();
    SPlayerData::DestroyInstance();
    SEventManager::Reset();
  }
}

// --- Building the rows from a reply --------------------------------------------------------------

TEST_F(RankPanelTest, AReplyOfHundredAndFiftyEntriesShowsTheFirstHundred) {
  Open();
  SEventManager::FireEvent(EVENT::UI_ACTIVE_RANK);
  Reply(Ranking(150));
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 100u);
  // Names are the entries' indices, so this shows that entries 0 to 99 were kept in order and 100
  // to 149 dropped.
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(rows[i][0], fmt::format("Text_Object_{0}", i));
    EXPECT_EQ(rows[i][2], std::to_string(i));
  }
  for (SceneObject* row : Content()->Children()) EXPECT_EQ(row->localScale(), vorna::Vec3(1, 1, 1));
}

TEST_F(RankPanelTest, EveryReplyReplacesTheRowsAtOnce) {
  Open();
  SEventManager::FireEvent(EVENT::UI_ACTIVE_RANK);
  Reply(Ranking(5));
  // Handles rather than pointers: a handle gives null once its object is gone, where a plain
  // pointer would dangle.
  std::vector<vorna::Handle<SceneObject>> old;
  for (SceneObject* row : Content()->Children()) old.push_back(row->handle());
  Reply(Ranking(2));
  // Gone within the handler, not at the end of the frame: no layout sees old and new rows together.
  for (auto& row : old) EXPECT_EQ(row.get(), nullptr);
  EXPECT_EQ(Rows().size(), 2u);
  Reply(R"({"RankInfoList":[]})");
  EXPECT_EQ(Content()->ChildCount(), 0u);
}

TEST_F(RankPanelTest, NumbersAndStringsShowTheSameText) {
  struct Case {
    const char* entry;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {R"({"PlayerRank":1,"PlayerName":"Aiko","PlayerScore":1200})", {"1", "Aiko", "1200"}},
      {R"({"PlayerRank":"1","PlayerName":"Aiko","PlayerScore":"1200"})", {"1", "Aiko", "1200"}},
      {R"({"PlayerRank":0,"PlayerName":"玩家123","PlayerScore":0})", {"0", "玩家123", "0"}},
      {R"({"PlayerRank":-3,"PlayerName":"42","PlayerScore":2147483647})", {"-3", "42", "2147483647"}},
      {R"({"PlayerRank":"#1","PlayerName":"","PlayerScore":"1,200"})", {"#1", "", "1,200"}},
  };
  Open();
  SEventManager::FireEvent(EVENT::UI_ACTIVE_RANK);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    // Doubled braces come out of fmt as single ones, so {0} is the one place filled in, with the
    // entry.
    Reply(fmt::format(R"({{"RankInfoList":[{0}]}})", c.entry));
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    // Skips the first element, the row's name, and leaves rank, nickname and score.
    EXPECT_EQ(std::vector<std::string>(rows[0].begin() + 1, rows[0].end()), c.texts);
  }
  EXPECT_TRUE(h().log().Texts(LogLevel::Error).empty());
}

TEST_F(RankPanelTest, AnEntryThatCannotBeShownStopsTheRowsThere) {
  // Each reply has a good row, then the faulty one, then a good row that must never be built.
  struct Case {
    const char* what;
    const char* faulty;
    std::vector<std::string> faultyRow;  // what the placed copy shows: template dashes where unset
  };
  // A row's texts are filled in the order rank, name, score, and the first fault ends it. So with
  // no name the score stays a dash although the entry has one: "2", "-", "-".
  const Case cases[] = {
      {"no score", R"({"PlayerRank":2,"PlayerName":"Bo"})", {"Text_Object_1", "2", "Bo", "-"}},
      {"no name", R"({"PlayerRank":2,"PlayerScore":5})", {"Text_Object_1", "2", "-", "-"}},
      {"null rank",
       R"({"PlayerRank":null,"PlayerName":"Bo","PlayerScore":5})",
       {"Text_Object_1", "-", "-", "-"}},
      {"not an object", R"(17)", {"Text_Object_1", "-", "-", "-"}},
  };
  Open();
  SEventManager::FireEvent(EVENT::UI_ACTIVE_RANK);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new capture for each case, so exactly one error is expected each time rather than a
    // growing total.
    vorna::LogCapture cap;
    Reply(fmt::format(R"({{"RankInfoList":[{{"PlayerRank":1,"PlayerName":"Al","PlayerScore":9}},{0},)"
                      R"({{"PlayerRank":3,"PlayerName":"Cy","PlayerScore":1}}]}})",
                      c.faulty));
    EXPECT_THAT(Rows(),
                ElementsAre(ElementsAre("Text_Object_0", "1", "Al", "9"), ElementsAreArray(c.faultyRow)));
    const auto errors = cap.Texts(LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], testing::StartsWith("ProcessEvent HTTP_QUERY_RECORD_RESPOND Message:"));
  }
}

TEST_F(RankPanelTest, AReplyThatIsNoRankingEmptiesTheListAndTheGameGoesOn) {
  // These fail at different depths: no JSON at all, a root that isn't an object, a missing key, a
  // list of the wrong type, and text cut off in the middle. The object {"a":1} must not be walked
  // as if it were a list.
  const char* replies[] = {"",
                           "not json",
                           "[1,2]",
                           R"({"Rank":[]})",
                           R"({"RankInfoList":{"a":1}})",
                           R"({"RankInfoList":"abc"})",
                           R"({"RankInfoList":[{"PlayerRank":1)"};
  Open();
  SEventManager::FireEvent(EVENT::UI_ACTIVE_RANK);
  for (const char* reply : replies) {
    SCOPED_TRACE(reply);
    // Fills the list first, so finding it empty afterwards is the work of the bad reply and not
    // left over from the round before.
    Reply(Ranking(4));
    ASSERT_EQ(Content()->ChildCount(), 4u);
    vorna::LogCapture cap;
    Reply(reply);
    EXPECT_EQ(Content()->ChildCount(), 0u);
    EXPECT_EQ(cap.CountPrefix("ProcessEvent HTTP_QUERY_RECORD_RESPOND Message:"), 1);
    h().Step(2);
  }
  // The bus and the panel still work.
  Reply(Ranking(1));
  EXPECT_EQ(Rows().size(), 1u);
}

TEST_F(RankPanelTest, AReplyWhileHiddenChangesNothing) {
  Open();
  SEventManager::FireEvent(EVENT::UI_ACTIVE_RANK);
  Reply(Ranking(3));
  Root()->FindChild("Button_Close")->GetComponent<vorna::UIButton>()->Click();
  ASSERT_FALSE(Shown());
  vorna::LogCapture cap;
  Reply(Ranking(8));
  Reply("not json");
  EXPECT_EQ(Rows().size(), 3u);
  EXPECT_TRUE(cap.Texts(LogLevel::Error).empty());
  // The handler still runs and logs both replies. It leaves the rows alone, and the malformed one
  // raises no error while the panel is hidden.
  EXPECT_EQ(cap.Count("UIPanelRank -> EventCallBackRankData"), 2);
}

// --- Lifetime ----------------------------------------------------------------------------------

TEST_F(RankPanelTest, ItsShowHandlerOutlivesSceneBoundCallbacksAndGoesWithTheScene) {
  Open();
  // Other listeners may share this event, so later counts are compared with this one instead of a
  // fixed number.
  const std::size_t withPanel = SEventManager::CallbackCount(EVENT::UI_ACTIVE_RANK);
  SEventManager::DestroyAllSceneEvent();
  EXPECT_EQ(SEventManager::CallbackCount(EVENT::UI_ACTIVE_RANK), withPanel);
  EXPECT_EQ(SEventManager::CallbackCount(EVENT::HTTP_QUERY_RECORD_RESPOND), 1u);
  SEventManager::FireEvent(EVENT::UI_ACTIVE_RANK);
  EXPECT_TRUE(Shown());

  // A new visit to the scene: the old panel is gone from the bus, the new one starts empty.
  engine().LoadSceneNow("Start");
  h().Step();
  // The same count as before means the old panel's handler went as the new one's came; a handler
  // left behind would make it higher.
  EXPECT_EQ(SEventManager::CallbackCount(EVENT::UI_ACTIVE_RANK), withPanel);
  EXPECT_FALSE(Shown());
  SEventManager::FireEvent(EVENT::UI_ACTIVE_RANK);
  Reply(Ranking(2));
  EXPECT_EQ(Rows().size(), 2u);
}

// --- Look ---------------------------------------------------------------------------------------

// Draws the panel with a full list on a phone-sized screen and a taller one, and writes PNGs for a
// person to look at. The checks make sure the list really is drawn where it should be.
TEST_F(RankPanelTest, ScreenshotsOfAFullList) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "vornaline_screens";
  std::filesystem::create_directories(dir);
  struct Size {
    int w, h;
  };
  for (Size size : {Size{1080, 1920}, Size{1125, 2436}}) {
    SCOPED_TRACE(size.h);
    Open("Start", size.w, size.h, Harness::Backend::Software);
    SEventManager::FireEvent(EVENT::UI_ACTIVE_RANK);
    h().Step();
    Shoot("empty", size.w, size.h);
    // The empty-list note shows until a row lies over it; one row is enough to cover it.
    SceneObject* note = Root()->Find("Scroll View/Viewport/Text_Empty");
    EXPECT_GT(DimTextPixels(note, size.w, size.h), 500);
    // The note was counted as visible just above, so the drop after this reply comes from the row
    // covering it.
    Reply(Ranking(1));
    h().Step();
    EXPECT_LT(DimTextPixels(note, size.w, size.h), 50);
    json list = json::array();
    const char* names[] = {"Aiko",  "李小龙",     "Marco", "玩家一二三四五六七八",
                           "Nadia", "WWWWWWWWWW", "鈴木",  "Player9"};
    // The eight names repeat, and scores fall by 731 a row from 98765 to 98765 - 99 * 731 = 26396,
    // so every score has five digits.
    for (int i = 0; i < 100; ++i)
      list.push_back({{"PlayerRank", i + 1}, {"PlayerName", names[i % 8]}, {"PlayerScore", 98765 - i * 731}});
    Reply(json{{"RankInfoList", list}}.dump());
    h().Step(2);
    vorna::ImageRGB img;
    ASSERT_TRUE(h().renderer().ReadPixels({0, 0, size.w, size.h}, img));
    const std::string file = (dir / fmt::format("rank_{0}x{1}.png", size.w, size.h)).string();
    ASSERT_TRUE(vorna::SavePng(img, file));

    // The first row's score is drawn in gold inside its rectangle.
    auto rect = Content()
                    ->FindChild("Text_Object_0")
                    ->FindChild("Text_Score")
                    ->GetComponent<vorna::UIRect>()
                    ->ScreenRect();
    ASSERT_TRUE(rect.has_value());
    int gold = 0;
    for (int y = static_cast<int>(rect->y); y < static_cast<int>(rect->y + rect->h); ++y)
      for (int x = static_cast<int>(rect->x); x < static_cast<int>(rect->x + rect->w); ++x) {
        const std::uint8_t* p = &img.rgb[(static_cast<std::size_t>(y) * img.width + x) * 3];
        if (p[0] > 200 && p[1] > 150 && p[2] < 110) ++gold;
      }
    EXPECT_GT(gold, 200) << file;

    // Scrolled to the end, the last row sits on the bottom of the list.
    auto* scroll = Root()->FindChild("Scroll View")->GetComponent<vorna::UIScrollView>();
    // Far beyond the end on purpose: the view must limit the offset to its maximum.
    scroll->SetScrollOffset(1e6f);
    h().Step();
    // Shows the list is taller than its viewport. Without this, the next check could pass with
    // both offsets at zero and nothing scrolled.
    EXPECT_GT(scroll->maxOffset(), 0);
    EXPECT_EQ(scroll->scrollOffset(), scroll->maxOffset());
    Shoot("end", size.w, size.h);
    auto last = Content()->FindChild("Text_Object_99")->GetComponent<vorna::UIRect>()->ScreenRect();
    auto viewport = Root()->Find("Scroll View/Viewport")->GetComponent<vorna::UIRect>()->ScreenRect();
    ASSERT_TRUE(last && viewport);
    // One pixel of slack allows for rounding. A larger gap would mean the last row is cut off or
    // the list scrolls past its end.
    EXPECT_NEAR(last->y + last->h, viewport->y + viewport->h, 1.0);

    services_.reset();
    h_.reset();
    SPlayerData::DestroyInstance();
    SEventManager::Reset();
  }
}

}  // namespace
