#include "platform/net/HttpTransport.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include <curl/curl.h>

#include "platform/engine/Log.h"

// The address rules are the game's, whatever carries the request; they lean on libcurl's URL
// parser.
namespace vorna {

namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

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

std::string HttpTransport::UrlProblem(std::string_view url) {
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

std::string HttpTransport::RedactUrl(std::string_view url) {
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

bool HttpTransport::CheckUrl(std::string_view url) {
  std::string problem = UrlProblem(url);
  if (problem.empty()) return true;
  Log::Error("HttpClient -> refused address: {0}", problem);
  return false;
}

}  // namespace vorna
