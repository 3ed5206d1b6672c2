#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/net/HttpRequest.h"

namespace vorna {

// Name and value pairs of a form, sent in this order.
using FormFields = std::vector<std::pair<std::string, std::string>>;

// What one exchange may take before it ends as a connection error. A dead or dribbling server
// must not hold a request for ever, and a reply is only ever a page of ranking rows.
struct HttpLimits {
  long connectMs = 10'000;
  long totalMs = 30'000;
  // Slower than this many bytes a second for lowSpeedSeconds in a row ends the exchange.
  long lowSpeedBytesPerSecond = 16;
  long lowSpeedSeconds = 10;
  std::size_t maxReplyBytes = 1 << 20;
};

// Posts URL-encoded forms on libcurl's multi interface. Nothing blocks: transfers advance only in
// Poll(), which the frame loop calls on the game's thread, so a slow or dead server never holds up
// a frame. Every exchange is bounded by the client's HttpLimits.
class HttpClient {
 public:
  explicit HttpClient(HttpLimits limits = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Starts a POST of the form to the address. An address that UrlProblem() refuses is logged as an
  // error and not contacted; the handle is then done at once with a connection error.
  HttpRequest PostForm(std::string_view url, const FormFields& fields);

  // Advances every transfer and reports those that ended. Must not destroy this client from a
  // completion callback.
  void Poll();

  // True while some request is still under way (the idle loop must keep polling).
  bool HasPending() const;

  // Sleeps until a transfer's socket is ready, libcurl's own time-out for the transfers comes, or
  // `timeoutMs` pass; also wakes when `extraFd` (if not -1) becomes readable. Transfers do not
  // advance here: call Poll() afterwards.
  void Wait(int timeoutMs, int extraFd = -1);

  const HttpLimits& limits() const { return limits_; }

  // Why an address may not be used, or empty if it may: only https, or plain http to this machine
  // (127.0.0.1, localhost, [::1]), since scores and device identifiers must not cross a network in
  // the clear.
  static std::string UrlProblem(std::string_view url);
  // UrlProblem() for start-up checks: logs the refusal as an error and answers whether it is fine.
  static bool CheckUrl(std::string_view url);

  // "a=1&b=2" with every name and value percent-encoded as UTF-8 (space as %20).
  static std::string EncodeForm(const FormFields& fields);

  // The address as it may appear in a log: a user name and password in it become "***".
  static std::string RedactUrl(std::string_view url);

 private:
  friend class HttpRequest;

  static std::size_t AppendReply(char* data, std::size_t size, std::size_t count, void* state);
  void Finish(HttpRequest::State& state, int curlCode);
  void Forget(HttpRequest::State& state);

  HttpLimits limits_;
  void* multi_ = nullptr;  // CURLM*
  std::uint64_t nextId_ = 1;
  // Every request of this client whose handle is alive, finished or not.
  std::unordered_map<std::uint64_t, HttpRequest::State*> live_;
  int inFlight_ = 0;
};

}  // namespace vorna
