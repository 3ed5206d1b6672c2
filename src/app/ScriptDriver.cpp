#include "app/ScriptDriver.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "flow/SGameManager.h"
#include "flow/ScenePaths.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Image.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UICanvas.h"
#include "platform/ui/UIInputField.h"
#include "platform/ui/UIText.h"

namespace vorna {

namespace {

// The script is the mouse: the pointer id the mouse gets.
constexpr int kPointer = 0;
// Engine time is a sum of float steps; a wait of S seconds must not need one frame more for the
// rounding of that sum.
constexpr double kTimeSlack = 1e-6;

void PrintLine(std::FILE* f, std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), f);
  std::fputc('\n', f);
  std::fflush(f);
}

// A text as one line of the tree dump: quotes, backslashes and line breaks escaped.
std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (c < 0x20 || c == 0x7F)
          out += fmt::format("\\x{0:02X}", static_cast<unsigned>(c));
        else
          out.push_back(static_cast<char>(c));
    }
  }
  out += '"';
  return out;
}

void AddTreeLines(const SceneObject& obj, std::vector<std::string>& out) {
  // An inactive object hides its whole subtree, as it does from drawing and from FindActive.
  if (obj.IsDestroyed() || !obj.activeSelf()) return;
  std::string line = "tree: " + obj.Path();
  if (const UIText* text = obj.GetComponent<UIText>()) line += " = " + Quoted(text->text());
  out.push_back(std::move(line));
  for (std::size_t i = 0; i < obj.ChildCount(); ++i) AddTreeLines(*obj.GetChild(i), out);
}

// The game being played: the live paths::world::kLogicInstance of a loaded "Game" scene. SGameManager's own
// instance pointer is not enough: it is still set after the scene that held it went away.
SGameManager* PlayingGame(const Engine& engine) {
  SceneObject* logic = engine.FindActive(paths::world::kLogicInstance);
  SGameManager* game = logic ? logic->GetComponent<SGameManager>() : nullptr;
  return game && game == SGameManager::Instance() ? game : nullptr;
}

bool HasFocusedField(const Engine& engine) {
  for (Overlay* o : engine.overlays()) {
    auto* canvas = dynamic_cast<UICanvas*>(o);
    UIInputField* field = canvas ? canvas->focusedField() : nullptr;
    if (field && !field->IsDestroyed() && field->gameObject() && field->gameObject()->activeInHierarchy())
      return true;
  }
  return false;
}

}  // namespace

// The frame a screenshot asked for, read before it is presented.
struct ScriptDriver::Capture {
  Engine* engine = nullptr;
  bool armed = false;
  bool taken = false;
  bool ok = false;
  ImageRGB image;
};

// Holds the before-present hook while a screenshot waits for its frame. The hook shares the
// capture, so it never points into a moved or destroyed driver.
class ScriptDriver::PresentHook {
 public:
  PresentHook(Engine& engine, std::shared_ptr<Capture> capture) : capture_(std::move(capture)) {
    hook_ = engine.AddBeforePresentHook([cap = capture_] {
      if (!cap->armed) return;
      cap->armed = false;
      cap->taken = true;
      cap->ok =
          cap->engine->ReadFrame({0, 0, cap->engine->screenWidth(), cap->engine->screenHeight()}, cap->image);
    });
  }
  // The engine may already be gone when a run is torn down mid-capture; the hook's registration
  // then removes nothing.
  ~PresentHook() { capture_->armed = false; }
  PresentHook(const PresentHook&) = delete;
  PresentHook& operator=(const PresentHook&) = delete;

 private:
  std::shared_ptr<Capture> capture_;
  Registration hook_;
};

std::variant<ScriptDriver, std::string> ScriptDriver::FromText(std::string_view text) {
  auto parsed = ParseScript(text);
  if (auto* err = std::get_if<ScriptError>(&parsed)) return err->Message();
  return ScriptDriver(std::move(std::get<std::vector<ScriptCommand>>(parsed)));
}

std::variant<ScriptDriver, std::string> ScriptDriver::Load(const std::string& path) {
  auto cannotRead = [&](int err) {
    return ScriptError{0, fmt::format("cannot read \"{0}\": {1}", ShownInMessage(path), std::strerror(err))}
        .Message();
  };
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return cannotRead(errno);
  std::string text;
  char buf[8192];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  // A folder opens on Linux; reading it is what fails.
  const bool failed = std::ferror(f) != 0;
  const int err = errno;
  std::fclose(f);
  if (failed) return cannotRead(err);
  return FromText(text);
}

ScriptDriver::ScriptDriver(std::vector<ScriptCommand> commands)
    : commands_(std::move(commands)),
      out_([](std::string_view line) { PrintLine(stdout, line); }),
      err_([](std::string_view line) { PrintLine(stderr, line); }) {}

ScriptDriver::ScriptDriver(ScriptDriver&&) noexcept = default;
ScriptDriver& ScriptDriver::operator=(ScriptDriver&&) noexcept = default;
ScriptDriver::~ScriptDriver() = default;

void ScriptDriver::SetOutput(LineSink out, LineSink err) {
  out_ = std::move(out);
  err_ = std::move(err);
}

int ScriptDriver::currentLine() const {
  return !over_ && next_ < commands_.size() ? commands_[next_].line : 0;
}

std::vector<std::string> ScriptDriver::TreeLines(const Engine& engine) {
  std::vector<std::string> out;
  for (const auto& root : engine.roots()) AddTreeLines(*root, out);
  return out;
}

ScriptDriver::Status ScriptDriver::Tick(Engine& engine) {
  if (over_) return *over_;
  while (next_ < commands_.size()) {
    switch (Run(commands_[next_], engine)) {
      case Step::Frame:
        return Status::Continue;
      case Step::Next:
        ++next_;
        phase_ = 0;
        break;
      case Step::Fail:
        over_ = Status::Failed;
        break;
      case Step::Quit:
        over_ = Status::Done;
        break;
    }
    if (over_) {
      bot_.reset();
      hook_.reset();
      capture_.reset();
      return *over_;
    }
  }
  over_ = Status::Done;
  return *over_;
}

double ScriptDriver::SecondsIdle(const Engine& engine) const {
  if (over_ || next_ >= commands_.size()) return 0;
  const ScriptCommand& cmd = commands_[next_];
  if (cmd.kind != ScriptCommand::Kind::WaitSeconds || phase_ == 0) return 0;
  return std::max(0.0, cmd.seconds - (engine.time().wall - startTime_));
}

ScriptDriver::Step ScriptDriver::Fail(std::string reason) {
  error_ = ScriptError{commands_[next_].line, std::move(reason)}.Message();
  if (err_) err_(error_);
  return Step::Fail;
}

ScriptDriver::Step ScriptDriver::Run(const ScriptCommand& cmd, Engine& engine) {
  using Kind = ScriptCommand::Kind;
  switch (cmd.kind) {
    case Kind::Wait:
      if (phase_ == 0) {
        framesLeft_ = cmd.frames;
        phase_ = 1;
      }
      if (framesLeft_ == 0) return Step::Next;
      --framesLeft_;
      return Step::Frame;
    case Kind::WaitSeconds:
      // Wall time: a window's loop sleeps through the wait when nothing moves, and the engine's
      // own clock only takes bounded steps. Headless both clocks are the fixed step's.
      if (phase_ == 0) {
        startTime_ = engine.time().wall;
        phase_ = 1;
      }
      return engine.time().wall - startTime_ + kTimeSlack >= cmd.seconds ? Step::Next : Step::Frame;
    case Kind::Click:
      return Click(cmd, engine);
    case Kind::Type:
      return Type(cmd, engine);
    case Kind::Press:
    case Kind::Move:
    case Kind::Release:
      return Pointer(cmd, engine);
    case Kind::AutoplayUntilGameOver:
      return Autoplay(engine);
    case Kind::Screenshot:
      return Screenshot(cmd, engine);
    case Kind::DumpTree:
      for (const std::string& line : TreeLines(engine))
        if (out_) out_(line);
      return Step::Next;
    case Kind::Quit:
      return Step::Quit;
  }
  return Step::Next;
}

ScriptDriver::Step ScriptDriver::Click(const ScriptCommand& cmd, Engine& engine) {
  switch (phase_) {
    case 0: {
      if (engine.PointerHeld(kPointer))
        return Fail("the pointer is still held down: release it before a click");
      SceneObject* obj = engine.FindActive(cmd.text);
      const bool clickable = obj && (obj->GetComponent<UIButton>() || obj->GetComponent<UIInputField>());
      UICanvas* canvas = clickable ? UICanvas::Of(obj) : nullptr;
      std::optional<RectF> rect = canvas ? canvas->ScreenRectOf(obj) : std::nullopt;
      if (!rect) return Fail(fmt::format("no active button or field at \"{0}\"", ShownInMessage(cmd.text)));
      clickPoint_ = {rect->x + rect->w / 2, rect->y + rect->h / 2};
      engine.PushPointer({PointerPhase::Down, kPointer, clickPoint_});
      phase_ = 1;
      return Step::Frame;
    }
    case 1:
      engine.PushPointer({PointerPhase::Up, kPointer, clickPoint_});
      phase_ = 2;
      return Step::Frame;
    default:
      return Step::Next;
  }
}

ScriptDriver::Step ScriptDriver::Type(const ScriptCommand& cmd, Engine& engine) {
  if (phase_ > 0) return Step::Next;
  // Text with no field to take it would vanish, and the script would go on as if it had been typed.
  if (!HasFocusedField(engine)) return Fail("nothing to type into: no text field has the keyboard focus");
  // Through the input queue, as typed text from the platform arrives.
  engine.PushInput(TextEvent{cmd.text});
  phase_ = 1;
  return Step::Frame;
}

ScriptDriver::Step ScriptDriver::Pointer(const ScriptCommand& cmd, Engine& engine) {
  using Kind = ScriptCommand::Kind;
  if (phase_ > 0) return Step::Next;
  const bool held = engine.PointerHeld(kPointer);
  if (cmd.kind == Kind::Release) {
    if (!held) return Fail("the pointer is not held down: press before a release");
    Vec2 at = engine.PointerPosition(kPointer).value_or(Vec2{});
    engine.PushPointer({PointerPhase::Up, kPointer, at});
  } else {
    Camera* cam = engine.mainCamera();
    if (!cam) return Fail("there is no main camera to place the pointer with");
    if (cmd.kind == Kind::Press && held)
      return Fail("the pointer is still held down: release it before a press");
    if (cmd.kind == Kind::Move && !held) return Fail("the pointer is not held down: press before a move");
    const Vec2 screen = cam->WorldToScreenPoint({cmd.world.x, cmd.world.y, 0});
    engine.PushPointer({cmd.kind == Kind::Press ? PointerPhase::Down : PointerPhase::Move, kPointer, screen});
  }
  phase_ = 1;
  return Step::Frame;
}

ScriptDriver::Step ScriptDriver::Autoplay(Engine& engine) {
  if (phase_ == 0) {
    if (engine.PointerHeld(kPointer))
      return Fail("the pointer is still held down: release it before autoplay");
    if (!PlayingGame(engine)) return Fail("no game is being played");
    if (!engine.mainCamera()) return Fail("there is no main camera to place the pointer with");
    bot_.emplace(1);
    phase_ = 1;
  }
  // Without its game or camera the bot would wait for ever.
  if (!PlayingGame(engine) || !engine.mainCamera()) return Fail("the game went away before it was over");
  if (bot_->Tick(engine)) return Step::Frame;
  bot_.reset();
  return Step::Next;
}

ScriptDriver::Step ScriptDriver::Screenshot(const ScriptCommand& cmd, Engine& engine) {
  if (phase_ == 0) {
    capture_ = std::make_shared<Capture>();
    capture_->engine = &engine;
    capture_->armed = true;
    hook_ = std::make_unique<PresentHook>(engine, capture_);
    phase_ = 1;
    return Step::Frame;
  }
  hook_.reset();
  std::shared_ptr<Capture> cap = std::move(capture_);
  if (!cap->taken) return Fail("screenshot: no frame was drawn");
  if (!cap->ok) return Fail("screenshot: the renderer keeps no pixels to capture");
  std::string err;
  if (!SavePng(cap->image, cmd.text, &err))
    return Fail(fmt::format("screenshot could not be written to {0}: {1}", ShownInMessage(cmd.text), err));
  Log::Info("screenshot saved to {0}", cmd.text);
  return Step::Next;
}

bool ScriptDriver::WantsPixels() const {
  return std::any_of(commands_.begin(), commands_.end(),
                     [](const ScriptCommand& c) { return c.kind == ScriptCommand::Kind::Screenshot; });
}

}  // namespace vorna
