/*
 * Deals shapes into the holder and plays out each drop as a task spread over several frames. A
 * turn tests the fit, writes the map, flies the shape to its cell, paints the board, clears full
 * lines, deals again once the set is used up, and finally decides whether the game goes on. The
 * map changes ahead of the visuals, so the rules read the map and never the scene's cells. Start
 * has to run before the first deal, because it finds the holders and zeroes the count of shapes
 * left.
 */
#include "board/SLogicManager.h"

#include "board/SShapeCatalogue.h"
#include "board/SUtils.h"
#include "flow/SAudioManager.h"
#include "flow/SEventManager.h"
#include "flow/SGameManager.h"
#include "flow/ScenePaths.h"
#include "pieces/SBlockController.h"
#include "pieces/SShapeController.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Random.h"

namespace {
const char* TrueFalse(bool b) {
  return b ? "True" : "False";
}
}  // namespace

void SLogicManager::Start() {
  vorna::Engine* engine = this->engine();
  _blockHolders = engine ? engine->FindActive(paths::world::kBlockHolders) : nullptr;
  _shapeHolders = engine ? engine->FindActive(paths::world::kShapeHolders) : nullptr;
  // A missing holder is only logged here; the methods that use one test it again themselves.
  if (!_blockHolders || !_shapeHolders)
    vorna::Log::Error("SLogicManager -> Start: the scene has no {0} or {1}",
                      paths::world::kBlockHolders.view(), paths::world::kShapeHolders.view());
  CreateBlockMap();
  _leftShapeCount = 0;
}

// The old shapes are destroyed immediately, so the holder contains just the new set when
// LOGIC_DATA_READY fires. The count is added to, not assigned, and so relies on starting from 0.
void SLogicManager::ResetMainShape() {
  if (_shapeHolders) {
    for (vorna::SceneObject* old : _shapeHolders->Children()) engine()->DestroyNow(old);
  }
  DealSet(0.5f);
  _leftShapeCount += 3;
  SEventManager::FireEvent(SEventManager::EVENT::LOGIC_DATA_READY, {});
}

void SLogicManager::AddNewShape() {
  DealSet(0.45f);
  _leftShapeCount += 3;
}

// The order matters: every deal draws its template and then its colour from the shared random
// source, so reordering the slots changes which shape lands where for the same sequence of
// numbers.
void SLogicManager::DealSet(float scale) {
  DealOne(Slot::Left, scale);
  DealOne(Slot::Right, scale);
  DealOne(Slot::Middle, scale);
}

void SLogicManager::DealOne(Slot slot, float scale) {
  // An empty template list has to stop here, since there would be no valid index to draw below.
  if (shapeList.empty() || !_shapeHolders) {
    vorna::Log::Error("SLogicManager -> cannot deal: no shape templates or no shape holder");
    return;
  }
  const int index = vorna::Random::Range(0, static_cast<int>(shapeList.size()));
  vorna::SceneObject* shape =
      engine()->Instantiate(*shapeList[static_cast<std::size_t>(index)], _shapeHolders);
  shape->SetLocalScale({scale, scale, scale});
  const vorna::Color32 color = SSettings::colorArray[static_cast<std::size_t>(
      vorna::Random::Range(0, static_cast<int>(SSettings::colorArray.size())))];
  auto* controller = shape->GetComponent<SShapeController>();
  if (controller) {
    controller->ColorBlock(color);
    switch (slot) {
      case Slot::Left:
        controller->CutInFromLeft();
        break;
      case Slot::Right:
        controller->CutInFromRight();
        break;
      case Slot::Middle:
        controller->CutInFromBelow();
        break;
    }
  }
  // The colour is kept on the shape itself because SetBlockBGColor reads it back when the shape is
  // placed.
  SUtils::SetValue(shape, "Color", color);
}

void SLogicManager::TrySetShape(std::int32_t horizontalPos, std::int32_t verticalPos, Shape_Type shapeType,
                                vorna::SceneObject* oneShape) {
  StartTask(SetShapeLogic(horizontalPos, verticalPos, shapeType, oneShape));
}

// One whole turn. Where a game manager exists, every path ends in exactly one call to it:
// OnLogicFinish when play continues, OnGameOver when no remaining shape fits.
vorna::FrameTask SLogicManager::SetShapeLogic(std::int32_t horizontalPos, std::int32_t verticalPos,
                                              Shape_Type shapeType, vorna::SceneObject* oneShape) {
  using vorna::Log;
  co_await vorna::NextFrame{};
  SGameManager* game = SGameManager::Instance();
  auto* shape = oneShape ? oneShape->GetComponent<SShapeController>() : nullptr;
  const bool fits = CanSetShape2LogicPos(horizontalPos, verticalPos, shapeType);
  Log::Debug(
      "SLogicManager -> SetShapeLogic -> CanSetShap2LogicPos -> canSetShape2LogicPos:{0} LogicPos({1}, {2}) "
      "shapeType:{3}",
      TrueFalse(fits), horizontalPos, verticalPos, shapeType);
  // A drop that does not fit leaves the map and the count untouched; the turn waits for the
  // shape's reset to end before reporting that it is finished.
  if (!fits) {
    if (shape) co_await shape->StartTask(shape->ResetLogic());
    if (game) game->OnLogicFinish();
    co_return;
  }

  // Count and map are updated before the flight, so the cells already read as filled while the
  // shape is still moving.
  --_leftShapeCount;
  SetShape2LogicMap(horizontalPos, verticalPos, shapeType);
  vorna::SceneObject* anchorCell = SUtils::GetBlock(horizontalPos, verticalPos);
  // Without an anchor cell in the scene the shape flies to where it already is, and the turn still
  // runs to its end.
  const vorna::Vec3 target = anchorCell ? anchorCell->position() : oneShape->position();
  if (shape) co_await shape->StartTask(shape->FlyLogic(target));

  // Painting and scoring both read the shape, its stored colour and its number of children, so
  // they must come before it is destroyed.
  SetBlockBGColor(horizontalPos, verticalPos, shapeType, oneShape);
  if (game) game->OnAddScore(static_cast<std::int32_t>(oneShape->ChildCount()));
  engine()->Destroy(oneShape);
  // The placed shape has to be out of the holder before CanOperation walks the children, or it
  // would be tested as one still to be played.
  co_await vorna::NextFrame{};

  std::vector<std::int32_t> horizontalList, verticalList;
  const bool canDestroy = CalcCanDestroyInfo(horizontalList, verticalList);
  Log::Debug(
      "SLogicManager -> SetShapeLogic -> CalcCanDestroyInfo -> canDestroy:{0} horizontalList.Count:{1} "
      "verticalList.Count:{2}",
      TrueFalse(canDestroy), horizontalList.size(), verticalList.size());
  if (canDestroy) {
    // One line gives 20 * 1 - 10 = 10 points, two give 30 and three give 50. Without the
    // canDestroy test, a turn that clears nothing would cost 10 points.
    const std::int32_t shouldAddScore =
        20 * static_cast<std::int32_t>(horizontalList.size() + verticalList.size()) - 10;
    // Waiting here means the lines are already empty in the map when the fit test below runs, so a
    // shape may fit into the space just cleared.
    co_await StartTask(DestroyBlockLogic(horizontalList, verticalList));
    if (game) game->OnAddScore(shouldAddScore);
  }

  DebugBlockMap();
  // A new set comes only after the last shape of the old one is placed, and before the fit test,
  // which then judges the new shapes.
  if (_leftShapeCount == 0) {
    AddNewShape();
    co_await vorna::WaitSeconds{0.1};
  }

  const bool canOperation = CanOperation();
  Log::Debug("SLogicManager -> SetShapeLogic -> canOperation:{0}", TrueFalse(canOperation));
  if (!game) co_return;
  if (canOperation) {
    game->OnLogicFinish();
  } else {
    game->OnGameOver();
  }
}

// The map cell is emptied at once, while the block's animation is started and left to run by
// itself. Without a holder or block only the map changes.
void SLogicManager::ClearCell(std::int32_t row, std::int32_t col) {
  _blockMap.Set(row, col, false);
  if (!_blockHolders) return;
  vorna::SceneObject* cell = _blockHolders->FindChild(paths::world::Cell(row, col));
  if (auto* block = cell ? cell->GetComponent<SBlockController>() : nullptr) StartTask(block->DestroyLogic());
}

// The lists are taken by value so that the task owns them across its waits, whatever happens to
// the caller's vectors.
vorna::FrameTask SLogicManager::DestroyBlockLogic(std::vector<std::int32_t> horizontalList,
                                                  std::vector<std::int32_t> verticalList) {
  co_await vorna::NextFrame{};
  for (std::int32_t r : horizontalList)
    for (std::int32_t c = 1; c <= SSettings::blockMaxCol; ++c) ClearCell(r, c);
  // A cell where a full row and a full column cross is visited by both loops: row 3 with column 5
  // makes 16 visits to 15 cells. Emptying the map cell twice changes nothing.
  for (std::int32_t c : verticalList)
    for (std::int32_t r = 1; r <= SSettings::blockMaxRow; ++r) ClearCell(r, c);
  if (SAudioManager* audio = SAudioManager::Instance())
    audio->Play("Destroy", vorna::Vec3{0, 0, 0}, 1.0f, 1.0f, false, 0.0f);
  // A fixed pause that holds back the rest of the turn; it does not track when the cells' own
  // tasks end.
  co_await vorna::WaitSeconds{0.5};
}

void SLogicManager::SetBlockBGColor(std::int32_t horizontalPos, std::int32_t verticalPos,
                                    Shape_Type shapeType, vorna::SceneObject* oneShape) {
  const vorna::Color32 color = SUtils::GetValue(oneShape, "Color", vorna::Color32{0, 0, 0, 0});
  // The footprint table lists the anchor first, so the anchor cell is painted first.
  for (const ShapeCell& cell : SShapeCatalogue::Footprint(shapeType))
    SUtils::SetBlockBGColor(horizontalPos + cell.dRow, verticalPos + cell.dCol, color);
}

// Only the map is emptied; the board cells in the scene keep their look.
void SLogicManager::CreateBlockMap() {
  _blockMap.Clear();
}

void SLogicManager::SetHolders(vorna::SceneObject* blockHolders, vorna::SceneObject* shapeHolders) {
  _blockHolders = blockHolders;
  _shapeHolders = shapeHolders;
}

bool SLogicManager::CanSetShape(Shape_Type shapeType) {
  auto pos = _blockMap.FindFirstFit(shapeType);
  if (!pos) return false;
  vorna::Log::Debug("SLogicManager -> CanSetShape:true LogicPos({0}, {1}) shapeType:{2}", pos->horizontalPos,
                    pos->verticalPos, shapeType);
  return true;
}

bool SLogicManager::CanSetShape2LogicPos(std::int32_t horizontalPos, std::int32_t verticalPos,
                                         Shape_Type shapeType) const {
  return _blockMap.CanSetShape2LogicPos(horizontalPos, verticalPos, shapeType);
}

void SLogicManager::SetShape2LogicMap(std::int32_t horizontalPos, std::int32_t verticalPos,
                                      Shape_Type shapeType) {
  _blockMap.SetShape2LogicMap(horizontalPos, verticalPos, shapeType);
}

// Stops at the first shape that fits. An empty or missing holder gives false, which the turn
// treats as game over, so a due deal must come first.
bool SLogicManager::CanOperation() {
  if (!_shapeHolders) return false;
  for (vorna::SceneObject* child : _shapeHolders->Children()) {
    // Anything under the holder that is not a shape cannot be placed, so it cannot keep the game going.
    auto* shape = child->GetComponent<SShapeController>();
    if (!shape) continue;
    if (CanSetShape(shape->currentShapeType)) {
      vorna::Log::Debug("SLogicManager -> CanOperation -> CanSetShape:true currentShapeType:{0}",
                        shape->currentShapeType);
      return true;
    }
  }
  return false;
}

bool SLogicManager::CalcCanDestroyInfo(std::vector<std::int32_t>& horizontalList,
                                       std::vector<std::int32_t>& verticalList) const {
  return _blockMap.CalcCanDestroyInfo(horizontalList, verticalList);
}

void SLogicManager::DebugBlockMap() const {
  // Leaves early so that the dump's lines are not built when nobody would see them.
  if (!vorna::Log::DebugWanted()) return;
  for (const std::string& line : _blockMap.DumpLines()) vorna::Log::Debug(line);
}
