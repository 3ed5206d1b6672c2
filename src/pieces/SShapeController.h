#pragma once

#include <cstdint>

#include "board/Shape_Type.h"
#include "flow/SEventManager.h"
#include "platform/engine/Collider.h"
#include "platform/engine/Color.h"
#include "platform/engine/Component.h"
#include "platform/engine/FrameTask.h"
#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Tween.h"

// The draggable shape on the root of every dealt shape: its entrance into a slot, the lift and
// carry under the finger, the drop, and its flight onto the board or its return home.
class SShapeController : public vorna::ComponentOf<SShapeController>, public vorna::PointerHandler {
 public:
  Shape_Type currentShapeType = Shape_Type::stInvaild;
  // The block whose board cell is the anchor of a drop.
  vorna::Ref<vorna::SceneObject> baseBlock;

  void Start() override;
  void OnDestroy() override;

  void ColorBlock(vorna::Color32 newColor);
  void ChangeBlocksAlpha(std::uint8_t newAlpha);

  void CutInFromLeft();
  void CutInFromRight();
  void CutInFromBelow();

  // Frame tasks the turn waits for.
  vorna::FrameTask ResetLogic();
  vorna::FrameTask FlyLogic(vorna::Vec3 baseTargetPos);

  void OnPointerDown(vorna::Vec2 screen) override;
  void OnPointerDrag(vorna::Vec2 screen) override;
  void OnPointerUp(vorna::Vec2 screen) override;

  bool canSetFlag() const { return _canSetFlag; }
  vorna::Color32 selfColor() const { return _selfColor; }
  vorna::Vec3 basePos() const { return _basePos; }
  float dragOffset() const { return _dragOffset; }
  bool isHeld() const { return _held; }

  // A press that never travels farther than this (screen pixels) is a tap: it picks nothing up.
  static constexpr float kTapSlopPixels = 8;

 private:
  void EventCallBackLogicFinishOnce(SEventManager::EVENT ev, const EventArgs& args);
  bool AcceptsInput() const;
  void CutIn(const char* name, vorna::Vec3 placeAt, int axis, float to, vorna::Vec3 home);
  // Puts the held shape where the finger says: the pointer, plus where on the shape it was
  // grabbed, plus the part of the lift done so far.
  void FollowPointer();
  // Notes where the pointer is now, and whether it has left the tap slop.
  void TrackPointer(vorna::Vec2 screen);
  void StopLift();
  void SendHome();

  vorna::Color32 _selfColor{};
  vorna::Vec3 _basePos{};
  float _dragOffset = 1.5f;
  bool _canSetFlag = true;
  // The hold of one pointer. The lift animates only `_liftOffset`; the position is always derived
  // from the pointer, so the finger wins over the animation in every frame, at any frame rate.
  bool _held = false;
  bool _leftSlop = false;
  vorna::Vec2 _pressScreen{};
  vorna::Vec3 _pointerWorld{};
  vorna::Vec3 _grabOffset{};
  float _liftOffset = 0;
  // Stopped when the hold ends, so a quick tap cannot leave the shape floating above its slot.
  vorna::TweenPtr _lift;
};

// "(x.xx, y.yy, z.zz)": how positions appear in the game's log lines.
std::string FormatPosition(vorna::Vec3 p);
