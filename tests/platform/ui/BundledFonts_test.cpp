// Fonts that ship with the game, drawn by the real rasteriser: a CJK name typed before the CJK
// face has arrived draws its Latin part and no boxes, and the whole name once the face is in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/backends/sdl/SdlTtfRasterizer.h"
#include "platform/services/PlatformServices.h"
#include "platform/share/ShareTestSupport.h"
#include "platform/ui/BundledFontSource.h"
#include "platform/ui/UITextCache.h"

using namespace vorna;

namespace {

const std::filesystem::path kLatin = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::filesystem::path kLatinBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
const std::filesystem::path kCjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

struct LateSource : BundledFontSource {
  using BundledFontSource::BundledFontSource;
  int requests = 0;
  void Request(const Face&) override { ++requests; }
};

struct BundledDesktopText : NullPlatformServices {
  explicit BundledDesktopText(FontSource& fonts) : fonts_(fonts) {}
  TextRasterizer& Text() override { return text_; }
  FontSource& Fonts() override { return fonts_; }
  SdlTtfRasterizer text_;
  FontSource& fonts_;
};

// Columns of the texture with any ink in them.
int InkedColumns(const Texture& t) {
  int inked = 0;
  for (int x = 0; x < t.width; ++x)
    for (int y = 0; y < t.height; ++y)
      if (t.rgba[(static_cast<std::size_t>(y) * t.width + x) * 4 + 3] > 128) {
        ++inked;
        break;
      }
  return inked;
}

}  // namespace

TEST(BundledFonts, ACjkNameDrawsWholeOnceItsFaceHasArrived) {
  for (const auto& f : {kLatin, kLatinBold, kCjk})
    if (!std::filesystem::exists(f)) GTEST_SKIP() << f << " is not installed (scripts/bootstrap installs it)";
  test::TempFolder folder;
  std::filesystem::create_symlink(kLatin, folder.Path() / "latin-regular.ttf");
  std::filesystem::create_symlink(kLatinBold, folder.Path() / "latin-bold.ttf");
  std::ofstream(folder.Path() / "fonts.json") << R"({"faces": [
    {"name": "latin", "regular": "latin-regular.ttf", "bold": "latin-bold.ttf", "always": true,
     "ranges": [[32, 126]]},
    {"name": "cjk", "regular": "cjk.ttf", "bold": null, "ranges": [[19968, 40959]]}]})";
  LateSource source(folder.Path());
  ASSERT_TRUE(source.ok()) << source.error();
  BundledDesktopText services(source);
  Registration installed = PlatformServices::Install(services);

  TextStyle style;
  style.pixelSize = 48;
  const std::string name = "Li \u674E\u5C0F\u9F99";
  UITextCache cache;
  const float latinOnly = UITextCache::Measure("Li ", style).x;
  const float before = UITextCache::Measure(name, style).x;
  TexturePtr drawn = cache.Render(name, style);
  ASSERT_NE(drawn, nullptr);
  const int inkBefore = InkedColumns(*drawn);
  EXPECT_EQ(source.requests, 1);
  // Without the face the CJK characters take no room at all: no boxes, no gaps.
  EXPECT_NEAR(before, latinOnly, 1.0f);

  std::filesystem::create_symlink(kCjk, folder.Path() / "cjk.ttf");
  source.Arrived("cjk");
  const float after = UITextCache::Measure(name, style).x;
  drawn = cache.Render(name, style);
  ASSERT_NE(drawn, nullptr);
  EXPECT_GT(after, before + 2.5f * style.pixelSize) << "three CJK characters, each about a square";
  EXPECT_GT(InkedColumns(*drawn), inkBefore + 2 * style.pixelSize);
  EXPECT_EQ(cache.renderCount(), 2);
  EXPECT_EQ(source.requests, 1);
}
