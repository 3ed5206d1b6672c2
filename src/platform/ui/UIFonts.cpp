#include "platform/ui/UIFonts.h"

#include "platform/engine/Log.h"
#include "platform/services/PlatformServices.h"

namespace vorna {

namespace {

// Enough for the sizes on one screen with every slot of the chain; more pile up only while
// something animates a widget's scale.
constexpr std::size_t kMaxOpenFonts = 96;

}  // namespace

UIFonts& UIFonts::Get() {
  static UIFonts fonts;
  return fonts;
}

UIFonts::Paths UIFonts::DefaultPaths() {
  Get().Follow();
  return PlatformServices::Current().Fonts().Chain();
}

UIFonts::UIFonts() = default;

UIFonts::~UIFonts() {
  CloseAll();
}

void UIFonts::Follow() {
  PlatformServices& current = PlatformServices::Current();
  if (services_ == &current) {
    const int sourceGeneration = current.Fonts().generation();
    if (sourceGeneration == sourceGeneration_) return;
    // A face arrived: what was drawn without it, and what was looked up in vain, is done again.
    sourceGeneration_ = sourceGeneration;
    rescues_.clear();
    failed_.clear();
    paths_ = current.Fonts().Chain();
    ++generation_;
    return;
  }
  CloseAll();
  failed_.clear();
  rescues_.clear();
  services_ = &current;
  sourceGeneration_ = current.Fonts().generation();
  paths_ = current.Fonts().Chain();
  ++generation_;
}

void UIFonts::CloseAll() {
  open_.clear();
}

void UIFonts::SetPaths(Paths paths) {
  Follow();
  CloseAll();
  failed_.clear();
  paths_ = std::move(paths);
  ++generation_;
}

const UIFonts::Paths& UIFonts::paths() {
  Follow();
  return paths_;
}

std::size_t UIFonts::chainLength() {
  Follow();
  return paths_.regular.size();
}

int UIFonts::generation() {
  Follow();
  return generation_;
}

void UIFonts::Trim() {
  Follow();
  // Fonts are only borrowed while text is measured or rasterised, so between two of those the
  // lot can go.
  if (open_.size() >= kMaxOpenFonts) CloseAll();
}

FontFace* UIFonts::Font(std::size_t slot, bool bold, int pixelSize) {
  Follow();
  const std::vector<FontFile>& chain = bold ? paths_.bold : paths_.regular;
  if (slot >= chain.size()) return nullptr;
  return Open(chain[slot], pixelSize);
}

FontFace* UIFonts::Rescue(char32_t cp, bool bold, int pixelSize) {
  Follow();
  auto key = std::make_pair(cp, bold);
  auto it = rescues_.find(key);
  if (it == rescues_.end()) it = rescues_.emplace(key, services_->Fonts().FaceWith(cp, bold)).first;
  if (!it->second) return nullptr;
  FontFace* font = Open(*it->second, pixelSize);
  // The source's coverage and the face's own map can disagree; the face decides.
  return font && font->HasGlyph(cp) ? font : nullptr;
}

FontFace* UIFonts::Open(const FontFile& file, int pixelSize) {
  if (pixelSize <= 0) return nullptr;
  auto key = std::make_tuple(file.path, file.index, file.embolden, pixelSize);
  if (auto it = open_.find(key); it != open_.end()) return it->second.get();
  if (failed_.count({file.path, file.index})) return nullptr;
  std::string error;
  std::unique_ptr<FontFace> font = services_->Text().Open(file, pixelSize, &error);
  if (!font) {
    failed_.insert({file.path, file.index});
    Log::Error("UIFonts -> cannot open font \"{0}\": {1}", file.path, error);
    return nullptr;
  }
  FontFace* kept = font.get();
  open_[key] = std::move(font);
  return kept;
}

}  // namespace vorna
