#pragma once

#include <cstddef>
#include <string>
#include <string_view>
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

// What the game needs from a platform's HTTP stack: URL-encoded form posts that never block the
// game's thread, each bounded by HttpLimits. The desktop's is libcurl (HttpClient), the browser's
// is fetch; NullHttpTransport has no network at all.
//
// A transport makes each request's state (deriving from HttpRequest::State, with `transport` set
// to itself), hands it out inside an HttpRequest, and finishes it from Poll: `done` and `result`
// set, then the completion callback run. It must let go of a request when its handle forgets it.
class HttpTransport {
 public:
  virtual ~HttpTransport() = default;

  // Starts a POST of the form to the address. An address that UrlProblem() refuses is logged as an
  // error and not contacted; the handle is then done at once with a connection error.
  virtual HttpRequest PostForm(std::string_view url, const FormFields& fields) = 0;

  // Advances every transfer and reports those that ended. Must not destroy the transport from a
  // completion callback.
  virtual void Poll() = 0;

  // True while some request is still under way (the idle loop must keep polling). How a platform's
  // loop sleeps until a transfer can advance is the platform's own business.
  virtual bool HasPending() const = 0;

  // For a run on a fixed clock (headless), which steps far faster than the wall clock: with it on,
  // transfers advance only in FinishPending, and Poll only reports those that have ended. The run
  // calls FinishPending between its frames, so a reply arrives in the frame after its request
  // whatever time the server took, and a script, a seed and the server's replies decide the run.
  // A transport that cannot block (the browser's) stays as it is.
  virtual void SetLockstep(bool on) { (void)on; }
  // With lockstep on: blocks until every transfer under way has ended, each within its HttpLimits.
  virtual void FinishPending() {}

  // Why an address may not be used, or empty if it may: only https, or plain http to this machine
  // (127.0.0.1, localhost, [::1]), since scores and device identifiers must not cross a network in
  // the clear.
  static std::string UrlProblem(std::string_view url);
  // UrlProblem() for start-up checks: logs the refusal as an error and answers whether it is fine.
  static bool CheckUrl(std::string_view url);

  // The address as it may appear in a log: a user name and password in it become "***".
  static std::string RedactUrl(std::string_view url);

 protected:
  friend class HttpRequest;
  // The handle of `state` was destroyed: abort the transfer if it still runs and never touch the
  // state again (it is freed after this returns).
  virtual void Forget(HttpRequest::State& state) = 0;
};

}  // namespace vorna
