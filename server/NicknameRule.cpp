/*
 * Decodes the name one code point at a time and stops at the first malformed sequence, disallowed
 * character or unit over the limit, so even a huge input costs at most eleven decodes.
 */
#include "NicknameRule.h"

#include <cstdint>

namespace vorna::server {

namespace {

constexpr std::size_t kMaxUtf16Units = 10;

// Reads one well-formed UTF-8 sequence at `pos`; returns false for overlong forms, surrogates, values
// past U+10FFFF, stray continuation bytes and truncated sequences.
bool NextCodePoint(std::string_view s, std::size_t& pos, char32_t& out) {
  // Plain char may be signed, and a negative lead byte would pass the ASCII test below.
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  // Read unchecked, so the caller must keep pos below s.size().
  const std::uint8_t b0 = byte(pos);
  int length = 0;
  char32_t cp = 0;
  char32_t minimum = 0;
  if (b0 < 0x80) {
    out = b0;
    ++pos;
    return true;
  } else if ((b0 & 0xE0) == 0xC0) {
    length = 2, cp = b0 & 0x1F, minimum = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3, cp = b0 & 0x0F, minimum = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4, cp = b0 & 0x07, minimum = 0x10000;
  } else {
    return false;
  }
  if (pos + length > s.size()) return false;
  for (int i = 1; i < length; ++i) {
    const std::uint8_t b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (b & 0x3F);
  }
  // C1 81 decodes to 0x41 ('A'), below the two-byte minimum 0x80, so it is refused.
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  pos += length;
  out = cp;
  return true;
}

bool IsAllowed(char32_t cp) {
  return (cp >= U'a' && cp <= U'z') || (cp >= U'A' && cp <= U'Z') || (cp >= U'0' && cp <= U'9') ||
         (cp >= 0x4E00 && cp <= 0x9FA5);
}

}  // namespace

bool NicknameRule::IsValid(std::string_view utf8) {
  std::size_t pos = 0;
  std::size_t units = 0;
  while (pos < utf8.size()) {
    char32_t cp = 0;
    if (!NextCodePoint(utf8, pos, cp)) return false;
    if (!IsAllowed(cp)) return false;
    // IsAllowed stops at 0x9FA5, so two units would count only if it admitted higher code points.
    units += cp >= 0x10000 ? 2 : 1;
    if (units > kMaxUtf16Units) return false;
  }
  // Empty text skips the loop and is refused here.
  return units >= 1;
}

}  // namespace vorna::server
