#pragma once

#include <sys/types.h>
#include <string>

namespace vorna::server::test {

// A throwaway PostgreSQL cluster for the test run: initdb in a temporary folder, the server listening
// only on a unix socket in that folder. As root it runs as the "postgres" user. The postmaster gets a
// parent-death signal, so even a crashed test binary leaves no server behind; the folder is removed
// when the cluster object goes.
class PostgresCluster {
 public:
  // The one cluster of this process, started on first use; throws std::runtime_error if it cannot start.
  static PostgresCluster& Shared();

  ~PostgresCluster();
  PostgresCluster(const PostgresCluster&) = delete;
  PostgresCluster& operator=(const PostgresCluster&) = delete;

  // A new empty database; returns its connection URI.
  std::string CreateDatabase();

  // Takes the database server down (fast shutdown) and brings it back on the same socket, with its
  // data; for tests of what clients see meanwhile.
  void StopServer();
  void StartServer();

 private:
  PostgresCluster();
  void Stop();

  std::string _dir;
  int _port = 0;
  pid_t _postmaster = -1;
  int _databases = 0;
};

}  // namespace vorna::server::test
