#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vorna::test {

// A loopback server on raw sockets for the replies a well-behaved library will not send: silence,
// a trickle, a cut-off body, a flood. Each connection's request (headers and body) is read in full,
// then the behaviour runs on the server's own thread with the connected socket.
class RawHttpServer {
 public:
  // Writes to `fd` whatever the test needs. `stopping` turns true when the server is stopped; a
  // behaviour that holds the connection must return soon after.
  using Behaviour = std::function<void(int fd, const std::atomic<bool>& stopping)>;

  explicit RawHttpServer(Behaviour behaviour);
  ~RawHttpServer();
  RawHttpServer(const RawHttpServer&) = delete;
  RawHttpServer& operator=(const RawHttpServer&) = delete;

  std::string Url(const std::string& path) const;
  int Port() const { return port_; }
  // Every request received so far, as the bytes that arrived.
  std::vector<std::string> Requests() const;

  // Behaviours.
  static Behaviour Reply(std::string rawResponse);  // send it, then close
  static Behaviour Silence();                       // hold the connection, say nothing
  static Behaviour ReplyAfter(int delayMs, std::string rawResponse);
  static Behaviour Trickle(int everyMs);                          // headers, then a byte of body now and then
  static Behaviour Flood(std::size_t bytes, bool declareLength);  // a huge 200 reply

  // "HTTP/1.1 <status>" with these headers and body and a correct Content-Length.
  static std::string Response(int status, const std::string& contentType, const std::string& body,
                              const std::string& extraHeaders = "");
  static bool SendAll(int fd, const std::string& data);

 private:
  void Serve(int fd);

  Behaviour behaviour_;
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::vector<std::thread> connections_;
  std::vector<std::string> requests_;
};

}  // namespace vorna::test
