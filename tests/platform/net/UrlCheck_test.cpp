// Addresses allowed without libcurl's parser must be ones the parser allows too; anything written
// less plainly is left to the parser.
#include <gtest/gtest.h>

#include "platform/net/HttpTransport.h"
#include "platform/net/UrlCheck.h"

using namespace vorna;

// Checks the quick test in one direction: an address it accepts must have no problem for the
// parser, while one it leaves aside may be fine or not. Capitals in the scheme, for instance, only
// mean that the parser decides.
TEST(UrlCheck, PlainAddressesAreOnesTheParserAllowsAndTheRestGoToIt) {
  struct Case {
    const char* url;
    bool plain;
  };
  // Many cases sit on the edges of the plain form: port 65535 passes but 0 and 65536 do not, a
  // hyphen may stand inside a label but not at its start or end, and a query, fragment, percent
  // sign or user name is enough to send the address to the parser.
  const Case cases[] = {
      {"https://leaderboard.vornaline.example", true},
      {"https://leaderboard.vornaline.example/QueryRecord", true},
      {"https://scores.example.com:8443/a/b.c_d~e-f", true},
      {"https://x-1.example", true},
      {"https://1.2.3.4/x", true},
      {"http://127.0.0.1:8080/CommitRecord", true},
      {"http://localhost/x", true},
      {"http://127.0.0.1:65535", true},
      // Left to the parser (some allowed by it, some not).
      {"HTTPS://Scores.Example.com/x", false},
      {"http://LOCALHOST:9000", false},
      {"http://[::1]:9000/x", false},
      {"http://127.0.0.1:0/", false},
      {"http://127.0.0.1:65536/", false},
      {"http://127.0.0.1:/", false},
      {"http://127.0.0.1:80a/", false},
      {"http://localhost@example.com/", false},
      {"https://user:pw@example.com/", false},
      {"http://localhost.example.com/", false},
      {"http://127.0.0.1.example.com/", false},
      {"http://scores.example.com/x", false},
      {"https://-bad.example/", false},
      {"https://bad-.example/", false},
      {"https://a..b/", false},
      {"https://.a/", false},
      {"https://a./", false},
      {"https://", false},
      {"https://example.com/a b", false},
      {"https://example.com/%2e%2e", false},
      {"https://example.com/?q=1", false},
      {"https://example.com/#f", false},
      {"https://example.com\\@evil.example/", false},
      {"https://example.com./", false},
      {"ftp://127.0.0.1/x", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(PlainlyAllowedUrl(c.url), c.plain);
    const std::string parsed = ParsedUrlProblem(c.url);
    if (c.plain) {
      EXPECT_EQ(parsed, "");
    }
    // Holds for plain and other addresses alike: the shortcut must not change the answer.
    EXPECT_EQ(HttpTransport::UrlProblem(c.url), parsed);
  }
}
