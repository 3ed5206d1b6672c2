#pragma once

#include <sys/types.h>

#include <string>

namespace vorna::server::test {

// A throwaway redis-server on a free loopback port, its data in a temporary folder, with a parent-death
// signal so a crashed test binary leaves none behind. Shared() is the run's one instance: the server
// named by VORNA_TEST_REDIS ("HOST:PORT", set by scripts/test) when there is one, else one started here.
class RedisInstance {
 public:
  static RedisInstance& Shared();

  // A private instance (for tests that kill it); `appendOnly` turns on the append-only file with
  // appendfsync everysec, the persistence docs/server.md recommends.
  explicit RedisInstance(bool appendOnly = false);
  ~RedisInstance();
  RedisInstance(const RedisInstance&) = delete;
  RedisInstance& operator=(const RedisInstance&) = delete;

  // "redis://127.0.0.1:PORT", as the server's --rank-index value.
  std::string Address() const;
  // SIGKILL, then a new process on the same port and folder (it reads back what it had persisted).
  void KillAndRestart();
  // SIGKILL alone; Restart brings it back as KillAndRestart does.
  void Kill();
  void Restart();

 private:
  struct External {};
  RedisInstance(External, std::string host, int port);
  void Start();
  void Stop();

  std::string _dir;
  std::string _host = "127.0.0.1";
  int _port = 0;
  bool _appendOnly = false;
  pid_t _pid = -1;
};

}  // namespace vorna::server::test
