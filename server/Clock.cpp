/*
 * Supplies the real clocks as callables: whole milliseconds of wall time, and fractional seconds
 * from a steady source with an arbitrary starting point.
 */
#include "Clock.h"

#include <chrono>

namespace vorna::server {

WallClock SystemWallClock() {
  return [] {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  };
}

SteadyClock SystemSteadyClock() {
  return [] {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
  };
}

}  // namespace vorna::server
