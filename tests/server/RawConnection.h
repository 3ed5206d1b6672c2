#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace vorna::server::test {

// A bare TCP connection to 127.0.0.1, for requests no HTTP client would send: heads that trickle in,
// heads and bodies past every limit, connections that never say anything.
class RawConnection {
 public:
  // Connects (throws std::runtime_error when it cannot).
  explicit RawConnection(int port);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  // False once the server has closed or reset the connection.
  bool Send(std::string_view data);
  // True when something (a reply, or the end of the connection) can be read within `timeout`.
  bool Readable(std::chrono::milliseconds timeout);
  // What the server sends until it closes the connection or `timeout` passes without a byte.
  std::string ReadAll(std::chrono::milliseconds timeout);
  // True when the server ends the connection (end of stream or reset) within `timeout`; any reply
  // bytes before the end are skipped.
  bool ClosedWithin(std::chrono::milliseconds timeout);

  // The status of a reply's first line ("HTTP/1.1 413 ..."), or -1.
  static int Status(const std::string& reply);

 private:
  int _fd = -1;
};

}  // namespace vorna::server::test
