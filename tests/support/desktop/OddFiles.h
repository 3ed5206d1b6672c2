#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vorna::test {

// Things that can sit where the game expects one of its small files, none of which it may read
// whole, wait on or replace: links to endless devices, a FIFO, a folder, a socket, files of 2 GB
// (one of them starting with good JSON) and a link to nothing.
struct OddFile {
  const char* what;
  // Puts the thing at the path.
  std::function<void(const std::filesystem::path&)> make;
  // Checks (with EXPECTs) that it is there still, as it was made.
  std::function<void(const std::filesystem::path&)> check;
};

// `json` is what the 2 GB file that starts with valid JSON starts with.
std::vector<OddFile> OddFiles(const std::string& json);

}  // namespace vorna::test
