#include "platform/ui/UITextCache.h"

#include <algorithm>
#include <vector>

#include "common/Utf8.h"
#include "platform/ui/UIFonts.h"

namespace vorna {

namespace {

struct FontPair {
  FontFace* primary = nullptr;  // the chain's Latin face
  // The other slots, opened only when a glyph the Latin face lacks asks for them: a CJK collection
  // takes milliseconds to open at each new size, and most text never needs it.
  mutable std::vector<FontFace*> fallbacks;
  mutable std::vector<bool> tried;
  bool bold = false;
  int pixelSize = 0;
  int ascent = 0;
  int descent = 0;  // negative, below the baseline
  int lineSkip = 0;
};

bool LoadFonts(const TextStyle& style, FontPair& out) {
  UIFonts& fonts = UIFonts::Get();
  out.bold = style.bold;
  out.pixelSize = style.pixelSize;
  FontFace* primary = fonts.Font(0, style.bold, style.pixelSize);
  if (!primary) return false;
  out.primary = primary;
  const std::size_t others = fonts.chainLength() > 0 ? fonts.chainLength() - 1 : 0;
  out.fallbacks.assign(others, nullptr);
  out.tried.assign(others, false);
  // The Latin face alone sets the line's metrics: the CJK and emoji glyphs of the chain sit inside
  // its ascent and descent (their faces' own ascents are taller, for accents they never draw), and
  // a line keeps its height and baseline whatever script is typed into it.
  out.ascent = primary->Ascent();
  out.descent = primary->Descent();
  out.lineSkip = primary->LineSkip();
  out.lineSkip = std::max(out.lineSkip, out.ascent - out.descent);
  return true;
}

struct Run {
  FontFace* font;
  std::string text;
  int width = 0;
};

bool IsWide(char32_t cp) {
  return cp >= 0x2E80 && cp <= 0xFFEF;
}

// The face a code point is drawn with, or null for one that no installed font has: it is left
// out rather than drawn as a missing-glyph box.
FontFace* FontFor(const FontPair& f, char32_t cp) {
  if (f.primary->HasGlyph(cp)) return f.primary;
  for (std::size_t i = 0; i < f.fallbacks.size(); ++i) {
    if (!f.tried[i]) {
      f.fallbacks[i] = UIFonts::Get().Font(i + 1, f.bold, f.pixelSize);
      f.tried[i] = true;
    }
    if (f.fallbacks[i] && f.fallbacks[i]->HasGlyph(cp)) return f.fallbacks[i];
  }
  // Joiners and variation selectors shape emoji in colour fonts; alone they draw nothing.
  if (cp == 0x200D || (cp >= 0xFE00 && cp <= 0xFE0F)) return nullptr;
  return UIFonts::Get().Rescue(cp, f.bold, f.pixelSize);
}

std::vector<Run> SplitRuns(const FontPair& f, std::string_view line) {
  std::vector<Run> runs;
  std::size_t pos = 0;
  while (pos < line.size()) {
    char32_t cp = 0;
    std::size_t start = pos;
    if (!utf8::Next(line, pos, cp)) continue;  // sanitised before, so not reached
    FontFace* font = FontFor(f, cp);
    if (!font) continue;
    if (runs.empty() || runs.back().font != font) runs.push_back({font, {}, 0});
    runs.back().text.append(line.substr(start, pos - start));
  }
  for (Run& r : runs) r.width = r.font->Width(r.text);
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
  for (std::size_t li = 0; li < runs.size(); ++li) {
    int x = style.align == TextHAlign::Left     ? 0
            : style.align == TextHAlign::Center ? (width - widths[li]) / 2
                                                : width - widths[li];
    const int baseline = static_cast<int>(li) * f.lineSkip + f.ascent;
    for (const Run& r : runs[li]) {
      r.font->Render(r.text, *tex, x, baseline);
      x += r.width;
    }
  }
  return tex;
}

}  // namespace

TexturePtr UITextCache::Render(std::string_view text, const TextStyle& style) {
  const int generation = UIFonts::Get().generation();
  if (valid_ && generation == generation_ && style == style_ && text == text_) return texture_;
  UIFonts::Get().Trim();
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
  UIFonts::Get().Trim();
  FontPair f;
  if (style.pixelSize <= 0 || !LoadFonts(style, f)) return {};
  std::string clean = Clean(text);
  std::vector<std::string> lines = BreakLines(f, clean, style.wrapWidth);
  int width = 0;
  for (const std::string& line : lines) width = std::max(width, LineWidth(f, line));
  return {static_cast<float>(width), static_cast<float>(BlockHeight(f, lines.size()))};
}

namespace {

// The most code points a fitted line is ever measured over: far more than any box shows, and a
// bound on the work when a text is made of glyphs that take no room.
constexpr std::size_t kMaxFitCodePoints = 1024;
constexpr std::string_view kEllipsis = "\u2026";

// Bytes of the longest start of `line` whose glyph advances stay within `budget` pixels, walking
// only as far as needed. Kerning is left out; callers check the result with LineWidth.
std::size_t PrefixWithin(const FontPair& f, std::string_view line, int budget, bool& whole) {
  int x = 0;
  std::size_t pos = 0, count = 0;
  while (pos < line.size()) {
    const std::size_t start = pos;
    char32_t cp = 0;
    utf8::Next(line, pos, cp);
    int advance = 0;
    if (FontFace* font = FontFor(f, cp)) {
      FontFace::Glyph glyph;
      if (font->Metrics(cp, glyph)) advance = glyph.advance;
    }
    if (x + advance > budget || ++count > kMaxFitCodePoints) {
      whole = false;
      return start;
    }
    x += advance;
  }
  whole = true;
  return line.size();
}

void DropLastCodePoint(std::string& s) {
  while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xC0) == 0x80) s.pop_back();
  if (!s.empty()) s.pop_back();
}

// The whole line when it fits, else its longest start that fits followed by the ellipsis.
FittedText Ellipsise(const FontPair& f, std::string_view line, bool moreAfter, int maxWidth) {
  bool whole = false;
  std::size_t n = PrefixWithin(f, line, maxWidth, whole);
  if (whole && !moreAfter && LineWidth(f, line) <= maxWidth) return {std::string(line), f.pixelSize, false};
  n = PrefixWithin(f, line, maxWidth - LineWidth(f, kEllipsis), whole);
  std::string cut(line.substr(0, n));
  while (true) {
    std::string candidate = std::string(TrimRight(cut)) + std::string(kEllipsis);
    if (cut.empty() || LineWidth(f, candidate) <= maxWidth) return {candidate, f.pixelSize, true};
    DropLastCodePoint(cut);
  }
}

// Whether the whole line fits at the fonts' size.
bool FitsWhole(const FontPair& f, std::string_view line, int maxWidth) {
  bool whole = false;
  PrefixWithin(f, line, maxWidth, whole);
  return whole && LineWidth(f, line) <= maxWidth;
}

}  // namespace

FittedText UITextCache::Fit(std::string_view text, const TextStyle& style, int maxWidth, TextFit fit,
                            int minPixelSize) {
  UIFonts::Get().Trim();
  FontPair f;
  TextStyle lineStyle = style;
  lineStyle.wrapWidth = 0;
  if (style.pixelSize <= 0 || maxWidth <= 0 || !LoadFonts(lineStyle, f))
    return {std::string(text), style.pixelSize};
  // No code point takes more than four bytes, so this keeps every code point a fitted line measures.
  const std::size_t keep = std::min(text.size(), kMaxFitCodePoints * 4 + 4);
  const std::string clean = Clean(text.substr(0, keep));
  const std::size_t nl = clean.find('\n');
  const std::string_view line = std::string_view(clean).substr(0, nl);
  const bool moreAfter = nl != std::string::npos || keep < text.size();
  if (fit == TextFit::Overflow) return {std::string(text), style.pixelSize};
  if (fit == TextFit::Ellipsis) return Ellipsise(f, line, moreAfter, maxWidth);

  if (!moreAfter && FitsWhole(f, line, maxWidth)) return {std::string(line), style.pixelSize, false};
  const int floor = std::clamp(minPixelSize, 1, style.pixelSize);
  FontPair small;
  lineStyle.pixelSize = floor;
  if (!LoadFonts(lineStyle, small)) return {std::string(line), floor};
  if (moreAfter || !FitsWhole(small, line, maxWidth)) return Ellipsise(small, line, moreAfter, maxWidth);
  // The whole line fits at the floor, so it is short: measure it and step down from the estimate.
  const int full = std::max(1, LineWidth(f, line));
  int size = std::clamp(static_cast<int>(static_cast<long long>(style.pixelSize) * maxWidth / full), floor,
                        style.pixelSize - 1);
  while (size > floor) {
    FontPair at;
    lineStyle.pixelSize = size;
    if (LoadFonts(lineStyle, at) && LineWidth(at, line) <= maxWidth) break;
    --size;
  }
  return {std::string(line), size, false};
}

int UITextCache::LineHeight(int pixelSize, bool bold) {
  UIFonts::Get().Trim();
  FontPair f;
  TextStyle style;
  style.pixelSize = pixelSize;
  style.bold = bold;
  if (pixelSize <= 0 || !LoadFonts(style, f)) return 0;
  return f.ascent - f.descent;
}

}  // namespace vorna
