// How the start and settings panels sit in their scene: lookups made before anything is registered
// or bound, one listener per button, and button paths resolved below each panel's own root, so
// that the settings and rank panels' "Button_Close" never get mixed up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flow/SAudioManager.h"
#include "flow/SEventManager.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UICanvas.h"
#include "scenes/clips/GameClips.h"
#include "scenes/panels/PanelContent.h"
#include "scenes/ui/UiKit.h"
#include "screens/SUIPanelSettings.h"
#include "screens/SUIPanelStart.h"
#include "screens/StartFixture.h"

using namespace vorna;
using EVENT = SEventManager::EVENT;

namespace {

const std::vector<std::string> kButtons = {
    "Panel_Start/Button_Start",          "Panel_Start/Button_Rank",     "Panel_Start/Button_Settings",
    "Panel_Start/Button_MoreGame",       "Panel_Settings/Button_Close", "Panel_Settings/Panel_Sound/Button",
    "Panel_Settings/Panel_Music/Button",
};

std::size_t Listeners(SceneObject* canvas, const std::string& path) {
  SceneObject* obj = canvas->Find(path);
  auto* button = obj ? obj->GetComponent<UIButton>() : nullptr;
  return button ? button->listenerCount() : 999;
}

std::size_t SettingsRegistrations(SUIPanelSettings* panel) {
  return SEventManager::CountRegistered(EVENT::UI_ACTIVE_SETTING,
                                        {panel, &SUIPanelSettings::EventCallBackActiveUI});
}

// What the first component of the canvas sees when it starts, before either panel does: every
// panel of the scene has woken, none has registered or bound anything yet.
struct FirstStart {
  bool ran = false;
  bool startRootFound = false;
  bool settingsRootFound = false;
  std::size_t registrations = 0;
  std::size_t listeners = 0;
};
FirstStart g_firstStart;

class FirstStartProbe : public ComponentOf<FirstStartProbe> {
 public:
  void Start() override {
    SceneObject* canvas = gameObject();
    auto* start = canvas->GetComponent<SUIPanelStart>();
    auto* settings = canvas->GetComponent<SUIPanelSettings>();
    g_firstStart.ran = true;
    g_firstStart.startRootFound = start && start->_rootPanel == canvas->FindChild("Panel_Start");
    g_firstStart.settingsRootFound = settings && settings->_rootPanel == canvas->FindChild("Panel_Settings");
    g_firstStart.registrations = settings ? SettingsRegistrations(settings) : 999;
    for (const std::string& path : kButtons) g_firstStart.listeners += Listeners(canvas, path);
  }
};

int g_standInCloses = 0;

// The start scene with a probe ahead of the panels and, ahead of the settings card in the tree, a
// stand-in rank panel with a "Button_Close" of its own: a lookup of "Button_Close" by name anywhere
// under the canvas would find the stand-in's first.
void BuildProbedStart(Engine& engine) {
  SceneObject* audio = engine.CreateObject("AudioManager");
  audio->AddComponent<SAudioManager>()->audioClipList = GameClips::All();
  SceneObject* canvas = ui::MakeCanvas(engine);
  canvas->AddComponent<FirstStartProbe>();
  SceneObject* rank = ui::AddModalPanel(canvas, "Panel_Rank", {800, 1200});
  ui::AddButton(rank, "Button_Close", ui::CardRect({0, 480}, {400, 160}), {})
      ->GetComponent<UIButton>()
      ->AddClickListener([](SceneObject* button) {
        ++g_standInCloses;
        button->parent()->SetActive(false);
      });
  panels::BuildStartPanel(canvas);
  panels::BuildSettingsPanel(canvas);
}

}  // namespace

class StartSceneWiring : public vorna::test::StartFixture {
 protected:
  void SetUp() override {
    StartFixture::SetUp();
    g_firstStart = {};
    g_standInCloses = 0;
  }
  SceneObject* Canvas() { return engine().FindActive("Canvas"); }
  SUIPanelSettings* Settings() { return Canvas()->GetComponent<SUIPanelSettings>(); }
};

TEST_F(StartSceneWiring, EveryPanelWakesBeforeAnyRegistersOrBinds) {
  LaunchScene("ProbedStart", &BuildProbedStart);
  ASSERT_TRUE(g_firstStart.ran);
  EXPECT_TRUE(g_firstStart.startRootFound);
  EXPECT_TRUE(g_firstStart.settingsRootFound);
  EXPECT_EQ(g_firstStart.registrations, 0u);
  EXPECT_EQ(g_firstStart.listeners, 0u);
  // Once started: one registration, and each button bound exactly once.
  EXPECT_EQ(SettingsRegistrations(Settings()), 1u);
  for (const std::string& path : kButtons) EXPECT_EQ(Listeners(Canvas(), path), 1u) << path;
  harness().Step(30);
  for (const std::string& path : kButtons)
    EXPECT_EQ(Listeners(Canvas(), path), 1u) << path << " after frames";
}

TEST_F(StartSceneWiring, SettingsCloseIsTheButtonOnTheSettingsCard) {
  LaunchScene("ProbedStart", &BuildProbedStart);
  SceneObject* rank = Canvas()->FindChild("Panel_Rank");
  EXPECT_EQ(Listeners(Canvas(), "Panel_Rank/Button_Close"), 1u) << "only the stand-in's own listener";

  rank->SetActive(true);
  // A panel that just showed keeps presses off the others for a moment.
  harness().StepSeconds(vorna::UICanvas::kPanelSettleSeconds);
  Click("Panel_Start/Button_Settings");
  ASSERT_TRUE(Find("Panel_Settings")->activeSelf());
  Click("Panel_Settings/Button_Close");
  EXPECT_FALSE(Find("Panel_Settings")->activeSelf());
  EXPECT_TRUE(rank->activeSelf());
  EXPECT_EQ(g_standInCloses, 0);

  SEventManager::FireEvent(EVENT::UI_ACTIVE_SETTING, {});
  harness().Step();
  ASSERT_TRUE(Find("Panel_Settings")->activeSelf());
  rank->Find("Button_Close")->GetComponent<UIButton>()->Click();
  harness().Step();
  EXPECT_EQ(g_standInCloses, 1);
  EXPECT_FALSE(rank->activeSelf());
  EXPECT_TRUE(Find("Panel_Settings")->activeSelf());
  EXPECT_EQ(log().Count("SUIPanelSettings -> onClickButtonClose"), 1);
}

// The same with the real rank panel, once the start scene has one. It is drawn above the settings
// card, so the settings close is pressed directly and the rank close through the pointer.
TEST_F(StartSceneWiring, SettingsAndRankClosesStayApartInTheRealScene) {
  Launch();
  SceneObject* rank = Find("Panel_Rank");
  if (!rank || !rank->Find("Button_Close")) GTEST_SKIP() << "the start scene has no rank panel yet";
  Click("Panel_Start/Button_Settings");
  rank->SetActive(true);
  Find("Panel_Settings/Button_Close")->GetComponent<UIButton>()->Click();
  harness().Step();
  EXPECT_FALSE(Find("Panel_Settings")->activeSelf());
  EXPECT_TRUE(rank->activeSelf());

  SEventManager::FireEvent(EVENT::UI_ACTIVE_SETTING, {});
  harness().Step();
  Click("Panel_Rank/Button_Close");
  EXPECT_FALSE(rank->activeSelf());
  EXPECT_TRUE(Find("Panel_Settings")->activeSelf());
  EXPECT_EQ(log().Count("SUIPanelSettings -> onClickButtonClose"), 1);
}
