#pragma once

#include <cstddef>

#include "platform/engine/DrawList.h"

namespace vorna {

// The part of the screen that stays put while the rest moves: the backdrop and the empty board
// under a dragged piece, or a card under the card opened over it. Frames are recorded back to front,
// so that part is the calls a frame shares with the one before it from the start. The renderer
// keeps the pixels of those calls; a later frame that starts with the same calls gets them back with
// one copy and draws only the rest. The layer is made again when the start changes (a new size, a
// new backdrop, a placed piece) and grows when a longer start stands still. Pixels are the same as drawing
// every call: the kept calls start with the frame's clear, so their pixels depend on nothing else.
class StaticLayer {
 public:
  // Draws `frame` into `out`. `previous` is the frame drawn before it; `previousShown` says its
  // pixels are still what `out` holds, so that a renderer that keeps its frame needs only the
  // rectangle where the two differ drawn again.
  void Draw(const DrawList& frame, const DrawList& previous, Renderer& out, bool previousShown = false);
  // The calls the kept pixels stand for; 0 when nothing is kept.
  std::size_t size() const { return count_; }

 private:
  DrawList calls_;
  std::size_t count_ = 0;
  std::vector<RectI> areas_;  // where the frame differs from the last one, reused
};

}  // namespace vorna
