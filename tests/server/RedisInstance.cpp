/*
 * Runs a redis-server child process for the tests and owns both the process and its temporary
 * folder. Start forks, executes the server and returns only once it answers a PING, so callers can
 * connect straight away. Kill ends the process but keeps folder and port, which lets a later Start
 * find the persisted data; Stop also deletes the folder. An instance that wraps an external server
 * has neither pid nor folder, so Stop does nothing to it.
 */
#include "RedisInstance.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <hiredis/hiredis.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include <fmt/format.h>

namespace vorna::server::test {

namespace {

int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // The port in addr is still 0, so the kernel picks a free one and getsockname reads it back.
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (fd >= 0) close(fd);
    throw std::runtime_error("no free port");
  }
  close(fd);
  return ntohs(addr.sin_port);
}

bool Answers(const std::string& host, int port) {
  const timeval timeout{1, 0};
  redisContext* context = redisConnectWithTimeout(host.c_str(), port, timeout);
  bool ok = false;
  if (context && !context->err) {
    auto* reply = static_cast<redisReply*>(redisCommand(context, "PING"));
    // Only a status reply counts. An error reply, such as the one Redis gives while loading its
    // data, keeps Start waiting.
    ok = reply && reply->type == REDIS_REPLY_STATUS;
    if (reply) freeReplyObject(reply);
  }
  if (context) redisFree(context);
  return ok;
}

}  // namespace

RedisInstance& RedisInstance::Shared() {
  static std::unique_ptr<RedisInstance> shared = [] {
    const char* external = std::getenv("VORNA_TEST_REDIS");
    if (external && *external) {
      const std::string text = external;
      const std::size_t colon = text.rfind(':');
      if (colon != std::string::npos) {
        return std::unique_ptr<RedisInstance>(
            new RedisInstance(External{}, text.substr(0, colon), std::stoi(text.substr(colon + 1))));
      }
    }
    return std::make_unique<RedisInstance>();
  }();
  return *shared;
}

RedisInstance::RedisInstance(External, std::string host, int port) : _host(std::move(host)), _port(port) {}

RedisInstance::RedisInstance(bool appendOnly) : _appendOnly(appendOnly) {
  char pattern[] = "/tmp/vorna-redistest-XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  _dir = pattern;
  _port = FreePort();
  try {
    // The destructor does not run when a constructor throws, so a failed start has to remove the
    // child and the folder itself.
    Start();
  } catch (...) {
    Stop();
    throw;
  }
}

RedisInstance::~RedisInstance() {
  Stop();
}

std::string RedisInstance::Address() const {
  return fmt::format("redis://{0}:{1}", _host, _port);
}

void RedisInstance::Start() {
  std::vector<std::string> argv = {"/usr/bin/redis-server",
                                   "--port",
                                   std::to_string(_port),
                                   "--bind",
                                   "127.0.0.1",
                                   "--dir",
                                   _dir,
                                   "--save",
                                   "",
                                   "--daemonize",
                                   "no",
                                   "--logfile",
                                   _dir + "/redis.log"};
  if (_appendOnly) {
    for (const char* arg : {"--appendonly", "yes", "--appendfsync", "everysec"}) argv.push_back(arg);
  } else {
    for (const char* arg : {"--appendonly", "no"}) argv.push_back(arg);
  }
  // execv wants a null-terminated array of mutable pointers. These point into argv's strings, so
  // argv must not change from here on.
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  const pid_t parent = getpid();
  _pid = fork();
  if (_pid < 0) throw std::runtime_error("fork failed");
  if (_pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Had the parent died before prctl took effect, no signal would ever come; a changed parent
    // pid reveals that case.
    if (getppid() != parent) _exit(125);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    execv(args[0], args.data());
    // Reached only if execv fails. _exit skips the exit handlers and stream buffers copied from
    // the test binary.
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!Answers(_host, _port)) {
    int status = 0;
    // The child has been reaped here, so its pid may be reused; resetting _pid keeps Stop from
    // signalling a stranger.
    if (waitpid(_pid, &status, WNOHANG) == _pid) {
      _pid = -1;
      throw std::runtime_error("redis-server exited during start-up; see " + _dir + "/redis.log");
    }
    if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("redis-server did not start");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void RedisInstance::KillAndRestart() {
  Kill();
  Start();
}

void RedisInstance::Kill() {
  if (_pid > 0) {
    kill(_pid, SIGKILL);
    int status = 0;
    // Waiting until the process is gone also means its listening socket is closed before Start
    // binds the same port.
    waitpid(_pid, &status, 0);
    _pid = -1;
  }
}

// Call it after Kill: Start overwrites _pid, and a child still running would be lost track of.
void RedisInstance::Restart() {
  Start();
}

void RedisInstance::Stop() {
  if (_pid > 0) {
    kill(_pid, SIGKILL);
    int status = 0;
    waitpid(_pid, &status, 0);
    _pid = -1;
  }
  if (!_dir.empty()) {
    std::error_code ignored;
    // The error_code overload does not throw on a failed removal, which matters because the
    // destructor calls this.
    std::filesystem::remove_all(_dir, ignored);
    _dir.clear();
  }
}

}  // namespace vorna::server::test
