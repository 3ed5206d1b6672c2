/*
 * Checks FilePreferenceStore against real files: what it writes, what it makes of missing or
 * malformed input, and how it behaves when writing fails or the process is killed. A test
 * typically prepares the folder, opens a store, changes values and then parses the file or opens a
 * second store. The second store matters because the first can answer from memory, so only a new
 * one proves that a value was saved. A LogCapture counts the lines logged during its life, so its
 * place before or after the store's construction decides which messages a test sees.
 */
#include "platform/backends/desktop/FilePreferenceStore.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine/Log.h"
#include "platform/prefs/PrefsTestDir.h"

using vorna::FilePreferenceStore;
using vorna::LogCapture;
using vorna::LogLevel;

TEST(FilePreferenceStore, ANewStoreReadsWhatTheLastOneWrote) {
  PrefsTestDir dir;
  {
    FilePreferenceStore store(dir.path());
    store.SetString("MUSIC_ON", "False");
    store.SetInt("MAX_SCORE", 151);
    store.SetString("SOUND_ON", "True");
    // The second write to the same key must replace the first, leaving one entry with the later
    // value.
    store.SetString("MUSIC_ON", "True");
  }
  // Texts are JSON strings and integers JSON numbers, in one object.
  auto doc = nlohmann::json::parse(dir.Read());
  // Compares the whole document, so an extra key would fail as well; the order of keys does not
  // matter.
  EXPECT_EQ(doc, nlohmann::json({{"MUSIC_ON", "True"}, {"SOUND_ON", "True"}, {"MAX_SCORE", 151}}));
  EXPECT_EQ(dir.StrayFiles(), 0) << "no temporary file may be left behind";

  FilePreferenceStore again(dir.path());
  EXPECT_EQ(again.GetString("MUSIC_ON", "x"), "True");
  EXPECT_EQ(again.GetInt("MAX_SCORE", 0), 151);
  EXPECT_FALSE(again.HasKey("OTHER"));
}

TEST(FilePreferenceStore, AMissingFileMeansDefaultsAndReadingWritesNothing) {
  PrefsTestDir dir;
  // Two missing levels, so the first write has to create both and not just the last one.
  const auto dataDir = dir.path() / "not" / "yet";
  LogCapture cap;
  {
    FilePreferenceStore store(dataDir);
    EXPECT_EQ(store.GetString("MUSIC_ON", "True"), "True");
    EXPECT_EQ(store.GetInt("MAX_SCORE", 0), 0);
  }
  // The store has been opened, read and destroyed by now, and none of that may create a folder.
  EXPECT_FALSE(std::filesystem::exists(dataDir));
  EXPECT_TRUE(cap.Texts(LogLevel::Warning).empty());
  EXPECT_TRUE(cap.Texts(LogLevel::Error).empty());

  // The first write makes the folder.
  FilePreferenceStore store(dataDir);
  store.SetInt("MAX_SCORE", 3);
  EXPECT_EQ(FilePreferenceStore(dataDir).GetInt("MAX_SCORE", 0), 3);
}

TEST(FilePreferenceStore, AnUnreadableFileMeansDefaultsOneWarningAndIsReplacedByTheNextWrite) {
  // Broken text and well-formed JSON that is not an object are treated alike: an array, a number
  // or null holds no entries to look up.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"truncated", "{\"MUSIC_ON\": \"False\", \"MAX_SC"},
      {"not JSON", "MUSIC_ON=False\n"},
      {"an array", "[\"MUSIC_ON\", \"False\"]"},
      {"a number", "151"},
      {"null", "null"},
      {"invalid UTF-8", "{\"MUSIC_ON\": \"F\xff\xfe\"}"},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    PrefsTestDir dir;
    dir.Write(text);
    LogCapture cap;
    FilePreferenceStore store(dir.path());
    EXPECT_EQ(store.GetString("MUSIC_ON", "True"), "True");
    EXPECT_EQ(store.GetInt("MAX_SCORE", 0), 0);
    // Two reads have been made, yet there is one warning: it concerns the file and not the key
    // asked for.
    ASSERT_EQ(cap.Texts(LogLevel::Warning).size(), 1u);
    EXPECT_NE(cap.Texts(LogLevel::Warning)[0].find("unreadable"), std::string::npos);
    EXPECT_EQ(dir.Read(), text) << "reading must not touch the file";

    store.SetString("SOUND_ON", "False");
    // The new entry is the whole document. Nothing is carried over, not even the readable start of
    // the truncated case.
    EXPECT_EQ(nlohmann::json::parse(dir.Read()), nlohmann::json({{"SOUND_ON", "False"}}));
  }
}

TEST(FilePreferenceStore, EntriesOfTheWrongTypeAreIgnoredOneByOne) {
  PrefsTestDir dir;
  // Each entry is judged alone. 1.5 is no integer, and 4294967296 is 2 to the power of 32, too
  // large for a 32-bit int, so it is ignored and not cut down to 0. -7 and "False" are usable.
  dir.Write(R"({"MUSIC_ON": true, "SOUND_ON": "False", "MAX_SCORE": 1.5, "BIG": 4294967296,
               "NEG": -7, "LIST": [1], "NOTHING": null})");
  LogCapture cap;
  FilePreferenceStore store(dir.path());
  EXPECT_EQ(store.GetString("SOUND_ON", "True"), "False");
  EXPECT_EQ(store.GetInt("NEG", 0), -7);
  for (const char* key : {"MUSIC_ON", "MAX_SCORE", "BIG", "LIST", "NOTHING"}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(store.HasKey(key));
    // The space after the key in the search text stops a longer key with the same beginning from
    // being counted.
    int mentions = 0;
    for (const auto& line : cap.Texts(LogLevel::Warning))
      if (line.find(std::string("ignored ") + key + " ") != std::string::npos) ++mentions;
    EXPECT_EQ(mentions, 1);
  }
  // One for each ignored entry and none for the two good ones.
  EXPECT_EQ(cap.Texts(LogLevel::Warning).size(), 5u);

  // A text where an integer is wanted (and the reverse) answers the default, with a warning.
  cap.Clear();
  EXPECT_EQ(store.GetInt("SOUND_ON", 9), 9);
  EXPECT_EQ(store.GetString("NEG", "d"), "d");
  EXPECT_EQ(cap.Texts(LogLevel::Warning).size(), 2u);

  store.SetInt("MAX_SCORE", 20);
  // The write saves the entries the store accepted plus the new one, so the ignored ones vanish
  // from the file, and MAX_SCORE changes from 1.5 to 20.
  EXPECT_EQ(nlohmann::json::parse(dir.Read()),
            nlohmann::json({{"SOUND_ON", "False"}, {"NEG", -7}, {"MAX_SCORE", 20}}));
}

TEST(FilePreferenceStore, AFolderThatCannotBeMadeLogsOneErrorAndKeepsValuesInMemory) {
  PrefsTestDir dir;
  // A regular file where a folder should be: no user, root included, can create below it.
  std::ofstream(dir.path() / "blocker") << "x";
  const auto dataDir = dir.path() / "blocker" / "data";
  FilePreferenceStore store(dataDir);
  // Begins after the store is open, so the count covers the two writes: both fail, and one error
  // is logged.
  LogCapture cap;
  store.SetString("MUSIC_ON", "False");
  store.SetInt("MAX_SCORE", 40);
  EXPECT_EQ(cap.Texts(LogLevel::Error).size(), 1u);
  EXPECT_FALSE(store.lastWriteSucceeded());
  EXPECT_EQ(store.GetString("MUSIC_ON", "True"), "False");
  EXPECT_EQ(store.GetInt("MAX_SCORE", 0), 40);
}

TEST(FilePreferenceStore, AFailedReplaceIsLoggedOnceAndLeavesNoTemporaryFile) {
  PrefsTestDir dir;
  FilePreferenceStore store(dir.path());
  store.SetInt("MAX_SCORE", 1);
  // The folder turns into something the store cannot rename into: prefs.json becomes a folder.
  std::filesystem::remove(dir.prefs());
  std::filesystem::create_directory(dir.prefs());
  std::ofstream(dir.prefs() / "keep") << "x";
  LogCapture cap;
  store.SetInt("MAX_SCORE", 2);
  store.SetInt("MAX_SCORE", 3);
  EXPECT_EQ(cap.Texts(LogLevel::Error).size(), 1u) << "a lasting fault is logged once";
  // A write that fails at the rename has already made its temporary file, so the store has to
  // remove it on that path too.
  EXPECT_EQ(dir.StrayFiles(), 0);
  EXPECT_TRUE(std::filesystem::exists(dir.prefs() / "keep"));

  // Once writing works again, the next change lands and a later fault is reported afresh.
  std::filesystem::remove_all(dir.prefs());
  // The store tries again on each change and does not give up after a failure. The success also
  // re-arms the error report, so the next fault brings the total to 2.
  store.SetInt("MAX_SCORE", 4);
  EXPECT_TRUE(store.lastWriteSucceeded());
  EXPECT_EQ(FilePreferenceStore(dir.path()).GetInt("MAX_SCORE", 0), 4);
  std::filesystem::remove(dir.prefs());
  std::filesystem::create_directory(dir.prefs());
  store.SetInt("MAX_SCORE", 5);
  EXPECT_EQ(cap.Texts(LogLevel::Error).size(), 2u);
}

TEST(FilePreferenceStore, ALeftOverTemporaryFileDoesNotDisturbReading) {
  PrefsTestDir dir;
  FilePreferenceStore(dir.path()).SetInt("MAX_SCORE", 77);
  // What a kill between writing and renaming leaves behind.
  std::ofstream(dir.path() / "prefs.json.tmp-abc123") << "{\"MAX_SCORE\": 7";
  FilePreferenceStore store(dir.path());
  // Reading the leftover by mistake could not give 77, as its text breaks off after the 7.
  EXPECT_EQ(store.GetInt("MAX_SCORE", 0), 77);
}

TEST(FilePreferenceStore, AKillAtAnyMomentLeavesTheOldOrTheNewFile) {
  PrefsTestDir dir;
  // Gives the file a valid value before the first fork, so a child killed before its first write
  // still leaves something to parse.
  FilePreferenceStore(dir.path()).SetInt("MAX_SCORE", 0);
  // A child process rewrites the file as fast as it can and is killed at a different moment each
  // round; what is left must always parse, holding one of the values the child wrote.
  int lastSeen = 0;
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      vorna::Log::SetConsoleEnabled(false);
      FilePreferenceStore store(dir.path());
      // The loop never ends, so the child cannot return into the test framework; SIGKILL is its
      // only way out. The changing PAD text varies the file's size between writes.
      for (int i = 1;; ++i) {
        store.SetInt("MAX_SCORE", i);
        store.SetString("PAD", std::string(static_cast<std::size_t>(i % 4096), 'p'));
      }
    }
    // From 2 ms in the first round to 35 ms in the last, in steps of 3.
    std::this_thread::sleep_for(std::chrono::milliseconds(2 + round * 3));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));

    // With exceptions turned off, a parse failure gives a discarded value that is not an object,
    // so the next line fails with the file's text as its message instead of throwing.
    auto doc = nlohmann::json::parse(dir.Read(), nullptr, false);
    ASSERT_TRUE(doc.is_object()) << dir.Read();
    ASSERT_TRUE(doc["MAX_SCORE"].is_number_integer());
    LogCapture cap;
    FilePreferenceStore reader(dir.path());
    EXPECT_TRUE(cap.Texts(LogLevel::Warning).empty());
    // The default of -1 is a value that was never written, so it separates a missing entry from
    // the initial 0.
    EXPECT_GE(reader.GetInt("MAX_SCORE", -1), 0);
    lastSeen = reader.GetInt("MAX_SCORE", -1);
  }
  // Holds the value of the final round, the one with the longest delay. Each child counts from 1
  // again, so values need not grow from round to round.
  EXPECT_GT(lastSeen, 0) << "the writer never got to write";
}
