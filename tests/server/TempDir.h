#pragma once

#include <string>

namespace vorna::server::test {

// A temporary folder removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return _path; }

 private:
  std::string _path;
};

}  // namespace vorna::server::test
