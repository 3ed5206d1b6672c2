#pragma once

#include <cstdint>
#include <functional>

namespace vorna::server {

// Milliseconds since the Unix epoch, UTC. Injected so that tests can place commits on either side of a
// day or week boundary without waiting for one.
using WallClock = std::function<std::int64_t()>;

WallClock SystemWallClock();

// Seconds on a monotonic clock, for rate limiting; injected for the same reason.
using SteadyClock = std::function<double()>;

SteadyClock SystemSteadyClock();

}  // namespace vorna::server
