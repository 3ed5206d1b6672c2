#pragma once

#include <cstdint>
#include <random>

namespace vorna {

// The one random generator the game shares. Uniform draws are made here (not through the
// standard distributions) so that a seed gives the same game on every standard library.
class Random {
 public:
  static void Seed(std::uint32_t seed);
  // Uniform integer in [minInclusive, maxExclusive); minInclusive when the range is empty.
  static int Range(int minInclusive, int maxExclusive);
  // Uniform float in [0, 1).
  static float Value();
  static std::uint32_t Next();

 private:
  static std::mt19937& Gen();
};

// Wall-clock helpers.
namespace Clock {
// Milliseconds since local midnight.
long long TimeOfDayMs();
// The millisecond part (0..999) of the time of day.
int MillisecondOfSecond();
// Monotonic seconds, for measuring.
double MonotonicSeconds();
}  // namespace Clock

}  // namespace vorna
