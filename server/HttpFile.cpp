/*
 * Moves leave -1 and size 0 in the source, so its destructor closes nothing.
 */
#include "HttpFile.h"

#include <unistd.h>

#include <utility>

namespace vorna::server {

HttpFile::HttpFile(HttpFile&& other) noexcept
    : _fd(std::exchange(other._fd, -1)), _size(std::exchange(other._size, 0)) {}

HttpFile& HttpFile::operator=(HttpFile&& other) noexcept {
  // Without this check, self-assignment would close the descriptor and keep its dead number.
  if (this != &other) {
    if (_fd >= 0) ::close(_fd);
    _fd = std::exchange(other._fd, -1);
    _size = std::exchange(other._size, 0);
  }
  return *this;
}

HttpFile::~HttpFile() {
  if (_fd >= 0) ::close(_fd);
}

}  // namespace vorna::server
