// Copies the software renderer blends itself have exactly the pixels SDL's own blitter gives.
#include "platform/backends/sdl/SoftwareBlit.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/SdlVideo.h"

using namespace vorna;
using vorna::test::SdlVideo;

namespace {

struct Surface {
  Surface(int w, int h) : s(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888)) {}
  ~Surface() { SDL_FreeSurface(s); }
  Uint32* row(int y) const {
    return reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
  }
  SDL_Surface* s;
};

void Copy(const Surface& from, const Surface& to) {
  for (int y = 0; y < from.s->h; ++y)
    std::memcpy(to.row(y), from.row(y), static_cast<std::size_t>(from.s->w) * 4);
}

bool SamePixels(const Surface& a, const Surface& b) {
  for (int y = 0; y < a.s->h; ++y)
    if (std::memcmp(a.row(y), b.row(y), static_cast<std::size_t>(a.s->w) * 4) != 0) return false;
  return true;
}

// Draws `src` at (x, y) inside `clip` both ways: through SDL_BlitSurface and through BlendPixels.
bool SameAsSdl(const Surface& src, const Surface& under, int x, int y, const SDL_Rect& clip, bool opaque) {
  Surface bySdl(under.s->w, under.s->h), ours(under.s->w, under.s->h);
  Copy(under, bySdl);
  Copy(under, ours);
  SDL_SetSurfaceBlendMode(src.s, SDL_BLENDMODE_BLEND);
  SDL_SetClipRect(bySdl.s, &clip);
  SDL_Rect at{x, y, src.s->w, src.s->h};
  EXPECT_EQ(SDL_BlitSurface(src.s, nullptr, bySdl.s, &at), 0);
  BlendPixels({src.row(0), src.s->pitch / 4}, src.s->w, src.s->h, {ours.row(0), ours.s->pitch / 4}, x, y,
              {clip.x, clip.y, clip.x + clip.w, clip.y + clip.h}, opaque);
  return SamePixels(bySdl, ours);
}

}  // namespace

TEST(SoftwareBlit, EveryAlphaOverEveryPairOfChannelValuesGivesSdlsPixels) {
  SdlVideo video;
  ASSERT_TRUE(video.ok);
  // Column x of the copy holds the value x and row y of the surface under it the value y, in each
  // channel in a different order: every (alpha, source, destination) triple occurs.
  Surface src(256, 256), under(256, 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      under.row(y)[x] = Uint32(y) << 24 | Uint32(y) << 16 | Uint32(255 - y) << 8 | Uint32((y * 7) & 255);
    }
  int wrong = 0;
  for (int a = 0; a < 256; ++a) {
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x)
        src.row(y)[x] = Uint32(a) << 24 | Uint32(x) << 16 | Uint32((x * 5) & 255) << 8 | Uint32(255 - x);
    wrong += !SameAsSdl(src, under, 0, 0, {0, 0, 256, 256}, a == 255);
  }
  EXPECT_EQ(wrong, 0) << "alphas whose pixels differ from SDL's";
}

TEST(SoftwareBlit, ClipsAndEdgesCutTheCopyAsSdlDoes) {
  SdlVideo video;
  ASSERT_TRUE(video.ok);
  // Mixed alphas, odd sizes: the four-pixel steps and the pixels after them.
  Surface src(37, 23), under(64, 48);
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 37; ++x)
      src.row(y)[x] = Uint32((x * 29 + y * 13) % 5 == 0  ? 0
                             : (x * 41 + y * 7) % 3 == 0 ? 255
                                                         : (x * 17 + y) & 255)
                          << 24 |
                      Uint32(x * 7 & 255) << 16 | Uint32(y * 11 & 255) << 8 | Uint32(x * y & 255);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x)
      under.row(y)[x] = 0xff000000u | Uint32(x * 4) << 16 | Uint32(y * 5) << 8 | 99u;
  struct Case {
    const char* what;
    int x, y;
    SDL_Rect clip;
  };
  const Case cases[] = {
      {"inside, unclipped", 5, 7, {0, 0, 64, 48}},
      {"over the left and top edges", -9, -4, {0, 0, 64, 48}},
      {"over the right and bottom edges", 40, 33, {0, 0, 64, 48}},
      {"a clip through the middle", 3, 2, {11, 6, 13, 9}},
      {"a clip that misses it", 3, 2, {50, 30, 10, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(SameAsSdl(src, under, c.x, c.y, c.clip, false));
  }
  // An opaque copy is copied row by row.
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 37; ++x) src.row(y)[x] |= 0xff000000u;
  EXPECT_TRUE(SameAsSdl(src, under, -3, 30, {2, 0, 60, 48}, true));
}

TEST(SoftwareBlit, TintingIntoTheTargetLayoutGivesWhatTintingThenConvertingThroughSdlGives) {
  SdlVideo video;
  ASSERT_TRUE(video.ok);
  // Row t is tinted by t in one channel and by fixed values in the others; column v holds v in
  // every channel (in a different order each): every (value, tint) pair of every channel occurs.
  constexpr int kTints[] = {255, 0, 1, 128, 254};
  int wrong = 0, opaqueWrong = 0;
  for (int channel = 0; channel < 4; ++channel)
    for (int t = 0; t < 256; ++t) {
      Uint8 tint[4] = {255, 200, 13, 255};
      tint[channel] = static_cast<Uint8>(t);
      tint[(channel + 1) % 4] = static_cast<Uint8>(kTints[t % 5]);
      std::vector<Uint8> rgba(256 * 4);
      for (int v = 0; v < 256; ++v) {
        rgba[v * 4 + 0] = static_cast<Uint8>(v);
        rgba[v * 4 + 1] = static_cast<Uint8>(255 - v);
        rgba[v * 4 + 2] = static_cast<Uint8>((v * 7) & 255);
        rgba[v * 4 + 3] = static_cast<Uint8>(t % 3 == 0 ? 255 : (v * 13) & 255);
      }
      // SDL's way: tint the bytes, then blit the ABGR8888 texture onto an ARGB8888 surface.
      std::vector<Uint8> tinted = rgba;
      for (int i = 0; i < 256 * 4; ++i) tinted[i] = static_cast<Uint8>(tinted[i] * tint[i % 4] / 255);
      SDL_Surface* from =
          SDL_CreateRGBSurfaceWithFormatFrom(tinted.data(), 256, 1, 32, 256 * 4, SDL_PIXELFORMAT_ABGR8888);
      Surface want(256, 1);
      SDL_SetSurfaceBlendMode(from, SDL_BLENDMODE_NONE);
      ASSERT_EQ(SDL_BlitSurface(from, nullptr, want.s, nullptr), 0);
      SDL_FreeSurface(from);
      std::vector<std::uint32_t> ours(256);
      std::memcpy(ours.data(), rgba.data(), rgba.size());
      const bool opaque = TintToArgb(ours.data(), ours.size(), tint[0], tint[1], tint[2], tint[3]);
      wrong += std::memcmp(ours.data(), want.row(0), 256 * 4) != 0;
      bool wantOpaque = true;
      for (int v = 0; v < 256; ++v) wantOpaque = wantOpaque && want.row(0)[v] >> 24 == 255;
      opaqueWrong += opaque != wantOpaque;
    }
  EXPECT_EQ(wrong, 0) << "tints whose pixels differ from SDL's";
  EXPECT_EQ(opaqueWrong, 0) << "tints whose copies were called opaque wrongly";
}
