/*
 * Checks nicknames by decoding UTF-8 one code point at a time, so the character rule sees whole
 * characters while the length rule counts UTF-16 units.
 */
#include "common/NicknameRule.h"

#include "common/Utf8.h"

namespace vorna {

bool NicknameRule::IsNicknameCharacter(char32_t cp) {
  return (cp >= U'\u4E00' && cp <= U'\u9FA5') || (cp >= U'A' && cp <= U'Z') || (cp >= U'a' && cp <= U'z') ||
         (cp >= U'0' && cp <= U'9');
}

bool NicknameRule::HasOnlyNicknameCharacters(std::string_view utf8) {
  if (utf8.empty()) return false;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    char32_t cp = 0;
    if (!utf8::Next(utf8, pos, cp) || !IsNicknameCharacter(cp)) return false;
  }
  return true;
}

// Ten ideographs take 30 bytes but count as 10, so they pass. Empty text passes here too.
bool NicknameRule::IsWithinLength(std::string_view utf8) {
  return utf8::Utf16Length(utf8) <= kMaxLength;
}

}  // namespace vorna
