/*
 * Checks the nickname rule against a table of texts: one to ten characters, each an ASCII letter,
 * a digit or an ideograph from U+4E00 to U+9FA5, with malformed UTF-8 refused.
 */
#include "common/NicknameRule.h"

#include <gtest/gtest.h>

namespace vorna::server::test {
namespace {

struct NicknameCase {
  const char* label;
  // A std::string, because the nul case needs its explicit length of 4; a plain C string would
  // stop at "ab", which is valid.
  std::string text;
  bool valid;
};

TEST(NicknameRuleTest, AcceptsExactlyTheGamesRule) {
  // Length counts characters, not bytes: ten ideographs take 30 bytes and pass, while eleven
  // letters take 11 and fail.
  const NicknameCase cases[] = {
      {"letters and digits", "Player1", true},
      {"one character", "a", true},
      {"ten letters", "abcdefghij", true},
      {"ten CJK ideographs", "\u4E00\u4E01\u4E02\u4E03\u4E04\u4E05\u4E06\u4E07\u4E08\u9FA5", true},
      {"mixed CJK and ASCII", "\u738BWang9", true},
      {"empty", "", false},
      {"eleven letters", "abcdefghijk", false},
      {"eleven CJK ideographs", "\u4E00\u4E00\u4E00\u4E00\u4E00\u4E00\u4E00\u4E00\u4E00\u4E00\u4E00", false},
      {"space", "Player 1", false},
      {"punctuation", "Hi!", false},
      {"underscore", "a_b", false},
      {"letter with diacritic", "Jos\u00E9", false},
      {"just past the CJK range", "\u9FA6", false},
      {"just before the CJK range", "\u4DFF", false},
      {"emoji", "\U0001F600", false},
      {"nul byte", std::string("ab\0c", 4), false},
      {"invalid byte", "ab\xFF", false},
      {"overlong encoding of 'A'", "\xC1\x81", false},
      {"lone continuation byte",
       "\x80"
       "abc",
       false},
      {"truncated sequence", "\xE4\xB8", false},
      {"encoded surrogate", "\xED\xA0\x80", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NicknameRule::IsValid(c.text), c.valid) << c.label;
  }
}

}  // namespace
}  // namespace vorna::server::test
