/*
 * Forwards static calls to members of SLogicManager that tests cannot reach themselves, adding no
 * logic, so a test sees exactly what the board computes. BlockMap returns a mutable reference, so
 * a write through it changes that manager's map without any placement check.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "board/SLogicManager.h"

// Opens the board's private rules to the tests.
class SLogicManagerTestAccess {
 public:
  static bool CanSetShape2LogicPos(const SLogicManager& m, std::int32_t r, std::int32_t c, Shape_Type k) {
    return m.CanSetShape2LogicPos(r, c, k);
  }
  static void SetShape2LogicMap(SLogicManager& m, std::int32_t r, std::int32_t c, Shape_Type k) {
    m.SetShape2LogicMap(r, c, k);
  }
  static bool CanOperation(SLogicManager& m) { return m.CanOperation(); }
  static bool CalcCanDestroyInfo(const SLogicManager& m, std::vector<std::int32_t>& h,
                                 std::vector<std::int32_t>& v) {
    return m.CalcCanDestroyInfo(h, v);
  }
  static void DebugBlockMap(const SLogicManager& m) { m.DebugBlockMap(); }
  static SBlockMap& BlockMap(SLogicManager& m) { return m._blockMap; }
};
