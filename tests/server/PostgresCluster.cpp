/*
 * Builds a private PostgreSQL cluster under /tmp with initdb, runs its server as a child process
 * and hands out fresh databases on it. The constructor does the one-time work in order: check the
 * binaries, sweep old folders, make the folder, run initdb, pick a port, start the server.
 * StartServer and StopServer can then be called in turns on the same data folder, with _postmaster
 * above zero meaning that a child is there to signal and reap. The folder path and port together
 * name the unix socket, so CreateDatabase and the start-up wait build their connection strings
 * from both.
 */
#include "PostgresCluster.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include <fmt/format.h>

namespace vorna::server::test {

namespace {

// An empty variable counts as unset, so the default folder is used then too.
std::string BinDir() {
  const char* fromEnv = std::getenv("VORNA_PG_BINDIR");
  if (fromEnv && *fromEnv) return fromEnv;
  return "/usr/lib/postgresql/15/bin";
}

// Binding to port 0 makes the kernel choose an unused port, which getsockname then reads back. The
// server is started with an empty listen_addresses, so the number just becomes part of its
// socket's file name.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (fd >= 0) close(fd);
    throw std::runtime_error("no free port");
  }
  close(fd);
  return ntohs(addr.sin_port);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// While switchUser is false, uid and gid are not used and the child keeps the caller's identity.
struct Account {
  bool switchUser = false;
  uid_t uid = 0;
  gid_t gid = 0;
};

// PostgreSQL refuses to run as root, so a root caller needs another account to run the server;
// without a postgres user this throws before a folder is made.
Account PostgresAccount() {
  Account account;
  if (geteuid() != 0) return account;  // an ordinary user runs the cluster as itself
  const passwd* pw = getpwnam("postgres");
  if (!pw) throw std::runtime_error("running as root but there is no postgres user");
  account.switchUser = true;
  account.uid = pw->pw_uid;
  account.gid = pw->pw_gid;
  return account;
}

// Starts `argv` with output appended to `logPath`, as the postgres account when running as root.
// With `dieWithParent` the child gets SIGQUIT (PostgreSQL's immediate shutdown) if this process dies.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& logPath, const Account& account,
            bool dieWithParent) {
  // The pointers refer to the strings inside argv, which must outlive the execv call. The closing
  // nullptr marks the end of the list for execv.
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Opened before the user switch, so a log that root created during initdb stays writable for
    // the server. O_APPEND keeps the earlier output when the server is started again.
    const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (log >= 0) {
      dup2(log, STDOUT_FILENO);
      dup2(log, STDERR_FILENO);
      close(log);
    }
    if (account.switchUser) {
      // The order matters: after setuid the process no longer has the right to change its groups.
      // A failure ends the child rather than letting it go on as root.
      if (setgroups(0, nullptr) != 0 || setgid(account.gid) != 0 || setuid(account.uid) != 0) _exit(126);
    }
    // Set after the user switch, which would clear it.
    if (dieWithParent) {
      prctl(PR_SET_PDEATHSIG, SIGQUIT);
      // The parent may have died between fork and prctl, in which case no signal would ever come;
      // a changed parent id reveals that.
      if (getppid() != parent) _exit(125);
    }
    execv(args[0], args.data());
    // Reached when execv fails. _exit skips the exit handlers and stream buffers that the child
    // copied from the test process.
    _exit(127);
  }
  return pid;
}

// Folders left by a test binary that crashed: its postmaster died with it (parent-death signal), so
// only the files remain. Young folders may belong to a run that is still starting up.
void RemoveAbandonedClusters() {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/tmp", ec)) {
    // rfind with position 0 is a prefix test, so other entries in /tmp are left alone.
    if (entry.path().filename().string().rfind("vorna-pgtest-", 0) != 0) continue;
    const auto age = fs::file_time_type::clock::now() - fs::last_write_time(entry.path(), ec);
    // An entry whose time cannot be read, perhaps because another run has just removed it, is
    // skipped as well.
    if (ec || age < std::chrono::minutes(10)) continue;
    std::ifstream pidFile(entry.path() / "data" / "postmaster.pid");
    pid_t pid = 0;
    // The first line of postmaster.pid is the server's process id, and signal 0 checks that the
    // process exists without disturbing it. A folder with no readable pid file counts as
    // abandoned.
    if (pidFile >> pid && pid > 0 && kill(pid, 0) == 0) continue;
    fs::remove_all(entry.path(), ec);
  }
}

}  // namespace

PostgresCluster& PostgresCluster::Shared() {
  // The constructor is private, so make_unique could not call it. If it throws, the static stays
  // uninitialised and the next call tries again.
  static std::unique_ptr<PostgresCluster> cluster(new PostgresCluster());
  return *cluster;
}

PostgresCluster::PostgresCluster() {
  const std::string bin = BinDir();
  // Checked first, so a missing installation is reported by name before anything is created on
  // disk.
  for (const char* tool : {"initdb", "postgres"}) {
    if (access((bin + "/" + tool).c_str(), X_OK) != 0) {
      throw std::runtime_error(fmt::format("PostgreSQL binary {0}/{1} not found", bin, tool));
    }
  }
  const Account account = PostgresAccount();
  RemoveAbandonedClusters();
  char pattern[] = "/tmp/vorna-pgtest-XXXXXX";
  // mkdtemp replaces the X characters in place, so pattern holds the real path afterwards. The
  // folder is open to its owner alone, hence the chown below when another account has to work in
  // it.
  if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  _dir = pattern;
  try {
    if (account.switchUser && chown(_dir.c_str(), account.uid, account.gid) != 0) {
      throw std::runtime_error("cannot hand the cluster folder to postgres");
    }
    const std::string log = _dir + "/server.log";
    // initdb is a one-shot tool; as root it goes through runuser like any admin would run it.
    std::vector<std::string> initdb = {bin + "/initdb", "-D", _dir + "/data", "-U",          "postgres", "-A",
                                       "trust",         "-E", "UTF8",         "--no-locale", "--no-sync"};
    if (account.switchUser) initdb.insert(initdb.begin(), {"/usr/sbin/runuser", "-u", "postgres", "--"});
    // An empty Account is passed because runuser already does the switch; it needs to start as
    // root for that.
    const pid_t init = Spawn(initdb, log, Account{}, false);
    int status = 0;
    waitpid(init, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      throw std::runtime_error("initdb failed:\n" + ReadFile(log));
    }

    _port = FreePort();
    StartServer();
  } catch (...) {
    // The destructor does not run for an object whose constructor threw, so the server and folder
    // have to be cleared away here. The error texts have already copied the log by then.
    Stop();
    throw;
  }
}

void PostgresCluster::StartServer() {
  // A second call while the server is up does nothing, so no two servers compete for one data
  // folder.
  if (_postmaster > 0) return;
  const std::string bin = BinDir();
  const Account account = PostgresAccount();
  const std::string log = _dir + "/server.log";
  // The postmaster is started directly (not through runuser) so that its parent-death signal points at
  // this process: runuser would stay in between and the signal would not reach the server.
  _postmaster = Spawn({bin + "/postgres", "-D", _dir + "/data", "-k", _dir, "-p", std::to_string(_port), "-c",
                       "listen_addresses=", "-c", "fsync=off", "-c", "max_connections=200"},
                      log, account, true);

  const std::string conninfo = fmt::format("host={0} port={1} dbname=postgres user=postgres", _dir, _port);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // PQping reports OK once the server accepts connections, so on return a client can connect at
  // once. The loop asks about every 50 ms, for up to 30 seconds.
  while (PQping(conninfo.c_str()) != PQPING_OK) {
    int exited = 0;
    if (waitpid(_postmaster, &exited, WNOHANG) == _postmaster) {
      // waitpid has reaped the child, so its id may be reused by the system. Forgetting it keeps
      // StopServer from signalling a stranger. On the timeout below the id is kept, as that child
      // still has to be stopped.
      _postmaster = -1;
      throw std::runtime_error("postgres exited during start-up:\n" + ReadFile(log));
    }
    if (std::chrono::steady_clock::now() > deadline)
      throw std::runtime_error("postgres did not start:\n" + ReadFile(log));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

void PostgresCluster::StopServer() {
  if (_postmaster <= 0) return;
  kill(_postmaster, SIGINT);  // fast shutdown: sessions are cut, as when the database host goes away
  int status = 0;
  // Waiting for the exit means the data folder is free before it is started again or deleted.
  waitpid(_postmaster, &status, 0);
  _postmaster = -1;
}

PostgresCluster::~PostgresCluster() {
  Stop();
}

// The server goes first, since it still writes to the folder while shutting down. Clearing _dir
// makes a repeated call harmless.
void PostgresCluster::Stop() {
  StopServer();
  if (!_dir.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(_dir, ignored);
    _dir.clear();
  }
}

std::string PostgresCluster::CreateDatabase() {
  // Counting up before the attempt means a failed name is not tried again; the first database is
  // vorna_test_1. The name holds just letters, digits and underscores, so it needs no quoting in
  // the SQL below.
  const std::string name = fmt::format("vorna_test_{0}", ++_databases);
  const std::string conninfo = fmt::format("host={0} port={1} dbname=postgres user=postgres", _dir, _port);
  PGconn* conn = PQconnectdb(conninfo.c_str());
  if (PQstatus(conn) != CONNECTION_OK) {
    // The message belongs to the connection, so it is copied before PQfinish releases it.
    const std::string message = PQerrorMessage(conn);
    PQfinish(conn);
    throw std::runtime_error("cannot reach the test cluster: " + message);
  }
  PGresult* res = PQexec(conn, ("CREATE DATABASE " + name).c_str());
  const bool ok = PQresultStatus(res) == PGRES_COMMAND_OK;
  const std::string message = PQerrorMessage(conn);
  PQclear(res);
  PQfinish(conn);
  if (!ok) throw std::runtime_error("CREATE DATABASE failed: " + message);
  // The socket folder contains slashes, so it goes into the query part and the URI's host part
  // stays empty. libpq takes a host that begins with a slash as a socket folder.
  return fmt::format("postgresql:///{0}?host={1}&port={2}&user=postgres", name, _dir, _port);
}

}  // namespace vorna::server::test
