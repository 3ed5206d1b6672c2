/*
 * Answers board and screen questions by looking things up afresh on each call: the main camera for
 * view extents, the running engine for cells, the logic object and the screen size. A cell's row
 * and column live in its object name, which GetLogicPos and GetLogicPosByBlock parse, while
 * GetBlock goes the other way and builds a path from the two numbers. Nothing is cached here, and
 * a missing engine, camera, object or component gives zero, false or null.
 */
#include "board/SUtils.h"

#include <charconv>

#include "board/BoardGeometry.h"
#include "board/SLogicManager.h"
#include "flow/ScenePaths.h"
#include "pieces/SBlockController.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Sprite.h"

namespace {

// from_chars leaves the value untouched on failure, so empty text, text without a leading number
// and a number too big for int all give 0. Parsing stops at the first non-digit: "7x" gives 7.
int ParseDecimal(std::string_view text) {
  int value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

}  // namespace

float SUtils::MaxY() {
  vorna::Camera* cam = vorna::Camera::main();
  return cam ? cam->orthographicSize : 0.0f;
}

// With a half-height of 5 on a 1080 x 1920 view this is 5 * 1080 / 1920 = 2.8125.
float SUtils::MaxX() {
  vorna::Camera* cam = vorna::Camera::main();
  if (!cam) return 0.0f;
  // Size times width, then divided by height, in floats and in that order.
  return cam->orthographicSize * static_cast<float>(cam->pixelWidth()) /
         static_cast<float>(cam->pixelHeight());
}

bool SUtils::GetLogicPos(vorna::Vec3 curPos, std::int32_t& horizontalPos, std::int32_t& verticalPos) {
  // Cleared first so that every early return leaves 0, 0. Callers must go by the return value,
  // because a name without numbers also parses to 0, 0.
  horizontalPos = 0;
  verticalPos = 0;
  using G = BoardGeometry;
  if (curPos.y > G::kDropMaxY || curPos.y < G::kDropMinY || curPos.x < G::kDropMinX ||
      curPos.x > G::kDropMaxX)
    return false;
  vorna::Engine* engine = vorna::Engine::Current();
  vorna::SceneObject* holder = engine ? engine->FindActive(paths::world::kBlockHolders) : nullptr;
  if (!holder) return false;
  // Starting at the reach instead of infinity makes one comparison do both jobs: nearest cell, and
  // near enough. A cell exactly at the reach is not taken.
  float best = BoardGeometry::kCellReach;
  bool found = false;
  for (vorna::SceneObject* cell : holder->Children()) {
    const float d = vorna::Vec3::Distance(curPos, cell->position());
    if (d < best) {  // strictly closer: on a tie the earlier child keeps it
      best = d;
      auto pos = GetLogicPosByName(cell->name());
      horizontalPos = pos[0];
      verticalPos = pos[1];
      found = true;
    }
  }
  return found;
}

std::array<std::int32_t, 2> SUtils::GetLogicPosByName(std::string_view name) {
  std::array<std::string_view, 3> parts{};
  std::size_t n = 0;
  while (n < parts.size()) {
    auto cut = name.find('_');
    parts[n++] = name.substr(0, cut);
    // Without this break npos + 1 would wrap to 0, nothing would be removed, and "Block" would
    // fill all three parts. Parts never reached stay empty and count as 0, so "Block_3" gives {3,
    // 0}.
    if (cut == std::string_view::npos) break;
    name.remove_prefix(cut + 1);
  }
  return {ParseDecimal(parts[1]), ParseDecimal(parts[2])};
}

std::array<std::int32_t, 2> SUtils::GetLogicPosByBlock(const vorna::SceneObject* blockObject) {
  return blockObject ? GetLogicPosByName(blockObject->name()) : std::array<std::int32_t, 2>{0, 0};
}

vorna::SceneObject* SUtils::GetBlock(std::int32_t horizontalPos, std::int32_t verticalPos) {
  vorna::Engine* engine = vorna::Engine::Current();
  if (!engine) return nullptr;
  return engine->FindActive(paths::world::CellPath(horizontalPos, verticalPos));
}

void SUtils::SetBlockBGColor(std::int32_t horizontalPos, std::int32_t verticalPos,
                             vorna::Color32 shapeColor) {
  vorna::SceneObject* cell = GetBlock(horizontalPos, verticalPos);
  if (auto* block = cell ? cell->GetComponent<SBlockController>() : nullptr) block->ColorSelf(shapeColor);
}

// Only the object's own scale counts, not that of its parents: a sprite 1.5 high at scale 2 gives
// 3.
float SUtils::GetSpriteRenderHeight(const vorna::SceneObject* oneObject) {
  auto* sprite = oneObject ? oneObject->GetComponent<vorna::SpriteRenderer>() : nullptr;
  return sprite ? sprite->size().y * oneObject->localScale().y : 0.0f;
}

bool SUtils::IsIPhoneXResolution() {
  vorna::Engine* engine = vorna::Engine::Current();
  // An exact match in upright orientation; the same screen turned sideways gives false.
  return engine && engine->screenHeight() == 2436 && engine->screenWidth() == 1125;
}

bool SUtils::CanSetShape(Shape_Type shapeType) {
  vorna::Engine* engine = vorna::Engine::Current();
  if (!engine) return false;
  vorna::SceneObject* logic = engine->FindActive(paths::world::kLogicInstance);
  if (!logic) return false;
  auto* board = logic->GetComponent<SLogicManager>();
  return board && board->CanSetShape(shapeType);
}

// Null comes back for a null object. The first call attaches the store and later calls find that
// same one, which is how SetValue and GetValue share their data.
SUserValue* SUtils::UserValues(vorna::SceneObject* gameObject) {
  if (!gameObject) return nullptr;
  auto* store = gameObject->GetComponent<SUserValue>();
  return store ? store : gameObject->AddComponent<SUserValue>();
}
