#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "board/SBlockMap.h"
#include "board/Shape_Type.h"
#include "platform/engine/Component.h"
#include "platform/engine/FrameTask.h"
#include "platform/engine/Ref.h"
#include "platform/engine/SceneObject.h"

// The board's rule component on "LogicInstance": owns the block map and answers whether shapes fit.
class SLogicManager : public vorna::ComponentOf<SLogicManager> {
 public:
  // Shape templates the dealer draws from; filled by the scene. Templates live outside the scene
  // tree and are shared by every copy of this component.
  std::vector<std::shared_ptr<const vorna::SceneObject>> shapeList;

  // Start-up: finds the holders, creates the empty map, no shapes dealt yet.
  void Start() override;

  // First set of a game: clears the shape holder, deals three at scale 0.5, fires LOGIC_DATA_READY.
  void ResetMainShape();
  // A later set: three at scale 0.45.
  void AddNewShape();
  // Starts the turn for a drop the game accepted; returns at once.
  void TrySetShape(std::int32_t horizontalPos, std::int32_t verticalPos, Shape_Type shapeType,
                   vorna::SceneObject* oneShape);
  // Paints the footprint's board cells in the shape's stored "Color".
  void SetBlockBGColor(std::int32_t horizontalPos, std::int32_t verticalPos, Shape_Type shapeType,
                       vorna::SceneObject* oneShape);

  // Read-only views for the bot and for checks on the running game.
  const SBlockMap& blockMap() const { return _blockMap; }
  std::int32_t leftShapeCount() const { return _leftShapeCount; }
  vorna::SceneObject* shapeHolders() const { return _shapeHolders; }
  vorna::SceneObject* blockHolders() const { return _blockHolders; }

  // Replaces the map with an empty one (every game starts on an empty board).
  void CreateBlockMap();
  // "Holders/BlockHolders" (parent of the 64 board cells) and "Holders/ShapeHolders" (parent of
  // the dealt shapes).
  void SetHolders(vorna::SceneObject* blockHolders, vorna::SceneObject* shapeHolders);

  // Does the kind fit at any anchor? Logs the first anchor found.
  bool CanSetShape(Shape_Type shapeType);

 private:
  // Tests reach the private rules through this accessor; the turn calls them directly.
  friend class SLogicManagerTestAccess;

  bool CanSetShape2LogicPos(std::int32_t horizontalPos, std::int32_t verticalPos, Shape_Type shapeType) const;
  void SetShape2LogicMap(std::int32_t horizontalPos, std::int32_t verticalPos, Shape_Type shapeType);
  // Does any dealt shape still fit somewhere? Decides whether the game goes on.
  bool CanOperation();
  bool CalcCanDestroyInfo(std::vector<std::int32_t>& horizontalList,
                          std::vector<std::int32_t>& verticalList) const;
  void DebugBlockMap() const;

  enum class Slot { Left, Right, Middle };
  void DealSet(float scale);
  void DealOne(Slot slot, float scale);
  vorna::FrameTask SetShapeLogic(std::int32_t horizontalPos, std::int32_t verticalPos, Shape_Type shapeType,
                                 vorna::SceneObject* oneShape);
  vorna::FrameTask DestroyBlockLogic(std::vector<std::int32_t> horizontalList,
                                     std::vector<std::int32_t> verticalList);
  void ClearCell(std::int32_t row, std::int32_t col);

  vorna::Ref<vorna::SceneObject> _blockHolders;
  vorna::Ref<vorna::SceneObject> _shapeHolders;
  SBlockMap _blockMap;
  std::int32_t _leftShapeCount = 0;
};
