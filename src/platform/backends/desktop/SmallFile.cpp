#include "platform/backends/desktop/SmallFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace vorna {

namespace {

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "folder";
  if (S_ISCHR(mode)) return "character device";
  if (S_ISBLK(mode)) return "block device";
  if (S_ISFIFO(mode)) return "FIFO";
  if (S_ISSOCK(mode)) return "socket";
  if (S_ISLNK(mode)) return "symbolic link";
  return "special file";
}

std::string SizeText(std::size_t bytes) {
  return bytes % (1 << 20) == 0 ? fmt::format("{0} MiB", bytes >> 20) : fmt::format("{0} bytes", bytes);
}

}  // namespace

SmallFile SmallFile::Read(const std::filesystem::path& path, std::size_t maxBytes,
                          const std::function<void(int fd, const struct stat& info)>& opened) {
  SmallFile out;
  auto unreadable = [&out](std::string why) {
    out.state = State::Unreadable;
    out.problem = std::move(why);
    return out;
  };
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer for ever. It changes
  // nothing for a regular file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    const int error = errno;
    struct stat info {};
    if (error == ENOENT || error == ENOTDIR) {
      // Nothing there is a first run; a link that leads nowhere is something the player made.
      if (::lstat(path.c_str(), &info) != 0) return out;
      return unreadable(S_ISLNK(info.st_mode) ? "a symbolic link to nothing" : std::strerror(error));
    }
    // A socket cannot be opened at all (ENXIO): say what it is rather than what open() said.
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
      return unreadable(fmt::format("not a regular file but a {0}", KindOf(info.st_mode)));
    return unreadable(fmt::format("opening: {0}", std::strerror(error)));
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};

  struct stat info {};
  if (::fstat(fd, &info) != 0) return unreadable(fmt::format("checking: {0}", std::strerror(errno)));
  if (!S_ISREG(info.st_mode))
    return unreadable(fmt::format("not a regular file but a {0}", KindOf(info.st_mode)));
  if (info.st_size < 0 || static_cast<std::size_t>(info.st_size) > maxBytes)
    return unreadable(fmt::format("{0} bytes, more than the {1} such a file may have",
                                  static_cast<long long>(info.st_size), SizeText(maxBytes)));
  if (opened) opened(fd, info);

  // Reading on past the cap tells a file that grew since fstat from one that is just full.
  std::string text;
  text.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[8192];
  while (text.size() <= maxBytes) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return unreadable(fmt::format("reading: {0}", std::strerror(errno)));
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  if (text.size() > maxBytes)
    return unreadable(fmt::format("grew past the {0} such a file may have", SizeText(maxBytes)));
  out.state = State::Read;
  out.text = std::move(text);
  return out;
}

bool SmallFile::WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace vorna
