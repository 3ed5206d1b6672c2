#include "platform/backends/desktop/FontConfig.h"

#include <fontconfig/fontconfig.h>

#include <memory>

#include "platform/backends/desktop/XdgFolder.h"
#include "platform/engine/Log.h"

namespace vorna {

namespace {

template <typename T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const {
    if (p) Free(p);
  }
};
using PatternPtr = std::unique_ptr<FcPattern, Deleter<FcPattern, FcPatternDestroy>>;
using CharSetPtr = std::unique_ptr<FcCharSet, Deleter<FcCharSet, FcCharSetDestroy>>;
using FontSetPtr = std::unique_ptr<FcFontSet, Deleter<FcFontSet, FcFontSetDestroy>>;

// Fontconfig's configuration, loaded once for the run (scanning the font folders is the slow part).
FcConfig* Config() {
  static std::unique_ptr<FcConfig, Deleter<FcConfig, FcConfigDestroy>> config(FcInitLoadConfigAndFonts());
  return config.get();
}

// Scalable, monochrome, and covering `needs`.
bool Usable(FcPattern* face, const FcCharSet* needs) {
  FcBool flag = FcFalse;
  if (FcPatternGetBool(face, FC_SCALABLE, 0, &flag) == FcResultMatch && !flag) return false;
  if (FcPatternGetBool(face, FC_COLOR, 0, &flag) == FcResultMatch && flag) return false;
  FcCharSet* has = nullptr;
  if (FcPatternGetCharSet(face, FC_CHARSET, 0, &has) != FcResultMatch) return false;
  return FcCharSetIsSubset(needs, has);
}

// Every installed face, best match for `pattern` first.
FontSetPtr Sorted(std::string_view pattern, const FcCharSet* needs, bool bold) {
  FcConfig* config = Config();
  if (!config) return nullptr;
  PatternPtr want(FcNameParse(reinterpret_cast<const FcChar8*>(std::string(pattern).c_str())));
  if (!want) return nullptr;
  if (needs && FcCharSetCount(needs) > 0)
    FcPatternAddCharSet(want.get(), FC_CHARSET, const_cast<FcCharSet*>(needs));
  FcPatternAddBool(want.get(), FC_SCALABLE, FcTrue);
  if (bold) FcPatternAddInteger(want.get(), FC_WEIGHT, FC_WEIGHT_BOLD);
  FcConfigSubstitute(config, want.get(), FcMatchPattern);
  FcDefaultSubstitute(want.get());
  FcResult result = FcResultNoMatch;
  return FontSetPtr(FcFontSort(config, want.get(), FcFalse, nullptr, &result));
}

std::optional<FontFile> FirstUsable(const FcFontSet* sorted, const FcCharSet* needs, bool bold) {
  if (!sorted) return std::nullopt;
  for (int i = 0; i < sorted->nfont; ++i) {
    FcPattern* face = sorted->fonts[i];
    if (!Usable(face, needs)) continue;
    FcChar8* file = nullptr;
    if (FcPatternGetString(face, FC_FILE, 0, &file) != FcResultMatch || !file) continue;
    FontFile found;
    found.path = reinterpret_cast<const char*>(file);
    int index = 0;
    if (FcPatternGetInteger(face, FC_INDEX, 0, &index) == FcResultMatch) found.index = index;
    int weight = FC_WEIGHT_REGULAR;
    FcPatternGetInteger(face, FC_WEIGHT, 0, &weight);
    found.embolden = bold && weight < FC_WEIGHT_DEMIBOLD;
    return found;
  }
  return std::nullopt;
}

}  // namespace

std::optional<FontFile> FindFont(std::string_view pattern, std::u32string_view needs, bool bold) {
  CharSetPtr chars(FcCharSetCreate());
  for (char32_t cp : needs) FcCharSetAddChar(chars.get(), cp);
  FontSetPtr sorted = Sorted(pattern, chars.get(), bold);
  return FirstUsable(sorted.get(), chars.get(), bold);
}

std::optional<FontFile> FindFontWith(char32_t cp, bool bold) {
  static const FontSetPtr regular = Sorted("sans-serif", nullptr, false);
  static const FontSetPtr boldSet = Sorted("sans-serif", nullptr, true);
  CharSetPtr chars(FcCharSetCreate());
  FcCharSetAddChar(chars.get(), cp);
  return FirstUsable(bold ? boldSet.get() : regular.get(), chars.get(), bold);
}

namespace {

struct Script {
  const char* what;
  const char* pattern;
  std::u32string needs;
};

FontChain Discover() {
  // The order is the order glyphs are looked for: Latin first, so digits and letters always come
  // from the same face whatever else a text holds.
  const Script chain[] = {
      {"Latin", "sans-serif:lang=en", U"AZaz09"},
      {"CJK", "sans-serif:lang=zh-cn", U"\u4E2D\u6587\uD55C\uAE00\u304B\u30CA"},
      {"emoji", "emoji", U"\U0001F600\u2764"},
  };
  FontChain paths;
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

// Everything fontconfig's choice rested on: its configuration files and folders, the places a user's
// configuration would be read from if it were there, the font folders it scanned, and the chosen
// files themselves. A font installed or removed changes its folder; an edited or added
// configuration changes a file or a folder here.
std::vector<FileStamp> StampsOf(const FontChain& chain) {
  std::vector<FileStamp> stamps;
  auto add = [&stamps](const std::filesystem::path& path) { stamps.push_back(FileStamp::Of(path)); };
  auto addAll = [&add](FcStrList* list) {
    if (!list) return;
    while (FcChar8* s = FcStrListNext(list)) add(reinterpret_cast<const char*>(s));
    FcStrListDone(list);
  };
  FcConfig* config = Config();
  if (config) {
    addAll(FcConfigGetConfigFiles(config));
    addAll(FcConfigGetConfigDirs(config));
    addAll(FcConfigGetFontDirs(config));
  }
  if (const std::filesystem::path userConfig = XdgFolder("XDG_CONFIG_HOME", ".config"); !userConfig.empty()) {
    add(userConfig / "fontconfig");
    add(userConfig / "fontconfig" / "fonts.conf");
    add(userConfig / "fontconfig" / "conf.d");
  }
  if (const std::filesystem::path home = XdgFolder("HOME", ""); !home.empty()) {
    add(home / ".fonts.conf");
    add(home / ".fonts.conf.d");
  }
  for (const std::vector<FontFile>* faces : {&chain.regular, &chain.bold})
    for (const FontFile& f : *faces) add(f.path);
  return stamps;
}

}  // namespace

FontConfigSource::FontConfigSource(std::filesystem::path cacheFile) : cache_(std::move(cacheFile)) {}

FontChain FontConfigSource::Chain() {
  if (chain_) return *chain_;
  if (std::optional<FontChain> kept = cache_.Load()) {
    fromCache_ = true;
    chain_ = std::move(kept);
    Log::Debug("UIFonts -> fonts as the last run found them ({0})", cache_.file().string());
    return *chain_;
  }
  chain_ = Discover();
  // A chain without a Latin face is not worth keeping: the next start should look again.
  if (!chain_->regular.empty()) cache_.Save(*chain_, StampsOf(*chain_));
  return *chain_;
}

}  // namespace vorna
