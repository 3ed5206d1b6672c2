/*
 * Keeps a chosen font chain in a JSON file, together with a key for the environment and a stamp
 * for each path the caller names. Load() gives the chain back only if the format, the key and
 * every stamp still match; any doubt yields nullopt, and the caller has to find the fonts anew.
 * Save() writes what Load() reads, so the field names in the two must stay the same. An empty file
 * path turns both into no-ops.
 */
#include "platform/backends/desktop/FontCache.h"

#include <fontconfig/fontconfig.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include <nlohmann/json.hpp>

#include "platform/backends/desktop/SmallFile.h"
#include "platform/backends/desktop/XdgFolder.h"
#include "platform/engine/Log.h"

namespace vorna {

namespace {

using nlohmann::json;

// Bumped when the file's meaning changes, so an older game's cache is simply not used.
constexpr int kFormat = 1;

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

json ToJson(const std::vector<FontFile>& faces) {
  json out = json::array();
  for (const FontFile& f : faces)
    out.push_back({{"path", f.path}, {"index", f.index}, {"embolden", f.embolden}});
  return out;
}

std::vector<FontFile> FacesFrom(const json& in) {
  std::vector<FontFile> faces;
  for (const json& f : in)
    faces.push_back(
        {f.at("path").get<std::string>(), f.at("index").get<int>(), f.at("embolden").get<bool>()});
  return faces;
}

}  // namespace

// When stat() fails, only the path is set and the rest keeps its defaults. Two such stamps of one
// path are equal, so a file that was absent and still is keeps the cache valid, while one that has
// since appeared makes it stale.
FileStamp FileStamp::Of(const std::filesystem::path& path) {
  FileStamp stamp;
  stamp.path = path.string();
  struct stat info {};
  if (::stat(stamp.path.c_str(), &info) != 0) return stamp;
  stamp.exists = true;
  // Seconds and nanoseconds become one count: 2 s and 5 ns give 2000000005.
  stamp.mtimeNs = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
  // The change time also catches an edit after which the modification time was set back.
  stamp.ctimeNs = static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec;
  stamp.size = static_cast<std::int64_t>(info.st_size);
  return stamp;
}

std::filesystem::path FontCache::DefaultFile() {
  const std::filesystem::path base = XdgFolder("XDG_CACHE_HOME", ".cache");
  return base.empty() ? base : base / "vornaline" / "fonts.json";
}

// The key is compared as one string, so changing the order or the set of names makes existing
// caches stale. An unset variable and an empty one give the same text, such as ";LANG=".
std::string FontCache::CurrentKey() {
  std::string key = "fontconfig " + std::to_string(FcGetVersion());
  for (const char* name :
       {"FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT", "HOME", "XDG_CONFIG_HOME",
        "XDG_DATA_HOME", "LANGUAGE", "LC_ALL", "LC_CTYPE", "LC_MESSAGES", "LANG"})
    key += std::string(";") + name + "=" + Env(name);
  return key;
}

std::optional<FontChain> FontCache::Load() const {
  if (file_.empty()) return std::nullopt;
  SmallFile read = SmallFile::Read(file_);
  if (read.state != SmallFile::State::Read) return std::nullopt;
  // Any field missing or of the wrong type makes the file worthless, never fatal: json's checked
  // accessors throw, and the start asks fontconfig instead.
  try {
    const json doc = json::parse(read.text);
    if (doc.at("format").get<int>() != kFormat || doc.at("key").get<std::string>() != key_)
      return std::nullopt;
    for (const json& s : doc.at("stamps")) {
      FileStamp kept;
      kept.path = s.at("path").get<std::string>();
      kept.exists = s.at("exists").get<bool>();
      kept.mtimeNs = s.at("mtime").get<std::int64_t>();
      kept.ctimeNs = s.at("ctime").get<std::int64_t>();
      kept.size = s.at("size").get<std::int64_t>();
      // Stats the path again and compares all fields, so a single difference rejects the whole
      // chain.
      if (FileStamp::Of(kept.path) != kept) {
        Log::Debug("UIFonts -> font cache out of date: {0} changed", kept.path);
        return std::nullopt;
      }
    }
    FontChain chain{FacesFrom(doc.at("regular")), FacesFrom(doc.at("bold"))};
    // The two lists run in parallel: entry i of each is the regular and the bold face for the same
    // script.
    if (chain.regular.size() != chain.bold.size()) return std::nullopt;
    return chain;
  } catch (const json::exception&) {
    return std::nullopt;
  }
}

bool FontCache::Save(const FontChain& chain, const std::vector<FileStamp>& stamps) const {
  if (file_.empty()) return false;
  json stampList = json::array();
  for (const FileStamp& s : stamps)
    stampList.push_back({{"path", s.path},
                         {"exists", s.exists},
                         {"mtime", s.mtimeNs},
                         {"ctime", s.ctimeNs},
                         {"size", s.size}});
  const std::string text = json{{"format", kFormat},
                                {"key", key_},
                                {"stamps", std::move(stampList)},
                                {"regular", ToJson(chain.regular)},
                                {"bold", ToJson(chain.bold)}}
                               .dump() +
                           "\n";
  std::error_code ec;
  std::filesystem::create_directories(file_.parent_path(), ec);
  // The temporary file sits in the target's own folder, because rename() cannot cross file
  // systems. mkstemp() replaces the X's in place, so temp then holds the real name that the rename
  // and the unlink need.
  std::string temp = file_.string() + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    Log::Debug("UIFonts -> cannot write the font cache in {0}", file_.parent_path().string());
    return false;
  }
  bool ok = SmallFile::WriteAll(fd, text);
  // close() comes first in the expression so that the descriptor is released even after a failed
  // write. Its own failure also keeps the new file from replacing the old one.
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::rename(temp.c_str(), file_.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    Log::Debug("UIFonts -> cannot write the font cache {0}", file_.string());
  }
  return ok;
}

}  // namespace vorna
