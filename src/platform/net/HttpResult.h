#pragma once

#include <string>

namespace vorna {

// How one form post ended. A connection error means no HTTP exchange took place (no route, refused,
// broken, or the address was refused before sending); an HTTP error is a reply with status >= 400,
// whose body is kept.
struct HttpResult {
  bool connectionError = false;
  bool httpError = false;
  long status = 0;
  // What went wrong, for one log line; empty on success.
  std::string error;
  std::string body;

  bool Failed() const { return connectionError || httpError; }
};

}  // namespace vorna
