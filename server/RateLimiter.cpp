#include "RateLimiter.h"

namespace vorna::server {

namespace {

// Sweeping every key costs O(keys); doing it once per this many calls keeps the cost per call small
// while bounding the memory held by clients that went away.
constexpr std::size_t kSweepEvery = 1024;

}  // namespace

RateLimiter::RateLimiter(int limit, double windowSeconds, SteadyClock clock)
    : _limit(limit), _window(windowSeconds), _clock(std::move(clock)) {}

bool RateLimiter::Allow(const std::string& key, double* retryAfter) {
  if (_limit <= 0) return true;
  const double now = _clock();
  std::lock_guard lock(_mutex);
  if (++_callsSinceSweep >= kSweepEvery) DropStaleKeys(now);
  auto& calls = _calls[key];
  while (!calls.empty() && calls.front() <= now - _window) calls.pop_front();
  if (calls.size() >= static_cast<std::size_t>(_limit)) {
    if (retryAfter) *retryAfter = calls.front() + _window - now;
    return false;
  }
  calls.push_back(now);
  return true;
}

std::size_t RateLimiter::TrackedKeys() {
  std::lock_guard lock(_mutex);
  return _calls.size();
}

void RateLimiter::DropStaleKeys(double now) {
  _callsSinceSweep = 0;
  for (auto it = _calls.begin(); it != _calls.end();) {
    if (it->second.empty() || it->second.back() <= now - _window) {
      it = _calls.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace vorna::server
