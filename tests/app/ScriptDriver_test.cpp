/*
 * Runs small command scripts against a live engine and checks how many frames they took, what they
 * reported, which scene was left and what reached the objects in it. Rig ties this together: it
 * sets up the shared services, builds a small menu, then alternates a driver Tick with an engine
 * frame until the driver stops answering Continue. Output and error lines land in two vectors that
 * the tests compare with expected text. The services are global, so one Rig must be gone before
 * the next is made, which is why loops over cases build theirs inside the loop body.
 */
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ScriptDriver.h"
#include "flow/SEventManager.h"
#include "flow/SGameManager.h"
#include "flow/SPlayerData.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Collider.h"
#include "platform/engine/SceneObject.h"
#include "platform/prefs/MemoryPreferenceStore.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UICanvas.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIInputField.h"
#include "platform/ui/UIRect.h"
#include "platform/ui/UIText.h"
#include "scenes/Scenes.h"
#include "support/Harness.h"

using namespace vorna;
using Status = ScriptDriver::Status;
using test::Harness;

namespace {

// What the game scenes need around them: the event bus, preferences in memory, a fixed seed.
struct GameServices {
  // The seed and the preferences are in place before a scene can create its game. These are static
  // calls on shared state: with two GameServices alive at once, destroying one would take the
  // preferences from the other.
  GameServices() {
    SEventManager::Reset();
    SPlayerData::CreateInstance(std::make_shared<MemoryPreferenceStore>());
    SGameManager::SetNextSeed(1234);
  }
  // Undoes the setup in reverse. Setting the seed back to nullopt keeps 1234 from carrying over
  // into a later test.
  ~GameServices() {
    SGameManager::SetNextSeed(std::nullopt);
    SPlayerData::DestroyInstance();
    SEventManager::Reset();
  }
};

// "Menu": a start button that loads the real "Game", a name field, a hidden panel and a label.
void BuildMenu(Engine& engine) {
  // The pointer commands turn world units into a screen position through the main camera. Without
  // one, a press stops the script with an error.
  engine.CreateObject("Main Camera")->AddComponent<Camera>(4.8f);
  SceneObject* canvas = engine.CreateObject("Canvas");
  canvas->AddComponent<UICanvas>();
  SceneObject* panel = canvas->AddChild("Panel_Start");
  panel->AddComponent<UIRect>(UIRect::Stretch());

  SceneObject* start = panel->AddChild("Button_Start");
  start->AddComponent<UIRect>(UIRect({0.5f, 0.5f}, {0, 300}, {600, 200}));
  start->AddComponent<UIImage>(Color{0.2f, 0.7f, 0.5f, 1});
  // LoadScene leaves the switch to the engine's frame, unlike the LoadSceneNow that Rig uses, so
  // the menu is not torn down while its own button is still reporting the click.
  start->AddComponent<UIButton>()->AddClickListener([&engine](SceneObject*) { engine.LoadScene("Game"); });
  SceneObject* label = start->AddChild("Text");
  label->AddComponent<UIText>("START");

  SceneObject* name = panel->AddChild("Input_Name");
  // The offsets 300 and -300 keep the button and the field apart, so a click meant for one does
  // not land on the other.
  name->AddComponent<UIRect>(UIRect({0.5f, 0.5f}, {0, -300}, {800, 160}));
  name->AddComponent<UIImage>(Color{1, 1, 1, 1});
  name->AddComponent<UIInputField>();

  SceneObject* hidden = canvas->AddChild("Panel_Hidden");
  // Only the panel is switched off. The button below it keeps its own active flag, so the tests
  // that use it check that a hidden parent is enough to put it out of reach.
  hidden->SetActive(false);
  SceneObject* hiddenButton = hidden->AddChild("Button_Hidden");
  hiddenButton->AddComponent<UIRect>(UIRect({0.5f, 0.5f}, {0, 0}, {300, 300}));
  hiddenButton->AddComponent<UIButton>();

  canvas->AddChild("Label")->AddComponent<UIText>("hello");
  // A button outside any canvas is nothing a pointer can reach.
  engine.CreateObject("Loose")->AddChild("Button")->AddComponent<UIButton>();
}

// Scripts run against the engine the way the program runs them: Tick, then a frame, until the
// script says it is over.
struct Rig {
  // Declared before the harness on purpose: members are built in this order and destroyed in
  // reverse, so the services exist before the engine starts and outlive the scenes it holds.
  GameServices services;
  Harness h;
  std::vector<std::string> out, err;
  int frames = 0;
  // Called after each frame that Drive steps, before the next Tick. Tests use it to sample state
  // or to change the scene in the middle of a script.
  std::function<void()> afterFrame;

  explicit Rig(Harness::Backend backend = Harness::Backend::Null, int w = 540, int hgt = 960)
      : h(w, hgt, backend) {
    // Scenes must be registered before one is loaded by name. The two steps after the load let the
    // menu settle, and they are not counted in frames, which Drive sets to zero itself.
    h.engine().RegisterScene("Menu", BuildMenu);
    RegisterScenes(h.engine());
    h.engine().LoadSceneNow("Menu");
    h.Step(2);
  }

  ScriptDriver Load(const std::string& text) {
    auto loaded = ScriptDriver::FromText(text);
    // ADD_FAILURE records the reason but does not stop. For a refused script the std::get below
    // then throws, because the variant holds the error string and no driver.
    if (auto* e = std::get_if<std::string>(&loaded)) ADD_FAILURE() << "refused: " << *e;
    ScriptDriver d = std::move(std::get<ScriptDriver>(loaded));
    // Both callbacks capture this, so the driver must not report anything after the Rig is gone.
    d.SetOutput([this](std::string_view l) { out.emplace_back(l); },
                [this](std::string_view l) { err.emplace_back(l); });
    return d;
  }

  // Ticks first and steps afterwards, so a script that finishes in its first Tick counts 0 frames.
  // For "wait 2" the order is Tick, frame, Tick, frame, Tick, and the last one answers Done with
  // frames at 2. A script that passes maxFrames adds a failure and returns Continue, so a stuck
  // wait cannot hang the run.
  Status Drive(ScriptDriver& d, int maxFrames = 100000) {
    frames = 0;
    for (;;) {
      Status s = d.Tick(h.engine());
      if (s != Status::Continue) return s;
      if (frames >= maxFrames) {
        ADD_FAILURE() << "the script was still running after " << maxFrames << " frames";
        return s;
      }
      h.Step();
      ++frames;
      if (afterFrame) afterFrame();
    }
  }

  // The driver lives only for this call. Tests that tick it again after the end, or look at it
  // between frames, use Load and keep it themselves.
  Status Run(const std::string& text, int maxFrames = 100000) {
    ScriptDriver d = Load(text);
    return Drive(d, maxFrames);
  }

  SceneObject* Find(const char* path) { return h.engine().FindActive(path); }
};

// Records where the pointer pressed, dragged and let go, in world units.
class Grab : public ComponentOf<Grab>, public PointerHandler {
 public:
  // Not owned. It must be set before the first pointer event, since Note writes through it without
  // a check.
  std::vector<std::string>* journal = nullptr;
  void OnPointerDown(Vec2 p) override { Note("down", p); }
  void OnPointerDrag(Vec2 p) override { Note("drag", p); }
  void OnPointerUp(Vec2 p) override { Note("up", p); }

 private:
  // Turns the screen position back into world units, so the journal can be compared with the
  // numbers in the script. One decimal hides the small float error of the trip to the screen and
  // back: a press at 1.2 0.8 reads "down 1.2,0.8".
  void Note(const char* what, Vec2 screen) {
    Vec3 w = Camera::main()->ScreenToWorldPoint(screen);
    journal->push_back(fmt::format("{0} {1:.1f},{2:.1f}", what, w.x, w.y));
  }
};

// The process id and the test name keep parallel runs and different tests apart. Within one test,
// repeated calls give the same directory, and creating it again is harmless. It needs a running
// test for the name, and the caller removes the directory.
std::filesystem::path TempDir() {
  auto dir = std::filesystem::temp_directory_path() /
             ("vorna-script-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace

TEST(ScriptDriver, ClickPressesAndReleasesTheButtonAFrameApartAndLoadsTheGame) {
  Rig rig;
  auto* button = rig.Find("Canvas/Panel_Start/Button_Start")->GetComponent<UIButton>();
  std::vector<std::string> seen;  // after each frame: held?, scene
  // The scene is checked before the button is touched, because the pointer dangles once the menu
  // is unloaded. The three entries are the frame of "wait 1", the frame with the button held down,
  // and the frame of the release, which already ends in "Game".
  rig.afterFrame = [&] {
    const std::string& scene = rig.h.engine().activeScene();
    if (scene != "Menu") button = nullptr;  // gone with its scene
    seen.push_back(std::string(button && button->IsPressed() ? "held " : "") + scene);
  };
  EXPECT_EQ(rig.Run("wait 1\nclick Canvas/Panel_Start/Button_Start\n"), Status::Done);
  EXPECT_EQ(seen, (std::vector<std::string>{"Menu", "held Menu", "Game"}));
  EXPECT_NE(rig.Find("LogicInstance"), nullptr);
  EXPECT_TRUE(rig.err.empty());
}

TEST(ScriptDriver, TheRealStartButtonStartsAGameThatTheBotPlaysToTheEnd) {
  Rig rig;
  rig.h.engine().LoadSceneNow("Start");
  rig.h.Step(2);
  // The tree is dumped before the click, so the line searched for below comes from "Start" and not
  // from the game. The wait of 8 frames gives the new scene time to begin play before the bot
  // takes over.
  EXPECT_EQ(rig.Run("dump-tree\nclick Canvas/Panel_Start/Button_Start\nwait 8\nautoplay-until-game-over\n"),
            Status::Done)
      << ::testing::PrintToString(rig.err);
  EXPECT_NE(std::find(rig.out.begin(), rig.out.end(), "tree: Canvas/Panel_Start/Button_Start"),
            rig.out.end());
  EXPECT_EQ(rig.h.engine().activeScene(), "Game");
  ASSERT_NE(rig.Find("LogicInstance"), nullptr);
  EXPECT_EQ(SGameManager::Instance()->currentState(), GameState::GameOver);
}

TEST(ScriptDriver, ClickOnAPathWithNoActiveButtonOrFieldStopsAtItsLine) {
  const char* paths[] = {
      "Canvas/Panel_X/Button_Y",            // nothing there
      "Canvas/Panel_Hidden/Button_Hidden",  // a button, but its panel is hidden
      "Canvas/Label",                       // active, but neither button nor field
      "Loose/Button",                       // a button under no canvas
  };
  for (const char* path : paths) {
    SCOPED_TRACE(path);
    Rig rig;
    EXPECT_EQ(rig.Run(std::string("wait 2\n# then\nclick ") + path + "\nwait 50\n"), Status::Failed);
    const std::string expected = std::string("script:3: no active button or field at \"") + path + "\"";
    EXPECT_EQ(rig.err, std::vector<std::string>{expected});
    EXPECT_EQ(rig.frames, 2);  // the line before ran, nothing after it did
  }
}

TEST(ScriptDriver, TypedTextGoesIntoTheFieldTheClickFocused) {
  Rig rig;
  auto* field = rig.Find("Canvas/Panel_Start/Input_Name")->GetComponent<UIInputField>();
  std::vector<std::string> edits;
  field->onValueChanged = [&](const std::string& t) { edits.push_back(t); };
  // The second "type" has two spaces: the first separates the command from its text and the second
  // is typed, which gives the gap before the emoji. The listener hears one change per command, not
  // one per character.
  EXPECT_EQ(rig.Run("click Canvas/Panel_Start/Input_Name\ntype Hello 世界\ntype  😀\n"), Status::Done);
  EXPECT_TRUE(field->isFocused());
  EXPECT_EQ(field->text(), "Hello 世界 😀");
  EXPECT_EQ(edits, (std::vector<std::string>{"Hello 世界", "Hello 世界 😀"}));
}

TEST(ScriptDriver, TypingWithNoFocusedFieldFails) {
  Rig rig;
  // The field exists in the menu but was not clicked first. Focus is what counts, and the last
  // check makes sure the text did not slip in anyway.
  EXPECT_EQ(rig.Run("wait 1\ntype lost\n"), Status::Failed);
  EXPECT_EQ(rig.err,
            std::vector<std::string>{"script:2: nothing to type into: no text field has the keyboard focus"});
  EXPECT_EQ(rig.Find("Canvas/Panel_Start/Input_Name")->GetComponent<UIInputField>()->text(), "");
}

TEST(ScriptDriver, DumpTreeListsActiveObjectsDepthFirstWithTheirTexts) {
  // Built without Rig, whose menu would add its own objects to the tree. The services still come
  // first, so they outlive the harness.
  GameServices services;
  Harness h;
  Engine& e = h.engine();
  SceneObject* a = e.CreateObject("A");
  SceneObject* child1 = a->AddChild("Child 1");
  // Holds a quote, a backslash and a line break, the three characters that have to be escaped for
  // a dumped object to stay on one readable line.
  child1->AddComponent<UIText>("say \"hi\"\\\nbye");
  child1->AddChild("Grand");
  SceneObject* hidden = a->AddChild("Hidden");
  hidden->SetActive(false);
  hidden->AddChild("Under");
  a->AddChild("Child2");
  e.CreateObject("B")->SetActive(false);
  e.CreateObject("C")->AddComponent<UIText>("");
  h.Step();

  auto loaded = ScriptDriver::FromText("dump-tree\n");
  ScriptDriver d = std::move(std::get<ScriptDriver>(loaded));
  std::vector<std::string> out;
  d.SetOutput([&](std::string_view l) { out.emplace_back(l); }, [](std::string_view) {});
  // Looking takes no frame: the script is over at once.
  EXPECT_EQ(d.Tick(e), Status::Done);
  // "Grand" comes before "Child2" because a child's subtree is finished before its next sibling.
  // "Hidden" takes "Under" out with it, and the inactive root "B" is missing too. An empty text
  // still prints = "", which tells "C" apart from an object with no text at all.
  EXPECT_EQ(out, (std::vector<std::string>{
                     "tree: A",
                     "tree: A/Child 1 = \"say \\\"hi\\\"\\\\\\nbye\"",
                     "tree: A/Child 1/Grand",
                     "tree: A/Child2",
                     "tree: C = \"\"",
                 }));
}

TEST(ScriptDriver, DumpTreeOfTheMenuShowsButtonLabels) {
  Rig rig;
  EXPECT_EQ(rig.Run("dump-tree"), Status::Done);
  // The order is the one in which BuildMenu creates the objects, with Panel_Hidden and its button
  // left out. Changing the menu means changing this list.
  EXPECT_EQ(rig.out, (std::vector<std::string>{
                         "tree: Main Camera",
                         "tree: Canvas",
                         "tree: Canvas/Panel_Start",
                         "tree: Canvas/Panel_Start/Button_Start",
                         "tree: Canvas/Panel_Start/Button_Start/Text = \"START\"",
                         "tree: Canvas/Panel_Start/Input_Name",
                         "tree: Canvas/Label = \"hello\"",
                         "tree: Loose",
                         "tree: Loose/Button",
                     }));
}

TEST(ScriptDriver, PointerCommandsWorkInWorldUnitsThroughTheMainCamera) {
  Rig rig;
  std::vector<std::string> journal;
  SceneObject* box = rig.h.engine().CreateObject("Box");
  box->SetPosition({1, 1, 0});
  box->AddComponent<BoxCollider>(Vec2{1, 1});
  box->AddComponent<Grab>()->journal = &journal;
  // Press, move, wait and release take one frame each, hence 4. The press frame reports both a
  // down and a drag at the same place. The drag at 2.5,-1 is well off the box at 1,1, yet it still
  // goes to Grab, because the object that was pressed keeps the pointer until the release.
  EXPECT_EQ(rig.Run("press 1.2 0.8\nmove 2.5 -1\nwait 1\nrelease\n"), Status::Done);
  EXPECT_EQ(journal, (std::vector<std::string>{"down 1.2,0.8", "drag 1.2,0.8", "drag 2.5,-1.0",
                                               "drag 2.5,-1.0", "up 2.5,-1.0"}));
  EXPECT_EQ(rig.frames, 4);
  EXPECT_FALSE(rig.h.engine().PointerHeld(0));
}

TEST(ScriptDriver, PointerCommandsOutOfOrderFail) {
  struct Case {
    std::string script;
    std::string error;
  } cases[] = {
      {"release", "script:1: the pointer is not held down: press before a release"},
      {"move 0 0", "script:1: the pointer is not held down: press before a move"},
      {"press 0 0\npress 1 1", "script:2: the pointer is still held down: release it before a press"},
      {"press 0 0\nclick Canvas/Panel_Start/Button_Start",
       "script:2: the pointer is still held down: release it before a click"},
      {"press 0 0\nautoplay-until-game-over",
       "script:2: the pointer is still held down: release it before autoplay"},
      {"press 0 0\nrelease\nrelease", "script:3: the pointer is not held down: press before a release"},
  };
  // A failed case may leave the pointer held down, so each one gets its own engine.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Rig rig;
    EXPECT_EQ(rig.Run(c.script), Status::Failed);
    EXPECT_EQ(rig.err, std::vector<std::string>{c.error});
  }

  // Without a camera there is no world to aim at.
  GameServices services;
  Harness h;
  auto loaded = ScriptDriver::FromText("press 0 0");
  ScriptDriver d = std::move(std::get<ScriptDriver>(loaded));
  d.SetOutput([](std::string_view) {}, [](std::string_view) {});
  EXPECT_EQ(d.Tick(h.engine()), Status::Failed);
  // Both outputs are thrown away here, so this checks that the message can also be read from the
  // driver itself.
  EXPECT_EQ(d.error(), "script:1: there is no main camera to place the pointer with");
}

TEST(ScriptDriver, WaitsCountFramesAndEngineSeconds) {
  struct Case {
    const char* script;
    int frames;
  } cases[] = {
      {"wait 0", 0},
      {"wait 5", 5},
      {"wait-seconds 0", 0},
      {"wait-seconds 0.01", 1},
      {"wait-seconds 0.5", 30},
      {"wait-seconds 1", 60},
      {"wait 2\nwait-seconds 0.1\nwait 1", 9},
      {"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Rig rig;
    EXPECT_EQ(rig.Run(c.script), Status::Done);
    EXPECT_EQ(rig.frames, c.frames);
  }
}

TEST(ScriptDriver, OnlyAWaitInSecondsLetsTheLoopSleepAndForWhatIsLeftOfIt) {
  Rig rig;
  ScriptDriver d = rig.Load("wait 3\nwait-seconds 0.5\nwait 1");
  // Tick, frame: the seconds the loop may sleep before each frame.
  std::vector<double> idle;
  // SecondsIdle is read after Tick, once the driver has moved on to the command that the coming
  // frame belongs to.
  while (d.Tick(rig.h.engine()) == Status::Continue) {
    idle.push_back(d.SecondsIdle(rig.h.engine()));
    rig.h.Step();
  }
  // Must hold before the fixed indexes below are used. Entries 0 to 2 belong to "wait 3", 3 to 32
  // to the half second, and 33 to "wait 1".
  ASSERT_EQ(idle.size(), 3u + 30u + 1u);
  for (int i : {0, 1, 2, 33}) EXPECT_EQ(idle[i], 0) << "a frame count needs every frame, at " << i;
  EXPECT_NEAR(idle[3], 0.5, 1e-6);
  // Entry 18 is taken after 15 of the 30 frames, so half of the 0.5 seconds is left. Entry 32 is
  // the last frame of the wait, with 1/60 left.
  EXPECT_NEAR(idle[18], 0.25, 1e-6);
  EXPECT_NEAR(idle[32], 1.0 / 60, 1e-6);
  EXPECT_EQ(d.SecondsIdle(rig.h.engine()), 0);  // over
}

TEST(ScriptDriver, QuitEndsTheRunAndTheEndStaysTheEnd) {
  Rig rig;
  // "click Nowhere" would fail if it were reached, so Done together with an empty error list shows
  // that quit cut the script off.
  ScriptDriver d = rig.Load("wait 1\nquit\nwait 100\nclick Nowhere\n");
  EXPECT_EQ(rig.Drive(d), Status::Done);
  EXPECT_EQ(rig.frames, 1);
  EXPECT_TRUE(rig.err.empty());
  EXPECT_EQ(d.Tick(rig.h.engine()), Status::Done);

  ScriptDriver bad = rig.Load("click Nowhere\nwait 1\n");
  EXPECT_EQ(rig.Drive(bad), Status::Failed);
  // Ticking a finished driver repeats its status without running the line again. A second run of
  // the bad click would add a second error.
  EXPECT_EQ(bad.Tick(rig.h.engine()), Status::Failed);
  EXPECT_EQ(rig.err.size(), 1u);  // said once
}

TEST(ScriptDriver, ScreenshotIsTheNextDrawnFrameAtTheWindowSize) {
  // The image turns green on even frames and red on odd ones: the picture must be of the frame drawn
  // right after the command, not the one before it.
  struct Case {
    const char* wait;
    // "wait 3" uses up frames 1 to 3, so the picture shows frame 4, which is even and green. "wait
    // 4" leads to frame 5, odd and red. A capture that is one frame off gets the wrong colour in
    // both cases.
    bool green;
  } cases[] = {{"wait 3", true}, {"wait 4", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wait);
    Rig rig(Harness::Backend::Software, 180, 320);
    auto dir = TempDir();
    SceneObject* canvas = rig.Find("Canvas");
    SceneObject* fill = canvas->AddChild("Fill");
    fill->AddComponent<UIRect>(UIRect::Stretch());
    // Starts out blue, which neither case expects. If the hook did not run before the capture, the
    // check on the blue channel would fail.
    auto* image = fill->AddComponent<UIImage>(Color{0, 0, 1, 1});
    long long start = rig.h.frame();
    Registration blink = rig.h.engine().AddFrameHook([&] {
      image->color = (rig.h.frame() - start) % 2 == 0 ? Color{0, 1, 0, 1} : Color{1, 0, 0, 1};
    });
    const std::string png = (dir / "shot.png").string();
    EXPECT_EQ(rig.Run(std::string(c.wait) + "\nscreenshot " + png + "\n"), Status::Done)
        << ::testing::PrintToString(rig.err);

    SDL_Surface* loaded = IMG_Load(png.c_str());
    ASSERT_NE(loaded, nullptr) << IMG_GetError();
    EXPECT_EQ(loaded->w, 180);
    EXPECT_EQ(loaded->h, 320);
    // RGB24 puts red, green and blue in that byte order whatever format the PNG was loaded in, so
    // px[0] to px[2] can be read directly.
    SDL_Surface* rgb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB24, 0);
    ASSERT_NE(rgb, nullptr);
    // The middle pixel of the 180 by 320 picture: row 160, column 90, 3 bytes per pixel. Rows are
    // stepped by pitch because they may be padded beyond 540 bytes.
    const auto* px = static_cast<const Uint8*>(rgb->pixels) + 160 * rgb->pitch + 90 * 3;
    if (c.green) {
      EXPECT_LE(px[0], 2);
      EXPECT_GE(px[1], 253);
    } else {
      EXPECT_GE(px[0], 253);
      EXPECT_LE(px[1], 2);
    }
    EXPECT_LE(px[2], 2);
    SDL_FreeSurface(rgb);
    SDL_FreeSurface(loaded);
    std::filesystem::remove_all(dir);
  }
}

TEST(ScriptDriver, ScreenshotThatCannotBeTakenOrWrittenFails) {
  {
    Rig rig;  // the null renderer keeps no pixels
    EXPECT_EQ(rig.Run("wait 1\nscreenshot " + (TempDir() / "x.png").string()), Status::Failed);
    EXPECT_EQ(rig.err,
              std::vector<std::string>{"script:2: screenshot: the renderer keeps no pixels to capture"});
    std::filesystem::remove_all(TempDir());
  }
  {
    Rig rig(Harness::Backend::Software, 60, 100);
    EXPECT_EQ(rig.Run("screenshot /nonexistent-dir/x/out.png\nwait 5"), Status::Failed);
    ASSERT_EQ(rig.err.size(), 1u);
    // rfind with position 0 matches only at the start, so this is a prefix check. The rest of the
    // message is the reason for the failed write and is left open.
    EXPECT_EQ(
        rig.err[0].rfind("script:1: screenshot could not be written to /nonexistent-dir/x/out.png: ", 0), 0u)
        << rig.err[0];
    // The picture needs a drawn frame, so the failure comes one frame after the command. The "wait
    // 5" behind it does not run.
    EXPECT_EQ(rig.frames, 1);
  }
}

TEST(ScriptDriver, ADriverMovedWhileAScreenshotWaitsStillTakesIt) {
  Rig rig(Harness::Backend::Software, 60, 100);
  auto dir = TempDir();
  const std::string png = (dir / "moved.png").string();
  ScriptDriver first = rig.Load("screenshot " + png);
  // Continue means the capture has been asked for but its frame is not drawn yet. The move falls
  // exactly in that gap, so the pending request has to follow the driver to its new place.
  ASSERT_EQ(first.Tick(rig.h.engine()), Status::Continue);
  ScriptDriver second = std::move(first);
  rig.h.Step();
  EXPECT_EQ(second.Tick(rig.h.engine()), Status::Done) << ::testing::PrintToString(rig.err);
  EXPECT_TRUE(std::filesystem::exists(png));
  std::filesystem::remove_all(dir);
}

TEST(ScriptDriver, AutoplayPlaysTheCurrentGameToItsEnd) {
  Rig rig;
  rig.h.engine().LoadSceneNow("Game");
  rig.h.Step(8);
  // The "wait 1" shows that the script carries on after the game is over, and it gives a bot that
  // wanted to start another game a frame to do so.
  EXPECT_EQ(rig.Run("autoplay-until-game-over\nwait 1\n"), Status::Done) << ::testing::PrintToString(rig.err);
  ASSERT_NE(SGameManager::Instance(), nullptr);
  EXPECT_EQ(SGameManager::Instance()->currentState(), GameState::GameOver);
  EXPECT_GT(SGameManager::Instance()->currentScore(), 0);
  EXPECT_EQ(rig.h.engine().activeScene(), "Game");  // one game: the bot does not start another
}

TEST(ScriptDriver, AutoplayNeedsAGameAndStopsWhenItGoesAway) {
  {
    // The menu has no game, even after a game scene has come and gone.
    Rig rig;
    rig.h.engine().LoadSceneNow("Game");
    rig.h.Step(3);
    rig.h.engine().LoadSceneNow("Menu");
    rig.h.Step(1);
    // The game scene was loaded and left again, so this fails if a game from the earlier scene is
    // still taken for the current one.
    EXPECT_EQ(rig.Run("wait 1\nautoplay-until-game-over"), Status::Failed);
    EXPECT_EQ(rig.err, std::vector<std::string>{"script:2: no game is being played"});
  }
  {
    Rig rig;
    rig.h.engine().LoadSceneNow("Game");
    rig.h.Step(8);
    int n = 0;
    rig.afterFrame = [&] {
      // LoadScene is asked for after frame 40 and takes effect in frame 41. The Tick after that
      // finds the game gone, which is why 41 frames are expected. The counter equals 40 once, so
      // the request is not repeated.
      if (++n == 40) rig.h.engine().LoadScene("Menu");
    };
    EXPECT_EQ(rig.Run("autoplay-until-game-over"), Status::Failed);
    EXPECT_EQ(rig.err, std::vector<std::string>{"script:1: the game went away before it was over"});
    EXPECT_EQ(rig.frames, 41);
  }
}

TEST(ScriptDriver, LoadReadsTheWholeFileBeforeAnythingRuns) {
  auto dir = TempDir();
  auto write = [&](const char* name, const std::string& text) {
    // The stream is a temporary, closed at the end of this statement, so the file is complete on
    // disk before Load opens it.
    std::ofstream(dir / name, std::ios::binary) << text;
    return (dir / name).string();
  };
  auto good = ScriptDriver::Load(write("good.txt", "# two frames\nwait 2\n"));
  // The std::get after the assertion is evaluated only when it fails. On success the variant holds
  // no string and the call would throw.
  ASSERT_TRUE(std::holds_alternative<ScriptDriver>(good)) << std::get<std::string>(good);
  {
    Rig rig;
    EXPECT_EQ(rig.Drive(std::get<ScriptDriver>(good)), Status::Done);
    EXPECT_EQ(rig.frames, 2);
  }

  struct Case {
    std::string path;
    std::string error;
  } cases[] = {
      {write("bad.txt", "wait 1\nclick Canvas/X\nwait two\n"),
       "script:3: wait: bad number \"two\" (want a whole number of frames, 0 or more)"},
      {(dir / "missing.txt").string(),
       "script: cannot read \"" + (dir / "missing.txt").string() + "\": No such file or directory"},
      {dir.string(), "script: cannot read \"" + dir.string() + "\": Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto r = ScriptDriver::Load(c.path);
    ASSERT_TRUE(std::holds_alternative<std::string>(r));
    EXPECT_EQ(std::get<std::string>(r), c.error);
  }
  std::filesystem::remove_all(dir);
}

TEST(ScriptDriver, AClickRightAfterAPanelHidesReachesNothingItCovered) {
  Rig rig;
  rig.h.engine().LoadSceneNow("Game");
  rig.h.Step(10);
  // Continue, then at once the pause button (a quick second tap): only a tap once the moment has
  // passed opens the pause panel again.
  EXPECT_EQ(rig.Run("click Canvas/Panel_Game/Button_Pause\n"
                    "wait-seconds 0.5\n"
                    "click Canvas/Panel_Pause/Button_Play\n"
                    "click Canvas/Panel_Game/Button_Pause\n"
                    "wait 2\n"
                    "dump-tree\n"
                    "wait-seconds 0.3\n"
                    "click Canvas/Panel_Game/Button_Pause\n"
                    "wait 2\n"
                    "dump-tree\n"),
            Status::Done)
      << ::testing::PrintToString(rig.err);
  std::vector<int> pauseShown;  // per tree dump: whether the pause panel was in it
  for (const std::string& line : rig.out) {
    // The exact match on the root marks the start of a new dump, and longer paths such as "tree:
    // Canvas/Panel_Pause" do not match it. The result {0, 1} means the panel was hidden after the
    // early tap and shown after the late one.
    if (line == "tree: Canvas") pauseShown.push_back(0);
    if (line == "tree: Canvas/Panel_Pause" && !pauseShown.empty()) pauseShown.back() = 1;
  }
  EXPECT_EQ(pauseShown, (std::vector<int>{0, 1}));
  EXPECT_EQ(SGameManager::Instance()->currentState(), GameState::Playing_Pause);
}
