#pragma once

#include <cstddef>
#include <string_view>

namespace vorna {

// What a leaderboard nickname may be. The game's dialog checks it to tell the player what is wrong;
// the server checks it again because it cannot trust a client. Both take UTF-8 bytes.
class NicknameRule {
 public:
  NicknameRule() = delete;

  // Longest nickname, in UTF-16 code units (as phone text fields count).
  static constexpr std::size_t kMaxLength = 10;

  // A CJK ideograph U+4E00..U+9FA5, an ASCII letter or an ASCII digit.
  static bool IsNicknameCharacter(char32_t cp);
  // One or more characters, every one a nickname character; a byte that is not well-formed UTF-8
  // is never one.
  static bool HasOnlyNicknameCharacters(std::string_view utf8);
  // At most kMaxLength UTF-16 code units (a malformed byte counts as one).
  static bool IsWithinLength(std::string_view utf8);
  static bool IsValid(std::string_view utf8) {
    return HasOnlyNicknameCharacters(utf8) && IsWithinLength(utf8);
  }
};

}  // namespace vorna
