// A frame drawn through its kept static layer, with hidden draws left out or with fills cut around
// later covers, has exactly the pixels
// of the same calls drawn one by one; the layer is kept and reused only while the start of the
// frame stays the same.
#include "platform/engine/StaticLayer.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "platform/backends/sdl/SdlRenderer.h"
#include "platform/engine/DrawList.h"
#include "support/SdlVideo.h"

using namespace vorna;
using vorna::test::SdlVideo;

namespace {

// Passes everything on, counts the draws that reach the real renderer and adds up the area of the
// fills among them.
class Counting : public Renderer {
 public:
  explicit Counting(Renderer& real) : real_(real) {}
  int width() const override { return real_.width(); }
  int height() const override { return real_.height(); }
  void Clear(Color c) override {
    ++draws;
    real_.Clear(c);
  }
  void DrawTexture(const Texture& t, const RectF& dst, Color tint) override {
    ++draws;
    real_.DrawTexture(t, dst, tint);
  }
  void FillRect(const RectF& dst, Color c) override {
    ++draws;
    fillArea += static_cast<double>(dst.w) * dst.h;
    real_.FillRect(dst, c);
  }
  void SetClip(std::optional<RectI> clip) override { real_.SetClip(clip); }
  void Present() override { real_.Present(); }
  bool ReadPixels(const RectI& r, ImageRGB& out) override { return real_.ReadPixels(r, out); }
  bool DrawsPixels() const override { return real_.DrawsPixels(); }
  bool KeepsLayers() const override { return real_.KeepsLayers(); }
  bool SaveLayer() override { return real_.SaveLayer(); }
  bool RestoreLayer() override { return real_.RestoreLayer(); }
  int draws = 0;
  double fillArea = 0;

 private:
  Renderer& real_;
};

// A checkered, half-transparent texture: blending and scaling both show in its pixels.
TexturePtr Checker(int size) {
  auto t = std::make_shared<Texture>();
  t->width = t->height = size;
  t->rgba.resize(static_cast<std::size_t>(size) * size * 4);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      std::uint8_t* p = &t->rgba[(static_cast<std::size_t>(y) * size + x) * 4];
      const bool on = (x / 2 + y / 2) % 2 == 0;
      p[0] = on ? 240 : 20;
      p[1] = static_cast<std::uint8_t>(x * 255 / size);
      p[2] = static_cast<std::uint8_t>(y * 255 / size);
      p[3] = on ? 255 : 128;
    }
  return t;
}

// What the game's frames look like: a clear, a backdrop and a board of cells that stay, then what
// moves (a piece at `pieceX`), a veil and a card, and a clipped field on the card.
struct Look {
  Color backdrop{0.2f, 0.3f, 0.4f, 1};
  float pieceX = 10;
  bool card = false;
  float caretX = -1;  // no caret when negative
};

void Paint(Renderer& r, const Look& look, const Texture& cell) {
  r.Clear({0.1f, 0.1f, 0.1f, 1});
  r.FillRect({0, 0, 96, 160}, look.backdrop);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      r.DrawTexture(cell, {8.0f + x * 10.3f, 30.0f + y * 10.3f, 9.7f, 9.7f}, {1, 1, 1, 1});
  r.DrawTexture(cell, {look.pieceX, 120.5f, 21, 21}, {1, 0.5f, 0.5f, 0.9f});
  if (!look.card) return;
  r.FillRect({0, 0, 96, 160}, {0, 0, 0, 0.55f});
  r.FillRect({12, 40, 72, 80}, {0.95f, 0.95f, 0.9f, 1});
  r.SetClip(RectI{20, 60, 50, 20});
  r.DrawTexture(cell, {18, 58, 30, 30}, {0.2f, 0.2f, 0.8f, 1});
  if (look.caretX >= 0) r.FillRect({look.caretX, 62, 3, 16}, {0.1f, 0.1f, 0.1f, 1});
  r.SetClip(std::nullopt);
}

ImageRGB Pixels(Renderer& r) {
  ImageRGB out;
  EXPECT_TRUE(r.ReadPixels({0, 0, r.width(), r.height()}, out));
  return out;
}

// `calls` drawn on 64x64 over `clear` twice: once recorded in a DrawList and replayed into a counting
// renderer, once straight into a renderer of its own.
struct Replayed {
  int draws = 0;
  double fillArea = 0;
  bool samePixels = false;
};

Replayed ReplayedAgainstDrawn(const std::function<void(Renderer&)>& calls, Color clear) {
  auto replayed = SdlRenderer::CreateOffscreen(64, 64, nullptr);
  auto drawn = SdlRenderer::CreateOffscreen(64, 64, nullptr);
  EXPECT_TRUE(replayed && drawn);
  if (!replayed || !drawn) return {};
  Counting counted(*replayed);
  DrawList list(&counted);
  list.Clear(clear);
  calls(list);
  list.ReplayInto(counted);
  drawn->Clear(clear);
  calls(*drawn);
  return {counted.draws, counted.fillArea, Pixels(*replayed).rgb == Pixels(*drawn).rgb};
}

}  // namespace

TEST(StaticLayer, FramesThroughTheLayerHaveThePixelsOfEveryCallDrawn) {
  SdlVideo video;
  ASSERT_TRUE(video.ok);
  auto layered = SdlRenderer::CreateOffscreen(96, 160, nullptr);
  auto plain = SdlRenderer::CreateOffscreen(96, 160, nullptr);
  ASSERT_TRUE(layered && plain);
  const TexturePtr cell = Checker(16);
  Counting counted(*layered);

  struct Step {
    const char* what;
    Look look;
    bool layerKept;  // the frame started from kept pixels or kept new ones
    int draws;       // draws that reached the renderer (-1: not checked)
  };
  const Look still{};
  Look moved = still;
  moved.pieceX = 40.5f;
  Look movedMore = still;
  movedMore.pieceX = 60;
  Look newBackdrop = movedMore;
  newBackdrop.backdrop = {0.5f, 0.2f, 0.2f, 1};
  Look card = newBackdrop;
  card.card = true;
  Look caretOn = card;
  caretOn.caretX = 40;
  Look caretMoved = card;
  caretMoved.caretX = 50;
  Look closedMoved = newBackdrop;
  closedMoved.pieceX = 20;
  const Step steps[] = {
      // The first frame has nothing to share with: every call is drawn.
      {"first frame", still, false, 67},
      // The clear, backdrop and board are shared with the frame before: kept after drawing them.
      {"the piece moves", moved, true, 67},
      // Only the piece is drawn over the kept pixels.
      {"the piece moves again", movedMore, true, 1},
      // The backdrop changed: nothing is shared past the clear, so nothing is kept.
      {"a new backdrop", newBackdrop, false, 67},
      // The board is shared again: kept, then the veil (in four pieces around the card), the card
      // and the field are drawn.
      {"a card opens", card, true, 73},
      // The veil and the card stand still: they join the layer; the field's calls are drawn.
      {"the caret shows", caretOn, true, 7},
      {"the caret moves", caretMoved, true, 2},
      // The layer holds the card: made again from the board.
      {"the card closes", newBackdrop, true, 67},
      // That layer ended with the piece, which now moves: made again without it.
      {"the piece moves on the board", closedMoved, true, 67},
      {"and moves again", newBackdrop, true, 1},
  };
  StaticLayer layer;
  DrawList previous(&counted), frame(&counted);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    frame.Reset();
    Paint(frame, step.look, *cell);
    counted.draws = 0;
    layer.Draw(frame, previous, counted);
    previous = frame;
    Paint(*plain, step.look, *cell);
    EXPECT_EQ(layer.size() > 0, step.layerKept);
    if (step.draws >= 0) {
      EXPECT_EQ(counted.draws, step.draws);
    }
    const ImageRGB a = Pixels(*layered), b = Pixels(*plain);
    ASSERT_EQ(a.rgb.size(), b.rgb.size());
    EXPECT_TRUE(a.rgb == b.rgb);
  }
}

TEST(StaticLayer, OverAKeptFrameOnlyTheChangedRectangleIsDrawnWithThePixelsOfEveryCall) {
  SdlVideo video;
  ASSERT_TRUE(video.ok);
  auto kept = SdlRenderer::CreateOffscreen(96, 160, nullptr);
  auto plain = SdlRenderer::CreateOffscreen(96, 160, nullptr);
  ASSERT_TRUE(kept && plain);
  const TexturePtr cell = Checker(16);
  // The offscreen surface holds the frame drawn last.
  struct KeptCounting : Counting {
    using Counting::Counting;
    bool KeepsFrame() const override { return true; }
  } counted(*kept);

  struct Step {
    const char* what;
    Look look;
    int draws;  // draws that reached the renderer
  };
  Look moved;
  moved.pieceX = 12.5f;
  Look card = moved;
  card.card = true;
  Look caret = card;
  caret.caretX = 40;
  Look caretMoved = card;
  caretMoved.caretX = 44;
  Look both = caretMoved;  // the piece under the card and the caret on it, with the field's clip between
  both.pieceX = 15;
  both.caretX = 48;
  Look far;
  far.pieceX = 70;
  const Step steps[] = {
      {"first frame", {}, 67},
      // The clear (as a fill of the rectangle), the backdrop under the piece and the piece.
      {"the piece moves a little", moved, 3},
      // The veil covers the whole screen, but the board under it is already on screen as the last
      // frame left it: only the veil (in four pieces around the card) and the card are drawn.
      {"a card opens", card, 6},
      // What lies under the caret, down to the clear; the cells there are hidden under the card.
      {"the caret shows", caret, 6},
      {"the caret moves", caretMoved, 6},
      // Two calls apart changed, the same clips between them: a rectangle around each.
      {"the piece and the caret move together", both, 11},
      // The card's calls are gone, a change over more than half of the screen.
      {"the card closes", far, 67},
  };
  StaticLayer layer;
  DrawList previous(&counted), frame(&counted);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    frame.Reset();
    Paint(frame, step.look, *cell);
    counted.draws = 0;
    layer.Draw(frame, previous, counted, true);
    previous = frame;
    Paint(*plain, step.look, *cell);
    EXPECT_EQ(counted.draws, step.draws);
    const ImageRGB a = Pixels(*kept), b = Pixels(*plain);
    ASSERT_EQ(a.rgb.size(), b.rgb.size());
    EXPECT_TRUE(a.rgb == b.rgb);
  }
  {
    // A card opening over a board no layer holds yet (the first card of a game): the board's calls up
    // to the piece are on screen already, and what the last frame drew after them (the piece, far
    // off) is taken away by drawing them again where it was; then comes the rest of the frame.
    SCOPED_TRACE("a card opens as the piece comes back, nothing in the layer");
    StaticLayer opening;
    frame.Reset();
    Paint(frame, card, *cell);
    counted.draws = 0;
    opening.Draw(frame, previous, counted, true);
    Paint(*plain, card, *cell);
    // The clear's fill and the backdrop where the piece was, then the piece, the veil's four pieces,
    // the card and its clipped cell: 9 of the 73 calls a whole frame draws.
    EXPECT_EQ(counted.draws, 9);
    EXPECT_TRUE(Pixels(*kept).rgb == Pixels(*plain).rgb);
    previous = frame;
  }
  // Pixels the renderer no longer holds (a lost window surface) are drawn again in full.
  frame.Reset();
  Paint(frame, moved, *cell);
  counted.draws = 0;
  StaticLayer fresh;
  fresh.Draw(frame, previous, counted, false);
  EXPECT_EQ(counted.draws, 67);
  EXPECT_TRUE(Pixels(*kept).rgb == (Paint(*plain, moved, *cell), Pixels(*plain)).rgb);
}

TEST(StaticLayer, ARendererWithoutLayersGetsEveryCall) {
  NullRenderer null(96, 160);
  const TexturePtr cell = Checker(16);
  StaticLayer layer;
  DrawList previous(&null), frame(&null);
  Look look;
  for (int i = 0; i < 3; ++i) {
    look.pieceX = 10.0f + i;
    frame.Reset();
    Paint(frame, look, *cell);
    const long long before = null.draws();
    layer.Draw(frame, previous, null);
    previous = frame;
    EXPECT_EQ(null.draws() - before, 66);  // 64 cells, the backdrop and the piece (clears not counted)
    EXPECT_EQ(layer.size(), 0u);
  }
}

TEST(DrawList, DrawsHiddenUnderALaterOpaqueFillAreLeftOutWithThePixelsUnchanged) {
  SdlVideo video;
  ASSERT_TRUE(video.ok);
  const TexturePtr cell = Checker(16);
  struct Case {
    const char* what;
    std::function<void(Renderer&)> calls;
    int drawsReaching;  // of all draws, the clear included
  };
  const Case cases[] = {
      {"a card fill under a wider opaque fill",
       [&](Renderer& r) {
         r.FillRect({10, 10, 30, 30}, {1, 0, 0, 1});
         r.DrawTexture(*cell, {12.4f, 12.6f, 10.3f, 9.2f}, {1, 1, 1, 1});
         r.FillRect({5, 5, 50, 50}, {0, 1, 0, 1});
       },
       2},
      {"covered only in part",
       [&](Renderer& r) {
         r.DrawTexture(*cell, {2, 2, 20, 20}, {1, 1, 1, 1});
         r.FillRect({5, 5, 50, 50}, {0, 1, 0, 1});
       },
       3},
      {"the cover's fractional edges do not count as covered pixels",
       [&](Renderer& r) {
         r.FillRect({5, 5, 20, 20}, {1, 0, 0, 1});
         r.FillRect({4.6f, 4.6f, 20.7f, 20.7f}, {0, 1, 0, 1});
       },
       4},  // the red fill is drawn in two strips beside the cover's whole pixels
      {"a translucent fill hides nothing",
       [&](Renderer& r) {
         r.FillRect({10, 10, 20, 20}, {1, 0, 0, 1});
         r.FillRect({0, 0, 64, 64}, {0, 0, 0, 0.5f});
       },
       3},
      {"a clipped fill hides nothing",
       [&](Renderer& r) {
         r.FillRect({10, 10, 20, 20}, {1, 0, 0, 1});
         r.SetClip(RectI{0, 0, 15, 64});
         r.FillRect({0, 0, 64, 64}, {0, 0, 1, 1});
         r.SetClip(std::nullopt);
       },
       3},
      {"a fill drawn before hides nothing",
       [&](Renderer& r) {
         r.FillRect({0, 0, 64, 64}, {0, 0, 1, 1});
         r.DrawTexture(*cell, {10, 10, 20, 20}, {1, 1, 1, 1});
       },
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Replayed replayed = ReplayedAgainstDrawn(c.calls, {0.3f, 0.3f, 0.3f, 1});
    EXPECT_EQ(replayed.draws, c.drawsReaching);
    EXPECT_TRUE(replayed.samePixels);
  }
}

TEST(SdlRenderer, ATranslucentFillBlendsEveryPixelAsTheExactQuotient) {
  SdlVideo video;
  ASSERT_TRUE(video.ok);
  auto r = SdlRenderer::CreateOffscreen(64, 16, nullptr);
  ASSERT_TRUE(r);
  const TexturePtr background = Checker(16);
  struct Case {
    const char* what;
    Color color;
    RectF rect;
  };
  // Odd widths and offsets: the pixels before, inside and after the four-pixel steps.
  const Case cases[] = {
      {"a dark veil over the whole width", {0, 0, 0, 0.72f}, {0, 0, 64, 16}},
      {"a light shade, odd edges", {0.9f, 0.6f, 0.3f, 0.35f}, {3, 2, 37, 11}},
      {"nearly opaque, three pixels", {0.2f, 1, 0.5f, 0.99f}, {61, 5, 3, 4}},
      {"nearly clear", {1, 1, 1, 0.01f}, {1, 0, 62, 16}},
  };
  auto byte = [](float v) { return static_cast<int>(std::lround(v * 255)); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    r->Clear({0, 0, 0, 1});
    for (int x = 0; x < 64; x += 16) r->DrawTexture(*background, {float(x), 0, 16, 16}, {1, 1, 1, 1});
    const ImageRGB before = Pixels(*r);
    r->FillRect(c.rect, c.color);
    const ImageRGB after = Pixels(*r);
    const int a = byte(c.color.a);
    const int want[3] = {byte(c.color.r), byte(c.color.g), byte(c.color.b)};
    int wrong = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 64; ++x)
        for (int k = 0; k < 3; ++k) {
          const std::size_t i = (static_cast<std::size_t>(y) * 64 + x) * 3 + k;
          const bool inside =
              x >= c.rect.x && x < c.rect.x + c.rect.w && y >= c.rect.y && y < c.rect.y + c.rect.h;
          const int expected = inside ? (before.rgb[i] * (255 - a) + want[k] * a) / 255 : before.rgb[i];
          wrong += after.rgb[i] != expected;
        }
    EXPECT_EQ(wrong, 0);
  }
}

namespace {

// A small board game's frame: a backdrop, an 8x8 board of empty cells with the filled ones drawn
// over them, a translucent flash over rows and columns being cleared, a tray of three pieces, a
// clipped score and the piece being dragged.
struct BoardLook {
  Color clear{0.1f, 0.1f, 0.1f, 1};
  bool filled[8][8] = {};
  int flashRow = -1, flashColumn = -1;
  bool tray[3] = {true, true, true};
  int score = 0;
  float dragX = -1, dragY = 0;  // no dragged piece when dragX is negative
};

void PaintBoard(Renderer& r, const BoardLook& look, const Texture& empty, const Texture& full) {
  // At three times the size of the board's grid units, as on a phone screen.
  constexpr float S = 3;
  auto rect = [](float x, float y, float w, float h) { return RectF{x * S, y * S, w * S, h * S}; };
  r.Clear(look.clear);
  r.FillRect(rect(0, 0, 120, 200), {0.2f, 0.25f, 0.35f, 1});
  r.SetClip(RectI{60 * 3, 2 * 3, 50 * 3, 14 * 3});
  r.DrawTexture(full, rect(58.0f + look.score % 7, 1, 30.5f, 14), {1, 1, 0.6f, 1});
  r.SetClip(std::nullopt);
  auto at = [&](int x, int y) { return rect(4.0f + x * 14, 20.0f + y * 14, 13, 13); };
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      r.DrawTexture(empty, at(x, y), {1, 1, 1, 1});
      if (look.filled[y][x]) r.DrawTexture(full, at(x, y), {0.4f, 0.8f, 1, 1});
    }
  if (look.flashRow >= 0) r.FillRect(rect(4, 20.0f + look.flashRow * 14, 112, 13), {1, 1, 1, 0.45f});
  if (look.flashColumn >= 0) r.FillRect(rect(4.0f + look.flashColumn * 14, 20, 13, 112), {1, 1, 1, 0.45f});
  for (int i = 0; i < 3; ++i)
    if (look.tray[i])
      for (int k = 0; k < 2; ++k)
        r.DrawTexture(full, rect(8.0f + i * 38 + k * 11, 160, 10.5f, 10.5f), {1, 0.6f, 0.3f, 1});
  if (look.dragX >= 0)
    for (int k = 0; k < 2; ++k)
      r.DrawTexture(full, rect(look.dragX + k * 14, look.dragY, 13, 13), {1, 0.6f, 0.3f, 0.85f});
}

TexturePtr Stripes() {
  auto t = std::make_shared<Texture>();
  t->width = t->height = 8;
  t->rgba.resize(8 * 8 * 4);
  for (int i = 0; i < 64; ++i) {
    t->rgba[i * 4 + 0] = static_cast<std::uint8_t>(i % 2 ? 250 : 20);
    t->rgba[i * 4 + 1] = static_cast<std::uint8_t>(i * 4);
    t->rgba[i * 4 + 2] = 90;
    t->rgba[i * 4 + 3] = static_cast<std::uint8_t>(i % 3 ? 200 : 255);
  }
  return t;
}

}  // namespace

TEST(StaticLayer, AFrameChangedInSeveralPlacesIsDrawnInSeveralRectanglesWithThePixelsOfEveryCall) {
  SdlVideo video;
  ASSERT_TRUE(video.ok);
  auto kept = SdlRenderer::CreateOffscreen(360, 600, nullptr);
  auto plain = SdlRenderer::CreateOffscreen(360, 600, nullptr);
  ASSERT_TRUE(kept && plain);
  const TexturePtr empty = Checker(16), full = Checker(12);
  struct KeptCounting : Counting {
    using Counting::Counting;
    bool KeepsFrame() const override { return true; }
  } counted(*kept);

  BoardLook start;
  for (int x = 0; x < 8; ++x) start.filled[2][x] = x != 3 && x != 4;
  for (int y = 0; y < 8; ++y) start.filled[y][4] = start.filled[y][4] || (y != 2 && y % 2 == 0);
  BoardLook lifted = start;  // the first tray piece picked up
  lifted.tray[0] = false;
  lifted.dragX = 10;
  lifted.dragY = 130;
  BoardLook dragged = lifted;
  dragged.dragX = 46.5f;
  dragged.dragY = 48.3f;
  BoardLook placed = start;  // the piece fills row 2 and makes column 4 whole
  placed.tray[0] = false;
  placed.filled[2][3] = placed.filled[2][4] = true;
  for (int y = 0; y < 8; ++y) placed.filled[y][4] = true;
  placed.score = 3;
  BoardLook clearing = placed;
  clearing.flashRow = 2;
  clearing.flashColumn = 4;
  BoardLook cleared = placed;
  for (int x = 0; x < 8; ++x) cleared.filled[2][x] = false;
  for (int y = 0; y < 8; ++y) cleared.filled[y][4] = false;
  BoardLook refilled = cleared;
  refilled.tray[0] = true;
  refilled.score = 5;
  BoardLook newClear = refilled;
  newClear.clear = {0.3f, 0.1f, 0.1f, 1};

  struct Step {
    const char* what;
    BoardLook look;
    bool inParts;     // drawn as changed rectangles over the kept frame
    int minAreas;     // at least this many rectangles
    bool crossShape;  // the rectangles cover well under half of their bounding box
  };
  const Step steps[] = {
      {"first frame", start, false, 0, false},
      // Where the tray piece was and where it is now.
      {"a tray piece is picked up", lifted, true, 2, false},
      {"the piece is dragged over the board", dragged, true, 2, false},
      // The dragged cells, the two new board cells, the tray slot and the score.
      {"the piece is placed", placed, true, 3, false},
      {"a row and a column flash", clearing, true, 2, true},
      {"the row and the column are cleared", cleared, true, 2, true},
      {"the tray is refilled", refilled, true, 2, false},
      // A new clear colour changes every pixel.
      {"the clear colour changes", newClear, false, 0, false},
  };
  StaticLayer layer;
  DrawList previous(&counted), frame(&counted);
  std::vector<RectI> areas;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    frame.Reset();
    PaintBoard(frame, step.look, *empty, *full);
    const bool inParts = previous.size() > 0 && frame.ChangedAreas(previous, areas);
    EXPECT_EQ(inParts, step.inParts);
    int drawsWhole = 0;
    {
      NullRenderer null(360, 600);
      frame.ReplayInto(null);
      drawsWhole = static_cast<int>(null.draws());
    }
    counted.draws = 0;
    layer.Draw(frame, previous, counted, true);
    previous = frame;
    PaintBoard(*plain, step.look, *empty, *full);
    const ImageRGB a = Pixels(*kept), b = Pixels(*plain);
    ASSERT_EQ(a.rgb.size(), b.rgb.size());
    EXPECT_TRUE(a.rgb == b.rgb);
    if (!step.inParts) continue;
    EXPECT_GE(static_cast<int>(areas.size()), step.minAreas);
    EXPECT_LT(counted.draws, drawsWhole);
    if (step.crossShape) {
      int x0 = 1 << 20, y0 = 1 << 20, x1 = -(1 << 20), y1 = -(1 << 20);
      long long covered = 0;
      for (const RectI& r : areas) {
        x0 = std::min(x0, r.x);
        y0 = std::min(y0, r.y);
        x1 = std::max(x1, r.x + r.w);
        y1 = std::max(y1, r.y + r.h);
        covered += static_cast<long long>(r.w) * r.h;
      }
      EXPECT_LT(2 * covered, static_cast<long long>(x1 - x0) * (y1 - y0));
    }
  }
}

TEST(DrawList, FramesThatDoNotStartWithTheSameClearAreNotDrawnInParts) {
  NullRenderer null(64, 64);
  const TexturePtr cell = Checker(8);
  DrawList a(&null), b(&null);
  std::vector<RectI> areas;
  // No clear: the pixels under the calls are whatever the surface held.
  a.DrawTexture(*cell, {1, 1, 8, 8}, {1, 1, 1, 1});
  b.DrawTexture(*cell, {2, 1, 8, 8}, {1, 1, 1, 1});
  EXPECT_FALSE(b.ChangedAreas(a, areas));
  // The same calls after a clear: a small change.
  a.Reset();
  b.Reset();
  a.Clear({0, 0, 0, 1});
  a.DrawTexture(*cell, {1, 1, 8, 8}, {1, 1, 1, 1});
  b.Clear({0, 0, 0, 1});
  b.DrawTexture(*cell, {2, 1, 8, 8}, {1, 1, 1, 1});
  ASSERT_TRUE(b.ChangedAreas(a, areas));
  ASSERT_EQ(areas.size(), 1u);
  EXPECT_LE(areas[0].w * areas[0].h, 12 * 12);
  // A clip around a call that did not move still changes where it draws.
  DrawList c(&null);
  c.Clear({0, 0, 0, 1});
  c.SetClip(RectI{0, 0, 4, 64});
  c.DrawTexture(*cell, {1, 1, 8, 8}, {1, 1, 1, 1});
  c.SetClip(std::nullopt);
  ASSERT_TRUE(c.ChangedAreas(a, areas));
  ASSERT_FALSE(areas.empty());
}

TEST(DrawList, AFillPartlyUnderALaterOpaqueFillIsDrawnAroundItWithThePixelsUnchanged) {
  SdlVideo video;
  ASSERT_TRUE(video.ok);
  const TexturePtr art = Stripes();
  const Color veil{0, 0, 0, 0.72f}, body{0.9f, 0.9f, 0.8f, 1};
  struct Case {
    const char* what;
    std::function<void(Renderer&)> calls;
    double area;  // of the fills that reach the renderer
  };
  const Case cases[] = {
      {"a veil under a card: around the card's body",
       [&](Renderer& r) {
         r.FillRect({0, 0, 64, 64}, veil);
         r.DrawTexture(*art, {8, 8, 40, 40}, {1, 1, 1, 1});
         r.FillRect({10, 12, 30, 20}, body);
       },
       64 * 64 - 30 * 20 + 30 * 20},
      {"two veils and two cards: each veil and the first card around the second body",
       [&](Renderer& r) {
         r.FillRect({0, 0, 64, 64}, veil);
         r.FillRect({4, 4, 50, 56}, {0.2f, 0.4f, 0.9f, 0.35f});
         r.DrawTexture(*art, {6, 6, 40, 40}, {1, 1, 1, 1});
         r.FillRect({0, 0, 64, 64}, veil);
         r.FillRect({2, 20, 60, 24}, body);
       },
       (64 * 64 - 60 * 24) * 2 + (50 * 56 - 50 * 24) + 60 * 24},
      {"a cover reaching past the fill's edges: only the part beside it",
       [&](Renderer& r) {
         r.FillRect({10, 10, 20, 20}, veil);
         r.FillRect({0, 15, 64, 5}, body);
       },
       20 * 15 + 64 * 5},
      {"a fill off whole pixels is drawn whole",
       [&](Renderer& r) {
         r.FillRect({0.5f, 0, 63, 64}, veil);
         r.FillRect({10, 10, 20, 20}, body);
       },
       63 * 64 + 20 * 20},
      {"a cover drawn before is none",
       [&](Renderer& r) {
         r.FillRect({10, 10, 20, 20}, body);
         r.FillRect({0, 0, 64, 64}, veil);
       },
       20 * 20 + 64 * 64},
      {"a clipped fill is cut and stays clipped",
       [&](Renderer& r) {
         r.SetClip(RectI{0, 0, 40, 64});
         r.FillRect({0, 0, 64, 64}, veil);
         r.SetClip(std::nullopt);
         r.FillRect({20, 20, 30, 30}, body);
       },
       64 * 64 - 30 * 30 + 30 * 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Replayed replayed = ReplayedAgainstDrawn(c.calls, {0.3f, 0.5f, 0.3f, 1});
    EXPECT_DOUBLE_EQ(replayed.fillArea, c.area);
    EXPECT_TRUE(replayed.samePixels);
  }
}

TEST(SdlRenderer, TheLayerRoomMadeAtTheStartIsNothingToRestoreUntilAFrameIsSaved) {
  SdlVideo video;
  ASSERT_TRUE(video.ok);
  auto r = SdlRenderer::CreateOffscreen(64, 48, nullptr);
  ASSERT_TRUE(r);
  r->Clear({0.2f, 0.4f, 0.6f, 1});
  EXPECT_FALSE(r->RestoreLayer());  // the room is there, but holds no frame
  const ImageRGB saved = Pixels(*r);
  ASSERT_TRUE(r->SaveLayer());
  r->Clear({0.9f, 0.1f, 0.1f, 1});
  r->FillRect({5, 5, 20, 10}, {0, 1, 0, 0.5f});
  ASSERT_TRUE(r->RestoreLayer());
  EXPECT_TRUE(Pixels(*r).rgb == saved.rgb);
}
