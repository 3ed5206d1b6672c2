/*
 * Parses an address with libcurl and passes its scheme and host, lowercased, to
 * SchemeAndHostProblem, whose answer it returns. A library that did not load or an address that
 * does not parse is answered here, before that.
 */
#include "platform/backends/desktop/CurlUrlCheck.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include <fmt/format.h>

#include "platform/backends/desktop/CurlLibrary.h"
#include "platform/net/HttpTransport.h"
#include "platform/net/UrlCheck.h"

namespace vorna {

namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

struct UrlDeleter {
  // unique_ptr calls this only for a non-null handle, which exists only if the library loaded, so
  // Curl() is not null here.
  void operator()(CURLU* u) const { Curl()->url_cleanup(u); }
};

std::string UrlPart(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (Curl()->url_get(url, part, &text, 0) != CURLUE_OK || !text) return {};
  std::string out(text);
  // libcurl allocated the text, so libcurl must free it, once the copy is made.
  Curl()->free(text);
  return out;
}

}  // namespace

std::string CurlUrlProblem(std::string_view url) {
  const CurlLibrary* curl = Curl();
  std::unique_ptr<CURLU, UrlDeleter> parsed(curl ? curl->url() : nullptr);
  if (!parsed) return "cannot parse addresses";
  std::string text(url);
  if (text.empty() || Curl()->url_set(parsed.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK)
    return fmt::format("malformed address \"{0}\"", HttpTransport::RedactUrl(text));
  return SchemeAndHostProblem(text, Lower(UrlPart(parsed.get(), CURLUPART_SCHEME)),
                              Lower(UrlPart(parsed.get(), CURLUPART_HOST)));
}

}  // namespace vorna
