#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/net/HttpResult.h"

namespace vorna {

class HttpClient;

// Owns one form post. Destroying the handle before the exchange ends aborts it and frees
// everything at once: the completion callback never runs afterwards. Move-only.
class HttpRequest {
 public:
  HttpRequest();
  ~HttpRequest();
  HttpRequest(HttpRequest&& other) noexcept;
  HttpRequest& operator=(HttpRequest&& other) noexcept;
  HttpRequest(const HttpRequest&) = delete;
  HttpRequest& operator=(const HttpRequest&) = delete;

  // False for a default-constructed or moved-from handle.
  bool IsValid() const { return state_ != nullptr; }
  // True once the exchange has ended, by success or by failure. An invalid handle is never done.
  bool IsDone() const;
  // The outcome; meaningful once IsDone().
  const HttpResult& Result() const;

  // Runs `done` on the game's thread from HttpClient::Poll when the exchange ends (at once if it
  // already has). Requests that end in the same Poll report in the order libcurl finished them.
  // The callback may destroy this handle or start new requests.
  void OnComplete(std::function<void()> done);

 private:
  friend class HttpClient;

  struct State {
    HttpClient* client = nullptr;  // null once the client is gone
    std::uint64_t id = 0;
    void* easy = nullptr;     // CURL*, null once finished
    void* headers = nullptr;  // curl_slist*
    std::string url;
    std::string body;  // must outlive the easy handle: libcurl reads it while sending
    std::string reply;
    std::size_t maxReply = 0;
    bool replyTooLarge = false;  // the write callback stopped the transfer at maxReply
    std::array<char, 256> errorBuffer{};
    bool done = false;
    HttpResult result;
    std::function<void()> onComplete;
  };

  explicit HttpRequest(std::unique_ptr<State> state);
  void Release();

  std::unique_ptr<State> state_;
};

}  // namespace vorna
