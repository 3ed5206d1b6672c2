/*
 * Makes a uniquely named folder under /tmp and removes it without throwing.
 */
#include "TempDir.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace vorna::server::test {

TempDir::TempDir() {
  // mkdtemp writes the final name over the X's, so this has to be a mutable array.
  char pattern[] = "/tmp/vorna-servertest-XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  _path = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(_path, ignored);
}

}  // namespace vorna::server::test
