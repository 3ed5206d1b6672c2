#pragma once

#include <string>

namespace vorna::server {

// Why a request was refused: the form field at fault (or "body" for the body as a whole) and a short
// reason for the caller.
struct ValidationError {
  std::string field;
  std::string message;
};

}  // namespace vorna::server
