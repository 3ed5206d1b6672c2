#include "online/OnlineServices.h"

#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "flow/SGameManager.h"
#include "flow/SPlayerData.h"
#include "online/NimboADSHelper.h"
#include "online/OnlineTestSupport.h"
#include "online/SADSManager.h"
#include "online/SRecordManager.h"
#include "platform/ads/HouseAdsSdk.h"
#include "platform/ads/ScriptedAdsSdk.h"
#include "platform/backends/desktop/FileDeviceId.h"
#include "platform/device/FixedDeviceId.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/prefs/MemoryPreferenceStore.h"
#include "platform/share/ShareTestSupport.h"
#include "scenes/Scenes.h"

using testing::ElementsAre;
using vorna::LogCapture;
using vorna::ScriptedAdsSdk;
using vorna::test::EventSpy;
using vorna::test::Harness;
using EVENT = SEventManager::EVENT;
using Kind = ScriptedAdsSdk::CallKind;

namespace {

template <typename T>
void CollectComponents(const vorna::SceneObject& obj, std::vector<T*>& out) {
  for (T* c : obj.GetComponents<T>()) out.push_back(c);
  for (vorna::SceneObject* child : obj.Children()) CollectComponents(*child, out);
}

template <typename T>
std::vector<T*> AllComponents(vorna::Engine& engine) {
  std::vector<T*> out;
  for (const auto& root : engine.roots())
    if (!root->IsDestroyed()) CollectComponents(*root, out);
  return out;
}

class OnlineServicesTest : public testing::Test {
 protected:
  void SetUp() override {
    SEventManager::Reset();
    NimboADSHelper::ResetSharedCallbacks();
    SPlayerData::CreateInstance(std::make_shared<vorna::MemoryPreferenceStore>());
    SGameManager::SetNextSeed(77);
    h = std::make_unique<Harness>();
  }
  void TearDown() override {
    services.reset();
    h.reset();
    SGameManager::SetNextSeed(std::nullopt);
    SPlayerData::DestroyInstance();
    NimboADSHelper::ResetSharedCallbacks();
    SEventManager::Reset();
  }

  void StartServices(std::unique_ptr<vorna::AdsSdk> ads, bool fixedDevice = true) {
    OnlineSettings settings;
    settings.leaderboardUrl = "https://leaderboard.vornaline.example";
    settings.dataDir = folder.Path();
    settings.ads = std::move(ads);
    if (fixedDevice) settings.deviceId = std::make_unique<vorna::FixedDeviceId>("fixed");
    services = std::make_unique<OnlineServices>(h->engine(), std::move(settings));
  }

  vorna::test::TempFolder folder;
  std::unique_ptr<Harness> h;
  std::unique_ptr<OnlineServices> services;
};

TEST_F(OnlineServicesTest, OneWrapperServesEveryVisitToTheGame) {
  auto scripted = std::make_unique<ScriptedAdsSdk>();
  ScriptedAdsSdk& sdk = *scripted;
  StartServices(std::move(scripted));
  vorna::RegisterScenes(h->engine());
  h->engine().LoadSceneNow("Game");
  h->Step(2);
  ASSERT_TRUE(sdk.DeliverInitializationComplete());
  NimboADSHelper* wrapper = services->adsObject()->GetComponent<NimboADSHelper>();
  SADSManager* manager = SADSManager::Instance();
  ASSERT_NE(wrapper, nullptr);
  EventSpy spy({EVENT::UI_ACTIVE_RESULT, EVENT::ADS_PLAY_FINISH});

  // First visit: the game ends before the ad is in, so the result panel opens without one.
  SGameManager::Instance()->OnGameOver();
  EXPECT_EQ(sdk.CountCalls(Kind::Show), 0);
  EXPECT_EQ(spy.Count(EVENT::UI_ACTIVE_RESULT), 1);
  ASSERT_TRUE(sdk.DeliverLoaded("video"));

  for (int visit = 2; visit <= 3; ++visit) {
    SCOPED_TRACE(visit);
    SGameManager* previousGame = SGameManager::Instance();
    h->engine().LoadSceneNow("Game");
    h->Step(2);
    ASSERT_NE(SGameManager::Instance(), previousGame);
    EXPECT_THAT(AllComponents<NimboADSHelper>(h->engine()), ElementsAre(wrapper));
    EXPECT_THAT(AllComponents<SADSManager>(h->engine()), ElementsAre(manager));
    EXPECT_EQ(SADSManager::Instance(), manager);
    EXPECT_EQ(sdk.CountCalls(Kind::Initialize), 1);

    SGameManager::Instance()->OnGameOver();
    EXPECT_EQ(sdk.CountCalls(Kind::Show, "video"), visit - 1);
    EXPECT_EQ(spy.Count(EVENT::UI_ACTIVE_RESULT), visit);
    ASSERT_TRUE(sdk.DeliverShowComplete("video", vorna::AdsCompletion::Completed));
    EXPECT_EQ(spy.Count(EVENT::ADS_PLAY_FINISH), visit - 1);
    ASSERT_TRUE(sdk.DeliverLoaded("video"));
  }
}

TEST_F(OnlineServicesTest, HouseAdsPlayThroughTheWrapperOnTheirOwnClock) {
  StartServices(std::make_unique<vorna::HouseAdsSdk>(h->engine(), vorna::HouseAdsSdk::Timing{0.5, 1.0, 3.0}));
  EventSpy spy({EVENT::ADS_PLAY_FINISH, EVENT::ADS_PLAY_FAILED});
  LogCapture log;
  h->StepSeconds(0.4);
  EXPECT_FALSE(log.Contains("Nimbo Ads initialization complete."));
  h->StepSeconds(0.2);
  EXPECT_TRUE(log.Contains("Nimbo Ads initialization complete."));
  h->StepSeconds(1.1);
  EXPECT_TRUE(log.Contains("Load video AD Success !"));
  EXPECT_TRUE(log.Contains("Load rewardedVideo AD Success !"));
  ASSERT_TRUE(SADSManager::Instance()->IsNormalReady());

  SADSManager::Instance()->ShowNormalADS();
  h->Step();
  EXPECT_TRUE(log.Contains("AD Show Start ... ... video"));
  EXPECT_TRUE(NimboADSHelper::isShowing());
  EXPECT_EQ(h->engine().overlays().size(), 1u);

  h->StepSeconds(3.1);
  EXPECT_FALSE(NimboADSHelper::isShowing());
  EXPECT_TRUE(h->engine().overlays().empty());
  ASSERT_EQ(spy.heard.size(), 1u);
  EXPECT_EQ(spy.heard[0].ev, EVENT::ADS_PLAY_FINISH);
  EXPECT_THAT(spy.heard[0].texts, ElementsAre("video"));
  EXPECT_FALSE(SADSManager::Instance()->IsNormalReady());
  h->StepSeconds(1.1);
  EXPECT_TRUE(SADSManager::Instance()->IsNormalReady());
  EXPECT_EQ(log.Count("Load video AD Success !"), 2);
}

TEST_F(OnlineServicesTest, DefaultsAreNoAdsAndTheRandomPerInstallIdentifier) {
  StartServices(nullptr, false);
  LogCapture log;
  h->StepSeconds(1.0);
  EXPECT_FALSE(NimboADSHelper::isSupported());
  EXPECT_FALSE(SADSManager::Instance()->IsNormalReady());
  EXPECT_FALSE(SADSManager::Instance()->IsRewardReady());
  EXPECT_EQ(log.CountPrefix("Loading Ad: "), 0);

  const std::string id = services->deviceId().DeviceId();
  EXPECT_TRUE(vorna::FileDeviceId::IsWellFormed(id)) << id;
  EXPECT_TRUE(std::filesystem::exists(folder.Path() / "device-id"));
}

TEST_F(OnlineServicesTest, EndingTheServicesTakesTheirObjectsAlong) {
  StartServices(std::make_unique<ScriptedAdsSdk>());
  h->Step();
  ASSERT_NE(SRecordManager::Instance(), nullptr);
  ASSERT_NE(SADSManager::Instance(), nullptr);
  EXPECT_EQ(OnlineServices::Current(), services.get());
  const std::size_t withServices = h->engine().LiveObjectCount();

  services.reset();
  EXPECT_EQ(OnlineServices::Current(), nullptr);
  EXPECT_EQ(SRecordManager::Instance(), nullptr);
  EXPECT_EQ(SADSManager::Instance(), nullptr);
  EXPECT_EQ(h->engine().LiveObjectCount(), withServices - 2);
  EXPECT_FALSE(NimboADSHelper::isSupported());
  // No frame hook is left polling what is gone.
  h->Step(3);
}

}  // namespace
