#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace vorna {

// The player's small files (preferences, the device identifier) are read only when they are what
// they claim to be: a regular file of at most a small size. Whatever else may sit at the path (a
// link to /dev/zero, a FIFO, a folder, a socket, a file gigabytes long) is never read whole and
// never waited on, so the game starts at once whatever is there.
struct SmallFile {
  static constexpr std::size_t kMaxBytes = 1 << 20;

  enum class State { Absent, Read, Unreadable };
  State state = State::Absent;
  std::string text;
  // Why the file cannot be read, for its one log line ("not a regular file but a FIFO").
  std::string problem;

  // Reads `path`. The file is opened without blocking and its type checked on the open descriptor,
  // so nothing can be swapped in between the check and the read. `opened` sees the descriptor of a
  // regular file before it is read (to fix its rights, say).
  static SmallFile Read(const std::filesystem::path& path, std::size_t maxBytes = kMaxBytes,
                        const std::function<void(int fd, const struct stat& info)>& opened = {});

  // Writes the whole text to `fd`, across short writes and interrupted calls; false on an error
  // (errno says which).
  static bool WriteAll(int fd, std::string_view text);
};

}  // namespace vorna
