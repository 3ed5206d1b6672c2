#pragma once

#include <string>

namespace vorna {

// How one form post ended. A connection error means no HTTP exchange took place (no route, refused,
// broken, or the address was refused before sending); an HTTP error is a reply with status >= 400,
// whose body is kept.
struct HttpResult {
  // What a failure was, as a player would put it: the server could not be reached, it did not
  // answer (in time, or at all), or what it answered cannot be used.
  enum class Failure { None, Unreachable, NotAnswering, BadReply };

  bool connectionError = false;
  bool httpError = false;
  long status = 0;
  // What went wrong, for one log line; empty on success.
  std::string error;
  std::string body;
  // Set by a transport that can tell; otherwise Kind() goes by the two flags.
  Failure failure = Failure::None;

  bool Failed() const { return connectionError || httpError; }
  Failure Kind() const {
    if (!Failed()) return Failure::None;
    if (failure != Failure::None) return failure;
    return httpError ? Failure::BadReply : Failure::Unreachable;
  }
};

}  // namespace vorna
