#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/audio/NullAudioDevice.h"
#include "platform/prefs/MemoryPreferenceStore.h"
#include "platform/share/RecordingUrlOpener.h"
#include "support/FakeServices.h"
#include "support/Harness.h"

namespace vorna::test {

// The real "Start" scene in the headless harness: preferences in memory (fill `prefs` before
// Launch, since they are read once when the player data is made), a null sound device that keeps
// the books, and a recording web-address opener.
class StartFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Back to a fresh state with an empty store, for the next case of a table.
  void Reset();

  // Makes the engine and opens the real "Start".
  void Launch(int width = 540, int height = 960, Harness::Backend backend = Harness::Backend::Null);
  // Makes the engine and opens a scene of the test's own, next to the game's scenes.
  void LaunchScene(const std::string& name, Engine::SceneBuilder builder);

  Harness& harness() { return *h_; }
  Engine& engine() { return h_->engine(); }
  LogCapture& log() { return h_->log(); }
  // An object below the active "Canvas" by path, or null.
  SceneObject* Find(std::string_view path) const;
  // Presses and releases at the centre of the widget at `path` through the real pointer path,
  // stepping a frame after each. Fails the test if the widget is not on screen.
  void Click(std::string_view path);

  // Voices started on each channel since the last ClearHistory, by clip name.
  int EffectStarts(std::string_view clip) const;
  int MusicStarts(std::string_view clip) const;
  // The clip on the music stream while it plays, else "".
  std::string CurrentMusic() const;

  std::shared_ptr<MemoryPreferenceStore> prefs = std::make_shared<MemoryPreferenceStore>();
  // The sound device and web-address opener (and a share sheet), fresh for every case.
  std::optional<FakeServices> fakes;

 private:
  std::unique_ptr<Harness> h_;
};

}  // namespace vorna::test
