/*
 * Decodes, encodes and measures UTF-8, with the decoder as the single judge of what is well
 * formed. Cleaning, measuring and removing the last character all go through it, so they agree on
 * where a character ends and on how bad bytes are treated.
 */
#include "common/Utf8.h"

namespace vorna::utf8 {

// The caller must keep pos below text.size(), since the lead byte is read unchecked. On failure cp
// is left untouched.
bool Next(std::string_view text, std::size_t& pos, char32_t& cp) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  int extra = 0;
  char32_t value = 0;
  // The smallest value that needs this sequence length; anything lower is overlong. C0 80 decodes
  // to 0, below 0x80, and is refused.
  char32_t minimum = 0;
  if (lead < 0x80) {
    cp = lead;
    ++pos;
    return true;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, value = lead & 0x07, minimum = 0x10000;
  } else {
    ++pos;
    return false;
  }
  if (pos + extra >= text.size()) {  // truncated at the end
    ++pos;
    return false;
  }
  for (int k = 1; k <= extra; ++k) {
    const unsigned char c = byte(pos + k);
    if ((c & 0xC0) != 0x80) {
      // Only the lead byte is skipped, so a good character after a broken sequence survives: in E4
      // 41 the E4 fails and the 41 is then read as "A".
      ++pos;
      return false;
    }
    value = (value << 6) | (c & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    ++pos;
    return false;
  }
  cp = value;
  pos += extra + 1;
  return true;
}

// Expects a valid code point and does not check it. U+4E2D takes the three-byte branch and becomes
// E4 B8 AD.
void Append(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string Sanitize(std::string_view text) {
  std::string out;
  // Only a first estimate: a replaced byte grows to three bytes, so the result can be longer than
  // the input.
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    char32_t cp = 0;
    Append(out, Next(text, pos, cp) ? cp : U'\uFFFD');
  }
  return out;
}

std::size_t Utf16Length(std::string_view text) {
  std::size_t units = 0, pos = 0;
  while (pos < text.size()) {
    char32_t cp = 0;
    units += Next(text, pos, cp) ? Utf16Units(cp) : 1;
  }
  return units;
}

bool PopBack(std::string& text) {
  if (text.empty()) return false;
  std::size_t start = text.size() - 1;
  // Step back over continuation bytes to the lead byte, but never more than a sequence can hold.
  while (start > 0 && text.size() - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
    --start;
  std::size_t pos = start;
  char32_t cp = 0;
  // The sequence must end exactly at the end of the text. In "A" followed by 80, the step back
  // reaches "A", which ends one byte early, so only the 80 is removed.
  if (Next(text, pos, cp) && pos == text.size()) {
    text.erase(start);
  } else {
    text.pop_back();  // a stray byte goes on its own
  }
  return true;
}

}  // namespace vorna::utf8
