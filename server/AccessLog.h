#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "HttpFront.h"

namespace spdlog {
class formatter;
}

namespace vorna::server {

// The access log: one line per answered request, as text or as one JSON object. Paths and methods
// are the client's bytes, so they are escaped before they reach a terminal or a log collector.
class AccessLog {
 public:
  // Control characters, backslashes and bytes that are not valid UTF-8 become \xNN, invisible format
  // characters (bidirectional controls, zero-width ones) \uNNNN; the rest is kept.
  static std::string Escape(std::string_view text);

  // "CLIENT METHOD PATH STATUS BYTES 1.234 ms"
  static std::string Text(const HttpAccess& access);
  // {"client":...,"method":...,"path":...,"status":...,"bytes":...,"ms":...}
  static std::string Json(const HttpAccess& access);

  // A formatter for every log line of the process when the log is JSON: {"time","level",...}; a
  // line that is itself a JSON object (an access line) has its members merged in, any other line
  // becomes "message".
  static std::unique_ptr<spdlog::formatter> JsonLineFormatter();
  // The text log's formatter, "[time] [level] line", the line's controls and format characters escaped
  // as Escape does (backslashes kept).
  static std::unique_ptr<spdlog::formatter> TextLineFormatter();
};

}  // namespace vorna::server
