#include "app/FrameStats.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace vorna {

namespace {
constexpr double kLongStep = 1.01;
}

int FrameStats::BucketOf(double ms) {
  const double hundredths = std::round(ms * 100.0);
  if (hundredths < kExactBuckets) return static_cast<int>(hundredths);
  const double steps = std::ceil(std::log(ms / kExactMs) / std::log(kLongStep));
  return kExactBuckets + static_cast<int>(std::clamp(steps, 0.0, static_cast<double>(kLongBuckets - 1)));
}

double FrameStats::BucketMs(int bucket) {
  if (bucket < kExactBuckets) return bucket / 100.0;
  return kExactMs * std::pow(kLongStep, bucket - kExactBuckets);
}

void FrameStats::AddFrame(bool drawn, double cpuMs) {
  ++frames_;
  if (!drawn) return;
  ++drawn_;
  if (!(cpuMs > 0)) cpuMs = 0;  // a clock that stepped back, or a NaN: one bad reading spoils no mean
  sumMs_ += cpuMs;
  longestMs_ = std::max(longestMs_, cpuMs);
  std::uint32_t& count = counts_[static_cast<std::size_t>(BucketOf(cpuMs))];
  // Four billion frames of one time are over two years at 60 a second; past that the bucket only
  // stops growing, which moves the percentile less than a frame.
  if (count != UINT32_MAX) ++count;
}

double FrameStats::P99Ms() const {
  if (drawn_ == 0) return 0;
  // Nearest rank: the smallest time that at least 99 % of drawn frames do not exceed.
  const long long rank = std::max<long long>(1, (drawn_ * 99 + 99) / 100);
  long long seen = 0;
  for (std::size_t b = 0; b < counts_.size(); ++b) {
    seen += counts_[b];
    if (seen >= rank) return std::min(BucketMs(static_cast<int>(b)), longestMs_);
  }
  return longestMs_;
}

std::string FrameStats::Line() const {
  const double mean = drawn_ ? sumMs_ / static_cast<double>(drawn_) : 0;
  return fmt::format("stats: frames {} drawn {} mean {:.2f} ms p99 {:.2f} ms longest {:.2f} ms", frames_,
                     drawn_, mean, P99Ms(), longestMs_);
}

}  // namespace vorna
