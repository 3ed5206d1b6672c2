/*
 * Draws UIImage components with the software backend and reads single pixels or one-pixel-wide
 * strips back from the renderer. Each test builds a UiRig over a black clear colour and steps a
 * frame before it samples, because the samples come from what was last drawn. A changed colour or
 * aspect setting therefore needs another step before the next read.
 */
#include <gtest/gtest.h>

#include <array>

#include "platform/engine/Texture.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UiRig.h"

using namespace vorna;
using test::UiRig;

namespace {

std::array<int, 3> Pixel(Renderer& r, float x, float y) {
  ImageRGB img;
  EXPECT_TRUE(r.ReadPixels({static_cast<int>(x), static_cast<int>(y), 1, 1}, img));
  return {img.rgb[0], img.rgb[1], img.rgb[2]};
}

// Each channel may differ by up to 2, so small rounding differences in drawing do not fail a
// comparison.
bool Near(std::array<int, 3> a, std::array<int, 3> b) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(a[i] - b[i]) > 2) return false;
  return true;
}

}  // namespace

TEST(UIImage, RoundedCornersCutTheCornersAndFillTheRest) {
  UiRig rig(540, 960, test::Harness::Backend::Software);
  rig.h.engine().clearColor = {0, 0, 0, 1};
  SceneObject* card = rig.Add(rig.canvasObject, "Card", UIRect({0.5f, 0.5f}, {0, 0}, {600, 400}));
  card->AddComponent<UIImage>(Color{1, 1, 1, 1}, 80);  // 40 px at this screen's scale
  rig.h.Step();
  const RectF r = *rig.canvas->ScreenRectOf(card);
  const std::array<int, 3> white{255, 255, 255}, black{0, 0, 0};
  Renderer& px = rig.h.renderer();
  // Each corner pixel is outside the arc; a little way in along the diagonal is inside it.
  for (auto [cx, cy, dx, dy] :
       std::array<std::array<float, 4>, 4>{{{r.x, r.y, 1, 1},
                                            {r.x + r.w - 1, r.y, -1, 1},
                                            {r.x, r.y + r.h - 1, 1, -1},
                                            {r.x + r.w - 1, r.y + r.h - 1, -1, -1}}}) {
    SCOPED_TRACE(testing::Message() << cx << "," << cy);
    // The arc's centre lies 40 px in on both axes. A point 3 px in is 37 * sqrt(2), about 52 px,
    // from it and so outside; 20 px in is about 28 px away and so inside.
    EXPECT_TRUE(Near(Pixel(px, cx + 3 * dx, cy + 3 * dy), black));
    EXPECT_TRUE(Near(Pixel(px, cx + 20 * dx, cy + 20 * dy), white));
    EXPECT_TRUE(Near(Pixel(px, cx + 150 * dx, cy), white));  // the straight edges reach the rim
    EXPECT_TRUE(Near(Pixel(px, cx, cy + 100 * dy), white));
  }
  EXPECT_TRUE(Near(Pixel(px, r.x + r.w / 2, r.y + r.h / 2), white));

  // Translucent pieces must neither overlap nor leave gaps: the whole face is one shade.
  card->GetComponent<UIImage>()->color = {1, 1, 1, 0.5f};
  rig.h.Step();
  ImageRGB img;
  // Half-transparent white over black gives about 128; a spot covered twice would read about 191
  // and a gap 0. This row runs just below the 40 px corner band, and the column read next runs
  // just right of it.
  ASSERT_TRUE(px.ReadPixels(
      {static_cast<int>(r.x + 1), static_cast<int>(r.y + 41), static_cast<int>(r.w - 2), 1}, img));
  for (std::size_t i = 0; i < img.rgb.size(); i += 3) ASSERT_NEAR(img.rgb[i], 128, 2) << i / 3;
  ASSERT_TRUE(px.ReadPixels(
      {static_cast<int>(r.x + 41), static_cast<int>(r.y + 1), 1, static_cast<int>(r.h - 2)}, img));
  for (std::size_t i = 0; i < img.rgb.size(); i += 3) ASSERT_NEAR(img.rgb[i], 128, 2) << i / 3;
}

TEST(UIImage, SpriteIsTintedAndCanKeepItsProportions) {
  UiRig rig(1080, 1920, test::Harness::Backend::Software);
  rig.h.engine().clearColor = {0, 0, 0, 1};
  SceneObject* icon = rig.Add(rig.canvasObject, "Image", UIRect({0.5f, 0.5f}, {0, 0}, {400, 200}));
  auto* image = icon->AddComponent<UIImage>(Textures::White(), Color{1, 0, 0, 1});
  rig.h.Step();
  Renderer& px = rig.h.renderer();
  EXPECT_TRUE(Near(Pixel(px, 340 + 10, 860 + 100), {255, 0, 0}));
  image->preserveAspect = true;  // a square sprite in a 2:1 box: centred, 200 wide
  rig.h.Step();
  // The box spans x 340 to 740, but the square now covers only 440 to 640: x 350 shows the
  // background, 635 is inside and 645 outside.
  EXPECT_TRUE(Near(Pixel(px, 340 + 10, 860 + 100), {0, 0, 0}));
  EXPECT_TRUE(Near(Pixel(px, 540, 860 + 100), {255, 0, 0}));
  EXPECT_TRUE(Near(Pixel(px, 540 + 95, 960), {255, 0, 0}));
  EXPECT_TRUE(Near(Pixel(px, 540 + 105, 960), {0, 0, 0}));
  TexturePtr other = Textures::Circle();
  image->SetSprite(other);
  EXPECT_EQ(image->sprite(), other);
}
