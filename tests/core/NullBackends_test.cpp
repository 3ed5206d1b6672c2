// The null backends are what the core's tests and a platform without a service run on: each must
// behave like its real counterpart's failure path, never crash or pretend success.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "online/OnlineServices.h"
#include "platform/engine/Log.h"
#include "platform/engine/NullTextInput.h"
#include "platform/net/NullHttpTransport.h"
#include "platform/services/PlatformServices.h"
#include "platform/ui/UIFonts.h"
#include "platform/ui/UITextCache.h"
#include "support/Harness.h"

using namespace vorna;

TEST(NullHttpTransport, EveryPostEndsAsAConnectionErrorAtTheNextPoll) {
  NullHttpTransport http;
  std::vector<std::string> order;
  HttpRequest first = http.PostForm("https://scores.example.com/CommitRecord", {{"score", "12"}});
  HttpRequest second = http.PostForm("http://127.0.0.1:8088/QueryRecord", {});
  first.OnComplete([&] { order.push_back("first"); });
  second.OnComplete([&] { order.push_back("second"); });
  EXPECT_TRUE(http.HasPending());
  EXPECT_FALSE(first.IsDone());
  http.Poll();
  EXPECT_FALSE(http.HasPending());
  ASSERT_TRUE(first.IsDone());
  EXPECT_TRUE(first.Result().connectionError);
  EXPECT_EQ(first.Result().error, NullHttpTransport::kNoNetwork);
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
  ASSERT_EQ(http.posts().size(), 2u);
  EXPECT_EQ(http.posts()[0].fields, (FormFields{{"score", "12"}}));
}

TEST(NullHttpTransport, QueuedRepliesForgottenHandlesAndRefusedAddresses) {
  NullHttpTransport http;
  HttpResult ok;
  ok.status = 200;
  ok.body = "[]";
  http.QueueReply(ok);
  HttpRequest answered = http.PostForm("https://scores.example.com/QueryRecord", {});
  // A handle dropped before its end never reports, and one that drops another from its callback
  // stops that one from reporting too.
  int forgottenCalls = 0;
  {
    HttpRequest forgotten = http.PostForm("https://scores.example.com/x", {});
    forgotten.OnComplete([&] { ++forgottenCalls; });
  }
  auto victim = std::make_unique<HttpRequest>(http.PostForm("https://scores.example.com/y", {}));
  victim->OnComplete([&] { ++forgottenCalls; });
  answered.OnComplete([&] { victim.reset(); });
  LogCapture log;
  HttpRequest refused = http.PostForm("http://scores.example.com/plain", {});
  EXPECT_TRUE(refused.IsDone()) << "a refused address ends at once, without a Poll";
  EXPECT_TRUE(refused.Result().connectionError);
  EXPECT_EQ(log.Texts(LogLevel::Error).size(), 1u);
  http.Poll();
  EXPECT_EQ(answered.Result().status, 200);
  EXPECT_FALSE(answered.Result().Failed());
  EXPECT_EQ(forgottenCalls, 0);
  EXPECT_FALSE(http.HasPending());
}

TEST(NullHttpTransport, HandlesOutliveTheirTransport) {
  auto http = std::make_unique<NullHttpTransport>();
  HttpRequest request = http->PostForm("https://scores.example.com/x", {});
  http.reset();
  EXPECT_FALSE(request.IsDone());
  // Releasing the handle must not reach the transport that is gone (ASan watches this).
  request = HttpRequest();
  EXPECT_FALSE(request.IsValid());
}

TEST(NullPlatformServices, TheNullSetAnswersWhenNoPlatformIsInstalled) {
  PlatformServices& services = PlatformServices::Current();
  EXPECT_NE(dynamic_cast<NullPlatformServices*>(&services), nullptr);
  // Plain addresses need no parser; the rest are refused, not guessed at.
  EXPECT_EQ(HttpTransport::UrlProblem("https://scores.example.com/QueryRecord"), "");
  EXPECT_NE(HttpTransport::UrlProblem("HTTPS://Scores.Example.com/x"), "");
  std::string error;
  EXPECT_FALSE(SavePng(ImageRGB{1, 1, {0, 0, 0}}, "/nonexistent/never.png", &error));
  EXPECT_NE(error, "");
  EXPECT_EQ(services.MakeDeviceId("/nowhere")->DeviceId(), "null-device");
  EXPECT_TRUE(UIFonts::DefaultPaths().regular.empty());
  // Without fonts, text measures nothing and draws nothing: layouts still run.
  TextStyle style;
  style.pixelSize = 40;
  EXPECT_EQ(UITextCache::Measure("BEST 120", style).x, 0.0f);
  UITextCache cache;
  EXPECT_EQ(cache.Render("BEST 120", style), nullptr);
}

TEST(NullPlatformServices, AnInstalledSetIsUsedUntilItsRegistrationEnds) {
  struct Counting : NullPlatformServices {
    int transports = 0;
    std::unique_ptr<HttpTransport> MakeHttpTransport(const HttpLimits& limits) override {
      ++transports;
      return NullPlatformServices::MakeHttpTransport(limits);
    }
  } counting;
  {
    Registration installed = PlatformServices::Install(counting);
    EXPECT_EQ(&PlatformServices::Current(), &counting);
    test::Harness h;
    OnlineSettings settings;  // names no transport: the platform's is taken
    OnlineServices online(h.engine(), std::move(settings));
    EXPECT_EQ(counting.transports, 1);
    EXPECT_NE(dynamic_cast<NullHttpTransport*>(&online.http()), nullptr);
  }
  EXPECT_NE(&PlatformServices::Current(), &counting);
}

TEST(NullTextInput, RaisesNothingButNotesWhatWasAsked) {
  NullTextInput keyboard;
  EXPECT_FALSE(keyboard.Available());
  keyboard.Start(RectF{10, 20, 300, 60});
  EXPECT_FALSE(keyboard.Active());
  keyboard.Stop();
  EXPECT_EQ(keyboard.starts, 1);
  EXPECT_EQ(keyboard.stops, 1);
  ASSERT_TRUE(keyboard.lastArea.has_value());
  EXPECT_EQ(keyboard.lastArea->w, 300.0f);
}
