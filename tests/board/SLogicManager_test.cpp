/*
 * Checks the decisions SLogicManager makes on top of its block map: whether a shape fits, whether
 * the game can go on with the dealt shapes, and what it logs on the way. Most tests use Board, a
 * manager without an engine, and reach its internals through SLogicManagerTestAccess. Log output
 * is part of the expected behaviour, so a LogCapture is opened or cleared just before the call
 * under test. The last two tests go through SUtils, which finds the manager by way of the current
 * engine.
 */
#include "board/SLogicManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "board/SLogicManagerTestAccess.h"
#include "board/SUtils.h"
#include "pieces/SShapeController.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/SceneObject.h"

using Access = SLogicManagerTestAccess;

namespace {

// "LogicInstance" with its board, and a shape holder, detached from any scene.
struct Board {
  vorna::SceneObject logic{"LogicInstance"};
  vorna::SceneObject shapeHolder{"ShapeHolders"};
  // Points at the component added to logic, so it is valid as long as this Board is.
  SLogicManager* manager = nullptr;

  // The map is created before a test can use it. The first holder stays null because these tests
  // do not need it.
  Board() {
    manager = logic.AddComponent<SLogicManager>();
    manager->CreateBlockMap();
    manager->SetHolders(nullptr, &shapeHolder);
  }
  // Children keep the order in which they are dealt, and CanOperation asks them in that order.
  void Deal(Shape_Type kind) {
    shapeHolder.AddChild("Shape")->AddComponent<SShapeController>()->currentShapeType = kind;
  }
  // Rewrites all 64 cells, so the outcome does not depend on what the map held before. An empty
  // list gives a full board.
  void FillAllBut(std::vector<std::pair<int, int>> open) {
    SBlockMap& map = Access::BlockMap(*manager);
    for (int r = 1; r <= 8; ++r)
      for (int c = 1; c <= 8; ++c) map.Set(r, c, true);
    for (auto [r, c] : open) map.Set(r, c, false);
  }
};

}  // namespace

TEST(SLogicManager, SearchLogsOnlyTheFirstAnchorFound) {
  Board board;
  vorna::LogCapture cap;
  // Many anchors would do on an empty board, but one line is expected, for the first: stL_2
  // reaches two rows below its anchor, hence (3, 1).
  EXPECT_TRUE(board.manager->CanSetShape(Shape_Type::stL_2));
  EXPECT_EQ(cap.Texts(),
            std::vector<std::string>{"SLogicManager -> CanSetShape:true LogicPos(3, 1) shapeType:stL_2"});

  cap.Clear();
  board.FillAllBut({{8, 1}, {8, 2}});
  // stL_4 has four blocks and two cells are open, so it cannot fit. A failed search must leave the
  // log empty.
  EXPECT_FALSE(board.manager->CanSetShape(Shape_Type::stL_4));
  EXPECT_TRUE(cap.Texts().empty());
  EXPECT_TRUE(board.manager->CanSetShape(Shape_Type::stHorizontal_2));
  EXPECT_EQ(cap.Texts(), std::vector<std::string>{
                             "SLogicManager -> CanSetShape:true LogicPos(8, 1) shapeType:stHorizontal_2"});
}

TEST(SLogicManager, GameGoesOnWhileSomeDealtShapeFitsInChildOrder) {
  Board board;
  // The open cell (1, 8) is there for the point. Had the point been asked, its search from row 1
  // would have logged (1, 8), so the expected log also proves that the loop stopped at the bar.
  board.FillAllBut({{8, 1}, {8, 2}, {1, 8}});
  board.Deal(Shape_Type::stBlock_9);       // fits nowhere
  board.Deal(Shape_Type::stHorizontal_2);  // fits at (8, 1)
  board.Deal(Shape_Type::stPoint);         // would fit too, but is never asked
  vorna::LogCapture cap;
  EXPECT_TRUE(Access::CanOperation(*board.manager));
  // The success is logged twice, first by the search with its position and then by CanOperation
  // with the kind. The 3x3 block leaves no line.
  EXPECT_EQ(cap.Texts(),
            (std::vector<std::string>{
                "SLogicManager -> CanSetShape:true LogicPos(8, 1) shapeType:stHorizontal_2",
                "SLogicManager -> CanOperation -> CanSetShape:true currentShapeType:stHorizontal_2",
            }));
}

// An empty holder counts as the end even on an empty board, because the answer is true only when
// some shape is found to fit.
TEST(SLogicManager, GameEndsWhenNoDealtShapeFitsOrNoneIsLeft) {
  struct Case {
    const char* name;
    std::vector<Shape_Type> dealt;
    bool fullBoard;
  };
  const std::vector<Case> cases = {
      {"no shapes on an empty board", {}, false},
      {"three shapes on a full board",
       {Shape_Type::stPoint, Shape_Type::stBlock_4, Shape_Type::stInvaild},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board board;
    if (c.fullBoard) board.FillAllBut({});
    for (Shape_Type k : c.dealt) board.Deal(k);
    vorna::LogCapture cap;
    EXPECT_FALSE(Access::CanOperation(*board.manager));
    EXPECT_TRUE(cap.Texts().empty());
  }

  // A nearly full board on which only the bar's upper half would leave the board.
  Board board;
  board.FillAllBut({{8, 1}, {8, 2}});
  board.Deal(Shape_Type::stL_4);
  board.Deal(Shape_Type::stVertical_2);
  // stL_4 needs four cells and two are open. stVertical_2 anchored in row 8 needs row 7 as well,
  // which is filled.
  EXPECT_FALSE(Access::CanOperation(*board.manager));
}

TEST(SLogicManager, ObjectsUnderTheHolderThatAreNoShapesAreSkipped) {
  Board board;
  // A child without an SShapeController comes first, so the point behind it is reached only if the
  // loop skips it rather than stopping there.
  board.shapeHolder.AddChild("Decoration");
  board.Deal(Shape_Type::stPoint);
  EXPECT_TRUE(Access::CanOperation(*board.manager));

  Board withoutHolder;
  // A missing holder must give the same answer as one without shapes.
  withoutHolder.manager->SetHolders(nullptr, nullptr);
  EXPECT_FALSE(Access::CanOperation(*withoutHolder.manager));
}

TEST(SLogicManager, TurnOperationsWorkOnTheSameMap) {
  Board board;
  SLogicManager& m = *board.manager;
  // The bar of five covers columns 1 to 5 of row 4 and the bar of three columns 6 to 8, so
  // together they fill the row. No column has more than one block.
  ASSERT_TRUE(Access::CanSetShape2LogicPos(m, 4, 1, Shape_Type::stHorizontal_5));
  Access::SetShape2LogicMap(m, 4, 1, Shape_Type::stHorizontal_5);
  Access::SetShape2LogicMap(m, 4, 6, Shape_Type::stHorizontal_3);
  EXPECT_FALSE(Access::CanSetShape2LogicPos(m, 4, 8, Shape_Type::stPoint));
  std::vector<std::int32_t> rows, cols;
  EXPECT_TRUE(Access::CalcCanDestroyInfo(m, rows, cols));
  EXPECT_EQ(rows, std::vector<std::int32_t>{4});
  EXPECT_TRUE(cols.empty());

  // A fresh map forgets everything.
  m.CreateBlockMap();
  // The vectors still hold row 4 from the earlier call, so the check relies on the return value.
  EXPECT_FALSE(Access::CalcCanDestroyInfo(m, rows, cols));
  EXPECT_TRUE(Access::CanSetShape2LogicPos(m, 4, 8, Shape_Type::stPoint));
}

TEST(SLogicManager, DumpWritesTenLinesTopRowFirst) {
  Board board;
  Access::SetShape2LogicMap(*board.manager, 1, 1, Shape_Type::stHorizontal_2);
  vorna::LogCapture cap;
  Access::DebugBlockMap(*board.manager);
  const std::string separator = "<------------------------------------------------------->";
  std::vector<std::string> expected = {separator};
  for (int i = 0; i < 7; ++i) expected.push_back("False, False, False, False, False, False, False, False");
  expected.push_back("True, True, False, False, False, False, False, False");
  expected.push_back(separator);
  EXPECT_EQ(cap.Texts(vorna::LogLevel::Debug), expected);
  // The same count without a level filter shows that nothing was logged at another level.
  EXPECT_EQ(cap.Texts().size(), 10u);
}

TEST(SUtils, CanSetShapeWithoutAnEngineIsFalseAndSilent) {
  // The test means something only while no engine is current, so one left over from elsewhere
  // stops it here.
  ASSERT_EQ(vorna::Engine::Current(), nullptr);
  vorna::LogCapture cap;
  EXPECT_FALSE(SUtils::CanSetShape(Shape_Type::stPoint));
  EXPECT_TRUE(cap.Texts().empty());
}

TEST(SUtils, CanSetShapeAsksTheActiveLogicInstance) {
  // The engine is given a pointer to the renderer, so the renderer is declared first and destroyed
  // last.
  vorna::NullRenderer renderer(720, 1280);
  vorna::Engine engine(&renderer);
  // Without a board there is nothing to ask.
  EXPECT_FALSE(SUtils::CanSetShape(Shape_Type::stPoint));

  vorna::SceneObject* logic = engine.CreateObject("LogicInstance");
  auto* manager = logic->AddComponent<SLogicManager>();
  manager->CreateBlockMap();
  SBlockMap& map = Access::BlockMap(*manager);
  // Leaves (2, 5) as the single open cell: enough for the point, too little for the bar of two,
  // whose refusal adds nothing to the log.
  for (int r = 1; r <= 8; ++r)
    for (int c = 1; c <= 8; ++c) map.Set(r, c, !(r == 2 && c == 5));

  vorna::LogCapture cap;
  EXPECT_TRUE(SUtils::CanSetShape(Shape_Type::stPoint));
  EXPECT_FALSE(SUtils::CanSetShape(Shape_Type::stHorizontal_2));
  EXPECT_EQ(cap.Texts(),
            std::vector<std::string>{"SLogicManager -> CanSetShape:true LogicPos(2, 5) shapeType:stPoint"});

  // The map still has its open cell, so the answer turns false purely because an inactive object
  // is not found.
  logic->SetActive(false);
  EXPECT_FALSE(SUtils::CanSetShape(Shape_Type::stPoint));
}
