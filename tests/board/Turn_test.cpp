#include <gtest/gtest.h>

#include "board/BoardGeometry.h"
#include "board/SLogicManagerTestAccess.h"
#include "flow/SPlayerData.h"
#include "pieces/SBlockController.h"
#include "platform/engine/Sprite.h"
#include "scenes/Scenes.h"
#include "support/GameFixture.h"

using namespace vorna;
using vorna::test::GameFixture;

namespace {

class Turn : public GameFixture {};

Color CellColor(Engine& e, int r, int c) {
  SceneObject* cell = e.FindActive(fmt::format("Holders/BlockHolders/Block_{0}_{1}", r, c));
  return cell->GetComponent<SBlockController>()->blockSprite()->color();
}

}  // namespace

TEST_F(Turn, StartUpDealsThreeShapesAndWaitsForTheFirstMove) {
  EXPECT_EQ(game().currentState(), GameState::Playing_WaitOperation);
  EXPECT_EQ(game().currentScore(), 0);
  EXPECT_EQ(shapes().size(), 3u);
  EXPECT_EQ(board().leftShapeCount(), 3);
  for (auto* s : shapes()) EXPECT_EQ(s->gameObject()->localScale(), Vec3(0.5f, 0.5f, 0.5f));
}

TEST(TurnLog, StartUpLinesComeInOrder) {
  // Its own fixture-less run: the capture must see the scene's first frame.
  SEventManager::Reset();
  SPlayerData::CreateInstance(std::make_shared<MemoryPreferenceStore>());
  {
    test::Harness h;
    RegisterScenes(h.engine());
    h.engine().LoadSceneNow("Game");
    std::vector<std::string> lines;
    for (auto& t : h.log().Texts())
      if (t.rfind("SGameManager", 0) == 0) lines.push_back(t);
    EXPECT_EQ(lines, (std::vector<std::string>{"SGameManager -> OnRestartGame",
                                               "SGameManager -> EventCallBackLogicDataReady",
                                               "SGameManager -> Enter Playing_WaitClick State ... ..."}));
  }
  SPlayerData::DestroyInstance();
  SEventManager::Reset();
}

TEST_F(Turn, RefusedDropChangesNothingAndTheShapeGoesHome) {
  Fill({{4, 4}});
  DealKinds({Shape_Type::stPoint, Shape_Type::stPoint, Shape_Type::stPoint});
  SShapeController* shape = shapes()[0];
  const Vec3 home = shape->basePos();
  harness().log().Clear();
  Drop(shape, 4, 4);
  EXPECT_EQ(game().currentState(), GameState::Playing_ProcessLogic);
  FinishTurn();
  EXPECT_EQ(game().currentState(), GameState::Playing_WaitOperation);
  EXPECT_EQ(game().currentScore(), 0);
  EXPECT_TRUE(scoreChanges.empty());
  EXPECT_EQ(board().leftShapeCount(), 3);
  EXPECT_EQ(board().blockMap().FilledCount(), 1);
  EXPECT_EQ(shape->gameObject()->position(), home);
  EXPECT_EQ(shape->gameObject()->localScale(), Vec3(0.5f, 0.5f, 1));
  EXPECT_EQ(harness().log().Count(
                "SLogicManager -> SetShapeLogic -> CanSetShap2LogicPos -> canSetShape2LogicPos:False "
                "LogicPos(4, 4) shapeType:stPoint"),
            1);
  EXPECT_EQ(harness().log().CountPrefix("SLogicManager -> SetShapeLogic -> CalcCanDestroyInfo"), 0);
  EXPECT_EQ(harness().log().CountPrefix("SLogicManager -> SetShapeLogic -> canOperation"), 0);
}

TEST_F(Turn, HorizontalTwoCompletingARowScoresBlocksThenBonus) {
  Fill({{1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 7}, {1, 8}});
  DealKinds({Shape_Type::stHorizontal_2, Shape_Type::stPoint, Shape_Type::stPoint}, {175, 0, 125, 255});
  SShapeController* shape = shapes()[0];
  Drop(shape, 1, 1);
  // Accepted: the map holds the footprint at once, the cells take the colour after the flight.
  harness().Step(1);
  EXPECT_TRUE(Filled(1, 1));
  FinishTurn();
  EXPECT_EQ(scoreChanges, (std::vector<std::pair<int, int>>{{0, 2}, {2, 12}}));
  EXPECT_EQ(game().currentScore(), 12);
  for (int c = 1; c <= 8; ++c) EXPECT_FALSE(Filled(1, c)) << c;
  EXPECT_EQ(board().leftShapeCount(), 2);
  EXPECT_EQ(shapes().size(), 2u);
  EXPECT_EQ(game().currentState(), GameState::Playing_WaitOperation);
  harness().StepSeconds(0.5);  // the clear animation ends with the cell empty again
  EXPECT_EQ(CellColor(engine(), 1, 1), (Color{0.15f, 0.17f, 0.26f, 1.0f}));
}

TEST_F(Turn, BlockNineCompletingThreeRowsAndThreeColumns) {
  // Rows 6-8 are full but for columns 1-3, columns 1-3 full but for rows 6-8.
  std::vector<std::pair<int, int>> hole;
  FillAllExcept({{6, 1},
                 {6, 2},
                 {6, 3},
                 {7, 1},
                 {7, 2},
                 {7, 3},
                 {8, 1},
                 {8, 2},
                 {8, 3},
                 // keep the other rows and columns from being full on their own
                 {1, 5},
                 {2, 6},
                 {3, 7},
                 {4, 8},
                 {5, 4}});
  DealKinds({Shape_Type::stBlock_9, Shape_Type::stPoint, Shape_Type::stPoint});
  harness().log().Clear();
  Drop(shapes()[0], 8, 1);
  FinishTurn();
  EXPECT_EQ(scoreChanges, (std::vector<std::pair<int, int>>{{0, 9}, {9, 119}}));
  EXPECT_EQ(harness().log().Count("SLogicManager -> SetShapeLogic -> CalcCanDestroyInfo -> canDestroy:True "
                                  "horizontalList.Count:3 verticalList.Count:3"),
            1);
  for (int i = 1; i <= 8; ++i)
    for (int line = 6; line <= 8; ++line) EXPECT_FALSE(Filled(line, i)) << line << "," << i;
  for (int i = 1; i <= 8; ++i)
    for (int col = 1; col <= 3; ++col) EXPECT_FALSE(Filled(i, col)) << i << "," << col;
}

TEST_F(Turn, ThirdShapeOfASetDealsThreeNewOnesAtSmallerScale) {
  DealKinds({Shape_Type::stPoint, Shape_Type::stPoint, Shape_Type::stPoint});
  Drop(shapes()[0], 1, 1);
  FinishTurn();
  Drop(shapes()[0], 3, 3);
  FinishTurn();
  EXPECT_EQ(board().leftShapeCount(), 1);
  harness().log().Clear();
  Drop(shapes()[0], 5, 5);
  FinishTurn();
  EXPECT_EQ(game().currentState(), GameState::Playing_WaitOperation);
  EXPECT_EQ(board().leftShapeCount(), 3);
  ASSERT_EQ(shapes().size(), 3u);
  for (auto* s : shapes()) EXPECT_EQ(s->gameObject()->localScale(), Vec3(0.45f, 0.45f, 0.45f));
  EXPECT_EQ(harness().log().CountPrefix("SShapeControlls -> CutInFrom"), 3);
  // The game-continues test ran over the new set.
  EXPECT_EQ(harness().log().CountPrefix("SLogicManager -> CanOperation -> CanSetShape:true"), 1);
}

TEST_F(Turn, GameEndsWhenNoUnplacedShapeFitsEvenWithShapesLeft) {
  // One 3x3 hole, and no other: the first 3x3 fills it, the other two fit nowhere.
  FillAllExcept({{6, 1},
                 {6, 2},
                 {6, 3},
                 {7, 1},
                 {7, 2},
                 {7, 3},
                 {8, 1},
                 {8, 2},
                 {8, 3},
                 {6, 5},
                 {7, 6},
                 {8, 7},
                 {1, 1},
                 {2, 2},
                 {3, 3},
                 {4, 4},
                 {5, 8}});
  DealKinds({Shape_Type::stBlock_9, Shape_Type::stBlock_9, Shape_Type::stBlock_9});
  prefs().SetInt("MAX_SCORE", 0);
  Drop(shapes()[0], 8, 1);
  FinishTurn();
  EXPECT_EQ(game().currentState(), GameState::GameOver);
  EXPECT_EQ(shapes().size(), 2u);
  EXPECT_EQ(game().currentScore(), 9);
  EXPECT_TRUE(game().hasBeyondBestScore());
  EXPECT_EQ(SPlayerData::Instance().bestScore(), 9);
}

TEST_F(Turn, ShapeThatFitsNowhereDimsAndComesBackAfterAClear) {
  // Empty: a 2x3 area at rows 1-2 x columns 1-3, (3,8), a 2x2 at rows 6-7 x columns 6-7, and single
  // cells that keep every other line open.
  FillAllExcept({{1, 1},
                 {1, 2},
                 {1, 3},
                 {2, 1},
                 {2, 2},
                 {2, 3},
                 {3, 8},
                 {6, 6},
                 {6, 7},
                 {7, 6},
                 {7, 7},
                 {4, 4},
                 {5, 5},
                 {8, 4}});
  DealKinds({Shape_Type::stPoint, Shape_Type::stBlock_9, Shape_Type::stPoint});
  SShapeController* big = shapes()[1];
  Drop(shapes()[0], 6, 6);  // completes nothing
  FinishTurn();
  ASSERT_EQ(game().currentState(), GameState::Playing_WaitOperation);
  EXPECT_FALSE(big->canSetFlag());
  for (SceneObject* block : big->gameObject()->Children()) {
    auto* b = block->GetComponent<SBlockController>();
    EXPECT_FLOAT_EQ(b->blockSprite()->color().a, 80.0f / 255.0f);
    EXPECT_TRUE(b->isShowGlow);
  }
  // A press on the dimmed shape does nothing.
  const Vec3 home = big->gameObject()->position();
  Drop(big, 3, 1);
  EXPECT_EQ(game().currentState(), GameState::Playing_WaitOperation);
  EXPECT_EQ(big->gameObject()->position(), home);

  Drop(shapes()[1], 3, 8);  // the other point: row 3 and column 8 fill up and clear
  FinishTurn();
  EXPECT_TRUE(big->canSetFlag());
  for (SceneObject* block : big->gameObject()->Children())
    EXPECT_FLOAT_EQ(block->GetComponent<SBlockController>()->blockSprite()->color().a, 1.0f);
  Drop(big, 3, 1);
  FinishTurn();
  // Its nine blocks then complete columns 1 to 3: 1 + 1 + 30, then 9 + 50.
  EXPECT_EQ(game().currentScore(), 1 + 1 + 30 + 9 + 50);
}

TEST_F(Turn, AcceptedShapeLandsWithItsBaseBlockOnTheAnchor) {
  DealKinds({Shape_Type::stL_2, Shape_Type::stPoint, Shape_Type::stPoint});
  SShapeController* shape = shapes()[0];
  Handle<SceneObject> base = shape->baseBlock->handle();
  // Where the base block is drawn in each frame, for as long as the shape lives.
  std::vector<std::pair<long long, Vec3>> drawn;
  Registration watch = engine().AddBeforePresentHook([&] {
    if (SceneObject* b = base.get()) drawn.emplace_back(harness().frame(), b->position());
  });
  Drop(shape, 5, 3, {0.21f, -0.17f, 0});  // released off the cell's centre, but nearest to it
  const long long released = harness().frame();
  FinishTurn();
  ASSERT_FALSE(drawn.empty());
  // The flight starts in the frame after the turn's first one and lasts 0.1 s (6 frames).
  const Vec3 cell = BoardGeometry::CellPosition(5, 3);
  auto at = [&](long long frame) {
    for (auto& [f, p] : drawn)
      if (f == frame) return p;
    return Vec3{99, 99, 99};
  };
  EXPECT_LT(Vec3::Distance(at(released + 6), cell), 0.2f);
  EXPECT_GT(Vec3::Distance(at(released + 6), cell), 1e-4f);  // still flying
  EXPECT_LT(Vec3::Distance(at(released + 7), cell), 1e-5f);  // landed exactly 0.1 s after that frame
  EXPECT_EQ(drawn.back().first, released + 8);               // painted and removed one frame later
}

TEST_F(Turn, InputIsIgnoredOutsideWaitOperation) {
  DealKinds({Shape_Type::stPoint, Shape_Type::stPoint, Shape_Type::stPoint});
  // (Playing_ProcessLogic is covered by the resume test below; after game over a press starts the
  // next game instead.)
  for (GameState s : {GameState::Playing_Pause}) {
    game().OnPauseGame();
    ASSERT_EQ(game().currentState(), s);
    SShapeController* shape = shapes().back();
    const Vec3 pos = shape->gameObject()->position();
    const Vec3 scale = shape->gameObject()->localScale();
    harness().log().Clear();
    Drop(shape, 1, 1);
    harness().Step(3);
    EXPECT_EQ(shape->gameObject()->position(), pos) << GameStateName(s);
    EXPECT_EQ(shape->gameObject()->localScale(), scale);
    EXPECT_EQ(harness().log().CountPrefix("SGameManager -> OnSetShape"), 0);
    EXPECT_EQ(game().currentState(), s);
  }
}

TEST_F(Turn, ResumeDuringATurnKeepsInputShutUntilTheTurnEnds) {
  DealKinds({Shape_Type::stPoint, Shape_Type::stPoint, Shape_Type::stPoint});
  Drop(shapes()[0], 1, 1);
  ASSERT_EQ(game().currentState(), GameState::Playing_ProcessLogic);
  game().OnPauseGame();
  game().OnResumeGame();
  EXPECT_EQ(game().currentState(), GameState::Playing_ProcessLogic);
  // A second drop now is ignored by the shapes.
  SShapeController* other = shapes()[1];
  Vec3 home = other->gameObject()->position();
  Drop(other, 2, 2);
  EXPECT_EQ(other->gameObject()->position(), home);
  FinishTurn();
  EXPECT_EQ(game().currentState(), GameState::Playing_WaitOperation);
  EXPECT_EQ(game().currentScore(), 1);

  // Paused while a turn runs and left paused: the turn still ends the pause.
  Drop(shapes()[0], 2, 2);
  game().OnPauseGame();
  FinishTurn();
  harness().Step(60);
  EXPECT_EQ(game().currentState(), GameState::Playing_WaitOperation);
  EXPECT_EQ(game().currentScore(), 2);
}

TEST_F(Turn, ResumeAfterTheGameEndedUnderThePausePanelStaysOver) {
  game().OnPauseGame();
  game().OnGameOver();
  game().OnResumeGame();
  EXPECT_EQ(game().currentState(), GameState::GameOver);
}
