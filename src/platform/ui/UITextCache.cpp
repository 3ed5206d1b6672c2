#include "platform/ui/UITextCache.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <vector>

#include "platform/ui/UIFonts.h"
#include "platform/ui/Utf8.h"

namespace vorna {

namespace {

struct FontPair {
  TTF_Font* primary = nullptr;
  TTF_Font* fallback = nullptr;  // may be null: every glyph then comes from the primary font
  int ascent = 0;
  int descent = 0;  // negative, below the baseline
  int lineSkip = 0;
};

bool LoadFonts(const TextStyle& style, FontPair& out) {
  UIFonts& fonts = UIFonts::Get();
  out.primary = fonts.Font(style.bold ? FontFace::Bold : FontFace::Regular, style.pixelSize);
  if (!out.primary) return false;
  out.fallback = fonts.Font(style.bold ? FontFace::FallbackBold : FontFace::Fallback, style.pixelSize);
  // Both fonts count towards the line's metrics whatever the text holds, so a line does not jump
  // when the first CJK character is typed into it.
  out.ascent = TTF_FontAscent(out.primary);
  out.descent = TTF_FontDescent(out.primary);
  out.lineSkip = TTF_FontLineSkip(out.primary);
  if (out.fallback) {
    out.ascent = std::max(out.ascent, TTF_FontAscent(out.fallback));
    out.descent = std::min(out.descent, TTF_FontDescent(out.fallback));
    out.lineSkip = std::max(out.lineSkip, TTF_FontLineSkip(out.fallback));
  }
  out.lineSkip = std::max(out.lineSkip, out.ascent - out.descent);
  return true;
}

struct Run {
  TTF_Font* font;
  std::string text;
  int width = 0;
  int top = 0;  // highest glyph top above the baseline
};

bool IsWide(char32_t cp) {
  return cp >= 0x2E80 && cp <= 0xFFEF;
}

TTF_Font* FontFor(const FontPair& f, char32_t cp) {
  if (TTF_GlyphIsProvided32(f.primary, cp) != 0) return f.primary;
  if (f.fallback && TTF_GlyphIsProvided32(f.fallback, cp) != 0) return f.fallback;
  return f.primary;  // neither has it: the primary font's missing-glyph box
}

std::vector<Run> SplitRuns(const FontPair& f, std::string_view line) {
  std::vector<Run> runs;
  std::size_t pos = 0;
  while (pos < line.size()) {
    char32_t cp = 0;
    std::size_t start = pos;
    if (!utf8::Next(line, pos, cp)) continue;  // sanitised before, so not reached
    TTF_Font* font = FontFor(f, cp);
    if (runs.empty() || runs.back().font != font) runs.push_back({font, {}, 0, 0});
    runs.back().text.append(line.substr(start, pos - start));
    int minx, maxx, miny, maxy, advance;
    if (TTF_GlyphMetrics32(font, cp, &minx, &maxx, &miny, &maxy, &advance) == 0)
      runs.back().top = std::max(runs.back().top, maxy);
  }
  for (Run& r : runs) {
    int w = 0, h = 0;
    if (TTF_SizeUTF8(r.font, r.text.c_str(), &w, &h) == 0) r.width = w;
  }
  return runs;
}

int LineWidth(const FontPair& f, std::string_view line) {
  int w = 0;
  for (const Run& r : SplitRuns(f, line)) w += r.width;
  return w;
}

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Greedy breaking: a line takes pieces while they fit. A piece ends after a space, and every CJK
// character is a piece of its own (those scripts break between any two characters).
void WrapInto(const FontPair& f, std::string_view paragraph, int wrapWidth, std::vector<std::string>& lines) {
  if (wrapWidth <= 0) {
    lines.emplace_back(paragraph);
    return;
  }
  std::vector<std::string_view> pieces;
  std::size_t pos = 0, pieceStart = 0;
  while (pos < paragraph.size()) {
    std::size_t start = pos;
    char32_t cp = 0;
    utf8::Next(paragraph, pos, cp);
    if (IsWide(cp)) {
      if (start > pieceStart) pieces.push_back(paragraph.substr(pieceStart, start - pieceStart));
      pieces.push_back(paragraph.substr(start, pos - start));
      pieceStart = pos;
    } else if (cp == ' ') {
      pieces.push_back(paragraph.substr(pieceStart, pos - pieceStart));
      pieceStart = pos;
    }
  }
  if (pieceStart < paragraph.size()) pieces.push_back(paragraph.substr(pieceStart));
  std::string line;
  for (std::string_view piece : pieces) {
    std::string candidate = line + std::string(piece);
    if (line.empty() || LineWidth(f, TrimRight(candidate)) <= wrapWidth) {
      line = std::move(candidate);
    } else {
      lines.emplace_back(TrimRight(line));
      line = std::string(piece);
    }
  }
  lines.emplace_back(TrimRight(line));
}

std::vector<std::string> BreakLines(const FontPair& f, std::string_view text, int wrapWidth) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    std::size_t nl = text.find('\n', start);
    WrapInto(f, text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start),
             wrapWidth, lines);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

// Text as it is drawn: valid UTF-8, tabs as spaces, no carriage returns.
std::string Clean(std::string_view text) {
  std::string s = utf8::Sanitize(text);
  std::erase(s, '\r');
  std::replace(s.begin(), s.end(), '\t', ' ');
  return s;
}

int BlockHeight(const FontPair& f, std::size_t lines) {
  return lines == 0 ? 0 : static_cast<int>(lines - 1) * f.lineSkip + (f.ascent - f.descent);
}

// Copies a rendered run's coverage into the white texture, keeping the stronger of two overlapping
// coverages (a glyph's overhang into its neighbour's run).
void BlitCoverage(SDL_Surface* run, Texture& tex, int dx, int dy) {
  SDL_Surface* argb = run->format->format == SDL_PIXELFORMAT_ARGB8888
                          ? run
                          : SDL_ConvertSurfaceFormat(run, SDL_PIXELFORMAT_ARGB8888, 0);
  if (!argb) return;
  SDL_LockSurface(argb);
  for (int y = 0; y < argb->h; ++y) {
    int ty = dy + y;
    if (ty < 0 || ty >= tex.height) continue;
    const auto* row =
        reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(argb->pixels) + y * argb->pitch);
    for (int x = 0; x < argb->w; ++x) {
      int tx = dx + x;
      if (tx < 0 || tx >= tex.width) continue;
      auto alpha = static_cast<std::uint8_t>(row[x] >> 24);
      std::uint8_t& dst = tex.rgba[(static_cast<std::size_t>(ty) * tex.width + tx) * 4 + 3];
      dst = std::max(dst, alpha);
    }
  }
  SDL_UnlockSurface(argb);
  if (argb != run) SDL_FreeSurface(argb);
}

TexturePtr Rasterise(std::string_view text, const TextStyle& style) {
  FontPair f;
  if (!LoadFonts(style, f)) return nullptr;
  std::vector<std::string> lines = BreakLines(f, text, style.wrapWidth);
  std::vector<std::vector<Run>> runs;
  int width = 0;
  std::vector<int> widths;
  for (const std::string& line : lines) {
    runs.push_back(SplitRuns(f, line));
    int w = 0;
    for (const Run& r : runs.back()) w += r.width;
    widths.push_back(w);
    width = std::max(width, w);
  }
  const int height = BlockHeight(f, lines.size());
  if (width <= 0 || height <= 0) return nullptr;
  auto tex = std::make_shared<Texture>();
  tex->width = width;
  tex->height = height;
  tex->rgba.resize(static_cast<std::size_t>(width) * height * 4);
  for (std::size_t i = 0; i < tex->rgba.size(); i += 4)
    tex->rgba[i] = tex->rgba[i + 1] = tex->rgba[i + 2] = 255;
  const SDL_Color white{255, 255, 255, 255};
  for (std::size_t li = 0; li < runs.size(); ++li) {
    int x = style.align == TextHAlign::Left     ? 0
            : style.align == TextHAlign::Center ? (width - widths[li]) / 2
                                                : width - widths[li];
    const int baseline = static_cast<int>(li) * f.lineSkip + f.ascent;
    for (const Run& r : runs[li]) {
      if (SDL_Surface* s = TTF_RenderUTF8_Blended(r.font, r.text.c_str(), white)) {
        // SDL_ttf puts the baseline at the font's ascent, lower only when a glyph rises above it.
        const int runBaseline = TTF_FontAscent(r.font) + std::max(0, r.top - TTF_FontAscent(r.font));
        BlitCoverage(s, *tex, x, baseline - runBaseline);
        SDL_FreeSurface(s);
      }
      x += r.width;
    }
  }
  return tex;
}

}  // namespace

TexturePtr UITextCache::Render(std::string_view text, const TextStyle& style) {
  const int generation = UIFonts::Get().generation();
  if (valid_ && generation == generation_ && style == style_ && text == text_) return texture_;
  text_ = std::string(text);
  style_ = style;
  generation_ = generation;
  valid_ = true;
  texture_.reset();
  std::string clean = Clean(text);
  if (style.pixelSize > 0 && clean.find_first_not_of('\n') != std::string::npos) {
    texture_ = Rasterise(clean, style);
    ++renders_;
  }
  return texture_;
}

Vec2 UITextCache::Measure(std::string_view text, const TextStyle& style) {
  FontPair f;
  if (style.pixelSize <= 0 || !LoadFonts(style, f)) return {};
  std::string clean = Clean(text);
  std::vector<std::string> lines = BreakLines(f, clean, style.wrapWidth);
  int width = 0;
  for (const std::string& line : lines) width = std::max(width, LineWidth(f, line));
  return {static_cast<float>(width), static_cast<float>(BlockHeight(f, lines.size()))};
}

int UITextCache::LineHeight(int pixelSize, bool bold) {
  FontPair f;
  TextStyle style;
  style.pixelSize = pixelSize;
  style.bold = bold;
  if (pixelSize <= 0 || !LoadFonts(style, f)) return 0;
  return f.ascent - f.descent;
}

}  // namespace vorna
