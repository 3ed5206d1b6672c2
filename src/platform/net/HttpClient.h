#pragma once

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

// Posts URL-encoded forms on libcurl's multi interface. Nothing blocks: transfers advance only in
// Poll(), which the frame loop calls once per frame on the game's thread, so a slow or dead server
// never holds up a frame. There is no time-out of our own; libcurl's connect time-out applies.
class HttpClient {
 public:
  HttpClient();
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

  // Why an address may not be used, or empty if it may: only https, or plain http to this machine
  // (127.0.0.1, localhost, [::1]), since scores and device identifiers must not cross a network in
  // the clear.
  static std::string UrlProblem(std::string_view url);
  // UrlProblem() for start-up checks: logs the refusal as an error and answers whether it is fine.
  static bool CheckUrl(std::string_view url);

  // "a=1&b=2" with every name and value percent-encoded as UTF-8 (space as %20).
  static std::string EncodeForm(const FormFields& fields);

 private:
  friend class HttpRequest;

  void Finish(HttpRequest::State& state, int curlCode);
  void Forget(HttpRequest::State& state);

  void* multi_ = nullptr;  // CURLM*
  std::uint64_t nextId_ = 1;
  // Every request of this client whose handle is alive, finished or not.
  std::unordered_map<std::uint64_t, HttpRequest::State*> live_;
  int inFlight_ = 0;
};

}  // namespace vorna
