#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vorna::utf8 {

// Reads the code point that starts at `pos` and moves `pos` past it. A malformed or overlong
// sequence, a surrogate or a value above U+10FFFF yields false and moves `pos` one byte on, so a
// caller can always make progress through bad input.
bool Next(std::string_view text, std::size_t& pos, char32_t& cp);

void Append(std::string& out, char32_t cp);

// The text with every malformed byte replaced by U+FFFD.
std::string Sanitize(std::string_view text);

// Length in UTF-16 code units: what phone text fields count against their character limit.
std::size_t Utf16Length(std::string_view text);
inline std::size_t Utf16Units(char32_t cp) {
  return cp >= 0x10000 ? 2 : 1;
}

// Removes the last code point (its whole byte sequence). False when the text was empty.
bool PopBack(std::string& text);

}  // namespace vorna::utf8
