// Frames whose drawing is unchanged are neither drawn nor presented; reading pixels still sees the
// current frame; a headless renderer that starts without pixels draws once they are asked for.
#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/backends/sdl/OnDemandRenderer.h"
#include "platform/backends/sdl/SdlRenderer.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Sprite.h"
#include "platform/engine/Tween.h"
#include "support/SdlVideo.h"

using namespace vorna;
using vorna::test::SdlVideo;

namespace {

// Counts what reaches it; keeps no pixels, like a window after present.
class CountingRenderer : public Renderer {
 public:
  int width() const override { return 64; }
  int height() const override { return 64; }
  void Clear(Color) override { ++clears; }
  void DrawTexture(const Texture& t, const RectF&, Color) override {
    ++draws;
    texels += t.width;  // touches the texture, so a stale one shows under the sanitizer
  }
  void FillRect(const RectF&, Color) override { ++draws; }
  void SetClip(std::optional<RectI>) override {}
  void Present() override { ++presents; }
  long long texels = 0;
  bool ReadPixels(const RectI&, ImageRGB&) override {
    ++reads;
    return clearsAtRead.emplace_back(clears), true;
  }
  int clears = 0, draws = 0, presents = 0, reads = 0;
  std::vector<int> clearsAtRead;
};

struct Scene {
  explicit Scene(Renderer* r) : engine(r) {
    Log::SetConsoleEnabled(false);
    engine.SetFixedStep(1.0f / 60.0f);
    engine.CreateObject("Main Camera")->AddComponent<Camera>(1.0f);
    block = engine.CreateObject("Block");
    sprite = block->AddComponent<SpriteRenderer>(Textures::White(), Color{1, 0, 0, 1}, Vec2{0.5f, 0.5f});
  }
  Engine engine;
  SceneObject* block;
  SpriteRenderer* sprite;
};

}  // namespace

TEST(FrameSkip, OnlyFramesThatChangeAreDrawnAndPresented) {
  CountingRenderer r;
  Scene s(&r);
  struct Step {
    const char* what;
    std::function<void(Scene&)> act;
    bool drawn;
  } steps[] = {
      {"first frame", [](Scene&) {}, true},
      {"nothing changed", [](Scene&) {}, false},
      {"still nothing", [](Scene&) {}, false},
      {"colour",
       [](Scene& s) {
         s.sprite->SetColor({0, 1, 0, 1});
       },
       true},
      {"same colour again",
       [](Scene& s) {
         s.sprite->SetColor({0, 1, 0, 1});
       },
       false},
      {"moved",
       [](Scene& s) {
         s.block->SetPosition({0.1f, 0, 0});
       },
       true},
      {"hidden", [](Scene& s) { s.block->SetActive(false); }, true},
      {"hidden still", [](Scene&) {}, false},
      {"shown", [](Scene& s) { s.block->SetActive(true); }, true},
      {"new texture", [](Scene& s) { s.sprite->SetTexture(Textures::Circle()); }, true},
      {"clear colour",
       [](Scene& s) {
         s.engine.clearColor = {0, 0, 1, 1};
       },
       true},
      {"redraw asked", [](Scene& s) { s.engine.RequestRedraw(); }, true},
      {"after the redraw", [](Scene&) {}, false},
  };
  long long drawnBefore = 0;
  for (const Step& step : steps) {
    const int presents = r.presents, clears = r.clears;
    step.act(s);
    s.engine.Frame();
    EXPECT_EQ(s.engine.lastFrameDrawn(), step.drawn) << step.what;
    EXPECT_EQ(r.presents - presents, step.drawn ? 1 : 0) << step.what;
    EXPECT_EQ(r.clears - clears, step.drawn ? 1 : 0) << step.what;
    EXPECT_EQ(s.engine.framesDrawn() - drawnBefore, step.drawn ? 1 : 0) << step.what;
    drawnBefore = s.engine.framesDrawn();
  }
}

TEST(FrameSkip, AnAnimationDrawsEveryFrameUntilItEnds) {
  CountingRenderer r;
  Scene s(&r);
  s.engine.Frame();
  Tween::Move(s.block, {0.3f, 0, 0}, 0.1f)->Play();  // six frames at 1/60 s
  int drawn = 0;
  for (int i = 0; i < 20; ++i) {
    s.engine.Frame();
    drawn += s.engine.lastFrameDrawn();
  }
  EXPECT_GE(drawn, 5);
  EXPECT_LE(drawn, 7);
  EXPECT_FALSE(s.engine.lastFrameDrawn());
}

TEST(FrameSkip, ReadingASkippedFrameDrawsItWhenTheRendererKeptNothing) {
  CountingRenderer r;
  Scene s(&r);
  ImageRGB image;
  s.engine.Frame();
  Registration hook = s.engine.AddBeforePresentHook([&] { s.engine.ReadFrame({0, 0, 8, 8}, image); });
  const int clears = r.clears, presents = r.presents;
  s.engine.Frame();  // unchanged, but read: drawn for the read and then presented
  EXPECT_EQ(r.clears, clears + 1);
  EXPECT_EQ(r.presents, presents + 1);
  EXPECT_EQ(r.clearsAtRead.back(), clears + 1);  // the read came after the drawing
  hook.Reset();
  s.engine.Frame();
  EXPECT_EQ(r.clears, clears + 1);

  // Read between frames, after the skipped frame's texture is gone: drawn from the scene as it is.
  {
    auto own = std::make_shared<Texture>(*Textures::White());
    own->id = Texture::NextId();
    s.sprite->SetTexture(own);
  }
  s.engine.Frame();
  s.engine.Frame();
  ASSERT_FALSE(s.engine.lastFrameDrawn());
  s.sprite->SetTexture(Textures::Circle());  // the last reference to the frame's texture goes
  const int before = r.clears;
  EXPECT_TRUE(s.engine.ReadFrame({0, 0, 8, 8}, image));
  EXPECT_EQ(r.clears, before + 1);
}

namespace {
ImageRGB Capture(Engine& e) {
  ImageRGB out;
  EXPECT_TRUE(e.ReadFrame({0, 0, e.screenWidth(), e.screenHeight()}, out));
  return out;
}
}  // namespace

TEST(FrameSkip, AnOffscreenSurfaceKeepsTheSkippedFramesPixels) {
  SdlVideo video;
  ASSERT_TRUE(video.ok);
  auto r = SdlRenderer::CreateOffscreen(64, 64, nullptr);
  ASSERT_TRUE(r);
  Scene s(r.get());
  s.engine.Frame();
  const ImageRGB drawn = Capture(s.engine);
  s.engine.Frame();
  ASSERT_FALSE(s.engine.lastFrameDrawn());
  const ImageRGB skipped = Capture(s.engine);
  EXPECT_FALSE(s.engine.lastFrameDrawn());  // read from what the surface kept
  EXPECT_EQ(drawn.rgb, skipped.rgb);
  // The centre pixel is the red block's.
  const std::size_t centre = (32 * 64 + 32) * 3;
  EXPECT_EQ(drawn.rgb[centre], 255);
  EXPECT_EQ(drawn.rgb[centre + 1], 0);
}

TEST(FrameSkip, OnDemandRendererDrawsTheFrameBeingReadAndEveryChangeAfter) {
  SdlVideo video;
  ASSERT_TRUE(video.ok);
  auto reference = SdlRenderer::CreateOffscreen(64, 64, nullptr);
  ASSERT_TRUE(reference);
  OnDemandRenderer lazy(64, 64);
  Scene a(reference.get());
  for (int i = 0; i < 3; ++i) a.engine.Frame();
  ImageRGB expected = Capture(a.engine);
  {
    Scene b(&lazy);
    for (int i = 0; i < 3; ++i) b.engine.Frame();
    EXPECT_FALSE(lazy.drawing());
    EXPECT_FALSE(lazy.DrawsPixels());  // widgets skip text while nothing wants pixels
    EXPECT_EQ(Capture(b.engine).rgb, expected.rgb);
    EXPECT_TRUE(lazy.drawing());
    // Later changes reach the surface.
    a.sprite->SetColor({0, 0, 1, 1});
    b.sprite->SetColor({0, 0, 1, 1});
    a.engine.Frame();
    b.engine.Frame();
    EXPECT_TRUE(b.engine.lastFrameDrawn());
    expected = Capture(a.engine);
    EXPECT_EQ(Capture(b.engine).rgb, expected.rgb);
  }
}

TEST(FrameSkip, ArtMadeOnFirstUseIsMadeOnlyWhenPixelsAreDrawn) {
  int made = 0;
  auto make = [&made] {
    ++made;
    auto t = std::make_shared<Texture>();
    t->width = 2;
    t->height = 1;
    t->rgba = {255, 0, 0, 255, 0, 0, 255, 255};
    return TexturePtr(t);
  };
  TexturePtr lazy = Texture::MadeOnFirstUse(2, 1, make);
  EXPECT_EQ(lazy->width, 2);
  EXPECT_EQ(made, 0);
  {
    NullRenderer null(64, 64);
    Scene s(&null);
    s.sprite->SetTexture(lazy);
    for (int i = 0; i < 3; ++i) s.engine.Frame();
  }
  EXPECT_EQ(made, 0);  // drawn where no pixels are kept: never made
  SdlVideo video;
  ASSERT_TRUE(video.ok);
  auto r = SdlRenderer::CreateOffscreen(64, 64, nullptr);
  ASSERT_TRUE(r);
  Scene s(r.get());
  s.sprite->SetTexture(lazy);
  s.sprite->SetColor({1, 1, 1, 1});
  s.engine.Frame();
  s.engine.Frame();
  EXPECT_EQ(made, 1);
  EXPECT_EQ(lazy->Pixels(), (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 0, 255, 255}));
  EXPECT_EQ(made, 1);
  const ImageRGB image = Capture(s.engine);
  EXPECT_GT(image.rgb[(32 * 64 + 27) * 3], 200);      // left half of the block: the red texel
  EXPECT_GT(image.rgb[(32 * 64 + 36) * 3 + 2], 200);  // right half: the blue one
}
