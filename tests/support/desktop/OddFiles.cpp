/*
 * Supplies pairs of functions: one puts an unusual filesystem entry at a path, the other tests
 * later that the entry is still there with its type and, where it has any, its content or target.
 * The checks don't open the links, the FIFO or the socket, and read just the start of the 2 GB
 * files, so they neither block nor run on. ASSERT macros return from the helper or lambda they
 * stand in, not from its caller.
 */
#include "support/desktop/OddFiles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace fs = std::filesystem;

namespace vorna::test {

namespace {

// Shifted as off_t because 2 << 30 does not fit a 32-bit int.
constexpr off_t kTwoGiB = off_t{2} << 30;

// lstat does not follow links, so a link to /dev/zero reports S_IFLNK and not a character device.
// A missing entry gives 0, which equals none of the types checked.
mode_t TypeAt(const fs::path& p) {
  struct stat info {};
  return ::lstat(p.c_str(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
}

// Holes, not bytes: the file takes no disk space.
void MakeSparse(const fs::path& p, const std::string& head) {
  const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  ASSERT_EQ(::write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
  ASSERT_EQ(::ftruncate(fd, kTwoGiB), 0) << std::strerror(errno);
  ::close(fd);
}

void CheckSparse(const fs::path& p, const std::string& head) {
  EXPECT_EQ(TypeAt(p), S_IFREG);
  std::error_code ec;
  EXPECT_EQ(fs::file_size(p, ec), static_cast<std::uintmax_t>(kTwoGiB));
  const int fd = ::open(p.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // Filled with 0x7f so that the zeros expected after the head can only come from the file. With
  // an empty head, 8 bytes are read and all must be zero.
  std::string start(head.size() + 8, '\x7f');
  EXPECT_EQ(::read(fd, start.data(), start.size()), static_cast<ssize_t>(start.size()));
  ::close(fd);
  EXPECT_EQ(start, head + std::string(8, '\0'));
}

// A socket's address must fit in sun_path (108 bytes), which a test's folder may not: it is bound
// under a short name and moved into place.
void MakeSocket(const fs::path& p) {
  char dir[] = "/tmp/vorna-sockXXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const std::string at = std::string(dir) + "/s";
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, at.c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << std::strerror(errno);
  ::close(fd);
  std::error_code ec;
  // Takes the error code instead of throwing, so the temporary folder is cleaned up before the
  // assertion below. A rename cannot cross filesystems, so it fails if the path is on another one
  // than /tmp.
  fs::rename(at, p, ec);
  ::unlink(at.c_str());
  ::rmdir(dir);
  ASSERT_FALSE(ec) << "cannot move a socket to " << p << ": " << ec.message();
}

}  // namespace

std::vector<OddFile> OddFiles(const std::string& json) {
  // The lambdas keep the bare pointer, so a target must outlive the returned list, as string
  // literals do.
  auto linkTo = [](const char* target) {
    return OddFile{target, [target](const fs::path& p) { fs::create_symlink(target, p); },
                   [target](const fs::path& p) {
                     EXPECT_EQ(TypeAt(p), S_IFLNK);
                     std::error_code ec;
                     EXPECT_EQ(fs::read_symlink(p, ec), fs::path(target));
                   }};
  };
  return {
      linkTo("/dev/zero"),
      linkTo("/dev/urandom"),
      {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0) << std::strerror(errno); },
       [](const fs::path& p) { EXPECT_EQ(TypeAt(p), S_IFIFO); }},
      {"a folder",
       [](const fs::path& p) {
         fs::create_directory(p);
         // A failed open gives -1, which close rejects, so one assertion covers both calls.
         ASSERT_EQ(::close(::open((p / "keep").c_str(), O_WRONLY | O_CREAT, 0600)), 0);
       },
       [](const fs::path& p) {
         EXPECT_EQ(TypeAt(p), S_IFDIR);
         EXPECT_TRUE(fs::exists(p / "keep"));
       }},
      {"a 2 GB sparse file", [](const fs::path& p) { MakeSparse(p, ""); },
       [](const fs::path& p) { CheckSparse(p, ""); }},
      {"a 2 GB file that starts with valid JSON", [json](const fs::path& p) { MakeSparse(p, json); },
       [json](const fs::path& p) { CheckSparse(p, json); }},
      {"a socket", [](const fs::path& p) { MakeSocket(p); },
       [](const fs::path& p) { EXPECT_EQ(TypeAt(p), S_IFSOCK); }},
      {"a link to nothing", [](const fs::path& p) { fs::create_symlink(p.parent_path() / "nowhere", p); },
       [](const fs::path& p) {
         EXPECT_EQ(TypeAt(p), S_IFLNK);
         // Writing through the link would have created its target.
         EXPECT_FALSE(fs::exists(p.parent_path() / "nowhere"));
       }},
  };
}

}  // namespace vorna::test
