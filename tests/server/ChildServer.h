#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace vorna::server::test {

// The real vornaline-leaderboard executable as a child process, its output going to a file.
class ChildServer {
 public:
  // Starts the server with `args` (plus "--listen 127.0.0.1:0", or `listen`: a loopback address of
  // either family) and waits for its listening line in `logPath`.
  ChildServer(const std::vector<std::string>& args, const std::string& logPath,
              const std::string& listen = "127.0.0.1:0");
  ~ChildServer();
  ChildServer(const ChildServer&) = delete;
  ChildServer& operator=(const ChildServer&) = delete;

  int Port() const { return _port; }
  pid_t Pid() const { return _pid; }
  // SIGTERM, then waits up to `within`: the exit status, or -1 if it had to be killed.
  int Terminate(std::chrono::milliseconds within);
  // SIGKILL and reap: the process gets no chance to flush or clean up anything.
  void KillHard();

  // Runs the executable to completion with `args`; returns its exit code and what it wrote.
  struct Outcome {
    int exitCode = -1;
    std::string stdoutText;
    std::string stderrText;
  };
  static Outcome RunToExit(const std::vector<std::string>& args, const std::string& folder);

 private:
  pid_t _pid = -1;
  int _port = 0;
};

}  // namespace vorna::server::test
