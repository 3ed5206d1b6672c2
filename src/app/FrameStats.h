#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vorna {

// What the loop's frames cost: every loop iteration counts, and the CPU time of a frame (update,
// draw and present) is kept only for frames that were actually drawn.
//
// A game left running for days draws millions of frames, so the times go into a histogram of fixed
// size rather than a list: a time up to kExactMs falls in a bucket of its own hundredth of a
// millisecond, the precision the line prints, so the p99 printed is the one sorting every frame
// would give; a longer time falls in a bucket about 1 % wide, and its p99 is that close. The mean
// and the longest frame are kept exactly.
class FrameStats {
 public:
  static constexpr double kExactMs = 100.0;

  void AddFrame(bool drawn, double cpuMs);
  long long frames() const { return frames_; }
  long long drawn() const { return drawn_; }
  // The nearest-rank 99th percentile of the drawn frames' times (0 without any).
  double P99Ms() const;
  // "stats: frames <N> drawn <D> mean <X> ms p99 <Y> ms longest <Z> ms", times to two decimals.
  std::string Line() const;

 private:
  static constexpr int kExactBuckets = static_cast<int>(kExactMs * 100) + 1;
  // Long frames: 1 % steps from kExactMs up to about a day, the last bucket open-ended.
  static constexpr int kLongBuckets = 1400;
  static int BucketOf(double ms);
  // The time a bucket stands for: its hundredth, or a long bucket's upper edge.
  static double BucketMs(int bucket);

  long long frames_ = 0;
  long long drawn_ = 0;
  double sumMs_ = 0;
  double longestMs_ = 0;
  std::array<std::uint32_t, kExactBuckets + kLongBuckets> counts_{};
};

}  // namespace vorna
