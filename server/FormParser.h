#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ValidationError.h"

namespace vorna::server {

struct FormField {
  std::string name;
  std::string value;
};

// Decodes an application/x-www-form-urlencoded body. Done by hand rather than through the HTTP library's
// parameter map so that fields from the URL's query string can never mix with those of the body and a
// broken percent escape is refused instead of passed through.
class FormParser {
 public:
  static std::variant<std::vector<FormField>, ValidationError> Parse(std::string_view body);
};

}  // namespace vorna::server
