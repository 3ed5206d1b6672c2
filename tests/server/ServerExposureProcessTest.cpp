// The executable under attack: memory under huge bodies, exit on SIGTERM while clients dawdle, and
// /health while its PostgreSQL goes away and comes back.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "ChildServer.h"
#include "PostgresCluster.h"
#include "RawConnection.h"
#include "RunningServer.h"
#include "StorageBackends.h"

namespace vorna::server::test {
namespace {

using namespace std::chrono_literals;

// Peak resident memory of a process in KiB (VmHWM), or -1.
long PeakRssKib(pid_t pid) {
  // If the process is gone the file does not open, the loop is not entered and the result is -1.
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (status >> key) {
    long value = 0;
    if (key == "VmHWM:" && status >> value) return value;
    // Drops the rest of the line so that the next word read is a label again and not a value.
    status.ignore(4096, '\n');
  }
  return -1;
}

// Streams a chunked body of up to `totalBytes` in 64 KiB chunks until the server answers or hangs
// up; returns the reply.
std::string SendChunkedBody(int port, const char* contentType, std::size_t totalBytes) {
  RawConnection connection(port);
  std::string head = "POST /CommitRecord HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n";
  if (contentType) head += std::string("Content-Type: ") + contentType + "\r\n";
  connection.Send(head + "\r\n");
  // Chunk sizes are written in hexadecimal: 10000 is 65536 bytes. The closing zero-size chunk is
  // not sent, so the request stays unfinished and a reply has to come before the body's end.
  const std::string chunk = "10000\r\n" + std::string(65536, 'a') + "\r\n";
  for (std::size_t sent = 0; sent < totalBytes; sent += 65536) {
    // Looks for an early reply without waiting. When sending fails, ReadAll below still collects
    // whatever the server had answered.
    if (connection.Readable(0ms) || !connection.Send(chunk)) break;
  }
  return connection.ReadAll(3s);
}

TEST(ServerExposureProcessTest, ChunkedBodiesOf300MbOfEveryTypeLeaveMemoryFlat) {
  TempDir dir;
  ChildServer server({"--db", "sqlite:" + dir.Path() + "/board.db", "--rate-limit", "0"},
                     dir.Path() + "/server.log");
  httplib::Client client("127.0.0.1", server.Port());
  // One answered request before the baseline keeps start-up memory out of the difference measured
  // below.
  ASSERT_TRUE(client.Get("/health"));
  const long before = PeakRssKib(server.Pid());
  ASSERT_GT(before, 0);

  // The null entry stands for a request without a Content-Type header.
  const char* types[] = {"application/x-www-form-urlencoded", "application/json", "application/octet-stream",
                         "multipart/form-data; boundary=x", nullptr};
  // Sized before the threads start, and each thread writes only its own element, so no lock is
  // needed.
  std::vector<std::string> replies(std::size(types));
  std::vector<std::thread> senders;
  for (std::size_t i = 0; i < std::size(types); ++i) {
    senders.emplace_back([&, i] { replies[i] = SendChunkedBody(server.Port(), types[i], 300u << 20); });
  }
  for (auto& sender : senders) sender.join();
  for (std::size_t i = 0; i < std::size(types); ++i) {
    EXPECT_EQ(RawConnection::Status(replies[i]), 413)
        << (types[i] ? types[i] : "no type") << ": " << replies[i];
  }
  const long after = PeakRssKib(server.Pid());
  // The limit is 64 MiB, while the five senders offer up to 300 MiB each. As the figure is a peak,
  // a body that was buffered and freed again would still show.
  EXPECT_LT(after - before, 64 * 1024) << "peak RSS went from " << before << " KiB to " << after << " KiB";
  auto res = client.Get("/health");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
}

// A file far larger than the server should hold goes out in pieces: to clients that read it all at
// once and to clients that do not read at all, the server's memory stays where it was. The file is
// sparse, so it costs no disk.
TEST(ServerExposureProcessTest, AFileOf256MbLeavesMemoryFlatForReadersAndStalledClients) {
  TempDir dir;
  const std::string web = dir.Path() + "/web";
  std::filesystem::create_directories(web);
  std::ofstream(web + "/index.html") << "<!doctype html>";
  constexpr std::uint64_t kSize = 256u << 20;
  std::ofstream(web + "/big.data").close();
  std::filesystem::resize_file(web + "/big.data", kSize);
  // AddressSanitizer keeps freed blocks in a quarantine of up to 256 MB before it reuses them, and each
  // piece of a file sent frees a little: with a small quarantine the peak shows what the server holds.
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  const std::string inherited = sanitizer ? sanitizer : "";
  setenv("ASAN_OPTIONS", (inherited + (inherited.empty() ? "" : ":") + "quarantine_size_mb=4").c_str(), 1);
  ChildServer server({"--db", "sqlite:" + dir.Path() + "/board.db", "--rate-limit", "0", "--web-root", web},
                     dir.Path() + "/server.log");
  if (sanitizer) {
    setenv("ASAN_OPTIONS", inherited.c_str(), 1);
  } else {
    unsetenv("ASAN_OPTIONS");
  }
  ASSERT_EQ(
      RawConnection::Exchange(server.Port(), "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n").status,
      200);
  const long before = PeakRssKib(server.Pid());
  ASSERT_GT(before, 0);

  std::vector<std::unique_ptr<RawConnection>> stalled;
  for (int i = 0; i < 4; ++i) {
    stalled.push_back(std::make_unique<RawConnection>(server.Port()));
    ASSERT_TRUE(stalled.back()->Send("GET /big.data HTTP/1.1\r\nHost: x\r\n\r\n"));
  }
  std::uint64_t received[3] = {};
  std::vector<std::thread> readers;
  for (auto& bytes : received) {
    readers.emplace_back([&server, &bytes] {
      RawConnection connection(server.Port());
      connection.Send("GET /big.data HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
      bytes = connection.Drain(5s).bytes;
    });
  }
  for (auto& reader : readers) reader.join();
  for (const std::uint64_t bytes : received) {
    EXPECT_GT(bytes, kSize) << "the head and the whole file";
    EXPECT_LT(bytes, kSize + 1024);
  }
  const long after = PeakRssKib(server.Pid());
  EXPECT_LT(after - before, 64 * 1024) << "peak RSS went from " << before << " KiB to " << after << " KiB";
}

TEST(ServerExposureProcessTest, SigtermUnderSlowClientsExitsWithinTwoSeconds) {
  TempDir dir;
  const std::string db = "sqlite:" + dir.Path() + "/board.db";
  // The 64 silent or unfinished clients far outnumber the threads, so shutdown cannot depend on
  // each of them finishing.
  ChildServer server({"--db", db, "--threads", "2", "--io-threads", "1"}, dir.Path() + "/server.log");
  std::vector<std::unique_ptr<RawConnection>> clients;
  // The remainder of i by 3 picks the behaviour: 22 clients leave a head open, 21 stop within a
  // body and 21 send nothing. All are held in `clients`, so their connections remain open during
  // Terminate.
  for (int i = 0; i < 64; ++i) {
    clients.push_back(std::make_unique<RawConnection>(server.Port()));
    if (i % 3 == 0)
      clients.back()->Send("POST /CommitRecord HTTP/1.1\r\nHost: x\r\n");  // a head never finished
    if (i % 3 == 1) {
      // A body that stops halfway.
      clients.back()->Send(
          "POST /CommitRecord HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
          "Content-Length: 1000\r\n\r\ngameType=Vorn");
    }
    // The rest say nothing at all.
  }
  // And one kept-alive client idle after an answered commit.
  httplib::Client keptAlive("127.0.0.1", server.Port());
  keptAlive.set_keep_alive(true);
  auto res = keptAlive.Post("/CommitRecord", "gameType=Vornaline&deviceID=d&playerName=Kept&playerScore=5",
                            "application/x-www-form-urlencoded");
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200);
  // Gives the server time to take in the connections and partial requests before the signal
  // arrives.
  std::this_thread::sleep_for(300ms);

  EXPECT_EQ(server.Terminate(2s), 0) << "the server must exit cleanly within 2 s";
  // One history row shows that the answered commit was kept and that no half-sent one was
  // recorded.
  auto storage = OpenLocation(db);
  EXPECT_EQ(storage->HistoryCount("Vornaline"), 1);
}

TEST(ServerExposureProcessTest, HealthFollowsPostgresDownAndBackUp) {
  TempDir dir;
  PostgresCluster& cluster = PostgresCluster::Shared();
  auto storage = OpenLocation(cluster.CreateDatabase());
  ServerOptions options;
  options.rateLimit = 0;
  RunningServer server(options, *storage);
  const auto health = [&] {
    server.steadySeconds = server.steadySeconds + 1;  // a fresh ping every time
    httplib::Client client("127.0.0.1", server.Port());
    // A check that hangs ends as -1 after five seconds instead of blocking the test.
    client.set_read_timeout(5, 0);
    auto res = client.Get("/health");
    return res ? res->status : -1;
  };
  const auto commit = [&](const std::string& device) {
    httplib::Client client("127.0.0.1", server.Port());
    auto res = client.Post("/CommitRecord",
                           "gameType=Vornaline&deviceID=" + device + "&playerName=P&playerScore=1", kForm);
    return res ? res->status : -1;
  };
  EXPECT_EQ(health(), 200);
  EXPECT_EQ(commit("before"), 200);

  cluster.StopServer();
  // Every pooled connection finds out on its own; none may say OK.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(health(), 503) << "check " << i;
  // The server must still answer: a dropped connection would give -1, not 500.
  EXPECT_EQ(commit("during"), 500);

  cluster.StartServer();
  int status = -1;
  // Allows 100 tries with 100 ms between them, so about ten seconds plus the time of the requests
  // themselves.
  for (int i = 0; i < 100 && status != 200; ++i) {
    status = health();
    if (status != 200) std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(status, 200) << "health recovers once the database is back";
  int committed = -1;
  // Health and commits may use different pooled connections, so a few commits may still fail after
  // health is back. The loop stops at the first success.
  for (int i = 0; i < 10 && committed != 200; ++i) committed = commit("after");
  EXPECT_EQ(committed, 200);
  // The two rows are "before" and "after". A third would mean that a commit answered with an error
  // had been stored.
  EXPECT_EQ(storage->HistoryCount("Vornaline"), 2);
}

}  // namespace
}  // namespace vorna::server::test
