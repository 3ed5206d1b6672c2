/*
 * Speaks raw TCP to a loopback port through blocking sockets, so tests decide exactly which bytes
 * go out and when. Every read first polls with a time limit and only then calls recv, so a silent
 * server ends the wait instead of hanging the test. Exchange strings the parts together: connect,
 * send, read until close or silence, then split the text into status, headers and body.
 */
#include "RawConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vorna::server::test {

RawConnection::RawConnection(int port) {
  _fd = socket(AF_INET, SOCK_STREAM, 0);
  if (_fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A throwing constructor never reaches the destructor, so the socket must be closed here.
  if (connect(_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(_fd);
    throw std::runtime_error("connect failed");
  }
}

RawConnection::~RawConnection() {
  if (_fd >= 0) close(_fd);
}

bool RawConnection::Send(std::string_view data) {
  while (!data.empty()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise SIGPIPE
    // would kill the test binary. A short send just loops with the rest.
    const ssize_t n = send(_fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool RawConnection::Readable(std::chrono::milliseconds timeout) {
  pollfd p{_fd, POLLIN, 0};
  // poll also reports hang-ups and errors, so a closed connection counts as readable and the next
  // recv tells which it is.
  return poll(&p, 1, static_cast<int>(timeout.count())) > 0;
}

std::string RawConnection::ReadAll(std::chrono::milliseconds timeout) {
  std::string text;
  char chunk[4096];
  while (Readable(timeout)) {
    const ssize_t n = recv(_fd, chunk, sizeof chunk, 0);
    if (n <= 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
  }
  return text;
}

bool RawConnection::ClosedWithin(std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  char chunk[4096];
  while (true) {
    // The deadline is fixed once, so trickling bytes cannot extend it; in ReadAll and Drain the
    // timeout starts anew before each read.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !Readable(left)) return false;
    const ssize_t n = recv(_fd, chunk, sizeof chunk, 0);
    if (n <= 0) return true;
  }
}

RawConnection::Drained RawConnection::Drain(std::chrono::milliseconds timeout, std::size_t perRead,
                                            std::chrono::milliseconds pause) {
  Drained drained;
  // At least one byte: recv into an empty buffer returns 0, which would pass for the end of the
  // stream.
  std::vector<char> chunk(std::max<std::size_t>(1, perRead));
  while (Readable(timeout)) {
    const ssize_t n = recv(_fd, chunk.data(), chunk.size(), 0);
    if (n <= 0) {
      drained.ended = true;
      break;
    }
    drained.bytes += static_cast<std::uint64_t>(n);
    if (pause.count() > 0) std::this_thread::sleep_for(pause);
  }
  return drained;
}

int RawConnection::Status(const std::string& reply) {
  // "HTTP/1.1 413" is 12 characters, with the code at offsets 9 to 11.
  if (reply.rfind("HTTP/1.", 0) != 0 || reply.size() < 12) return -1;
  try {
    return std::stoi(reply.substr(9, 3));
  } catch (const std::exception&) {
    return -1;
  }
}

RawConnection::Reply RawConnection::Parse(const std::string& text) {
  Reply reply;
  reply.status = Status(text);
  const std::size_t end = text.find("\r\n\r\n");
  if (end == std::string::npos) return reply;
  reply.body = text.substr(end + 4);
  // The bound is where the blank line starts. With "HTTP/1.1 200 OK" and no headers, end is 15 and
  // line starts at 17, so the loop is skipped.
  for (std::size_t line = text.find("\r\n") + 2; line < end + 2;) {
    const std::size_t next = text.find("\r\n", line);
    const std::string header = text.substr(line, next - line);
    line = next + 2;
    const std::size_t colon = header.find(':');
    if (colon == std::string::npos) continue;
    std::string name = header.substr(0, colon);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string value = header.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    std::string& joined = reply.headers[name];
    joined += (joined.empty() ? "" : ", ") + value;
  }
  return reply;
}

RawConnection::Reply RawConnection::Exchange(int port, std::string_view request,
                                             std::chrono::milliseconds timeout) {
  RawConnection connection(port);
  connection.Send(request);
  return Parse(connection.ReadAll(timeout));
}

}  // namespace vorna::server::test
