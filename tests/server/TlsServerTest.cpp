// https served by the leaderboard itself, with a certificate made for the test and the game's own
// HTTP client on the other end.
#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "RunningServer.h"
#include "SqliteStorage.h"
#include "TempDir.h"
#include "platform/backends/desktop/HttpClient.h"

namespace vorna::server::test {
namespace {

namespace net = boost::asio;
namespace ssl = boost::asio::ssl;

// A self-signed certificate for 127.0.0.1, its own authority.
void MakeCertificate(const std::string& dir) {
  const std::string command =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1"
      " -addext subjectAltName=IP:127.0.0.1 -keyout '" +
      dir + "/key.pem' -out '" + dir + "/cert.pem' >'" + dir + "/openssl.log' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << "openssl could not make a certificate";
}

// Handshakes with the server at exactly one protocol version; the negotiated version, or the error.
std::string Handshake(int port, int version, const std::string& caFile) {
  net::io_context io;
  ssl::context context(ssl::context::tls_client);
  SSL_CTX_set_min_proto_version(context.native_handle(), version);
  SSL_CTX_set_max_proto_version(context.native_handle(), version);
  // Lets this client offer the old versions at all; the server is what must refuse them.
  SSL_CTX_set_security_level(context.native_handle(), 0);
  context.load_verify_file(caFile);
  context.set_verify_mode(ssl::verify_peer);
  ssl::stream<net::ip::tcp::socket> stream(io, context);
  boost::system::error_code ec;
  stream.next_layer().connect({net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)}, ec);
  if (ec) return "connect: " + ec.message();
  stream.handshake(ssl::stream_base::client, ec);
  if (ec) return "refused";
  return SSL_get_version(stream.native_handle());
}

class TlsServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeCertificate(_dir.Path());
    _options.rateLimit = 0;
    _options.threads = 2;
    _options.tlsCert = _dir.Path() + "/cert.pem";
    _options.tlsKey = _dir.Path() + "/key.pem";
  }
  void TearDown() override { unsetenv("VORNA_CA_FILE"); }

  // Posts a form with the game's client and polls it as the frame loop would.
  HttpResult PostWithGameClient(const std::string& url, const FormFields& fields) {
    HttpClient client;
    HttpRequest request = client.PostForm(url, fields);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!request.IsDone() && std::chrono::steady_clock::now() < until) {
      client.Poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(request.IsDone());
    return request.Result();
  }

  TempDir _dir;
  ServerOptions _options;
  SqliteStorage _storage{_dir.Path() + "/board.db"};
};

TEST_F(TlsServerTest, SpeaksTls12AndNewerOnly) {
  RunningServer server(_options, _storage);
  const std::string ca = _options.tlsCert;
  struct Case {
    const char* label;
    int version;
    std::string expected;
  };
  const Case cases[] = {
      {"TLS 1.3", TLS1_3_VERSION, "TLSv1.3"},
      {"TLS 1.2", TLS1_2_VERSION, "TLSv1.2"},
      {"TLS 1.1", TLS1_1_VERSION, "refused"},
      {"TLS 1.0", TLS1_VERSION, "refused"},
  };
  for (const auto& c : cases) EXPECT_EQ(Handshake(server.Port(), c.version, ca), c.expected) << c.label;
  EXPECT_EQ(_storage.HistoryCount("Vornaline"), 0);
}

TEST_F(TlsServerTest, TheGameCommitsOverHttpsWhenItTrustsTheAuthority) {
  RunningServer server(_options, _storage);
  const std::string url = "https://127.0.0.1:" + std::to_string(server.Port()) + "/CommitRecord";
  const FormFields fields = {
      {"gameType", "Vornaline"}, {"deviceID", "dev-tls"}, {"playerName", "\u738B"}, {"playerScore", "77"}};

  // Without the test's authority the game does not trust the certificate and sends nothing.
  HttpResult untrusted = PostWithGameClient(url, fields);
  EXPECT_TRUE(untrusted.connectionError) << untrusted.error;
  EXPECT_EQ(_storage.HistoryCount("Vornaline"), 0);

  setenv("VORNA_CA_FILE", _options.tlsCert.c_str(), 1);
  HttpResult trusted = PostWithGameClient(url, fields);
  EXPECT_FALSE(trusted.connectionError) << trusted.error;
  EXPECT_EQ(trusted.status, 200);
  EXPECT_EQ(trusted.body, R"({"Result":"OK","PlayerRank":1})");
  const auto rows = _storage.Query("Vornaline", RankBoard::Total, kWednesdayNoon, 1, 10);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].playerName, "\u738B");

  // Plain http to the https port gets no answer that a client could take for a reply.
  httplib::Client plain("127.0.0.1", server.Port());
  plain.set_read_timeout(2, 0);
  auto res = plain.Post("/CommitRecord", "gameType=Vornaline&deviceID=p&playerName=P&playerScore=1", kForm);
  EXPECT_FALSE(res && res->status == 200);
  EXPECT_EQ(_storage.HistoryCount("Vornaline"), 1);
}

// A file of many TLS records goes out piece by piece through the encrypting stream, byte for byte.
TEST_F(TlsServerTest, ServesTheWebRootOverHttps) {
  const std::string web = _dir.Path() + "/web";
  std::filesystem::create_directories(web);
  std::ofstream(web + "/index.html") << "<!doctype html>";
  std::string content(3 << 20, '\0');
  std::mt19937 random(7);
  for (char& c : content) c = static_cast<char>(random());
  std::ofstream(web + "/vornaline.data", std::ios::binary) << content;
  _options.webRoot = web;
  RunningServer server(_options, _storage);
  httplib::SSLClient client("127.0.0.1", server.Port());
  client.set_ca_cert_path(_options.tlsCert.c_str());
  client.enable_server_certificate_verification(true);
  auto res = client.Get("/vornaline.data");
  ASSERT_TRUE(res) << httplib::to_string(res.error());
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Type"), "application/octet-stream");
  EXPECT_TRUE(res->body == content) << "got " << res->body.size() << " bytes of " << content.size();
}

// A certificate or key that cannot be used stops the start with a message that names the file and
// OpenSSL's reasons (innermost first).
TEST_F(TlsServerTest, RefusesFilesItCannotUseNamingTheFileAndTheReason) {
  TempDir other;
  MakeCertificate(other.Path());
  std::ofstream(_dir.Path() + "/junk.pem") << "not a PEM file\n";
  const std::string cert = _options.tlsCert, key = _options.tlsKey;
  struct Case {
    const char* label;
    std::string cert;
    std::string key;
    std::string message;  // the start of what Bind throws
    const char* reason;   // a part of it
  };
  const Case cases[] = {
      {"a missing certificate", _dir.Path() + "/none.pem", key,
       "cannot load the TLS certificate " + _dir.Path() + "/none.pem: ", "No such file or directory"},
      {"a certificate that is not PEM", _dir.Path() + "/junk.pem", key,
       "cannot load the TLS certificate " + _dir.Path() + "/junk.pem: ", "no start line"},
      {"a key that is not PEM", cert, _dir.Path() + "/junk.pem",
       "cannot load the TLS private key " + _dir.Path() + "/junk.pem: ", "PEM lib"},
      {"a missing key", cert, _dir.Path() + "/none.pem",
       "cannot load the TLS private key " + _dir.Path() + "/none.pem: ", "No such file or directory"},
      {"a key of another certificate", cert, other.Path() + "/key.pem",
       "cannot load the TLS private key " + other.Path() + "/key.pem: ", "mismatch"},
  };
  for (const Case& c : cases) {
    _options.tlsCert = c.cert;
    _options.tlsKey = c.key;
    _options.port = 0;
    LeaderboardServer server(_options, _storage, SystemWallClock(), SystemSteadyClock(), nullptr);
    try {
      server.Bind();
      ADD_FAILURE() << c.label << ": started";
    } catch (const std::runtime_error& e) {
      const std::string what = e.what();
      EXPECT_EQ(what.rfind(c.message, 0), 0u) << c.label << ": " << what;
      EXPECT_NE(what.find(c.reason), std::string::npos) << c.label << ": " << what;
    }
  }
}

}  // namespace
}  // namespace vorna::server::test
