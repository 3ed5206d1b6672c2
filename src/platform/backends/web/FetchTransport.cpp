#include "platform/backends/web/FetchTransport.h"

#include <emscripten/emscripten.h>
#include <emscripten/fetch.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "platform/engine/Log.h"

namespace vorna {

struct FetchTransport::Exchange : HttpRequest::State {
  std::uint64_t id = 0;
  std::string url;
  std::string body;
  emscripten_fetch_t* fetch = nullptr;
  double started = 0;
  bool headers = false;
  bool ended = false;
};

namespace {

// The transport a fetch belongs to, by the exchange's id: a fetch whose transport or handle is gone
// finds nothing. An owner is freed by the fetch's last callback; one closed before its end may get
// none, and its few bytes are left (a handful of requests a game).
struct Owner {
  FetchTransport* transport;
  std::uint64_t id;
};

std::unordered_set<const FetchTransport*>& LiveTransports() {
  static std::unordered_set<const FetchTransport*> live;
  return live;
}

// clang-format off
EM_JS(void, vorna_fetch_abort, (unsigned id), {
  const xhr = Fetch.xhrs[id - 1];  // the library's own table of requests, by id - 1
  if (!xhr) return;
  xhr.onload = xhr.onerror = xhr.ontimeout = xhr.onprogress = xhr.onreadystatechange = xhr.onabort = null;
  xhr.abort();
});
// clang-format on

}  // namespace

FetchTransport::Exchange* FetchTransport::Find(void* userData) {
  auto* owner = static_cast<Owner*>(userData);
  if (!owner || !LiveTransports().count(owner->transport)) return nullptr;
  auto it = owner->transport->live_.find(owner->id);
  return it == owner->transport->live_.end() ? nullptr : it->second;
}

FetchTransport::FetchTransport(HttpLimits limits) : limits_(limits) {
  LiveTransports().insert(this);
}

FetchTransport::~FetchTransport() {
  LiveTransports().erase(this);
  for (auto& [id, exchange] : live_) {
    exchange->transport = nullptr;
    Close(*exchange);
  }
}

void FetchTransport::Close(Exchange& exchange) {
  if (!exchange.fetch) return;
  // emscripten_fetch_close frees the fetch but leaves its request running, and the request's
  // handlers go on writing into the freed memory as bytes arrive or it times out: one given up
  // early (too large, no answer, too slow) is stopped first, its handlers taken off. (The fetch's
  // own readyState is no guide: it reads "done" for a request still waiting for its answer.)
  vorna_fetch_abort(exchange.fetch->id);
  emscripten_fetch_close(exchange.fetch);
  exchange.fetch = nullptr;
}

std::string FetchTransport::EncodeForm(const FormFields& fields) {
  std::string out;
  auto encode = [&out](std::string_view text) {
    for (unsigned char c : text) {
      if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
          c == '.' || c == '_' || c == '~')
        out.push_back(static_cast<char>(c));
      else
        out += fmt::format("%{:02X}", c);
    }
  };
  for (const auto& [name, value] : fields) {
    if (!out.empty()) out.push_back('&');
    encode(name);
    out.push_back('=');
    encode(value);
  }
  return out;
}

HttpRequest FetchTransport::PostForm(std::string_view url, const FormFields& fields) {
  auto exchange = std::make_unique<Exchange>();
  exchange->transport = this;
  exchange->id = nextId_++;
  exchange->url = std::string(url);
  if (!CheckUrl(url)) {
    exchange->done = true;
    exchange->result.connectionError = true;
    exchange->result.error = UrlProblem(url);
    return HttpRequest(std::move(exchange));
  }
  exchange->body = EncodeForm(fields);
  emscripten_fetch_attr_t attr;
  emscripten_fetch_attr_init(&attr);
  std::strcpy(attr.requestMethod, "POST");
  attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
  static const char* kHeaders[] = {"Content-Type", "application/x-www-form-urlencoded", nullptr};
  attr.requestHeaders = kHeaders;
  attr.requestData = exchange->body.data();
  attr.requestDataSize = exchange->body.size();
  attr.timeoutMSecs = static_cast<unsigned long>(limits_.totalMs);
  attr.onsuccess = &FetchTransport::OnSuccess;
  attr.onerror = &FetchTransport::OnError;
  attr.onprogress = &FetchTransport::OnProgress;
  attr.userData = new Owner{this, exchange->id};
  exchange->started = emscripten_get_now();
  exchange->fetch = emscripten_fetch(&attr, exchange->url.c_str());
  live_[exchange->id] = exchange.get();
  return HttpRequest(std::move(exchange));
}

void FetchTransport::OnSuccess(emscripten_fetch_t* fetch) {
  Exchange* exchange = Find(fetch->userData);
  delete static_cast<Owner*>(fetch->userData);
  fetch->userData = nullptr;
  if (exchange) static_cast<FetchTransport*>(exchange->transport)->Ended(*exchange, fetch, true);
}

void FetchTransport::OnError(emscripten_fetch_t* fetch) {
  Exchange* exchange = Find(fetch->userData);
  delete static_cast<Owner*>(fetch->userData);
  fetch->userData = nullptr;
  if (exchange) static_cast<FetchTransport*>(exchange->transport)->Ended(*exchange, fetch, false);
}

void FetchTransport::OnProgress(emscripten_fetch_t* fetch) {
  Exchange* exchange = Find(fetch->userData);
  if (!exchange) return;
  auto* self = static_cast<FetchTransport*>(exchange->transport);
  exchange->headers = true;
  // The reply is only ever a page of rows: a longer one is cut off before it fills memory (the
  // fetch itself is closed in the next Poll, outside its own callback).
  const std::size_t cap = self->limits_.maxReplyBytes;
  if (fetch->dataOffset + fetch->numBytes > cap || fetch->totalBytes > cap)
    self->Abort(*exchange, fmt::format("the reply is larger than {0} bytes", cap),
                HttpResult::Failure::BadReply);
}

void FetchTransport::Ended(Exchange& exchange, emscripten_fetch_t* fetch, bool ok) {
  if (exchange.ended) return;
  exchange.ended = true;
  HttpResult& r = exchange.result;
  r.status = fetch->status;
  if (fetch->numBytes > limits_.maxReplyBytes) {
    r.connectionError = true;
    r.failure = HttpResult::Failure::BadReply;
    r.error = fmt::format("the reply is larger than {0} bytes", limits_.maxReplyBytes);
  } else if (fetch->status == 0) {
    // No HTTP exchange: the browser could not reach the server (or the page is offline).
    r.connectionError = true;
    r.failure = HttpResult::Failure::Unreachable;
    r.error = fmt::format("Failed to reach {0}: {1}", RedactUrl(exchange.url),
                          fetch->statusText[0] ? fetch->statusText : "the network request failed");
  } else {
    r.body.assign(fetch->data, static_cast<std::size_t>(fetch->numBytes));
    if (!ok || fetch->status >= 400) {
      r.httpError = true;
      // As on the desktop: a gateway or a busy server has no answer to give; anything else
      // answered, wrongly.
      const bool busy = fetch->status == 502 || fetch->status == 503 || fetch->status == 504;
      r.failure = busy ? HttpResult::Failure::NotAnswering : HttpResult::Failure::BadReply;
      r.error = fmt::format("HTTP {0}", fetch->status);
    }
  }
  ended_.push_back(exchange.id);
}

void FetchTransport::Abort(Exchange& exchange, std::string why, HttpResult::Failure failure) {
  if (exchange.ended) return;
  exchange.ended = true;
  exchange.result.connectionError = true;
  exchange.result.failure = failure;
  exchange.result.error = std::move(why);
  ended_.push_back(exchange.id);
}

void FetchTransport::Poll() {
  const double now = emscripten_get_now();
  for (auto& [id, exchange] : live_) {
    if (exchange->ended) continue;
    const double waited = now - exchange->started;
    if (!exchange->headers && waited > static_cast<double>(limits_.connectMs))
      Abort(*exchange,
            fmt::format("no answer from {0} after {1} ms", RedactUrl(exchange->url), limits_.connectMs),
            HttpResult::Failure::NotAnswering);
    else if (waited > static_cast<double>(limits_.totalMs))
      Abort(*exchange, fmt::format("{0} took longer than {1} ms", RedactUrl(exchange->url), limits_.totalMs),
            HttpResult::Failure::NotAnswering);
  }
  std::vector<std::uint64_t> ending;
  ending.swap(ended_);
  for (std::uint64_t id : ending) {
    auto it = live_.find(id);
    if (it == live_.end()) continue;  // forgotten meanwhile
    Exchange& exchange = *it->second;
    Close(exchange);
    exchange.done = true;
    // The callback may destroy the handle (and the exchange) or post again.
    if (auto done = std::move(exchange.onComplete)) done();
  }
}

bool FetchTransport::HasPending() const {
  return std::any_of(live_.begin(), live_.end(), [](const auto& e) { return !e.second->done; });
}

void FetchTransport::Forget(HttpRequest::State& state) {
  auto& exchange = static_cast<Exchange&>(state);
  Close(exchange);
  live_.erase(exchange.id);
}

}  // namespace vorna
