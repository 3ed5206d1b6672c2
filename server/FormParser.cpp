/*
 * Splits a form body at "&" and at the first "=", then decodes both halves of each pair. The first
 * malformed piece ends the parse with an error, so the caller gets all fields or none. Duplicate
 * names are kept in order.
 */
#include "FormParser.h"

#include <optional>

namespace vorna::server {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> Decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%') {
      // Two digits must follow: "%4" is refused, "%41" gives 4 * 16 + 1 = 65, an "A".
      if (i + 2 >= text.size()) return std::nullopt;
      const int hi = HexValue(text[i + 1]);
      const int lo = HexValue(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

std::variant<std::vector<FormField>, ValidationError> FormParser::Parse(std::string_view body) {
  std::vector<FormField> fields;
  std::size_t pos = 0;
  // After the last pair `pos` is size + 1, which ends the loop; an empty body passes once and
  // yields no fields.
  while (pos <= body.size()) {
    std::size_t end = body.find('&', pos);
    if (end == std::string_view::npos) end = body.size();
    const std::string_view pair = body.substr(pos, end - pos);
    pos = end + 1;
    if (pair.empty()) continue;  // "a=1&&b=2" or a trailing "&" carry no field
    const std::size_t eq = pair.find('=');
    // Without "=" the whole pair is the name and the value is empty.
    const std::string_view rawName = pair.substr(0, eq);
    const std::string_view rawValue = eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1);
    auto name = Decode(rawName);
    if (!name || name->empty()) return ValidationError{"body", "malformed form field name"};
    auto value = Decode(rawValue);
    if (!value) return ValidationError{*name, "malformed percent escape"};
    fields.push_back({std::move(*name), std::move(*value)});
  }
  return fields;
}

}  // namespace vorna::server
