#include "AccessLog.h"

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <spdlog/formatter.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/spdlog.h>

#include <nlohmann/json.hpp>

namespace vorna::server {

namespace {

// Length of the valid UTF-8 sequence at the start of `text`, or 0.
std::size_t Utf8Length(std::string_view text) {
  // Reads the first byte unchecked, so `text` must not be empty.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  char32_t min = 0;
  char32_t code = 0;
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, min = 0x80, code = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, min = 0x800, code = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, min = 0x10000, code = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC, and the length
    // returned is 3.
    code = (code << 6) | (byte(i) & 0x3F);
  }
  // `min` rejects overlong forms, such as C0 80 for zero; surrogates are refused too.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  // C1 controls are as unwelcome in a terminal as C0 ones.
  if (code >= 0x80 && code <= 0x9F) return 0;
  return length;
}

// Characters that print nothing but change how the text around them reads: the bidirectional controls
// (a right-to-left override turns "txt.exe" into "exe.txt" on screen), zero-width ones, the soft hyphen,
// and the Unicode line and paragraph separators that some viewers break lines at.
bool IsFormatControl(char32_t code) {
  return code == 0x00AD || code == 0x061C || code == 0x180E || (code >= 0x200B && code <= 0x200F) ||
         (code >= 0x2028 && code <= 0x202E) || (code >= 0x2060 && code <= 0x206F) || code == 0xFEFF ||
         (code >= 0xFFF9 && code <= 0xFFFB);
}

char32_t CodePoint(std::string_view sequence) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(sequence[i]); };
  if (sequence.size() == 1) return byte(0);
  char32_t code = byte(0) & (0xFF >> (sequence.size() + 1));
  for (std::size_t i = 1; i < sequence.size(); ++i) code = (code << 6) | (byte(i) & 0x3F);
  return code;
}

std::string EscapeText(std::string_view text, bool escapeBackslash) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const std::size_t length = Utf8Length(text);
    const auto c = static_cast<unsigned char>(text[0]);
    if (length == 0 || c < 0x20 || c == 0x7F || (escapeBackslash && c == '\\')) {
      out += fmt::format("\\x{0:02X}", c);
      text.remove_prefix(1);
      continue;
    }
    if (const char32_t code = CodePoint(text.substr(0, length)); length > 1 && IsFormatControl(code)) {
      out += fmt::format("\\u{0:04X}", static_cast<std::uint32_t>(code));
    } else {
      out.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  return out;
}

// The text log's pattern with the line's own text made safe: whatever a line quotes reaches the terminal
// escaped. A backslash is left alone here, so an access line (escaped already, its backslashes written as
// \x5C) passes unchanged.
class SafePayload : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
    const std::string text = EscapeText(std::string_view(msg.payload.data(), msg.payload.size()), false);
    dest.append(text.data(), text.data() + text.size());
  }
  std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<SafePayload>(); }
};

class JsonLines : public spdlog::formatter {
 public:
  void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(msg.time.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    nlohmann::ordered_json line = {
        {"time", fmt::format("{0:%Y-%m-%dT%H:%M:%S}.{1:03}Z", fmt::gmtime(seconds), ms % 1000)},
        {"level", std::string(spdlog::level::to_string_view(msg.level).data(),
                              spdlog::level::to_string_view(msg.level).size())}};
    const std::string_view payload(msg.payload.data(), msg.payload.size());
    auto object = payload.starts_with('{') ? nlohmann::ordered_json::parse(payload, nullptr, false)
                                           : nlohmann::ordered_json();
    if (object.is_object()) {
      for (auto& [key, value] : object.items()) line[key] = value;
    } else {
      line["message"] = EscapeText(payload, false);
    }
    const std::string text = line.dump() + "\n";
    dest.append(text.data(), text.data() + text.size());
  }
  std::unique_ptr<spdlog::formatter> clone() const override { return std::make_unique<JsonLines>(); }
};

}  // namespace

std::string AccessLog::Escape(std::string_view text) {
  return EscapeText(text, true);
}

std::string AccessLog::Text(const HttpAccess& access) {
  return fmt::format("{0} {1} {2} {3} {4} {5:.3f} ms", Escape(access.peer), Escape(access.method),
                     Escape(access.path), access.status, access.bytes, access.milliseconds);
}

std::string AccessLog::Json(const HttpAccess& access) {
  const nlohmann::ordered_json line = {{"client", Escape(access.peer)}, {"method", Escape(access.method)},
                                       {"path", Escape(access.path)},   {"status", access.status},
                                       {"bytes", access.bytes},         {"ms", access.milliseconds}};
  return line.dump();
}

std::unique_ptr<spdlog::formatter> AccessLog::JsonLineFormatter() {
  return std::make_unique<JsonLines>();
}

std::unique_ptr<spdlog::formatter> AccessLog::TextLineFormatter() {
  auto formatter = std::make_unique<spdlog::pattern_formatter>();
  formatter->add_flag<SafePayload>('*').set_pattern("[%Y-%m-%d %H:%M:%S.%e] [%l] %*");
  return formatter;
}

}  // namespace vorna::server
