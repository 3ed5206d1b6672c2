/*
 * Runs one table of nicknames through the panel and compares the returned messages with the
 * expected ones, order included. IsValidNickname gets the same text and must say yes exactly when
 * no message is expected, so the two methods cannot drift apart. The cases pin the length limit at
 * ten UTF-16 code units, so five emoji fit and six do not, and the allowed characters at ASCII
 * letters, digits and U+4E00 to U+9FA5.
 */
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "screens/SUIPanelInputNickname.h"

using Panel = SUIPanelInputNickname;

namespace {

constexpr std::string_view kChars = Panel::kCharactersMessage;
constexpr std::string_view kLength = Panel::kLengthMessage;

struct RuleCase {
  const char* what;
  // A std::string rather than a C string, so the embedded NUL case keeps all five of its bytes.
  std::string nickname;
  // Empty means the nickname is valid. Both messages can apply at once, as for "abcdefghij!",
  // which has eleven units and a forbidden character.
  std::vector<std::string_view> failures;  // in the order the dialog writes them
};

// Every case names what it is about; the table is the rule.
const RuleCase kCases[] = {
    {"empty: the rule needs one character", "", {kChars}},
    {"letters then a digit", "Player1", {}},
    {"a space before the digit", "Player 1", {kChars}},
    {"one letter", "a", {}},
    {"one digit", "7", {}},
    {"ten letters", "abcdefghij", {}},
    {"eleven letters", "abcdefghijk", {kLength}},
    {"eleven with a '!'", "abcdefghij!", {kChars, kLength}},
    {"ten with a '!'", "abcdefghi!", {kChars}},
    {"six emoji: twelve code units", "😀😀😀😀😀😀", {kChars, kLength}},
    {"five emoji: ten code units", "😀😀😀😀😀", {kChars}},
    {"ten CJK ideographs", "一二三四五六七八九十", {}},
    {"eleven CJK ideographs", "一二三四五六七八九十百", {kLength}},
    {"ideographs, letters and digits mixed", "玩家Player9", {}},
    {"first ideograph of the range", "\u4E00", {}},
    {"last ideograph of the range", "\u9FA5", {}},
    {"just below the range", "\u4DFF", {kChars}},
    {"just above the range", "\u9FA6", {kChars}},
    {"CJK extension B (outside the range, two units)", "\U00020000", {kChars}},
    {"hiragana", "あ", {kChars}},
    {"a letter with a diacritic", "Zoë", {kChars}},
    {"a fullwidth digit", "Ａ１", {kChars}},
    {"an underscore", "a_b", {kChars}},
    {"ASCII neighbours of the classes", "@[`{/:", {kChars}},
    {"a trailing newline is not the end of the text", "Player1\n", {kChars}},
    {"a leading newline", "\nPlayer1", {kChars}},
    {"an embedded NUL", std::string("ab\0cd", 5), {kChars}},
    {"a byte that is not UTF-8", "ab\xFF", {kChars}},
    {"a cut-off sequence", "ab\xE4\xB8", {kChars}},
    {"an overlong form of 'A'", "\xC1\x81", {kChars}},
    {"a surrogate written as UTF-8", "\xED\xA0\x80", {kChars}},
    {"eleven bad bytes: both fail", std::string(11, '\xFF'), {kChars, kLength}},
};

TEST(NicknameRule, TableOfCases) {
  for (const RuleCase& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Panel::NicknameFailures(c.nickname), c.failures);
    EXPECT_EQ(Panel::IsValidNickname(c.nickname), c.failures.empty());
  }
}

}  // namespace
