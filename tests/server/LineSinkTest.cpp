/*
 * Checks that a log sink writing to a file descriptor keeps lines whole when many threads log at
 * once. Each test puts the sink behind a spdlog logger, logs from several threads, joins them, and
 * reads the output back from a file or a pipe. The tests also cover the order of each thread's
 * lines and a change of pattern between lines.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spdlog/logger.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "LineSink.h"
#include "TempDir.h"

namespace vorna::server::test {
namespace {

// A log file opened as a shell's `>` opens the server's standard output: not for appending.
struct LogFile {
  // Initialisers run in the order of declaration, so the directory must come before the path, and
  // the path before the descriptor.
  TempDir dir;
  std::string path = dir.Path() + "/log";
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ~LogFile() {
    if (fd >= 0) ::close(fd);
  }
};

// The logger holds the only lasting reference to its sink, while closing the descriptor is left to
// the tests.
std::shared_ptr<spdlog::logger> LoggerOn(int fd, const std::string& pattern) {
  auto logger = std::make_shared<spdlog::logger>("lines", std::make_shared<LineSink>(fd));
  logger->set_pattern(pattern);
  return logger;
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(LineSinkTest, LinesFromManyThreadsArriveWholeAndInEachThreadsOrder) {
  LogFile file;
  ASSERT_GE(file.fd, 0);
  {
    const auto logger = LoggerOn(file.fd, "[%l] %v");
    constexpr int kThreads = 8;
    constexpr int kLines = 1000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&logger, t] {
        // Long enough that a line split by another thread's write would show.
        const std::string padding(200, static_cast<char>('a' + t));
        for (int i = 0; i < kLines; ++i) logger->info("thread {0} line {1} {2} end", t, i, padding);
      });
    }
    for (auto& thread : threads) thread.join();

    // The logger still exists and the test has not flushed it, so the lines must have reached the
    // file by themselves.
    const std::vector<std::string> lines = ReadLines(file.path);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
    const std::regex shape(R"(\[info\] thread (\d) line (\d+) ([a-h])+ end)");
    std::map<int, int> next;
    for (const std::string& line : lines) {
      std::smatch match;
      ASSERT_TRUE(std::regex_match(line, match, shape)) << line.substr(0, 80);
      const int thread = std::stoi(match[1]);
      // The pattern above accepts any mix of the letters a to h. This demands 200 of the thread's
      // own letter, starting 204 characters from the end: the padding and then " end".
      EXPECT_EQ(line.find(std::string(200, static_cast<char>('a' + thread))), line.size() - 204);
      // A missing map entry starts at 0, so each thread's lines must count up from 0, however the
      // threads interleave.
      EXPECT_EQ(std::stoi(match[2]), next[thread]++);
    }
  }
}

TEST(LineSinkTest, LinesLongerThanAPipeTakesAtOnceArriveWhole) {
  // journald takes the server's output through a pipe-like descriptor, which keeps only writes of up
  // to PIPE_BUF whole; an access line with a long path is several times that.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  std::string received;
  // Must read while the others write: the output is far more than a pipe holds, and the writers
  // would block for good.
  std::thread reader([&received, in = ends[0]] {
    char chunk[4096];
    // Read returns 0 once the write end is closed and the pipe is empty, which ends the loop.
    for (ssize_t n; (n = ::read(in, chunk, sizeof chunk)) > 0;)
      received.append(chunk, static_cast<std::size_t>(n));
  });
  constexpr int kThreads = 4;
  constexpr int kLines = 100;
  constexpr std::size_t kLength = 5 * PIPE_BUF;
  {
    const auto logger = LoggerOn(ends[1], "%v");
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&logger, t] {
        const std::string body(kLength, static_cast<char>('a' + t));
        for (int i = 0; i < kLines; ++i) logger->info("{0}", body);
      });
    }
    for (auto& thread : threads) thread.join();
  }
  ::close(ends[1]);
  // The write end has to be closed before this, or the reader would never see the end and the join
  // would hang.
  reader.join();
  ::close(ends[0]);

  std::istringstream lines(received);
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    ASSERT_EQ(line.size(), kLength) << "line " << count;
    // Each thread writes a single letter, so a second letter in a line means that two writes were
    // mixed.
    ASSERT_EQ(line.find_first_not_of(line.front()), std::string::npos) << "line " << count << " is mixed";
  }
  EXPECT_EQ(count, kThreads * kLines);
}

TEST(LineSinkTest, ANewPatternReachesThreadsThatLoggedBefore) {
  LogFile file;
  ASSERT_GE(file.fd, 0);
  {
    const auto logger = LoggerOn(file.fd, "old %v");
    logger->info("one");
    // Joined at once, so the order of the four lines is fixed.
    std::thread([&logger] { logger->info("two"); }).join();
    logger->set_pattern("new %v");
    // Comes from the same thread as "one", so a formatter kept from that first call would show up
    // as "old three".
    logger->info("three");
    std::thread([&logger] { logger->info("four"); }).join();
  }
  EXPECT_EQ(ReadLines(file.path), (std::vector<std::string>{"old one", "old two", "new three", "new four"}));
}

}  // namespace
}  // namespace vorna::server::test
