#include "platform/engine/StaticLayer.h"

namespace vorna {

namespace {
// A layer of the clear alone saves nothing: putting it back costs what clearing does.
constexpr std::size_t kMinCalls = 2;
}  // namespace

void StaticLayer::Draw(const DrawList& frame, const DrawList& previous, Renderer& out) {
  if (count_ > 0 && frame.CommonPrefix(calls_) == count_ && out.RestoreLayer()) {
    frame.ReplayInto(out, count_, frame.size());
    return;
  }
  count_ = 0;
  // A layer ends where no clip is in force, so that what follows starts as a whole frame would.
  const std::size_t n = frame.UnclippedPrefix(frame.CommonPrefix(previous));
  if (n < kMinCalls) {
    frame.ReplayInto(out);
    return;
  }
  frame.ReplayInto(out, 0, n);
  if (out.SaveLayer()) {
    calls_ = frame;
    calls_.Truncate(n);
    count_ = n;
  }
  frame.ReplayInto(out, n, frame.size());
}

}  // namespace vorna
