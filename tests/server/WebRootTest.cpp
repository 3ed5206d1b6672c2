// The browser build served from --web-root, over raw connections so that every byte of the path and
// of the headers is the test's own (an HTTP client would normalise paths and decompress bodies).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>

#include "RawConnection.h"
#include "RunningServer.h"
#include "SqliteStorage.h"
#include "TempDir.h"

namespace vorna::server::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Compared whole with the header a page sends, so order, spacing and semicolons count: a change to
// the server's policy has to be repeated here exactly. The adjacent literals join into one string,
// which is why each piece but the last ends in a semicolon and a space.
constexpr const char* kPagePolicy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; connect-src 'self'; worker-src 'self'; manifest-src 'self'; "
    "object-src 'none'; base-uri 'none'; frame-ancestors 'none'";

// Lies only outside the web root. It shares no text with ContentOf's "the file", so a body that
// holds either phrase tells which kind of file leaked.
constexpr const char* kSecret = "outside-the-root secret";

// Puts method and target on the wire exactly as given, with no escaping or checks, so a test can
// send spaces, backslashes or broken escapes. Headers come without their line ends. A body is
// appended by the caller after the returned blank line, with its own Content-Length among the
// headers.
std::string Request(std::string_view method, std::string_view target,
                    const std::vector<std::string>& headers = {}) {
  // The views are copied by length, not up to a terminator, so a target with a NUL byte inside
  // goes out whole.
  std::string request = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  for (const auto& header : headers) request += header + "\r\n";
  // Asking for the connection to be closed lets the end of the stream mark the end of the reply.
  return request + "Connection: close\r\n\r\n";
}

// What each file of the build holds: its own name, so that a body says which file was sent.
std::string ContentOf(const std::string& relative) {
  // The path and API tests search for this prefix to prove that no file was sent, so a change of
  // wording has to be made there too.
  return "the file " + relative;
}

// Each test gets its own folder: the served tree is its "web" subfolder, while the database and
// the secrets lie beside it, outside what may be served. The tree is complete before a test starts
// its server, and a test may still add or replace files through Write.
class WebRootTest : public ::testing::Test {
 protected:
  WebRootTest() {
    // Besides one file for each type, the list holds names that test the rules: an upper-case
    // extension, an unknown one and none, a folder with a space, and dot names of which only
    // .well-known is served.
    for (const char* file : {"index.html",
                             "vornaline.js",
                             "worker.mjs",
                             "vornaline.wasm",
                             "vornaline.data",
                             "config.json",
                             "app.webmanifest",
                             "icon.png",
                             "Shout.PNG",
                             "logo.svg",
                             "favicon.ico",
                             "font.ttf",
                             "font.otf",
                             "font.woff2",
                             "style.css",
                             "notes.txt",
                             "sw.js",
                             "blob.xyz",
                             "README",
                             "levels/index.html",
                             "levels/one.json",
                             "my levels/index.html",
                             ".hidden",
                             ".git/config",
                             ".well-known/assetlinks.json"}) {
      Write(file, ContentOf(file));
    }
    // Made by hand because Write creates folders only on the way to a file. It is the folder
    // without an index.
    fs::create_directories(Web() + "/empty");
    // Precompressed copies: both beside the wasm, only gzip beside the data. Their bytes say which
    // one was sent; the server never looks inside them.
    Write("vornaline.wasm.br", "brotli copy of vornaline.wasm");
    Write("vornaline.wasm.gz", "gzip copy of vornaline.wasm");
    Write("vornaline.data.gz", "gzip copy of vornaline.data");
    // What no request may reach, and the links and oddities that point at it or around.
    WriteFile(_dir.Path() + "/secret.txt", kSecret);
    // A second copy in a folder of its own, so that a linked folder can be tried as well as a
    // linked file.
    WriteFile(_dir.Path() + "/outside/secret.txt", kSecret);
    fs::create_symlink(_dir.Path() + "/secret.txt", Web() + "/escape.txt");
    // A relative link is resolved from the folder that holds it: web/../secret.txt is the secret
    // beside the root, the same file the absolute link above names.
    fs::create_symlink("../secret.txt", Web() + "/relative-escape.txt");
    fs::create_symlink(_dir.Path() + "/outside", Web() + "/outside");
    // This link and the next stay inside the root, yet the path test expects 404 for them too:
    // links are refused as such, not only for where they lead.
    fs::create_symlink("index.html", Web() + "/inside.html");
    fs::create_symlink("levels", Web() + "/levels-link");
    fs::create_symlink(_dir.Path() + "/secret.txt", Web() + "/levels/index.txt");
    // Opening a FIFO for reading normally blocks until a writer comes, so a server that opened it
    // like a file could hang on the request. EXPECT is used because ASSERT returns from the
    // function, which a constructor does not allow.
    EXPECT_EQ(mkfifo((Web() + "/pipe").c_str(), 0644), 0);
  }

  std::string Web() const { return _dir.Path() + "/web"; }

  // The stream is a temporary, so the file is flushed and closed at the end of the statement and a
  // request on the next line sees all of it. Missing parent folders are created and old content is
  // replaced.
  static void WriteFile(const std::string& path, const std::string& content) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
  }
  void Write(const std::string& relative, const std::string& content) const {
    WriteFile(Web() + "/" + relative, content);
  }

  // Returned by value, so a test can change its own copy before starting the server, as the rate
  // limit test does with both limits.
  ServerOptions Options() const {
    ServerOptions options;
    options.rateLimit = 0;
    options.threads = 4;
    options.webRoot = Web();
    return options;
  }

  // Opens a new connection for each call, which fits the "Connection: close" that Request adds.
  // Tests that need several requests on one connection use RawConnection directly.
  static RawConnection::Reply Fetch(const RunningServer& server, std::string_view target,
                                    const std::vector<std::string>& headers = {},
                                    std::string_view method = "GET") {
    return RawConnection::Exchange(server.Port(), Request(method, target, headers));
  }

  // Has to stay before _storage: members are built in order, and the database path needs the
  // folder. Destruction runs in reverse, so the database is closed before its folder is removed.
  TempDir _dir;
  SqliteStorage _storage{_dir.Path() + "/board.db"};
};

TEST_F(WebRootTest, EachFileGoesOutWithItsTypeAndThePageWithItsPolicy) {
  RunningServer server(Options(), _storage);
  struct Case {
    const char* path;
    const char* file;
    const char* type;
    bool page;  // carries the page's Content-Security-Policy
  };
  // A query string does not take part in finding the file, and the extension is matched without
  // regard to case. Unknown or missing extensions fall back to application/octet-stream. The SVG
  // carries the page policy as well, since a browser can open it as a document that runs scripts.
  const Case cases[] = {
      {"/", "index.html", "text/html; charset=utf-8", true},
      {"/index.html", "index.html", "text/html; charset=utf-8", true},
      {"/levels/", "levels/index.html", "text/html; charset=utf-8", true},
      {"/index.html?from=home", "index.html", "text/html; charset=utf-8", true},
      {"/vornaline.js", "vornaline.js", "text/javascript; charset=utf-8", false},
      {"/sw.js", "sw.js", "text/javascript; charset=utf-8", false},
      {"/worker.mjs", "worker.mjs", "text/javascript; charset=utf-8", false},
      {"/vornaline.wasm", "vornaline.wasm", "application/wasm", false},
      {"/config.json", "config.json", "application/json", false},
      {"/levels/one.json", "levels/one.json", "application/json", false},
      {"/app.webmanifest", "app.webmanifest", "application/manifest+json", false},
      {"/icon.png", "icon.png", "image/png", false},
      {"/Shout.PNG", "Shout.PNG", "image/png", false},
      {"/logo.svg", "logo.svg", "image/svg+xml", true},
      {"/favicon.ico", "favicon.ico", "image/x-icon", false},
      {"/font.ttf", "font.ttf", "font/ttf", false},
      {"/font.otf", "font.otf", "font/otf", false},
      {"/font.woff2", "font.woff2", "font/woff2", false},
      {"/style.css", "style.css", "text/css; charset=utf-8", false},
      {"/notes.txt", "notes.txt", "text/plain; charset=utf-8", false},
      {"/vornaline.data", "vornaline.data", "application/octet-stream", false},
      {"/blob.xyz", "blob.xyz", "application/octet-stream", false},
      {"/README", "README", "application/octet-stream", false},
      {"/.well-known/assetlinks.json", ".well-known/assetlinks.json", "application/json", false},
      {"/my%20levels/", "my levels/index.html", "text/html; charset=utf-8", true},
  };
  for (const Case& c : cases) {
    const auto reply = Fetch(server, c.path);
    EXPECT_EQ(reply.status, 200) << c.path;
    EXPECT_EQ(reply.body, ContentOf(c.file)) << c.path;
    EXPECT_EQ(reply.Header("content-type"), c.type) << c.path;
    // The length is that of the file as stored: "the file index.html" gives 9 + 10 = 19.
    EXPECT_EQ(reply.Header("content-length"), std::to_string(ContentOf(c.file).size())) << c.path;
    EXPECT_EQ(reply.Header("x-content-type-options"), "nosniff") << c.path;
    // no-cache lets a browser keep the file but makes it ask again before each use, which is what
    // the 304 answers are for.
    EXPECT_EQ(reply.Header("cache-control"), "no-cache") << c.path;
    EXPECT_EQ(reply.Header("content-security-policy"), c.page ? kPagePolicy : "") << c.path;
    // Fetch sent no Accept-Encoding here, so even the wasm and data files, which have compressed
    // copies beside them, must go out plain.
    EXPECT_FALSE(reply.Has("content-encoding")) << c.path;
    // The whole header has to match: two hex numbers joined by a hyphen, in quotes. A weak tag,
    // with W/ before the quotes, would fail.
    EXPECT_TRUE(std::regex_match(reply.Header("etag"), std::regex("\"[0-9a-f]+-[0-9a-f]+\""))) << c.path;
    EXPECT_TRUE(
        std::regex_match(reply.Header("last-modified"),
                         std::regex("[A-Z][a-z]{2}, \\d{2} [A-Z][a-z]{2} \\d{4} \\d{2}:\\d{2}:\\d{2} GMT")))
        << c.path << ": " << reply.Header("last-modified");
  }
}

TEST_F(WebRootTest, HeadSaysWhatGetWouldSendAndSendsNothingElse) {
  RunningServer server(Options(), _storage);
  const auto get = Fetch(server, "/vornaline.wasm");
  ASSERT_EQ(get.status, 200);
  // Three HEADs and a GET on one connection: any body after a HEAD's head would be read as the start
  // of the next reply.
  RawConnection connection(server.Port());
  // The first three requests leave the connection open, as HTTP/1.1 does by default; the last one
  // asks to close it, which ends the stream being read.
  connection.Send(
      "HEAD /vornaline.wasm HTTP/1.1\r\nHost: x\r\n\r\n"
      "HEAD /health HTTP/1.1\r\nHost: x\r\n\r\n"
      "HEAD /missing.js HTTP/1.1\r\nHost: x\r\n\r\n"
      "GET /notes.txt HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  const std::string text = connection.ReadAll(3s);
  std::vector<RawConnection::Reply> heads;
  std::size_t at = 0;
  for (int i = 0; i < 3; ++i) {
    // Each HEAD reply ends at its blank line, so the next begins four bytes after the position
    // found: a head whose blank line is found at 200 is followed by a reply at 204. Stray body
    // bytes would land in front of the next status line and spoil its parsing.
    const std::size_t end = text.find("\r\n\r\n", at);
    ASSERT_NE(end, std::string::npos) << text;
    heads.push_back(RawConnection::Parse(text.substr(at, end + 4 - at)));
    at = end + 4;
  }
  EXPECT_EQ(heads[0].status, 200);
  // The length is the one GET would send, 9 + 14 = 23 for "the file vornaline.wasm", although no
  // body follows.
  EXPECT_EQ(heads[0].Header("content-length"), std::to_string(get.body.size()));
  EXPECT_EQ(heads[0].Header("content-type"), "application/wasm");
  EXPECT_EQ(heads[0].Header("etag"), get.Header("etag"));
  // API routes do not take HEAD the way files do: /health allows GET alone.
  EXPECT_EQ(heads[1].status, 405);
  EXPECT_EQ(heads[1].Header("allow"), "GET");
  EXPECT_EQ(heads[2].status, 404);
  const auto last = RawConnection::Parse(text.substr(at));
  EXPECT_EQ(last.status, 200) << text.substr(at, 200);
  EXPECT_EQ(last.body, ContentOf("notes.txt"));
}

TEST_F(WebRootTest, PrecompressedCopiesFollowAcceptEncoding) {
  RunningServer server(Options(), _storage);
  const std::string plainWasm = ContentOf("vornaline.wasm");
  const std::string brWasm = "brotli copy of vornaline.wasm";
  const std::string gzWasm = "gzip copy of vornaline.wasm";
  struct Case {
    const char* path;
    const char* acceptEncoding;  // null: no header
    std::string body;
    const char* encoding;  // "" for the plain file
    bool varies;           // a copy lies beside the file
  };
  // The higher quality wins, so br at 0.5 loses to gzip at 0.8, and br wins a tie. A quality of 0
  // rules a coding out, and one above 1 does not count as acceptance. The star stands for codings
  // not named, so "br;q=0, *" leaves gzip. Vary is expected even with the plain file whenever a
  // copy exists, because another Accept-Encoding would have changed the answer.
  const Case cases[] = {
      {"/vornaline.wasm", nullptr, plainWasm, "", true},
      {"/vornaline.wasm", "", plainWasm, "", true},
      {"/vornaline.wasm", "br", brWasm, "br", true},
      {"/vornaline.wasm", "gzip", gzWasm, "gzip", true},
      {"/vornaline.wasm", "gzip, deflate, br", brWasm, "br", true},
      {"/vornaline.wasm", "BR", brWasm, "br", true},
      {"/vornaline.wasm", "x-gzip", gzWasm, "gzip", true},
      {"/vornaline.wasm", "br;q=0, gzip", gzWasm, "gzip", true},
      {"/vornaline.wasm", "br;q=0.5, gzip;q=0.8", gzWasm, "gzip", true},
      {"/vornaline.wasm", "br;q=1.0, gzip;q=0.8", brWasm, "br", true},
      {"/vornaline.wasm", "gzip;q=0", plainWasm, "", true},
      {"/vornaline.wasm", "br;q=0.000, gzip;q=0", plainWasm, "", true},
      {"/vornaline.wasm", "br;q=2", plainWasm, "", true},
      {"/vornaline.wasm", "deflate, identity", plainWasm, "", true},
      {"/vornaline.wasm", "*", brWasm, "br", true},
      {"/vornaline.wasm", "*;q=0", plainWasm, "", true},
      {"/vornaline.wasm", "br;q=0, *", gzWasm, "gzip", true},
      {"/vornaline.data", "br, gzip", "gzip copy of vornaline.data", "gzip", true},
      {"/vornaline.data", "br", ContentOf("vornaline.data"), "", true},
      {"/vornaline.js", "br, gzip", ContentOf("vornaline.js"), "", false},
      // A copy asked for by its own name is only bytes.
      {"/vornaline.wasm.br", "br", brWasm, "", false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> headers;
    // A null pointer leaves the header out, while an empty string sends it with no value; both
    // must give the plain file.
    if (c.acceptEncoding) headers.push_back(std::string("Accept-Encoding: ") + c.acceptEncoding);
    const auto reply = Fetch(server, c.path, headers);
    const std::string label =
        std::string(c.path) + " with " + (c.acceptEncoding ? c.acceptEncoding : "(none)");
    EXPECT_EQ(reply.status, 200) << label;
    EXPECT_EQ(reply.body, c.body) << label;
    EXPECT_EQ(reply.Header("content-encoding"), c.encoding) << label;
    EXPECT_EQ(reply.Header("vary"), c.varies ? "Accept-Encoding" : "") << label;
    // The type stays that of the original file whichever copy is sent; the coding is told by
    // Content-Encoding alone. The std::string makes this a comparison of text, not of pointers.
    if (std::string(c.path) == "/vornaline.wasm") {
      EXPECT_EQ(reply.Header("content-type"), "application/wasm") << label;
    }
  }
}

TEST_F(WebRootTest, ACurrentCopyIsAnswered304AndAChangedFileIsSentAgain) {
  RunningServer server(Options(), _storage);
  const auto first = Fetch(server, "/vornaline.js");
  ASSERT_EQ(first.status, 200);
  // Tag and date are taken from the server's own reply and used twice: as current ones in the
  // table, and as outdated ones after the file has changed.
  const std::string etag = first.Header("etag");
  const std::string modified = first.Header("last-modified");
  struct Case {
    const char* label;
    std::vector<std::string> headers;
    int status;
  };
  // If-None-Match is compared weakly, so the W/ prefix makes no difference, and it takes
  // precedence: when it is present, the date is not consulted. A date that does not parse is
  // ignored, which leads to a full reply.
  const Case cases[] = {
      {"its tag", {"If-None-Match: " + etag}, 304},
      {"its tag, weak", {"If-None-Match: W/" + etag}, 304},
      {"its tag among others", {"If-None-Match: \"other\", " + etag}, 304},
      {"any tag", {"If-None-Match: *"}, 304},
      {"another tag", {"If-None-Match: \"other\""}, 200},
      {"its date", {"If-Modified-Since: " + modified}, 304},
      {"a later date", {"If-Modified-Since: Fri, 01 Jan 2100 00:00:00 GMT"}, 304},
      {"an earlier date", {"If-Modified-Since: Thu, 01 Jan 1970 00:00:01 GMT"}, 200},
      {"a date that does not parse", {"If-Modified-Since: yesterday"}, 200},
      {"another tag outweighs its date", {"If-None-Match: \"other\"", "If-Modified-Since: " + modified}, 200},
  };
  for (const Case& c : cases) {
    const auto reply = Fetch(server, "/vornaline.js", c.headers);
    EXPECT_EQ(reply.status, c.status) << c.label;
    EXPECT_EQ(reply.Header("etag"), etag) << c.label;
    EXPECT_EQ(reply.Header("cache-control"), "no-cache") << c.label;
    EXPECT_EQ(reply.body, c.status == 304 ? "" : ContentOf("vornaline.js")) << c.label;
    if (c.status == 304) {
      EXPECT_FALSE(reply.Has("content-length")) << c.label;
    }
  }

  // A new build of the file: a later time, new bytes; the old tag and date no longer hold.
  Write("vornaline.js", "the next build of vornaline.js");
  struct stat st {};
  // HTTP dates have whole seconds, and the test may rewrite the file within the second of the
  // first write: times of 100.2 and 100.7 would both read as 100, and the old date would still
  // hold. The modification time is therefore moved 10 seconds on; the access time is kept.
  ASSERT_EQ(stat((Web() + "/vornaline.js").c_str(), &st), 0);
  const timespec later[2] = {st.st_atim, {st.st_mtim.tv_sec + 10, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (Web() + "/vornaline.js").c_str(), later, 0), 0);
  // Sent one at a time, so that the tag and the date each have to fail on their own.
  for (const std::string& header : {"If-None-Match: " + etag, "If-Modified-Since: " + modified}) {
    const auto reply = Fetch(server, "/vornaline.js", {header});
    EXPECT_EQ(reply.status, 200) << header;
    EXPECT_EQ(reply.body, "the next build of vornaline.js") << header;
    EXPECT_NE(reply.Header("etag"), etag) << header;
  }

  // The plain file and its copies are different representations with tags of their own.
  const auto plain = Fetch(server, "/vornaline.wasm");
  const auto brotli = Fetch(server, "/vornaline.wasm", {"Accept-Encoding: br"});
  EXPECT_NE(plain.Header("etag"), brotli.Header("etag"));
  // The server has to choose the copy first and compare tags afterwards: the plain file's tag does
  // not vouch for the brotli bytes, so they are sent in full.
  const auto again =
      Fetch(server, "/vornaline.wasm", {"Accept-Encoding: br", "If-None-Match: " + plain.Header("etag")});
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.Header("content-encoding"), "br");
  EXPECT_EQ(
      Fetch(server, "/vornaline.wasm", {"Accept-Encoding: br", "If-None-Match: " + brotli.Header("etag")})
          .status,
      304);
}

TEST_F(WebRootTest, NoPathReachesAnythingOutsideTheRootOrHiddenInIt) {
  RunningServer server(Options(), _storage);
  struct Case {
    std::string target;
    int status;
  };
  // Parent steps are refused, not resolved: /levels/../index.html would end on a real file and
  // still gives 404. An escaped slash does not separate folders, so /levels%2fone.json fails where
  // /levels/one.json works. Escapes are decoded once, which leaves %252e as the text %2e, and
  // %c0%ae is an overlong UTF-8 dot. Broken escapes and NUL bytes make the request itself bad,
  // hence 400. The last target needs its explicit length, 11 + 1 + 4 = 16, or it would end at the
  // NUL.
  const Case cases[] = {
      {"/../secret.txt", 404},
      {"/../../../../../../etc/passwd", 404},
      {"/levels/../../secret.txt", 404},
      {"/levels/../index.html", 404},
      {"/%2e%2e/secret.txt", 404},
      {"/%2E%2E/secret.txt", 404},
      {"/.%2e/secret.txt", 404},
      {"/%2e%2e%2fsecret.txt", 404},
      {"/..%2fsecret.txt", 404},
      {"/levels%2f..%2f..%2fsecret.txt", 404},
      {"/levels%2fone.json", 404},
      {"/%252e%252e/secret.txt", 404},
      {"/%c0%ae%c0%ae/secret.txt", 404},
      {"/..\\secret.txt", 404},
      {"/..;/secret.txt", 404},
      {"/" + _dir.Path() + "/secret.txt", 404},
      {"http://127.0.0.1/../secret.txt", 404},
      {"/escape.txt", 404},
      {"/relative-escape.txt", 404},
      {"/outside/secret.txt", 404},
      {"/outside/", 404},
      {"/levels/index.txt", 404},
      {"/inside.html", 404},
      {"/levels-link/one.json", 404},
      {"/.hidden", 404},
      {"/.git/config", 404},
      {"/%2egit/config", 404},
      {"/pipe", 404},
      {"/empty/", 404},
      {"/empty", 404},
      {"/index.html/", 404},
      {"/index.html%00.png", 400},
      {"/%00", 400},
      {"/%zz", 400},
      {"/%4", 400},
      {"/levels/%", 400},
      {std::string("/index.html\0.png", 16), 400},
  };
  for (const Case& c : cases) {
    const auto reply = Fetch(server, c.target);
    EXPECT_EQ(reply.status, c.status) << c.target;
    // The status alone would not show a leak in an error body, so the body is searched for the
    // outside secret and, on the next line, for the content of files inside the root.
    EXPECT_EQ(reply.body.find(kSecret), std::string::npos) << c.target;
    EXPECT_EQ(reply.body.find("the file"), std::string::npos) << c.target;
  }
  // Whatever came before, the server still serves.
  EXPECT_EQ(Fetch(server, "/index.html").status, 200);
}

TEST_F(WebRootTest, AFolderAnswersWithItsIndexOrNotAtAll) {
  RunningServer server(Options(), _storage);
  struct Case {
    const char* target;
    int status;
    const char* location;  // of a 301
  };
  // The redirect drops the query and keeps the escapes of the path. Extra leading slashes are
  // reduced to one, because a browser would read "//levels/" as a host name. A folder without an
  // index gets 404 straight away, not a redirect to a 404. A raw space splits the request line
  // into too many parts, hence 400.
  const Case cases[] = {
      {"/levels", 301, "/levels/"},
      {"/levels?page=2", 301, "/levels/"},
      {"//levels", 301, "/levels/"},
      {"/./levels", 301, "/levels/"},
      {"/my%20levels", 301, "/my%20levels/"},
      {"/my levels", 400, ""},
      {"/levels/", 200, ""},
      {"/empty", 404, ""},
  };
  for (const Case& c : cases) {
    const auto reply = Fetch(server, c.target);
    EXPECT_EQ(reply.status, c.status) << c.target;
    EXPECT_EQ(reply.Header("location"), c.location) << c.target;
  }
}

TEST_F(WebRootTest, TheApiComesFirstAndFilesTakeOnlyGetAndHead) {
  // Files that share the API's names are never served.
  Write("health", ContentOf("health"));
  Write("CommitRecord", ContentOf("CommitRecord"));
  Write("QueryRecord", ContentOf("QueryRecord"));
  RunningServer server(Options(), _storage);
  const std::string commit = "gameType=Vornaline&deviceID=d-1&playerName=Ann&playerScore=10";
  const std::string form = "Content-Type: application/x-www-form-urlencoded";
  // Has to match the body exactly, since the body is appended behind the blank line that Request
  // writes.
  const std::string length = "Content-Length: " + std::to_string(commit.size());

  const auto health = Fetch(server, "/health");
  EXPECT_EQ(health.status, 200);
  // Parsing throws on text that is not JSON, so the test also fails if the file named health is
  // sent in place of the API's answer.
  EXPECT_EQ(nlohmann::json::parse(health.body).value("Result", ""), "OK") << health.body;
  const auto query = Fetch(server, "/QueryRecord");
  EXPECT_EQ(query.status, 405);
  EXPECT_EQ(query.Header("allow"), "POST");
  struct Case {
    const char* method;
    const char* target;
    int status;
  };
  // An existing path, folder or file, answers 405 to other methods; POST to /levels does not get
  // the redirect that GET would. A path with nothing behind it stays 404.
  const Case cases[] = {
      {"POST", "/index.html", 405},    {"PUT", "/vornaline.js", 405}, {"DELETE", "/", 405},
      {"OPTIONS", "/index.html", 405}, {"POST", "/levels", 405},      {"POST", "/nothing-here", 404},
  };
  for (const Case& c : cases) {
    const auto reply =
        RawConnection::Exchange(server.Port(), Request(c.method, c.target, {form, length}) + commit);
    EXPECT_EQ(reply.status, c.status) << c.method << " " << c.target;
    if (c.status == 405) {
      EXPECT_EQ(reply.Header("allow"), "GET, HEAD") << c.method << " " << c.target;
    }
    EXPECT_EQ(reply.body.find("the file"), std::string::npos) << c.method << " " << c.target;
  }
  // All six requests carried a valid commit, and none may have been recorded. The same body sent
  // to /CommitRecord below is accepted with rank 1, which shows that the path, not the body, made
  // the difference.
  EXPECT_EQ(_storage.HistoryCount("Vornaline"), 0);
  const auto committed =
      RawConnection::Exchange(server.Port(), Request("POST", "/CommitRecord", {form, length}) + commit);
  EXPECT_EQ(committed.body, R"({"Result":"OK","PlayerRank":1})");
}

TEST_F(WebRootTest, FilesAreRateLimitedApartFromTheApiAndLogged) {
  ServerOptions options = Options();
  // The 404 counts as well: the page, the wasm and the missing picture use up the three, and the
  // fourth request gets 429.
  options.fileRateLimit = 3;
  options.rateLimit = 1;  // the API's budget is its own: its one request still goes through
  RunningServer server(options, _storage);
  EXPECT_EQ(Fetch(server, "/").status, 200);
  EXPECT_EQ(Fetch(server, "/vornaline.wasm").status, 200);
  EXPECT_EQ(Fetch(server, "/missing.png").status, 404);
  const auto limited = Fetch(server, "/index.html");
  EXPECT_EQ(limited.status, 429);
  EXPECT_EQ(nlohmann::json::parse(limited.body).value("Result", ""), "Error");
  // The API's own budget is untouched.
  const std::string query = "gameType=Vornaline&deviceID=d&rankType=Total&queryStartIndex=1&queryCount=5";
  const auto answered =
      RawConnection::Exchange(server.Port(), Request("POST", "/QueryRecord",
                                                     {"Content-Type: application/x-www-form-urlencoded",
                                                      "Content-Length: " + std::to_string(query.size())}) +
                                                 query);
  EXPECT_EQ(answered.status, 200);
  // And once the window has passed, files come back.
  server.steadySeconds = server.steadySeconds + options.rateWindowSeconds + 1;
  // The server's steady clock was moved by hand to one second past the window, so the test does
  // not have to wait.
  EXPECT_EQ(Fetch(server, "/index.html").status, 200);

  // Six requests were made: four for files, one query and the last file. Refused ones are logged
  // too.
  const auto lines = server.LogLines(6);
  ASSERT_EQ(lines.size(), 6u);
  const std::string expected[] = {
      "127.0.0.1 GET / 200 " + std::to_string(ContentOf("index.html").size()),
      "127.0.0.1 GET /vornaline.wasm 200 " + std::to_string(ContentOf("vornaline.wasm").size()),
      "127.0.0.1 GET /missing.png 404 ",
      "127.0.0.1 GET /index.html 429 ",
      "127.0.0.1 POST /QueryRecord 200 ",
      "127.0.0.1 GET /index.html 200 ",
  };
  // rfind from position 0 tests only the start of the line. Where the expected text stops after
  // the status, the size is left open. The size check above keeps the index within the expected
  // array.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].rfind(expected[i], 0), 0u) << lines[i];
    // Each line ends with the body size and the duration to three decimals, for example " 19 0.123
    // ms".
    EXPECT_TRUE(std::regex_search(lines[i], std::regex(" \\d+ \\d+\\.\\d{3} ms$"))) << lines[i];
  }
}

}  // namespace
}  // namespace vorna::server::test
