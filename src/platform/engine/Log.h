#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

namespace spdlog {
class logger;
}

namespace vorna {

enum class LogLevel { Debug, Info, Warning, Error };

// The game's diagnostic log. One logger for the whole process; the console sink prints
// "[debug] text", "[info] text", "[warning] text" and "[error] text" on stdout.
// Debug holds the full trace (every move, state change and button); info and above are what a
// player's journal should see: a start, a game over, failures.
class Log {
 public:
  static void Debug(std::string_view text);
  static void Info(std::string_view text);
  static void Warning(std::string_view text);
  static void Error(std::string_view text);
  static void Write(LogLevel level, std::string_view text);

  // Formats nothing when no one would see the line: the board dumps of every move are not free.
  template <typename... Args>
  static void Debug(fmt::format_string<Args...> f, Args&&... args) {
    if (DebugWanted()) Debug(std::string_view(fmt::format(f, std::forward<Args>(args)...)));
  }
  template <typename... Args>
  static void Info(fmt::format_string<Args...> f, Args&&... args) {
    Info(std::string_view(fmt::format(f, std::forward<Args>(args)...)));
  }
  template <typename... Args>
  static void Warning(fmt::format_string<Args...> f, Args&&... args) {
    Warning(std::string_view(fmt::format(f, std::forward<Args>(args)...)));
  }
  template <typename... Args>
  static void Error(fmt::format_string<Args...> f, Args&&... args) {
    Error(std::string_view(fmt::format(f, std::forward<Args>(args)...)));
  }

  // Turns the console sink on or off (tests keep stdout quiet unless asked).
  static void SetConsoleEnabled(bool enabled);

  // The least severe level the console writes: "debug", "info" (the default), "warning" or
  // "error". False (and nothing changes) for any other name. Captures see every level.
  static bool SetLevel(std::string_view name);

  // Whether a debug line would reach the console or a capture.
  static bool DebugWanted();

  // The text as one printable line: bytes that are not valid UTF-8, and control characters, become
  // \xNN (\u{NN} for C1 controls). Every line goes through it, since lines quote what servers,
  // files and players wrote.
  static std::string Escape(std::string_view text);

  static spdlog::logger& Logger();
};

struct LogLine {
  LogLevel level;
  std::string text;
};

// Records every line written while it lives, whatever the console's level. Several may be alive
// at once.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogLine> Lines() const;
  std::vector<std::string> Texts() const;
  // Texts at one level.
  std::vector<std::string> Texts(LogLevel level) const;
  bool Contains(std::string_view text) const;
  // How many lines equal the text exactly.
  int Count(std::string_view text) const;
  // How many lines begin with the prefix.
  int CountPrefix(std::string_view prefix) const;
  void Clear();

 private:
  struct Sink;
  std::shared_ptr<Sink> sink_;
};

}  // namespace vorna
