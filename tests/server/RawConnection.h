#pragma once

#include <chrono>
#include <cstdint>
#include <map>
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

  // Reads and drops what arrives until the server ends the connection or `timeout` passes without a
  // byte: for replies too large to keep. With a pause, it reads at most `perRead` bytes at a time and
  // waits that long after each read, like a client on a slow line.
  struct Drained {
    std::uint64_t bytes = 0;
    bool ended = false;  // by the server, not by the timeout
  };
  Drained Drain(std::chrono::milliseconds timeout, std::size_t perRead = 65536,
                std::chrono::milliseconds pause = std::chrono::milliseconds(0));

  // The status of a reply's first line ("HTTP/1.1 413 ..."), or -1.
  static int Status(const std::string& reply);

  // One reply taken apart. Header names are in lower case; a header sent on several lines has its
  // values joined by ", ".
  struct Reply {
    int status = -1;
    std::map<std::string, std::string> headers;
    std::string body;  // everything after the head
    bool Has(const std::string& name) const { return headers.count(name) > 0; }
    std::string Header(const std::string& name) const {
      const auto it = headers.find(name);
      return it == headers.end() ? std::string() : it->second;
    }
  };
  static Reply Parse(const std::string& reply);
  // Sends `request` on a connection of its own and takes apart what comes back before the server
  // closes it (so the request should say "Connection: close").
  static Reply Exchange(int port, std::string_view request,
                        std::chrono::milliseconds timeout = std::chrono::seconds(3));

 private:
  int _fd = -1;
};

}  // namespace vorna::server::test
