#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/net/HttpTransport.h"

namespace vorna {

// The desktop's HTTP transport: posts URL-encoded forms on libcurl's multi interface. Nothing
// blocks: transfers advance only in Poll(), which the frame loop calls on the game's thread, so a
// slow or dead server never holds up a frame. Every exchange is bounded by the client's HttpLimits.
class HttpClient : public HttpTransport {
 public:
  explicit HttpClient(HttpLimits limits = {});
  ~HttpClient() override;
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  HttpRequest PostForm(std::string_view url, const FormFields& fields) override;
  void Poll() override;
  bool HasPending() const override;
  void SetLockstep(bool on) override { lockstep_ = on; }
  void FinishPending() override;
  // Sleeps until a transfer's socket is ready, libcurl's own time-out for the transfers comes, or
  // `timeoutMs` pass, or `extraFd` becomes readable.
  void Wait(int timeoutMs, int extraFd = -1);

  const HttpLimits& limits() const { return limits_; }

  // "a=1&b=2" with every name and value percent-encoded as UTF-8 (space as %20).
  static std::string EncodeForm(const FormFields& fields);

 private:
  struct Transfer;

  static std::size_t AppendReply(char* data, std::size_t size, std::size_t count, void* state);
  void Finish(Transfer& transfer, int curlCode);
  void Forget(HttpRequest::State& state) override;

  HttpLimits limits_;
  void* multi_ = nullptr;  // CURLM*
  std::uint64_t nextId_ = 1;
  // Every request of this client whose handle is alive, finished or not.
  std::unordered_map<std::uint64_t, Transfer*> live_;
  int inFlight_ = 0;
  bool lockstep_ = false;
};

}  // namespace vorna
