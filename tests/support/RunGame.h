#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace vorna::test {

struct RunResult {
  int code;
  std::string output;
};

// Runs the real program with its output (stdout and stderr) captured. With `wholeCommand` the
// text is the shell command itself (to set the environment first).
inline RunResult RunGame(const std::string& args, bool wholeCommand = false) {
  std::string cmd = (wholeCommand ? args : std::string(VORNA_BINARY_DIR) + "/vornaline " + args) + " 2>&1";
  RunResult r{-1, {}};
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) r.output.append(buf, n);
  int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

}  // namespace vorna::test
