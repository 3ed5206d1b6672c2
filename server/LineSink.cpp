/*
 * Formats each message with a formatter private to the calling thread, then writes the bytes to
 * the descriptor. The sink's own formatter is only a template: replacing it raises the generation,
 * and each thread clones afresh at its next line.
 */
#include "LineSink.h"

#include <spdlog/pattern_formatter.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vorna::server {

namespace {

// Starts at 1 so that a new ThreadCopy, whose sink is 0, matches no sink.
std::atomic<std::uint64_t> nextSinkId{1};

struct ThreadCopy {
  std::uint64_t sink = 0;
  std::uint64_t generation = 0;
  std::unique_ptr<spdlog::formatter> formatter;
};

// A failed fstat counts as not regular, which selects the locked path.
bool IsRegularFile(int fd) {
  struct stat status {};
  return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

LineSink::LineSink(int fd)
    : _fd(fd),
      _writesNeedLock(!IsRegularFile(fd)),
      _id(nextSinkId.fetch_add(1)),
      _formatter(std::make_unique<spdlog::pattern_formatter>()) {}

void LineSink::set_pattern(const std::string& pattern) {
  set_formatter(std::make_unique<spdlog::pattern_formatter>(pattern));
}

void LineSink::set_formatter(std::unique_ptr<spdlog::formatter> formatter) {
  std::lock_guard lock(_mutex);
  _formatter = std::move(formatter);
  _generation.fetch_add(1);
}

spdlog::formatter& LineSink::ThreadFormatter() {
  thread_local ThreadCopy copy;
  const std::uint64_t generation = _generation.load();
  if (copy.sink != _id || copy.generation != generation || !copy.formatter) {
    std::lock_guard lock(_mutex);
    copy.formatter = _formatter->clone();
    copy.sink = _id;
    // Read again under the mutex: the generation may have moved since the check, and must match
    // the formatter just cloned.
    copy.generation = _generation.load();
  }
  return *copy.formatter;
}

void LineSink::log(const spdlog::details::log_msg& msg) {
  spdlog::memory_buf_t line;
  ThreadFormatter().format(msg, line);
  std::unique_lock<std::mutex> lock(_writeMutex, std::defer_lock);
  if (_writesNeedLock) lock.lock();
  const char* data = line.data();
  std::size_t left = line.size();
  // A write may take 60 of 100 bytes; the loop sends the other 40, under the same lock if one is
  // held.
  while (left > 0) {
    const ssize_t written = ::write(_fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;  // nowhere left to report it
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
}

}  // namespace vorna::server
