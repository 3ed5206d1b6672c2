#include "platform/backends/desktop/HttpClient.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <memory>

#include "platform/backends/desktop/CurlLibrary.h"
#include "platform/engine/Log.h"

namespace vorna {

// One form post on libcurl.
struct HttpClient::Transfer : HttpRequest::State {
  std::uint64_t id = 0;
  void* easy = nullptr;     // CURL*, null once finished
  void* headers = nullptr;  // curl_slist*
  std::string url;
  std::string body;  // must outlive the easy handle: libcurl reads it while sending
  std::string reply;
  std::size_t maxReply = 0;
  bool replyTooLarge = false;  // the write callback stopped the transfer at maxReply
  std::array<char, CURL_ERROR_SIZE> errorBuffer{};
};

namespace {

std::string Escape(CURL* easy, const std::string& text) {
  char* escaped = Curl()->easy_escape(easy, text.data(), static_cast<int>(text.size()));
  if (!escaped) return {};
  std::string out(escaped);
  Curl()->free(escaped);
  return out;
}

// What a failed transfer means to the player. Anything before a request could be sent is an
// unreachable server; silence, or a connection dropped before any reply, is one not answering; a
// reply that breaks off or is not HTTP is a bad one.
HttpResult::Failure FailureOf(int curlCode) {
  using F = HttpResult::Failure;
  switch (curlCode) {
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
      return F::NotAnswering;
    case CURLE_PARTIAL_FILE:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_FILESIZE_EXCEEDED:
    case CURLE_WRITE_ERROR:
      return F::BadReply;
    default:
      return F::Unreachable;
  }
}

}  // namespace

size_t HttpClient::AppendReply(char* data, size_t size, size_t count, void* user) {
  auto* state = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (state->reply.size() + n > state->maxReply) {
    // Returning less than was handed over makes libcurl stop the transfer with a write error.
    state->replyTooLarge = true;
    return 0;
  }
  state->reply.append(data, n);
  return n;
}

// libcurl is loaded, and the multi handle made, with the first transfer.
HttpClient::HttpClient(HttpLimits limits) : limits_(limits) {}

HttpClient::~HttpClient() {
  // Handles may outlive the client: they end as failed and no longer point back here.
  for (auto& [id, state] : live_) {
    if (state->easy) {
      Curl()->multi_remove_handle(static_cast<CURLM*>(multi_), static_cast<CURL*>(state->easy));
      Curl()->easy_cleanup(static_cast<CURL*>(state->easy));
      Curl()->slist_free_all(static_cast<curl_slist*>(state->headers));
      state->easy = nullptr;
      state->headers = nullptr;
      state->done = true;
      state->result = HttpResult{true, false, 0, "HTTP client shut down before the reply", ""};
      state->onComplete = nullptr;
    }
    state->transport = nullptr;
  }
  live_.clear();
  if (multi_) Curl()->multi_cleanup(static_cast<CURLM*>(multi_));
}

std::string HttpClient::EncodeForm(const FormFields& fields) {
  const CurlLibrary* curl = Curl();
  if (!curl) return {};
  std::unique_ptr<CURL, void (*)(CURL*)> easy(curl->easy_init(), curl->easy_cleanup);
  std::string out;
  for (const auto& [name, value] : fields) {
    if (!out.empty()) out += '&';
    out += Escape(easy.get(), name);
    out += '=';
    out += Escape(easy.get(), value);
  }
  return out;
}

HttpRequest HttpClient::PostForm(std::string_view url, const FormFields& fields) {
  auto state = std::make_unique<Transfer>();
  state->transport = this;
  state->id = nextId_++;
  state->url = std::string(url);
  live_[state->id] = state.get();

  auto failNow = [&](std::string why) {
    state->done = true;
    state->result = HttpResult{true, false, 0, std::move(why), ""};
  };

  if (!CheckUrl(url)) {
    failNow("address refused: " + UrlProblem(url));
    return HttpRequest(std::move(state));
  }
  const CurlLibrary* curl = Curl();
  if (curl && !multi_) multi_ = curl->multi_init();
  CURL* easy = curl ? curl->easy_init() : nullptr;
  if (!easy || !multi_) {
    if (easy) Curl()->easy_cleanup(easy);
    failNow("cannot start an HTTP transfer");
    return HttpRequest(std::move(state));
  }
  state->body = EncodeForm(fields);

  curl_slist* headers = nullptr;
  headers = Curl()->slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
  // Small forms go in one piece; no waiting for a "100 Continue" that some servers never send.
  headers = Curl()->slist_append(headers, "Expect:");
  state->headers = headers;

  Curl()->easy_setopt(easy, CURLOPT_URL, state->url.c_str());
  Curl()->easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  Curl()->easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  Curl()->easy_setopt(easy, CURLOPT_POST, 1L);
  Curl()->easy_setopt(easy, CURLOPT_POSTFIELDS, state->body.c_str());
  Curl()->easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(state->body.size()));
  Curl()->easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  Curl()->easy_setopt(easy, CURLOPT_WRITEFUNCTION, &AppendReply);
  Curl()->easy_setopt(easy, CURLOPT_WRITEDATA, state.get());
  state->maxReply = limits_.maxReplyBytes;
  // A declared length over the cap ends the transfer before any of the body is read.
  Curl()->easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits_.maxReplyBytes));
  Curl()->easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, limits_.connectMs);
  Curl()->easy_setopt(easy, CURLOPT_TIMEOUT_MS, limits_.totalMs);
  Curl()->easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, limits_.lowSpeedBytesPerSecond);
  Curl()->easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, limits_.lowSpeedSeconds);
  // Plain http is allowed only to this machine; a proxy from http_proxy or all_proxy would carry
  // it elsewhere in the clear, so it never goes through one. https may: the proxy sees only TLS.
  if (Curl()->strnequal(state->url.c_str(), "http:", 5)) Curl()->easy_setopt(easy, CURLOPT_PROXY, "");
  Curl()->easy_setopt(easy, CURLOPT_ERRORBUFFER, state->errorBuffer.data());
  Curl()->easy_setopt(easy, CURLOPT_PRIVATE, state.get());
  // A private certificate authority (a staging or test server); unset, the system's store is used.
  if (const char* ca = std::getenv("VORNA_CA_FILE"); ca && *ca) Curl()->easy_setopt(easy, CURLOPT_CAINFO, ca);

  if (Curl()->multi_add_handle(static_cast<CURLM*>(multi_), easy) != CURLM_OK) {
    Curl()->easy_cleanup(easy);
    Curl()->slist_free_all(headers);
    state->headers = nullptr;
    failNow("cannot queue the HTTP transfer");
    return HttpRequest(std::move(state));
  }
  state->easy = easy;
  ++inFlight_;
  return HttpRequest(std::move(state));
}

void HttpClient::Finish(Transfer& state, int curlCode) {
  CURL* easy = static_cast<CURL*>(state.easy);
  HttpResult result;
  const std::string where = RedactUrl(state.url);
  if (state.replyTooLarge || curlCode == CURLE_FILESIZE_EXCEEDED) {
    result.connectionError = true;
    result.failure = HttpResult::Failure::BadReply;
    result.error = fmt::format("reply from {0} is larger than {1} bytes; transfer stopped", where,
                               limits_.maxReplyBytes);
  } else if (curlCode != CURLE_OK) {
    result.connectionError = true;
    result.failure = FailureOf(curlCode);
    std::string cause = state.errorBuffer[0] != '\0' ? std::string(state.errorBuffer.data())
                                                     : Curl()->easy_strerror(static_cast<CURLcode>(curlCode));
    result.error = fmt::format("{0} ({1})", cause, where);
  } else {
    Curl()->easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &result.status);
    if (result.status >= 400) {
      result.httpError = true;
      // A gateway or a server too busy for the leaderboard behind it: there is no answer to be had.
      const bool busy = result.status == 502 || result.status == 503 || result.status == 504;
      result.failure = busy ? HttpResult::Failure::NotAnswering : HttpResult::Failure::BadReply;
      result.error = fmt::format("HTTP error {0} from {1}", result.status, where);
    } else if (result.status >= 300) {
      // Redirects are not followed: the next address could be plain http to another machine, and
      // a redirect's body is not the reply that was asked for.
      result.httpError = true;
      result.failure = HttpResult::Failure::BadReply;
      result.error = fmt::format("HTTP redirect {0} from {1} not followed", result.status, where);
    }
  }
  // A broken exchange's partial reply is no reply: only a completed one is handed on.
  if (!result.connectionError) result.body = std::move(state.reply);
  state.reply = std::string();
  Curl()->multi_remove_handle(static_cast<CURLM*>(multi_), easy);
  Curl()->easy_cleanup(easy);
  Curl()->slist_free_all(static_cast<curl_slist*>(state.headers));
  state.easy = nullptr;
  state.headers = nullptr;
  state.result = std::move(result);
  state.done = true;
  --inFlight_;
}

void HttpClient::Forget(HttpRequest::State& forgotten) {
  auto& state = static_cast<Transfer&>(forgotten);
  if (state.easy) {
    Curl()->multi_remove_handle(static_cast<CURLM*>(multi_), static_cast<CURL*>(state.easy));
    Curl()->easy_cleanup(static_cast<CURL*>(state.easy));
    Curl()->slist_free_all(static_cast<curl_slist*>(state.headers));
    state.easy = nullptr;
    state.headers = nullptr;
    --inFlight_;
  }
  live_.erase(state.id);
  state.transport = nullptr;
}

void HttpClient::Poll() {
  if (inFlight_ == 0) return;
  int running = 0;
  // In lockstep the transfers moved in FinishPending; what ended there is waiting to be read.
  if (!lockstep_) Curl()->multi_perform(static_cast<CURLM*>(multi_), &running);

  // Finish everything first, then report: a callback may destroy other handles or start requests.
  std::vector<std::uint64_t> finished;
  int left = 0;
  while (CURLMsg* msg = Curl()->multi_info_read(static_cast<CURLM*>(multi_), &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    Transfer* state = nullptr;
    Curl()->easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &state);
    if (!state) continue;
    Finish(*state, msg->data.result);
    finished.push_back(state->id);
  }
  for (std::uint64_t id : finished) {
    auto it = live_.find(id);
    if (it == live_.end() || !it->second->onComplete) continue;
    auto done = std::move(it->second->onComplete);
    it->second->onComplete = nullptr;
    done();
  }
}

void HttpClient::FinishPending() {
  if (!lockstep_ || inFlight_ == 0 || !multi_) return;
  // libcurl's own time-outs (HttpLimits) end every transfer, so this loop ends too.
  for (;;) {
    int running = 0;
    Curl()->multi_perform(static_cast<CURLM*>(multi_), &running);
    if (running == 0) return;
    Curl()->multi_poll(static_cast<CURLM*>(multi_), nullptr, 0, 100, nullptr);
  }
}

bool HttpClient::HasPending() const {
  return inFlight_ > 0;
}

void HttpClient::Wait(int timeoutMs, int extraFd) {
  if (!multi_) {
    const CurlLibrary* curl = Curl();
    if (!curl) return;
    multi_ = curl->multi_init();
  }
  curl_waitfd extra{};
  extra.fd = extraFd;
  extra.events = CURL_WAIT_POLLIN;
  // curl_multi_poll sleeps for the whole time even without transfers, and shortens the wait to
  // libcurl's own time-out for them.
  Curl()->multi_poll(static_cast<CURLM*>(multi_), extraFd >= 0 ? &extra : nullptr, extraFd >= 0 ? 1u : 0u,
                     std::max(timeoutMs, 0), nullptr);
}

}  // namespace vorna
