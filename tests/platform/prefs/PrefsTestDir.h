/*
 * Gives a preference test its own folder and direct access to the raw prefs.json in it, bypassing
 * the store under test. The folder is named after the running test, so an object must be created
 * inside a test, and a second one alive in the same test would wipe the first one's files.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// A fresh folder under the test's temporary directory, removed again when the test ends.
class PrefsTestDir {
 public:
  PrefsTestDir() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("vorna-prefs-") + info->test_suite_name() + "-" + info->name();
    // Names of parameterized tests contain slashes, which would otherwise turn into nested
    // folders.
    for (char& ch : name)
      if (ch == '/') ch = '_';
    root_ = std::filesystem::path(testing::TempDir()) / name;
    // Clears what an earlier run left if it ended before its destructor ran.
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
  }
  ~PrefsTestDir() {
    std::error_code ec;
    // Owner rights come back first, since a folder without them cannot be emptied. The error code
    // keeps the destructor from throwing.
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(root_, ec);
  }
  PrefsTestDir(const PrefsTestDir&) = delete;
  PrefsTestDir& operator=(const PrefsTestDir&) = delete;

  const std::filesystem::path& path() const { return root_; }
  std::filesystem::path prefs() const { return root_ / "prefs.json"; }

  void Write(const std::string& text) const {
    std::ofstream out(prefs(), std::ios::binary | std::ios::trunc);
    out << text;
  }
  // A missing file reads as an empty string, the same as an empty one.
  std::string Read() const {
    std::ifstream in(prefs(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Files in the folder other than prefs.json (left-over temporary files, say).
  int StrayFiles() const {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(root_))
      if (e.path().filename() != "prefs.json") ++n;
    return n;
  }

 private:
  std::filesystem::path root_;
};
