/*
 * Opens font files through SDL_ttf and draws their text into the alpha channel of a texture. Open
 * starts the library once per face and hands that start, with the font, to the face, whose
 * destructor gives both back. Measuring and drawing then go straight to the open font.
 */
#include "platform/backends/sdl/SdlTtfRasterizer.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>

#include "common/Utf8.h"

namespace vorna {

class SdlTtfFace : public FontFace {
 public:
  // SDL_ttf counts its starts: each face holds one, so the library stays up exactly as long as a
  // face is open, whichever of the rasteriser and a font cache goes first.
  explicit SdlTtfFace(TTF_Font* font) : font_(font) {}
  ~SdlTtfFace() override {
    // The font has to be closed first, while this face's start still keeps the library up.
    TTF_CloseFont(font_);
    TTF_Quit();
  }
  // A copy would close the same font and give back the same start twice.
  SdlTtfFace(const SdlTtfFace&) = delete;
  SdlTtfFace& operator=(const SdlTtfFace&) = delete;

  bool HasGlyph(char32_t cp) const override { return TTF_GlyphIsProvided32(font_, cp) != 0; }
  int Ascent() const override { return TTF_FontAscent(font_); }
  int Descent() const override { return TTF_FontDescent(font_); }
  int LineSkip() const override { return TTF_FontLineSkip(font_); }

  bool Metrics(char32_t cp, Glyph& out) const override {
    return TTF_GlyphMetrics32(font_, cp, &out.minX, &out.maxX, &out.minY, &out.maxY, &out.advance) == 0;
  }

  int Width(std::string_view utf8) const override {
    int w = 0, h = 0;
    // SDL_ttf needs a terminated string, which a view does not promise.
    const std::string text(utf8);
    return TTF_SizeUTF8(font_, text.c_str(), &w, &h) == 0 ? w : 0;
  }

  bool Render(std::string_view utf8, Texture& into, int x, int baseline) const override {
    const std::string text(utf8);
    SDL_Surface* run = TTF_RenderUTF8_Blended(font_, text.c_str(), SDL_Color{255, 255, 255, 255});
    if (!run) return false;
    SDL_Surface* argb = run->format->format == SDL_PIXELFORMAT_ARGB8888
                            ? run
                            : SDL_ConvertSurfaceFormat(run, SDL_PIXELFORMAT_ARGB8888, 0);
    if (!argb) {
      SDL_FreeSurface(run);
      return false;
    }
    // SDL_ttf puts the baseline at the font's ascent, lower only when a glyph rises above it.
    int top = 0;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
      char32_t cp = 0;
      if (!utf8::Next(utf8, pos, cp)) continue;
      Glyph glyph;
      if (Metrics(cp, glyph)) top = std::max(top, glyph.maxY);
    }
    // Row 0 of the run lies this far down the texture. With baseline 30 and ascent 20, a tallest
    // glyph of 18 gives 10, and one of 23 gives 7.
    const int dy = baseline - (Ascent() + std::max(0, top - Ascent()));
    SDL_LockSurface(argb);
    for (int y = 0; y < argb->h; ++y) {
      const int ty = dy + y;
      if (ty < 0 || ty >= into.height) continue;
      const auto* row =
          reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(argb->pixels) + y * argb->pitch);
      for (int sx = 0; sx < argb->w; ++sx) {
        const int tx = x + sx;
        if (tx < 0 || tx >= into.width) continue;
        const auto alpha = static_cast<std::uint8_t>(row[sx] >> 24);
        std::uint8_t& dst = into.rgba[(static_cast<std::size_t>(ty) * into.width + tx) * 4 + 3];
        // Only alpha is written, and the larger value wins, so overlapping runs do not erase each
        // other: 80 over 200 stays 200.
        dst = std::max(dst, alpha);
      }
    }
    SDL_UnlockSurface(argb);
    // Without a conversion both names mean one surface, which must be freed once.
    if (argb != run) SDL_FreeSurface(argb);
    SDL_FreeSurface(run);
    return true;
  }

 private:
  TTF_Font* font_;
};

std::unique_ptr<FontFace> SdlTtfRasterizer::Open(const FontFile& file, int pixelSize, std::string* error) {
  if (failed_) {
    if (error) *error = "SDL_ttf could not start";
    return nullptr;
  }
  if (TTF_Init() != 0) {
    failed_ = true;
    if (error) *error = std::string("SDL_ttf could not start: ") + TTF_GetError();
    return nullptr;
  }
  TTF_Font* font = TTF_OpenFontIndex(file.path.c_str(), pixelSize, file.index);
  if (!font) {
    if (error) *error = TTF_GetError();
    // No face exists to give this start back. `failed_` stays false, so later opens still try.
    TTF_Quit();
    return nullptr;
  }
  if (file.embolden) TTF_SetFontStyle(font, TTF_STYLE_BOLD);
  return std::make_unique<SdlTtfFace>(font);
}

}  // namespace vorna
