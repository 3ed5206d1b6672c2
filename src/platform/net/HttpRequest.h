#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/net/HttpResult.h"

namespace vorna {

class HttpTransport;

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

  // Runs `done` on the game's thread from the transport's Poll when the exchange ends (at once if it
  // already has). Requests that end in the same Poll report in the order they finished.
  // The callback may destroy this handle or start new requests.
  void OnComplete(std::function<void()> done);

  // One exchange as its transport keeps it; a transport derives its own with what it needs.
  struct State {
    virtual ~State() = default;
    HttpTransport* transport = nullptr;  // null once the transport is gone
    bool done = false;
    HttpResult result;
    std::function<void()> onComplete;
  };

  // For transports: the handle of a request they made.
  explicit HttpRequest(std::unique_ptr<State> state);

 private:
  void Release();

  std::unique_ptr<State> state_;
};

}  // namespace vorna
