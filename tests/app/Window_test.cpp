// The desktop window: its size on the display, resizing with the camera and the widgets following,
// its icon, and pausing when the player leaves it.
#include "app/backends/desktop/DesktopWindow.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "board/BoardGeometry.h"
#include "flow/SGameManager.h"
#include "pieces/SShapeController.h"
#include "platform/backends/sdl/SdlRenderer.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Sprite.h"
#include "platform/ui/UICanvas.h"
#include "platform/ui/UIRect.h"
#include "scenes/art/AppIcon.h"
#include "screens/GamePanelFixture.h"

using namespace vorna;

TEST(Window, FitsNinetyPercentOfTheUsableDisplayAtNineBySixteen) {
  struct Case {
    const char* name;
    int usableW, usableH;
    WindowSize want;
  };
  const std::vector<Case> cases = {
      {"1366x768 laptop", 1366, 768, {388, 691}},
      {"1920x1080 with a 40 px panel", 1920, 1040, {526, 936}},
      {"1280x1024", 1280, 1024, {518, 921}},
      {"4K", 3840, 2160, {1093, 1944}},
      {"a tall, narrow portrait screen: the width decides", 600, 1600, {540, 960}},
      {"a screen smaller than the smallest window", 160, 200, {320, 568}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WindowSize s = FitWindowToDisplay(c.usableW, c.usableH);
    EXPECT_EQ(s.w, c.want.w);
    EXPECT_EQ(s.h, c.want.h);
    EXPECT_LE(std::abs(s.w * 16 - s.h * 9), 16) << "9:16 to the pixel";
    if (c.usableW >= 200) {
      EXPECT_LE(s.h, 0.9 * c.usableH);
      EXPECT_LE(s.w, 0.9 * c.usableW);
    }
  }
}

TEST(Window, TheIconIsTheGamesOwnArtAtEverySize) {
  for (int size : {16, 32, 48, 64, 128, 256}) {
    SCOPED_TRACE(size);
    TexturePtr icon = AppIcon::Render(size);
    ASSERT_EQ(icon->width, size);
    ASSERT_EQ(icon->height, size);
    auto px = [&](int x, int y) { return &icon->rgba[(static_cast<std::size_t>(y) * size + x) * 4]; };
    EXPECT_EQ(px(0, 0)[3], 0) << "rounded corners are transparent";
    EXPECT_EQ(px(size / 2, size / 2)[3], 255) << "the tile is opaque";
  }
}

// A real SDL window (SDL's dummy video driver in tests) through the game's own set-up.
class RealWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    std::string error;
    renderer_ = SdlRenderer::CreateWindowed("Vornaline", 270, 480, &error);
    ASSERT_NE(renderer_, nullptr) << error;
    SetUpWindow(*renderer_);
  }
  void TearDown() override {
    renderer_.reset();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  // Hands every pending SDL event to the game's window handling, as the loop does.
  void Pump(Engine& engine) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) OnWindowEvent(engine, e, true);
  }
  std::unique_ptr<SdlRenderer> renderer_;
};

TEST_F(RealWindow, IsResizableAndTheRendererFollowsItsSize) {
  SDL_Window* w = renderer_->window();
  // (SDL's dummy driver cannot make a window resizable; the program's test under X checks that.)
  EXPECT_STREQ(SDL_GetWindowTitle(w), "Vornaline");
  Engine engine(renderer_.get());
  Pump(engine);
  // Made at 270x480, below the smallest readable window: it grows to that size.
  ASSERT_EQ(engine.screenWidth(), kMinWindowWidth);
  ASSERT_EQ(engine.screenHeight(), kMinWindowHeight);
  for (WindowSize s : {WindowSize{600, 900}, WindowSize{360, 640}, WindowSize{1000, 700}}) {
    SDL_SetWindowSize(w, s.w, s.h);
    Pump(engine);
    EXPECT_EQ(engine.screenWidth(), s.w);
    EXPECT_EQ(engine.screenHeight(), s.h);
    engine.Frame(1.0f / 60);  // draws at the new size without complaint
  }
}

// The real "Game" scene, reached from "Start" as the program does.
class WindowGame : public test::GamePanelFixture {
 protected:
  static SDL_Event WindowEvent(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    return e;
  }
  static SDL_Event AppEvent(Uint32 type) {
    SDL_Event e{};
    e.type = type;
    return e;
  }
  bool PauseShown() { return Shown("Panel_Pause"); }

 public:
  // Drags the first waiting shape onto the board and lets go: the turn is being resolved.
  void DropAShape() {
    SceneObject* shape = engine().FindActive("Holders/ShapeHolders")->GetChild(0);
    auto* controller = shape->GetComponent<SShapeController>();
    const Vec3 from = shape->position();
    const Vec3 to = BoardGeometry::CellPosition(4, 4) - controller->baseBlock->localPosition() -
                    Vec3{0, controller->dragOffset(), 0};
    harness().Press(from);
    harness().Step();
    harness().Move(to);
    harness().StepSeconds(0.2);
    harness().Release(to);
    harness().Step();
    ASSERT_EQ(game().currentState(), GameState::Playing_ProcessLogic);
  }
  using GamePanelFixture::game;
  using GamePanelFixture::harness;
};

TEST_F(WindowGame, LeavingTheWindowPausesARunningGame) {
  struct Case {
    const char* name;
    SDL_Event event;
    bool pauses;
  };
  const std::vector<Case> cases = {
      {"focus lost", WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST), true},
      {"minimised", WindowEvent(SDL_WINDOWEVENT_MINIMIZED), true},
      {"phone: about to go to the background", AppEvent(SDL_APP_WILLENTERBACKGROUND), true},
      {"phone: in the background", AppEvent(SDL_APP_DIDENTERBACKGROUND), true},
      {"focus gained", WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), false},
      {"moved", WindowEvent(SDL_WINDOWEVENT_MOVED), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    Launch();
    ASSERT_EQ(game().currentState(), GameState::Playing_WaitOperation);
    OnWindowEvent(engine(), c.event, true);
    harness().Step(2);
    EXPECT_EQ(PauseShown(), c.pauses);
    EXPECT_EQ(game().currentState(), c.pauses ? GameState::Playing_Pause : GameState::Playing_WaitOperation);
    if (!c.pauses) continue;
    // A second event while paused opens nothing more, and continue plays on as usual.
    OnWindowEvent(engine(), c.event, true);
    harness().Step(2);
    EXPECT_EQ(log().CountPrefix("window -> "), 1);
    harness().StepSeconds(0.5);
    Click("Panel_Pause/Button_Play");
    EXPECT_FALSE(PauseShown());
    EXPECT_EQ(game().currentState(), GameState::Playing_WaitOperation);
  }
}

TEST_F(WindowGame, OnlyARunningGamePlayedByAPersonPauses) {
  const SDL_Event away = WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  struct Case {
    const char* name;
    std::function<void(WindowGame&)> before;
    bool automated;
    bool pauses;
    GameState after;
  };
  const std::vector<Case> cases = {
      {"while a drop is resolved", [](WindowGame& t) { t.DropAShape(); }, false, true,
       GameState::Playing_Pause},
      {"the bot or a script plays", [](WindowGame&) {}, true, false, GameState::Playing_WaitOperation},
      {"after game over",
       [](WindowGame& t) {
         t.game().OnGameOver();
         t.harness().StepSeconds(1);
       },
       false, false, GameState::GameOver},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    Launch();
    c.before(*this);
    OnWindowEvent(engine(), away, !c.automated);
    harness().Step(2);
    EXPECT_EQ(PauseShown(), c.pauses);
    EXPECT_EQ(game().currentState(), c.after);
  }
  // On the start screen there is no game to pause.
  Reset();
  Launch();
  engine().LoadSceneNow("Start");
  harness().Step();
  EXPECT_FALSE(PauseForBackground(engine(), "focus lost"));
}

namespace {

// Runs the real program on a virtual X display of the given size, output captured.
// `env` is put before the program (VAR=value ...); `args` may go on with more shell after it.
std::string RunOnX(const std::string& screen, const std::string& args, const std::string& env = "") {
  // LeakSanitizer reports libdbus allocations under X; the dummy-driver runs stay leak-checked.
  const std::string cmd = "ASAN_OPTIONS=detect_leaks=0 SDL_VIDEODRIVER=x11 xvfb-run -a -s '-screen 0 " +
                          screen + "x24' sh -c '" + env + " " + std::string(VORNA_BINARY_DIR) +
                          "/vornaline " + args + "' 2>&1";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  pclose(p);
  return out;
}

}  // namespace

TEST(WindowOnX, OpensWhollyVisibleOrAtTheGivenSizeAndResizable) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  struct Case {
    const char* name;
    const char* screen;
    std::string args;
    std::vector<std::string> lines;
  };
  const std::string dir = ::testing::TempDir() + "vorna-window-" + std::to_string(::getpid());
  const std::vector<Case> cases = {
      {"fitted to a 1366x768 screen",
       "1366x768",
       "",
       {"[info] window -> 388x691, fitted to the 1366x768 usable area of the display",
        "[info] window -> 388x691, resizable"}},
      {"--size is taken as given", "1366x768", "--size 500x700", {"[info] window -> 500x700, resizable"}},
      {"but never below the smallest readable window",
       "1366x768",
       "--size 150x700",
       {"[info] window -> 320x700, resizable"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = RunOnX(c.screen, "--frames 3 --data-dir " + dir + " " + c.args);
    std::vector<std::string> window;
    std::size_t at = 0;
    while (at < out.size()) {
      std::size_t end = out.find('\n', at);
      if (end == std::string::npos) end = out.size();
      const std::string line = out.substr(at, end - at);
      if (line.starts_with("[info] window -> ")) window.push_back(line);
      at = end + 1;
    }
    EXPECT_EQ(window, c.lines) << out;
  }
}

TEST_F(WindowGame, AResizedScreenRefitsTheCameraAndTheHudFollowsTheBoard) {
  Launch(540, 960);
  auto& screen = static_cast<NullRenderer&>(harness().renderer());
  Camera* cam = engine().mainCamera();
  ASSERT_NE(cam, nullptr);
  // Where the strip's bottom edge is against the board frame's top edge, in screen pixels.
  auto gapAboveBoard = [&] {
    SceneObject* frame = engine().FindActive("Board_Frame");
    const float top =
        frame->position().y + frame->GetComponent<SpriteRenderer>()->size().y * frame->lossyScale().y / 2;
    const float boardTop = cam->WorldToScreenPoint({0, top, 0}).y;
    const auto strip = Find("Panel_Game")->GetComponent<UIRect>()->ScreenRect();
    return strip ? boardTop - (strip->y + strip->h) : -1e9f;
  };
  const float startGap = gapAboveBoard();
  ASSERT_GT(startGap, 0);
  struct Case {
    int w, h;
    float cameraSize;  // the scene's 4.8, widened where 6.4 units would not fit across
  };
  const std::vector<Case> cases = {
      {720, 960, 4.8f},   {540, 1200, 6.4f / (2 * 540.0f / 1200)}, {1080, 1920, 6.4f / (2 * 1080.0f / 1920)},
      {1536, 2048, 4.8f}, {540, 960, 6.4f / (2 * 540.0f / 960)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    screen.Resize(c.w, c.h);
    harness().Step(2);
    EXPECT_NEAR(cam->orthographicSize, c.cameraSize, 1e-4f);
    EXPECT_GE(2 * cam->HalfWidth(), 6.4f - 1e-4f) << "the design width stays visible";
    const UICanvas* canvas = UICanvas::Of(Find("Panel_Game"));
    ASSERT_NE(canvas, nullptr);
    EXPECT_NEAR(canvas->size().x * canvas->scale(), c.w, 0.5f) << "the canvas covers the new screen";
    // The strip hangs just above the board at every size: the same clear gap, in canvas units.
    const float gap = gapAboveBoard() / canvas->scale();
    EXPECT_NEAR(gap, startGap / (540.0f / 1080), 1.0f);
  }
}

namespace {
struct LoopStats {
  long long frames = -1, drawn = -1;
};
LoopStats StatsOf(const std::string& out) {
  LoopStats s;
  const std::size_t at = out.find("stats: frames ");
  if (at != std::string::npos)
    std::sscanf(out.c_str() + at, "stats: frames %lld drawn %lld", &s.frames, &s.drawn);
  return s;
}
}  // namespace

TEST(WindowOnX, AScriptWaitingOnTheStillPauseCardSleepsThroughTheWait) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  const std::string dir = ::testing::TempDir() + "vorna-idle-" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  // The same script with a short and a long wait on the pause card: what the longer one adds is
  // three seconds of nothing on screen.
  LoopStats runs[2];
  const double waits[2] = {1, 4};
  for (int i = 0; i < 2; ++i) {
    const std::string script = dir + "/pause" + std::to_string(i) + ".script";
    std::ofstream(script)
        << "click Canvas/Panel_Start/Button_Start\nwait 30\nclick Canvas/Panel_Game/Button_Pause\n"
        << "wait-seconds " << waits[i] << "\n";
    const std::string out =
        RunOnX("540x960", "--size 270x480 --stats --data-dir " + dir + " --script " + script);
    runs[i] = StatsOf(out);
    ASSERT_GT(runs[i].frames, 0) << out;
  }
  // Paced at 60 Hz the three seconds would be 180 loop passes; asleep they are a few wake-ups.
  EXPECT_LE(runs[1].frames - runs[0].frames, 12);
  // The card's opening runs in real time, so its frames vary by one or two between runs; the
  // wait itself draws nothing.
  EXPECT_LE(std::abs(runs[1].drawn - runs[0].drawn), 3);
  std::filesystem::remove_all(dir);
}

TEST(WindowOnX, AGameThatMovesAllTheTimeShowsAtMostOneFrameARefresh) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  const std::string dir = ::testing::TempDir() + "vorna-paced-" + std::to_string(::getpid());
  // The bot keeps something moving on every frame; the run is stopped after three seconds, at most
  // 180 refreshes of the virtual display (which says no rate, so 60 a second). Unpaced, a software
  // window steps hundreds of frames a second.
  const std::string out = RunOnX("540x960", "--size 270x480 --autoplay 1 --stats --data-dir " + dir +
                                                " & pid=$!; sleep 3; kill -TERM $pid; wait $pid");
  const LoopStats s = StatsOf(out);
  ASSERT_GT(s.frames, 0) << out;
  EXPECT_LE(s.frames, 3 * 60 + 3) << out;
  EXPECT_GT(s.drawn, 10) << out;
  std::filesystem::remove_all(dir);
}

TEST(WindowOnX, GlOnTheCpuGivesWayToTheSoftwareRendererUnlessAskedFor) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  const std::string dir = ::testing::TempDir() + "vorna-renderer-" + std::to_string(::getpid());
  struct Case {
    const char* env;
    const char* renderer;
    bool gaveWay;
  } cases[] = {
      // Xvfb's GL is Mesa's llvmpipe; without a GPU device it is not even tried.
      {"", "[info] renderer -> software\n", true},
      {"SDL_RENDER_DRIVER=opengl", "[info] renderer -> opengl", false},
      {"SDL_RENDER_DRIVER=software", "[info] renderer -> software\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env);
    const std::string out = RunOnX("540x960", "--size 270x480 --frames 2 --data-dir " + dir, c.env);
    EXPECT_NE(out.find(c.renderer), std::string::npos) << out;
    const bool gaveWay = out.find("OpenGL renders on the CPU (llvmpipe") != std::string::npos ||
                         out.find("no GPU device, drawing with SDL's software renderer") != std::string::npos;
    EXPECT_EQ(gaveWay, c.gaveWay) << out;
  }
  std::filesystem::remove_all(dir);
}
