#include "platform/backends/desktop/FontCache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/backends/desktop/FontConfig.h"
#include "platform/prefs/PrefsTestDir.h"

namespace vorna {
namespace {

namespace fs = std::filesystem;

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A folder with a "font" file and a configuration file the chain is said to rest on, and a place a
// user's configuration would be read from but where nothing is yet.
struct CacheFixture {
  PrefsTestDir dir;
  fs::path font = dir.path() / "Face.ttf";
  fs::path config = dir.path() / "fonts.conf";
  fs::path userConfig = dir.path() / "user.conf";
  fs::path file = dir.path() / "cache" / "fonts.json";
  FontChain chain{{{font.string(), 0, false}, {font.string(), 2, false}},
                  {{font.string(), 0, true}, {font.string(), 2, true}}};

  CacheFixture() {
    WriteText(font, "not really a font");
    WriteText(config, "<fontconfig/>");
  }
  std::vector<FileStamp> Stamps() const {
    return {FileStamp::Of(config), FileStamp::Of(userConfig), FileStamp::Of(font)};
  }
};

TEST(FontCacheTest, AChainSavedWithItsStampsComesBackWhileNothingChanged) {
  CacheFixture f;
  FontCache cache(f.file, "key A");
  ASSERT_TRUE(cache.Save(f.chain, f.Stamps()));
  std::optional<FontChain> kept = cache.Load();
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->regular, f.chain.regular);
  EXPECT_EQ(kept->bold, f.chain.bold);
  // Saving again replaces the file rather than adding a second one beside it.
  ASSERT_TRUE(cache.Save(f.chain, f.Stamps()));
  int files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(f.file.parent_path())) ++files;
  EXPECT_EQ(files, 1);
}

TEST(FontCacheTest, AnyChangeToWhatTheChoiceRestedOnOrToTheFileMeansLookingAgain) {
  struct Case {
    const char* what;
    std::function<void(CacheFixture&)> change;
    std::string key = "key A";
  };
  const Case cases[] = {
      {"a configuration file edited",
       [](CacheFixture& f) { WriteText(f.config, "<fontconfig><dir>/elsewhere</dir></fontconfig>"); }},
      {"a configuration file touched, same size",
       [](CacheFixture& f) {
         const auto t = fs::last_write_time(f.config);
         fs::last_write_time(f.config, t + std::chrono::seconds(5));
       }},
      {"the chosen font removed", [](CacheFixture& f) { fs::remove(f.font); }},
      {"a user configuration that was not there now is",
       [](CacheFixture& f) { WriteText(f.userConfig, "<x/>"); }},
      {"another locale or fontconfig", [](CacheFixture&) {}, "key B"},
      {"the file cut short",
       [](CacheFixture& f) {
         const std::string text = ReadText(f.file);
         WriteText(f.file, text.substr(0, text.size() / 2));
       }},
      {"the file not JSON", [](CacheFixture& f) { WriteText(f.file, "\x01\x02 garbage"); }},
      {"the file of another format",
       [](CacheFixture& f) {
         std::string text = ReadText(f.file);
         text.replace(text.find("\"format\":1"), 10, "\"format\":9");
         WriteText(f.file, text);
       }},
      {"a field of the wrong type",
       [](CacheFixture& f) {
         std::string text = ReadText(f.file);
         text.replace(text.find("\"format\":1"), 10, "\"format\":\"1\"");
         WriteText(f.file, text);
       }},
      {"a face with a path that is not text",
       [](CacheFixture& f) {
         std::string text = ReadText(f.file);
         const std::string path = "\"path\":\"" + f.font.string() + "\",";
         text.replace(text.rfind(path), path.size(), "\"path\":7,");
         WriteText(f.file, text);
       }},
      {"the file a folder",
       [](CacheFixture& f) {
         fs::remove(f.file);
         fs::create_directory(f.file);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CacheFixture f;
    ASSERT_TRUE(FontCache(f.file, "key A").Save(f.chain, f.Stamps()));
    ASSERT_TRUE(FontCache(f.file, "key A").Load());
    c.change(f);
    EXPECT_FALSE(FontCache(f.file, c.key).Load());
  }
}

TEST(FontCacheTest, TheDefaultFileFollowsTheCacheFolderRules) {
  const char* savedXdg = std::getenv("XDG_CACHE_HOME");
  const char* savedHome = std::getenv("HOME");
  const std::string xdg = savedXdg ? savedXdg : "", home = savedHome ? savedHome : "";
  auto restore = [&] {
    if (savedXdg)
      setenv("XDG_CACHE_HOME", xdg.c_str(), 1);
    else
      unsetenv("XDG_CACHE_HOME");
    if (savedHome)
      setenv("HOME", home.c_str(), 1);
    else
      unsetenv("HOME");
  };
  setenv("HOME", "/home/player", 1);
  setenv("XDG_CACHE_HOME", "/var/cache/player", 1);
  EXPECT_EQ(FontCache::DefaultFile(), fs::path("/var/cache/player/vornaline/fonts.json"));
  // A relative XDG_CACHE_HOME is ignored, as the base-directory rules say.
  setenv("XDG_CACHE_HOME", "relative/cache", 1);
  EXPECT_EQ(FontCache::DefaultFile(), fs::path("/home/player/.cache/vornaline/fonts.json"));
  unsetenv("XDG_CACHE_HOME");
  EXPECT_EQ(FontCache::DefaultFile(), fs::path("/home/player/.cache/vornaline/fonts.json"));
  unsetenv("HOME");
  EXPECT_EQ(FontCache::DefaultFile(), fs::path());
  restore();
}

// The real source on this machine's fontconfig: the second start takes the first one's chain from
// the file, and a start after a font file it rests on changed asks fontconfig again.
TEST(FontConfigSourceTest, ASecondStartTakesTheChainFromTheCacheUntilAFontChanges) {
  PrefsTestDir dir;
  const fs::path file = dir.path() / "fonts.json";
  FontConfigSource first(file);
  const FontChain found = first.Chain();
  ASSERT_FALSE(found.regular.empty()) << "this machine's fontconfig has no Latin face";
  EXPECT_FALSE(first.fromCache());
  ASSERT_TRUE(fs::is_regular_file(file));

  FontConfigSource second(file);
  const FontChain kept = second.Chain();
  EXPECT_TRUE(second.fromCache());
  EXPECT_EQ(kept.regular, found.regular);
  EXPECT_EQ(kept.bold, found.bold);

  // The cache names a stand-in font (a copy of the real one, so a later run could open it), and
  // the stand-in then changes: the chain comes from fontconfig again, not from the stale file.
  const fs::path standIn = dir.path() / "StandIn.ttf";
  fs::copy_file(found.regular[0].path, standIn);
  FontChain pointed = found;
  pointed.regular[0].path = standIn.string();
  ASSERT_TRUE(FontCache(file).Save(pointed, {FileStamp::Of(standIn)}));
  FontConfigSource third(file);
  EXPECT_EQ(third.Chain().regular[0].path, standIn.string());
  EXPECT_TRUE(third.fromCache());
  WriteText(standIn, "changed");
  FontConfigSource fourth(file);
  EXPECT_EQ(fourth.Chain().regular, found.regular);
  EXPECT_FALSE(fourth.fromCache());
}

TEST(FontConfigSourceTest, ACacheThatCannotBeWrittenCostsOnlyTime) {
  FontConfigSource source(fs::path("/dev/null/vornaline/fonts.json"));
  EXPECT_FALSE(source.Chain().regular.empty());
  EXPECT_FALSE(source.fromCache());
  EXPECT_FALSE(fs::exists("/dev/null/vornaline"));
}

}  // namespace
}  // namespace vorna
