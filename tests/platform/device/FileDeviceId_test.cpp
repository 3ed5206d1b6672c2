#include "platform/backends/desktop/FileDeviceId.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/engine/Log.h"
#include "support/desktop/OddFiles.h"

namespace fs = std::filesystem;
using vorna::FileDeviceId;
using vorna::LogCapture;
using vorna::LogLevel;

namespace {

class FileDeviceIdTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vorna-device-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void WriteAll(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
  }

  fs::path dir_;
};

TEST_F(FileDeviceIdTest, FirstUseMakesAnIdThatLaterRunsReadBack) {
  LogCapture cap;
  std::string first;
  {
    FileDeviceId ids(dir_ / "data");  // the folder does not exist yet
    first = ids.DeviceId();
    EXPECT_EQ(ids.DeviceId(), first);
  }
  EXPECT_TRUE(FileDeviceId::IsWellFormed(first)) << first;
  EXPECT_EQ(ReadAll(dir_ / "data" / "device-id"), first + "\n");
  EXPECT_FALSE(fs::exists(dir_ / "data" / "device-id.tmp"));
  struct stat info {};
  ASSERT_EQ(stat((dir_ / "data" / "device-id").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_TRUE(cap.Texts(LogLevel::Warning).empty());

  FileDeviceId nextRun(dir_ / "data");
  EXPECT_EQ(nextRun.DeviceId(), first);
}

TEST_F(FileDeviceIdTest, EachInstallGetsItsOwnRandomId) {
  EXPECT_NE(FileDeviceId(dir_ / "a").DeviceId(), FileDeviceId(dir_ / "b").DeviceId());

  std::set<std::string> ids;
  std::set<char> digits;
  for (int i = 0; i < 200; ++i) {
    std::string id = FileDeviceId::MakeRandomId();
    ASSERT_TRUE(FileDeviceId::IsWellFormed(id)) << id;
    ids.insert(id);
    digits.insert(id.begin(), id.end());
  }
  EXPECT_EQ(ids.size(), 200u);
  EXPECT_EQ(digits.size(), 16u);  // every hex digit turns up: no byte stuck at one value
}

TEST_F(FileDeviceIdTest, StoredFileIsAcceptedOrReplaced) {
  const std::string good = "0123456789abcdef0123456789abcdef";
  struct Case {
    const char* name;
    std::string content;
    bool kept;
  };
  const Case cases[] = {
      {"as written", good + "\n", true},
      {"without a line end", good, true},
      {"edited on another system", good + "\r\n", true},
      {"empty", "", false},
      {"too short", good.substr(1), false},
      {"too long", good + "0", false},
      {"upper case", "0123456789ABCDEF0123456789ABCDEF", false},
      {"not hex", "0123456789abcdef0123456789abcdeg", false},
      {"trailing text", good + "\nextra", false},
      {"binary", std::string("\0\x01\xff", 3), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path data = dir_ / c.name;
    fs::create_directories(data);
    WriteAll(data / "device-id", c.content);
    LogCapture cap;
    std::string id = FileDeviceId(data).DeviceId();
    if (c.kept) {
      EXPECT_EQ(id, good);
      EXPECT_TRUE(cap.Texts(LogLevel::Warning).empty());
      EXPECT_EQ(ReadAll(data / "device-id"), c.content);
    } else {
      EXPECT_TRUE(FileDeviceId::IsWellFormed(id)) << id;
      EXPECT_NE(id, good);
      EXPECT_EQ(cap.Texts(LogLevel::Warning).size(), 1u);
      EXPECT_EQ(ReadAll(data / "device-id"), id + "\n");
      EXPECT_EQ(FileDeviceId(data).DeviceId(), id);
    }
  }
}

TEST_F(FileDeviceIdTest, AnythingButASmallRegularFileIsLeftAsItIsAndTheRunKeepsItsOwnId) {
  const std::string good = "0123456789abcdef0123456789abcdef";
  for (const vorna::test::OddFile& odd : vorna::test::OddFiles(good + "\n")) {
    SCOPED_TRACE(odd.what);
    const fs::path data = dir_ / "odd";
    fs::remove_all(data);
    fs::create_directories(data);
    odd.make(data / "device-id");
    LogCapture cap;
    FileDeviceId ids(data);
    const std::string id = ids.DeviceId();
    EXPECT_TRUE(FileDeviceId::IsWellFormed(id)) << id;
    EXPECT_NE(id, good) << "nothing is taken from a file past the size a device-id file may have";
    EXPECT_EQ(ids.DeviceId(), id) << "one identifier for the whole run";
    ASSERT_EQ(cap.Texts(LogLevel::Error).size(), 1u);
    EXPECT_NE(cap.Texts(LogLevel::Error)[0].find("left untouched"), std::string::npos);
    EXPECT_EQ(cap.Texts().size(), 1u) << "one line and no more";
    odd.check(data / "device-id");
    EXPECT_FALSE(fs::exists(data / "device-id.tmp"));
  }
}

TEST_F(FileDeviceIdTest, UnwritableFolderStillGivesOneIdForTheRun) {
  WriteAll(dir_ / "not-a-folder", "x");
  LogCapture cap;
  FileDeviceId ids(dir_ / "not-a-folder" / "data");
  std::string id = ids.DeviceId();
  EXPECT_TRUE(FileDeviceId::IsWellFormed(id));
  EXPECT_EQ(ids.DeviceId(), id);
  EXPECT_EQ(cap.Texts(LogLevel::Error).size(), 1u);
}

}  // namespace

namespace {

TEST_F(FileDeviceIdTest, WiderRightsOnAnExistingFileAreTightenedToTheOwner) {
  const std::string id(32, 'a');
  struct Case {
    mode_t mode;
    bool logged;
  } cases[] = {{0644, true}, {0666, true}, {0640, true}, {0600, false}, {0400, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    WriteAll(dir_ / "device-id", id + "\n");
    ASSERT_EQ(chmod((dir_ / "device-id").c_str(), c.mode), 0);
    LogCapture cap;
    FileDeviceId ids(dir_);
    EXPECT_EQ(ids.DeviceId(), id);  // the identifier itself is kept
    struct stat info {};
    ASSERT_EQ(stat((dir_ / "device-id").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, (c.mode & 0077) ? 0600u : c.mode);
    EXPECT_EQ(cap.Texts().size(), c.logged ? 1u : 0u);
    ASSERT_EQ(chmod((dir_ / "device-id").c_str(), 0600), 0);
  }
}

}  // namespace
