#pragma once

#include <string_view>

namespace vorna::server {

// The game's nickname rule, checked again here because the server cannot trust the client: one to ten
// UTF-16 code units, each an ASCII letter or digit or a CJK ideograph from U+4E00 to U+9FA5. The text
// arrives as UTF-8; anything that is not well-formed UTF-8 is refused.
class NicknameRule {
 public:
  static bool IsValid(std::string_view utf8);
};

}  // namespace vorna::server
