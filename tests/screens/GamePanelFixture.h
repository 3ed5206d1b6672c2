#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "flow/SGameManager.h"
#include "online/OnlineServices.h"
#include "platform/audio/NullAudioDevice.h"
#include "platform/prefs/MemoryPreferenceStore.h"
#include "platform/share/RecordingShareSheet.h"
#include "platform/share/RecordingUrlOpener.h"
#include "platform/share/ShareTestSupport.h"
#include "support/FakeServices.h"
#include "support/Harness.h"

namespace vorna::test {

// The game's own way into a game: the "Start" scene, then "Game" (so the run's music player is the
// one the start screen made, as in the program). Preferences live in memory (fill `prefs` before
// Launch: they are read once, when the player data is made); sounds go to a null device that keeps
// the books; shares and opened addresses are recorded; the online services keep their data in a
// fresh temporary folder.
class GamePanelFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Back to a fresh state with an empty store, for the next case of a table.
  void Reset();

  void Launch(int width = 540, int height = 960, Harness::Backend backend = Harness::Backend::Null);

  Harness& harness() { return *h_; }
  Engine& engine() { return h_->engine(); }
  LogCapture& log() { return h_->log(); }
  SGameManager& game() { return *SGameManager::Instance(); }

  // An object below the active "Canvas" by path, or null.
  SceneObject* Find(std::string_view path) const;
  // The text of the UIText at `path` below "Canvas" ("(no text)" if there is none).
  std::string TextAt(std::string_view path) const;
  bool Shown(std::string_view path) const;
  // Presses and releases at the centre of the widget at `path` through the real pointer path,
  // stepping a frame after each. Fails the test if the widget is not on screen.
  void Click(std::string_view path);

  // Voices started on each channel since the last ClearHistory, by clip name.
  int EffectStarts(std::string_view clip) const;
  int MusicStarts(std::string_view clip) const;
  // The clip on the music stream while it plays, else "".
  std::string CurrentMusic() const;

  std::shared_ptr<MemoryPreferenceStore> prefs = std::make_shared<MemoryPreferenceStore>();
  // The sound device, share sheet and web-address opener, fresh for every case.
  std::optional<FakeServices> fakes;
  std::unique_ptr<TempFolder> dataDir;

 private:
  std::unique_ptr<Harness> h_;
  std::unique_ptr<OnlineServices> services_;
};

}  // namespace vorna::test
