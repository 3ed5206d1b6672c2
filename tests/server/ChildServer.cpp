/*
 * Runs the server binary as a child process by fork and exec, with its output sent to files, and
 * learns its port by polling the log for the listening line. A positive _pid means a child that
 * has not been reaped yet; start-up, Terminate and KillHard set it to -1 once they have reaped it,
 * so no later signal can reach a reused pid. RunToExit shares the launch step but blocks until the
 * process ends and keeps no object.
 */
#include "ChildServer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace vorna::server::test {

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

pid_t Launch(const std::vector<std::string>& args, const std::string& outPath, const std::string& errPath) {
  std::vector<std::string> argv = {VORNA_LEADERBOARD_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  // The pointers are collected before the fork because a child forked from a threaded process
  // should not allocate. They point into argv's strings, which must stay unchanged until execv.
  std::vector<char*> raw;
  for (auto& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // _exit skips the exit handlers and stdio buffers copied from the test process, which exit
    // would run and flush a second time.
    if (out < 0 || err < 0) _exit(126);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    // This setting survives execv, so a test run that dies does not leave a server behind.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    execv(raw[0], raw.data());
    _exit(127);
  }
  return pid;
}

}  // namespace

ChildServer::ChildServer(const std::vector<std::string>& args, const std::string& logPath,
                         const std::string& listen) {
  std::vector<std::string> all = args;
  all.insert(all.end(), {"--listen", listen});
  _pid = Launch(all, logPath, logPath + ".err");
  const std::regex listening("listening on (?:127\\.0\\.0\\.1|\\[::1\\]):([0-9]+)");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (_port == 0) {
    std::smatch match;
    const std::string text = ReadFile(logPath);
    if (std::regex_search(text, match, listening)) {
      _port = std::stoi(match[1]);
      break;
    }
    int status = 0;
    if (waitpid(_pid, &status, WNOHANG) == _pid) {
      _pid = -1;
      throw std::runtime_error("server exited during start-up: " + text + ReadFile(logPath + ".err"));
    }
    // The destructor does not run when a constructor throws, so both failure paths have to reap
    // the child themselves.
    if (std::chrono::steady_clock::now() > deadline) {
      KillHard();
      throw std::runtime_error("server did not start: " + text);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

ChildServer::~ChildServer() {
  if (_pid > 0) {
    kill(_pid, SIGTERM);
    int status = 0;
    waitpid(_pid, &status, 0);
  }
}

int ChildServer::Terminate(std::chrono::milliseconds within) {
  if (_pid <= 0) return -1;
  kill(_pid, SIGTERM);
  const auto until = std::chrono::steady_clock::now() + within;
  int status = 0;
  // With WNOHANG, waitpid returns 0 while the child still runs, and its pid once it has been
  // reaped.
  while (waitpid(_pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > until) {
      KillHard();
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  _pid = -1;
  // A child ended by a signal has no exit status, so that also gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ChildServer::KillHard() {
  if (_pid <= 0) return;
  kill(_pid, SIGKILL);
  int status = 0;
  waitpid(_pid, &status, 0);
  _pid = -1;
}

ChildServer::Outcome ChildServer::RunToExit(const std::vector<std::string>& args, const std::string& folder) {
  const std::string out = folder + "/run.out";
  const std::string err = folder + "/run.err";
  const pid_t pid = Launch(args, out, err);
  int status = 0;
  waitpid(pid, &status, 0);
  Outcome outcome;
  outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  outcome.stdoutText = ReadFile(out);
  outcome.stderrText = ReadFile(err);
  return outcome;
}

}  // namespace vorna::server::test
