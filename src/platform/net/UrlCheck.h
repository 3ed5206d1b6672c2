#pragma once

#include <string>
#include <string_view>

namespace vorna {

// The two halves of HttpTransport::UrlProblem().
//
// An address written the plain way (lowercase "https://" or "http://" to 127.0.0.1 or localhost,
// a host of letters, digits, dots and dashes, an optional port, a path of letters, digits and
// "/._~-") is allowed without parsing it: every URL parser reads such an address only one way.
// Checking the game's own address at start-up then needs no parser (the desktop's, libcurl, is
// loaded with the first transfer).
bool PlainlyAllowedUrl(std::string_view url);
// The game's rule once a parser has read the address's scheme and host (both lowercase): https
// anywhere, plain http only to this machine. Empty when `url` may be used.
std::string SchemeAndHostProblem(std::string_view url, const std::string& scheme, const std::string& host);
// Anything else goes through the parser of the platform's transport (PlatformServices), the one
// that will carry the request.
std::string ParsedUrlProblem(std::string_view url);

}  // namespace vorna
