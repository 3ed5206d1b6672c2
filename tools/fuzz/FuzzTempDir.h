#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace vorna::fuzz {

// A fresh folder under the temporary directory (TMPDIR), removed with its contents when the object goes.
// Each fuzzing process makes its own, so parallel jobs never share files.
class FuzzTempDir {
 public:
  explicit FuzzTempDir(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    _path = name.data();
  }
  ~FuzzTempDir() {
    std::error_code ec;
    std::filesystem::remove_all(_path, ec);
  }
  FuzzTempDir(const FuzzTempDir&) = delete;
  FuzzTempDir& operator=(const FuzzTempDir&) = delete;

  const std::filesystem::path& path() const { return _path; }

 private:
  std::filesystem::path _path;
};

}  // namespace vorna::fuzz
