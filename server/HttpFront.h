#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>  // before Asio: its awaitable.hpp uses std::exchange without including it
#include <variant>
#include <vector>

#include "HttpFile.h"

namespace vorna::server {

// One request as the application sees it: the head's few fields it uses and the whole body. A header
// sent on several lines arrives as one, its values joined by ", ".
struct HttpExchange {
  std::string peer;  // the connection's remote address
  std::string method;
  std::string path;  // the target without its query string
  std::string contentType;
  std::string forwardedFor;
  std::string origin;
  std::string accessControlRequestMethod;
  std::string acceptEncoding;
  std::string ifNoneMatch;
  std::string ifModifiedSince;
  std::string body;
};

struct HttpReply {
  int status = 200;
  std::string body;
  std::string allow;                             // the Allow header of a 405
  std::string contentType = "application/json";  // empty: no Content-Type
  std::vector<std::pair<std::string, std::string>> headers;
  // When open, the body is this file's content instead of `body`.
  HttpFile file;
};

// The work that makes a reply on a worker thread, where it may block on storage or the disk.
using HttpWork = std::function<HttpReply(const HttpExchange&)>;
// What becomes of a request, decided on a network thread: its reply at once, or work for the pool.
using HttpRouted = std::variant<HttpReply, HttpWork>;

// What the access log gets for every answered request. Text fields are as the client sent them.
struct HttpAccess {
  std::string peer;
  std::string method;
  std::string path;
  int status = 0;
  std::size_t bytes = 0;  // reply body
  double milliseconds = 0;
};

// Why a connection was let go before it was done: it did not finish its TLS handshake, its request
// head or its body, or did not take its reply, within the deadline; or a kept-alive connection sat idle
// past its time (ordinary, not logged).
enum class HttpDrop { Handshake, Head, Body, Write, Idle };
inline constexpr std::size_t kHttpDropKinds = 5;
// "handshake", "head", "body", "write", "idle".
const char* HttpDropName(HttpDrop drop);

// What the front has seen so far.
struct HttpFrontCounts {
  int open = 0;
  std::array<std::uint64_t, kHttpDropKinds> dropped{};
  std::uint64_t refusedAtAccept = 0;  // over a connection limit
};

struct HttpFrontLimits {
  std::chrono::milliseconds headTimeout{10'000};   // from the connection, or from the first byte of a
                                                   // request on a kept-alive one
  std::chrono::milliseconds bodyTimeout{10'000};   // after the head
  std::chrono::milliseconds idleTimeout{30'000};   // kept-alive connection with no request begun
  std::chrono::milliseconds writeTimeout{10'000};  // a reply the client does not read, or a file
                                                   // reply it stops reading
  // The slowest a file reply may be taken: it gets writeTimeout plus its length at this rate in all,
  // and each of its pieces writeTimeout plus what the kernel holds for the client at this rate. A
  // large file reaches a slow client; a client that stops or only trickles is let go.
  std::size_t minFileBytesPerSecond = 32 * 1024;
  std::chrono::milliseconds stopGrace{1'500};  // requests in flight may finish within this
  std::size_t headBytes = 8 * 1024;            // 431 past it
  std::size_t bodyBytes = 64 * 1024;           // 413 past it, whatever the transfer encoding
  int maxConnections = 10'000;
  int maxConnectionsPerAddress = 256;
  // Peers the per-address cap does not apply to (a reverse proxy carries many clients).
  std::vector<std::string> unlimitedPeers;
  int backlog = 1024;
  int ioThreads = 2;
  int workerThreads = 8;
  std::size_t maxQueuedRequests = 0;  // 0: 64 per worker; past it requests are answered 503
};

// An event-driven HTTP/1.1 server (Boost.Beast on Asio): a few network threads multiplex every
// connection, so a slow or silent client costs a socket and a timer, never a thread. Complete
// requests go to a bounded pool of worker threads when their work may block. A reply read from a file
// goes out piece by piece as the client takes it.
class HttpFront {
 public:
  // Runs on a network thread and must not block.
  using Router = std::function<HttpRouted(const HttpExchange&)>;
  using AccessLog = std::function<void(const HttpAccess&)>;

  HttpFront(HttpFrontLimits limits, Router router, AccessLog accessLog);
  ~HttpFront();
  HttpFront(const HttpFront&) = delete;
  HttpFront& operator=(const HttpFront&) = delete;

  // Where the front's own warnings go (connections dropped at a deadline: one line per address and
  // reason a minute, with how many); set before Run.
  void SetWarningLog(std::function<void(const std::string&)> warn);
  HttpFrontCounts Counts() const;

  // Serves https from now on; throws std::runtime_error when a file cannot be used.
  void UseTls(const std::string& certChainFile, const std::string& privateKeyFile);

  // Listens on host:port; returns the bound port (the chosen one with port 0), or -1.
  int Bind(const std::string& host, int port);
  // Serves until Stop; returns false if it could not serve at all.
  bool Run();
  // Stops accepting, closes connections that wait for a request, lets requests in flight finish
  // (up to stopGrace) and then makes Run return. Safe from any thread, also before Run.
  void Stop();
  void WaitUntilReady();

  struct Impl;  // public only so that the connections, which live in the .cpp, can reach it

 private:
  std::unique_ptr<Impl> _impl;
};

}  // namespace vorna::server
