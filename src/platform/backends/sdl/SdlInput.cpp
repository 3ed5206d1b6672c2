/*
 * Translates SDL events into the engine's pointer, wheel, text and key input. Polling and waiting
 * both end in Handle, which first lets NoteRedrawEvent ask for a redraw, then queues an input or
 * hands window and app events to HandleWindowEvent. A false result means quit and passes unchanged
 * up to the caller, while the reason for leaving the foreground goes out through
 * onLeaveForeground.
 */
#include "platform/backends/sdl/SdlInput.h"

#include <SDL.h>

#include "platform/backends/sdl/SdlRenderer.h"
#include "platform/engine/Engine.h"

namespace vorna {

namespace {

// Touch fingers get pointer ids above the mouse's 0.
int FingerPointerId(SDL_FingerID finger) {
  // The mask keeps the result within 1 to 65536 whatever the 64-bit finger id is: 0 gives 1, and
  // -1 gives 65536 rather than 0, the mouse's id.
  return 1 + static_cast<int>(finger & 0xffff);
}

// Frames whose drawing did not change are not presented, so what the window shows must be drawn
// again when the system lost it or the window changed.
void NoteRedrawEvent(Engine& engine, const SDL_Event& e) {
  if (e.type == SDL_RENDER_TARGETS_RESET || e.type == SDL_RENDER_DEVICE_RESET) engine.RequestRedraw();
  if (e.type != SDL_WINDOWEVENT) return;
  switch (e.window.event) {
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      engine.RequestRedraw();
      break;
    default:
      break;
  }
}

}  // namespace

// Letters and digits end in the default; typed characters reach the engine as SDL_TEXTINPUT
// instead.
std::optional<Key> KeyFromSdl(int sdlKeycode) {
  switch (sdlKeycode) {
    case SDLK_ESCAPE:
      return Key::Escape;
    case SDLK_AC_BACK:
      return Key::Back;
    case SDLK_RETURN:
    case SDLK_RETURN2:
    case SDLK_KP_ENTER:
      return Key::Return;
    case SDLK_BACKSPACE:
      return Key::Backspace;
    case SDLK_DELETE:
      return Key::Delete;
    case SDLK_TAB:
      return Key::Tab;
    case SDLK_LEFT:
      return Key::Left;
    case SDLK_RIGHT:
      return Key::Right;
    case SDLK_UP:
      return Key::Up;
    case SDLK_DOWN:
      return Key::Down;
    case SDLK_HOME:
      return Key::Home;
    case SDLK_END:
      return Key::End;
    default:
      return std::nullopt;
  }
}

const char* HandleWindowEvent(Engine& engine, const SDL_Event& event) {
  // Either event gives the reason, so one trip to the background can report it twice.
  if (event.type == SDL_APP_WILLENTERBACKGROUND || event.type == SDL_APP_DIDENTERBACKGROUND)
    return "sent to the background";
  if (event.type != SDL_WINDOWEVENT) return nullptr;
  switch (event.window.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      // The software path skips sprites outside the stored size: after growing from 800 to 1200
      // wide, one at x = 900 would stay undrawn without this. Other renderers fail the cast and
      // are left alone.
      if (auto* sdl = dynamic_cast<SdlRenderer*>(&engine.renderer())) sdl->SyncOutputSize();
      engine.KeepAwake(0.1);  // draw the new size even on a screen where nothing moves
      return nullptr;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      return "focus lost";
    case SDL_WINDOWEVENT_MINIMIZED:
      return "minimised";
    default:
      return nullptr;
  }
}

bool SdlInput::Handle(const SDL_Event& e) {
  Engine& engine = engine_;
  NoteRedrawEvent(engine, e);
  switch (e.type) {
    case SDL_QUIT:
      return false;
    case SDL_WINDOWEVENT:
    case SDL_APP_WILLENTERBACKGROUND:
    case SDL_APP_DIDENTERBACKGROUND:
      // Most window events give null here, and calling an empty std::function would throw, hence
      // both tests.
      if (const char* away = HandleWindowEvent(engine, e); away && onLeaveForeground) onLeaveForeground(away);
      break;
    case SDL_MOUSEBUTTONDOWN:
      // SDL can also report a touch as a mouse event; without the second test a tap would arrive
      // as pointer 0 and again as a finger.
      if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID)
        engine.PushPointer(
            {PointerPhase::Down, 0, {static_cast<float>(e.button.x), static_cast<float>(e.button.y)}});
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID)
        engine.PushPointer(
            {PointerPhase::Up, 0, {static_cast<float>(e.button.x), static_cast<float>(e.button.y)}});
      break;
    case SDL_MOUSEMOTION:
      // Hovering queues nothing: moves count only while pointer 0 is held.
      if (e.motion.which != SDL_TOUCH_MOUSEID && engine.PointerHeld(0))
        engine.PushPointer(
            {PointerPhase::Move, 0, {static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)}});
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION: {
      PointerPhase phase = e.type == SDL_FINGERDOWN ? PointerPhase::Down
                           : e.type == SDL_FINGERUP ? PointerPhase::Up
                                                    : PointerPhase::Move;
      // SDL gives finger positions as fractions of the window: 0.5 on a width of 800 becomes 400.
      Vec2 p{e.tfinger.x * engine.screenWidth(), e.tfinger.y * engine.screenHeight()};
      engine.PushPointer({phase, FingerPointerId(e.tfinger.fingerId), p});
      break;
    }
    case SDL_MOUSEWHEEL: {
      // The wheel turns over wherever the mouse is now.
      int x = 0, y = 0;
      SDL_GetMouseState(&x, &y);
      engine.PushInput(
          WheelEvent{{static_cast<float>(x), static_cast<float>(y)}, static_cast<float>(e.wheel.y)});
      break;
    }
    case SDL_TEXTINPUT:
      engine.PushInput(TextEvent{e.text.text});
      break;
    case SDL_TEXTEDITING:
      engine.PushInput(TextEditingEvent{e.edit.text, e.edit.start});
      break;
    case SDL_KEYDOWN:
      // Auto-repeated presses pass too, so a held key keeps sending events.
      if (auto key = KeyFromSdl(e.key.keysym.sym)) engine.PushInput(KeyEvent{*key});
      break;
    default:
      break;
  }
  return true;
}

bool SdlInput::HandleQueued() {
  SDL_Event e;
  // Events behind a quit stay in SDL's queue.
  while (SDL_PollEvent(&e))
    if (!Handle(e)) return false;
  return true;
}

bool SdlInput::WaitAndHandle(int ms) {
  SDL_Event e;
  // Takes one event at most; a timeout, or a wait of zero or less, counts as carrying on.
  if (ms > 0 && SDL_WaitEventTimeout(&e, ms)) return Handle(e);
  return true;
}

}  // namespace vorna
