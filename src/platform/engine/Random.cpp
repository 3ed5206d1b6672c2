/*
 * Draws numbers from one shared Mersenne Twister and reads the system's clocks. Range and Value
 * both take from Next, so each draw shifts what later callers get, and until Seed is called every
 * run repeats the same sequence.
 */
#include "platform/engine/Random.h"

#include <chrono>
#include <ctime>

namespace vorna {

std::mt19937& Random::Gen() {
  static std::mt19937 gen(5489u);
  return gen;
}

void Random::Seed(std::uint32_t seed) {
  Gen().seed(seed);
}

std::uint32_t Random::Next() {
  return static_cast<std::uint32_t>(Gen()());
}

int Random::Range(int minInclusive, int maxExclusive) {
  if (maxExclusive <= minInclusive) return minInclusive;
  // Widened before subtracting, since the full int range spans 4294967295, too much for an int.
  const std::uint64_t span =
      static_cast<std::uint64_t>(static_cast<std::int64_t>(maxExclusive) - minInclusive);
  // Rejection keeps the draw exactly uniform.
  const std::uint64_t limit = (std::uint64_t{1} << 32) - ((std::uint64_t{1} << 32) % span);
  std::uint64_t v;
  // For a span of 10, limit is 4294967290: the top six values are redrawn, as they would favour
  // remainders 0 to 5.
  do {
    v = Next();
  } while (v >= limit);
  return static_cast<int>(minInclusive + static_cast<std::int64_t>(v % span));
}

float Random::Value() {
  // Keeps 24 bits, which a float holds exactly, so the largest result is 16777215/16777216 and
  // never rounds to 1.
  return static_cast<float>(Next() >> 8) / static_cast<float>(1u << 24);
}

namespace Clock {

long long TimeOfDayMs() {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t t = system_clock::to_time_t(now);
  // std::localtime's result is shared by the process; only the game's one thread asks for it.
  std::tm local{};
  if (const std::tm* now_local = std::localtime(&t)) local = *now_local;
  long long ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  return ((local.tm_hour * 60LL + local.tm_min) * 60LL + local.tm_sec) * 1000LL + ms;
}

int MillisecondOfSecond() {
  return static_cast<int>(TimeOfDayMs() % 1000);
}

double MonotonicSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace Clock

}  // namespace vorna
