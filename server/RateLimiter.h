#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

#include "Clock.h"

namespace vorna::server {

// Sliding-window limit: at most `limit` accepted calls per key in any `windowSeconds`. A refused call
// does not count, so a client that backs off gets through again once its old calls leave the window.
// A limit of 0 turns limiting off. Safe to call from the handler threads.
class RateLimiter {
 public:
  RateLimiter(int limit, double windowSeconds, SteadyClock clock);

  // On a refusal, `retryAfter` (when given) gets the seconds until the key's oldest call leaves the
  // window, when the next one would be let through.
  bool Allow(const std::string& key, double* retryAfter = nullptr);

  // Keys currently remembered; stale ones are dropped as calls come in.
  std::size_t TrackedKeys();

 private:
  void DropStaleKeys(double now);

  int _limit;
  double _window;
  SteadyClock _clock;
  std::mutex _mutex;
  std::unordered_map<std::string, std::deque<double>> _calls;
  std::size_t _callsSinceSweep = 0;
};

}  // namespace vorna::server
