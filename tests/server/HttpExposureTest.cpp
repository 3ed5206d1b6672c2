// The server as the open internet meets it: clients that trickle, stall, overfill or pile up.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "AccessLog.h"
#include "HttpFront.h"
#include "RawConnection.h"
#include "RunningServer.h"
#include "SqliteStorage.h"
#include "StorageError.h"
#include "TempDir.h"

namespace vorna::server::test {
namespace {

using namespace std::chrono_literals;

// A complete, valid commit form that tests send as it stands or extend with "&name=value", so a
// rejection comes from what was added around it. It names the game whose HistoryCount the tests
// read to see whether a commit was stored.
const std::string kCommit = "gameType=Vornaline&deviceID=dev-1&playerName=Ann&playerScore=100";

// GET /health on a fresh connection with a 1 s budget for connecting and answering; the status, or
// -1 when it did not answer in time.
int HealthWithinOneSecond(int port) {
  httplib::Client client("127.0.0.1", port);
  client.set_connection_timeout(1, 0);
  client.set_read_timeout(1, 0);
  client.set_write_timeout(1, 0);
  auto res = client.Get("/health");
  // The result converts to false when no response arrived, so a failed connect and a read timeout
  // both become -1, which no HTTP status can equal.
  return res ? res->status : -1;
}

class HttpExposureTest : public ::testing::Test {
 protected:
  // Few threads on purpose: a server that gave each connection a thread would starve at once.
  ServerOptions Small() {
    // The load run sends 480 commits from one address and needs a 200 for each, so no test here
    // may meet a rate limit. Tests that need other values change the returned copy before they
    // start a server.
    ServerOptions options;
    options.rateLimit = 0;
    options.threads = 2;
    options.ioThreads = 1;
    return options;
  }

  // Declared before the storage because the database path is built from it. Members are destroyed
  // in reverse order, so the storage goes first and the directory after it. Each test gets a fresh
  // fixture, which is why the history counts can be compared with absolute numbers.
  TempDir _dir;
  SqliteStorage _storage{_dir.Path() + "/board.db"};
};

TEST_F(HttpExposureTest, HeadsSentOneLineEveryTwoSecondsDelayNobodyAndAreCutAtTenSeconds) {
  RunningServer server(Small(), _storage);
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < 64; ++i) {
    slow.push_back(std::make_unique<RawConnection>(server.Port()));
    // Only the start line goes out. The blank line that would end the head is never sent, so these
    // 64 requests stay incomplete however many header lines follow.
    ASSERT_TRUE(slow.back()->Send("POST /CommitRecord HTTP/1.1\r\n"));
  }
  std::atomic<bool> done = false;
  std::atomic<int> refusedSends = 0;
  // Sends each connection another header line about every two seconds, so none of them ever looks
  // silent. A limit on the gap between bytes would not catch them; one on the time for the whole
  // head does.
  std::thread trickle([&] {
    for (int line = 0; !done; ++line) {
      // The two seconds are waited in 20 steps of 100 ms, so the thread notices done quickly and
      // the join below does not have to sit through a full interval.
      for (int waited = 0; waited < 20 && !done; ++waited) std::this_thread::sleep_for(100ms);
      for (auto& c : slow) refusedSends += !c->Send("X-Line-" + std::to_string(line) + ": a\r\n");
    }
  });
  // Past the ten seconds the heads were given, with health checks throughout.
  const auto until = std::chrono::steady_clock::now() + 11500ms;
  int checks = 0;
  while (std::chrono::steady_clock::now() < until) {
    // EXPECT rather than ASSERT matters while trickle runs: ASSERT returns from the test at once,
    // and destroying a std::thread that is still joinable calls std::terminate.
    EXPECT_EQ(HealthWithinOneSecond(server.Port()), 200) << "check " << checks;
    ++checks;
    std::this_thread::sleep_for(500ms);
  }
  int closed = 0;
  // Each bool adds 0 or 1. The trickle is still running here, so a connection counts as closed
  // although its client kept sending.
  for (auto& c : slow) closed += c->ClosedWithin(2s);
  done = true;
  // The thread uses slow and the atomics by reference, so it has to end before they go out of
  // scope.
  trickle.join();
  // Shows that the answers were quick as well as timely. If each check took almost its full
  // second, a round would last about 1.5 s and only some 8 would fit into 11.5 s.
  EXPECT_GE(checks, 10);
  EXPECT_EQ(closed, 64) << "every head still incomplete after 10 s is cut off";
  EXPECT_EQ(_storage.HistoryCount("Vornaline"), 0);
}

TEST_F(HttpExposureTest, SilentConnectionsDelayNobodyAndAreClosed) {
  RunningServer server(Small(), _storage);
  std::vector<std::unique_ptr<RawConnection>> silent;
  // These connections never send a byte, so no start line exists by which the server could tell
  // them from a slow client.
  for (int i = 0; i < 200; ++i) silent.push_back(std::make_unique<RawConnection>(server.Port()));
  EXPECT_EQ(HealthWithinOneSecond(server.Port()), 200);
  // A kept-alive client that goes quiet after its request is not held past the idle limit either,
  // but it may stay longer than one that never sent a head.
  httplib::Client keptAlive("127.0.0.1", server.Port());
  keptAlive.set_keep_alive(true);
  ASSERT_TRUE(keptAlive.Get("/health"));
  // Nine seconds here plus the three allowed below go past the ten seconds a head may take,
  // counted from when the connections were opened.
  std::this_thread::sleep_for(9s);
  EXPECT_EQ(HealthWithinOneSecond(server.Port()), 200);
  int closed = 0;
  for (auto& c : silent) closed += c->ClosedWithin(3s);
  EXPECT_EQ(closed, 200);
}

TEST_F(HttpExposureTest, HeadsPastEightKibAreRefusedWith431) {
  RunningServer server(Small(), _storage);
  struct Case {
    const char* label;
    std::string request;
    int status;
  };
  std::string manyHeaders;
  // Each line is 101 to 103 bytes long, about 20 KB in all. No single header comes near 8 KiB, so
  // this case is refused only if the limit applies to the sum of the head.
  for (int i = 0; i < 200; ++i)
    manyHeaders += "X-Pad-" + std::to_string(i) + ": " + std::string(90, 'p') + "\r\n";
  // The head that never ends has no blank line, so its 431 has to come from the bytes counted so
  // far, not from a finished parse. The 7 KB head lies below 8192 bytes and must pass, which keeps
  // the limit from being too strict.
  const Case cases[] = {
      {"one 100 KB header",
       "GET /health HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(100'000, 'b') + "\r\n\r\n", 431},
      {"a 100 KB path", "GET /" + std::string(100'000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n", 431},
      {"200 headers of 100 bytes", "GET /health HTTP/1.1\r\nHost: x\r\n" + manyHeaders + "\r\n", 431},
      {"a 100 KB head that never ends", "GET /health HTTP/1.1\r\nX-Big: " + std::string(100'000, 'b'), 431},
      {"a 7 KB head", "GET /health HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(7'000, 'b') + "\r\n\r\n",
       200},
  };
  for (const auto& c : cases) {
    RawConnection connection(server.Port());
    // The result of Send is left unchecked: a server that refuses early may close before the whole
    // 100 KB has been written. The status of the reply decides the case.
    connection.Send(c.request);
    const std::string reply = connection.ReadAll(3s);
    EXPECT_EQ(RawConnection::Status(reply), c.status) << c.label << ": " << reply.substr(0, 200);
  }
  EXPECT_EQ(HealthWithinOneSecond(server.Port()), 200);
}

TEST_F(HttpExposureTest, BodiesPast64KibAreRefusedWith413BeforeTheyAreRead) {
  RunningServer server(Small(), _storage);
  // Ends after a header line, without the blank line. Each case adds its own framing header and
  // then closes the head itself.
  const std::string head =
      "POST /CommitRecord HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n";
  struct Case {
    const char* label;
    std::string request;
    // Cases that leave this out expect 413; the unreadable chunk size overrides it with 400.
    int status = 413;
  };
  // Chunk sizes are hexadecimal: 11E1A300 is 300,000,000, and a 1 followed by 18 zeros is 2 to the
  // power 72, which no 64-bit integer holds. That one is malformed rather than too large, hence
  // 400. The first two cases send only the short form after announcing 300 MB, so a server that
  // waited for the body would not answer in time.
  const Case cases[] = {
      {"declared length of 300 MB", head + "Content-Length: 300000000\r\n\r\n" + kCommit},
      {"one chunk of 300 MB", head + "Transfer-Encoding: chunked\r\n\r\n11E1A300\r\n" + kCommit},
      {"chunk size past 64 bits", head + "Transfer-Encoding: chunked\r\n\r\n1000000000000000000\r\n", 400},
      {"100 chunks of 1 KiB",
       [&] {
         std::string r = head + "Transfer-Encoding: chunked\r\n\r\n";
         // Hex 400 is 1024 bytes. No chunk is large by itself, but 64 of them make exactly 64 KiB
         // and the 65th goes over, so the server has to add them up. The closing zero-size chunk
         // is never sent.
         for (int i = 0; i < 100; ++i) r += "400\r\n" + std::string(1024, 'x') + "\r\n";
         return r;
       }()},
      {"length past 64 KiB after Expect: 100-continue",
       head + "Expect: 100-continue\r\nContent-Length: 65537\r\n\r\n"},
  };
  for (const auto& c : cases) {
    RawConnection connection(server.Port());
    connection.Send(c.request);
    const std::string reply = connection.ReadAll(3s);
    EXPECT_EQ(RawConnection::Status(reply), c.status) << c.label << ": " << reply.substr(0, 200);
    // The rest of a refused body may still be on its way. On a connection kept open those bytes
    // would be read as the start of the next request, so the reply has to announce the close.
    EXPECT_NE(reply.find("Connection: close"), std::string::npos) << c.label;
  }
  // Exactly 64 KiB is read, and then refused by the form's own, smaller limit.
  httplib::Client client("127.0.0.1", server.Port());
  // The 5 subtracted is the length of "&pad=", which makes the body exactly 65536 bytes: the
  // largest that the transport limit lets through. One byte more would give 413 instead of the
  // form's 400.
  auto res =
      client.Post("/CommitRecord", kCommit + "&pad=" + std::string(65536 - kCommit.size() - 5, 'x'), kForm);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 400);
  EXPECT_EQ(nlohmann::json::parse(res->body).value("Field", ""), "body");
  EXPECT_EQ(_storage.HistoryCount("Vornaline"), 0);
}

TEST_F(HttpExposureTest, FormEndpointsTakeOnlyFormBodies) {
  RunningServer server(Small(), _storage);
  struct Case {
    const char* contentType;  // null: no Content-Type header
    int status;
  };
  // The media type is compared without regard to case, and parameters after a semicolon are
  // allowed. The last entry begins with the accepted type, so a mere prefix comparison would
  // wrongly let it in. A null pointer sends no header, while the empty string sends a header
  // without a value.
  const Case cases[] = {
      {"application/x-www-form-urlencoded", 200},
      {"application/x-www-form-urlencoded; charset=UTF-8", 200},
      {"Application/X-WWW-Form-Urlencoded", 200},
      {nullptr, 415},
      {"", 415},
      {"application/json", 415},
      {"text/plain", 415},
      {"multipart/form-data; boundary=x", 415},
      {"application/x-www-form-urlencoded-not", 415},
  };
  int accepted = 0;
  for (const auto& c : cases) {
    for (const char* path : {"/CommitRecord", "/QueryRecord"}) {
      // One side is made a std::string because == between two const char pointers would compare
      // addresses, not text.
      const std::string body =
          path == std::string("/CommitRecord")
              ? kCommit
              : "gameType=Vornaline&deviceID=d&rankType=Total&queryStartIndex=1&queryCount=5";
      std::string request = std::string("POST ") + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n";
      if (c.contentType) request += std::string("Content-Type: ") + c.contentType + "\r\n";
      request += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
      RawConnection connection(server.Port());
      connection.Send(request);
      const std::string reply = connection.ReadAll(3s);
      EXPECT_EQ(RawConnection::Status(reply), c.status)
          << path << " " << (c.contentType ? c.contentType : "(none)");
      // Counts the commits that should be stored: three accepted types on one endpoint make 3. The
      // three bodies are identical, so the final check also relies on a repeated commit adding to
      // the history each time. Queries add nothing.
      accepted += c.status == 200 && path == std::string("/CommitRecord");
    }
  }
  EXPECT_EQ(_storage.HistoryCount("Vornaline"), accepted) << "a refused type stores nothing";
}

// What an error reply repeats of the client's text is cut to 64 characters and escaped as the log is:
// controls, bytes that are not UTF-8 and invisible format characters cannot reach whoever reads it.
TEST_F(HttpExposureTest, ErrorRepliesRepeatAtMost64CharactersOfWhatTheClientSent) {
  RunningServer server(Small(), _storage);
  httplib::Client client("127.0.0.1", server.Port());
  const std::string ideographs = "%E7%8E%8B";  // one CJK ideograph, three bytes
  // 100 ideographs are 300 bytes once decoded. The expected reply holds 64 of them, or 192 bytes,
  // so the cut counts characters and never splits one in the middle.
  std::string longName;
  for (int i = 0; i < 100; ++i) longName += ideographs;
  struct Case {
    const char* label;
    std::string fieldName;  // URL-encoded
    std::string expected;
  };
  const Case cases[] = {
      {"300 ASCII letters", std::string(300, 'q'), std::string(64, 'q')},
      {"100 ideographs", longName,
       [] {
         std::string s;
         for (int i = 0; i < 64; ++i) s += "\u738B";
         return s;
       }()},
      {"a short name", "extra", "extra"},
      {"a right-to-left override", "exe.%E2%80%AEtxt", "exe.\\u202Etxt"},
      {"an escape sequence and a stray byte", "a%1B[31m%FF", "a\\x1B[31m\\xFF"},
  };
  for (const auto& c : cases) {
    // The form does not know a field of this name, so the request fails with 400 and the reply
    // repeats the name in "Field". That makes the name the part of the client's text whose cutting
    // and escaping is observed.
    auto res = client.Post("/CommitRecord", kCommit + "&" + c.fieldName + "=1", kForm);
    ASSERT_TRUE(res) << c.label;
    EXPECT_EQ(res->status, 400) << c.label;
    const auto reply = nlohmann::json::parse(res->body);
    EXPECT_EQ(reply.value("Field", ""), c.expected) << c.label;
  }
}

TEST_F(HttpExposureTest, ConnectionsPastTheCapsAreTurnedAway) {
  struct Case {
    const char* label;
    int total;
    int perAddress;
    int allowed;
  };
  // Each case makes one cap small and leaves the other at 100, so the refusal can come only from
  // the cap under test. With 4 per address, four connections are held and the fifth is turned
  // away.
  const Case cases[] = {{"per address", 100, 4, 4}, {"in all", 3, 100, 3}};
  for (const auto& c : cases) {
    ServerOptions options = Small();
    options.maxConnections = c.total;
    options.maxConnectionsPerAddress = c.perAddress;
    RunningServer server(options, _storage);
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < c.allowed; ++i) held.push_back(std::make_unique<RawConnection>(server.Port()));
    // Accepting is asynchronous: give the server a moment to count the held ones in.
    std::this_thread::sleep_for(200ms);
    {
      // This connection sends nothing. The 503 has to come on accept, without waiting for a
      // request. The enclosing block closes it again before the held connections are tried.
      RawConnection extra(server.Port());
      const std::string reply = extra.ReadAll(2s);
      EXPECT_EQ(RawConnection::Status(reply), 503) << c.label << ": " << reply;
      EXPECT_EQ(RawConnection::Parse(reply).Header("retry-after"), "1") << c.label;
    }
    // A held connection still works, and once one goes another may come in.
    ASSERT_TRUE(held.front()->Send("GET /health HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_EQ(RawConnection::Status(held.front()->ReadAll(500ms)), 200) << c.label;
    // Frees one place by closing the last held connection, not the first one, which was just used.
    // The pause after it gives the server time to notice the close; without it the health check
    // could still be counted as one too many.
    held.pop_back();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(HealthWithinOneSecond(server.Port()), 200) << c.label;
  }
}

// A file reply's deadlines follow its reader, shown with limits small enough to watch (a 1 s write
// timeout, a floor of 256 KiB/s): a reader at twice the floor gets a file that takes it many write
// timeouts, since each piece may wait for what the kernel already holds to drain at the floor; a client
// that reads nothing is let go once that has had its time. The file is sparse: large, yet no disk.
TEST(HttpFrontFileTest, AFileReplyWaitsForAReaderAtTheFloorAndDropsOneThatStops) {
  TempDir dir;
  const std::string path = dir.Path() + "/file.data";
  // 6 MiB, chosen larger than the 4 MiB the kernel may queue, so a client that does not read
  // cannot have the whole file parked in buffers. At 512 KiB/s it takes 12 s to read.
  constexpr std::uint64_t kSize = 6u << 20;
  // Creates the file empty and closes it again, because resize_file needs an existing file.
  std::ofstream(path).close();
  std::filesystem::resize_file(path, kSize);
  HttpFrontLimits limits;
  limits.writeTimeout = 1s;
  limits.minFileBytesPerSecond = 256 * 1024;
  // One I/O thread and one worker serve both clients. If the stalled reply held either of them,
  // the steady reader would get nothing.
  limits.ioThreads = 1;
  limits.workerThreads = 1;
  HttpFront front(
      limits,
      [&path](const HttpExchange&) -> HttpRouted {
        HttpReply reply;
        reply.contentType = "application/octet-stream";
        // Opened anew for each request, so the two replies have separate descriptors and each
        // keeps its own read offset.
        reply.file = HttpFile(::open(path.c_str(), O_RDONLY | O_CLOEXEC), kSize);
        return reply;
      },
      nullptr);
  // Port 0 lets the system pick a free port, and Bind returns the one it got. The check comes
  // before the thread starts, so a failed bind can leave the test without a joinable thread
  // behind.
  const int port = front.Bind("127.0.0.1", 0);
  ASSERT_GT(port, 0);
  // Run occupies its thread until Stop is called, hence the order here: bind, run, wait until
  // ready, connect, and at the end stop and join.
  std::thread serving([&front] { front.Run(); });
  front.WaitUntilReady();

  const auto start = std::chrono::steady_clock::now();
  RawConnection stalled(port);
  ASSERT_TRUE(stalled.Send("GET /file HTTP/1.1\r\nHost: x\r\n\r\n"));
  RawConnection::Drained steady;
  std::chrono::steady_clock::duration steadyTook{};
  std::thread reader([&] {
    RawConnection connection(port);
    connection.Send("GET /file HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    // 64 KiB every 125 ms is 512 KiB/s, twice the floor. The 6 MiB take about 12 s, so the check
    // for more than 5 s leaves ample room for what the kernel buffers hand over early.
    steady = connection.Drain(3s, 64 * 1024, 125ms);  // 512 KiB/s
    // Both results are written by the reader thread and read only after the join, so they need no
    // lock.
    steadyTook = std::chrono::steady_clock::now() - start;
  });
  reader.join();
  // Past the longest a stalled reply can be owed: 1 s plus a full kernel queue (4 MiB here) at the floor.
  std::this_thread::sleep_for(start + 20s - std::chrono::steady_clock::now());
  // The first read on this connection. It collects what had been buffered before the cut; ended
  // tells whether the server closed. The wait before it goes to 20 s after the start, past the 17
  // s that the limits allow: 1 s plus 4 MiB at 256 KiB/s, which is 16 s.
  const auto dropped = stalled.Drain(2s);
  front.Stop();
  serving.join();

  EXPECT_TRUE(steady.ended);
  EXPECT_GT(steady.bytes, kSize) << "the head and the whole file";
  // The head must fit into the 1024 bytes of slack, so file data sent twice would show up here.
  EXPECT_LT(steady.bytes, kSize + 1024);
  EXPECT_GT(steadyTook, 5s) << "the reader should have taken many write timeouts";
  EXPECT_TRUE(dropped.ended) << "the stalled reply was not cut off";
  EXPECT_LT(dropped.bytes, kSize) << "the stalled client could not have had it all";
}

// Commits take their time in this storage, so that a stop arrives while one is in flight.
class SlowStorage : public LeaderboardStorage {
 public:
  explicit SlowStorage(LeaderboardStorage& inner) : _inner(inner) {}
  std::int64_t Commit(const CommitRequest& commit, std::int64_t nowMs) override {
    {
      // The lock covers only the flag. It is released before the sleep, so a thread in
      // WaitForCommit wakes while this commit still has about 600 ms to go.
      std::lock_guard lock(_mutex);
      _entered = true;
    }
    _changed.notify_all();
    std::this_thread::sleep_for(600ms);
    // The real write happens after the delay. A stop that abandoned the request would therefore
    // leave the history without it.
    return _inner.Commit(commit, nowMs);
  }
  std::vector<RankRow> Query(const std::string& g, RankBoard b, std::int64_t now, std::int64_t s,
                             int c) override {
    return _inner.Query(g, b, now, s, c);
  }
  std::int64_t HistoryCount(const std::string& gameType) override { return _inner.HistoryCount(gameType); }
  void WaitForCommit() {
    std::unique_lock lock(_mutex);
    // The predicate also covers a commit that entered before the wait began, when the notification
    // has already passed. The flag is never reset, so this waits for the first commit only.
    _changed.wait(lock, [this] { return _entered; });
  }

 private:
  // Not owned: the wrapped storage has to outlive this object. In the test it belongs to the
  // fixture.
  LeaderboardStorage& _inner;
  std::mutex _mutex;
  std::condition_variable _changed;
  bool _entered = false;
};

TEST_F(HttpExposureTest, StopFinishesTheRequestInFlightAndDropsTheIdle) {
  // Declared before the server, so it is destroyed after it and outlives the threads that call
  // into it.
  SlowStorage slow(_storage);
  RunningServer server(Small(), slow);
  std::vector<std::unique_ptr<RawConnection>> idle;
  for (int i = 0; i < 20; ++i) {
    idle.push_back(std::make_unique<RawConnection>(server.Port()));
    idle.back()->Send("POST /CommitRecord HTTP/1.1\r\n");  // and nothing more
  }
  int status = -1;
  std::string connection;
  std::thread committer([&] {
    httplib::Client client("127.0.0.1", server.Port());
    auto res = client.Post("/CommitRecord", kCommit, kForm);
    // Without a response status stays -1, and the check after the join reports it. An ASSERT in
    // this thread would end only the lambda, not the test.
    if (!res) return;
    status = res->status;
    connection = res->get_header_value("Connection");
  });
  // Stopping before the commit has reached the storage would test an idle server. From here on the
  // request is known to be in flight.
  slow.WaitForCommit();
  const auto stopAt = std::chrono::steady_clock::now();
  server.Stop();
  const auto stopped = std::chrono::steady_clock::now() - stopAt;
  committer.join();
  EXPECT_EQ(status, 200);
  EXPECT_EQ(connection, "close");
  EXPECT_EQ(_storage.HistoryCount("Vornaline"), 1);
  // Room for the 600 ms commit, yet far below the ten seconds a head may take: a Stop that waited
  // for the 20 unfinished heads would fail here.
  EXPECT_LT(stopped, 2s);
  int closed = 0;
  // The short wait is enough because Stop has already returned, and the idle connections should be
  // closed by then.
  for (auto& c : idle) closed += c->ClosedWithin(100ms);
  EXPECT_EQ(closed, 20);
}

TEST_F(HttpExposureTest, HealthSaysWhetherStorageAnswers) {
  class FlakyStorage : public LeaderboardStorage {
   public:
    // Commit, Query and HistoryCount throw at all times, so a 200 from /health shows that it
    // relies on none of them, only on Ping.
    std::int64_t Commit(const CommitRequest&, std::int64_t) override { throw StorageError("no"); }
    std::vector<RankRow> Query(const std::string&, RankBoard, std::int64_t, std::int64_t, int) override {
      throw StorageError("no");
    }
    std::int64_t HistoryCount(const std::string&) override { throw StorageError("no"); }
    void Ping() override {
      if (down) throw StorageError("connection refused");
    }
    // Atomic because the test changes it while the server's threads read it.
    std::atomic<bool> down = false;
  } flaky;
  RunningServer server(Small(), flaky);
  // Covers up, going down, staying down and coming back, so an answer that sticks in either
  // direction is caught.
  for (const bool down : {false, true, true, false}) {
    flaky.down = down;
    // The test moves the server's clock itself, so an answer can grow a second old without any
    // sleeping.
    server.steadySeconds = server.steadySeconds + 1;  // the last ping's answer has gone stale
    httplib::Client client("127.0.0.1", server.Port());
    auto res = client.Get("/health");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, down ? 503 : 200);
    EXPECT_EQ(nlohmann::json::parse(res->body).value("Result", ""), down ? "Error" : "OK");
  }
  // Within a second the last answer stands, whatever the storage does meanwhile.
  flaky.down = true;
  httplib::Client client("127.0.0.1", server.Port());
  auto res = client.Get("/health");
  ASSERT_TRUE(res);
  // The loop ended with the storage up and the clock has not moved since. The 200 is the kept
  // answer, although a new ping would fail.
  EXPECT_EQ(res->status, 200);
}

// /health fails only when the database cannot be reached: without its rank index the server still
// answers (from the database), so it stays in the load balancer and names the index's state instead.
// Neither is asked again within the second an answer stands for.
TEST_F(HttpExposureTest, HealthFailsOnlyWithTheDatabaseAndNamesTheIndexState) {
  class CheckedStorage : public LeaderboardStorage {
   public:
    std::int64_t Commit(const CommitRequest&, std::int64_t) override { throw StorageError("no"); }
    std::vector<RankRow> Query(const std::string&, RankBoard, std::int64_t, std::int64_t, int) override {
      throw StorageError("no");
    }
    std::int64_t HistoryCount(const std::string&) override { throw StorageError("no"); }
    void Ping() override {
      ++pings;
      if (down) throw StorageError("connection refused");
    }
    // Records the call and its games, so the test can see when the index was asked and about what,
    // besides choosing the state it reports.
    IndexState Index(const std::vector<std::string>& games, std::int64_t) override {
      ++indexChecks;
      lastGames = games;
      return index;
    }
    std::atomic<bool> down = false;
    std::atomic<IndexState> index = IndexState::Ready;
    std::atomic<int> pings = 0;
    std::atomic<int> indexChecks = 0;
    std::vector<std::string> lastGames;
  } storage;
  struct Case {
    bool down;
    IndexState index;
    int status;
    const char* error;
    const char* indexName;
  };
  // An empty error or index name means the reply must not carry one: value() returns the default
  // "" for a missing key. With the database down the index state is left out, even when it is
  // Ready. The last row checks that a recovery shows both again.
  const Case cases[] = {
      {false, IndexState::Ready, 200, "", "ready"},
      {false, IndexState::Rebuilding, 200, "", "rebuilding"},
      {false, IndexState::Unavailable, 200, "", "unavailable"},
      {true, IndexState::Ready, 503, "storage unavailable", ""},
      {true, IndexState::Unavailable, 503, "storage unavailable", ""},
      {false, IndexState::Ready, 200, "", "ready"},
  };
  RunningServer server(Small(), storage);
  for (const Case& c : cases) {
    storage.down = c.down;
    storage.index = c.index;
    server.steadySeconds = server.steadySeconds + 1;  // the last answer has gone stale
    const int pingsBefore = storage.pings;
    httplib::Client client("127.0.0.1", server.Port());
    // The clock stands still during these three requests. The first one does the check and the
    // other two must repeat its answer, headers included.
    for (int i = 0; i < 3; ++i) {
      auto res = client.Get("/health");
      ASSERT_TRUE(res);
      EXPECT_EQ(res->status, c.status) << c.error << c.indexName;
      const auto body = nlohmann::json::parse(res->body);
      EXPECT_EQ(body.value("Result", ""), c.status == 200 ? "OK" : "Error");
      EXPECT_EQ(body.value("Error", ""), c.error);
      EXPECT_EQ(body.value("Index", ""), c.indexName);
      EXPECT_EQ(res->get_header_value("Retry-After"), c.status == 503 ? "1" : "");
    }
    EXPECT_EQ(storage.pings - pingsBefore, 1) << "one check per second, however many requests";
  }
  // The index is asked only once the database has answered, and about the configured games.
  EXPECT_EQ(storage.indexChecks, 4);
  EXPECT_EQ(storage.lastGames, Small().games);
}

TEST(AccessLogTest, EscapesWhatATerminalWouldObeyAndBytesThatAreNotUtf8) {
  // The backslash is escaped too, so a client cannot send text that looks like an escape made by
  // the log. Bytes that form no valid character are escaped one by one: a sequence cut short, an
  // overlong form, an encoded surrogate. The C1 control is valid UTF-8 but a terminal may obey it,
  // so it is written as its two bytes.
  const std::pair<std::string, std::string> cases[] = {
      {"/QueryRecord", "/QueryRecord"},
      {"/caf\xC3\xA9/\xE7\x8E\x8B", "/caf\xC3\xA9/\xE7\x8E\x8B"},
      {"/a\x1B[31mred", "/a\\x1B[31mred"},
      {"/line\r\nforged 200", "/line\\x0D\\x0Aforged 200"},
      {"/del\x7F", "/del\\x7F"},
      {"/back\\slash", "/back\\x5Cslash"},
      {"/bad\xFF\xFE", "/bad\\xFF\\xFE"},
      {"/cut\xE7\x8E", "/cut\\xE7\\x8E"},
      {"/overlong\xC0\xAF", "/overlong\\xC0\\xAF"},
      {"/surrogate\xED\xA0\x80", "/surrogate\\xED\\xA0\\x80"},
      {"/c1\xC2\x85", "/c1\\xC2\\x85"},
      {"/emoji\xF0\x9F\x98\x80", "/emoji\xF0\x9F\x98\x80"},
      // Invisible format characters: a right-to-left override and isolate, zero-width ones, a byte-order
      // mark, the soft hyphen and a line separator; Arabic and Hebrew letters themselves are kept.
      {"/exe.\xE2\x80\xAEtxt", "/exe.\\u202Etxt"},
      {"/\xE2\x81\xA6x\xE2\x81\xA9", "/\\u2066x\\u2069"},
      {"/zw\xE2\x80\x8B\xE2\x80\x8D\xEF\xBB\xBF", "/zw\\u200B\\u200D\\uFEFF"},
      {"/soft\xC2\xADhyphen\xE2\x80\xA8", "/soft\\u00ADhyphen\\u2028"},
      {"/\xD8\xB3\xD7\x90", "/\xD8\xB3\xD7\x90"},
  };
  for (const auto& [raw, escaped] : cases) EXPECT_EQ(AccessLog::Escape(raw), escaped) << escaped;
}

// Every line of the text log goes through the same escaping, whatever it quotes; an access line, escaped
// already, comes out unchanged.
TEST(AccessLogTest, TheTextLogEscapesEveryLineOnce) {
  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(10);
  sink->set_formatter(AccessLog::TextLineFormatter());
  spdlog::logger logger("escape-test", sink);
  // The path holds a real backslash, an override and an escape character, so the finished line
  // already contains backslashes. Escaping it a second time would turn each of them into \x5C,
  // which the comparison with access below would show.
  const std::string access = AccessLog::Text({"::1", "GET", "/a\\b\xE2\x80\xAE\x1B", 200, 5, 1.5});
  logger.info(access);
  // Raw text with a line break inside. If it were written as it is, "forged" would start a line of
  // its own in the log.
  logger.warn("quoted: exe.\xE2\x80\xAEtxt\r\nforged");
  const auto lines = sink->last_formatted();
  ASSERT_EQ(lines.size(), 2u);
  // Cuts off the prefix, which ends at the second "] ", and the line ending. With that bracket at
  // position 30 and the last character of text at 50, it starts at 32 and takes 50 - 30 - 1 = 19
  // characters, up to and including 50.
  const auto payload = [](const std::string& line) {
    const std::size_t end = line.find_last_not_of("\r\n");
    return line.substr(line.find("] ", line.find("] ") + 2) + 2,
                       end - line.find("] ", line.find("] ") + 2) - 1);
  };
  EXPECT_EQ(payload(lines[0]), access);
  EXPECT_EQ(access, "::1 GET /a\\x5Cb\\u202E\\x1B 200 5 1.500 ms");
  EXPECT_EQ(payload(lines[1]), "quoted: exe.\\u202Etxt\\x0D\\x0Aforged");
  EXPECT_NE(lines[1].find("[warning] "), std::string::npos) << lines[1];
}

// A refused request is logged with the method and path it sent, whenever its start line got through.
TEST_F(HttpExposureTest, RefusedRequestsKeepTheirMethodAndPathInTheLog) {
  RunningServer server(Small(), _storage);
  struct Case {
    const char* label;
    std::string request;
    int status;
    const char* logged;
  };
  // The logged text stops after the status because the byte count and the time vary. The query
  // string "?x=1" is missing from the expected path, and a request without a usable start line
  // gets a dash for both method and path.
  const Case cases[] = {
      {"a declared length past the limit",
       "POST /CommitRecord HTTP/1.1\r\nHost: x\r\nContent-Type: " + std::string(kForm) +
           "\r\nContent-Length: 100000000\r\n\r\n",
       413, "127.0.0.1 POST /CommitRecord 413 "},
      {"a head past the limit",
       "GET /health?x=1 HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(100'000, 'b') + "\r\n\r\n", 431,
       "127.0.0.1 GET /health 431 "},
      {"a broken header line", "PUT /QueryRecord HTTP/1.1\r\nHost: x\r\nno colon here\r\n\r\n", 400,
       "127.0.0.1 PUT /QueryRecord 400 "},
      {"no start line at all", "\x01\x02 nonsense\r\n\r\n", 400, "127.0.0.1 - - 400 "},
  };
  std::size_t seen = 0;
  for (const Case& c : cases) {
    RawConnection connection(server.Port());
    connection.Send(c.request);
    EXPECT_EQ(RawConnection::Status(connection.ReadAll(2s)), c.status) << c.label;
    // One refused request must add exactly one line, so the expected count grows by one per case
    // and the newest line is the one to compare.
    const auto lines = server.LogLines(++seen);
    ASSERT_EQ(lines.size(), seen) << c.label;
    // rfind with position 0 can match only at the very start, which makes this a prefix test.
    EXPECT_EQ(lines.back().rfind(c.logged, 0), 0u) << c.label << ": " << lines.back();
  }
}

// Connections let go at a deadline are counted by reason and told to the log: one line for the first of
// an address and reason, the rest of the minute only counted; an idle kept-alive connection is ordinary
// and only counted.
TEST(HttpFrontDropTest, ConnectionsDroppedAtADeadlineAreCountedAndLoggedOncePerAddressAndReason) {
  HttpFrontLimits limits;
  // Three short deadlines, one for each way the connections below stop: in the head, in the body,
  // and after an answer. The write timeout keeps its default, and its count has to stay 0.
  limits.headTimeout = 300ms;
  limits.bodyTimeout = 300ms;
  limits.idleTimeout = 300ms;
  limits.ioThreads = 1;
  limits.workerThreads = 1;
  HttpFront front(
      limits, [](const HttpExchange&) -> HttpRouted { return HttpReply{}; }, nullptr);
  std::mutex mutex;
  std::vector<std::string> warnings;
  front.SetWarningLog([&](const std::string& line) {
    // The lines come from the server's side while the test runs on its own thread. After serving
    // has been joined the vector is read without the lock.
    std::lock_guard lock(mutex);
    warnings.push_back(line);
  });
  const int port = front.Bind("127.0.0.1", 0);
  ASSERT_GT(port, 0);
  std::thread serving([&front] { front.Run(); });
  front.WaitUntilReady();
  {
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < 5; ++i) {
      held.push_back(std::make_unique<RawConnection>(port));
      held.back()->Send("GET / HTTP/1.1\r\nHost: x\r\n");  // a head that never ends
    }
    for (int i = 0; i < 2; ++i) {
      held.push_back(std::make_unique<RawConnection>(port));
      // Announces 100 bytes and sends 5: the head is complete, so these two run into the body
      // deadline instead.
      held.back()->Send("POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\nshort");
    }
    held.push_back(std::make_unique<RawConnection>(port));
    held.back()->Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");  // answered, then silent
    for (auto& connection : held) EXPECT_TRUE(connection->ClosedWithin(3s));
  }
  // The client may see the close slightly before the server has counted it, so the counters get a
  // moment to settle.
  std::this_thread::sleep_for(100ms);
  const HttpFrontCounts counts = front.Counts();
  front.Stop();
  serving.join();
  EXPECT_EQ(counts.dropped[static_cast<std::size_t>(HttpDrop::Head)], 5u);
  EXPECT_EQ(counts.dropped[static_cast<std::size_t>(HttpDrop::Body)], 2u);
  EXPECT_EQ(counts.dropped[static_cast<std::size_t>(HttpDrop::Idle)], 1u);
  EXPECT_EQ(counts.dropped[static_cast<std::size_t>(HttpDrop::Write)], 0u);
  std::sort(warnings.begin(), warnings.end());
  // Sorted first, as nothing fixes which deadline is reported first. Five head drops and two body
  // drops give one line each. Both say "1 connection" because the line is written at the first
  // drop, when the others are not yet counted.
  EXPECT_EQ(warnings, (std::vector<std::string>{"dropped 1 connection from 127.0.0.1 at the body deadline",
                                                "dropped 1 connection from 127.0.0.1 at the head deadline"}));
}

// GET /metrics as a map from "name{labels}" to value; empty when it is not answered 200 as Prometheus
// text.
std::map<std::string, double> Scrape(int port, const httplib::Headers& headers = {}) {
  httplib::Client client("127.0.0.1", port);
  auto res = client.Get("/metrics", headers);
  std::map<std::string, double> values;
  if (!res || res->status != 200 ||
      res->get_header_value("Content-Type").rfind("text/plain; version=0.0.4", 0) != 0)
    return values;
  std::istringstream lines(res->body);
  for (std::string line; std::getline(lines, line);) {
    // Blank lines and the lines starting with # (help and type) carry no sample.
    if (line.empty() || line[0] == '#') continue;
    // Splits at the last space, since a label value may contain spaces itself.
    // "vornaline_commits_stored_total 480" becomes that name with the value 480.
    const std::size_t space = line.rfind(' ');
    values[line.substr(0, space)] = std::stod(line.substr(space + 1));
  }
  return values;
}

// Scraped while commits stream in, the counters move with them; a slowloris shows in the dropped
// connections and in the log.
TEST_F(HttpExposureTest, MetricsMoveDuringALoadRunAndShowASlowloris) {
  ServerOptions options = Small();
  options.threads = 8;
  options.headTimeoutMs = 300;
  RunningServer server(options, _storage);
  const std::string committed = R"(vornaline_requests_total{endpoint="CommitRecord",status="200"})";
  const auto before = Scrape(server.Port());
  ASSERT_FALSE(before.empty());
  // A pair of endpoint and status has no sample until it has occurred, so it is absent here rather
  // than 0. Reading it with at() would throw.
  EXPECT_EQ(before.count(committed), 0u);
  EXPECT_EQ(before.at(R"(vornaline_rank_index_state{state="ready"})"), 1);

  constexpr int kClients = 8, kEach = 60;
  std::atomic<int> answered = 0;
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    // The client number is captured by value: the loop changes c while the threads are already
    // running. The rest is shared by reference and lives until the joins.
    clients.emplace_back([&, c] {
      httplib::Client client("127.0.0.1", server.Port());
      for (int i = 0; i < kEach; ++i) {
        // A device of its own for each of the 480 commits, so that no two come from the same
        // player.
        const std::string device = "dev-" + std::to_string(c) + "-" + std::to_string(i);
        auto res = client.Post(
            "/CommitRecord",
            "gameType=Vornaline&deviceID=" + device + "&playerName=Ann&playerScore=" + std::to_string(i),
            kForm);
        answered += res && res->status == 200;
      }
    });
  }
  while (answered < 60) std::this_thread::sleep_for(1ms);
  const auto during = Scrape(server.Port());
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < 6; ++i) {
    slow.push_back(std::make_unique<RawConnection>(server.Port()));
    // A head without its end, six times, while the commits go on. The 300 ms head timeout cuts
    // these off.
    slow.back()->Send("POST /CommitRecord HTTP/1.1\r\nHost: x\r\n");
  }
  for (auto& client : clients) client.join();
  for (auto& connection : slow) EXPECT_TRUE(connection->ClosedWithin(3s));
  std::this_thread::sleep_for(50ms);
  const auto after = Scrape(server.Port());

  ASSERT_EQ(answered, kClients * kEach);
  EXPECT_GE(during.at(committed), 60);
  EXPECT_LT(during.at(committed), after.at(committed));
  EXPECT_EQ(after.at(committed), kClients * kEach);
  EXPECT_EQ(after.at(R"(vornaline_request_duration_seconds_count{endpoint="CommitRecord"})"),
            kClients * kEach);
  EXPECT_EQ(after.at(R"(vornaline_request_duration_seconds_bucket{endpoint="CommitRecord",le="+Inf"})"),
            kClients * kEach);
  EXPECT_EQ(after.at("vornaline_commits_stored_total"), kClients * kEach);
  // The sum of the batch sizes equals the commits stored, and the number of batches cannot exceed
  // it, because a batch holds at least one commit.
  EXPECT_EQ(after.at("vornaline_commit_batch_size_sum"), kClients * kEach);
  EXPECT_LE(after.at("vornaline_commit_batch_size_count"), kClients * kEach);
  // The two earlier scrapes; whether the current one counts itself is left open.
  EXPECT_GE(after.at(R"(vornaline_requests_total{endpoint="metrics",status="200"})"), 2);
  EXPECT_EQ(after.at(R"(vornaline_connections_dropped_total{reason="head"})"), 6);
  EXPECT_EQ(after.at("vornaline_rank_index_lag_commits"), 0);
  EXPECT_EQ(after.at("vornaline_storage_errors_total"), 0);
  EXPECT_GE(after.at("vornaline_open_connections"), 1) << "the scrape's own";
  const auto lines = server.LogLines(kClients * kEach + 3);
  // Six drops share one address and one reason, so the counter shows 6 while the log has a single
  // line.
  EXPECT_EQ(
      std::count(lines.begin(), lines.end(), "dropped 1 connection from 127.0.0.1 at the head deadline"), 1);
}

// Only the connection's own address counts, not what a proxy says it forwards for.
TEST_F(HttpExposureTest, MetricsAreServedOnlyToTheAddressesAllowed) {
  struct Case {
    const char* label;
    std::vector<std::string> allowed;
    httplib::Headers headers;
    int status;
  };
  const Case cases[] = {
      {"loopback, the default", ServerOptions().metricsAllow, {}, 200},
      {"another address", {"10.0.0.1"}, {}, 403},
      {"another address named by a proxy", {"10.0.0.1"}, {{"X-Forwarded-For", "10.0.0.1"}}, 403},
  };
  for (const Case& c : cases) {
    ServerOptions options = Small();
    options.metricsAllow = c.allowed;
    // The test client is declared a trusted proxy, so its X-Forwarded-For is one the server has
    // reason to heed. The third case shows that access to the metrics still goes by the address of
    // the connection.
    options.trustedProxies = {"127.0.0.1"};
    RunningServer server(options, _storage);
    httplib::Client client("127.0.0.1", server.Port());
    auto res = client.Get("/metrics", c.headers);
    ASSERT_TRUE(res) << c.label;
    EXPECT_EQ(res->status, c.status) << c.label;
    // The metric name must appear exactly when the status is 200, so a 403 may not carry the
    // figures in its body.
    EXPECT_EQ(res->body.find("vornaline_requests_total") != std::string::npos, c.status == 200) << c.label;
  }
}

TEST_F(HttpExposureTest, AccessLinesCarryClientMethodPathStatusBytesAndTime) {
  for (const bool json : {false, true}) {
    ServerOptions options = Small();
    options.jsonLog = json;
    RunningServer server(options, _storage);
    RawConnection connection(server.Port());
    // The path mixes a stray byte, which the log must escape, with a valid ideograph, which it
    // must keep. The query holds a word that may not appear in either log format.
    connection.Send(
        "GET /h\xFF\xE7\x8E\x8B?deviceID=secret HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    const std::string reply = connection.ReadAll(2s);
    ASSERT_EQ(RawConnection::Status(reply), 404) << reply;
    // What follows the head: the position of the blank line's separator plus its 4 bytes is taken
    // off the total. The log is expected to count the body alone.
    const std::size_t bodyBytes = reply.size() - reply.find("\r\n\r\n") - 4;
    httplib::Client client("127.0.0.1", server.Port());
    ASSERT_TRUE(client.Post("/CommitRecord", kCommit, kForm));
    const auto lines = server.LogLines(2);
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& line : lines) EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    if (!json) {
      // Removes the time, which varies. The line ends in a number and " ms"; searching backwards
      // from size - 4 skips the space before "ms" and finds the one before the number, so "… 404
      // 20 1.500 ms" is cut after 20.
      EXPECT_EQ(lines[0].substr(0, lines[0].rfind(' ', lines[0].size() - 4)),
                "127.0.0.1 GET /h\\xFF\xE7\x8E\x8B 404 " + std::to_string(bodyBytes));
      EXPECT_EQ(lines[1].rfind("127.0.0.1 POST /CommitRecord 200 ", 0), 0u) << lines[1];
      continue;
    }
    const auto first = nlohmann::json::parse(lines[0]);
    EXPECT_EQ(first.value("client", ""), "127.0.0.1");
    EXPECT_EQ(first.value("method", ""), "GET");
    EXPECT_EQ(first.value("path", ""), "/h\\xFF\xE7\x8E\x8B");
    EXPECT_EQ(first.value("status", 0), 404);
    EXPECT_EQ(first.value("bytes", 0u), bodyBytes);
    // Time and duration differ on each run, so only their presence and JSON type can be checked.
    EXPECT_TRUE(first.contains("ms") && first["ms"].is_number());
    EXPECT_TRUE(first.contains("time") && first["time"].is_string());
    const auto second = nlohmann::json::parse(lines[1]);
    EXPECT_EQ(second.value("path", ""), "/CommitRecord");
    EXPECT_EQ(second.value("status", 0), 200);
  }
}

}  // namespace
}  // namespace vorna::server::test
