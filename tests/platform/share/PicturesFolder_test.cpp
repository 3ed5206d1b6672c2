/*
 * Checks how the desktop pictures folder is found, in two layers. ParseUserDirs is given the text
 * of a user-dirs file and a home folder as plain arguments, so its table needs neither disk nor
 * environment. Locate is then run against real files in a temporary folder, with HOME and
 * XDG_CONFIG_HOME set for one case at a time, and must return either the configured path or the
 * fallback passed to it.
 */
#include "platform/backends/desktop/PicturesFolder.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "ShareTestSupport.h"

namespace fs = std::filesystem;
using vorna::PicturesFolder;
using vorna::test::ScopedEnv;
using vorna::test::TempFolder;

namespace {

// An empty home stands for an unset HOME: it rules out entries that start with $HOME but leaves
// absolute paths usable. Malformed entries give nullopt rather than a partial path.
TEST(PicturesFolder, ParsesThePicturesEntryOfUserDirs) {
  const std::string header =
      "# This file is written by xdg-user-dirs-update\n"
      "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
      "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n";
  struct Case {
    const char* name;
    std::string text;
    std::string home;
    std::optional<fs::path> expected;
  };
  // Paths compare element by element and a trailing slash counts as an empty last element, so
  // "/home/ana/" here is not equal to "/home/ana".
  const Case cases[] = {
      {"usual file", header + "XDG_PICTURES_DIR=\"$HOME/Pictures\"\n", "/home/ana",
       fs::path("/home/ana/Pictures")},
      {"localised name", header + "XDG_PICTURES_DIR=\"$HOME/Bilder\"", "/home/ana",
       fs::path("/home/ana/Bilder")},
      {"absolute path", "XDG_PICTURES_DIR=\"/srv/pics\"\n", "/home/ana", fs::path("/srv/pics")},
      {"absolute path without $HOME set", "XDG_PICTURES_DIR=\"/srv/pics\"\n", "", fs::path("/srv/pics")},
      {"the home folder itself", "XDG_PICTURES_DIR=\"$HOME/\"\n", "/home/ana", fs::path("/home/ana/")},
      {"escaped quote and space", "XDG_PICTURES_DIR=\"$HOME/My \\\"Best\\\" Shots\"\n", "/home/ana",
       fs::path("/home/ana/My \"Best\" Shots")},
      {"indented, CRLF line ends", "  XDG_PICTURES_DIR=\"$HOME/Pictures\"\r\n", "/home/ana",
       fs::path("/home/ana/Pictures")},
      {"the last entry wins", "XDG_PICTURES_DIR=\"$HOME/Old\"\nXDG_PICTURES_DIR=\"$HOME/New\"\n", "/home/ana",
       fs::path("/home/ana/New")},
      {"a bad later entry does not undo a good one",
       "XDG_PICTURES_DIR=\"$HOME/Pictures\"\nXDG_PICTURES_DIR=Pictures\n", "/home/ana",
       fs::path("/home/ana/Pictures")},
      {"no entry", header, "/home/ana", std::nullopt},
      {"commented out", "#XDG_PICTURES_DIR=\"$HOME/Pictures\"\n", "/home/ana", std::nullopt},
      {"relative path", "XDG_PICTURES_DIR=\"Pictures\"\n", "/home/ana", std::nullopt},
      {"not quoted", "XDG_PICTURES_DIR=$HOME/Pictures\n", "/home/ana", std::nullopt},
      {"unterminated quote", "XDG_PICTURES_DIR=\"$HOME/Pictures\n", "/home/ana", std::nullopt},
      {"text after the quote", "XDG_PICTURES_DIR=\"$HOME/Pictures\" extra\n", "/home/ana", std::nullopt},
      {"another variable name", "XDG_PICTURES_DIRS=\"$HOME/x\"\nMY_XDG_PICTURES_DIR=\"/y\"\n", "/home/ana",
       std::nullopt},
      {"$HOME glued to a name", "XDG_PICTURES_DIR=\"$HOMEPictures\"\n", "/home/ana", std::nullopt},
      {"$HOME needed but unset", "XDG_PICTURES_DIR=\"$HOME/Pictures\"\n", "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PicturesFolder::ParseUserDirs(c.text, c.home), c.expected);
  }
}

class PicturesFolderLocate : public testing::Test {
 protected:
  void WriteUserDirs(const fs::path& configDir, const std::string& text) {
    fs::create_directories(configDir);
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // Locate looks for it.
    std::ofstream(configDir / "user-dirs.dirs") << text;
  }
  // home_ and fallback_ are built from tmp_, which therefore has to be declared first.
  TempFolder tmp_;
  fs::path home_ = tmp_.Path() / "home";
  fs::path fallback_ = tmp_.Path() / "data";
};

// The two files name different folders, so the result reveals which one was read: FromXdg comes
// from cfg, FromDefault from .config under home. Neither of those folders nor the fallback is ever
// created here, so Locate has to return a path without requiring that it exists.
TEST_F(PicturesFolderLocate, ReadsTheConfigFolderOrFallsBack) {
  WriteUserDirs(home_ / ".config", "XDG_PICTURES_DIR=\"$HOME/FromDefault\"\n");
  WriteUserDirs(tmp_.Path() / "cfg", "XDG_PICTURES_DIR=\"$HOME/FromXdg\"\n");
  struct Case {
    const char* name;
    std::optional<std::string> home;
    // nullopt clears the variable while "" sets it to nothing; both must lead to .config under
    // HOME.
    std::optional<std::string> configHome;
    fs::path expected;
  };
  // A config folder that is set but has no user-dirs.dirs goes straight to the fallback: .config
  // does hold a valid file in that case, yet FromDefault is not expected.
  const Case cases[] = {
      {"XDG_CONFIG_HOME set", home_.string(), (tmp_.Path() / "cfg").string(), home_ / "FromXdg"},
      {"XDG_CONFIG_HOME unset", home_.string(), std::nullopt, home_ / "FromDefault"},
      {"XDG_CONFIG_HOME empty", home_.string(), "", home_ / "FromDefault"},
      {"XDG_CONFIG_HOME relative is ignored", home_.string(), "cfg", home_ / "FromDefault"},
      {"no user-dirs.dirs", home_.string(), (tmp_.Path() / "nothing").string(), fallback_},
      {"no HOME", std::nullopt, std::nullopt, fallback_},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both variables are put back at the end of each pass, so no case inherits the settings of the
    // one before.
    ScopedEnv home("HOME", c.home);
    ScopedEnv config("XDG_CONFIG_HOME", c.configHome);
    EXPECT_EQ(PicturesFolder::Locate(fallback_), c.expected);
  }
}

}  // namespace
