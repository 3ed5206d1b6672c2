#pragma once

#include <string>
#include <thread>

#include <httplib.h>

namespace vorna::test {

// A cpp-httplib server on a loopback address at a free port, listening on its own thread while it
// lives. Register handlers on `server` before calling Start().
class LocalHttpServer {
 public:
  explicit LocalHttpServer(std::string host = "127.0.0.1");
  ~LocalHttpServer();
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  void Start();
  void Stop();
  std::string Url(const std::string& path) const;
  int Port() const { return port_; }

  httplib::Server server;

 private:
  std::string host_;
  int port_ = 0;
  std::thread thread_;
};

// A port on 127.0.0.1 where nothing listens (bound once, then released).
int ClosedLocalPort();

}  // namespace vorna::test
