#pragma once

#include <stdexcept>
#include <string>

namespace vorna::server {

// A backend failed (cannot open, statement failed, connection lost). The server answers 500 and logs
// the message; the message never carries request values.
class StorageError : public std::runtime_error {
 public:
  explicit StorageError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace vorna::server
