#pragma once

#include <string>
#include <vector>

namespace vorna {

// What the loop's frames cost: every loop iteration counts, and the CPU time of a frame (update,
// draw and present) is kept only for frames that were actually drawn.
class FrameStats {
 public:
  void AddFrame(bool drawn, double cpuMs);
  long long frames() const { return frames_; }
  long long drawn() const { return static_cast<long long>(drawnMs_.size()); }
  // "stats: frames <N> drawn <D> mean <X> ms p99 <Y> ms longest <Z> ms", times to two decimals.
  std::string Line() const;

 private:
  long long frames_ = 0;
  std::vector<double> drawnMs_;
};

}  // namespace vorna
