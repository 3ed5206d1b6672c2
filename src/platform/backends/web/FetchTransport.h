#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/net/HttpTransport.h"

struct emscripten_fetch_t;

namespace vorna {

// The browser's HTTP transport: form posts on emscripten's fetch, which the browser carries on its
// own, so nothing here blocks. Replies arrive between frames and are handed to their callbacks in
// Poll, in the order they ended. The desktop's bounds hold: an exchange that has no answer (not
// even headers) after connectMs, or is not over after totalMs, or whose reply passes
// maxReplyBytes, is aborted and ends as a connection error.
class FetchTransport : public HttpTransport {
 public:
  explicit FetchTransport(HttpLimits limits = {});
  ~FetchTransport() override;
  FetchTransport(const FetchTransport&) = delete;
  FetchTransport& operator=(const FetchTransport&) = delete;

  HttpRequest PostForm(std::string_view url, const FormFields& fields) override;
  void Poll() override;
  bool HasPending() const override;

  // "a=1&b=2" with every name and value percent-encoded as UTF-8 (space as %20).
  static std::string EncodeForm(const FormFields& fields);

 private:
  struct Exchange;
  static void OnSuccess(emscripten_fetch_t* fetch);
  static void OnError(emscripten_fetch_t* fetch);
  static void OnProgress(emscripten_fetch_t* fetch);
  void Ended(Exchange& exchange, emscripten_fetch_t* fetch, bool ok);
  void Abort(Exchange& exchange, std::string why, HttpResult::Failure failure);
  void Close(Exchange& exchange);
  static Exchange* Find(void* userData);
  void Forget(HttpRequest::State& state) override;

  HttpLimits limits_;
  std::uint64_t nextId_ = 1;
  std::unordered_map<std::uint64_t, Exchange*> live_;
  // Exchanges that ended since the last Poll, in the order they ended.
  std::vector<std::uint64_t> ended_;
};

}  // namespace vorna
