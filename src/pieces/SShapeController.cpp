/*
 * Moves one dealt shape: it slides in to its home place, follows the finger, and on release is
 * handed to the game manager with a board cell or sent home. Press, drag and release share _held,
 * _leftSlop, _grabOffset and _liftOffset; FollowPointer works out the position from the two
 * offsets and the pointer. Input counts only while the last check found that the shape can be set
 * and the game waits for a move. The CutIn methods set _basePos, where SendHome and ResetLogic put
 * the shape, so one of them must run before either.
 */
#include "pieces/SShapeController.h"

#include <fmt/format.h>

#include "board/SSettings.h"
#include "board/SUtils.h"
#include "flow/SGameManager.h"
#include "pieces/SBlockController.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Log.h"
#include "platform/engine/Tween.h"

using vorna::Log;
using vorna::Vec3;
using EVENT = SEventManager::EVENT;

std::string FormatPosition(Vec3 p) {
  return fmt::format("({:.2f}, {:.2f}, {:.2f})", p.x, p.y, p.z);
}

void SShapeController::Start() {
  SEventManager::RegisterEvent(EVENT::LOGIC_FINISH_ONCE,
                               {this, &SShapeController::EventCallBackLogicFinishOnce});
}

void SShapeController::OnDestroy() {
  // The same pair of object and method as in Start, so that the bus does not call a shape that is
  // gone.
  SEventManager::UnregisterEvent(EVENT::LOGIC_FINISH_ONCE,
                                 {this, &SShapeController::EventCallBackLogicFinishOnce});
}

void SShapeController::ColorBlock(vorna::Color32 newColor) {
  _selfColor = newColor;
  for (vorna::SceneObject* child : gameObject()->Children())
    if (auto* block = child->GetComponent<SBlockController>()) block->ColorSelf(_selfColor);
}

void SShapeController::ChangeBlocksAlpha(std::uint8_t newAlpha) {
  for (vorna::SceneObject* child : gameObject()->Children())
    if (auto* block = child->GetComponent<SBlockController>()) block->ChangeAlpha(newAlpha);
}

// The verdict holds until the next such event. AcceptsInput reads it too, so a shape faded here
// cannot be picked up either.
void SShapeController::EventCallBackLogicFinishOnce(EVENT, const EventArgs&) {
  const bool fits = SUtils::CanSetShape(currentShapeType);
  _canSetFlag = fits;
  ChangeBlocksAlpha(fits ? 255 : SSettings::canNotSetShapeAlpha);
}

void SShapeController::CutIn(const char* name, Vec3 placeAt, int axis, float to, Vec3 home) {
  // The home is stored before the slide has ended, so it is the final place and not a point on the
  // way.
  _basePos = home;
  gameObject()->SetPosition(placeAt);
  vorna::Tween::MoveAxis(gameObject(), axis, to, 0.1f)->Play();
  Log::Debug("SShapeControlls -> {0} shapeType:{1} _basePos:{2}", name, currentShapeType,
             FormatPosition(_basePos));
}

void SShapeController::CutInFromLeft() {
  const Vec3 p = gameObject()->position();
  const float maxX = SUtils::MaxX(), maxY = SUtils::MaxY();
  // With a maxX of 6 and a horizontal offset of 1 the home is x = -4; a shape now at x = 0 starts
  // from -12 and slides right.
  const float homeX = -0.5f * maxX - SSettings::shapeHorizontalOffset;
  const float homeY = -0.5f * maxY - SSettings::shapeVerticalOffset;
  CutIn("CutInFromLeft", {p.x - 2 * maxX, homeY, p.z}, 0, homeX, {homeX, homeY, p.z});
}

void SShapeController::CutInFromRight() {
  const Vec3 p = gameObject()->position();
  const float maxX = SUtils::MaxX(), maxY = SUtils::MaxY();
  const float homeX = 0.5f * maxX + SSettings::shapeHorizontalOffset;
  const float homeY = -0.5f * maxY - SSettings::shapeVerticalOffset;
  CutIn("CutInFromRight", {p.x + 2 * maxX, homeY, p.z}, 0, homeX, {homeX, homeY, p.z});
}

void SShapeController::CutInFromBelow() {
  const Vec3 p = gameObject()->position();
  const float maxY = SUtils::MaxY();
  const float homeY = -0.5f * maxY - SSettings::shapeVerticalOffset;
  // Axis 1 is y: only the height changes, and the x the shape has now becomes part of its home.
  CutIn("CutInFromBelow", {p.x, p.y - 2 * maxY, p.z}, 1, homeY, {p.x, homeY, p.z});
}

vorna::FrameTask SShapeController::ResetLogic() {
  co_await vorna::NextFrame{};
  StopLift();
  gameObject()->SetLocalScale({0.5f, 0.5f, 1});
  Log::Debug("SShapeController -> ResetLogic -> _basePos:{0}", FormatPosition(_basePos));
  gameObject()->SetPosition(_basePos);
}

vorna::FrameTask SShapeController::FlyLogic(Vec3 baseTargetPos) {
  co_await vorna::NextFrame{};
  // The target is meant for baseBlock, not for the shape's origin. With baseBlock at (1, 0, 0) and
  // a target of (3, 4, 0) the shape itself moves to (2, 4, 0).
  const Vec3 offset = baseBlock ? baseBlock->localPosition() : Vec3{};
  StopLift();
  vorna::Tween::Move(gameObject(), baseTargetPos - offset, 0.1f)->Play();
  // As long as the move lasts, so that the task ends about when the shape arrives.
  co_await vorna::WaitSeconds{0.1};
}

bool SShapeController::AcceptsInput() const {
  SGameManager* game = SGameManager::Instance();
  return _canSetFlag && game && game->currentState() == GameState::Playing_WaitOperation;
}

void SShapeController::StopLift() {
  if (_lift) _lift->Kill();
  _lift.reset();
}

void SShapeController::SendHome() {
  StopLift();
  gameObject()->SetLocalScale({0.5f, 0.5f, 1});
  gameObject()->SetPosition(_basePos);
}

void SShapeController::FollowPointer() {
  vorna::SceneObject* self = gameObject();
  // A shape at (2, -7) touched at (2.5, -6.5) has a grab offset of (-0.5, -0.5); with the finger
  // at (4, 0) and a lift of 2 it goes to (3.5, 1.5). Its depth stays as it is.
  self->SetPosition(
      {_pointerWorld.x + _grabOffset.x, _pointerWorld.y + _grabOffset.y + _liftOffset, self->position().z});
}

void SShapeController::TrackPointer(vorna::Vec2 screen) {
  if (vorna::Camera* cam = vorna::Camera::main()) _pointerWorld = cam->ScreenToWorldPoint(screen);
  const float dx = screen.x - _pressScreen.x, dy = screen.y - _pressScreen.y;
  // Comparing squares needs no root. The flag is not taken back during a hold, so a finger that
  // wanders off and returns to its start still makes a drag, not a tap.
  if (dx * dx + dy * dy > kTapSlopPixels * kTapSlopPixels) _leftSlop = true;
}

void SShapeController::OnPointerDown(vorna::Vec2 screen) {
  if (!AcceptsInput()) return;
  vorna::Camera* cam = vorna::Camera::main();
  if (!cam) return;
  vorna::SceneObject* self = gameObject();
  self->SetLocalScale({1, 1, 1});
  const Vec3 p = self->position();
  _pointerWorld = cam->ScreenToWorldPoint(screen);
  // Held by the point where it was touched, so the shape does not jump to centre on the finger.
  _grabOffset = {p.x - _pointerWorld.x, p.y - _pointerWorld.y, 0};
  _pressScreen = screen;
  _leftSlop = false;
  _held = true;
  _liftOffset = 0;
  StopLift();
  // The tween holds a handle and checks _held at each step, so it moves nothing once the shape is
  // gone or released. While input is shut it still raises _liftOffset but leaves the shape in
  // place.
  vorna::Handle<SShapeController> me = HandleAs<SShapeController>();
  _lift = vorna::Tween::Number(self, 0, _dragOffset, 0.1f, [me](float v) {
            SShapeController* c = me.get();
            if (!c || !c->_held) return;
            c->_liftOffset = v;
            if (c->AcceptsInput()) c->FollowPointer();
          })->Play();
}

void SShapeController::OnPointerDrag(vorna::Vec2 screen) {
  if (!AcceptsInput()) return;
  vorna::SceneObject* self = gameObject();
  if (!_held) {
    // The finger went down while input was shut and is still down now: the shape is picked up
    // where the finger is, already lifted, and this is no tap.
    _held = true;
    _leftSlop = true;
    // No touch point on the shape is known, so its origin goes straight to the finger plus the
    // lift.
    _grabOffset = {};
    _liftOffset = _dragOffset;
    StopLift();
  }
  TrackPointer(screen);
  FollowPointer();
  if (self->localScale().x != 1.0f) self->SetLocalScale({1, 1, 1});
}

void SShapeController::OnPointerUp(vorna::Vec2 screen) {
  const bool wasHeld = _held;
  // Cleared before the input check, so a release while input is shut also ends the hold, and a
  // later drag picks the shape up anew.
  _held = false;
  if (!AcceptsInput()) {
    // The shape stays where it is until it is picked up again.
    StopLift();
    return;
  }
  if (wasHeld) TrackPointer(screen);
  if (!wasHeld || !_leftSlop) {
    // A tap (or a release of nothing picked up) places nothing: the lifted shape would otherwise
    // hang over the bottom rows and drop there.
    SendHome();
    return;
  }
  // Letting go ends the lift: the drop is where the shape is fully lifted under the finger, so a
  // quick flick lands where a slow drag along the same path does.
  StopLift();
  // With a _dragOffset of 2, a release when the lift has only reached 1 still drops the shape 2
  // above the held position.
  _liftOffset = _dragOffset;
  FollowPointer();
  vorna::SceneObject* self = gameObject();
  // The cell is looked up for baseBlock, the same block that FlyLogic brings onto its target.
  const Vec3 drop = self->position() + (baseBlock ? baseBlock->localPosition() : Vec3{});
  std::int32_t row = 0, col = 0;
  if (SUtils::GetLogicPos(drop, row, col)) {
    // Instance() needs no null check here, because AcceptsInput has just made it.
    SGameManager::Instance()->OnSetShape(row, col, currentShapeType, self);
    return;
  }
  SendHome();
}
