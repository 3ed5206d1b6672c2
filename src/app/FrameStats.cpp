#include "app/FrameStats.h"

#include <algorithm>

#include <fmt/format.h>

namespace vorna {

void FrameStats::AddFrame(bool drawn, double cpuMs) {
  ++frames_;
  if (drawn) drawnMs_.push_back(cpuMs);
}

std::string FrameStats::Line() const {
  double mean = 0, p99 = 0, longest = 0;
  if (!drawnMs_.empty()) {
    std::vector<double> sorted = drawnMs_;
    std::sort(sorted.begin(), sorted.end());
    for (double v : sorted) mean += v;
    mean /= static_cast<double>(sorted.size());
    // Nearest rank: the smallest time that at least 99 % of drawn frames do not exceed.
    const std::size_t rank = (sorted.size() * 99 + 99) / 100;
    p99 = sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
    longest = sorted.back();
  }
  return fmt::format("stats: frames {} drawn {} mean {:.2f} ms p99 {:.2f} ms longest {:.2f} ms", frames_,
                     drawn(), mean, p99, longest);
}

}  // namespace vorna
