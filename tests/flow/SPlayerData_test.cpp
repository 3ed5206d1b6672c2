/*
 * Checks the player's switches and best score against in-memory stores, and against a real file
 * where a second run has to read them back. Settings are read when an object is constructed, and
 * bad entries fall back to defaults without touching the store. A setter that changes a value
 * writes it through at once, and a switch raises its event as well. Write counts, event counts and
 * captured warnings also show when nothing should have happened.
 */
#include "flow/SPlayerData.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "flow/SEventManager.h"
#include "platform/backends/desktop/FilePreferenceStore.h"
#include "platform/engine/Log.h"
#include "platform/prefs/MemoryPreferenceStore.h"
#include "platform/prefs/PrefsTestDir.h"

using EVENT = SEventManager::EVENT;
using vorna::LogCapture;
using vorna::LogLevel;
using vorna::MemoryPreferenceStore;

namespace {

// Counts the two switch events.
struct SwitchEvents {
  int music = 0, sound = 0;
  void On(EVENT ev, const EventArgs& args) {
    // The event carries no value, so a listener has to read the new state from the player data.
    EXPECT_TRUE(args.empty());
    if (ev == EVENT::MUSIC_ON_OFF_UPDATE) ++music;
    if (ev == EVENT::SOUND_ON_OFF_UPDATE) ++sound;
  }
};

class PlayerData : public testing::Test {
 protected:
  void SetUp() override {
    SEventManager::Reset();
    SEventManager::RegisterEvent(EVENT::MUSIC_ON_OFF_UPDATE, {&events, &SwitchEvents::On});
    SEventManager::RegisterEvent(EVENT::SOUND_ON_OFF_UPDATE, {&events, &SwitchEvents::On});
  }
  void TearDown() override {
    // Callbacks go first, because they point at the events member, which dies with the fixture.
    SEventManager::Reset();
    SPlayerData::DestroyInstance();
  }

  static std::shared_ptr<MemoryPreferenceStore> StoreWith(MemoryPreferenceStore::Entries entries) {
    return std::make_shared<MemoryPreferenceStore>(std::move(entries));
  }

  SwitchEvents events;
};

}  // namespace

TEST_F(PlayerData, AnEmptyStoreGivesDefaultsAndStaysEmpty) {
  auto store = std::make_shared<MemoryPreferenceStore>();
  SPlayerData data(store);
  EXPECT_TRUE(data.isMusicOn());
  EXPECT_TRUE(data.isSoundOn());
  EXPECT_EQ(data.bestScore(), 0);
  EXPECT_TRUE(store->entries().empty());
  EXPECT_EQ(store->writeCount(), 0);
  EXPECT_EQ(events.music + events.sound, 0);
}

TEST_F(PlayerData, SwitchChangesAreWrittenAsWordsAndRaiseTheirEvent) {
  struct Switch {
    const char* key;
    // Getter and setter share one name; the exact member pointer types here pick the right
    // overload.
    bool (SPlayerData::*get)() const;
    void (SPlayerData::*set)(bool);
    int SwitchEvents::*count;
    int SwitchEvents::*other;
  };
  const std::vector<Switch> switches = {
      {"MUSIC_ON", &SPlayerData::isMusicOn, &SPlayerData::isMusicOn, &SwitchEvents::music,
       &SwitchEvents::sound},
      {"SOUND_ON", &SPlayerData::isSoundOn, &SPlayerData::isSoundOn, &SwitchEvents::sound,
       &SwitchEvents::music},
  };
  for (const Switch& s : switches) {
    SCOPED_TRACE(s.key);
    // Both rounds share the fixture's counters, so they start again from zero.
    events = {};
    auto store = std::make_shared<MemoryPreferenceStore>();
    SPlayerData data(store);

    (data.*s.set)(false);
    EXPECT_FALSE((data.*s.get)());
    // The fallback "?" tells a missing entry apart from a stored word.
    EXPECT_EQ(store->GetString(s.key, "?"), "False");
    EXPECT_EQ(events.*s.count, 1);

    // The same value again is no change: nothing written, nothing raised.
    (data.*s.set)(false);
    EXPECT_EQ(store->writeCount(), 1);
    EXPECT_EQ(events.*s.count, 1);

    (data.*s.set)(true);
    EXPECT_TRUE((data.*s.get)());
    EXPECT_EQ(store->GetString(s.key, "?"), "True");
    EXPECT_EQ(events.*s.count, 2);
    EXPECT_EQ(events.*s.other, 0);
    // Only the switch that was set has an entry; the other one is not written along with it.
    EXPECT_EQ(store->entries().size(), 1u);
  }
}

TEST_F(PlayerData, StoredSwitchTextsAreReadWithoutRegardToCaseOrBlanks) {
  struct Case {
    std::string text;
    bool value;
    bool warned;
  };
  const std::vector<Case> cases = {
      {"True", true, false},
      {"False", false, false},
      {"true", true, false},
      {"FALSE", false, false},
      {"fAlSe", false, false},
      {"  True ", true, false},
      {"\tfalse\r\n", false, false},
      // Not a boolean word at all: the switch stays at its default, on.
      {"", true, true},
      {"yes", true, true},
      {"0", true, true},
      {"Fals", true, true},
      {"false false", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.text + "\"");
    LogCapture cap;
    auto store = StoreWith({{"MUSIC_ON", c.text}, {"SOUND_ON", c.text}});
    SPlayerData data(store);
    EXPECT_EQ(data.isMusicOn(), c.value);
    EXPECT_EQ(data.isSoundOn(), c.value);
    // The same text sits under both keys, so a bad word warns once for each switch.
    EXPECT_EQ(cap.Texts(LogLevel::Warning).size(), c.warned ? 2u : 0u);
    // Even an unreadable text is left in the store as it was.
    EXPECT_EQ(store->writeCount(), 0);
  }
}

TEST_F(PlayerData, EntriesOfTheWrongKindGiveTheDefaults) {
  // The number under MUSIC_ON is no switch text and the text 99 is no score, so those two fall
  // back, while SOUND_ON beside them still counts.
  auto store =
      StoreWith({{"MUSIC_ON", 0}, {"SOUND_ON", std::string("False")}, {"MAX_SCORE", std::string("99")}});
  SPlayerData data(store);
  EXPECT_TRUE(data.isMusicOn());
  EXPECT_FALSE(data.isSoundOn());
  EXPECT_EQ(data.bestScore(), 0);
}

TEST_F(PlayerData, TheBestScoreOnlyRises) {
  auto store = StoreWith({{"MAX_SCORE", 150}});
  SPlayerData data(store);
  EXPECT_EQ(data.bestScore(), 150);

  // Lower, equal, zero and negative scores are all ignored; an equal score is no rise, so it costs
  // no write either.
  for (int lower : {120, 150, 0, -5}) {
    data.bestScore(lower);
    EXPECT_EQ(data.bestScore(), 150) << lower;
  }
  EXPECT_EQ(store->writeCount(), 0);
  EXPECT_EQ(store->GetInt("MAX_SCORE", 0), 150);

  data.bestScore(151);
  EXPECT_EQ(data.bestScore(), 151);
  EXPECT_EQ(store->GetInt("MAX_SCORE", 0), 151);
  EXPECT_EQ(events.music + events.sound, 0) << "the best score raises no event";

  // A new run reads what the last one stored.
  EXPECT_EQ(SPlayerData(store).bestScore(), 151);
}

TEST_F(PlayerData, ANewRunOverTheFileReadsWhatTheLastRunStored) {
  PrefsTestDir dir;
  {
    // The block ends this run before the next one opens the file.
    SPlayerData run(std::make_shared<vorna::FilePreferenceStore>(dir.path()));
    run.isMusicOn(false);
    run.bestScore(151);
    // The lower score must not reach the file, or the next run would read 120.
    run.bestScore(120);
  }
  SPlayerData next(std::make_shared<vorna::FilePreferenceStore>(dir.path()));
  EXPECT_FALSE(next.isMusicOn());
  EXPECT_TRUE(next.isSoundOn());
  EXPECT_EQ(next.bestScore(), 151);
  EXPECT_NE(dir.Read().find("\"MUSIC_ON\": \"False\""), std::string::npos) << dir.Read();
}

TEST_F(PlayerData, TheRunsInstanceIsTheOneInstalledOrAMemoryOneWithAWarning) {
  {
    LogCapture cap;
    SPlayerData& fallback = SPlayerData::Instance();
    // The fallback is created once and kept, so the second call adds no further warning.
    EXPECT_EQ(&fallback, &SPlayerData::Instance());
    EXPECT_EQ(cap.Texts(LogLevel::Warning).size(), 1u);
    fallback.isSoundOn(false);
    EXPECT_EQ(events.sound, 1);
  }
  auto store = StoreWith({{"MAX_SCORE", 42}});
  SPlayerData& installed = SPlayerData::CreateInstance(store);
  EXPECT_EQ(&installed, &SPlayerData::Instance());
  EXPECT_EQ(SPlayerData::Instance().bestScore(), 42);
  // Sound was turned off on the fallback only; the installed instance reads its own store, which
  // has no entry for it, so the default applies.
  EXPECT_TRUE(SPlayerData::Instance().isSoundOn());
}
