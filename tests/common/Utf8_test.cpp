/*
 * Checks the UTF-8 helpers on sound text and on broken bytes: length in UTF-16 units, repair, and
 * removal of the last character.
 */
#include <gtest/gtest.h>

#include "common/Utf8.h"

using namespace vorna;

TEST(Utf8, CountsUtf16UnitsAndMendsBrokenInput) {
  struct Case {
    std::string in;
    std::size_t units;
    std::string sanitised;
  };
  // A character above U+FFFF takes two units, so "é😀" counts 1 + 2 = 3. In the broken rows each
  // bad byte counts as one unit and is replaced by its own U+FFFD, written EF BF BD.
  const Case cases[] = {
      {"", 0, ""},
      {"Player1", 7, "Player1"},
      {"排行榜", 3, "排行榜"},
      {"é😀", 3, "é😀"},
      {"a\xff"
       "b",
       3,
       "a\xEF\xBF\xBD"
       "b"},
      {"\xe6\x8e", 2, "\xEF\xBF\xBD\xEF\xBF\xBD"},                                  // cut short
      {"\xc0\xaf", 2, "\xEF\xBF\xBD\xEF\xBF\xBD"},                                  // overlong '/'
      {"\xed\xa0\x80", 3, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                  // a lone surrogate
      {"\xf4\x90\x80\x80", 4, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(utf8::Utf16Length(c.in), c.units);
    EXPECT_EQ(utf8::Sanitize(c.in), c.sanitised);
  }
}

TEST(Utf8, PopBackRemovesOneWholeCodePoint) {
  struct Case {
    std::string in;
    std::string out;
  };
  // A multi-byte character goes as a whole, but a stray continuation byte goes alone: five of them
  // leave four.
  const Case cases[] = {
      {"ab", "a"}, {"a排", "a"},   {"é", ""},
      {"x😀", "x"}, {"a\x80", "a"}, {"\x80\x80\x80\x80\x80", "\x80\x80\x80\x80"},
  };
  for (const Case& c : cases) {
    std::string s = c.in;
    EXPECT_TRUE(utf8::PopBack(s));
    EXPECT_EQ(s, c.out);
  }
  std::string empty;
  EXPECT_FALSE(utf8::PopBack(empty));
}
