// Arbitrary bytes as prefs.json. The store must never crash or throw on them, must hold exactly the
// entries the file format gives (texts as JSON strings, integers as JSON integers within 32 bits,
// nothing else), the game's view over it must agree, reading must write nothing, and after the game
// writes a best score the file must read back with every entry intact; a damaged file must have
// been kept aside, byte for byte, before that write.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "FuzzCheck.h"
#include "FuzzTempDir.h"
#include "flow/SPlayerData.h"
#include "platform/backends/desktop/FilePreferenceStore.h"
#include "platform/engine/Log.h"
#include "platform/prefs/MemoryPreferenceStore.h"

namespace {

using Entries = vorna::MemoryPreferenceStore::Entries;

constexpr std::string_view kGameKeys[] = {"MUSIC_ON", "SOUND_ON", "MAX_SCORE"};

const std::filesystem::path& DataDir() {
  static const vorna::fuzz::FuzzTempDir dir("vorna-fuzz-prefs");
  return dir.path();
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The entries the file means, taken from the format alone. The integer test goes by the number's
// value, whichever of JSON's signed or unsigned forms the parser chose for it.
Entries EntriesOfFormat(std::string_view bytes, std::vector<std::string>& keysNamed) {
  Entries entries;
  const auto doc = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object()) return entries;
  for (const auto& [key, value] : doc.items()) {
    keysNamed.push_back(key);
    if (value.is_string()) {
      entries.insert_or_assign(key, value.get<std::string>());
    } else if (value.is_number_unsigned()) {
      const auto n = value.get<std::uint64_t>();
      if (n <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        entries.insert_or_assign(key, static_cast<std::int32_t>(n));
    } else if (value.is_number_integer()) {
      const auto n = value.get<std::int64_t>();
      if (n >= std::numeric_limits<std::int32_t>::min() && n <= std::numeric_limits<std::int32_t>::max())
        entries.insert_or_assign(key, static_cast<std::int32_t>(n));
    }
  }
  return entries;
}

// Every probe is asked with two different defaults, so a default can never pass for a stored value.
void CheckHolds(const vorna::PreferenceStore& store, const Entries& expected,
                const std::vector<std::string>& keys) {
  for (const std::string& key : keys) {
    const auto it = expected.find(key);
    if (it == expected.end()) {
      FUZZ_CHECK(!store.HasKey(key));
      FUZZ_CHECK(store.GetString(key, "a") == "a" && store.GetString(key, "b") == "b");
      FUZZ_CHECK(store.GetInt(key, 7) == 7 && store.GetInt(key, -7) == -7);
    } else if (const auto* text = std::get_if<std::string>(&it->second)) {
      FUZZ_CHECK(store.HasKey(key));
      FUZZ_CHECK(store.GetString(key, "a") == *text && store.GetString(key, "b") == *text);
      FUZZ_CHECK(store.GetInt(key, 7) == 7 && store.GetInt(key, -7) == -7);
    } else {
      const std::int32_t number = std::get<std::int32_t>(it->second);
      FUZZ_CHECK(store.HasKey(key));
      FUZZ_CHECK(store.GetInt(key, 7) == number && store.GetInt(key, -7) == number);
      FUZZ_CHECK(store.GetString(key, "a") == "a" && store.GetString(key, "b") == "b");
    }
  }
}

// A switch is off only for the word false, in any letter case, with blanks around it; otherwise on.
bool ExpectedSwitch(const Entries& entries, std::string_view key) {
  const auto it = entries.find(key);
  if (it == entries.end()) return true;
  const auto* text = std::get_if<std::string>(&it->second);
  if (text == nullptr) return true;
  constexpr std::string_view kBlanks = " \t\n\v\f\r";
  const std::size_t first = text->find_first_not_of(kBlanks);
  if (first == std::string::npos) return true;
  const std::size_t last = text->find_last_not_of(kBlanks);
  const std::string word = text->substr(first, last - first + 1);
  if (word.size() != 5) return true;
  constexpr std::string_view kFalse = "false";
  for (std::size_t i = 0; i < 5; ++i) {
    const char c = word[i];
    if (c != kFalse[i] && c != kFalse[i] - 'a' + 'A') return true;
  }
  return false;
}

std::int32_t ExpectedBest(const Entries& entries) {
  const auto it = entries.find(std::string_view("MAX_SCORE"));
  if (it == entries.end()) return 0;
  const auto* number = std::get_if<std::int32_t>(&it->second);
  return number && *number >= 0 ? *number : 0;  // a negative record is ignored
}

// Whether the game's write must keep the original file aside: it is not a JSON object, or holds an
// entry the store cannot take, or a text where the best score (an integer) is written.
bool KeptAside(std::string_view bytes, const Entries& entries, const std::vector<std::string>& keysNamed) {
  const auto doc = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object()) return true;
  for (const std::string& key : keysNamed)
    if (entries.find(key) == entries.end()) return true;
  const auto best = entries.find(std::string_view("MAX_SCORE"));
  return best != entries.end() && std::holds_alternative<std::string>(best->second);
}

// After the write: prefs.json, and the damaged original beside it when there was one.
bool FolderAfterWrite(const std::filesystem::path& dir, std::string_view original, bool aside) {
  int others = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name == vorna::FilePreferenceStore::kFileName) continue;
    if (!aside || name.rfind("prefs.json.damaged-", 0) != 0 || ReadFile(entry.path()) != original)
      return false;
    ++others;
  }
  return others == (aside ? 1 : 0);
}

void CheckPlayer(const SPlayerData& player, const Entries& expected) {
  FUZZ_CHECK(player.isMusicOn() == ExpectedSwitch(expected, "MUSIC_ON"));
  FUZZ_CHECK(player.isSoundOn() == ExpectedSwitch(expected, "SOUND_ON"));
  FUZZ_CHECK(player.bestScore() == ExpectedBest(expected));
}

// Only prefs.json may be in the folder: a stray temporary file means a write went wrong.
bool OnlyThePrefsFile(const std::filesystem::path& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().filename() != vorna::FilePreferenceStore::kFileName) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A damaged file is logged on every run; printing those lines would cost more than the run itself.
  vorna::Log::SetConsoleEnabled(false);
  DataDir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::filesystem::path& dir = DataDir();
  const std::filesystem::path file = dir / vorna::FilePreferenceStore::kFileName;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) std::filesystem::remove(entry.path());
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    FUZZ_CHECK(out.good());
  }

  std::vector<std::string> keys(std::begin(kGameKeys), std::end(kGameKeys));
  std::vector<std::string> named;
  Entries expected = EntriesOfFormat(bytes, named);
  keys.insert(keys.end(), named.begin(), named.end());
  const bool aside = KeptAside(bytes, expected, named);

  auto store = std::make_shared<vorna::FilePreferenceStore>(dir);
  CheckHolds(*store, expected, keys);
  SPlayerData player(store);
  CheckPlayer(player, expected);
  FUZZ_CHECK(ReadFile(file) == bytes);
  FUZZ_CHECK(OnlyThePrefsFile(dir));

  // The game's own write: a higher best score. Everything else in the file has to survive it.
  const std::int32_t best = player.bestScore();
  if (best == std::numeric_limits<std::int32_t>::max()) return 0;
  player.bestScore(best + 1);
  FUZZ_CHECK(store->lastWriteSucceeded());
  FUZZ_CHECK(FolderAfterWrite(dir, bytes, aside));
  expected.insert_or_assign("MAX_SCORE", best + 1);

  auto reloaded = std::make_shared<vorna::FilePreferenceStore>(dir);
  CheckHolds(*reloaded, expected, keys);
  CheckPlayer(SPlayerData(reloaded), expected);
  return 0;
}
