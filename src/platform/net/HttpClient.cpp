#include "platform/net/HttpClient.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <mutex>

#include <curl/curl.h>

#include "platform/engine/Log.h"

namespace vorna {

static_assert(CURL_ERROR_SIZE <= 256, "HttpRequest::State::errorBuffer is too small");

namespace {

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

std::string Escape(CURL* easy, const std::string& text) {
  char* escaped = curl_easy_escape(easy, text.data(), static_cast<int>(text.size()));
  if (!escaped) return {};
  std::string out(escaped);
  curl_free(escaped);
  return out;
}

}  // namespace

size_t HttpClient::AppendReply(char* data, size_t size, size_t count, void* user) {
  auto* state = static_cast<HttpRequest::State*>(user);
  const size_t n = size * count;
  if (state->reply.size() + n > state->maxReply) {
    // Returning less than was handed over makes libcurl stop the transfer with a write error.
    state->replyTooLarge = true;
    return 0;
  }
  state->reply.append(data, n);
  return n;
}

namespace {

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

std::string UrlPart(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK || !text) return {};
  std::string out(text);
  curl_free(text);
  return out;
}

}  // namespace

HttpClient::HttpClient(HttpLimits limits) : limits_(limits) {
  GlobalInit();
  multi_ = curl_multi_init();
}

HttpClient::~HttpClient() {
  // Handles may outlive the client: they end as failed and no longer point back here.
  for (auto& [id, state] : live_) {
    if (state->easy) {
      curl_multi_remove_handle(static_cast<CURLM*>(multi_), static_cast<CURL*>(state->easy));
      curl_easy_cleanup(static_cast<CURL*>(state->easy));
      curl_slist_free_all(static_cast<curl_slist*>(state->headers));
      state->easy = nullptr;
      state->headers = nullptr;
      state->done = true;
      state->result = HttpResult{true, false, 0, "HTTP client shut down before the reply", ""};
      state->onComplete = nullptr;
    }
    state->client = nullptr;
  }
  live_.clear();
  if (multi_) curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

std::string HttpClient::UrlProblem(std::string_view url) {
  std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  if (!parsed) return "cannot parse addresses";
  std::string text(url);
  if (text.empty() || curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK)
    return fmt::format("malformed address \"{0}\"", RedactUrl(text));
  std::string scheme = Lower(UrlPart(parsed.get(), CURLUPART_SCHEME));
  std::string host = Lower(UrlPart(parsed.get(), CURLUPART_HOST));
  if (host.empty()) return fmt::format("address \"{0}\" has no host", RedactUrl(text));
  if (scheme == "https") return {};
  if (scheme == "http") {
    if (host == "127.0.0.1" || host == "localhost" || host == "[::1]") return {};
    return fmt::format("plain http to \"{0}\" is not allowed; use https", host);
  }
  return fmt::format("scheme \"{0}\" is not allowed", scheme);
}

std::string HttpClient::RedactUrl(std::string_view url) {
  // By hand rather than through libcurl's parser, so that addresses it refuses are redacted too:
  // everything between "//" and the last "@" before the path is the user part.
  const std::size_t slashes = url.find("//");
  if (slashes == std::string_view::npos) return std::string(url);
  const std::size_t hostStart = slashes + 2;
  const std::size_t hostEnd = std::min(url.find_first_of("/?#", hostStart), url.size());
  const std::size_t at = url.substr(hostStart, hostEnd - hostStart).rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  std::string out(url.substr(0, hostStart));
  out += "***";
  out += url.substr(hostStart + at);
  return out;
}

bool HttpClient::CheckUrl(std::string_view url) {
  std::string problem = UrlProblem(url);
  if (problem.empty()) return true;
  Log::Error("HttpClient -> refused address: {0}", problem);
  return false;
}

std::string HttpClient::EncodeForm(const FormFields& fields) {
  GlobalInit();
  std::unique_ptr<CURL, void (*)(CURL*)> easy(curl_easy_init(), curl_easy_cleanup);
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
  auto state = std::make_unique<HttpRequest::State>();
  state->client = this;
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
  CURL* easy = curl_easy_init();
  if (!easy || !multi_) {
    if (easy) curl_easy_cleanup(easy);
    failNow("cannot start an HTTP transfer");
    return HttpRequest(std::move(state));
  }
  state->body = EncodeForm(fields);

  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
  // Small forms go in one piece; no waiting for a "100 Continue" that some servers never send.
  headers = curl_slist_append(headers, "Expect:");
  state->headers = headers;

  curl_easy_setopt(easy, CURLOPT_URL, state->url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_POST, 1L);
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, state->body.c_str());
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(state->body.size()));
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &AppendReply);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, state.get());
  state->maxReply = limits_.maxReplyBytes;
  // A declared length over the cap ends the transfer before any of the body is read.
  curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits_.maxReplyBytes));
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, limits_.connectMs);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, limits_.totalMs);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, limits_.lowSpeedBytesPerSecond);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, limits_.lowSpeedSeconds);
  // Plain http is allowed only to this machine; a proxy from http_proxy or all_proxy would carry
  // it elsewhere in the clear, so it never goes through one. https may: the proxy sees only TLS.
  if (Lower(state->url.substr(0, 5)) == "http:") curl_easy_setopt(easy, CURLOPT_PROXY, "");
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, state->errorBuffer.data());
  curl_easy_setopt(easy, CURLOPT_PRIVATE, state.get());
  // A private certificate authority (a staging or test server); unset, the system's store is used.
  if (const char* ca = std::getenv("VORNA_CA_FILE"); ca && *ca) curl_easy_setopt(easy, CURLOPT_CAINFO, ca);

  if (curl_multi_add_handle(static_cast<CURLM*>(multi_), easy) != CURLM_OK) {
    curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
    state->headers = nullptr;
    failNow("cannot queue the HTTP transfer");
    return HttpRequest(std::move(state));
  }
  state->easy = easy;
  ++inFlight_;
  return HttpRequest(std::move(state));
}

void HttpClient::Finish(HttpRequest::State& state, int curlCode) {
  CURL* easy = static_cast<CURL*>(state.easy);
  HttpResult result;
  const std::string where = RedactUrl(state.url);
  if (state.replyTooLarge || curlCode == CURLE_FILESIZE_EXCEEDED) {
    result.connectionError = true;
    result.error = fmt::format("reply from {0} is larger than {1} bytes; transfer stopped", where,
                               limits_.maxReplyBytes);
  } else if (curlCode != CURLE_OK) {
    result.connectionError = true;
    std::string cause = state.errorBuffer[0] != '\0' ? std::string(state.errorBuffer.data())
                                                     : curl_easy_strerror(static_cast<CURLcode>(curlCode));
    result.error = fmt::format("{0} ({1})", cause, where);
  } else {
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &result.status);
    if (result.status >= 400) {
      result.httpError = true;
      result.error = fmt::format("HTTP error {0} from {1}", result.status, where);
    } else if (result.status >= 300) {
      // Redirects are not followed: the next address could be plain http to another machine, and
      // a redirect's body is not the reply that was asked for.
      result.httpError = true;
      result.error = fmt::format("HTTP redirect {0} from {1} not followed", result.status, where);
    }
  }
  // A broken exchange's partial reply is no reply: only a completed one is handed on.
  if (!result.connectionError) result.body = std::move(state.reply);
  state.reply = std::string();
  curl_multi_remove_handle(static_cast<CURLM*>(multi_), easy);
  curl_easy_cleanup(easy);
  curl_slist_free_all(static_cast<curl_slist*>(state.headers));
  state.easy = nullptr;
  state.headers = nullptr;
  state.result = std::move(result);
  state.done = true;
  --inFlight_;
}

void HttpClient::Forget(HttpRequest::State& state) {
  if (state.easy) {
    curl_multi_remove_handle(static_cast<CURLM*>(multi_), static_cast<CURL*>(state.easy));
    curl_easy_cleanup(static_cast<CURL*>(state.easy));
    curl_slist_free_all(static_cast<curl_slist*>(state.headers));
    state.easy = nullptr;
    state.headers = nullptr;
    --inFlight_;
  }
  live_.erase(state.id);
  state.client = nullptr;
}

void HttpClient::Poll() {
  if (inFlight_ == 0) return;
  int running = 0;
  curl_multi_perform(static_cast<CURLM*>(multi_), &running);

  // Finish everything first, then report: a callback may destroy other handles or start requests.
  std::vector<std::uint64_t> finished;
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(static_cast<CURLM*>(multi_), &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    HttpRequest::State* state = nullptr;
    curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &state);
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

bool HttpClient::HasPending() const {
  return inFlight_ > 0;
}

void HttpClient::Wait(int timeoutMs, int extraFd) {
  curl_waitfd extra{};
  extra.fd = extraFd;
  extra.events = CURL_WAIT_POLLIN;
  // curl_multi_poll sleeps for the whole time even without transfers, and shortens the wait to
  // libcurl's own time-out for them.
  curl_multi_poll(static_cast<CURLM*>(multi_), extraFd >= 0 ? &extra : nullptr, extraFd >= 0 ? 1u : 0u,
                  std::max(timeoutMs, 0), nullptr);
}

}  // namespace vorna
