#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "board/SLogicManager.h"
#include "flow/SEventManager.h"
#include "flow/SGameManager.h"
#include "pieces/SShapeController.h"
#include "platform/prefs/MemoryPreferenceStore.h"
#include "support/Harness.h"

namespace vorna::test {

// The real "Game" scene in the headless harness, with preferences in memory and a fixed seed.
// Boards are prepared through the game's own operations: the map writer and the cell painter.
class GameFixture : public ::testing::Test {
 protected:
  GameFixture() : GameFixture(540, 960) {}
  GameFixture(int w, int h);
  ~GameFixture() override;

  void SetUp() override;
  void TearDown() override;

  Harness& harness() { return *h_; }
  Engine& engine() { return h_->engine(); }
  SLogicManager& board();
  SGameManager& game() { return *SGameManager::Instance(); }
  std::vector<SShapeController*> shapes();
  MemoryPreferenceStore& prefs() { return *prefs_; }

  // Replaces the dealt shapes by these kinds, in the left, right, middle slots (at most three),
  // dealt the way the board deals: template copy, scale 0.5, colour, entrance, stored "Color".
  void DealKinds(std::initializer_list<Shape_Type> kinds, Color32 color = {0, 200, 120, 255});
  // Marks cells as filled in the map and paints them.
  void Fill(std::initializer_list<std::pair<int, int>> cells);
  void FillAllExcept(std::initializer_list<std::pair<int, int>> empty);
  bool Filled(int row, int col);

  // Drags a resting shape through the pointer so that its base block lies on (row, col), and
  // releases it there (`off` away from the cell's centre). Returns after the release frame.
  void Drop(SShapeController* shape, int row, int col, Vec3 off = {});
  // Steps until the turn has ended (the state is no longer Playing_ProcessLogic).
  void FinishTurn(int maxFrames = 600);

  // Every SCORE_CHANGE seen since SetUp, as (old, new).
  std::vector<std::pair<int, int>> scoreChanges;

 private:
  void OnScoreChange(SEventManager::EVENT, const EventArgs& args);
  int w_, hgt_;
  std::unique_ptr<Harness> h_;
  std::shared_ptr<MemoryPreferenceStore> prefs_;
};

}  // namespace vorna::test
