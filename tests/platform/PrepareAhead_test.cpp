// What a frame will draw can be made before it: the software renderer keeps a copy made ahead
// until its first draw, which then makes nothing and gives the pixels of a copy made there; a scene
// loaded outside a frame has its first frame made ahead; nothing is made for a renderer that draws
// no pixels (a headless run that wants no pictures).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/backends/sdl/SdlRenderer.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/PreparingRenderer.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Sprite.h"
#include "support/SdlVideo.h"

using namespace vorna;
using vorna::test::SdlVideo;

namespace {

// Mixed alphas and colours at an odd size, so that a stretch and a tint change every pixel.
TexturePtr Speckled() {
  auto t = std::make_shared<Texture>();
  t->width = 37;
  t->height = 23;
  t->rgba.resize(37 * 23 * 4);
  for (int i = 0; i < 37 * 23; ++i) {
    t->rgba[i * 4 + 0] = static_cast<std::uint8_t>(i * 7);
    t->rgba[i * 4 + 1] = static_cast<std::uint8_t>(i * 13 + 40);
    t->rgba[i * 4 + 2] = static_cast<std::uint8_t>(255 - i);
    t->rgba[i * 4 + 3] = static_cast<std::uint8_t>(i % 4 == 0 ? 255 : i * 29);
  }
  return t;
}

const RectF kAt{10.3f, 20.6f, 150.2f, 90.7f};
const Color kTint{0.9f, 0.6f, 1.0f, 0.8f};

ImageRGB Pixels(SdlRenderer& r) {
  ImageRGB out;
  EXPECT_TRUE(r.ReadPixels({0, 0, r.width(), r.height()}, out));
  return out;
}

void DrawOnce(SdlRenderer& r, const Texture& t) {
  r.Clear({0.2f, 0.3f, 0.4f, 1});
  r.DrawTexture(t, kAt, kTint);
}

// A scene of a camera, a backdrop sprite, a smaller tinted one above it.
void BuildPreparedScene(Engine& e) {
  e.CreateObject("Main Camera")->AddComponent<Camera>(1.0f);
  static const TexturePtr art = Speckled();
  e.CreateObject("Backdrop")->AddComponent<SpriteRenderer>(art, Color{1, 1, 1, 1}, Vec2{1.6f, 1.2f});
  SceneObject* top = e.CreateObject("Top");
  top->SetLocalPosition({0.2f, -0.1f, 0});
  top->AddComponent<SpriteRenderer>(art, Color{0.5f, 0.9f, 0.3f, 0.7f}, Vec2{0.45f, 0.3f}, 1);
}

}  // namespace

TEST(PrepareAhead, ACopyMadeAheadIsDrawnWithoutMakingOneAndWithTheSamePixels) {
  SdlVideo video;
  ASSERT_TRUE(video.ok);
  const TexturePtr tex = Speckled();
  auto plain = SdlRenderer::CreateOffscreen(200, 160, nullptr);
  DrawOnce(*plain, *tex);
  EXPECT_EQ(plain->copiesMade(), 1);

  auto ahead = SdlRenderer::CreateOffscreen(200, 160, nullptr);
  ahead->Prepare(*tex, kAt, kTint);
  EXPECT_EQ(ahead->copiesMade(), 1);
  ahead->Prepare(*tex, kAt, kTint);  // already made
  DrawOnce(*ahead, *tex);
  EXPECT_EQ(ahead->copiesMade(), 1);
  EXPECT_TRUE(Pixels(*ahead).rgb == Pixels(*plain).rgb);
}

TEST(PrepareAhead, ACopyMadeAheadWaitsForItsFirstDrawLongAfterDrawnCopiesWouldGo) {
  SdlVideo video;
  ASSERT_TRUE(video.ok);
  const TexturePtr tex = Speckled();
  struct Case {
    const char* what;
    bool prepared;
    long long copiesAfter;
  };
  // A copy drawn once and left for 500 frames is let go and made again; one made ahead is not.
  for (const Case& c : {Case{"drawn, then left", false, 2}, Case{"made ahead", true, 1}}) {
    SCOPED_TRACE(c.what);
    auto r = SdlRenderer::CreateOffscreen(200, 160, nullptr);
    if (c.prepared)
      r->Prepare(*tex, kAt, kTint);
    else
      DrawOnce(*r, *tex);
    for (int i = 0; i < 500; ++i) {
      r->Clear({0, 0, 0, 1});
      r->Present();
    }
    DrawOnce(*r, *tex);
    EXPECT_EQ(r->copiesMade(), c.copiesAfter);
  }
}

TEST(PrepareAhead, CopiesMadeAheadTakeAtMostTheirShareOfMemoryOldestGoingFirst) {
  SdlVideo video;
  ASSERT_TRUE(video.ok);
  // 2000 x 1000 pixels is 8 MB a copy: of five made ahead, the oldest gives way to the fifth.
  auto r = SdlRenderer::CreateOffscreen(2000, 1000, nullptr);
  const TexturePtr tex = Speckled();
  const Color tints[] = {{1, 1, 1, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}};
  for (const Color& tint : tints) {
    r->Prepare(*tex, {0, 0, 2000, 1000}, tint);
    r->Present();
  }
  ASSERT_EQ(r->copiesMade(), 5);
  for (int i = 4; i >= 1; --i) r->DrawTexture(*tex, {0, 0, 2000, 1000}, tints[i]);
  EXPECT_EQ(r->copiesMade(), 5);
  r->DrawTexture(*tex, {0, 0, 2000, 1000}, tints[0]);
  EXPECT_EQ(r->copiesMade(), 6);
}

TEST(PrepareAhead, ASceneLoadedOutsideAFrameHasItsFirstFrameMadeAhead) {
  SdlVideo video;
  ASSERT_TRUE(video.ok);
  Log::SetConsoleEnabled(false);
  // The same scene loaded by play (inside a frame, drawn by the next one) and loaded at once.
  auto byPlay = SdlRenderer::CreateOffscreen(240, 180, nullptr);
  ImageRGB want;
  {
    Engine e(byPlay.get());
    e.SetFixedStep(1.0f / 60.0f);
    e.RegisterScene("Prepared", BuildPreparedScene);
    e.LoadScene("Prepared");
    e.Frame();
    EXPECT_EQ(byPlay->copiesMade(), 0);
    e.Frame();
    EXPECT_EQ(byPlay->copiesMade(), 2);
    ASSERT_TRUE(e.ReadFrame({0, 0, 240, 180}, want));
  }
  auto atOnce = SdlRenderer::CreateOffscreen(240, 180, nullptr);
  Engine e(atOnce.get());
  e.SetFixedStep(1.0f / 60.0f);
  e.RegisterScene("Prepared", BuildPreparedScene);
  e.LoadSceneNow("Prepared");
  EXPECT_EQ(atOnce->copiesMade(), 2);
  e.Frame();
  EXPECT_EQ(atOnce->copiesMade(), 2) << "the first frame made copies of its own";
  ImageRGB got;
  ASSERT_TRUE(e.ReadFrame({0, 0, 240, 180}, got));
  EXPECT_TRUE(got.rgb == want.rgb);
}

TEST(PrepareAhead, NothingIsMadeForARendererThatDrawsNoPixels) {
  Log::SetConsoleEnabled(false);
  // Counts what it is asked to make; draws pixels or not, as told.
  struct Counting : NullRenderer {
    explicit Counting(bool pixels) : NullRenderer(240, 180), pixels(pixels) {}
    bool DrawsPixels() const override { return pixels; }
    void Prepare(const Texture&, const RectF&, Color) override { ++prepared; }
    bool pixels;
    int prepared = 0;
  };
  for (bool pixels : {true, false}) {
    SCOPED_TRACE(pixels ? "draws pixels" : "draws none (a headless run)");
    Counting r(pixels);
    Engine e(&r);
    e.SetFixedStep(1.0f / 60.0f);
    e.RegisterScene("Prepared", BuildPreparedScene);
    e.LoadSceneNow("Prepared");
    EXPECT_EQ(r.prepared, pixels ? 2 : 0);
    e.LoadScene("Prepared");  // by play: inside a frame, nothing ahead
    e.Frame();
    EXPECT_EQ(r.prepared, pixels ? 2 : 0);
  }
  // What the preparing renderer hands on: textures that would show, only.
  Counting target(true);
  PreparingRenderer sink(target);
  const TexturePtr tex = Speckled();
  sink.DrawTexture(*tex, {10, 10, 20, 20}, {1, 1, 1, 1});
  sink.DrawTexture(*tex, {250, 10, 20, 20}, {1, 1, 1, 1});  // off the screen
  sink.DrawTexture(*tex, {10, 10, 20, 20}, {1, 1, 1, 0});   // clear
  sink.SetClip(RectI{50, 50, 50, 50});
  sink.DrawTexture(*tex, {10, 10, 20, 20}, {1, 1, 1, 1});  // outside the clip
  sink.DrawTexture(*tex, {40, 40, 20, 20}, {1, 1, 1, 1});
  EXPECT_EQ(target.prepared, 2);
  EXPECT_EQ(sink.prepared(), 2);
}
