#include "platform/ui/UIFonts.h"

#include <SDL_ttf.h>

#include "platform/engine/Log.h"

namespace vorna {

namespace {

// Enough for the sizes on one screen with every slot of the chain; more pile up only while
// something animates a widget's scale.
constexpr std::size_t kMaxOpenFonts = 96;

struct Script {
  const char* what;
  const char* pattern;
  std::u32string needs;
};

UIFonts::Paths Discover() {
  // The order is the order glyphs are looked for: Latin first, so digits and letters always come
  // from the same face whatever else a text holds.
  const Script chain[] = {
      {"Latin", "sans-serif:lang=en", U"AZaz09"},
      {"CJK", "sans-serif:lang=zh-cn", U"\u4E2D\u6587\uD55C\uAE00\u304B\u30CA"},
      {"emoji", "emoji", U"\U0001F600\u2764"},
  };
  UIFonts::Paths paths;
  for (const Script& s : chain) {
    std::optional<FontFile> regular = FindFont(s.pattern, s.needs, false);
    if (!regular) {
      Log::Warning("UIFonts -> fontconfig has no {0} font; such text draws without it", s.what);
      continue;
    }
    std::optional<FontFile> bold = FindFont(s.pattern, s.needs, true);
    if (!bold) bold = FontFile{regular->path, regular->index, true};
    paths.regular.push_back(*regular);
    paths.bold.push_back(*bold);
  }
  if (paths.regular.empty()) Log::Error("UIFonts -> fontconfig found no font at all; text draws nothing");
  return paths;
}

}  // namespace

UIFonts& UIFonts::Get() {
  static UIFonts fonts;
  return fonts;
}

UIFonts::Paths UIFonts::DefaultPaths() {
  static const Paths found = Discover();
  return found;
}

UIFonts::UIFonts() : paths_(DefaultPaths()) {}

UIFonts::~UIFonts() {
  CloseAll();
  if (ttfStarted_) TTF_Quit();
}

void UIFonts::CloseAll() {
  for (auto& [key, font] : open_) TTF_CloseFont(font);
  open_.clear();
}

void UIFonts::SetPaths(Paths paths) {
  CloseAll();
  failed_.clear();
  paths_ = std::move(paths);
  ++generation_;
}

void UIFonts::Trim() {
  // Fonts are only borrowed while text is measured or rasterised, so between two of those the
  // lot can go.
  if (open_.size() >= kMaxOpenFonts) CloseAll();
}

TTF_Font* UIFonts::Font(std::size_t slot, bool bold, int pixelSize) {
  const std::vector<FontFile>& chain = bold ? paths_.bold : paths_.regular;
  if (slot >= chain.size()) return nullptr;
  return Open(chain[slot], pixelSize);
}

TTF_Font* UIFonts::Rescue(char32_t cp, bool bold, int pixelSize) {
  auto key = std::make_pair(cp, bold);
  auto it = rescues_.find(key);
  if (it == rescues_.end()) it = rescues_.emplace(key, FindFontWith(cp, bold)).first;
  if (!it->second) return nullptr;
  TTF_Font* font = Open(*it->second, pixelSize);
  // fontconfig's coverage and the face's own map can disagree; the face decides.
  return font && TTF_GlyphIsProvided32(font, cp) != 0 ? font : nullptr;
}

TTF_Font* UIFonts::Open(const FontFile& file, int pixelSize) {
  if (pixelSize <= 0) return nullptr;
  auto key = std::make_tuple(file.path, file.index, file.embolden, pixelSize);
  if (auto it = open_.find(key); it != open_.end()) return it->second;
  if (!ttfStarted_) {
    if (ttfFailed_) return nullptr;
    if (TTF_Init() != 0) {
      ttfFailed_ = true;
      Log::Error("UIFonts -> SDL_ttf could not start: {0}", TTF_GetError());
      return nullptr;
    }
    ttfStarted_ = true;
  }
  if (failed_.count({file.path, file.index})) return nullptr;
  TTF_Font* font = TTF_OpenFontIndex(file.path.c_str(), pixelSize, file.index);
  if (!font) {
    failed_.insert({file.path, file.index});
    Log::Error("UIFonts -> cannot open font \"{0}\": {1}", file.path, TTF_GetError());
    return nullptr;
  }
  if (file.embolden) TTF_SetFontStyle(font, TTF_STYLE_BOLD);
  open_[key] = font;
  return font;
}

}  // namespace vorna
