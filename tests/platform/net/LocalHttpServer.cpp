/*
 * Runs an HTTP server on its own thread during a test: Start() picks the port that Url() then
 * uses, and Stop() may be called again by the destructor, since it does nothing once the thread is
 * joined.
 */
#include "LocalHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <utility>

namespace vorna::test {

LocalHttpServer::LocalHttpServer(std::string host) : host_(std::move(host)) {
  server.set_tcp_nodelay(true);
}

LocalHttpServer::~LocalHttpServer() {
  Stop();
}

void LocalHttpServer::Start() {
  // Binding happens on the calling thread, so port_ is set before Start() returns;
  // listen_after_bind() blocks until the server stops and therefore needs the thread.
  port_ = server.bind_to_any_port(host_);
  if (port_ <= 0) throw std::runtime_error("cannot bind a test server on " + host_);
  thread_ = std::thread([this] { server.listen_after_bind(); });
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!server.is_running() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void LocalHttpServer::Stop() {
  if (!thread_.joinable()) return;
  server.stop();
  thread_.join();
}

std::string LocalHttpServer::Url(const std::string& path) const {
  return "http://" + host_ + ":" + std::to_string(port_) + path;
}

int ClosedLocalPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port, which getsockname() then reads back.
  addr.sin_port = 0;
  socklen_t len = sizeof(addr);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (fd >= 0) close(fd);
    throw std::runtime_error("cannot find a free local port");
  }
  close(fd);  // never listened on, so connecting is refused
  return ntohs(addr.sin_port);
}

}  // namespace vorna::test
