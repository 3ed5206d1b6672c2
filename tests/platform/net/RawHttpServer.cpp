/*
 * Serves scripted replies on a loopback socket so that a client can be tested against slow, huge
 * or silent ones. An acceptor thread polls for connections and gives each its own thread, which
 * reads and records the request, runs the behaviour chosen at construction and closes the socket.
 * The stopping flag ends it all: the acceptor checks it between polls, and behaviours that wait or
 * repeat check it as they go.
 */
#include "RawHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace vorna::test {

namespace {

// Sleeps up to `ms`, in short steps so that a stop is noticed; false if the server stopped.
bool Pause(int ms, const std::atomic<bool>& stopping) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    if (stopping) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return !stopping;
}

// Reads headers and a Content-Length body; whatever arrived if the peer stops early.
std::string ReadRequest(int fd) {
  std::string in;
  char buf[4096];
  // npos means the end of the headers has not arrived yet. Once it has, need becomes the size of
  // the full request: headers ending at 120 with a length of 8 give 120 + 4 + 8 = 132. Without a
  // length header the body counts as empty.
  std::size_t need = std::string::npos;
  while (need == std::string::npos || in.size() < need) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 5000) <= 0) break;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    in.append(buf, static_cast<std::size_t>(n));
    const std::size_t end = in.find("\r\n\r\n");
    if (need == std::string::npos && end != std::string::npos) {
      std::size_t length = 0;
      for (const char* name : {"Content-Length:", "content-length:"}) {
        std::size_t at = in.find(name);
        // The test against end keeps a match inside the body from counting as a header; 15 is the
        // length of the name with its colon.
        if (at != std::string::npos && at < end) length = std::strtoul(in.c_str() + at + 15, nullptr, 10);
      }
      need = end + 4 + length;
    }
  }
  return in;
}

}  // namespace

RawHttpServer::RawHttpServer(Behaviour behaviour) : behaviour_(std::move(behaviour)) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(addr);
  if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
      ::listen(listenFd_, 16) != 0 || ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    throw std::runtime_error("cannot open a raw test server on 127.0.0.1");
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] {
    while (!stopping_) {
      pollfd p{listenFd_, POLLIN, 0};
      // The 20 ms timeout brings the loop back to check stopping_ even when nobody connects.
      if (::poll(&p, 1, 20) <= 0) continue;
      int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::lock_guard lock(mutex_);
      connections_.emplace_back([this, fd] { Serve(fd); });
    }
  });
}

RawHttpServer::~RawHttpServer() {
  // The acceptor is joined first so that no connection can be added afterwards. The others are
  // joined outside the lock because Serve() takes mutex_ itself, and joining it while holding that
  // would deadlock.
  stopping_ = true;
  acceptor_.join();
  std::vector<std::thread> connections;
  {
    std::lock_guard lock(mutex_);
    connections.swap(connections_);
  }
  for (auto& t : connections) t.join();
  ::close(listenFd_);
}

void RawHttpServer::Serve(int fd) {
  std::string request = ReadRequest(fd);
  {
    std::lock_guard lock(mutex_);
    // Recorded before the behaviour answers, so once a client has its reply, Requests() already
    // holds the request.
    requests_.push_back(std::move(request));
  }
  behaviour_(fd, stopping_);
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
}

std::string RawHttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> RawHttpServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool RawHttpServer::SendAll(int fd, const std::string& data) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    // send() may take just part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer into
    // a failed call instead of a SIGPIPE that would end the test process.
    ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

std::string RawHttpServer::Response(int status, const std::string& contentType, const std::string& body,
                                    const std::string& extraHeaders) {
  // extraHeaders goes in as it is, so each line in it must end with \r\n; the blank line that ends
  // the headers follows directly.
  return "HTTP/1.1 " + std::to_string(status) + " Test\r\nContent-Type: " + contentType +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n" + extraHeaders +
         "\r\n" + body;
}

RawHttpServer::Behaviour RawHttpServer::Reply(std::string rawResponse) {
  return [rawResponse](int fd, const std::atomic<bool>&) { SendAll(fd, rawResponse); };
}

RawHttpServer::Behaviour RawHttpServer::Silence() {
  return [](int, const std::atomic<bool>& stopping) {
    while (Pause(1000, stopping)) {
    }
  };
}

RawHttpServer::Behaviour RawHttpServer::ReplyAfter(int delayMs, std::string rawResponse) {
  return [delayMs, rawResponse](int fd, const std::atomic<bool>& stopping) {
    if (Pause(delayMs, stopping)) SendAll(fd, rawResponse);
  };
}

RawHttpServer::Behaviour RawHttpServer::Trickle(int everyMs) {
  return [everyMs](int fd, const std::atomic<bool>& stopping) {
    // Promises 100000 bytes but sends one at a time: at everyMs = 100 the body would take about
    // 10000 seconds, so the client keeps receiving data without seeing the end.
    if (!SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n"))
      return;
    while (Pause(everyMs, stopping) && SendAll(fd, " ")) {
    }
  };
}

RawHttpServer::Behaviour RawHttpServer::Flood(std::size_t bytes, bool declareLength) {
  return [bytes, declareLength](int fd, const std::atomic<bool>& stopping) {
    std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n";
    if (declareLength) head += "Content-Length: " + std::to_string(bytes) + "\r\n";
    if (!SendAll(fd, head + "\r\n")) return;
    const std::string chunk(64 * 1024, 'x');
    // Stops as soon as the client hangs up, as a real server would.
    for (std::size_t sent = 0; sent < bytes && !stopping; sent += chunk.size())
      if (!SendAll(fd, chunk)) return;
  };
}

}  // namespace vorna::test
