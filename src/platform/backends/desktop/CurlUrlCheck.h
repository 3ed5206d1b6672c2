#pragma once

#include <string>
#include <string_view>

namespace vorna {

// An address as libcurl, which carries the desktop's requests, reads it: empty when it is https,
// or plain http to this machine; otherwise why not.
std::string CurlUrlProblem(std::string_view url);

}  // namespace vorna
