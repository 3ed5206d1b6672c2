/*
 * Checks how board cells map to points in the scene and back, how a footprint is painted, and how
 * SUtils measures the view, the screen and a sprite. Tests on the fixture run against the loaded
 * "Game" scene; the plain ones build tiny scenes by hand, so that one rule can be seen alone.
 * Position lookups go through Ask, which folds the result and the two output parameters of
 * GetLogicPos into one comparable value. SUtils takes no engine argument, so its scene lookups
 * answer for the harness that is alive at that moment.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board/BoardGeometry.h"
#include "board/SLogicManager.h"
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
using vorna::Color32;
using vorna::SceneObject;
using vorna::Vec3;

namespace {

// The real "Game" scene on a 640x960 screen: the board's 64 cells as the game lays them out.
class GeometryInGame : public ::testing::Test {
 protected:
  // Player data and the seed are set before the scene loads, so whatever reads them during
  // start-up sees these values. The fixed seed keeps runs repeatable, and the single step lets the
  // loaded scene run one frame before a test looks at it.
  void SetUp() override {
    SEventManager::Reset();
    SPlayerData::CreateInstance(std::make_shared<vorna::MemoryPreferenceStore>());
    SGameManager::SetNextSeed(7);
    h_ = std::make_unique<vorna::test::Harness>(640, 960);
    vorna::RegisterScenes(h_->engine());
    h_->engine().LoadSceneNow("Game");
    h_->Step(1);
  }
  // The harness goes first, so the scene is torn down while the player data still exists. The rest
  // resets shared static state, which would otherwise carry over into the next test.
  void TearDown() override {
    h_.reset();
    SGameManager::SetNextSeed(std::nullopt);
    SPlayerData::DestroyInstance();
    SEventManager::Reset();
  }

  vorna::test::Harness& h() { return *h_; }
  // Gives null for a position without a cell. Face and Glow use their cell unchecked, so they may
  // be asked for rows and columns 1 to 8 only.
  SBlockController* Cell(int row, int col) {
    SceneObject* obj = SUtils::GetBlock(row, col);
    return obj ? obj->GetComponent<SBlockController>() : nullptr;
  }
  Color Face(int row, int col) { return Cell(row, col)->blockSprite()->color(); }
  bool Glow(int row, int col) { return SUtils::GetBlock(row, col)->FindChild("Sprite_Glow")->activeSelf(); }

 private:
  std::unique_ptr<vorna::test::Harness> h_;
};

// The defaulted equality compares the coordinates too, so a miss with leftover numbers differs
// from a clean miss.
struct Lookup {
  bool found;
  std::int32_t row, col;
  bool operator==(const Lookup&) const = default;
};

// gtest picks this up when a comparison fails and prints, for example, "found (4, 8)" instead of
// raw bytes.
std::ostream& operator<<(std::ostream& os, const Lookup& l) {
  return os << (l.found ? "found (" : "none (") << l.row << ", " << l.col << ")";
}

Lookup Ask(Vec3 p) {
  // Leftovers in the outputs must not survive a lookup.
  std::int32_t row = 7, col = 7;
  // A lookup that missed without touching its outputs would come back as "none (7, 7)" and fail
  // against kNone, which demands zeros.
  const bool found = SUtils::GetLogicPos(p, row, col);
  return {found, row, col};
}

Vec3 Centre(int row, int col) {
  return BoardGeometry::CellPosition(row, col);
}

constexpr Lookup kNone{false, 0, 0};

}  // namespace

TEST_F(GeometryInGame, DropLookupAtTheEdgesOfTheAreaAndOfReach) {
  struct Case {
    const char* name;
    Vec3 point;
    Lookup want;
  };
  // Border points borrow the other coordinate from a cell centre. Just one axis is then at its
  // limit, and the border alone decides the result.
  const float row4 = Centre(4, 1).y, col3 = Centre(1, 3).x;
  // The borders belong to the area, while the reach of 0.7 is exclusive: 0.69 from a centre hits
  // and 0.7 misses. The depth rows sit exactly over a centre, so z makes up the whole distance,
  // which proves that depth counts and that its sign does not matter.
  const std::vector<Case> cases = {
      {"right border x = 2.8 is inside", {2.8f, row4, 0}, {true, 4, 8}},
      {"x = 2.81 is outside, though column 8 is within reach", {2.81f, row4, 0}, kNone},
      {"left border x = -2.8 is inside", {-2.8f, row4, 0}, {true, 4, 1}},
      {"x = -2.81 is outside", {-2.81f, row4, 0}, kNone},
      {"top border y = 3.35 is inside", {col3, 3.35f, 0}, {true, 8, 3}},
      {"y = 3.36 is outside", {col3, 3.36f, 0}, kNone},
      {"bottom border y = -2.05 is inside", {col3, -2.05f, 0}, {true, 1, 3}},
      {"y = -2.06 is outside", {col3, -2.06f, 0}, kNone},
      {"over a centre but 0.7 deep", Centre(5, 5) + Vec3{0, 0, 0.7f}, kNone},
      {"over a centre, 0.7 in front", Centre(5, 5) + Vec3{0, 0, -0.7f}, kNone},
      {"over a centre, 0.69 deep", Centre(5, 5) + Vec3{0, 0, 0.69f}, {true, 5, 5}},
      {"halfway between columns 4 and 5: the earlier child", {0, Centre(2, 4).y, 0}, {true, 2, 4}},
      {"far below the board", {0, -4.0f, 0}, kNone},
  };
  // The trace names the failing row, and EXPECT lets the remaining rows run after a failure.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Ask(c.point), c.want);
  }
}

TEST_F(GeometryInGame, EveryCellIsFoundFromItsCentreAndItsCorners) {
  // The corners of the square a cell is drawn in, a little inside the half pitch.
  const float d = BoardGeometry::kPitch * 0.46f;
  const std::array<Vec3, 5> offsets = {Vec3{0, 0, 0}, Vec3{-d, -d, 0}, Vec3{d, -d, 0}, Vec3{-d, d, 0},
                                       Vec3{d, d, 0}};
  for (int r = 1; r <= 8; ++r) {
    for (int c = 1; c <= 8; ++c) {
      SCOPED_TRACE(testing::Message() << "cell " << r << ", " << c);
      SceneObject* block = SUtils::GetBlock(r, c);
      // ASSERT, because the next lines dereference the block.
      ASSERT_NE(block, nullptr);
      EXPECT_EQ(block->name(), "Block_" + std::to_string(r) + "_" + std::to_string(c));
      EXPECT_EQ(SUtils::GetLogicPosByBlock(block), (std::array<std::int32_t, 2>{r, c}));
      // The cell the scene puts there is the one the tools aim at.
      EXPECT_EQ(block->position(), Centre(r, c));
      for (const Vec3& o : offsets) EXPECT_EQ(Ask(Centre(r, c) + o), (Lookup{true, r, c}));
    }
  }
  EXPECT_EQ(h().engine().FindActive("Holders/BlockHolders")->ChildCount(), 64u)
      << "the holder holds cells only";
  // Rows and columns count from 1, so 0 and 9 are the first values off the board, and both give
  // null.
  EXPECT_EQ(SUtils::GetBlock(0, 1), nullptr);
  EXPECT_EQ(SUtils::GetBlock(9, 9), nullptr);
}

// Two cells stand one unit apart and the origin is 0.5 from both, so the order of the children has
// to break the tie. Running both orders rules out a choice by name or by column. The lookup must
// also use the positions of the objects themselves, since these cells stand where the test puts
// them.
TEST(SUtilsGeometry, EqualDistancesGoToTheEarlierChildNotTheLowerName) {
  for (bool fiveFirst : {true, false}) {
    SCOPED_TRACE(fiveFirst ? "Block_2_5 first" : "Block_2_6 first");
    vorna::test::Harness h;
    SceneObject* holder = h.engine().CreateObject("Holders")->AddChild("BlockHolders");
    const char* first = fiveFirst ? "Block_2_5" : "Block_2_6";
    const char* second = fiveFirst ? "Block_2_6" : "Block_2_5";
    holder->AddChild(first)->SetPosition({-0.5f, 0, 0});
    holder->AddChild(second)->SetPosition({0.5f, 0, 0});
    EXPECT_EQ(Ask({0, 0, 0}), (Lookup{true, 2, fiveFirst ? 5 : 6}));
    // Exactly the reach away from the only cell within it: not close enough.
    EXPECT_EQ(Ask({0.5f, 0.7f, 0}), kNone);
    // From here the cell at x = 0.5 is 0.69 away and the other about 1.21, so the second child
    // wins although it comes later.
    EXPECT_EQ(Ask({0.5f, 0.69f, 0}), (Lookup{true, 2, fiveFirst ? 6 : 5}));
  }
  // Without a board in the scene there is nothing to find.
  vorna::test::Harness empty;
  EXPECT_EQ(Ask({0, 0, 0}), kNone);
}

TEST(SUtilsGeometry, CellNamesGiveRowThenColumn) {
  struct Case {
    const char* name;
    std::array<std::int32_t, 2> want;
  };
  // The pair 3_7 and 7_3 would expose swapped coordinates; 8_8 alone could not.
  for (const Case& c : std::vector<Case>{
           {"Block_3_7", {3, 7}}, {"Block_7_3", {7, 3}}, {"Block_1_8", {1, 8}}, {"Block_8_8", {8, 8}}}) {
    EXPECT_EQ(SUtils::GetLogicPosByName(c.name), c.want) << c.name;
  }
}

// Paints one footprint per case and then checks all 64 cells, so a missed cell and a stray one
// both fail. The anchor is the top-left cell for both kinds, and rows count upwards: the 3x3 block
// anchored at (8, 1) reaches down to row 6.
TEST_F(GeometryInGame, PaintingAFootprintColoursExactlyItsCells) {
  struct Case {
    const char* name;
    Shape_Type kind;
    int row, col;
    bool storeColour;
    std::vector<std::pair<int, int>> cells;
  };
  const Color32 stored{175, 0, 125, 255};
  const std::vector<Case> cases = {
      {"3x3 block at the top-left corner",
       Shape_Type::stBlock_9,
       8,
       1,
       true,
       {{8, 1}, {8, 2}, {8, 3}, {7, 1}, {7, 2}, {7, 3}, {6, 1}, {6, 2}, {6, 3}}},
      {"corner of five without a stored colour",
       Shape_Type::stL_2,
       3,
       4,
       false,
       {{3, 4}, {3, 5}, {3, 6}, {2, 6}, {1, 6}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    h().engine().LoadSceneNow("Game");  // a fresh board for each case
    h().Step(1);
    // Looked up again in each case, because reloading the scene replaces the objects the previous
    // case used.
    auto* board = h().engine().FindActive("LogicInstance")->GetComponent<SLogicManager>();
    ASSERT_NE(board, nullptr);
    SceneObject* shape = h().engine().CreateObject("Shape");
    if (c.storeColour) SUtils::SetValue(shape, "Color", stored);
    const Color empty = Cell(1, 1)->baseColor();

    board->SetBlockBGColor(c.row, c.col, c.kind, shape);
    h().Step(1);
    // Without a stored "Color" value the cells turn fully transparent black, yet their glow is
    // still expected to be on.
    const Color painted = c.storeColour ? Color::FromBytes(stored) : Color{0, 0, 0, 0};
    for (int r = 1; r <= 8; ++r) {
      for (int col = 1; col <= 8; ++col) {
        const bool inside =
            std::find(c.cells.begin(), c.cells.end(), std::make_pair(r, col)) != c.cells.end();
        SCOPED_TRACE(testing::Message() << "cell " << r << ", " << col);
        EXPECT_EQ(Face(r, col), inside ? painted : empty);
        EXPECT_EQ(Glow(r, col), inside);
      }
    }
  }
}

// The half height is the camera size, and the half width is size * width / height: 5 * 1080 / 1920
// = 2.8125. The comparisons are exact, so even a change in the order of the arithmetic shows up.
TEST(SUtilsGeometry, ViewExtentFollowsTheCameraAndTheScreen) {
  struct Case {
    float size;
    int w, h;
    float maxX;
  };
  const std::vector<Case> cases = {
      {5.0f, 1080, 1920, 2.8125f},
      // Size times width first, then divided by height: exactly 3.2 (the other order gives 3.2000003).
      {4.8f, 640, 960, 3.2f},
      {5.0f, 2048, 1536, 6.6666665f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " on " << c.w << "x" << c.h);
    vorna::test::Harness h(c.w, c.h);
    h.engine().CreateObject("Main Camera")->AddComponent<vorna::Camera>(c.size);
    EXPECT_EQ(SUtils::MaxX(), c.maxX);
    EXPECT_EQ(SUtils::MinX(), -c.maxX);
    EXPECT_EQ(SUtils::MaxY(), c.size);
    EXPECT_EQ(SUtils::MinY(), -c.size);
  }
}

TEST(SUtilsGeometry, IPhoneXIsTheOnePortraitScreen) {
  struct Case {
    int w, h;
    bool want;
  };
  // Both sides must match exactly and in this order: the same screen turned on its side fails, and
  // so does one a single pixel shorter.
  for (const Case& c : std::vector<Case>{{1125, 2436, true},
                                         {2436, 1125, false},
                                         {1242, 2688, false},
                                         {1125, 2435, false},
                                         {1080, 1920, false}}) {
    vorna::test::Harness h(c.w, c.h);
    EXPECT_EQ(SUtils::IsIPhoneXResolution(), c.want) << c.w << "x" << c.h;
  }
}

// The sprite's height 0.8 times the object's own y scale 0.5 gives 0.4. Had the parent's scale of
// 2 been included, the result would be 0.8.
TEST(SUtilsGeometry, SpriteRenderHeightUsesTheObjectsOwnScale) {
  vorna::test::Harness h;
  SceneObject* parent = h.engine().CreateObject("Panel");
  parent->SetLocalScale({2, 2, 2});
  SceneObject* obj = parent->AddChild("Image");
  obj->SetLocalScale({3, 0.5f, 1});
  obj->AddComponent<vorna::SpriteRenderer>(vorna::Textures::White(), Color{}, vorna::Vec2{1.0f, 0.8f});
  EXPECT_FLOAT_EQ(SUtils::GetSpriteRenderHeight(obj), 0.4f);
}
