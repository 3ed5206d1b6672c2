/*
 * Plays the nickname dialog as a player would and checks what reaches the screen, the log and a
 * leaderboard server on this machine. Taps and typed text go through the engine to the panel,
 * which either shows a refusal or posts the name and score; the server keeps the posts for the
 * test to read. Requests run in real time, so tests keep stepping frames while they wait. The last
 * test needs no server: it draws the dialog in software and counts coloured pixels.
 */
#include "screens/SUIPanelInputNickname.h"

#include <array>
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
#include "platform/ui/UIInputField.h"
#include "platform/ui/UIRect.h"
#include "platform/ui/UIText.h"
#include "scenes/Scenes.h"
#include "support/GameFixture.h"

using testing::ElementsAre;
using vorna::LogLevel;
using vorna::PointerPhase;
using vorna::SceneObject;
using EVENT = SEventManager::EVENT;
using Panel = SUIPanelInputNickname;

namespace {

// A leaderboard on 127.0.0.1 that keeps every submission it is sent.
class FakeLeaderboard {
 public:
  FakeLeaderboard() {
    server.server.Post("/CommitRecord", [this](const httplib::Request& req, httplib::Response& res) {
      // The server library runs handlers on its own threads while the test reads the list, so both
      // sides take the lock.
      std::lock_guard lock(mutex_);
      // The raw body is kept beside the decoded fields, so that a test can check the encoding as
      // well as the values.
      commits_.push_back({req.body, req.get_param_value("playerName"), req.get_param_value("playerScore")});
      res.set_content("ok", "text/plain");
    });
    server.Start();
  }
  // The lock and the list are declared after the server and so are destroyed before it. Stopping
  // here keeps a late request from reaching them once they are gone.
  ~FakeLeaderboard() { server.Stop(); }

  struct Commit {
    std::string body, playerName, playerScore;
  };
  std::vector<Commit> Commits() {
    // Hands out a copy, which stays unchanged while more requests arrive.
    std::lock_guard lock(mutex_);
    return commits_;
  }

  vorna::test::LocalHttpServer server;

 private:
  std::mutex mutex_;
  std::vector<Commit> commits_;
};

// Drives a panel of a live canvas the way a player does: taps through the pointer path and typing
// through the canvas's text input.
struct Player {
  vorna::test::Harness& h;

  void Tap(SceneObject* obj) {
    auto rect = obj->GetComponent<vorna::UIRect>()->ScreenRect();
    // A failed ASSERT leaves just this function, not the calling test, which goes on and fails at
    // its own checks.
    ASSERT_TRUE(rect.has_value()) << obj->Path() << " is not on screen";
    const vorna::Vec2 c{rect->x + rect->w / 2, rect->y + rect->h / 2};
    // Press and release get a frame each, and the release uses the same point even if the press
    // moved the widget.
    h.engine().PushPointer({PointerPhase::Down, 0, c});
    h.Step();
    h.engine().PushPointer({PointerPhase::Up, 0, c});
    h.Step();
  }
  // Empties the field, focuses it with a tap and types `text` as the keyboard would send it.
  void Type(SceneObject* field, const std::string& text) {
    auto* input = field->GetComponent<vorna::UIInputField>();
    // Typing adds to what is there, so text from an earlier attempt must go first.
    input->SetText("");
    Tap(field);
    ASSERT_TRUE(input->isFocused());
    // With an empty text nothing is sent and the field stays focused and empty. Otherwise the loop
    // runs over a copy of the overlay list, so it holds even if handling the text changes the
    // engine's own list.
    if (!text.empty())
      for (vorna::Overlay* o : std::vector<vorna::Overlay*>(h.engine().overlays())) o->OnTextInput(text);
    h.Step();
  }
  // Steps frames while real time passes, so that a request that was started would reach the server.
  void StepFor(std::chrono::milliseconds wait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < until) {
      h.Step();
      // The short sleep leaves processor time to the threads that carry the request.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
};

// The real "Game" scene with the run's online services talking to a fake leaderboard.
class NicknamePanelTest : public vorna::test::GameFixture {
 protected:
  void SetUp() override {
    // The base class comes first because the services are built on its engine. The server is a
    // member and is already running, so its address can be asked for here.
    GameFixture::SetUp();
    OnlineSettings settings;
    settings.leaderboardUrl = board_.server.Url("");
    settings.dataDir = folder_.Path();
    // A fixed id makes the posted body predictable down to the last character.
    settings.deviceId = std::make_unique<vorna::FixedDeviceId>("device-7");
    services_ = std::make_unique<OnlineServices>(engine(), std::move(settings));
    harness().Step();
  }
  void TearDown() override {
    // The services go before the engine they were built on. The server and the folder are members
    // and outlive both.
    services_.reset();
    GameFixture::TearDown();
  }

  // Looked up afresh on each call, so after a scene load these helpers reach the new panel and not
  // the destroyed one.
  SceneObject* Root() { return engine().FindActive("Canvas")->FindChild("Panel_Input_Nickname"); }
  SceneObject* Field() { return Root()->FindChild("InputField_Nickname"); }
  SceneObject* Tips() { return Root()->FindChild("Text_Error_Tips"); }
  std::string TipsText() { return Tips()->GetComponent<vorna::UIText>()->text(); }
  bool Shown() { return Root()->activeSelf(); }
  void Show() { SEventManager::FireEvent(EVENT::UI_ACTIVE_INPUT_NICKNAME); }
  int ClickSounds() {
    // A playing sound is a root object of that name. The click lasts at most 0.08 s, about five
    // frames at 60 a second, so tests step ten frames before they count the next one.
    int n = 0;
    for (const auto& root : engine().roots())
      n += !root->IsDestroyed() && root->name() == "Audio:Button_Click";
    return n;
  }

  Player player() { return Player{harness()}; }
  FakeLeaderboard board_;
  vorna::test::TempFolder folder_;
  std::unique_ptr<OnlineServices> services_;
};

TEST_F(NicknamePanelTest, StartsHiddenWithoutTipsAndShowsOnItsEvent) {
  EXPECT_FALSE(Shown());
  EXPECT_FALSE(Tips()->activeSelf());
  Show();
  EXPECT_TRUE(Shown());
  EXPECT_FALSE(Tips()->activeSelf());
  EXPECT_EQ(harness().log().Count("SUIPanelInputNickname -> EventCallBackActiveUI"), 1);
}

TEST_F(NicknamePanelTest, ARefusedNicknameShowsItsMessageAndSendsNothing) {
  struct Case {
    const char* typed;
    std::string_view message;
  };
  // "abcdefghij!" breaks both rules and gets the length message, so length is checked first. The
  // six emoji are six code points but twelve UTF-16 units; they are refused for length although
  // the seven letters of "Player1" pass elsewhere, so the limit does not count code points. The
  // Chinese text has eleven characters.
  const Case cases[] = {
      {"", Panel::kCharactersMessage},        {"Player 1", Panel::kCharactersMessage},
      {"abcdefghijk", Panel::kLengthMessage}, {"abcdefghij!", Panel::kLengthMessage},
      {"😀😀😀😀😀😀", Panel::kLengthMessage},      {"一二三四五六七八九十百", Panel::kLengthMessage},
  };
  Show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    player().Type(Field(), c.typed);
    ASSERT_EQ(Field()->GetComponent<vorna::UIInputField>()->text(), c.typed)
        << "the field cut the typing short";
    // Started after the typing, so it holds the lines of the tap alone. The exact list below also
    // shows that no submission was begun.
    vorna::LogCapture cap;
    player().Tap(Root()->FindChild("Button_OK"));
    EXPECT_TRUE(Shown());
    EXPECT_TRUE(Tips()->activeSelf());
    EXPECT_EQ(TipsText(), c.message);
    EXPECT_EQ(cap.Texts(), (std::vector<std::string>{"UIPanelInputNickname -> OnClickButtonOK",
                                                     "SUIPanelInputNickname -> CheckInputNickname"}));
    EXPECT_EQ(ClickSounds(), 1);
    harness().Step(10);  // the click sound ends
  }
  // That nothing is sent can only be shown by waiting long enough for a request to arrive.
  player().StepFor(std::chrono::milliseconds(300));
  EXPECT_TRUE(board_.Commits().empty());
}

TEST_F(NicknamePanelTest, ACorrectedNicknameHidesTheTipsSubmitsTheFinalScoreAndCloses) {
  SPlayerData::Instance().bestScore(500);  // stored before: not what is sent
  game().OnAddScore(37);
  Show();
  // The space is what gets this name refused; the same name without it is accepted below.
  player().Type(Field(), "玩家 Ab1");
  player().Tap(Root()->FindChild("Button_OK"));
  ASSERT_TRUE(Tips()->activeSelf());
  ASSERT_TRUE(Shown());

  player().Type(Field(), "玩家Ab1");
  vorna::LogCapture cap;
  player().Tap(Root()->FindChild("Button_OK"));
  EXPECT_FALSE(Shown());
  EXPECT_FALSE(Tips()->activeSelf());
  EXPECT_EQ(cap.Texts(), (std::vector<std::string>{"UIPanelInputNickname -> OnClickButtonOK",
                                                   "SUIPanelInputNickname -> CheckInputNickname",
                                                   "SUIPanelInputNickname -> CommitRankInfo"}));
  // The panel closes at once, while the post arrives later on another thread.
  ASSERT_TRUE(vorna::test::StepUntil(harness(), [&] { return !board_.Commits().empty(); }));
  player().StepFor(std::chrono::milliseconds(100));  // no second submission follows
  const auto commits = board_.Commits();
  ASSERT_EQ(commits.size(), 1u);
  EXPECT_EQ(commits[0].playerName, "玩家Ab1");
  EXPECT_EQ(commits[0].playerScore, "37");
  // The whole body is compared, so the order of the fields counts too. The name goes out as
  // percent-encoded UTF-8: its first character becomes the three bytes E7 8E A9, and the plain
  // letters stay as they are.
  EXPECT_EQ(commits[0].body,
            "gameType=Vornaline&deviceID=device-7&playerName=%E7%8E%A9%E5%AE%B6Ab1&playerScore=37");
}

TEST_F(NicknamePanelTest, AfterANewBestTheDialogOpensOverTheResultAndTakesTheTaps) {
  // 37 beats this 20, which is what makes the end of the game open the dialog as well as the
  // result.
  SPlayerData::Instance().bestScore(20);
  game().OnAddScore(37);
  game().OnGameOver();
  harness().StepSeconds(2);  // the result's count-up ends
  SceneObject* result = engine().FindActive("Canvas")->FindChild("Panel_Result");
  ASSERT_NE(result, nullptr);
  ASSERT_TRUE(result->activeSelf());
  ASSERT_TRUE(Shown());
  // Later children of the canvas draw above earlier ones and take presses first.
  EXPECT_GT(Root()->SiblingIndex(), result->SiblingIndex());

  player().Type(Field(), "Aiko");
  // The result is active underneath, so this tap also shows that the dialog gets it.
  player().Tap(Root()->FindChild("Button_OK"));
  EXPECT_FALSE(Shown());
  EXPECT_TRUE(result->activeSelf()) << "the result stays up under the dialog";
  ASSERT_TRUE(vorna::test::StepUntil(harness(), [&] { return !board_.Commits().empty(); }));
  EXPECT_EQ(board_.Commits()[0].playerName, "Aiko");
  EXPECT_EQ(board_.Commits()[0].playerScore, "37");
}

TEST_F(NicknamePanelTest, CloseDismissesWithoutSendingAndReopeningKeepsWhatWasThere) {
  Show();
  player().Type(Field(), "Player 1");
  player().Tap(Root()->FindChild("Button_OK"));
  ASSERT_EQ(TipsText(), Panel::kCharactersMessage);
  // Lets the click of the OK button end, so that the count below is that of the close button.
  harness().Step(10);

  vorna::LogCapture cap;
  player().Tap(Root()->FindChild("Button_Close"));
  EXPECT_FALSE(Shown());
  EXPECT_EQ(cap.Texts(), std::vector<std::string>{"UIPanelInputNickname -> OnClickButtonClose"});
  EXPECT_EQ(ClickSounds(), 1);

  // The event just shows the panel again: the field and the message keep what they held.
  Show();
  EXPECT_EQ(Field()->GetComponent<vorna::UIInputField>()->text(), "Player 1");
  EXPECT_TRUE(Tips()->activeSelf());
  EXPECT_EQ(TipsText(), Panel::kCharactersMessage);
  player().StepFor(std::chrono::milliseconds(300));
  EXPECT_TRUE(board_.Commits().empty());
}

TEST_F(NicknamePanelTest, WithoutALeaderboardClientOKStillClosesAndSaysWhy) {
  // TearDown resets this pointer again, which does nothing when it is already empty.
  services_.reset();
  Show();
  // The name must be a valid one, or the panel would stop at the refusal and never look for the
  // client.
  player().Type(Field(), "Player1");
  vorna::LogCapture cap;
  player().Tap(Root()->FindChild("Button_OK"));
  EXPECT_FALSE(Shown());
  EXPECT_EQ(
      cap.Texts(LogLevel::Error),
      std::vector<std::string>{"SUIPanelInputNickname -> no leaderboard client, the nickname is not sent"});
}

TEST_F(NicknamePanelTest, ALoadedSceneBringsAFreshHiddenPanelAndTheOldOneLeavesTheBus) {
  Show();
  player().Type(Field(), "Player1");
  // After the load the old panel must have gone from the bus and the new one joined, which leaves
  // the count as it was. One left behind would make it higher.
  const std::size_t registered = SEventManager::CallbackCount(EVENT::UI_ACTIVE_INPUT_NICKNAME);
  engine().LoadSceneNow("Game");
  harness().Step();
  EXPECT_EQ(SEventManager::CallbackCount(EVENT::UI_ACTIVE_INPUT_NICKNAME), registered);
  EXPECT_FALSE(Shown());
  EXPECT_EQ(Field()->GetComponent<vorna::UIInputField>()->text(), "");
  Show();
  EXPECT_TRUE(Shown());
}

}  // namespace

namespace {

// How many pixels inside the object's rectangle are close to `rgb` (within 40 a channel).
int PixelsLike(const vorna::ImageRGB& img, SceneObject* obj, std::array<int, 3> rgb) {
  auto rect = obj->GetComponent<vorna::UIRect>()->ScreenRect();
  // Minus one fails both kinds of check below, more than 300 and exactly 0, so an object that is
  // off screen cannot pass for one without such pixels.
  if (!rect) return -1;
  int n = 0;
  // The rectangle is cut to the picture, so a widget that reaches past an edge does not read
  // outside the pixel data.
  for (int y = std::max(0, static_cast<int>(rect->y));
       y < std::min(img.height, static_cast<int>(rect->y + rect->h)); ++y)
    for (int x = std::max(0, static_cast<int>(rect->x));
         x < std::min(img.width, static_cast<int>(rect->x + rect->w)); ++x) {
      // Pixels are three bytes each, row after row. At width 1080, x 5 and y 2 give (2 * 1080 + 5)
      // * 3 = 6495.
      const std::uint8_t* p = &img.rgb[(static_cast<std::size_t>(y) * img.width + x) * 3];
      // The comparison adds 1 or 0. All three channels must match, and the bound is strict: a
      // wanted 242 accepts 203 to 255.
      n += std::abs(p[0] - rgb[0]) < 40 && std::abs(p[1] - rgb[1]) < 40 && std::abs(p[2] - rgb[2]) < 40;
    }
  return n;
}

// Draws the dialog with a CJK nickname being typed, then with a refused one, on a phone-sized
// screen and a taller one, and writes PNGs for a person to look at. The checks make sure the typed
// text and the message really are drawn.
TEST(NicknameScreens, TypedNicknameAndRefusal) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "vornaline_screens";
  std::filesystem::create_directories(dir);
  struct Size {
    int w, h;
  };
  for (Size size : {Size{1080, 1920}, Size{1125, 2436}}) {
    SCOPED_TRACE(size.h);
    // This test has no fixture, so it resets the bus and makes the player data itself, before the
    // scene that uses them is loaded.
    SEventManager::Reset();
    SPlayerData::CreateInstance(std::make_shared<vorna::MemoryPreferenceStore>());
    {
      // The inner block ends the harness, and the scene with it, before the player data is
      // destroyed below. The software backend is used because the pixels are read back.
      vorna::test::Harness h(size.w, size.h, vorna::test::Harness::Backend::Software);
      vorna::RegisterScenes(h.engine());
      h.engine().LoadSceneNow("Game");
      h.Step(8);
      // The way a player meets it: a game that beats the best ends, and the dialog opens over the
      // result (whose count-up goes on behind it).
      SPlayerData::Instance().bestScore(900);
      SGameManager::Instance()->OnAddScore(1234);
      SGameManager::Instance()->OnGameOver();
      h.Step(3);
      SceneObject* root = h.engine().FindActive("Canvas")->FindChild("Panel_Input_Nickname");
      SceneObject* field = root->FindChild("InputField_Nickname");
      SceneObject* tips = root->FindChild("Text_Error_Tips");
      ASSERT_TRUE(root->activeSelf());
      Player player{h};

      auto shoot = [&](const char* name) {
        vorna::ImageRGB img;
        // These are EXPECT because ASSERT returns without a value and cannot be used in a function
        // that returns the picture.
        EXPECT_TRUE(h.renderer().ReadPixels({0, 0, size.w, size.h}, img));
        const std::string file =
            (dir / fmt::format("nickname_{0}_{1}x{2}.png", name, size.w, size.h)).string();
        EXPECT_TRUE(vorna::SavePng(img, file));
        return img;
      };

      player.Type(field, "玩家小龙Ab1");
      const vorna::ImageRGB typed = shoot("typed");
      EXPECT_GT(PixelsLike(typed, field, {242, 245, 255}), 300) << "the typed nickname is not drawn";

      // Eleven characters with a space and a mark, so the name is refused.
      player.Type(field, "Player one!");
      player.Tap(root->FindChild("Button_OK"));
      ASSERT_TRUE(tips->activeSelf());
      const vorna::ImageRGB refused = shoot("refused");
      EXPECT_GT(PixelsLike(refused, tips, {237, 84, 97}), 300) << "the message is not drawn";
      // Looks at the earlier picture in the place where the message now stands. Finding none of
      // its colour there shows that the pixels counted above come from the message and not from
      // the background.
      EXPECT_EQ(PixelsLike(typed, tips, {237, 84, 97}), 0) << "a message is drawn before any was given";
    }
    SPlayerData::DestroyInstance();
    SEventManager::Reset();
  }
}

}  // namespace
