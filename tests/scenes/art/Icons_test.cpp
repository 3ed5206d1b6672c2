#include "scenes/art/Icons.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/backends/sdl/SdlRenderer.h"
#include "platform/engine/Image.h"

namespace {

using vorna::IconId;
using vorna::Icons;
using vorna::Texture;
using vorna::TexturePtr;

int Alpha(const Texture& t, int x, int y) {
  return t.Pixels()[(static_cast<std::size_t>(y) * t.width + x) * 4 + 3];
}
int Red(const Texture& t, int x, int y) {
  return t.Pixels()[(static_cast<std::size_t>(y) * t.width + x) * 4];
}
std::string NameOf(IconId id) {
  return std::string(Icons::Name(id));
}

// Pixels at least half covered: what the eye reads as the glyph.
std::vector<bool> Mask(const Texture& t) {
  std::vector<bool> m(static_cast<std::size_t>(t.width) * t.height);
  for (std::size_t i = 0; i < m.size(); ++i) m[i] = t.Pixels()[i * 4 + 3] >= 128;
  return m;
}

// Four-connected regions of pixels whose mask value is `value`.
int Regions(const std::vector<bool>& mask, int w, int h, bool value) {
  std::vector<bool> seen(mask.size());
  std::vector<int> stack;
  int count = 0;
  for (int start = 0; start < w * h; ++start) {
    if (seen[start] || mask[start] != value) continue;
    ++count;
    stack.push_back(start);
    seen[start] = true;
    while (!stack.empty()) {
      const int i = stack.back();
      stack.pop_back();
      const int x = i % w, y = i / w;
      const int next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
      for (const auto& n : next) {
        if (n[0] < 0 || n[1] < 0 || n[0] >= w || n[1] >= h) continue;
        const int j = n[1] * w + n[0];
        if (!seen[j] && mask[j] == value) {
          seen[j] = true;
          stack.push_back(j);
        }
      }
    }
  }
  return count;
}

TEST(Icons, EveryIconIsAnAntialiasedWhiteGlyphInsideAMargin) {
  for (IconId id : Icons::All()) {
    SCOPED_TRACE(NameOf(id));
    TexturePtr t = Icons::Get(id);
    ASSERT_TRUE(t);
    ASSERT_EQ(t->width, Icons::kDefaultSize);
    ASSERT_EQ(t->height, Icons::kDefaultSize);
    ASSERT_EQ(t->Pixels().size(), 128u * 128 * 4);
    int opaque = 0, partial = 0, marginInk = 0;
    double ink = 0;
    bool allWhite = true;
    for (int y = 0; y < 128; ++y)
      for (int x = 0; x < 128; ++x) {
        const int a = Alpha(*t, x, y);
        ink += a / 255.0;
        opaque += a == 255;
        partial += a > 0 && a < 255;
        if (std::min({x, y, 127 - x, 127 - y}) < 4) marginInk += a;
        const std::uint8_t* p = &t->Pixels()[(static_cast<std::size_t>(y) * 128 + x) * 4];
        allWhite = allWhite && p[0] == 255 && p[1] == 255 && p[2] == 255;
      }
    EXPECT_TRUE(allWhite) << "a tint must colour the glyph exactly";
    // Neither a speck nor a filled square: glyphs cover between a tenth and about half the square.
    EXPECT_GT(ink, 128 * 128 * 0.1);
    EXPECT_LT(ink, 128 * 128 * 0.55);
    EXPECT_GT(opaque, 500);
    EXPECT_GT(partial, 100) << "edges must be antialiased";
    EXPECT_EQ(marginInk, 0) << "nothing may touch the texture's edge";
  }
}

TEST(Icons, NoTwoIconsShareAMask) {
  const auto& all = Icons::All();
  for (std::size_t i = 0; i < all.size(); ++i)
    for (std::size_t j = i + 1; j < all.size(); ++j) {
      std::vector<bool> a = Mask(*Icons::Get(all[i])), b = Mask(*Icons::Get(all[j]));
      int differ = 0;
      for (std::size_t k = 0; k < a.size(); ++k) differ += a[k] != b[k];
      EXPECT_GT(differ, 128 * 128 / 25) << NameOf(all[i]) << " vs " << NameOf(all[j]);
    }
}

TEST(Icons, SymmetricIconsMirrorExactly) {
  struct Case {
    IconId id;
    bool leftRight, upDown;
  };
  const Case cases[] = {
      {IconId::Pause, true, true},    {IconId::Close, true, true}, {IconId::MoreGames, true, true},
      {IconId::Settings, true, true}, {IconId::Home, true, false}, {IconId::Rank, true, false},
      {IconId::Rate, true, false},    {IconId::Best, true, false}, {IconId::Play, false, true},
      {IconId::Share, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(NameOf(c.id));
    TexturePtr t = Icons::Get(c.id);
    int worstLR = 0, worstUD = 0;
    for (int y = 0; y < 128; ++y)
      for (int x = 0; x < 128; ++x) {
        worstLR = std::max(worstLR, std::abs(Alpha(*t, x, y) - Alpha(*t, 127 - x, y)));
        worstUD = std::max(worstUD, std::abs(Alpha(*t, x, y) - Alpha(*t, x, 127 - y)));
      }
    if (c.leftRight) {
      EXPECT_LE(worstLR, 1);
    }
    if (c.upDown) {
      EXPECT_LE(worstUD, 1);
    }
  }
  // And the ones that must not mirror, so the check above can tell.
  TexturePtr play = Icons::Get(IconId::Play);
  int differ = 0;
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) differ += std::abs(Alpha(*play, x, y) - Alpha(*play, 127 - x, y)) > 128;
  EXPECT_GT(differ, 1000);
}

// An icon whose parts merge or break apart when small is an icon the player cannot read. The
// number of separate parts and of enclosed holes must be the designed one at every size the
// buttons use.
TEST(Icons, PartsAndHolesSurviveSmallSizes) {
  struct Case {
    IconId id;
    int parts, background;  // -1: whatever the large render has
  };
  const Case cases[] = {
      {IconId::Pause, 2, 1},    {IconId::Play, 1, 1},       {IconId::Home, 1, 1},
      {IconId::Restart, 1, 1},  {IconId::MusicOn, 1, 1},    {IconId::MusicOff, -1, -1},
      {IconId::SoundOn, 3, 1},  {IconId::SoundOff, -1, -1}, {IconId::Rank, 1, 3},
      {IconId::Settings, 1, 2}, {IconId::Share, 1, 1},      {IconId::Rate, 1, 1},
      {IconId::Close, 1, 1},    {IconId::MoreGames, 4, 1},  {IconId::Best, 2, 1},
  };
  ASSERT_EQ(std::size(cases), Icons::kCount);
  for (const Case& c : cases) {
    SCOPED_TRACE(NameOf(c.id));
    TexturePtr big = Icons::Get(c.id, 128);
    const int parts = c.parts >= 0 ? c.parts : Regions(Mask(*big), 128, 128, true);
    const int background = c.background >= 0 ? c.background : Regions(Mask(*big), 128, 128, false);
    for (int size : {128, 96, 64, 48}) {
      TexturePtr t = Icons::Get(c.id, size);
      ASSERT_EQ(t->width, size);
      std::vector<bool> m = Mask(*t);
      EXPECT_EQ(Regions(m, size, size, true), parts) << size << " px";
      EXPECT_EQ(Regions(m, size, size, false), background) << size << " px";
    }
  }
}

// Off is the on glyph with a slash: far from the slash nothing changes, along it the slash is
// solid, and a clear gap separates the two.
TEST(Icons, OffIconsAreTheOnIconsWithASlash) {
  const std::pair<IconId, IconId> pairs[] = {{IconId::MusicOn, IconId::MusicOff},
                                             {IconId::SoundOn, IconId::SoundOff}};
  for (const auto& [onId, offId] : pairs) {
    SCOPED_TRACE(NameOf(offId));
    TexturePtr on = Icons::Get(onId), off = Icons::Get(offId);
    int farDiffer = 0, slashHoles = 0, clearedGap = 0;
    for (int y = 0; y < 128; ++y)
      for (int x = 0; x < 128; ++x) {
        const float u = (x + 0.5f) / 64 - 1, v = (y + 0.5f) / 64 - 1;  // icon square units
        const float fromLine = std::abs(u - v) / std::sqrt(2.0f), along = (u + v) / std::sqrt(2.0f);
        if (fromLine > 0.32f) farDiffer += Alpha(*on, x, y) != Alpha(*off, x, y);
        if (fromLine < 0.05f && std::abs(along) < 0.9f) slashHoles += Alpha(*off, x, y) != 255;
        if (fromLine > 0.12f && fromLine < 0.15f)
          clearedGap += Alpha(*on, x, y) == 255 && Alpha(*off, x, y) == 0;
      }
    EXPECT_EQ(farDiffer, 0);
    EXPECT_EQ(slashHoles, 0);
    EXPECT_GT(clearedGap, 10);
  }
}

TEST(Icons, RendersAreDeterministicAndSharedPerSize) {
  for (IconId id : Icons::All()) {
    SCOPED_TRACE(NameOf(id));
    TexturePtr shared = Icons::Get(id);
    EXPECT_EQ(Icons::Get(id), shared);
    EXPECT_EQ(Icons::Get(id, Icons::kDefaultSize), shared);
    TexturePtr fresh = Icons::Render(id, Icons::kDefaultSize);
    EXPECT_NE(fresh, shared);
    EXPECT_NE(fresh->id, shared->id);
    EXPECT_EQ(fresh->Pixels(), shared->Pixels());
    TexturePtr small = Icons::Get(id, 64);
    EXPECT_NE(small, shared);
    EXPECT_EQ(small->width, 64);
  }
  // Sizes outside what a screen needs are clamped, not honoured or crashed on.
  EXPECT_EQ(Icons::Get(IconId::Play, 0)->width, 8);
  EXPECT_EQ(Icons::Render(IconId::Play, -5)->width, 8);
  EXPECT_EQ(Icons::Render(IconId::Play, 100000)->width, 1024);
  EXPECT_EQ(Icons::Name(IconId::MusicOff), "music_off");
}

TEST(Icons, PanelIsARoundedFaceWithADarkerBottomLip) {
  const int w = 300, h = 120, r = 24;
  TexturePtr p = Icons::Panel(w, h, r);
  ASSERT_EQ(p->width, w);
  ASSERT_EQ(p->height, h);
  EXPECT_EQ(Icons::Panel(w, h, r), p);
  EXPECT_NE(Icons::Panel(w, h, r + 1), p);
  EXPECT_EQ(Alpha(*p, 0, 0), 0);
  EXPECT_EQ(Alpha(*p, w - 1, h - 1), 0);
  EXPECT_EQ(Alpha(*p, 3, 3), 0);  // inside the square corner, outside the round one
  EXPECT_EQ(Alpha(*p, w / 2, h / 2), 255);
  EXPECT_EQ(Alpha(*p, w / 2, 1), 255);
  EXPECT_EQ(Alpha(*p, w / 2, h - 2), 255);
  const int top = Red(*p, w / 2, 4), middle = Red(*p, w / 2, h / 2), lip = Red(*p, w / 2, h - 4);
  EXPECT_GE(top, middle);
  EXPECT_GT(middle - lip, 40) << "the lip must read as a shade";
  EXPECT_GT(Red(*p, 2, h / 2) - lip, 40) << "the lip belongs to the bottom only";
  // Shaded grey never falls towards black, even where transparent, so filtering leaves no fringe.
  int darkest = 255;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) darkest = std::min(darkest, Red(*p, x, y));
  EXPECT_GE(darkest, 180);
}

TEST(Icons, PanelSizesAreClampedToSomethingDrawable) {
  struct Case {
    int w, h, r, wantW, wantH;
  };
  const Case cases[] = {{0, 0, 0, 1, 1}, {-4, 10, 3, 1, 10}, {40, 20, 500, 40, 20}, {5000, 8, -2, 2048, 8}};
  for (const Case& c : cases) {
    TexturePtr p = Icons::Panel(c.w, c.h, c.r);
    EXPECT_EQ(p->width, c.wantW);
    EXPECT_EQ(p->height, c.wantH);
    EXPECT_EQ(p->Pixels().size(), static_cast<std::size_t>(c.wantW) * c.wantH * 4);
  }
  // A radius beyond half the height gives a pill: round ends, solid middle.
  TexturePtr pill = Icons::Panel(40, 20, 500);
  EXPECT_EQ(Alpha(*pill, 2, 2), 0);
  EXPECT_EQ(Alpha(*pill, 37, 17), 0);
  EXPECT_GT(Alpha(*pill, 1, 10), 0);
  EXPECT_EQ(Alpha(*pill, 1, 10), Alpha(*pill, 38, 10));
  EXPECT_EQ(Alpha(*pill, 20, 10), 255);
}

TEST(Icons, ShadowFadesOutFromUnderThePanel) {
  const int w = 200, h = 100, r = 20, blur = 16;
  TexturePtr s = Icons::Shadow(w, h, r, blur);
  ASSERT_EQ(s->width, w + 2 * blur);
  ASSERT_EQ(s->height, h + 2 * blur);
  EXPECT_EQ(Icons::Shadow(w, h, r, blur), s);
  EXPECT_EQ(Alpha(*s, s->width / 2, s->height / 2), 255);
  EXPECT_EQ(Alpha(*s, 0, 0), 0);
  EXPECT_LE(Alpha(*s, s->width / 2, 0), 3);
  // Half strength on the panel's own edge, falling steadily outwards from the middle.
  EXPECT_NEAR(Alpha(*s, s->width / 2, blur), 128, 8);
  int previous = 256;
  for (int y = s->height / 2; y >= 0; --y) {
    EXPECT_LE(Alpha(*s, s->width / 2, y), previous) << y;
    previous = Alpha(*s, s->width / 2, y);
  }
  for (std::size_t i = 0; i < s->Pixels().size(); i += 4) ASSERT_EQ(s->Pixels()[i], 255);
}

// Draws every icon the way the game will (through the SDL renderer, tinted, at the sizes the
// buttons use) into one contact sheet, checks the unscaled row against straight-alpha blending,
// and writes the sheet as a PNG for a person to look at (VORNA_ICON_SHEET names the file).
TEST(Icons, ContactSheetDrawsThroughTheRenderer) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  const int cols = 8, cell = 150, rows = 2, cellH = 330;
  const int sheetW = cols * cell, sheetH = rows * cellH + 260;
  std::string err;
  auto renderer = vorna::SdlRenderer::CreateOffscreen(sheetW, sheetH, &err);
  ASSERT_TRUE(renderer) << err;
  const vorna::Color bg{0.08f, 0.09f, 0.14f, 1};
  const vorna::Color accents[] = {
      {0.96f, 0.62f, 0.2f, 1}, {0.3f, 0.72f, 0.95f, 1}, {0.45f, 0.82f, 0.4f, 1}, {0.92f, 0.36f, 0.44f, 1}};
  renderer->Clear(bg);
  const auto& all = Icons::All();
  for (std::size_t i = 0; i < all.size(); ++i) {
    const float x = static_cast<float>(i % cols) * cell, y = static_cast<float>(i / cols) * cellH;
    const vorna::Color accent = accents[i % std::size(accents)];
    // 1: the shared 128 px texture unscaled, white.
    renderer->DrawTexture(*Icons::Get(all[i]), {x + 11, y + 6, 128, 128}, {1, 1, 1, 1});
    // 2: on a 110 px button with its shadow, the 128 px icon drawn at 72 px.
    renderer->DrawTexture(*Icons::Shadow(110, 110, 28, 10), {x + 20 - 10, y + 146 - 10 + 4, 130, 130},
                          {0, 0, 0, 0.5f});
    renderer->DrawTexture(*Icons::Panel(110, 110, 28), {x + 20, y + 146, 110, 110}, accent);
    renderer->DrawTexture(*Icons::Get(all[i]), {x + 39, y + 161, 72, 72}, {1, 1, 1, 1});
    // 3: at 48 px, downscaled from 128 and rendered at 48, and a 32 px tinted one.
    renderer->DrawTexture(*Icons::Get(all[i]), {x + 8, y + 270, 48, 48}, {1, 1, 1, 1});
    renderer->DrawTexture(*Icons::Get(all[i], 48), {x + 60, y + 270, 48, 48}, {1, 1, 1, 1});
    renderer->DrawTexture(*Icons::Get(all[i], 32), {x + 112, y + 278, 32, 32}, accent);
  }
  // A wide panel with a soft shadow, as the pause and result panels use.
  const float py = rows * cellH + 30;
  renderer->DrawTexture(*Icons::Shadow(520, 200, 36, 24), {40 - 24, py - 24 + 8, 568, 248}, {0, 0, 0, 0.6f});
  renderer->DrawTexture(*Icons::Panel(520, 200, 36), {40, py, 520, 200}, {0.95f, 0.95f, 0.98f, 1});
  renderer->DrawTexture(*Icons::Panel(260, 90, 45), {620, py + 55, 260, 90}, accents[2]);
  renderer->DrawTexture(*Icons::Get(IconId::Play, 64), {718, py + 68, 64, 64}, {1, 1, 1, 1});
  renderer->DrawTexture(*Icons::Get(IconId::Best, 48), {920, py + 76, 48, 48}, {1.0f, 0.8f, 0.25f, 1});

  vorna::ImageRGB sheet;
  ASSERT_TRUE(renderer->ReadPixels({0, 0, sheetW, sheetH}, sheet));
  ASSERT_EQ(sheet.width, sheetW);

  // The unscaled row must be exactly the straight-alpha blend of white over the background.
  const int bgByte[3] = {static_cast<int>(std::lround(bg.r * 255)), static_cast<int>(std::lround(bg.g * 255)),
                         static_cast<int>(std::lround(bg.b * 255))};
  for (std::size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(NameOf(all[i]));
    const Texture& t = *Icons::Get(all[i]);
    const int ox = static_cast<int>(i % cols) * cell + 11, oy = static_cast<int>(i / cols) * cellH + 6;
    int worst = 0;
    for (int y = 0; y < 128; ++y)
      for (int x = 0; x < 128; ++x) {
        const float a = Alpha(t, x, y) / 255.0f;
        const std::uint8_t* px = &sheet.rgb[(static_cast<std::size_t>(oy + y) * sheetW + ox + x) * 3];
        for (int ch = 0; ch < 3; ++ch) {
          const float want = bgByte[ch] * (1 - a) + 255 * a;
          worst = std::max(worst, static_cast<int>(std::abs(px[ch] - want)));
        }
      }
    EXPECT_LE(worst, 3);
  }

  const char* named = std::getenv("VORNA_ICON_SHEET");
  const std::string path = named && *named ? named : testing::TempDir() + "vorna_icon_sheet.png";
  EXPECT_TRUE(vorna::SavePng(sheet, path, &err)) << err;
  renderer.reset();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
