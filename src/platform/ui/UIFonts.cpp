#include "platform/ui/UIFonts.h"

#include <SDL_ttf.h>

#include "platform/engine/Log.h"

namespace vorna {

namespace {
constexpr std::size_t kMaxOpenFonts = 48;
}  // namespace

UIFonts& UIFonts::Get() {
  static UIFonts fonts;
  return fonts;
}

UIFonts::Paths UIFonts::DefaultPaths() {
  return {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
          "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
          "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf"};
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

const std::string& UIFonts::PathOf(FontFace face) const {
  switch (face) {
    case FontFace::Regular:
      return paths_.regular;
    case FontFace::Bold:
      return paths_.bold;
    case FontFace::Fallback:
    case FontFace::FallbackBold:
      return paths_.fallback;
  }
  return paths_.regular;
}

TTF_Font* UIFonts::Font(FontFace face, int pixelSize) {
  if (pixelSize <= 0) return nullptr;
  auto key = std::make_pair(face, pixelSize);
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
  const std::string& path = PathOf(face);
  if (failed_.count(path)) return nullptr;
  // Sizes pile up when something animates a widget's scale; fonts are only borrowed while text is
  // measured or rasterised, so the lot can go at any time.
  if (open_.size() >= kMaxOpenFonts) CloseAll();
  TTF_Font* font = TTF_OpenFont(path.c_str(), pixelSize);
  if (!font) {
    failed_.insert(path);
    Log::Error("UIFonts -> cannot open font \"{0}\": {1}", path, TTF_GetError());
    return nullptr;
  }
  if (face == FontFace::FallbackBold) TTF_SetFontStyle(font, TTF_STYLE_BOLD);
  open_[key] = font;
  return font;
}

}  // namespace vorna
