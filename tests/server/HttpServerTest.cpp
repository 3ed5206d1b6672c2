/*
 * Drives the leaderboard's HTTP server through requests and checks status, body, headers, log
 * lines and what ends up stored. A test starts a RunningServer over the fixture's SQLite storage,
 * or over one that throws or counts calls. Requests begin as a valid field list, which small
 * helpers copy with one thing changed before it is joined into a form body. Time is set by the
 * tests: wallMs decides which day a commit or query belongs to, steadySeconds moves the rate-limit
 * window. Refusals are mostly checked from both sides, in the reply and in the storage's history
 * count.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "LeaderboardServer.h"
#include "RawConnection.h"
#include "RunningServer.h"
#include "SqliteStorage.h"
#include "StorageError.h"
#include "TempDir.h"

namespace vorna::server::test {
namespace {

// Forms are lists of these rather than maps, so that a test can send a name twice and choose the
// order of the fields.
struct Field {
  std::string name;
  std::string value;  // already URL-encoded
};

// Joins the fields as they stand, without escaping, so values must arrive URL-encoded. The
// separator depends on whether anything has been written yet; an empty list gives an empty body.
std::string Body(const std::vector<Field>& fields) {
  std::string body;
  for (const auto& f : fields) body += (body.empty() ? "" : "&") + f.name + "=" + f.value;
  return body;
}

// A query that is valid as it stands. Tests change one field of it at a time, so that a refusal
// can only be due to that field.
std::vector<Field> QueryFields() {
  return {{"gameType", "Vornaline"},
          {"deviceID", "dev-1"},
          {"rankType", "Total"},
          {"queryStartIndex", "1"},
          {"queryCount", "100"}};
}

// A valid commit by default. The arguments go into the form unescaped, which lets a caller pass
// broken encodings such as "ab%FF" on purpose.
std::vector<Field> CommitFields(std::string device = "dev-1", std::string name = "Ann",
                                std::string score = "100") {
  return {{"gameType", "Vornaline"}, {"deviceID", device}, {"playerName", name}, {"playerScore", score}};
}

// Works on its own copy, so calls can be nested and the caller's list stays as it was. A name that
// is not in the list changes nothing and raises no error: a misspelt name here would send the
// valid form.
std::vector<Field> With(std::vector<Field> fields, const std::string& name, const std::string& value) {
  for (auto& f : fields) {
    if (f.name == name) f.value = value;
  }
  return fields;
}

// Drops each field of that name, so the form lacks the name altogether, which is a different case
// from sending it with an empty value.
std::vector<Field> Without(std::vector<Field> fields, const std::string& name) {
  std::erase_if(fields, [&](const Field& f) { return f.name == name; });
  return fields;
}

// Appends without looking for the name, which is how a form gets the same field twice.
std::vector<Field> Plus(std::vector<Field> fields, const Field& extra) {
  fields.push_back(extra);
  return fields;
}

// A storage whose backend is down.
class BrokenStorage : public LeaderboardStorage {
 public:
  std::int64_t Commit(const CommitRequest&, std::int64_t) override { throw StorageError("disk gone"); }
  std::vector<RankRow> Query(const std::string&, RankBoard, std::int64_t, std::int64_t, int) override {
    throw StorageError("disk gone");
  }
  std::int64_t HistoryCount(const std::string&) override { return 0; }
};

class HttpServerTest : public ::testing::Test {
 protected:
  // A rate limit of 0 turns limiting off. Tests that send dozens of requests from the one local
  // address need this, or a 429 could hide the status they are after.
  ServerOptions Unlimited() {
    ServerOptions options;
    options.rateLimit = 0;
    options.threads = 4;
    return options;
  }

  // Must stay above _storage: the database path is taken from it during construction, and members
  // are destroyed in reverse order, so the storage goes before its directory does.
  TempDir _dir;
  SqliteStorage _storage{_dir.Path() + "/board.db"};
};

TEST_F(HttpServerTest, RankingAndCommitRepliesHaveTheAgreedShape) {
  RunningServer server(Unlimited(), _storage);
  struct Commit {
    std::string device, name, score, reply;
  };
  // A rank is one more than the number of strictly higher scores. Cid equals Ann's 1200 and shares
  // rank 1; the score of 0 has 1200, 1200 and 900 above it and gets rank 4, so no rank 2 remains
  // for Bob once Cid is in.
  const Commit commits[] = {
      {"a", "Ann", "1200", R"({"Result":"OK","PlayerRank":1})"},
      {"b", "Bob", "900", R"({"Result":"OK","PlayerRank":2})"},
      {"c", "Cid", "1200", R"({"Result":"OK","PlayerRank":1})"},
      // Percent-encoded UTF-8 of two CJK ideographs.
      {"d", "%E7%8E%8B%E4%BA%94", "0", R"({"Result":"OK","PlayerRank":4})"},
  };
  for (const auto& c : commits) {
    // A second between commits gives each its own time, which puts Ann before Cid in the listing
    // although their scores are equal.
    server.wallMs += 1000;
    auto res = server.Post("/CommitRecord", Body(CommitFields(c.device, c.name, c.score)));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body, c.reply);
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
  }

  auto res = server.Post("/QueryRecord", Body(QueryFields()));
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, R"({"RankInfoList":[{"PlayerRank":1,"PlayerName":"Ann","PlayerScore":1200},)"
                       R"({"PlayerRank":1,"PlayerName":"Cid","PlayerScore":1200},)"
                       R"({"PlayerRank":3,"PlayerName":"Bob","PlayerScore":900},)"
                       "{\"PlayerRank\":4,\"PlayerName\":\"\u738B\u4E94\",\"PlayerScore\":0}]}");

  res =
      server.Post("/QueryRecord", Body(With(With(QueryFields(), "queryStartIndex", "2"), "queryCount", "2")));
  ASSERT_TRUE(res);
  // The start index counts rows, not ranks: row 2 is Cid, who still shows rank 1.
  EXPECT_EQ(res->body, R"({"RankInfoList":[{"PlayerRank":1,"PlayerName":"Cid","PlayerScore":1200},)"
                       R"({"PlayerRank":3,"PlayerName":"Bob","PlayerScore":900}]})");

  res = server.Post("/QueryRecord", Body(With(QueryFields(), "rankType", "Daily")));
  ASSERT_TRUE(res);
  EXPECT_EQ(nlohmann::json::parse(res->body)["RankInfoList"].size(), 4u);
  // One day in milliseconds. The four commits now lie in an earlier UTC day, so the daily board is
  // empty, and that is answered with an empty list rather than an error.
  server.wallMs += 86'400'000;
  res = server.Post("/QueryRecord", Body(With(QueryFields(), "rankType", "Daily")));
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body, R"({"RankInfoList":[]})");
}

TEST_F(HttpServerTest, EveryMalformedFieldIsRefusedNamingItAndNothingIsStored) {
  RunningServer server(Unlimited(), _storage);
  struct Case {
    const char* label;
    const char* path;
    std::string body;
    std::string field;
  };
  // One character more than the 64 that AcceptsTheEdgesOfEveryRange sends with success.
  const std::string longDevice(65, 'a');
  // Each row breaks one rule and names the field to be blamed. In a form a bare "+" means a space,
  // so "a+b" is a device with a space and "+5" a score with one, while "%2B5" carries a real plus.
  // "%C1%81" spells the letter A (0x41) in two bytes where one is enough, which UTF-8 forbids.
  // 2147483648 is one past the int32 maximum. The oversized body also holds the unknown field
  // "pad", yet "body" is named, so the size has to be judged before the fields.
  const Case cases[] = {
      {"unknown game", "/CommitRecord", Body(With(CommitFields(), "gameType", "Other")), "gameType"},
      {"game in lower case", "/QueryRecord", Body(With(QueryFields(), "gameType", "vornaline")), "gameType"},
      {"empty device", "/CommitRecord", Body(With(CommitFields(), "deviceID", "")), "deviceID"},
      {"65-character device", "/CommitRecord", Body(With(CommitFields(), "deviceID", longDevice)),
       "deviceID"},
      {"device with underscore", "/QueryRecord", Body(With(QueryFields(), "deviceID", "a_b")), "deviceID"},
      {"device with space", "/CommitRecord", Body(With(CommitFields(), "deviceID", "a+b")), "deviceID"},
      {"empty name", "/CommitRecord", Body(CommitFields("d", "")), "playerName"},
      {"11-letter name", "/CommitRecord", Body(CommitFields("d", "abcdefghijk")), "playerName"},
      {"name with space", "/CommitRecord", Body(CommitFields("d", "Player%201")), "playerName"},
      {"name with quote", "/CommitRecord", Body(CommitFields("d", "a%27b")), "playerName"},
      {"emoji name", "/CommitRecord", Body(CommitFields("d", "%F0%9F%98%80")), "playerName"},
      {"invalid UTF-8 name", "/CommitRecord", Body(CommitFields("d", "ab%FF")), "playerName"},
      {"overlong UTF-8 name", "/CommitRecord", Body(CommitFields("d", "%C1%81")), "playerName"},
      {"negative score", "/CommitRecord", Body(CommitFields("d", "Ann", "-1")), "playerScore"},
      {"score past int32", "/CommitRecord", Body(CommitFields("d", "Ann", "2147483648")), "playerScore"},
      {"huge score", "/CommitRecord", Body(CommitFields("d", "Ann", "99999999999999999999999")),
       "playerScore"},
      {"score with plus", "/CommitRecord", Body(CommitFields("d", "Ann", "%2B5")), "playerScore"},
      {"score with space", "/CommitRecord", Body(CommitFields("d", "Ann", "+5")), "playerScore"},
      {"score in exponent form", "/CommitRecord", Body(CommitFields("d", "Ann", "1e3")), "playerScore"},
      {"empty score", "/CommitRecord", Body(CommitFields("d", "Ann", "")), "playerScore"},
      {"unknown rank type", "/QueryRecord", Body(With(QueryFields(), "rankType", "Monthly")), "rankType"},
      {"start index 0", "/QueryRecord", Body(With(QueryFields(), "queryStartIndex", "0")), "queryStartIndex"},
      {"start index past int32", "/QueryRecord", Body(With(QueryFields(), "queryStartIndex", "2147483648")),
       "queryStartIndex"},
      {"count 0", "/QueryRecord", Body(With(QueryFields(), "queryCount", "0")), "queryCount"},
      {"count 101", "/QueryRecord", Body(With(QueryFields(), "queryCount", "101")), "queryCount"},
      {"count not a number", "/QueryRecord", Body(With(QueryFields(), "queryCount", "ten")), "queryCount"},
      {"missing score", "/CommitRecord", Body(Without(CommitFields(), "playerScore")), "playerScore"},
      {"missing game", "/QueryRecord", Body(Without(QueryFields(), "gameType")), "gameType"},
      {"empty body", "/CommitRecord", "", "gameType"},
      {"score twice", "/CommitRecord", Body(Plus(CommitFields(), {"playerScore", "5"})), "playerScore"},
      {"device twice", "/QueryRecord", Body(Plus(QueryFields(), {"deviceID", "dev-1"})), "deviceID"},
      {"unknown field", "/CommitRecord", Body(Plus(CommitFields(), {"admin", "1"})), "admin"},
      {"broken percent escape", "/CommitRecord", Body(CommitFields("d", "Ann%2")), "playerName"},
      {"body over 4 KiB", "/CommitRecord", Body(Plus(CommitFields(), {"pad", std::string(4096, 'x')})),
       "body"},
  };
  for (const auto& c : cases) {
    auto res = server.Post(c.path, c.body);
    ASSERT_TRUE(res) << c.label;
    EXPECT_EQ(res->status, 400) << c.label;
    // With exceptions off, a body that is not JSON yields a discarded value. The is_object check
    // then fails with the label and the body in its message, instead of a parse error ending the
    // loop.
    const auto reply = nlohmann::json::parse(res->body, nullptr, false);
    ASSERT_TRUE(reply.is_object()) << c.label << ": " << res->body;
    EXPECT_EQ(reply.value("Field", ""), c.field) << c.label;
    EXPECT_EQ(reply.value("Result", ""), "Error") << c.label;
  }

  // Fields in the URL are not the form: the body is what counts.
  auto res = server.Post("/CommitRecord?" + Body(CommitFields()), "");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 400);

  // The history counts commits that changed no board too, so 0 proves that none of the refused
  // ones was written.
  EXPECT_EQ(_storage.HistoryCount("Vornaline"), 0);
  EXPECT_EQ(_storage.Query("Vornaline", RankBoard::Total, kWednesdayNoon, 1, 100).size(), 0u);
}

// The counterpart of the refusals above: values that sit exactly on a limit must pass. A change to
// a limit should move both tests together.
TEST_F(HttpServerTest, AcceptsTheEdgesOfEveryRange) {
  ServerOptions options = Unlimited();
  // Replaces the list of games, so "Other", refused under the default options, is accepted here.
  options.games = {"Vornaline", "Other"};
  RunningServer server(options, _storage);
  const std::string device64(64, 'Z');
  // The second name is ten ideographs of three bytes each, five of U+4E00 and five of U+9FA5: 30
  // bytes pass a limit of ten because characters are counted. "007" shows that leading zeros are
  // allowed in a score.
  const std::vector<std::string> commits[] = {
      {"Vornaline", "d-1", "abcdefghij", "2147483647"},
      {"Other", device64,
       "%E4%B8%80%E4%B8%80%E4%B8%80%E4%B8%80%E4%B8%80%E9%BE%A5%E9%BE%A5%E9%BE%A5%E9%BE%A5%E9%BE%A5", "0"},
      {"Vornaline", "0-a-Z", "Player1", "007"},
  };
  for (const auto& c : commits) {
    auto res = server.Post(
        "/CommitRecord",
        Body({{"gameType", c[0]}, {"deviceID", c[1]}, {"playerName", c[2]}, {"playerScore", c[3]}}));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200) << c[1] << ": " << res->body;
  }
  // Field order does not matter and a trailing "&" carries nothing.
  auto res =
      server.Post("/QueryRecord",
                  "queryCount=1&rankType=Weekly&gameType=Vornaline&queryStartIndex=2147483647&deviceID=x&");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  // The largest start index is valid but lies beyond the last row, which gives an empty page and
  // not a refusal.
  EXPECT_EQ(res->body, R"({"RankInfoList":[]})");
  EXPECT_EQ(_storage.HistoryCount("Vornaline"), 2);
  EXPECT_EQ(_storage.HistoryCount("Other"), 1);
}

TEST_F(HttpServerTest, WrongMethodsAndPathsAreRefused) {
  RunningServer server(Unlimited(), _storage);
  auto client = server.Client();
  struct Case {
    const char* label;
    httplib::Result result;
    int status;
  };
  // The requests are sent while this table is being built, in row order, before the first check
  // runs. A known path with the wrong method gives 405, an unknown one 404, and paths are
  // case-sensitive.
  Case cases[] = {
      {"GET /QueryRecord", client.Get("/QueryRecord"), 405},
      {"PUT /CommitRecord", client.Put("/CommitRecord", Body(CommitFields()), kForm), 405},
      {"DELETE /CommitRecord", client.Delete("/CommitRecord"), 405},
      {"POST /health", client.Post("/health", "", kForm), 405},
      {"POST /unknown", client.Post("/unknown", Body(CommitFields()), kForm), 404},
      {"GET /", client.Get("/"), 404},
      {"POST /queryrecord", client.Post("/queryrecord", Body(QueryFields()), kForm), 404},
      {"GET /health", client.Get("/health"), 200},
  };
  for (auto& c : cases) {
    ASSERT_TRUE(c.result) << c.label;
    EXPECT_EQ(c.result->status, c.status) << c.label;
  }
  // Row 0 is the GET of /QueryRecord; keep it first, or change the index with it. A 405 has to
  // name the method that would work.
  EXPECT_EQ(cases[0].result->get_header_value("Allow"), "POST");
  EXPECT_EQ(_storage.HistoryCount("Vornaline"), 0);
}

// Counts the calls that reach the storage, to show that a request never got there.
class CountingStorage : public LeaderboardStorage {
 public:
  // Keeps a reference only, so the inner storage must outlive this object.
  explicit CountingStorage(LeaderboardStorage& inner) : _inner(inner) {}
  std::int64_t Commit(const CommitRequest& commit, std::int64_t nowMs) override {
    ++commits;
    return _inner.Commit(commit, nowMs);
  }
  std::vector<RankRow> Query(const std::string& g, RankBoard b, std::int64_t now, std::int64_t s,
                             int c) override {
    ++queries;
    return _inner.Query(g, b, now, s, c);
  }
  std::int64_t HistoryCount(const std::string& gameType) override { return _inner.HistoryCount(gameType); }
  // Atomic because the server may call the storage from several worker threads while the test
  // reads the counts.
  std::atomic<int> commits = 0;
  std::atomic<int> queries = 0;

 private:
  LeaderboardStorage& _inner;
};

// Only the exact paths of the endpoints reach their handlers: a path that merely resembles one is 404,
// with or without a web root to look in, and a valid commit sent there stores nothing.
TEST_F(HttpServerTest, AnUnknownPathIs404AndNeverReachesAHandler) {
  std::filesystem::create_directories(_dir.Path() + "/web");
  // The temporary stream is closed at the end of this statement, so the page is on disk before a
  // server starts.
  std::ofstream(_dir.Path() + "/web/index.html") << "<!doctype html>";
  const std::string commit = Body(CommitFields());
  const char* paths[] = {
      "/unknown",
      "/CommitRecord/",
      "/commitrecord",
      "/CommitRecordX",
      "/CommitRecord%20",
      "//CommitRecord",
      "/CommitRecord/..",
      "/QueryRecord/../CommitRecord",
      "/%43ommitRecord",
      "/health/",
      "/",
      "/web/CommitRecord",
      "CommitRecord",
      "*",
      "http://127.0.0.1/CommitRecord",
  };
  for (const bool withFiles : {false, true}) {
    // New for each round, so the counts start at 0, and declared before the server so that it
    // outlives it.
    CountingStorage counting(_storage);
    ServerOptions options = Unlimited();
    if (withFiles) options.webRoot = _dir.Path() + "/web";
    RunningServer server(options, counting);
    for (const char* path : paths) {
      // "/" is the page itself once there is a web root; as a POST it is refused all the same.
      const int expected = withFiles && std::string(path) == "/" ? 405 : 404;
      // Written by hand so that targets such as "*", "CommitRecord" or "/CommitRecord/.." reach
      // the server exactly as listed, with no client library tidying them. The body is a valid
      // commit, so only the path can be the cause of a refusal.
      const std::string request = std::string("POST ") + path +
                                  " HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Type: " + kForm +
                                  "\r\nContent-Length: " + std::to_string(commit.size()) + "\r\n\r\n" +
                                  commit;
      const auto reply = RawConnection::Exchange(server.Port(), request);
      EXPECT_EQ(reply.status, expected) << path << (withFiles ? " with a web root" : "");
      // If the reply is not a JSON object, value() throws, which fails the test as well.
      EXPECT_EQ(nlohmann::json::parse(reply.body, nullptr, false).value("Result", ""), "Error") << path;
    }
    EXPECT_EQ(counting.commits, 0);
    EXPECT_EQ(counting.queries, 0);
    EXPECT_EQ(_storage.HistoryCount("Vornaline"), 0);
  }
}

TEST_F(HttpServerTest, LimitsRequestsPerAddressAndPerDevice) {
  ServerOptions options;
  options.rateLimit = 3;
  options.rateWindowSeconds = 120;
  // The test's own connection comes from 127.0.0.1. Naming it as a proxy makes the server believe
  // the X-Forwarded-For header, so one client can play many addresses.
  options.trustedProxies = {"127.0.0.1"};
  RunningServer server(options, _storage);
  const auto from = [](const std::string& address) { return httplib::Headers{{"X-Forwarded-For", address}}; };
  const auto commit = [&](const std::string& device, const std::string& address) {
    // The address under test comes last, behind one that is the same each time. If the server took
    // the first entry, all these requests would share one budget and the later ones expected to
    // pass would get 429.
    auto res = server.Post("/CommitRecord", Body(CommitFields(device)), from("203.0.113.9, " + address));
    return res ? res->status : -1;
  };

  // Per address: three devices behind one address, then the fourth is refused.
  EXPECT_EQ(commit("d1", "10.0.0.1"), 200);
  EXPECT_EQ(commit("d2", "10.0.0.1"), 200);
  EXPECT_EQ(commit("d3", "10.0.0.1"), 200);
  // The device d4 is new, so this refusal can only come from the address, which has used its
  // three.
  EXPECT_EQ(commit("d4", "10.0.0.1"), 429);
  EXPECT_EQ(commit("d4", "10.0.0.2"), 200) << "another address has its own budget";
  // Per device: one device hopping addresses.
  EXPECT_EQ(commit("roamer", "10.1.0.1"), 200);
  EXPECT_EQ(commit("roamer", "10.1.0.2"), 200);
  EXPECT_EQ(commit("roamer", "10.1.0.3"), 200);
  // The address is new here, so it is the device's budget of three that is spent.
  EXPECT_EQ(commit("roamer", "10.1.0.4"), 429);
  EXPECT_EQ(_storage.HistoryCount("Vornaline"), 7) << "refused commits store nothing";

  // Queries are counted apart from commits.
  auto res = server.Post("/QueryRecord", Body(QueryFields()), from("10.0.0.1"));
  ASSERT_TRUE(res);
  // This address has spent its commits, and its query is still let through.
  EXPECT_EQ(res->status, 200);

  // Once the window has passed, both come back.
  server.steadySeconds = server.steadySeconds + 121;
  EXPECT_EQ(commit("d5", "10.0.0.1"), 200);
  EXPECT_EQ(commit("roamer", "10.1.0.5"), 200);
}

// A refusal says when to come back: once the oldest counted request leaves the window, in whole
// seconds rounded up.
TEST_F(HttpServerTest, A429SaysWhenTheNextRequestWouldBeLetThrough) {
  ServerOptions options;
  options.rateLimit = 2;
  options.rateWindowSeconds = 120;
  RunningServer server(options, _storage);
  const double start = server.steadySeconds;
  struct Step {
    double at;  // seconds after the start
    std::string device;
    int status;
    const char* retryAfter;
  };
  // The limit is 2 and the window 120 s, so the requests at 0 and 10 fill it. At 30.5 the oldest
  // leaves in 89.5 s, rounded up to 90; at 119.2 it leaves in 0.8 s, giving 1. At 120.5 only the
  // request at 10 still counts and c passes. That also shows refusals are not counted: c's two
  // would have kept the window full.
  const Step steps[] = {
      {0, "a", 200, ""},      {10, "b", 200, ""},    {30.5, "c", 429, "90"},
      {119.2, "c", 429, "1"}, {120.5, "c", 200, ""},
  };
  for (const Step& s : steps) {
    server.steadySeconds = start + s.at;
    auto res = server.Post("/CommitRecord", Body(CommitFields(s.device)));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, s.status) << s.at;
    // A missing header reads as an empty string, so the steps with "" check that an accepted
    // request carries no Retry-After.
    EXPECT_EQ(res->get_header_value("Retry-After"), s.retryAfter) << s.at;
  }
}

TEST_F(HttpServerTest, ForwardedForIsIgnoredFromUntrustedPeers) {
  ServerOptions options;
  options.rateLimit = 2;
  RunningServer server(options, _storage);
  int refused = 0;
  for (int i = 0; i < 4; ++i) {
    auto res = server.Post("/QueryRecord", Body(With(QueryFields(), "deviceID", "d" + std::to_string(i))),
                           {{"X-Forwarded-For", "10.9.9." + std::to_string(i)}});
    ASSERT_TRUE(res);
    refused += res->status == 429;
  }
  EXPECT_EQ(refused, 2);
}

TEST_F(HttpServerTest, LogsOneLinePerRequestWithoutTheDeviceId) {
  RunningServer server(Unlimited(), _storage);
  const std::string device = "secret-device-42";
  ASSERT_TRUE(server.Post("/CommitRecord", Body(CommitFields(device))));
  ASSERT_TRUE(server.Post("/QueryRecord", Body(With(QueryFields(), "deviceID", device))));
  ASSERT_TRUE(
      server.Post("/QueryRecord", Body(With(With(QueryFields(), "deviceID", device), "queryCount", "0"))));
  // The path is unknown and the id is in the URL itself, so the logged path must be cut before the
  // query string. The pattern below allows only letters after the slash.
  ASSERT_TRUE(server.Post("/nowhere?deviceID=" + device, ""));
  const auto lines = server.LogLines(4);
  ASSERT_EQ(lines.size(), 4u);
  // Client, method, path, status, reply bytes, time.
  const std::regex shape(R"(^127\.0\.0\.1 (POST|GET) /[A-Za-z]+ \d{3} \d+ \d+\.\d{3} ms$)");
  // In the order the requests were sent: the third asks for a count of 0, the fourth for an
  // unknown path.
  const char* statuses[] = {" 200 ", " 200 ", " 400 ", " 404 "};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_TRUE(std::regex_match(lines[i], shape)) << lines[i];
    EXPECT_NE(lines[i].find(statuses[i]), std::string::npos) << lines[i];
    EXPECT_EQ(lines[i].find(device), std::string::npos) << lines[i];
  }
}

TEST_F(HttpServerTest, StorageFailureIsAnsweredAsAFailure) {
  BrokenStorage broken;
  RunningServer server(Unlimited(), broken);
  for (const auto& [path, body] :
       {std::pair{"/CommitRecord", Body(CommitFields())}, {"/QueryRecord", Body(QueryFields())}}) {
    auto res = server.Post(path, body);
    ASSERT_TRUE(res) << path;
    // The exception from the storage has to become a reply; a dropped connection would fail the
    // assertion before this.
    EXPECT_EQ(res->status, 500) << path;
    // Searches the whole body, so that no part of a failure can be taken for the "OK" of a stored
    // commit.
    EXPECT_EQ(res->body.find("OK"), std::string::npos) << path;
  }
}

}  // namespace
}  // namespace vorna::server::test
