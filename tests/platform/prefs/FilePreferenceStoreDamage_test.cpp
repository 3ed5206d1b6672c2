// What the file store does with a prefs.json it cannot trust: one it cannot read, one that is
// damaged, and the temporary files a killed write leaves behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/backends/desktop/FilePreferenceStore.h"
#include "platform/engine/Log.h"
#include "platform/prefs/PrefsTestDir.h"
#include "support/desktop/OddFiles.h"

using vorna::FilePreferenceStore;
using vorna::LogCapture;
using vorna::LogLevel;
namespace fs = std::filesystem;

namespace {

// rfind with position 0 can match only at the start of the name, so this is a prefix test.
// Directory order is unspecified, so callers must not rely on the order of the result.
std::vector<fs::path> FilesStartingWith(const fs::path& dir, const std::string& prefix) {
  std::vector<fs::path> found;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind(prefix, 0) == 0) found.push_back(e.path());
  return found;
}

// Binary mode keeps the comparison byte for byte. A file that cannot be opened gives an empty
// string.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// Each case spoils the path, opens a store on it, writes through the store and then checks that
// the original is still there. The store has to hold back both from replacing the file and from
// creating anything next to it.
TEST(FilePreferenceStoreDamage, AFileThatCannotBeReadIsNeverWrittenOver) {
  struct Case {
    const char* name;
    std::function<void(const PrefsTestDir&)> spoil;
    // What must still be there afterwards, byte for byte or entry for entry.
    std::function<void(const PrefsTestDir&)> check;
  };
  std::vector<Case> cases = {
      {"a folder where the file should be",
       [](const PrefsTestDir& d) {
         fs::create_directory(d.prefs());
         std::ofstream(d.prefs() / "keep") << "x";
       },
       [](const PrefsTestDir& d) {
         EXPECT_TRUE(fs::is_directory(d.prefs()));
         EXPECT_EQ(ReadAll(d.prefs() / "keep"), "x");
       }},
  };
  // Nothing but a small regular file is read: the rest is unreadable, at once.
  for (const vorna::test::OddFile& odd : vorna::test::OddFiles(R"({"MAX_SCORE": 900})"))
    cases.push_back({odd.what, [make = odd.make](const PrefsTestDir& d) { make(d.prefs()); },
                     [check = odd.check](const PrefsTestDir& d) { check(d.prefs()); }});
  // Permissions stop every user but root, who reads anything.
  if (geteuid() != 0)
    cases.push_back({"no permission to read",
                     [](const PrefsTestDir& d) {
                       // Mode 0200 still lets the owner write, so a plain overwrite would succeed;
                       // the content survives only if the store itself refrains.
                       d.Write("{\"MAX_SCORE\": 900}");
                       ::chmod(d.prefs().c_str(), 0200);
                     },
                     [](const PrefsTestDir& d) {
                       ::chmod(d.prefs().c_str(), 0600);
                       // Reading it back works only because the mode was reset just before.
                       EXPECT_EQ(d.Read(), "{\"MAX_SCORE\": 900}");
                     }});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrefsTestDir dir;
    // Spoiling comes before the store is built, because the constructor is what reads the file:
    // the single error is expected right after it. The capture also has to start in between, or it
    // would miss that error.
    c.spoil(dir);
    LogCapture cap;
    FilePreferenceStore store(dir.path());
    ASSERT_EQ(cap.Texts(LogLevel::Error).size(), 1u);
    EXPECT_NE(cap.Texts(LogLevel::Error)[0].find("left untouched"), std::string::npos);
    EXPECT_TRUE(store.leftUntouched());

    // The game goes on with its values in memory, and says nothing more about it.
    store.SetString("MUSIC_ON", "False");
    // Where the file holds 900, that value was never read, so raising to 250 yields 250 and not
    // 900.
    EXPECT_EQ(store.RaiseInt("MAX_SCORE", 250), 250);
    store.SetInt("OTHER", 3);
    EXPECT_EQ(store.GetString("MUSIC_ON", "True"), "False");
    EXPECT_EQ(store.GetInt("MAX_SCORE", 0), 250);
    // Still the one error from opening, after three more writes.
    EXPECT_EQ(cap.Texts(LogLevel::Error).size(), 1u);
    EXPECT_EQ(dir.StrayFiles(), 0) << "nothing may be written beside it either";
    c.check(dir);
  }
}

TEST(FilePreferenceStoreDamage, ADamagedFileIsKeptAsideBeforeTheFirstWriteWithWhatCouldBeRead) {
  struct Case {
    const char* name;
    std::string text;
    nlohmann::json afterWrite;  // prefs.json once SOUND_ON was set to "False"
  };
  // With broken JSON nothing is salvaged, not even the complete MUSIC_ON entry of the truncated
  // text. With a readable object the good entries survive: 1.5 and true are dropped, while "False"
  // and 12 stay. The last case has only usable types, yet it is kept aside too, because the write
  // would replace the number 1 with a text.
  const Case cases[] = {
      {"truncated", "{\"MUSIC_ON\": \"False\", \"MAX_SC", {{"SOUND_ON", "False"}}},
      {"not an object", "[\"MAX_SCORE\", 500]", {{"SOUND_ON", "False"}}},
      {"invalid UTF-8", "{\"MUSIC_ON\": \"F\xff\"}", {{"SOUND_ON", "False"}}},
      {"entries of the wrong type",
       R"({"MUSIC_ON": "False", "MAX_SCORE": 1.5, "SOUND_ON": true, "KEPT": 12})",
       {{"MUSIC_ON", "False"}, {"SOUND_ON", "False"}, {"KEPT", 12}}},
      {"a number where the write puts a text",
       R"({"SOUND_ON": 1, "MAX_SCORE": 40})",
       {{"SOUND_ON", "False"}, {"MAX_SCORE", 40}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrefsTestDir dir;
    dir.Write(c.text);
    FilePreferenceStore store(dir.path());
    // The copy is made by the first write and not by opening, so a program that only reads leaves
    // the folder as it found it.
    EXPECT_EQ(dir.StrayFiles(), 0) << "reading alone keeps nothing aside";
    EXPECT_FALSE(store.leftUntouched());

    // Started after the store was opened, so the one warning counted below belongs to the write.
    // It must name the file kept aside, so that a user can find it.
    LogCapture cap;
    store.SetString("SOUND_ON", "False");
    auto aside = FilesStartingWith(dir.path(), "prefs.json.damaged-");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadAll(aside[0]), c.text) << "the damaged file is kept as it was";
    EXPECT_EQ(nlohmann::json::parse(dir.Read()), c.afterWrite);
    ASSERT_EQ(cap.Texts(LogLevel::Warning).size(), 1u);
    EXPECT_NE(cap.Texts(LogLevel::Warning)[0].find(aside[0].filename().string()), std::string::npos);

    // The file is sound now: later writes keep nothing more aside.
    store.SetString("MUSIC_ON", "True");
    EXPECT_EQ(FilesStartingWith(dir.path(), "prefs.json.damaged-").size(), 1u);
    // The one stray file is the copy from the first write.
    EXPECT_EQ(dir.StrayFiles(), 1);
  }
}

TEST(FilePreferenceStoreDamage, DamageFoundAgainLaterIsKeptUnderAnotherName) {
  PrefsTestDir dir;
  dir.Write("not json");
  FilePreferenceStore store(dir.path());
  store.SetInt("MAX_SCORE", 1);
  // Something else spoils the file while the game runs, in the same second.
  dir.Write("{\"MAX_SCORE\": ");
  // The store must look at the file again when it writes, not just when it opens, or this second
  // damage would be overwritten and lost. The new copy must not replace the first one either, even
  // when both are made within the same second.
  store.SetInt("MAX_SCORE", 2);
  auto aside = FilesStartingWith(dir.path(), "prefs.json.damaged-");
  ASSERT_EQ(aside.size(), 2u);
  std::vector<std::string> kept{ReadAll(aside[0]), ReadAll(aside[1])};
  // Sorted because the directory order is unspecified; "not json" comes first, since 'n' is below
  // '{' in ASCII.
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<std::string>{"not json", "{\"MAX_SCORE\": "}));
  // A new store has to read the file, so this proves that the value reached the disk and not just
  // memory.
  EXPECT_EQ(FilePreferenceStore(dir.path()).GetInt("MAX_SCORE", 0), 2);
}

TEST(FilePreferenceStoreDamage, TemporaryFilesOfAnUnfinishedWriteAreRemovedAtStart) {
  PrefsTestDir dir;
  FilePreferenceStore(dir.path()).SetInt("MAX_SCORE", 77);
  const char* leftovers[] = {"prefs.json.tmp-abc123", "prefs.json.tmp-ZZ9zz9"};
  // Names that must survive: a damaged copy, an unrelated file, and one containing ".tmp-" after a
  // different stem. Clean-up has to match the full prefix "prefs.json.tmp-".
  const char* others[] = {"prefs.json.damaged-20261223-101010", "device.id", "notes.tmp-abc123"};
  for (const char* name : leftovers) std::ofstream(dir.path() / name) << "{\"MAX_SCORE\": 7";
  for (const char* name : others) std::ofstream(dir.path() / name) << "x";

  // Opening the store does the removal; no write is needed. A result of 77 also shows that the
  // cut-off text in the leftovers was not taken for the real file.
  FilePreferenceStore store(dir.path());
  EXPECT_EQ(store.GetInt("MAX_SCORE", 0), 77);
  for (const char* name : leftovers) EXPECT_FALSE(fs::exists(dir.path() / name)) << name;
  for (const char* name : others) EXPECT_TRUE(fs::exists(dir.path() / name)) << name;
}

TEST(FilePreferenceStoreDamage, AfterAKilledWriterTheNextStartLeavesOnlyTheFile) {
  PrefsTestDir dir;
  int cleaned = 0;
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Applies to the child alone, whose copy of the logger is separate after fork().
      vorna::Log::SetConsoleEnabled(false);
      FilePreferenceStore store(dir.path());
      // The loop has no exit, so the child cannot fall through into the rest of the test and ends
      // only by the signal. The text grows by one character a write, up to 65535, and then starts
      // again from empty.
      for (int i = 1;; ++i) store.SetString("PAD", std::string(static_cast<std::size_t>(i % 65536), 'p'));
    }
    // The delay runs from 3 to 22 ms over the rounds, so the kills land at different points of the
    // child's work.
    std::this_thread::sleep_for(std::chrono::milliseconds(3 + round));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // Makes sure that the child was killed and did not end by itself, for instance through a crash
    // that exits with a code.
    ASSERT_TRUE(WIFSIGNALED(status));
    // Has to be looked up before the next store is opened, because opening removes these files.
    const bool leftOver = !FilesStartingWith(dir.path(), "prefs.json.tmp-").empty();
    FilePreferenceStore next(dir.path());
    EXPECT_EQ(dir.StrayFiles(), 0);
    // Adds 1 for a round that left a temporary file and 0 otherwise.
    cleaned += leftOver;
  }
  // With large writes most kills land between the temporary file and the rename.
  EXPECT_GT(cleaned, 0) << "no kill left a temporary file: the clean-up went untried";
}
