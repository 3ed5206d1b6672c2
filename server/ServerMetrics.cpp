/*
 * Counts answered requests by endpoint and status, their durations and the storage failures, and
 * renders all of it as Prometheus text. Request and StorageError only bump atomics, so threads can
 * record without a lock. Write loads each atomic on its own, so one output may mix values from
 * slightly different moments.
 */
#include "ServerMetrics.h"

#include <fmt/format.h>

#include <algorithm>

namespace vorna::server {

namespace {

// Indexed by the numeric value of Endpoint, so the order here must follow the enum.
constexpr const char* kEndpointNames[ServerMetrics::kEndpoints] = {"QueryRecord", "CommitRecord", "health",
                                                                   "metrics",     "file",         "other"};

// Doubled braces are fmt's escape for literal ones: `endpoint="file"` and `le="0.1"` give
// `{endpoint="file",le="0.1"}`.
std::string Labels(std::string_view labels, std::string_view more) {
  if (labels.empty()) return fmt::format("{{{0}}}", more);
  return fmt::format("{{{0},{1}}}", labels, more);
}

}  // namespace

template <std::size_t N>
void AtomicHistogram<N>::Write(std::string& out, std::string_view name, std::string_view labels) const {
  // Observe puts a value in one bucket only, while Prometheus expects running totals: stored
  // counts 2, 3, 1 are written as 2, 5, 6.
  std::uint64_t cumulative = 0;
  for (std::size_t i = 0; i <= N; ++i) {
    cumulative += _counts[i].load();
    const std::string le = i < N ? fmt::format("le=\"{0}\"", _bounds[i]) : "le=\"+Inf\"";
    out += fmt::format("{0}_bucket{1} {2}\n", name, Labels(labels, le), cumulative);
  }
  const std::string plain = labels.empty() ? "" : fmt::format("{{{0}}}", labels);
  out += fmt::format("{0}_sum{1} {2}\n", name, plain, static_cast<double>(_sumMillionths.load()) / 1e6);
  // Reusing the running total keeps _count equal to the +Inf bucket even when Observe runs during
  // the loop.
  out += fmt::format("{0}_count{1} {2}\n", name, plain, cumulative);
}

// The body of Write is visible only here, so each size in use must be instantiated here or it will
// not link.
template class AtomicHistogram<8>;
template class AtomicHistogram<12>;

ServerMetrics::Endpoint ServerMetrics::EndpointOf(std::string_view path, bool files) {
  if (path == "/QueryRecord") return Endpoint::QueryRecord;
  if (path == "/CommitRecord") return Endpoint::CommitRecord;
  if (path == "/health") return Endpoint::Health;
  if (path == "/metrics") return Endpoint::Metrics;
  return files ? Endpoint::File : Endpoint::Other;
}

void ServerMetrics::Request(Endpoint endpoint, int status, double seconds) {
  // An unlisted status leaves `at` at the end, which is index 13, the last slot, written as
  // "other".
  const auto at = std::find(std::begin(kStatuses), std::end(kStatuses), status);
  const auto slot = static_cast<std::size_t>(at - std::begin(kStatuses));
  ++_requests[static_cast<std::size_t>(endpoint)][slot];
  _latency[static_cast<std::size_t>(endpoint)].Observe(seconds);
}

void ServerMetrics::Write(std::string& out) const {
  out += "# HELP vornaline_requests_total Requests answered, by endpoint and status.\n";
  out += "# TYPE vornaline_requests_total counter\n";
  for (std::size_t e = 0; e < kEndpoints; ++e) {
    for (std::size_t s = 0; s < kStatusSlots; ++s) {
      const std::uint64_t n = _requests[e][s].load();
      // A pair that never occurred gets no line, while the histograms below are written even when
      // empty.
      if (n == 0) continue;
      const std::string status = s < std::size(kStatuses) ? std::to_string(kStatuses[s]) : "other";
      out += fmt::format("vornaline_requests_total{{endpoint=\"{0}\",status=\"{1}\"}} {2}\n",
                         kEndpointNames[e], status, n);
    }
  }
  out +=
      "# HELP vornaline_request_duration_seconds From the complete request head to the reply, by endpoint.\n";
  out += "# TYPE vornaline_request_duration_seconds histogram\n";
  for (std::size_t e = 0; e < kEndpoints; ++e) {
    _latency[e].Write(out, "vornaline_request_duration_seconds",
                      fmt::format("endpoint=\"{0}\"", kEndpointNames[e]));
  }
  out += "# HELP vornaline_storage_errors_total Requests the database failed (answered 500 or 503).\n";
  out += "# TYPE vornaline_storage_errors_total counter\n";
  out += fmt::format("vornaline_storage_errors_total {0}\n", _storageErrors.load());
}

}  // namespace vorna::server
