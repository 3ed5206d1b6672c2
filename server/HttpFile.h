#pragma once

#include <cstdint>

namespace vorna::server {

// An open file that a reply sends as its body. It owns the descriptor: whoever ends up holding the
// reply (a worker, a queued post, the connection writing it) closes it by going away.
class HttpFile {
 public:
  HttpFile() = default;
  HttpFile(int fd, std::uint64_t size) noexcept : _fd(fd), _size(size) {}
  HttpFile(HttpFile&& other) noexcept;
  HttpFile& operator=(HttpFile&& other) noexcept;
  HttpFile(const HttpFile&) = delete;
  HttpFile& operator=(const HttpFile&) = delete;
  ~HttpFile();

  bool IsOpen() const { return _fd >= 0; }
  int Fd() const { return _fd; }
  // The length as the file was when it was opened: what the reply promises to send.
  std::uint64_t Size() const { return _size; }

 private:
  int _fd = -1;
  std::uint64_t _size = 0;
};

}  // namespace vorna::server
