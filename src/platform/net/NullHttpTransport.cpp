#include "platform/net/NullHttpTransport.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace vorna {

NullHttpTransport::~NullHttpTransport() {
  // Handles may outlive the transport: they must not call back into it.
  for (HttpRequest::State* state : pending_) state->transport = nullptr;
}

HttpRequest NullHttpTransport::PostForm(std::string_view url, const FormFields& fields) {
  posts_.push_back({std::string(url), fields});
  auto state = std::make_unique<HttpRequest::State>();
  state->transport = this;
  if (!CheckUrl(url)) {
    state->done = true;
    state->result.connectionError = true;
    state->result.error = UrlProblem(url);
    return HttpRequest(std::move(state));
  }
  pending_.push_back(state.get());
  return HttpRequest(std::move(state));
}

void NullHttpTransport::Poll() {
  // A callback may post again or forget other requests: end only those pending when Poll began.
  std::vector<HttpRequest::State*> ending;
  ending.swap(pending_);
  for (std::size_t i = 0; i < ending.size(); ++i) {
    HttpRequest::State* state = ending[i];
    if (!state) continue;
    state->done = true;
    if (!replies_.empty()) {
      state->result = std::move(replies_.front());
      replies_.erase(replies_.begin());
    } else {
      state->result.connectionError = true;
      state->result.error = kNoNetwork;
    }
    // The callback may destroy this very handle (and so its state): copy it out first.
    if (auto done = std::move(state->onComplete)) {
      forgettingDuringPoll_ = &ending;
      done();
      forgettingDuringPoll_ = nullptr;
    }
    ending[i] = nullptr;
  }
}

void NullHttpTransport::Forget(HttpRequest::State& state) {
  std::erase(pending_, &state);
  if (forgettingDuringPoll_)
    std::replace(forgettingDuringPoll_->begin(), forgettingDuringPoll_->end(), &state,
                 static_cast<HttpRequest::State*>(nullptr));
}

}  // namespace vorna
