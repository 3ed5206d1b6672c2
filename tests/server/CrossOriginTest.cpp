// Pages served from another origin calling the API (--allow-origin): the CORS headers an allowed
// origin gets, and that no other origin gets them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "RawConnection.h"
#include "RunningServer.h"
#include "SqliteStorage.h"
#include "TempDir.h"

namespace vorna::server::test {
namespace {

// Two allowed origins show that a reply names the one that asked, not simply the first in the
// list.
const std::string kAllowed = "https://play.example.com";
const std::string kAlsoAllowed = "http://localhost:8080";

const std::string kQuery = "gameType=Vornaline&deviceID=d-1&rankType=Total&queryStartIndex=1&queryCount=5";
const std::string kCommit = "gameType=Vornaline&deviceID=d-1&playerName=Ann&playerScore=10";

// One request on its own connection; `origin` and `requestMethod` are left out when empty.
std::string Request(const std::string& method, const std::string& path, const std::string& origin,
                    const std::string& body = "", const std::string& contentType = kForm,
                    const std::string& requestMethod = "") {
  std::string request = method + " " + path + " HTTP/1.1\r\nHost: board.example.com\r\nConnection: close\r\n";
  if (!origin.empty()) request += "Origin: " + origin + "\r\n";
  // Origin together with Access-Control-Request-Method is what makes an OPTIONS request a
  // preflight, so leaving requestMethod empty gives a plain OPTIONS request.
  if (!requestMethod.empty()) {
    request += "Access-Control-Request-Method: " + requestMethod + "\r\n";
    request += "Access-Control-Request-Headers: content-type\r\n";
  }
  // Without a body neither Content-Type nor Content-Length is sent, so contentType has no effect
  // on the GET rows.
  if (!body.empty()) {
    request += "Content-Type: " + contentType + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  }
  return request + "\r\n" + body;
}

// Each test gets its own fixture object, and so an empty database. _dir has to be declared before
// _storage: the database path comes from it, and the directory must outlive the open store.
class CrossOriginTest : public ::testing::Test {
 protected:
  ServerOptions Options(std::vector<std::string> origins) const {
    ServerOptions options;
    // The first test alone sends 55 requests in quick succession and expects none of them to be
    // refused for their rate.
    options.rateLimit = 0;
    options.threads = 4;
    options.allowedOrigins = std::move(origins);
    return options;
  }

  TempDir _dir;
  SqliteStorage _storage{_dir.Path() + "/board.db"};
};

// Sends each of the six requests from each of the nine origins, 54 pairs in all. The status must
// depend on the request alone and the allow header on the origin alone: a commit from an origin
// that isn't allowed still gets 200, but without the header that would let a browser's script read
// the reply.
TEST_F(CrossOriginTest, AnAllowedOriginIsNamedInEveryApiReplyAndNoOtherOriginIs) {
  std::filesystem::create_directories(_dir.Path() + "/web");
  std::ofstream(_dir.Path() + "/web/index.html") << "<!doctype html>";
  ServerOptions options = Options({kAllowed, kAlsoAllowed});
  options.webRoot = _dir.Path() + "/web";
  RunningServer server(options, _storage);
  struct Api {
    const char* label;
    std::string method, path, body, contentType;
    int status;
  };
  // The 405, 415 and 400 rows matter as much as the successes, because a page can read an error
  // reply only if that reply names its origin too.
  const Api requests[] = {
      {"a query", "POST", "/QueryRecord", kQuery, kForm, 200},
      {"a commit", "POST", "/CommitRecord", kCommit, kForm, 200},
      {"a health check", "GET", "/health", "", kForm, 200},
      {"a wrong method", "GET", "/QueryRecord", "", kForm, 405},
      {"a body that is no form", "POST", "/CommitRecord", kCommit, "text/plain", 415},
      {"a bad field", "POST", "/CommitRecord", kCommit + "&admin=1", kForm, 400},
  };
  struct Origin {
    std::string sent;  // empty: no Origin header
    bool allowed;
  };
  // The refused origins are near misses that differ from an allowed one by a suffix, letter case,
  // scheme or port, so a prefix or case-blind comparison would fail here. Browsers send "null" for
  // pages without a usable origin, such as sandboxed frames.
  const Origin origins[] = {
      {kAllowed, true},
      {kAlsoAllowed, true},
      {"https://evil.example.com", false},
      {"https://play.example.com.evil.example.com", false},
      {"https://PLAY.example.com", false},
      {"http://play.example.com", false},
      {"https://play.example.com:8443", false},
      {"null", false},
      {"", false},
  };
  for (const Api& api : requests) {
    for (const Origin& origin : origins) {
      const auto reply = RawConnection::Exchange(
          server.Port(), Request(api.method, api.path, origin.sent, api.body, api.contentType));
      const std::string label =
          std::string(api.label) + " from " + (origin.sent.empty() ? "(none)" : origin.sent);
      EXPECT_EQ(reply.status, api.status) << label;
      EXPECT_EQ(reply.Header("access-control-allow-origin"), origin.allowed ? origin.sent : "") << label;
      // Vary is expected even when the origin is refused or absent; otherwise a cache could hand a
      // reply made for one origin to another.
      EXPECT_EQ(reply.Header("vary"), "Origin") << label;
      // The list of methods belongs to preflight replies only.
      EXPECT_FALSE(reply.Has("access-control-allow-methods")) << label;
    }
  }
  // The build's own files are for its own origin.
  const auto page = RawConnection::Exchange(server.Port(), Request("GET", "/", kAllowed));
  EXPECT_EQ(page.status, 200);
  EXPECT_FALSE(page.Has("access-control-allow-origin"));
}

// The rows also fix which check wins: an unknown path gives 404 even to an allowed origin, and a
// request lacking either preflight header gives 405 rather than 403.
TEST_F(CrossOriginTest, PreflightsAre204ForAllowedOriginsAnd403ForOthers) {
  RunningServer server(Options({kAllowed}), _storage);
  struct Case {
    const char* path;
    std::string origin;
    const char* requestMethod;  // "": an OPTIONS request that is no preflight
    int status;
    const char* methods;  // Access-Control-Allow-Methods of a 204
    bool named;           // the reply names the origin
  };
  const Case cases[] = {
      {"/CommitRecord", kAllowed, "POST", 204, "POST", true},
      {"/QueryRecord", kAllowed, "POST", 204, "POST", true},
      {"/health", kAllowed, "GET", 204, "GET", true},
      {"/CommitRecord", "https://evil.example.com", "POST", 403, "", false},
      {"/CommitRecord", "null", "POST", 403, "", false},
      // No preflight, only an OPTIONS request: refused like any other method, and like any other API
      // reply it names an allowed origin.
      {"/CommitRecord", kAllowed, "", 405, "", true},
      {"/CommitRecord", "", "POST", 405, "", false},
      {"/nowhere", kAllowed, "POST", 404, "", false},
  };
  for (const Case& c : cases) {
    const auto reply = RawConnection::Exchange(
        server.Port(), Request("OPTIONS", c.path, c.origin, "", kForm, c.requestMethod));
    const std::string label = std::string(c.path) + " from " + c.origin + " asking " + c.requestMethod;
    EXPECT_EQ(reply.status, c.status) << label;
    // Only a 204 carries the permission headers. The 405 row with an allowed origin still names
    // it, which is why `named` is a column of its own.
    const bool granted = c.status == 204;
    EXPECT_EQ(reply.Header("access-control-allow-origin"), c.named ? c.origin : "") << label;
    EXPECT_EQ(reply.Header("access-control-allow-methods"), c.methods) << label;
    EXPECT_EQ(reply.Header("access-control-allow-headers"), granted ? "Content-Type" : "") << label;
    if (granted) {
      // The lifetime must be a positive whole number: "600" matches, while "0", "-1" and an absent
      // header do not.
      EXPECT_TRUE(std::regex_match(reply.Header("access-control-max-age"), std::regex("[1-9][0-9]*")))
          << label;
      // HTTP allows a 204 neither a body nor a Content-Length.
      EXPECT_TRUE(reply.body.empty()) << label;
      EXPECT_FALSE(reply.Has("content-length")) << label;
    } else {
      EXPECT_FALSE(reply.Has("access-control-max-age")) << label;
    }
    // Both 405 rows ask for /CommitRecord, so POST is the one method to expect here.
    if (c.status == 405) {
      EXPECT_EQ(reply.Header("allow"), "POST") << label;
    }
  }
  // The count can be zero only because this test has its own database and sends nothing but
  // OPTIONS requests.
  EXPECT_EQ(_storage.HistoryCount("Vornaline"), 0) << "a preflight never reaches the commit";
}

// With an empty list the replies do not depend on Origin, so Vary has to be absent as well, and a
// preflight is refused as an ordinary OPTIONS request with 405 and Allow: POST, not with the 403
// given to an origin missing from a filled list.
TEST_F(CrossOriginTest, WithoutAllowedOriginsNoReplyChanges) {
  RunningServer server(Options({}), _storage);
  const auto query =
      RawConnection::Exchange(server.Port(), Request("POST", "/QueryRecord", kAllowed, kQuery));
  EXPECT_EQ(query.status, 200);
  EXPECT_FALSE(query.Has("access-control-allow-origin"));
  EXPECT_FALSE(query.Has("vary"));
  const auto preflight = RawConnection::Exchange(
      server.Port(), Request("OPTIONS", "/CommitRecord", kAllowed, "", kForm, "POST"));
  EXPECT_EQ(preflight.status, 405);
  EXPECT_EQ(preflight.Header("allow"), "POST");
  EXPECT_FALSE(preflight.Has("access-control-allow-origin"));
}

}  // namespace
}  // namespace vorna::server::test
