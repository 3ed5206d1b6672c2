// Fonts that ship with the game: the manifest is read strictly, a face that is not in the folder is
// asked for once when a text first needs it, and its arrival makes text draw again with it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>

#include "platform/engine/Log.h"
#include "platform/services/PlatformServices.h"
#include "platform/ui/BundledFontSource.h"
#include "platform/ui/UIFonts.h"
#include "platform/ui/UITextCache.h"

using namespace vorna;

namespace {

// Gives each instance its own directory under the system's temporary folder, with a random suffix
// so that runs at the same time stay apart. The tests declare it before the source that reads it,
// so the folder is removed only after that source is gone.
class FontFolder {
 public:
  FontFolder() {
    std::random_device entropy;
    path_ = std::filesystem::temp_directory_path() / ("vorna-fonts-" + std::to_string(entropy()));
    std::filesystem::create_directories(path_);
  }
  ~FontFolder() {
    // The overload taking an error code reports a failed removal instead of throwing, since an
    // exception leaving a destructor would end the whole test program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // The stream is a temporary, so it is flushed and closed when the statement ends and the file is
  // complete before the next line of a test. Binary mode keeps the bytes as given on every
  // platform.
  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(path_ / name, std::ios::binary) << text;
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Two ways of having no bold file appear here: an explicit null for cjk and no key at all for
// symbols. The tests never write the latin files, yet expect them in the chain, because a face
// marked "always" counts as at hand without them.
constexpr const char* kManifest = R"({"faces": [
  {"name": "latin", "regular": "latin-regular.ttf", "bold": "latin-bold.ttf", "always": true,
   "ranges": [[32, 126], [160, 591]]},
  {"name": "cjk", "regular": "cjk.ttf", "bold": null, "always": false,
   "ranges": [[12288, 12543], [19968, 40959], [44032, 55215]]},
  {"name": "symbols", "regular": "symbols.ttf", "always": false, "ranges": [[9728, 10175]]}
]})";

// A source whose missing faces are fetched by the test, when it chooses.
struct FetchingSource : BundledFontSource {
  using BundledFontSource::BundledFontSource;
  std::vector<std::string> requests;
  // Only notes the name and fetches nothing. A test plays the download itself by writing the file
  // and then calling Arrived.
  void Request(const Face& face) override { requests.push_back(face.name); }
};

// A rasteriser that opens any file and knows, per file name, which code points it has: every
// glyph is 10 pixels wide.
struct FakeFace : FontFace {
  std::set<char32_t> has;
  bool HasGlyph(char32_t cp) const override { return has.count(cp) > 0; }
  int Ascent() const override { return 30; }
  int Descent() const override { return -10; }
  int LineSkip() const override { return 44; }
  bool Metrics(char32_t cp, Glyph& out) const override {
    if (!HasGlyph(cp)) return false;
    out = {0, 10, -10, 30, 10};
    return true;
  }
  // Counts code points, not bytes: UTF-8 continuation bytes have the form 10xxxxxx, so masking
  // with 0xC0 gives 0x80 for them alone. "AB" plus two three-byte CJK characters is 8 bytes but 4
  // code points, hence 40 pixels.
  int Width(std::string_view utf8) const override {
    int n = 0;
    for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
    return n * 10;
  }
  // There are four bytes per pixel and the + 3 selects alpha. In a texture 40 wide, a pen at x 0
  // on baseline 30 sets byte (30 * 40 + 0) * 4 + 3 = 4803. A pen outside the texture inks nothing
  // and still succeeds.
  bool Render(std::string_view, Texture& into, int x, int baseline) const override {
    // One inked pixel where the pen starts, on the baseline.
    if (x >= 0 && x < into.width && baseline >= 0 && baseline < into.height)
      into.rgba[(static_cast<std::size_t>(baseline) * into.width + x) * 4 + 3] = 255;
    return true;
  }
};

struct FakeRasterizer : TextRasterizer {
  std::map<std::string, std::set<char32_t>> glyphs;
  // Looks up the bare file name and never reads the file, so the tests can write "x" as a font. A
  // name without an entry in glyphs fails as a broken font would.
  std::unique_ptr<FontFace> Open(const FontFile& file, int, std::string* error) override {
    const std::string name = std::filesystem::path(file.path).filename().string();
    if (!glyphs.count(name)) {
      if (error) *error = "not a font";
      return nullptr;
    }
    auto face = std::make_unique<FakeFace>();
    face->has = glyphs[name];
    return face;
  }
};

// Holds references only, so the source and the rasteriser must outlive it. Every other service
// stays the null one.
struct BundledServices : NullPlatformServices {
  BundledServices(FontSource& source, TextRasterizer& text) : source_(source), text_(text) {}
  TextRasterizer& Text() override { return text_; }
  FontSource& Fonts() override { return source_; }
  FontSource& source_;
  TextRasterizer& text_;
};

}  // namespace

// With cjk.ttf absent the chain closes up: latin is entry 0 and symbols entry 1, in both the
// regular and the bold list.
TEST(BundledFontSource, TheChainIsTheFacesAtHandInManifestOrder) {
  FontFolder folder;
  folder.Write("fonts.json", kManifest);
  folder.Write("symbols.ttf", "x");  // bundled with the build; the CJK face is not
  BundledFontSource source(folder.path());
  ASSERT_TRUE(source.ok()) << source.error();
  ASSERT_EQ(source.faces().size(), 3u);
  const FontChain chain = source.Chain();
  ASSERT_EQ(chain.regular.size(), 2u);
  EXPECT_EQ(chain.regular[0].path, (folder.path() / "latin-regular.ttf").string());
  EXPECT_EQ(chain.bold[0].path, (folder.path() / "latin-bold.ttf").string());
  EXPECT_FALSE(chain.bold[0].embolden);
  // No bold file: the regular face drawn bolder.
  EXPECT_EQ(chain.bold[1].path, (folder.path() / "symbols.ttf").string());
  EXPECT_TRUE(chain.bold[1].embolden);
  // Coverage comes from the manifest's ranges, so it is answered even while cjk.ttf is missing:
  // U+4E2D is 20013, within 19968 to 40959, and 'A' is 65, below the face's lowest range.
  EXPECT_TRUE(source.faces()[1].Covers(U'\u4E2D'));
  EXPECT_FALSE(source.faces()[1].Covers(U'A'));
}

TEST(BundledFontSource, AMissingFaceIsRequestedOnceAndJoinsTheChainWhenItArrives) {
  FontFolder folder;
  folder.Write("fonts.json", kManifest);
  FetchingSource source(folder.path());
  const int before = source.generation();
  // Both CJK characters belong to one face, so the regular and the bold lookup together make a
  // single request. U+0E01 is 3585, which lies in none of the ranges, so nothing is requested for
  // it.
  EXPECT_EQ(source.FaceWith(U'\u4E2D', false), std::nullopt);
  EXPECT_EQ(source.FaceWith(U'\u6587', true), std::nullopt);
  EXPECT_EQ(source.FaceWith(U'\u0E01', false), std::nullopt) << "Thai: no face in the manifest has it";
  EXPECT_EQ(source.requests, (std::vector<std::string>{"cjk"}));
  EXPECT_EQ(source.Chain().regular.size(), 1u);
  // The file is in place before its arrival is announced, so the path that the chain then offers
  // can be opened. The face becomes entry 1 because symbols.ttf is not in this folder.
  folder.Write("cjk.ttf", "x");
  source.Arrived("cjk");
  EXPECT_GT(source.generation(), before);
  ASSERT_EQ(source.Chain().regular.size(), 2u);
  EXPECT_EQ(source.Chain().regular[1].path, (folder.path() / "cjk.ttf").string());
  EXPECT_EQ(source.requests.size(), 1u);
}

TEST(BundledFontSource, ManifestsThatCannotBeTrustedAreRefused) {
  struct Case {
    const char* what;
    const char* manifest;  // null: no fonts.json at all
  };
  // Each entry must leave the source not ok, with an empty chain and exactly one logged error. The
  // last Unicode code point is 1114111, so the range ending at 1114112 is too long by one.
  const Case cases[] = {
      {"no manifest", nullptr},
      {"not JSON", "{\"faces\": ["},
      {"no list", R"({"faces": {}})"},
      {"a face without a file", R"({"faces": [{"name": "latin"}]})"},
      {"a file outside the folder", R"({"faces": [{"name": "x", "regular": "../../etc/passwd"}]})"},
      {"a bold file in a subfolder",
       R"({"faces": [{"name": "x", "regular": "a.ttf", "bold": "sub/b.ttf"}]})"},
      {"a reversed range", R"({"faces": [{"name": "x", "regular": "a.ttf", "ranges": [[90, 65]]}]})"},
      {"a range past Unicode", R"({"faces": [{"name": "x", "regular": "a.ttf", "ranges": [[0, 1114112]]}]})"},
      {"a range of three", R"({"faces": [{"name": "x", "regular": "a.ttf", "ranges": [[1, 2, 3]]}]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FontFolder folder;
    if (c.manifest) folder.Write("fonts.json", c.manifest);
    // Capturing starts before the source is built, so that an error logged by its constructor is
    // counted.
    LogCapture log;
    BundledFontSource source(folder.path());
    EXPECT_FALSE(source.ok());
    EXPECT_TRUE(source.Chain().regular.empty());
    EXPECT_EQ(log.Texts(LogLevel::Error).size(), 1u);
  }
}

TEST(BundledFontSource, TextDrawnBeforeAFaceArrivesIsDrawnAgainWithIt) {
  FontFolder folder;
  folder.Write("fonts.json", kManifest);
  FetchingSource source(folder.path());
  FakeRasterizer text;
  text.glyphs["latin-regular.ttf"] = {U'A', U'B'};
  text.glyphs["latin-bold.ttf"] = {U'A', U'B'};
  text.glyphs["cjk.ttf"] = {U'\u4E2D', U'\u6587'};
  BundledServices services(source, text);
  // Measure is static and takes no source, so it finds the fonts through the installed set. The
  // registration is declared after the services and therefore ends before they are destroyed.
  Registration installed = PlatformServices::Install(services);

  TextStyle style;
  style.pixelSize = 40;
  UITextCache cache;
  const std::string name = "AB\u4E2D\u6587";
  // Before: the CJK glyphs are left out (never boxes), and the face is asked for.
  EXPECT_EQ(UITextCache::Measure(name, style).x, 20.0f);
  ASSERT_NE(cache.Render(name, style), nullptr);
  EXPECT_EQ(cache.renderCount(), 1);
  EXPECT_EQ(source.requests, (std::vector<std::string>{"cjk"}));
  cache.Render(name, style);
  EXPECT_EQ(cache.renderCount(), 1) << "nothing changed: the cached texture stands";

  folder.Write("cjk.ttf", "x");
  // The text and style stay the same as before, so only the new face can cause the second render.
  // All four glyphs now have a face, and the width grows from 20 to 40.
  source.Arrived("cjk");
  EXPECT_EQ(UITextCache::Measure(name, style).x, 40.0f);
  const TexturePtr again = cache.Render(name, style);
  EXPECT_EQ(cache.renderCount(), 2);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->width, 40);
}
