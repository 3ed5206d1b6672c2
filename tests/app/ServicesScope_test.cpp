#include "app/ServicesScope.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "flow/SAudioManager.h"
#include "flow/SPlayerData.h"
#include "online/NimboADSHelper.h"
#include "online/OnlineServices.h"
#include "platform/ads/ScriptedAdsSdk.h"
#include "platform/engine/Engine.h"
#include "platform/prefs/MemoryPreferenceStore.h"
#include "platform/share/ShareSheet.h"
#include "platform/share/ShareTestSupport.h"
#include "platform/share/UrlOpener.h"
#include "support/FakeServices.h"

using namespace vorna;

namespace {

// Notes its end in a shared list, to show the order in which the scope lets things go.
struct Witness {
  Witness(std::string n, std::vector<std::string>* e) : name(std::move(n)), ended(e) {}
  ~Witness() { ended->push_back(name); }
  std::string name;
  std::vector<std::string>* ended;
};

bool NothingInstalled() {
  return UrlOpener::Current() == nullptr && ShareSheet::Current() == nullptr &&
         Engine::Current() == nullptr && OnlineServices::Current() == nullptr;
}

}  // namespace

TEST(ServicesScope, InstallsEachServiceAndTakesAllOutAgainWhateverWayItIsLeft) {
  auto store = std::make_shared<MemoryPreferenceStore>();
  store->SetInt("MAX_SCORE", 151);
  NullAudioDevice silent;
  ScriptedAdsSdk ads;
  for (bool throws : {false, true}) {
    SCOPED_TRACE(throws ? "left by an exception" : "left at its end");
    test::FakeServices* seen = nullptr;
    try {
      test::FakeServices fakes;
      seen = &fakes;
      fakes.installed.Use(ads);
      EXPECT_EQ(UrlOpener::Current(), &fakes.opener);
      EXPECT_EQ(ShareSheet::Current(), &fakes.shares);
      EXPECT_EQ(&SAudioManager::Device(), &fakes.device);
      EXPECT_EQ(&NimboADSHelper::Sdk(), &ads);
      EXPECT_EQ(fakes.installed.UsePlayerData(store).bestScore(), 151);
      EXPECT_EQ(SPlayerData::Instance().bestScore(), 151);
      if (throws) throw std::runtime_error("early way out");
    } catch (const std::runtime_error&) {
    }
    ASSERT_NE(seen, nullptr);
    EXPECT_TRUE(NothingInstalled());
    EXPECT_NE(&NimboADSHelper::Sdk(), &ads);
    // The device slot is empty again: sounds fall back to the built-in silent device.
    SAudioManager::SetDevice(&silent);
    EXPECT_EQ(&SAudioManager::Device(), &silent);
    SAudioManager::SetDevice(nullptr);
    // The player data went with the scope: a fresh one no longer reads the store.
    EXPECT_EQ(SPlayerData::Instance().bestScore(), 0);
    SPlayerData::DestroyInstance();
  }
}

TEST(ServicesScope, WhatItOwnsGoesNewestFirstAndTheOnlineSideBeforeItsEngine) {
  std::vector<std::string> ended;
  test::TempFolder dataDir;
  NullRenderer renderer(64, 64);
  {
    ServicesScope scope;
    scope.Own(std::make_unique<Witness>("first", &ended));
    Engine& engine = scope.StartEngine(renderer);
    OnlineSettings settings;
    settings.dataDir = dataDir.Path();
    settings.leaderboardUrl = "http://127.0.0.1:1";
    OnlineServices& online = scope.StartOnline(engine, std::move(settings));
    scope.Own(std::make_unique<Witness>("last", &ended));
    EXPECT_EQ(Engine::Current(), &engine);
    EXPECT_EQ(OnlineServices::Current(), &online);
    // The online side's persistent objects live in the engine until the scope ends.
    EXPECT_NE(online.recordObject(), nullptr);
    EXPECT_TRUE(ended.empty());
  }
  EXPECT_EQ(ended, (std::vector<std::string>{"last", "first"}));
  EXPECT_TRUE(NothingInstalled());
}
