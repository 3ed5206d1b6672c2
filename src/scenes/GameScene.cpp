#include "scenes/GameScene.h"

#include <algorithm>

#include "board/BoardGeometry.h"
#include "board/SLogicManager.h"
#include "board/SShapeCatalogue.h"
#include "flow/SAudioManager.h"
#include "flow/SCameraScaler.h"
#include "flow/SGameManager.h"
#include "flow/SPlayerData.h"
#include "flow/ScenePaths.h"
#include "pieces/SBlockController.h"
#include "pieces/SShapeController.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Collider.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Sprite.h"
#include "scenes/EscapeKey.h"
#include "scenes/clips/GameClips.h"
#include "scenes/panels/PanelContent.h"
#include "scenes/ui/UiKit.h"

using vorna::Color;
using vorna::SceneObject;
using vorna::Vec2;
using vorna::Vec3;

namespace {

// Draw orders: board art, then cells, then shapes above the board.
constexpr int kOrderBoardFrame = 0;
constexpr int kOrderCellGlow = 1;
constexpr int kOrderCell = 2;
constexpr int kOrderShapeGlow = 5;
constexpr int kOrderShape = 6;

// A block as seen at its resting scale: a little smaller than the pitch, leaving a gap.
constexpr float kBlockLook = BoardGeometry::kPitch * 0.93f;
constexpr float kBlockSprite = kBlockLook / BoardGeometry::kCellScale;

const Color kEmptyCell{0.15f, 0.17f, 0.26f, 1.0f};
const Color kGlow{1.0f, 1.0f, 1.0f, 0.28f};

// A block: its coloured face and its glow, with its controller.
SceneObject* MakeBlock(SceneObject* parent, std::string name, Vec3 localPos, int glowOrder, int faceOrder) {
  SceneObject* block = parent->AddChild(std::move(name));
  block->SetLocalPosition(localPos);
  block->SetLocalScale({BoardGeometry::kCellScale, BoardGeometry::kCellScale, BoardGeometry::kCellScale});
  SceneObject* glow = block->AddChild(paths::world::kBlockGlow);
  glow->AddComponent<vorna::SpriteRenderer>(vorna::Textures::Glow(), kGlow,
                                            Vec2{kBlockSprite * 1.9f, kBlockSprite * 1.9f}, glowOrder);
  glow->SetActive(false);
  SceneObject* face = block->AddChild(paths::world::kBlockFace);
  face->AddComponent<vorna::SpriteRenderer>(vorna::Textures::RoundedBlock(), kEmptyCell,
                                            Vec2{kBlockSprite, kBlockSprite}, faceOrder);
  block->AddComponent<SBlockController>()->isShowGlow = false;
  return block;
}

std::shared_ptr<const SceneObject> MakeShapeTemplate(Shape_Type kind) {
  auto root = std::make_shared<SceneObject>(paths::world::Shape(ShapeTypeName(kind)));
  auto cells = SShapeCatalogue::Footprint(kind);
  int minR = 0, maxR = 0, minC = 0, maxC = 0;
  for (const ShapeCell& c : cells) {
    minR = std::min(minR, c.dRow);
    maxR = std::max(maxR, c.dRow);
    minC = std::min(minC, c.dCol);
    maxC = std::max(maxC, c.dCol);
  }
  // Centre the footprint on the root, so a shape sits centred in its slot.
  const float cx = (minC + maxC) / 2.0f * BoardGeometry::kPitch;
  const float cy = (minR + maxR) / 2.0f * BoardGeometry::kPitch;
  SceneObject* base = nullptr;
  int i = 0;
  for (const ShapeCell& c : cells) {
    Vec3 pos{c.dCol * BoardGeometry::kPitch - cx, c.dRow * BoardGeometry::kPitch - cy, 0};
    SceneObject* block =
        MakeBlock(root.get(), paths::world::ShapeBlock(i++), pos, kOrderShapeGlow, kOrderShape);
    if (c.dRow == 0 && c.dCol == 0) base = block;
  }
  auto* controller = root->AddComponent<SShapeController>();
  controller->currentShapeType = kind;
  controller->baseBlock = base;
  // A finger covers more than a block: the collider reaches well past the blocks.
  const float margin = 0.45f;
  const float w = (maxC - minC + 1) * BoardGeometry::kPitch + 2 * margin;
  const float h = (maxR - minR + 1) * BoardGeometry::kPitch + 2 * margin;
  root->AddComponent<vorna::BoxCollider>(Vec2{w, h});
  return root;
}

}  // namespace

const std::vector<std::shared_ptr<const SceneObject>>& ShapeTemplates() {
  static const std::vector<std::shared_ptr<const SceneObject>> templates = [] {
    std::vector<std::shared_ptr<const SceneObject>> list;
    for (int k = static_cast<int>(Shape_Type::stBlock_4); k < static_cast<int>(Shape_Type::stTotal); ++k)
      list.push_back(MakeShapeTemplate(static_cast<Shape_Type>(k)));
    return list;
  }();
  return templates;
}

void BuildGameScene(vorna::Engine& engine) {
  engine.clearColor = {0.055f, 0.063f, 0.10f, 1.0f};

  SceneObject* cam = engine.CreateObject(paths::world::kMainCamera);
  cam->AddComponent<vorna::Camera>(BoardGeometry::kCameraHalfHeight);
  cam->AddComponent<SCameraScaler>()->devWidth = BoardGeometry::kDesignWidth;

  // The board's frame, behind the cells (outside the block holder, which holds cells only).
  SceneObject* frame = engine.CreateObject(paths::world::kBoardFrame);
  frame->SetPosition({0, BoardGeometry::kCenterY, 0});
  const float frameSize = 8 * BoardGeometry::kPitch + 2 * BoardGeometry::kFrameBorder;
  frame->AddComponent<vorna::SpriteRenderer>(vorna::Textures::RoundedBlock(),
                                             Color{0.095f, 0.105f, 0.165f, 1}, Vec2{frameSize, frameSize},
                                             kOrderBoardFrame);

  SceneObject* holders = engine.CreateObject(paths::world::kHolders);
  SceneObject* blockHolders = holders->AddChild(paths::world::kBlockHoldersNode);
  for (int r = 1; r <= 8; ++r)
    for (int c = 1; c <= 8; ++c)
      MakeBlock(blockHolders, paths::world::Cell(r, c), BoardGeometry::CellPosition(r, c), kOrderCellGlow,
                kOrderCell);
  holders->AddChild(paths::world::kShapeHoldersNode);

  SceneObject* logic = engine.CreateObject(paths::world::kLogicInstance);
  // The board starts before the game state machine: components start in the order added.
  auto* board = logic->AddComponent<SLogicManager>();
  board->shapeList = ShapeTemplates();
  logic->AddComponent<SGameManager>();

  // A copy of the run's music player (the one from "Start" stays; this one removes itself) so the
  // scene also works on its own.
  SceneObject* audio = engine.CreateObject(paths::world::kAudioManager);
  audio->AddComponent<SAudioManager>()->audioClipList = vorna::GameClips::All();

  SceneObject* canvas = ui::MakeCanvas(engine);
  panels::BuildGamePanel(canvas);
  panels::BuildPausePanel(canvas);
  panels::BuildResultPanel(canvas);
  panels::BuildRankPanel(canvas);
  panels::BuildNicknamePanel(canvas);
  canvas->AddComponent<EscapeKey>();
}
