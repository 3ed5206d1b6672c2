#pragma once

#include <spdlog/formatter.h>
#include <spdlog/sinks/sink.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace vorna::server {

// Writes each log line to a file descriptor with one write(2), formatted on the logging thread
// without a lock held. spdlog's own sinks hold a mutex over formatting and writing; the network
// threads log every answer they send, so after a group commit answers its batch at once they queued
// on that mutex one after another, each paying a wake-up. To a regular file the kernel keeps each
// write whole (writes to one open file are serialised on its position), so no lock is taken at all.
// A pipe or a socket (journald) keeps only short writes whole, and a client's path can make an access
// line longer than that: there the write alone, not the formatting, is made under a lock.
class LineSink final : public spdlog::sinks::sink {
 public:
  explicit LineSink(int fd);

  void log(const spdlog::details::log_msg& msg) override;
  // Every line is out once log returns.
  void flush() override {}
  void set_pattern(const std::string& pattern) override;
  void set_formatter(std::unique_ptr<spdlog::formatter> formatter) override;

 private:
  // This thread's copy of the formatter (spdlog's formatters cache the time and are not thread-safe),
  // cloned again after the pattern changes.
  spdlog::formatter& ThreadFormatter();

  int _fd;
  bool _writesNeedLock;
  std::mutex _writeMutex;
  std::uint64_t _id;
  std::mutex _mutex;  // held only to replace or clone the formatter
  std::unique_ptr<spdlog::formatter> _formatter;
  std::atomic<std::uint64_t> _generation{0};
};

}  // namespace vorna::server
