/*
 * Decides whether an address may be contacted and masks credentials before an address is logged.
 * UrlProblem first tries a test on the characters alone and, if that does not accept the address,
 * asks the current platform's parser, so a false from the first test means "not settled", not
 * "refused". CheckUrl turns the resulting text into a log line and a yes or no. Nothing here keeps
 * state between calls.
 */
#include "platform/net/HttpTransport.h"

#include <algorithm>
#include <memory>

#include "platform/engine/Log.h"
#include "platform/net/UrlCheck.h"
#include "platform/services/PlatformServices.h"

// The address rules are the game's, whatever carries the request; an address not written plainly
// is read by the parser of the platform's transport, the one that would carry it.
namespace vorna {

bool PlainlyAllowedUrl(std::string_view url) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  const auto alnum = [&](char c) { return digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  bool https = false;
  if (url.starts_with("https://")) {
    https = true;
    url.remove_prefix(8);
  } else if (url.starts_with("http://")) {
    url.remove_prefix(7);
  } else {
    return false;
  }
  const std::size_t hostEnd = std::min(url.find_first_of(":/"), url.size());
  const std::string_view host = url.substr(0, hostEnd);
  if (https) {
    // Labels of letters, digits and inner dashes, none empty.
    if (host.empty() || host.size() > 253) return false;
    std::size_t label = 0;
    // Runs one step past the end so the last label is checked like one closed by a dot: "a.b."
    // fails on its empty last label. Testing `label == 0` first keeps `host[i - 1]` from being
    // read at i = 0.
    for (std::size_t i = 0; i <= host.size(); ++i) {
      if (i == host.size() || host[i] == '.') {
        if (label == 0 || label > 63 || host[i - 1] == '-') return false;
        label = 0;
      } else if (alnum(host[i]) || (host[i] == '-' && label > 0)) {
        ++label;
      } else {
        return false;
      }
    }
  } else if (host != "127.0.0.1" && host != "localhost") {
    return false;
  }
  url.remove_prefix(hostEnd);
  if (url.starts_with(':')) {
    url.remove_prefix(1);
    const std::size_t digits = std::min(url.find('/'), url.size());
    // At most five digits keeps `port` within 99999, so it cannot overflow before the range test.
    if (digits == 0 || digits > 5) return false;
    int port = 0;
    for (char c : url.substr(0, digits)) {
      if (!digit(c)) return false;
      port = port * 10 + (c - '0');
    }
    if (port < 1 || port > 65535) return false;
    url.remove_prefix(digits);
  }
  if (!url.empty() && url.front() != '/') return false;
  return std::all_of(url.begin(), url.end(), [&](char c) {
    return alnum(c) || std::string_view("/._~-").find(c) != std::string_view::npos;
  });
}

// Both comparisons are exact, and an IPv6 host must keep its brackets to match.
std::string SchemeAndHostProblem(std::string_view url, const std::string& scheme, const std::string& host) {
  if (host.empty()) return fmt::format("address \"{0}\" has no host", HttpTransport::RedactUrl(url));
  if (scheme == "https") return {};
  if (scheme == "http") {
    if (host == "127.0.0.1" || host == "localhost" || host == "[::1]") return {};
    return fmt::format("plain http to \"{0}\" is not allowed; use https", host);
  }
  return fmt::format("scheme \"{0}\" is not allowed", scheme);
}

std::string ParsedUrlProblem(std::string_view url) {
  return PlatformServices::Current().UrlProblem(url);
}

std::string HttpTransport::UrlProblem(std::string_view url) {
  if (PlainlyAllowedUrl(url)) return {};
  return ParsedUrlProblem(url);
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

// The reason goes only to the log; a caller that needs the text calls UrlProblem again, as
// NullHttpTransport::PostForm does.
bool HttpTransport::CheckUrl(std::string_view url) {
  std::string problem = UrlProblem(url);
  if (problem.empty()) return true;
  Log::Error("HttpClient -> refused address: {0}", problem);
  return false;
}

}  // namespace vorna
