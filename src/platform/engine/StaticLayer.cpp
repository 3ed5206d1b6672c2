#include "platform/engine/StaticLayer.h"

namespace vorna {

namespace {
// A layer of the clear alone saves nothing: putting it back costs what clearing does.
constexpr std::size_t kMinCalls = 2;
}  // namespace

void StaticLayer::Draw(const DrawList& frame, const DrawList& previous, Renderer& out, bool previousShown) {
  // A small change (a piece dragged, a glow growing under the board, a score counting up) is
  // drawn over the last frame where it happened; the layer stays as it was for later frames.
  if (previousShown && out.KeepsFrame())
    if (frame.ChangedAreas(previous, areas_)) {
      frame.ReplayInside(out, areas_);
      return;
    }
  if (!out.KeepsLayers()) {  // nothing to compare the frame for
    count_ = 0;
    frame.ReplayInto(out);
    return;
  }
  std::size_t from = 0;
  if (count_ > 0 && frame.CommonPrefix(calls_) == count_ && out.RestoreLayer())
    from = count_;
  else
    count_ = 0;
  // What this frame shares with the last one becomes the layer when it is more than the layer
  // holds (a card opened over the board joins it once it stands still). A layer ends where no clip
  // is in force, so that what follows starts as a whole frame would.
  const std::size_t shared = frame.UnclippedPrefix(frame.CommonPrefix(previous));
  if (shared >= kMinCalls && shared > from) {
    DrawList layer = frame;
    layer.Truncate(shared);
    // The last frame is still on screen and starts with the same calls: taking away what it drew
    // after them (a card opening over the board replaces a few small things) is cheaper than
    // drawing the whole board again.
    if (from == 0 && previousShown && out.KeepsFrame() && layer.ChangedAreas(previous, areas_))
      layer.ReplayInside(out, areas_);
    else
      frame.ReplayInto(out, from, shared);
    from = shared;
    if (out.SaveLayer()) {
      calls_ = std::move(layer);
      count_ = shared;
    } else {
      count_ = 0;
    }
  }
  frame.ReplayInto(out, from, frame.size());
}

}  // namespace vorna
