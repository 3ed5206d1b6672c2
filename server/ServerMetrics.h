#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorna::server {

// A histogram with fixed upper bounds, filled from any thread without a lock.
template <std::size_t N>
class AtomicHistogram {
 public:
  explicit constexpr AtomicHistogram(std::array<double, N> bounds) : _bounds(bounds) {}
  void Observe(double value) {
    std::size_t i = 0;
    while (i < N && value > _bounds[i]) ++i;
    ++_counts[i];
    // The sum in millionths, so that it adds without a lock.
    _sumMillionths += static_cast<std::uint64_t>(value * 1e6 + 0.5);
  }
  // Prometheus text lines of `name` with the labels `labels` ("" or `a="b"`).
  void Write(std::string& out, std::string_view name, std::string_view labels) const;

 private:
  std::array<double, N> _bounds;
  std::array<std::atomic<std::uint64_t>, N + 1> _counts{};
  std::atomic<std::uint64_t> _sumMillionths = 0;
};

// What the server counts for GET /metrics. Endpoints are a fixed set, never a client's path, so the
// number of series stays bounded whatever clients send.
class ServerMetrics {
 public:
  enum class Endpoint { QueryRecord, CommitRecord, Health, Metrics, File, Other };
  static constexpr std::size_t kEndpoints = 6;
  static Endpoint EndpointOf(std::string_view path, bool files);

  void Request(Endpoint endpoint, int status, double seconds);
  void StorageError() { ++_storageErrors; }

  // The request counters and latency histograms as Prometheus text.
  void Write(std::string& out) const;

 private:
  static constexpr int kStatuses[] = {200, 204, 304, 400, 403, 404, 405, 413, 415, 429, 431, 500, 503};
  static constexpr std::size_t kStatusSlots = std::size(kStatuses) + 1;  // the last: any other

  std::array<std::array<std::atomic<std::uint64_t>, kStatusSlots>, kEndpoints> _requests{};
  std::array<AtomicHistogram<12>, kEndpoints> _latency = {LatencyHistogram(), LatencyHistogram(),
                                                          LatencyHistogram(), LatencyHistogram(),
                                                          LatencyHistogram(), LatencyHistogram()};
  std::atomic<std::uint64_t> _storageErrors = 0;

  static constexpr AtomicHistogram<12> LatencyHistogram() {
    return AtomicHistogram<12>({0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 5});
  }
};

}  // namespace vorna::server
