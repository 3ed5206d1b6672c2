/*
 * Runs the game scene on the headless harness and lets tests prepare a board, drag shapes onto it
 * and wait for a turn to end. SetUp puts events, preferences and the seed in place before the
 * scene loads, and TearDown takes them away once the engine is gone. Game time moves only when the
 * harness is stepped, so dealing, dropping and finishing a turn step frames themselves, while
 * filling cells changes the board at once.
 */
#include "support/GameFixture.h"

#include "board/BoardGeometry.h"
#include "board/SLogicManagerTestAccess.h"
#include "board/SUtils.h"
#include "flow/SPlayerData.h"
#include "platform/engine/Camera.h"
#include "scenes/GameScene.h"
#include "scenes/Scenes.h"

namespace vorna::test {

GameFixture::GameFixture(int w, int h) : w_(w), hgt_(h) {}
GameFixture::~GameFixture() = default;

void GameFixture::SetUp() {
  SEventManager::Reset();
  prefs_ = std::make_shared<MemoryPreferenceStore>();
  SPlayerData::CreateInstance(prefs_);
  SGameManager::SetNextSeed(1234);
  h_ = std::make_unique<Harness>(w_, hgt_);
  SEventManager::RegisterEvent(SEventManager::EVENT::SCORE_CHANGE, {this, &GameFixture::OnScoreChange});
  RegisterScenes(h_->engine());
  h_->engine().LoadSceneNow("Game");
  h_->Step(8);  // the entrances end
}

void GameFixture::TearDown() {
  SEventManager::UnregisterEvent(SEventManager::EVENT::SCORE_CHANGE, {this, &GameFixture::OnScoreChange});
  // The engine goes before the player data, so the scene is torn down while that instance still
  // exists.
  h_.reset();
  SGameManager::SetNextSeed(std::nullopt);
  SPlayerData::DestroyInstance();
  SEventManager::Reset();
}

void GameFixture::OnScoreChange(SEventManager::EVENT, const EventArgs& args) {
  scoreChanges.emplace_back(std::get<std::int32_t>(args.at(0)), std::get<std::int32_t>(args.at(1)));
}

SLogicManager& GameFixture::board() {
  return *engine().FindActive("LogicInstance")->GetComponent<SLogicManager>();
}

std::vector<SShapeController*> GameFixture::shapes() {
  std::vector<SShapeController*> out;
  for (SceneObject* child : board().shapeHolders()->Children())
    if (auto* s = child->GetComponent<SShapeController>()) out.push_back(s);
  return out;
}

void GameFixture::DealKinds(std::initializer_list<Shape_Type> kinds, Color32 color) {
  SceneObject* holder = board().shapeHolders();
  for (SceneObject* old : holder->Children()) engine().DestroyNow(old);
  int slot = 0;
  for (Shape_Type k : kinds) {
    // Kinds count from 1 and templates from 0: the kind with value 1 uses template 0.
    const SceneObject& tmpl = *ShapeTemplates()[static_cast<std::size_t>(k) - 1];
    SceneObject* shape = engine().Instantiate(tmpl, holder);
    shape->SetLocalScale({0.5f, 0.5f, 0.5f});
    auto* c = shape->GetComponent<SShapeController>();
    c->ColorBlock(color);
    if (slot == 0) c->CutInFromLeft();
    if (slot == 1) c->CutInFromRight();
    if (slot == 2) c->CutInFromBelow();
    SUtils::SetValue(shape, "Color", color);
    ++slot;
  }
  h_->Step(8);
}

void GameFixture::Fill(std::initializer_list<std::pair<int, int>> cells) {
  for (auto [r, c] : cells) {
    SLogicManagerTestAccess::SetShape2LogicMap(board(), r, c, Shape_Type::stPoint);
    SUtils::SetBlockBGColor(r, c, {200, 0, 0, 255});
  }
}

// Covers rows and columns 1 to 8. Each row and column needs a gap, so at least eight cells must be
// listed, for example the diagonal (1, 1) to (8, 8). Listed cells are skipped, not emptied: one
// that was filled earlier stays filled.
void GameFixture::FillAllExcept(std::initializer_list<std::pair<int, int>> empty) {
  for (int r = 1; r <= 8; ++r)
    for (int c = 1; c <= 8; ++c) {
      bool skip = false;
      for (auto e : empty) skip |= (e.first == r && e.second == c);
      if (!skip) Fill({{r, c}});
    }
  // A prepared board never holds a full line: the game would never leave one standing.
  std::vector<std::int32_t> rows, cols;
  EXPECT_FALSE(SLogicManagerTestAccess::CalcCanDestroyInfo(board(), rows, cols))
      << "the prepared board has " << rows.size() << " full rows and " << cols.size() << " full columns";
}

bool GameFixture::Filled(int row, int col) {
  return board().blockMap().Get(row, col);
}

void GameFixture::Drop(SShapeController* shape, int row, int col, Vec3 off) {
  Vec3 base = shape->baseBlock->localPosition();
  // Solves cell + off = pointer + drag offset + base for the pointer, since the shape is carried
  // above the finger. With the cell at y 3, the base block at local y -0.5 and a drag offset of 2,
  // the pointer goes to y 1.5.
  Vec3 pointer = BoardGeometry::CellPosition(row, col) + off - base - Vec3{0, shape->dragOffset(), 0};
  engine().PushPointer({PointerPhase::Down, 0, harness().ToScreen(shape->gameObject()->position())});
  h_->Step(1);
  for (int i = 0; i < 8; ++i) {
    engine().PushPointer({PointerPhase::Move, 0, harness().ToScreen(pointer)});
    h_->Step(1);
  }
  engine().PushPointer({PointerPhase::Up, 0, harness().ToScreen(pointer)});
  h_->Step(1);
}

// Steps nothing if the turn is already over. Running out of frames is not reported, so a test that
// depends on the end must check the state; the default 600 frames are 10 seconds of game time.
void GameFixture::FinishTurn(int maxFrames) {
  for (int i = 0; i < maxFrames && game().currentState() == GameState::Playing_ProcessLogic; ++i) h_->Step(1);
}

}  // namespace vorna::test
