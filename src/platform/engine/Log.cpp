/*
 * Sends log lines through one shared spdlog logger to a console sink and to a sink for each living
 * LogCapture. Write escapes the text before the logger sees it, so captures store the escaped
 * form. The logger's level depends on both the console's level and the number of captures, so a
 * change to either must be followed by Apply.
 */
#include "platform/engine/Log.h"

#include <algorithm>
#include <atomic>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include "common/Utf8.h"

namespace vorna {

namespace {

// The console's own level, and how many captures listen: while one does, the logger lets every
// line through and the console sink alone filters.
struct LogState {
  std::shared_ptr<spdlog::logger> logger;
  spdlog::sink_ptr console;
  spdlog::level::level_enum shown = spdlog::level::info;
  std::atomic<int> captures{0};

  LogState() {
    console = std::make_shared<spdlog::sinks::stdout_sink_mt>();
    console->set_pattern("[%l] %v");
    logger = std::make_shared<spdlog::logger>("vornaline", console);
    // Every line is flushed so that a crash or a kill never hides the last lines.
    logger->flush_on(spdlog::level::trace);
    Apply();
  }
  // With shown at info and one capture alive, the logger passes trace and up while the console
  // still stops at info, so a debug line reaches the capture alone. With no capture, the logger
  // itself drops it.
  void Apply() {
    console->set_level(shown);
    logger->set_level(captures.load() > 0 ? spdlog::level::trace : shown);
  }
};

LogState& State() {
  // Built on first use, so logging works even from another file's static initializer.
  static LogState state;
  return state;
}

spdlog::level::level_enum ToSpd(LogLevel level) {
  switch (level) {
    case LogLevel::Debug:
      return spdlog::level::debug;
    case LogLevel::Info:
      return spdlog::level::info;
    case LogLevel::Warning:
      return spdlog::level::warn;
    case LogLevel::Error:
      return spdlog::level::err;
  }
  return spdlog::level::info;
}

}  // namespace

spdlog::logger& Log::Logger() {
  return *State().logger;
}

void Log::Write(LogLevel level, std::string_view text) {
  // The text is passed as an argument, not as the format, so braces in it are printed as they are.
  Logger().log(ToSpd(level), "{}", Escape(text));
}

std::string Log::Escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    char32_t cp = 0;
    // Next must move pos forward even when it fails, or the loop would not end. The bytes it
    // passed over are then written one by one in hex.
    if (!utf8::Next(text, pos, cp)) {
      for (std::size_t i = start; i < pos; ++i)
        out += fmt::format("\\x{:02X}", static_cast<unsigned char>(text[i]));
      continue;
    }
    if (cp < 0x20 || cp == 0x7f)
      out += fmt::format("\\x{:02X}", static_cast<unsigned>(cp));
    else if (cp >= 0x80 && cp < 0xa0)
      out += fmt::format("\\u{{{:02X}}}", static_cast<unsigned>(cp));
    else
      out.append(text.substr(start, pos - start));
  }
  return out;
}

bool Log::SetLevel(std::string_view name) {
  spdlog::level::level_enum level;
  if (name == "debug")
    level = spdlog::level::debug;
  else if (name == "info")
    level = spdlog::level::info;
  else if (name == "warning")
    level = spdlog::level::warn;
  else if (name == "error")
    level = spdlog::level::err;
  else
    return false;
  State().shown = level;
  State().Apply();
  return true;
}

bool Log::DebugWanted() {
  // Asks the logger rather than the console, so this is true while a capture lives even if the
  // console shows errors only.
  return Logger().should_log(spdlog::level::debug);
}

void Log::Debug(std::string_view text) {
  Write(LogLevel::Debug, text);
}
void Log::Info(std::string_view text) {
  Write(LogLevel::Info, text);
}
void Log::Warning(std::string_view text) {
  Write(LogLevel::Warning, text);
}
void Log::Error(std::string_view text) {
  Write(LogLevel::Error, text);
}

void Log::SetConsoleEnabled(bool enabled) {
  auto& sinks = Logger().sinks();
  const spdlog::sink_ptr& console = State().console;
  auto it = std::find(sinks.begin(), sinks.end(), console);
  // Looking for the sink first makes repeated calls harmless: the console is never listed twice,
  // which would print each line twice.
  if (enabled && it == sinks.end()) sinks.insert(sinks.begin(), console);
  if (!enabled && it != sinks.end()) sinks.erase(it);
}

// The base class holds mutex_ while it calls sink_it_, so Snapshot and Reset take the same mutex
// to keep readers and writers apart.
struct LogCapture::Sink : spdlog::sinks::base_sink<std::mutex> {
  std::vector<LogLine> lines;

  std::vector<LogLine> Snapshot() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines;
  }
  void Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines.clear();
  }

 protected:
  // Runs with mutex_ already held; locking it again here would deadlock. The payload is only a
  // view into the message, hence the copy.
  void sink_it_(const spdlog::details::log_msg& msg) override {
    LogLevel level = LogLevel::Info;
    // Folds spdlog's levels into four: trace joins Debug, critical joins Error, and info keeps the
    // initial value.
    if (msg.level <= spdlog::level::debug) level = LogLevel::Debug;
    if (msg.level == spdlog::level::warn) level = LogLevel::Warning;
    if (msg.level >= spdlog::level::err) level = LogLevel::Error;
    lines.push_back({level, std::string(msg.payload.data(), msg.payload.size())});
  }
  void flush_() override {}
};

LogCapture::LogCapture() : sink_(std::make_shared<Sink>()) {
  Log::Logger().sinks().push_back(sink_);
  ++State().captures;
  State().Apply();
}

LogCapture::~LogCapture() {
  auto& sinks = Log::Logger().sinks();
  // Compares pointers, so only this capture's sink goes and others alive at the same time keep
  // recording.
  sinks.erase(std::remove(sinks.begin(), sinks.end(), std::static_pointer_cast<spdlog::sinks::sink>(sink_)),
              sinks.end());
  // The count must drop before Apply, so that the last capture to go returns the logger to the
  // console's level.
  --State().captures;
  State().Apply();
}

std::vector<LogLine> LogCapture::Lines() const {
  return sink_->Snapshot();
}

std::vector<std::string> LogCapture::Texts() const {
  std::vector<std::string> out;
  for (auto& l : sink_->Snapshot()) out.push_back(l.text);
  return out;
}

std::vector<std::string> LogCapture::Texts(LogLevel level) const {
  std::vector<std::string> out;
  for (auto& l : sink_->Snapshot())
    if (l.level == level) out.push_back(l.text);
  return out;
}

bool LogCapture::Contains(std::string_view text) const {
  return Count(text) > 0;
}

// Compares with the escaped text: a line logged with a tab is matched by \x09, not by a raw tab.
int LogCapture::Count(std::string_view text) const {
  int n = 0;
  for (auto& l : sink_->Snapshot())
    if (l.text == text) ++n;
  return n;
}

// A line shorter than the prefix yields a shorter substr and does not match; an empty prefix
// counts every line.
int LogCapture::CountPrefix(std::string_view prefix) const {
  int n = 0;
  for (auto& l : sink_->Snapshot())
    if (std::string_view(l.text).substr(0, prefix.size()) == prefix) ++n;
  return n;
}

void LogCapture::Clear() {
  sink_->Reset();
}

}  // namespace vorna
