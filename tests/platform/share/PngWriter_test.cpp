/*
 * Writes images as PNG files and decodes them again through ReadPng, comparing size and bytes. The
 * failure cases check that an error text is given, that an earlier file at the target keeps its
 * pixels and that no temporary file with ".part" in its path remains.
 */
#include "platform/share/PngWriter.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "ShareTestSupport.h"

namespace fs = std::filesystem;
using vorna::ImageRGB;
using vorna::PngWriter;
using vorna::test::PatternImage;
using vorna::test::ReadPng;
using vorna::test::TempFolder;

namespace {

// True when the folder holds exactly this one entry; an empty folder gives false. The paths are
// compared as written, so file must be built from the same folder path.
bool OnlyFile(const fs::path& folder, const fs::path& file) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path() != file) return false;
    ++count;
  }
  return count == 1;
}

TEST(PngWriter, WritesExactRgbPixelsWithoutAlpha) {
  TempFolder tmp;
  fs::path path = tmp.Path() / "screenshot.png";
  // A row takes 37 * 3 = 111 bytes, where a row padded to 4 bytes would take 112, so a wrong
  // stride would shift the pixels.
  ImageRGB image = PatternImage(37, 21, 5);  // odd width: rows are not 4-byte aligned
  ASSERT_TRUE(PngWriter::Write(image, path));
  // Starts as true so that the check below passes only if ReadPng has really cleared it.
  bool alpha = true;
  auto back = ReadPng(path, &alpha);
  ASSERT_TRUE(back);
  EXPECT_FALSE(alpha);
  EXPECT_EQ(back->width, 37);
  EXPECT_EQ(back->height, 21);
  EXPECT_EQ(back->rgb, image.rgb);
  EXPECT_TRUE(OnlyFile(tmp.Path(), path));
}

TEST(PngWriter, ReplacesAnEarlierFile) {
  TempFolder tmp;
  fs::path path = tmp.Path() / "screenshot.png";
  ASSERT_TRUE(PngWriter::Write(PatternImage(8, 8, 1), path));
  // 16 by 4 and 8 by 8 both make 64 pixels, or 192 bytes, so the width is checked as well as the
  // bytes.
  ImageRGB second = PatternImage(16, 4, 2);
  ASSERT_TRUE(PngWriter::Write(second, path));
  auto back = ReadPng(path);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->width, 16);
  EXPECT_EQ(back->rgb, second.rgb);
}

TEST(PngWriter, FailureIsReportedAndKeepsTheEarlierFile) {
  TempFolder tmp;
  const ImageRGB good = PatternImage(4, 3, 9);
  ImageRGB shortPixels = good;
  // 4 * 3 pixels need 36 bytes; this leaves 35.
  shortPixels.rgb.pop_back();
  fs::create_directories(tmp.Path() / "a-folder");

  struct Case {
    const char* name;
    ImageRGB image;
    fs::path path;
    bool earlierFile;
  };
  const Case cases[] = {
      {"no such folder", good, tmp.Path() / "missing" / "x.png", false},
      {"target is a folder", good, tmp.Path() / "a-folder", false},
      {"pixels do not match the size", shortPixels, tmp.Path() / "kept.png", true},
      {"empty image", ImageRGB{0, 0, {}}, tmp.Path() / "kept.png", true},
  };
  // Differs in size and seed from the images that fail, so whatever is read back can be told
  // apart.
  const ImageRGB earlier = PatternImage(5, 5, 3);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.earlierFile) {
      // Written anew for each case that needs it, since two of them share kept.png.
      ASSERT_TRUE(PngWriter::Write(earlier, c.path));
    }
    std::string error;
    EXPECT_FALSE(PngWriter::Write(c.image, c.path, &error));
    EXPECT_FALSE(error.empty());
    if (c.earlierFile) {
      auto back = ReadPng(c.path);
      ASSERT_TRUE(back);
      EXPECT_EQ(back->rgb, earlier.rgb);
    }
  }
  // No half-written temporary file stays behind.
  for (const auto& entry : fs::recursive_directory_iterator(tmp.Path()))
    EXPECT_EQ(entry.path().string().find(".part"), std::string::npos) << entry.path();
}

}  // namespace
