// SDL's events reach the game through the engine's one input queue: keys as the engine's own keys,
// text, compositions, the wheel and pointer presses from the mouse and from touch.
#include "platform/backends/sdl/SdlInput.h"

#include <SDL.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform/engine/Engine.h"
#include "support/Harness.h"

using namespace vorna;

namespace {

// Takes every press and writes down what reached it, with the frame the engine's clock showed.
class Recorder : public Overlay {
 public:
  // A null registration is never checked for here. Joining the overlays in the initializer means
  // notes can arrive as soon as the object exists, and heard and frames are declared earlier, so
  // they are already built by then.
  explicit Recorder(Engine& engine) : engine_(engine), shown_(engine.AddOverlay(this)) {}
  bool OnPointerDown(int id, Vec2 p) override { return Note(fmt::format("down {0} {1},{2}", id, p.x, p.y)); }
  void OnPointerMove(int id, Vec2 p) override { Note(fmt::format("move {0} {1},{2}", id, p.x, p.y)); }
  void OnPointerUp(int id, Vec2 p) override { Note(fmt::format("up {0} {1},{2}", id, p.x, p.y)); }
  // The pointer position is dropped, so a note holds only the signed wheel amount.
  void OnWheel(Vec2, float dy) override { Note(fmt::format("wheel {0}", dy)); }
  void OnTextInput(std::string_view t) override { Note(fmt::format("text {0}", t)); }
  void OnTextEditing(std::string_view t, int cursor) override {
    Note(fmt::format("edit {0} {1}", t, cursor));
  }
  // The key is written as its number, and KeyNote must build the same text or the comparisons
  // fail.
  void OnKey(Key key) override { Note(fmt::format("key {0}", static_cast<int>(key))); }

  std::vector<std::string> heard;
  // Runs parallel to heard: frames[i] is the clock's frame when heard[i] was delivered.
  std::vector<long long> frames;

 private:
  // Returns true so that OnPointerDown can pass it straight on as having taken the press. The
  // frame is read at delivery, not when the event was handed to SdlInput.
  bool Note(std::string what) {
    heard.push_back(std::move(what));
    frames.push_back(engine_.time().frame);
    return true;
  }

  Engine& engine_;
  // Declared last, so it is destroyed first, while the vectors and the engine reference still
  // exist.
  Registration shown_;
};

SDL_Event KeyDown(SDL_Keycode key) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = key;
  return e;
}

SDL_Event Mouse(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0) {
  SDL_Event e{};
  e.type = type;
  // SDL_Event is a union, so the fields are written through the member that belongs to the event
  // type. A motion event has no use for the button argument.
  if (type == SDL_MOUSEMOTION) {
    e.motion.x = x;
    e.motion.y = y;
    e.motion.which = which;
  } else {
    e.button.x = x;
    e.button.y = y;
    e.button.button = button;
    e.button.which = which;
  }
  return e;
}

// SDL gives touch positions as fractions of the window, so x and y run from 0 to 1 rather than in
// pixels.
SDL_Event Finger(Uint32 type, SDL_FingerID finger, float x, float y) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.fingerId = finger;
  e.tfinger.x = x;
  e.tfinger.y = y;
  return e;
}

std::string KeyNote(Key key) {
  return fmt::format("key {0}", static_cast<int>(key));
}

}  // namespace

TEST(SdlInput, KeysBecomeTheEnginesOwnAndOthersNeverArrive) {
  const struct {
    SDL_Keycode sdl;
    std::optional<Key> key;
  } cases[] = {
      {SDLK_ESCAPE, Key::Escape},   {SDLK_AC_BACK, Key::Back},   {SDLK_RETURN, Key::Return},
      {SDLK_KP_ENTER, Key::Return}, {SDLK_RETURN2, Key::Return}, {SDLK_BACKSPACE, Key::Backspace},
      {SDLK_DELETE, Key::Delete},   {SDLK_TAB, Key::Tab},        {SDLK_LEFT, Key::Left},
      {SDLK_RIGHT, Key::Right},     {SDLK_UP, Key::Up},          {SDLK_DOWN, Key::Down},
      {SDLK_HOME, Key::Home},       {SDLK_END, Key::End},        {SDLK_a, std::nullopt},
      {SDLK_F1, std::nullopt},      {SDLK_SPACE, std::nullopt},
  };
  test::Harness h;
  SdlInput input(h.engine());
  Recorder rec(h.engine());
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    EXPECT_EQ(KeyFromSdl(c.sdl), c.key) << SDL_GetKeyName(c.sdl);
    ASSERT_TRUE(input.Handle(KeyDown(c.sdl)));
    // Keys without an engine counterpart add nothing, so 14 of the 17 rows leave a note, and the
    // three kinds of Return leave three equal ones.
    if (c.key) expected.push_back(KeyNote(*c.key));
  }
  EXPECT_TRUE(rec.heard.empty());  // queued, not delivered on the spot
  h.Step();
  EXPECT_EQ(rec.heard, expected);
}

TEST(SdlInput, TypingReachesTheOverlaysBeforeTheFramesClockMovesAndPressesAfter) {
  test::Harness h;
  SdlInput input(h.engine());
  Recorder rec(h.engine());
  // Moves the clock to frame 3 first, so that notes made before and after the next advance can be
  // told apart.
  h.Step(3);
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  // Two characters of three UTF-8 bytes each plus the terminator take 7 bytes, well within SDL's
  // fixed 32-byte text array.
  std::strcpy(text.text.text, "玩家");
  SDL_Event edit{};
  edit.type = SDL_TEXTEDITING;
  std::strcpy(edit.edit.text, "ni");
  edit.edit.start = 2;
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.y = -3;
  // The press goes in first yet is expected last, which shows that pointers are dispatched apart
  // from typing.
  for (const SDL_Event& e : {Mouse(SDL_MOUSEBUTTONDOWN, 10, 20), text, edit, wheel, KeyDown(SDLK_ESCAPE)})
    ASSERT_TRUE(input.Handle(e));
  h.Step();
  // In the order typed; the press waits for the pointer dispatch, which runs on the new frame's time.
  EXPECT_EQ(rec.heard, (std::vector<std::string>{"text 玩家", "edit ni 2", "wheel -3", KeyNote(Key::Escape),
                                                 "down 0 10,20"}));
  EXPECT_EQ(rec.frames, (std::vector<long long>{3, 3, 3, 3, 4}));
}

TEST(SdlInput, MouseAndTouchBecomePointersAndTheRestIsLeftOut) {
  // The size turns finger fractions into easy pixels: 0.5 of 100 and 0.25 of 200 both give 50.
  test::Harness h(100, 200);
  SdlInput input(h.engine());
  Recorder rec(h.engine());
  // A move before any press is no drag; the right button and the mouse SDL makes up from touch
  // are not presses.
  for (const SDL_Event& e : {Mouse(SDL_MOUSEMOTION, 1, 1), Mouse(SDL_MOUSEBUTTONDOWN, 5, 6, SDL_BUTTON_RIGHT),
                             Mouse(SDL_MOUSEBUTTONDOWN, 5, 6, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID),
                             Mouse(SDL_MOUSEBUTTONDOWN, 5, 6)})
    ASSERT_TRUE(input.Handle(e));
  h.Step();
  ASSERT_TRUE(input.Handle(Mouse(SDL_MOUSEMOTION, 7, 8)));  // held now: a drag
  ASSERT_TRUE(input.Handle(Mouse(SDL_MOUSEBUTTONUP, 9, 9)));
  // A finger is its own pointer, placed from the screen's fraction.
  ASSERT_TRUE(input.Handle(Finger(SDL_FINGERDOWN, 4, 0.5f, 0.25f)));
  // Finger 4 is expected as pointer 5, because pointer 0 belongs to the mouse.
  ASSERT_TRUE(input.Handle(Finger(SDL_FINGERMOTION, 4, 0.1f, 0.5f)));
  ASSERT_TRUE(input.Handle(Finger(SDL_FINGERUP, 4, 0.1f, 1.0f)));
  h.Step();
  EXPECT_EQ(rec.heard, (std::vector<std::string>{"down 0 5,6", "move 0 7,8", "up 0 9,9", "down 5 50,50",
                                                 "move 5 10,100", "up 5 10,200"}));
}

TEST(SdlInput, QuitEndsTheLoopAndLeavingTheForegroundIsReported) {
  test::Harness h;
  SdlInput input(h.engine());
  std::vector<std::string> away;
  // No step is run before the reports are compared, so the callback has to fire inside Handle
  // itself.
  input.onLeaveForeground = [&](const char* why) { away.emplace_back(why); };
  auto window = [](Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    return e;
  };
  SDL_Event background{};
  background.type = SDL_APP_DIDENTERBACKGROUND;
  for (const SDL_Event& e : {window(SDL_WINDOWEVENT_FOCUS_LOST), window(SDL_WINDOWEVENT_EXPOSED),
                             window(SDL_WINDOWEVENT_MINIMIZED), background})
    EXPECT_TRUE(input.Handle(e));
  // Four events give three reports, since an exposed window has not left the foreground.
  EXPECT_EQ(away, (std::vector<std::string>{"focus lost", "minimised", "sent to the background"}));
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  // False is the signal to stop the loop; leaving the foreground still returned true above.
  EXPECT_FALSE(input.Handle(quit));
}
