/*
 * Turns request records and general log messages into single lines that hold no raw control bytes.
 * Text and Json format one finished request, passing the client's strings through Escape, which
 * relies on Utf8Length to decide what may stay. JsonLines sits behind spdlog and wraps each
 * message in an object with time and level. It recognises a line made by Json by its opening brace
 * and merges the members instead of nesting them as a string.
 */
#include "AccessLog.h"

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <spdlog/formatter.h>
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
    // With exceptions off, broken JSON yields a discarded value, which is no object and so ends up
    // as "message".
    auto object = payload.starts_with('{') ? nlohmann::ordered_json::parse(payload, nullptr, false)
                                           : nlohmann::ordered_json();
    if (object.is_object()) {
      // A member named "time" or "level" replaces the value set above.
      for (auto& [key, value] : object.items()) line[key] = value;
    } else {
      // Escaping also leaves valid UTF-8, without which dump() would throw.
      line["message"] = AccessLog::Escape(payload);
    }
    const std::string text = line.dump() + "\n";
    dest.append(text.data(), text.data() + text.size());
  }
  std::unique_ptr<spdlog::formatter> clone() const override { return std::make_unique<JsonLines>(); }
};

}  // namespace

std::string AccessLog::Escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const std::size_t length = Utf8Length(text);
    const auto c = static_cast<unsigned char>(text[0]);
    // The backslash is escaped too, so a literal \x41 from the client cannot be mistaken for an
    // escape. Only one byte is dropped, and the next is judged afresh: E2 41 becomes \xE2A.
    if (length == 0 || c < 0x20 || c == 0x7F || c == '\\') {
      out += fmt::format("\\x{0:02X}", c);
      text.remove_prefix(1);
      continue;
    }
    out.append(text.substr(0, length));
    text.remove_prefix(length);
  }
  return out;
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

}  // namespace vorna::server
