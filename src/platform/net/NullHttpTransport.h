#pragma once

#include <string>
#include <vector>

#include "platform/net/HttpTransport.h"

namespace vorna {

// A transport with no network behind it, for the core's tests and for platforms without one: it
// notes every post and ends each, at the next Poll, as a connection error (or with the reply a
// test queued for it), so callers see the failure path they would see offline.
class NullHttpTransport : public HttpTransport {
 public:
  struct Post {
    std::string url;
    FormFields fields;
  };

  ~NullHttpTransport() override;

  HttpRequest PostForm(std::string_view url, const FormFields& fields) override;
  void Poll() override;
  bool HasPending() const override { return !pending_.empty(); }

  // The posts made so far, oldest first.
  const std::vector<Post>& posts() const { return posts_; }
  // The next post that ends is answered with `result` instead of the connection error.
  void QueueReply(HttpResult result) { replies_.push_back(std::move(result)); }

  static constexpr const char* kNoNetwork = "no network on this platform";

 protected:
  void Forget(HttpRequest::State& state) override;

 private:
  std::vector<Post> posts_;
  std::vector<HttpRequest::State*> pending_;
  std::vector<HttpResult> replies_;
  // The requests the running Poll is ending, so that one forgotten meanwhile is skipped.
  std::vector<HttpRequest::State*>* forgettingDuringPoll_ = nullptr;
};

}  // namespace vorna
