#include "pieces/SShapeController.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "board/BoardGeometry.h"
#include "board/SLogicManager.h"
#include "board/SLogicManagerTestAccess.h"
#include "board/SUtils.h"
#include "flow/SEventManager.h"
#include "flow/SGameManager.h"
#include "flow/SPlayerData.h"
#include "pieces/SBlockController.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Sprite.h"
#include "platform/prefs/MemoryPreferenceStore.h"
#include "scenes/Scenes.h"
#include "support/Harness.h"

using vorna::Color;
using vorna::SceneObject;
using vorna::Vec3;

namespace {

constexpr float kLift = 1.5f;
const Vec3 kHalfScale{0.5f, 0.5f, 1};

// The real "Game" scene on a screen whose visible world is 6.4 by 9.6 units (MaxX 3.2, MaxY 4.8),
// with a fixed deal.
class ShapesInGame : public ::testing::Test {
 protected:
  void SetUp() override {
    SEventManager::Reset();
    SPlayerData::CreateInstance(std::make_shared<vorna::MemoryPreferenceStore>());
    SGameManager::SetNextSeed(3);
    h_ = std::make_unique<vorna::test::Harness>(640, 960);
    h_->engine().SetFixedStep(step_);
    vorna::RegisterScenes(h_->engine());
    h_->engine().LoadSceneNow("Game");
  }
  void TearDown() override {
    h_.reset();
    SGameManager::SetNextSeed(std::nullopt);
    SPlayerData::DestroyInstance();
    SEventManager::Reset();
  }

  vorna::test::Harness& h() { return *h_; }
  SGameManager& game() { return *SGameManager::Instance(); }
  SLogicManager& board() { return *h().engine().FindActive("LogicInstance")->GetComponent<SLogicManager>(); }
  // Left, right and middle slot, in dealing order.
  std::vector<SShapeController*> Shapes() {
    std::vector<SShapeController*> out;
    for (SceneObject* s : h().engine().FindActive("Holders/ShapeHolders")->Children())
      out.push_back(s->GetComponent<SShapeController>());
    return out;
  }
  // Lets the entrances finish.
  std::vector<SShapeController*> Resting() {
    h().StepSeconds(0.2);
    return Shapes();
  }
  static Vec3 Pos(SShapeController* s) { return s->gameObject()->position(); }
  static Vec3 Scale(SShapeController* s) { return s->gameObject()->localScale(); }
  int Drops() { return h().log().CountPrefix("SGameManager -> OnSetShape"); }

  // Presses a resting shape at its centre and lets the lift finish.
  void Hold(SShapeController* s) {
    h().Press(Pos(s));
    h().StepSeconds(0.2);
  }
  // The pointer position that puts the held shape's base block on this world point.
  static Vec3 PointerForBase(SShapeController* s, Vec3 basePoint) {
    return basePoint - s->baseBlock->localPosition() - Vec3{0, kLift, 0};
  }

  // The frame step of the run (set before SetUp).
  float step_ = vorna::test::Harness::kStep;

 private:
  std::unique_ptr<vorna::test::Harness> h_;
};

void ExpectNear(Vec3 a, Vec3 b, float tol = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

}  // namespace

TEST_F(ShapesInGame, DealtShapesEnterTheirSlots) {
  std::vector<SShapeController*> shapes = Shapes();
  ASSERT_EQ(shapes.size(), 3u);
  struct Slot {
    const char* entrance;
    Vec3 placedAt;  // where the entrance puts the shape at once (created at the origin)
    Vec3 home;
    const char* logged;
    int animatedAxis;
  };
  const std::vector<Slot> slots = {
      {"CutInFromLeft", {-6.4f, -2.8f, 0}, {-1.9f, -2.8f, 0}, "(-1.90, -2.80, 0.00)", 0},
      {"CutInFromRight", {6.4f, -2.8f, 0}, {1.9f, -2.8f, 0}, "(1.90, -2.80, 0.00)", 0},
      {"CutInFromBelow", {0, -9.6f, 0}, {0, -2.8f, 0}, "(0.00, -2.80, 0.00)", 1},
  };
  std::vector<std::string> entranceLines;
  for (const std::string& line : h().log().Texts())
    if (line.starts_with("SShapeControlls -> ")) entranceLines.push_back(line);
  ASSERT_EQ(entranceLines.size(), 3u);

  for (std::size_t i = 0; i < slots.size(); ++i) {
    SCOPED_TRACE(slots[i].entrance);
    SShapeController* s = shapes[i];
    ExpectNear(Pos(s), slots[i].placedAt);
    ExpectNear(s->basePos(), slots[i].home, 1e-5f);
    EXPECT_EQ(entranceLines[i],
              fmt::format("SShapeControlls -> {} shapeType:{} _basePos:{}", slots[i].entrance,
                          ShapeTypeName(s->currentShapeType), slots[i].logged));
  }

  // Half-way through the slide only the animated coordinate has moved.
  h().Step(3);
  for (std::size_t i = 0; i < slots.size(); ++i) {
    SCOPED_TRACE(slots[i].entrance);
    const Vec3 p = Pos(shapes[i]);
    const int a = slots[i].animatedAxis;
    const float from = a == 0 ? slots[i].placedAt.x : slots[i].placedAt.y;
    const float to = a == 0 ? slots[i].home.x : slots[i].home.y;
    const float now = a == 0 ? p.x : p.y;
    EXPECT_GT(std::abs(now - from), 0.1f);
    EXPECT_GT(std::abs(to - now), 0.01f);
    EXPECT_FLOAT_EQ(a == 0 ? p.y : p.x, a == 0 ? slots[i].home.y : slots[i].home.x);
  }

  // After 0.1 s every shape rests exactly on its home position, at the scale it was dealt at.
  h().Step(3);
  for (std::size_t i = 0; i < slots.size(); ++i) {
    EXPECT_EQ(Pos(shapes[i]), shapes[i]->basePos()) << slots[i].entrance;
    EXPECT_EQ(Scale(shapes[i]), Vec3(0.5f, 0.5f, 0.5f));
  }
}

TEST_F(ShapesInGame, EntrancesStartFromWhereTheShapeIs) {
  // From a point off the origin and off the drawing plane: the middle slot keeps the x, every
  // slot keeps the z.
  struct Case {
    const char* entrance;
    void (SShapeController::*call)();
    Vec3 placedAt;
    Vec3 home;
    const char* logged;
  };
  const Vec3 from{0.7f, 1.0f, 0.25f};
  const std::vector<Case> cases = {
      {"CutInFromLeft",
       &SShapeController::CutInFromLeft,
       {0.7f - 6.4f, -2.8f, 0.25f},
       {-1.9f, -2.8f, 0.25f},
       "(-1.90, -2.80, 0.25)"},
      {"CutInFromRight",
       &SShapeController::CutInFromRight,
       {0.7f + 6.4f, -2.8f, 0.25f},
       {1.9f, -2.8f, 0.25f},
       "(1.90, -2.80, 0.25)"},
      {"CutInFromBelow",
       &SShapeController::CutInFromBelow,
       {0.7f, 1.0f - 9.6f, 0.25f},
       {0.7f, -2.8f, 0.25f},
       "(0.70, -2.80, 0.25)"},
  };
  SShapeController* s = Resting().at(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entrance);
    s->gameObject()->SetPosition(from);
    h().log().Clear();
    (s->*c.call)();
    ExpectNear(Pos(s), c.placedAt);
    ExpectNear(s->basePos(), c.home, 1e-5f);
    EXPECT_EQ(h().log().Texts(), std::vector<std::string>{
                                     fmt::format("SShapeControlls -> {} shapeType:{} _basePos:{}", c.entrance,
                                                 ShapeTypeName(s->currentShapeType), c.logged)});
    h().StepSeconds(0.1);
    EXPECT_EQ(Pos(s), s->basePos());
  }
}

TEST_F(ShapesInGame, DealtShapesShowTheirColourOnEveryBlock) {
  for (SShapeController* s : Shapes()) {
    SCOPED_TRACE(s->gameObject()->name());
    const vorna::Color32 stored = SUtils::GetValue(s->gameObject(), "Color", vorna::Color32{0, 0, 0, 0});
    EXPECT_EQ(stored, s->selfColor());
    EXPECT_NE(stored.a, 0);
    ASSERT_GT(s->gameObject()->ChildCount(), 0u);
    for (SceneObject* block : s->gameObject()->Children())
      EXPECT_EQ(block->GetComponent<SBlockController>()->blockSprite()->color(), Color::FromBytes(stored));
  }
}

TEST_F(ShapesInGame, PressGrowsAtOnceAndLiftsInATenthOfASecond) {
  SShapeController* s = Resting().at(0);
  const Vec3 p = Pos(s);

  // The handler alone: full size at once, then the lift animation.
  s->OnPointerDown(h().ToScreen(p));
  EXPECT_EQ(Scale(s), Vec3(1, 1, 1));
  EXPECT_EQ(Pos(s), p) << "the lift is animated, not a jump";
  h().Step(1);
  EXPECT_GT(Pos(s).y, p.y);
  EXPECT_LT(Pos(s).y, p.y + kLift);
  h().StepSeconds(0.1 - 1.0 / 60);
  EXPECT_EQ(Pos(s), (Vec3{p.x, p.y + kLift, p.z}));

  // Through the pointer: the shape ends 1.5 above the finger that holds it.
  SShapeController* other = Shapes().at(1);
  const Vec3 q = Pos(other);
  h().Press(q);
  h().Step(1);
  EXPECT_EQ(Scale(other), Vec3(1, 1, 1));
  h().StepSeconds(0.1);
  ExpectNear(Pos(other), q + Vec3{0, kLift, 0});
}

TEST_F(ShapesInGame, DragCarriesTheShapeAboveThePointerAtItsOwnDepth) {
  SShapeController* s = Resting().at(1);
  // Shapes may be drawn off the plane of the board; dragging must not flatten that.
  s->gameObject()->SetPosition(Pos(s) + Vec3{0, 0, -0.4f});
  const float z = Pos(s).z;
  Hold(s);
  for (const Vec3& pointer :
       {Vec3{0, 0, 0}, Vec3{-2.5f, 3.0f, 0}, Vec3{1.2f, -4.4f, 0}, Vec3{3.1f, 4.7f, 0}}) {
    h().Move(pointer);
    h().Step(1);
    ExpectNear(Pos(s), {pointer.x, pointer.y + kLift, z});
    EXPECT_EQ(Scale(s), Vec3(1, 1, 1));
  }
  // Holding still keeps it there.
  const Vec3 held = Pos(s);
  h().Step(5);
  EXPECT_EQ(Pos(s), held);
}

TEST_F(ShapesInGame, ReleaseOffTheBoardSendsTheShapeHomeAtOnce) {
  struct Case {
    const char* name;
    Vec3 base;  // where the held shape's base block is when the finger lets go
  };
  const float row4 = BoardGeometry::CellPosition(4, 8).y;
  const std::vector<Case> cases = {
      {"among the slots", {0.2f, -3.0f, 0}},
      {"just right of the drop area, within reach of column 8", {2.85f, row4, 0}},
      {"just left of it", {-2.85f, row4, 0}},
      {"above the board", {0, 3.5f, 0}},
  };
  for (const Case& c : cases) {
    for (std::size_t slot = 0; slot < 3; ++slot) {
      SCOPED_TRACE(testing::Message() << c.name << ", slot " << slot);
      SShapeController* s = Resting().at(slot);
      Hold(s);
      const Vec3 pointer = PointerForBase(s, c.base);
      h().Move(pointer);
      h().Step(1);
      std::int32_t row = 0, col = 0;
      ASSERT_FALSE(SUtils::GetLogicPos(s->baseBlock->position(), row, col)) << "the case must miss the board";
      h().Release(pointer);
      h().Step(1);
      EXPECT_EQ(Pos(s), s->basePos());
      EXPECT_EQ(Scale(s), kHalfScale);
      EXPECT_EQ(game().currentState(), GameState::Playing_WaitOperation);
      h().Step(5);
      EXPECT_EQ(Pos(s), s->basePos()) << "no animation follows";
      EXPECT_EQ(game().currentState(), GameState::Playing_WaitOperation);
    }
  }
  EXPECT_EQ(Drops(), 0);
  EXPECT_EQ(h().log().CountPrefix("SLogicManager -> SetShapeLogic"), 0) << "no turn took place";
}

TEST_F(ShapesInGame, ReleaseOverTheBoardHandsTheBaseBlocksCellToTheGame) {
  SShapeController* s = Resting().at(2);
  // The base block a little off the centre of (5, 4), well within that cell.
  const Vec3 basePoint = BoardGeometry::CellPosition(5, 4) + Vec3{0.2f, -0.15f, 0};
  Hold(s);
  h().Move(PointerForBase(s, basePoint));
  h().Step(1);
  ExpectNear(s->baseBlock->position(), basePoint);
  const Vec3 released = Pos(s);
  h().Release(PointerForBase(s, basePoint));
  h().Step(1);
  EXPECT_EQ(h().log().Count(fmt::format("SGameManager -> OnSetShape LogPos(5, 4) - ShapType:{}",
                                        ShapeTypeName(s->currentShapeType))),
            1);
  EXPECT_EQ(game().currentState(), GameState::Playing_ProcessLogic);
  EXPECT_EQ(Pos(s), released) << "the shape waits where it was let go until the turn moves it";
  EXPECT_EQ(Scale(s), Vec3(1, 1, 1));
}

TEST_F(ShapesInGame, PointerDoesNothingOutsideWaitOperation) {
  std::vector<SShapeController*> shapes = Resting();
  SShapeController* s = shapes.at(0);
  const Vec3 home = Pos(s);
  const Vec3 overBoard = PointerForBase(s, BoardGeometry::CellPosition(4, 4));

  // Paused before the press: press, drag and release over the board are all ignored.
  game().OnPauseGame();
  h().Press(home);
  h().StepSeconds(0.2);
  h().Move(overBoard);
  h().Step(2);
  h().Release(overBoard);
  h().Step(2);
  EXPECT_EQ(Pos(s), home);
  EXPECT_EQ(Scale(s), Vec3(0.5f, 0.5f, 0.5f));
  EXPECT_EQ(game().currentState(), GameState::Playing_Pause);
  EXPECT_EQ(Drops(), 0);
  game().OnResumeGame();
  ASSERT_EQ(game().currentState(), GameState::Playing_WaitOperation);

  // Each handler asks anew: a finger that went down during the pause and is still down after it
  // picks the shape up at the next drag, at full size.
  game().OnPauseGame();
  h().Press(home);
  h().Step(1);
  EXPECT_EQ(Scale(s), Vec3(0.5f, 0.5f, 0.5f));
  game().OnResumeGame();
  h().Move({-1.0f, -4.0f, 0});
  h().Step(1);
  ExpectNear(Pos(s), {-1.0f, -4.0f + kLift, home.z});
  EXPECT_EQ(Scale(s), Vec3(1, 1, 1));
  h().Move({0, -4.4f, 0});
  h().Step(1);
  h().Release({0, -4.4f, 0});
  h().Step(1);
  ASSERT_EQ(Pos(s), s->basePos());

  // Paused while held: the shape stays where it was, at full size; the drag stops following and
  // the release over the board is ignored.
  Hold(s);
  h().Move({-1.0f, -4.0f, 0});
  h().Step(1);
  const Vec3 heldAt = Pos(s);
  game().OnPauseGame();
  h().Move(overBoard);
  h().Step(2);
  h().Release(overBoard);
  h().Step(2);
  EXPECT_EQ(Pos(s), heldAt);
  EXPECT_EQ(Scale(s), Vec3(1, 1, 1));
  EXPECT_EQ(Drops(), 0);

  // Back in play it stays there until it is pressed and released again.
  game().OnResumeGame();
  h().Step(3);
  EXPECT_EQ(Pos(s), heldAt);
  h().Press(heldAt);
  h().StepSeconds(0.2);
  h().Move({0, -4.4f, 0});
  h().Step(1);
  h().Release({0, -4.4f, 0});
  h().Step(1);
  EXPECT_EQ(Pos(s), s->basePos());
  EXPECT_EQ(Scale(s), kHalfScale);

  // While a drop is being resolved the other shapes cannot be picked up.
  SShapeController* dropped = shapes.at(2);
  SShapeController* waiting = shapes.at(1);
  const Vec3 waitingAt = Pos(waiting);
  Hold(dropped);
  h().Move(PointerForBase(dropped, BoardGeometry::CellPosition(5, 4)));
  h().Step(1);
  h().Release(PointerForBase(dropped, BoardGeometry::CellPosition(5, 4)));
  h().Step(1);
  ASSERT_EQ(game().currentState(), GameState::Playing_ProcessLogic);
  h().Press(waitingAt);
  h().Step(1);
  EXPECT_EQ(Scale(waiting), Vec3(0.5f, 0.5f, 0.5f));
  EXPECT_EQ(Pos(waiting), waitingAt);
  h().Release(waitingAt);
  h().Step(1);
  EXPECT_EQ(Drops(), 1);
}

TEST_F(ShapesInGame, ShapeThatFitsNowhereIsDimmedAndIgnoresThePointer) {
  std::vector<SShapeController*> shapes = Resting();
  SBlockMap& map = SLogicManagerTestAccess::BlockMap(board());
  for (int r = 1; r <= 8; ++r)
    for (int c = 1; c <= 8; ++c) map.Set(r, c, true);
  SEventManager::FireEvent(SEventManager::EVENT::LOGIC_FINISH_ONCE, {});
  h().Step(1);

  SShapeController* s = shapes.at(0);
  ASSERT_FALSE(s->canSetFlag());
  for (SceneObject* block : s->gameObject()->Children()) {
    const Color c = block->GetComponent<SBlockController>()->blockSprite()->color();
    EXPECT_EQ(c, Color::FromBytes({s->selfColor().r, s->selfColor().g, s->selfColor().b, 80}));
    EXPECT_TRUE(block->FindChild("Sprite_Glow")->activeSelf()) << "a dimmed shape keeps its glow";
  }
  const Vec3 home = Pos(s);
  h().Press(home);
  h().StepSeconds(0.2);
  h().Move({0, -4.4f, 0});
  h().Step(2);
  h().Release({0, -4.4f, 0});
  h().Step(1);
  EXPECT_EQ(Pos(s), home);
  EXPECT_EQ(Scale(s), Vec3(0.5f, 0.5f, 0.5f));

  // Room again: the next re-test lights the shape up and it can be picked up.
  board().CreateBlockMap();
  SEventManager::FireEvent(SEventManager::EVENT::LOGIC_FINISH_ONCE, {});
  h().Step(1);
  EXPECT_TRUE(s->canSetFlag());
  EXPECT_EQ(s->gameObject()->Children().front()->GetComponent<SBlockController>()->blockSprite()->color(),
            Color::FromBytes(s->selfColor()));
  h().Press(home);
  h().Step(1);
  EXPECT_EQ(Scale(s), Vec3(1, 1, 1));
}

TEST_F(ShapesInGame, QuickTapOffTheBoardLeavesTheShapeAtHome) {
  // Pressed and let go before the 0.1 s lift is over: the lift must not carry the shape off later.
  SShapeController* s = Resting().at(0);
  const Vec3 away = PointerForBase(s, {0.2f, -3.0f, 0});
  h().Press(Pos(s));
  h().Move(away);
  h().Release(away);
  h().Step(1);
  h().StepSeconds(0.3);
  EXPECT_EQ(Pos(s), s->basePos());
  EXPECT_EQ(Scale(s), kHalfScale);
  EXPECT_EQ(Drops(), 0);
}

namespace {

// The anchor of the last drop the game was handed, or (0, 0) for none.
std::pair<int, int> LastDropCell(vorna::LogCapture& log) {
  std::pair<int, int> cell{0, 0};
  for (const std::string& line : log.Texts())
    if (line.starts_with("SGameManager -> OnSetShape LogPos("))
      std::sscanf(line.c_str(), "SGameManager -> OnSetShape LogPos(%d, %d)", &cell.first, &cell.second);
  return cell;
}

}  // namespace

// The same drags at the frame rates a window may run at.
class ShapesAtAnyFrameRate : public ShapesInGame, public ::testing::WithParamInterface<float> {
 protected:
  void SetUp() override {
    step_ = GetParam();
    ShapesInGame::SetUp();
  }
  // Frames until `seconds` more of engine time have passed.
  void Run(double seconds) {
    const double until = h().engine().time().now + seconds - 1e-6;
    while (h().engine().time().now < until) h().Step(1);
  }
  // A new game with its shapes resting in their slots.
  std::vector<SShapeController*> FreshGame() {
    h().engine().LoadSceneNow("Game");
    Run(0.2);
    return Shapes();
  }
  // Presses at `from`, moves the pointer along the straight line to `to` over `seconds` (one
  // move a frame, as a window reports them) and lets go at `to` in the next frame.
  void Glide(Vec3 from, Vec3 to, double seconds) {
    h().Press(from);
    if (seconds <= 0) {  // all of it between two frames
      h().Move(to);
      h().Release(to);
      h().Step(1);
      return;
    }
    h().Step(1);
    const double start = h().engine().time().now;
    for (;;) {
      const double t = seconds > 0 ? (h().engine().time().now - start) / seconds : 1;
      const float k = static_cast<float>(std::min(1.0, t));
      h().Move(from + (to - from) * k);
      h().Step(1);
      if (k >= 1) break;
    }
    h().Release(to);
    h().Step(1);
  }
};

TEST_P(ShapesAtAnyFrameRate, TheShapeFollowsTheFingerFromThePressFrame) {
  SShapeController* s = FreshGame().at(1);
  const Vec3 home = Pos(s);
  // Grabbed off its centre: that point of the shape stays under the finger.
  const Vec3 grab = home + Vec3{0.3f, -0.2f, 0};
  const Vec3 target = grab + Vec3{-2.0f, 1.0f, 0};
  h().Press(grab);
  h().Step(1);
  EXPECT_EQ(Scale(s), Vec3(1, 1, 1));
  float lastLift = -1;
  for (int i = 1; i <= 6; ++i) {
    // Well inside the 0.1 s lift at 144 frames a second, past it at 30.
    const Vec3 pointer = grab + (target - grab) * (i / 6.0f);
    h().Move(pointer);
    h().Step(1);
    SCOPED_TRACE(testing::Message() << "frame " << i);
    EXPECT_NEAR(Pos(s).x, home.x + (pointer.x - grab.x), 1e-4f) << "x is the finger's, from the first frame";
    const float lift = Pos(s).y - (home.y + (pointer.y - grab.y));
    EXPECT_GE(lift, lastLift - 1e-4f) << "the lift only rises";
    EXPECT_LE(lift, kLift + 1e-4f);
    lastLift = lift;
  }
  Run(0.1);
  ExpectNear(Pos(s), home + (target - grab) + Vec3{0, kLift, 0});
}

TEST_P(ShapesAtAnyFrameRate, AFlickDropsWhereASlowDragAlongThePathDrops) {
  struct Case {
    const char* name;
    int row, col;
    double seconds;  // how long the finger takes from the slot to the cell
  };
  const std::vector<Case> cases = {
      {"slow drag to (5, 4)", 5, 4, 0.5},
      {"flick to (5, 4)", 5, 4, 0.04},
      {"flick to (2, 7) within one frame", 2, 7, 0},
      {"slow drag to (7, 2)", 7, 2, 0.3},
      {"flick to (7, 2)", 7, 2, 0.06},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SShapeController* s = FreshGame().at(2);
    const Vec3 from = Pos(s);
    const Vec3 to = PointerForBase(s, BoardGeometry::CellPosition(c.row, c.col));
    h().log().Clear();
    Glide(from, to, c.seconds);
    EXPECT_EQ(LastDropCell(h().log()), std::make_pair(c.row, c.col));
    EXPECT_EQ(game().currentState(), GameState::Playing_ProcessLogic);
  }
}

TEST_P(ShapesAtAnyFrameRate, ATapPlacesNothingAndAMovePastTheSlopDoes) {
  struct Case {
    const char* name;
    float dyPixels;  // how far the finger moves up, screen pixels
    double holdSeconds;
    bool places;
  };
  const std::vector<Case> cases = {
      {"tap: press and release in one frame", 0, 0, false},
      {"tap held still for half a second", 0, 0.5, false},
      {"tap that trembles within the slop", SShapeController::kTapSlopPixels - 1, 0.05, false},
      {"a drag just past the slop", SShapeController::kTapSlopPixels + 4, 0.05, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SShapeController* s = FreshGame().at(2);
    const Vec3 home = Pos(s);
    h().log().Clear();
    vorna::Camera* cam = h().engine().mainCamera();
    ASSERT_NE(cam, nullptr);
    const vorna::Vec2 down = h().ToScreen(home);
    const Vec3 up = cam->ScreenToWorldPoint({down.x, down.y - c.dyPixels});
    h().Press(home);
    if (c.holdSeconds > 0) {
      h().Step(1);
      h().Move(up);
      Run(c.holdSeconds);
    }
    h().Release(up);
    h().Step(1);
    if (c.places) {
      // Lifted above the slot, the base block is over the bottom rows: the move makes it a drop.
      EXPECT_EQ(Drops(), 1);
    } else {
      EXPECT_EQ(Drops(), 0);
      EXPECT_EQ(game().currentState(), GameState::Playing_WaitOperation);
      EXPECT_EQ(Pos(s), s->basePos());
      EXPECT_EQ(Scale(s), kHalfScale);
      Run(0.2);
      EXPECT_EQ(Pos(s), s->basePos()) << "no lift carries it off later";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Steps, ShapesAtAnyFrameRate, ::testing::Values(1.0f / 30, 1.0f / 60, 1.0f / 144),
                         [](const ::testing::TestParamInfo<float>& info) {
                           return std::to_string(static_cast<int>(std::lround(1.0f / info.param))) + "fps";
                         });
