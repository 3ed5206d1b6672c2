// The shared nickname rule and the UTF-8 decoder under it, as the game's dialog and the server use
// them, against a reference written from the rule alone: one to ten UTF-16 code units, each character
// an ASCII letter or digit or a CJK ideograph U+4E00..U+9FA5, and the bytes well-formed UTF-8. The
// decoder must read well-formed text code point for code point as the reference does and stumble on
// anything else. The dialog's two conditions and the order of its messages are checked one by one; the
// text is also sent through a whole submission form, where the server must take or refuse it on the
// nickname alone.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "FuzzCheck.h"
#include "RequestValidator.h"
#include "common/NicknameRule.h"
#include "common/Utf8.h"
#include "screens/SUIPanelInputNickname.h"

namespace {

namespace vs = vorna::server;

// Unicode's table of well-formed UTF-8 byte sequences: the lead byte fixes the length and the range of
// the second byte; every later byte is 80..BF. Overlong forms, surrogates and values past U+10FFFF are
// exactly the sequences this table leaves out.
struct SequenceForm {
  std::uint8_t leadLow, leadHigh;
  int length;
  std::uint8_t secondLow, secondHigh;
};

constexpr SequenceForm kWellFormed[] = {
    {0x00, 0x7F, 1, 0x00, 0x00}, {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF},
    {0xE1, 0xEC, 3, 0x80, 0xBF}, {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF},
    {0xF0, 0xF0, 4, 0x90, 0xBF}, {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
};

std::optional<std::u32string> DecodeUtf8(std::string_view bytes) {
  std::u32string out;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<std::uint8_t>(bytes[i]);
    const auto* form =
        std::find_if(std::begin(kWellFormed), std::end(kWellFormed),
                     [lead](const SequenceForm& f) { return lead >= f.leadLow && lead <= f.leadHigh; });
    if (form == std::end(kWellFormed)) return std::nullopt;
    if (bytes.size() - i < static_cast<std::size_t>(form->length)) return std::nullopt;
    if (form->length == 1) {
      out.push_back(lead);
      ++i;
      continue;
    }
    // The lead byte keeps 7 - length bits of the value; each later byte gives six.
    char32_t value = lead & (0x7Fu >> form->length);
    for (int k = 1; k < form->length; ++k) {
      const auto b = static_cast<std::uint8_t>(bytes[i + k]);
      const std::uint8_t low = k == 1 ? form->secondLow : 0x80;
      const std::uint8_t high = k == 1 ? form->secondHigh : 0xBF;
      if (b < low || b > high) return std::nullopt;
      value = (value << 6) | (b & 0x3Fu);
    }
    out.push_back(value);
    i += static_cast<std::size_t>(form->length);
  }
  return out;
}

std::u16string ToUtf16(const std::u32string& text) {
  std::u16string out;
  for (char32_t c : text) {
    if (c < 0x10000) {
      out.push_back(static_cast<char16_t>(c));
    } else {
      const char32_t v = c - 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    }
  }
  return out;
}

struct ReferenceVerdict {
  bool wellFormed = false;
  bool characters = false;  // one or more, every one allowed
  bool length = false;      // at most ten UTF-16 code units; known only for well-formed text
  bool accepted() const { return characters && length; }
};

ReferenceVerdict Judge(std::string_view bytes) {
  ReferenceVerdict verdict;
  const auto text = DecodeUtf8(bytes);
  if (!text) return verdict;
  verdict.wellFormed = true;
  static constexpr std::u32string_view kAscii =
      U"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  verdict.characters = !text->empty() && std::all_of(text->begin(), text->end(), [](char32_t c) {
    return kAscii.find(c) != std::u32string_view::npos || (c >= 0x4E00 && c <= 0x9FA5);
  });
  verdict.length = ToUtf16(*text).size() <= 10;
  return verdict;
}

// The decoder's reading of the bytes: every code point it takes, and whether it stumbled anywhere.
struct DecoderReading {
  std::u32string text;
  bool stumbled = false;
};

DecoderReading ReadWithDecoder(std::string_view bytes) {
  DecoderReading reading;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t before = pos;
    char32_t cp = 0;
    if (vorna::utf8::Next(bytes, pos, cp)) {
      reading.text.push_back(cp);
    } else {
      reading.stumbled = true;
    }
    FUZZ_CHECK(pos > before && pos <= bytes.size());
  }
  return reading;
}

std::string PercentEncode(std::string_view text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    out.push_back('%');
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 0xF]);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  const ReferenceVerdict verdict = Judge(name);
  const bool expected = verdict.accepted();
  const bool rule = vorna::NicknameRule::IsValid(name);
  const bool game = SUIPanelInputNickname::IsValidNickname(name);
  if (rule != expected || game != expected) {
    vorna::fuzz::PrintBytes("nickname", name);
    std::fprintf(stderr, "reference %d, rule %d, game %d\n", expected, rule, game);
    FUZZ_CHECK(rule == expected && game == expected);
  }

  const DecoderReading reading = ReadWithDecoder(name);
  if (const auto reference = DecodeUtf8(name)) {
    FUZZ_CHECK(!reading.stumbled && reading.text == *reference);
    FUZZ_CHECK(vorna::utf8::Utf16Length(name) == ToUtf16(*reference).size());
    FUZZ_CHECK(vorna::utf8::Sanitize(name) == name);
  } else {
    FUZZ_CHECK(reading.stumbled);
    FUZZ_CHECK(DecodeUtf8(vorna::utf8::Sanitize(name)).has_value());
  }

  // The dialog's own conditions: the characters one for any bytes, the length one where UTF-16 has a
  // length, and the length message last when both fail, so that it is the one left on screen.
  FUZZ_CHECK(SUIPanelInputNickname::HasOnlyNicknameCharacters(name) == verdict.characters);
  if (verdict.wellFormed) {
    FUZZ_CHECK(SUIPanelInputNickname::IsWithinNicknameLength(name) == verdict.length);
    std::vector<std::string_view> messages;
    if (!verdict.characters) messages.push_back(SUIPanelInputNickname::kCharactersMessage);
    if (!verdict.length) messages.push_back(SUIPanelInputNickname::kLengthMessage);
    FUZZ_CHECK(SUIPanelInputNickname::NicknameFailures(name) == messages);
  } else {
    const auto messages = SUIPanelInputNickname::NicknameFailures(name);
    FUZZ_CHECK(!messages.empty() && messages.front() == SUIPanelInputNickname::kCharactersMessage);
  }

  const std::string body =
      "gameType=Vornaline&deviceID=fuzz-device-1&playerName=" + PercentEncode(name) + "&playerScore=42";
  if (body.size() > vs::RequestValidator::kMaxBodyBytes) return 0;
  static const vs::RequestValidator validator({"Vornaline"});
  const auto parsed = validator.ParseCommit(body);
  if (const auto* commit = std::get_if<vs::CommitRequest>(&parsed)) {
    FUZZ_CHECK(expected);
    FUZZ_CHECK(commit->playerName == name);
    FUZZ_CHECK(commit->score == 42);
  } else {
    FUZZ_CHECK(!expected);
    FUZZ_CHECK(std::get<vs::ValidationError>(parsed).field == "playerName");
  }
  return 0;
}
