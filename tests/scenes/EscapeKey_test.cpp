// Esc closes the topmost open panel through its own button, or pauses a running game.
#include <gtest/gtest.h>

#include "flow/SEventManager.h"
#include "flow/SGameManager.h"
#include "flow/SPlayerData.h"
#include "platform/engine/SceneObject.h"
#include "platform/prefs/MemoryPreferenceStore.h"
#include "platform/ui/UIButton.h"
#include "scenes/Scenes.h"
#include "support/Harness.h"

using namespace vorna;

namespace {

class EscapeKeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SEventManager::Reset();
    SPlayerData::CreateInstance(std::make_shared<MemoryPreferenceStore>());
    h = std::make_unique<test::Harness>();
    RegisterScenes(h->engine());
    h->engine().LoadSceneNow("Start");
    h->Step(2);
  }
  void TearDown() override {
    h.reset();
    SPlayerData::DestroyInstance();
    SEventManager::Reset();
  }
  // A key press as the platform queues it.
  void Key(vorna::Key key) {
    h->engine().PushInput(KeyEvent{key});
    h->Step(2);
  }
  void Press(const char* path) {
    h->engine().FindActive(path)->GetComponent<UIButton>()->Click();
    h->Step(2);
  }
  bool Shown(const char* panel) { return h->engine().FindActive(std::string("Canvas/") + panel) != nullptr; }

  std::unique_ptr<test::Harness> h;
};

}  // namespace

TEST_F(EscapeKeyTest, ClosesTheOpenPanelThroughItsOwnButton) {
  Press("Canvas/Panel_Start/Button_Settings");
  ASSERT_TRUE(Shown("Panel_Settings"));
  h->log().Clear();
  Key(Key::Escape);
  EXPECT_FALSE(Shown("Panel_Settings"));
  EXPECT_EQ(h->log().Count("SUIPanelSettings -> onClickButtonClose"), 1);
  // Nothing open: Esc on the start screen does nothing.
  Key(Key::Escape);
  EXPECT_EQ(h->engine().activeScene(), "Start");
  // Other keys are not Esc.
  Press("Canvas/Panel_Start/Button_Settings");
  Key(Key::Return);
  EXPECT_TRUE(Shown("Panel_Settings"));
}

TEST_F(EscapeKeyTest, PausesAGameAndContinuesIt) {
  Press("Canvas/Panel_Start/Button_Start");
  h->Step(20);
  ASSERT_EQ(SGameManager::Instance()->currentState(), GameState::Playing_WaitOperation);
  Key(Key::Escape);
  EXPECT_TRUE(Shown("Panel_Pause"));
  EXPECT_EQ(SGameManager::Instance()->currentState(), GameState::Playing_Pause);
  h->log().Clear();
  Key(Key::Back);  // a phone's back key works the same
  EXPECT_FALSE(Shown("Panel_Pause"));
  EXPECT_EQ(h->log().Count("SUIPanelPause -> onClickButtonPlay"), 1);
  EXPECT_EQ(SGameManager::Instance()->currentState(), GameState::Playing_WaitOperation);
}
