// A game played by the bot on an offscreen surface, drawn as the game draws it (only what
// changed since the last frame, over the pixels it left), has after every frame the pixels of the
// same game with every frame drawn whole.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "app/Bot.h"
#include "flow/SEventManager.h"
#include "flow/SGameManager.h"
#include "flow/SPlayerData.h"
#include "platform/backends/sdl/SdlRenderer.h"
#include "platform/engine/Engine.h"
#include "platform/prefs/MemoryPreferenceStore.h"
#include "scenes/Scenes.h"
#include "support/SdlVideo.h"

using namespace vorna;

namespace {

// The surface as a renderer that keeps nothing between frames: every frame is drawn whole.
class Forgetful : public Renderer {
 public:
  explicit Forgetful(Renderer& real) : real_(real) {}
  int width() const override { return real_.width(); }
  int height() const override { return real_.height(); }
  void Clear(Color c) override { real_.Clear(c); }
  void DrawTexture(const Texture& t, const RectF& dst, Color tint) override {
    real_.DrawTexture(t, dst, tint);
  }
  void FillRect(const RectF& dst, Color c) override { real_.FillRect(dst, c); }
  void SetClip(std::optional<RectI> clip) override { real_.SetClip(clip); }
  void Present() override { real_.Present(); }
  bool ReadPixels(const RectI& r, ImageRGB& out) override { return real_.ReadPixels(r, out); }
  bool DrawsPixels() const override { return real_.DrawsPixels(); }

 private:
  Renderer& real_;
};

std::size_t Hash(const std::vector<std::uint8_t>& bytes) {
  return std::hash<std::string_view>()(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Half of the bot's game: pieces dragged and placed, rows and columns cleared, the tray refilled,
// the score counting up (the whole game takes too long with the sanitizers).
constexpr long long kFrames = 1800;

// The pixels after every drawn frame of a bot game, as hashes; `whole` draws every frame whole.
std::vector<std::size_t> PlayAndHash(bool whole, long long& frames) {
  SEventManager::Reset();
  SPlayerData::CreateInstance(std::make_shared<MemoryPreferenceStore>());
  SGameManager::SetNextSeed(7);
  std::vector<std::size_t> hashes;
  auto surface = SdlRenderer::CreateOffscreen(270, 480, nullptr);
  EXPECT_TRUE(surface);
  if (!surface) return hashes;
  Forgetful forgetful(*surface);
  Renderer& target = whole ? static_cast<Renderer&>(forgetful) : *surface;
  frames = 0;
  {
    Engine engine(&target);
    engine.SetFixedStep(1.0f / 60.0f);
    RegisterScenes(engine);
    engine.LoadSceneNow("Game");
    Bot bot(1);
    ImageRGB image;
    while (bot.Tick(engine) && frames < kFrames) {
      engine.Frame();
      ++frames;
      if (!engine.lastFrameDrawn()) continue;
      EXPECT_TRUE(surface->ReadPixels({0, 0, 270, 480}, image));
      hashes.push_back(Hash(image.rgb));
    }
  }
  SGameManager::SetNextSeed(std::nullopt);
  SPlayerData::DestroyInstance();
  SEventManager::Reset();
  return hashes;
}

}  // namespace

TEST(PartsRedraw, ABotGameDrawnInPartsHasThePixelsOfEveryFrameDrawnWhole) {
  vorna::test::SdlVideo video;
  ASSERT_TRUE(video.ok);
  long long framesInParts = 0, framesWhole = 0;
  const std::vector<std::size_t> parts = PlayAndHash(false, framesInParts);
  const std::vector<std::size_t> whole = PlayAndHash(true, framesWhole);
  EXPECT_EQ(framesInParts, framesWhole);
  ASSERT_EQ(parts.size(), whole.size()) << "the same game, frame for frame";
  EXPECT_GT(parts.size(), 800u);
  std::size_t firstDifferent = parts.size(), different = 0;
  for (std::size_t i = 0; i < parts.size(); ++i)
    if (parts[i] != whole[i]) {
      firstDifferent = std::min(firstDifferent, i);
      ++different;
    }
  EXPECT_EQ(different, 0u) << "first at frame " << firstDifferent;
}
