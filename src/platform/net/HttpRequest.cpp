/*
 * Ties an exchange to its handle's lifetime: dropping or overwriting a handle makes the transport
 * forget the state, and only then is the state freed.
 */
#include "platform/net/HttpRequest.h"

#include <utility>

#include "platform/net/HttpTransport.h"

namespace vorna {

HttpRequest::HttpRequest() = default;

HttpRequest::HttpRequest(std::unique_ptr<State> state) : state_(std::move(state)) {}

HttpRequest::~HttpRequest() {
  Release();
}

HttpRequest::HttpRequest(HttpRequest&& other) noexcept : state_(std::move(other.state_)) {}

HttpRequest& HttpRequest::operator=(HttpRequest&& other) noexcept {
  if (this != &other) {
    Release();
    state_ = std::move(other.state_);
  }
  return *this;
}

void HttpRequest::Release() {
  if (!state_) return;
  // A null transport has already let go of this state, so only the memory remains to be freed.
  if (state_->transport) state_->transport->Forget(*state_);
  state_.reset();
}

bool HttpRequest::IsDone() const {
  return state_ && state_->done;
}

const HttpResult& HttpRequest::Result() const {
  static const HttpResult kNone{true, false, 0, "no request", ""};
  return state_ ? state_->result : kNone;
}

void HttpRequest::OnComplete(std::function<void()> done) {
  if (!state_) return;
  // PostForm can end a request before a callback is set, and no later Poll would report it.
  if (state_->done) {
    if (done) done();
    return;
  }
  state_->onComplete = std::move(done);
}

}  // namespace vorna
