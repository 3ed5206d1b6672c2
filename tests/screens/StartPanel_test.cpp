// The start screen: what it shows and plays when the scene opens, and what each of its buttons
// does when pressed through the pointer.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "flow/SEventManager.h"
#include "flow/SPlayerData.h"
#include "platform/engine/SceneObject.h"
#include "platform/share/ShareSheet.h"
#include "platform/share/UrlOpener.h"
#include "platform/ui/UIText.h"
#include "screens/SUIPanelStart.h"
#include "screens/StartFixture.h"
#include "screens/StoreSettings.h"

using namespace vorna;
using vorna::test::StartFixture;
using EVENT = SEventManager::EVENT;

namespace {

// Gives "(no text)" both for a null object and for one without a UIText, so a wrong path shows up
// as a failed comparison instead of a null dereference.
std::string TextOf(SceneObject* obj) {
  auto* t = obj ? obj->GetComponent<UIText>() : nullptr;
  return t ? t->text() : "(no text)";
}

// Every UI_ACTIVE_RANK seen, with its arguments.
std::vector<EventArgs> g_rankEvents;
// A plain function rather than a lambda, so that the same pointer can be handed to both
// RegisterEvent and UnregisterEvent.
void OnRank(EVENT, const EventArgs& args) {
  g_rankEvents.push_back(args);
}

}  // namespace

class StartPanel : public StartFixture {
 protected:
  std::string Best() { return TextOf(Find("Panel_Start/Image_Best_Score_BG/Text_Best_Score")); }
};

TEST_F(StartPanel, OpensWithTheStoredBestScoreAndMusicAsSwitched) {
  struct Case {
    const char* name;
    // An empty optional leaves the key out of the store altogether, which is a different case from
    // a stored "False".
    std::optional<const char*> musicOn;
    std::optional<int> best;
    bool musicPlays;
    const char* bestText;
  };
  const Case cases[] = {
      {"first launch, empty store", std::nullopt, std::nullopt, true, "0"},
      {"music switched off", "False", 151, false, "151"},
      {"music on, a best score as large as it gets", "True", 2147483647, true, "2147483647"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts from an empty store, so a value seeded by one case, such as the 151, cannot reach the
    // next. Seeding has to come between this and Launch.
    Reset();
    if (c.musicOn) prefs->SetString("MUSIC_ON", *c.musicOn);
    if (c.best) prefs->SetInt("MAX_SCORE", *c.best);
    // Taken after the seeding above, so the comparison at the end covers only what happens from
    // Launch on.
    const int writesBefore = prefs->writeCount();
    Launch();
    EXPECT_EQ(Best(), c.bestText);
    // Give the panel time: it must not start the music later by itself either.
    harness().StepSeconds(2);
    // An exact count: it fails when the tune never starts and also when it is started twice.
    EXPECT_EQ(MusicStarts("BGM"), c.musicPlays ? 1 : 0);
    EXPECT_EQ(CurrentMusic(), c.musicPlays ? "BGM" : "");
    EXPECT_EQ(prefs->writeCount(), writesBefore) << "opening the start screen writes nothing";
  }
}

TEST_F(StartPanel, ComingHomeShowsTheNewBestAndKeepsTheMusicRunning) {
  prefs->SetInt("MAX_SCORE", 40);
  Launch();
  ASSERT_EQ(Best(), "40");
  Click("Panel_Start/Button_Start");
  ASSERT_EQ(engine().activeScene(), "Game");
  harness().Step(10);
  // The game ends with a new best score and the player goes home.
  SPlayerData::Instance().bestScore(175);
  // The new best is set before this load, so the panel built for the second visit has 175 to show
  // instead of the 40 it opened with.
  engine().LoadScene("Start");
  harness().Step(2);  // built as one frame ends, started as the next begins
  ASSERT_EQ(engine().activeScene(), "Start");
  EXPECT_EQ(Best(), "175");
  // The history is not cleared in this test, so the count spans both visits: 1 is the start made
  // by the first Launch, and a restart on coming home would make it 2.
  EXPECT_EQ(MusicStarts("BGM"), 1) << "the tune that was playing goes on; it is not started again";
  EXPECT_EQ(CurrentMusic(), "BGM");
}

// Each button logs its line, clicks (when sound effects are on) and acts. The sound switch is
// exercised both ways: off, the handler still logs and acts, silently.
TEST_F(StartPanel, EachButtonLogsClicksAndActs) {
  struct Case {
    const char* button;
    const char* line;
  };
  const Case cases[] = {
      {"Button_Start", "SUIPanelStart -> onClickButtonStart"},
      {"Button_Rank", "SUIPanelStart -> onClickButtonRank"},
      {"Button_Settings", "SUIPanelStart -> onClickButtonSettings"},
      {"Button_MoreGame", "SUIPanelStart -> onClickButtonMoreGame"},
  };
  for (bool soundOn : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.button) + (soundOn ? ", sound on" : ", sound off"));
      Reset();
      prefs->SetString("SOUND_ON", soundOn ? "True" : "False");
      Launch();
      g_rankEvents.clear();
      SEventManager::RegisterEvent(EVENT::UI_ACTIVE_RANK, &OnRank);
      // Cleared after Launch, so the effect count below belongs to the one click that follows.
      fakes->device.ClearHistory();

      Click(std::string("Panel_Start/") + c.button);

      EXPECT_EQ(log().Count(c.line), 1);
      EXPECT_EQ(EffectStarts("Button_Click"), soundOn ? 1 : 0);
      const std::string button = c.button;
      EXPECT_EQ(engine().activeScene(), button == "Button_Start" ? "Game" : "Start");
      EXPECT_EQ(g_rankEvents.size(), button == "Button_Rank" ? 1u : 0u);
      // The size check above does not stop the test when it fails, so this guard keeps the index
      // off an empty vector.
      if (!g_rankEvents.empty()) {
        EXPECT_TRUE(g_rankEvents[0].empty());
      }
      // Button_Start has already moved to "Game", where Find searches that scene's canvas, so the
      // start scene's panels can be looked up only for the other three buttons.
      if (button != "Button_Start") {
        EXPECT_EQ(Find("Panel_Settings")->activeSelf(), button == "Button_Settings");
        EXPECT_TRUE(Find("Panel_Start")->activeSelf()) << "the start panel stays shown";
      }
      // The whole list is compared, so this checks that Button_MoreGame opens exactly one address
      // and that the other buttons open none.
      const std::vector<std::string> opened =
          button == "Button_MoreGame" ? std::vector<std::string>{std::string(StoreSettings::moreGamesUrl)}
                                      : std::vector<std::string>{};
      EXPECT_EQ(fakes->opener.Opened(), opened);
      // Undoes this pass's registration, so that the next case does not begin with OnRank still
      // registered. The EXPECT checks above carry on after a failure, so they do not skip this
      // line.
      SEventManager::UnregisterEvent(EVENT::UI_ACTIVE_RANK, &OnRank);
    }
  }
}

TEST_F(StartPanel, MoreGamesWithoutAnOpenerOnlyWarns) {
  Launch();
  // Only the current opener is unset; the recording one still exists in the fixture, so its empty
  // list can be checked at the end.
  vorna::UrlOpener::SetCurrent(nullptr);
  // A baseline taken after Launch, so warnings logged while opening the scene are not blamed on
  // the click.
  const std::size_t warnings = log().Texts(LogLevel::Warning).size();
  Click("Panel_Start/Button_MoreGame");
  EXPECT_EQ(log().Count("SUIPanelStart -> onClickButtonMoreGame"), 1);
  EXPECT_EQ(log().Texts(LogLevel::Warning).size(), warnings + 1);
  EXPECT_TRUE(fakes->opener.Opened().empty());
}

TEST(StoreSettings, StorePageAddress) {
  struct Case {
    const char* store;
    const char* id;
    const char* page;
  };
  const Case cases[] = {
      {"https://play.google.com", "com.vornaline.game",
       "https://play.google.com/store/apps/details?id=com.vornaline.game"},
      {"https://play.google.com/", "a.b", "https://play.google.com/store/apps/details?id=a.b"},
      {"https://store.example:8443//", "x_y.z9", "https://store.example:8443/store/apps/details?id=x_y.z9"},
  };
  for (const Case& c : cases) EXPECT_EQ(StoreSettings::StorePageUrl(c.store, c.id), c.page);
  // Without arguments the configured store and package are used. The expected text is joined as it
  // stands, so this also relies on storeUrl having no trailing slash.
  EXPECT_EQ(StoreSettings::StorePageUrl(), std::string(StoreSettings::storeUrl) + "/store/apps/details?id=" +
                                               std::string(StoreSettings::packageId));
}

// A single part such as "a" is enough, and letters, digits, underscores and inner dots pass. An
// empty id, a dot at either end, and characters such as "&", "?" or a space, which would change
// the query of the page address, are refused.
TEST(StoreSettings, PackageIdentifierCheck) {
  struct Case {
    const char* id;
    bool ok;
  };
  const Case cases[] = {
      {"com.vornaline.game", true},
      {"a", true},
      {"A_b.C9", true},
      {"", false},
      {".com.x", false},
      {"com.x.", false},
      {"com.x&y", false},
      {"com x", false},
      {"com/x?id=", false},
  };
  for (const Case& c : cases) EXPECT_EQ(StoreSettings::IsPackageId(c.id), c.ok) << c.id;
}
