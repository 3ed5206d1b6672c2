#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "LeaderboardRequests.h"
#include "ValidationError.h"

namespace vorna::server {

// Turns a raw form body into a checked request, or says which field is wrong. Every field must be
// present exactly once, no other field may appear, and the body may not exceed kMaxBodyBytes.
class RequestValidator {
 public:
  static constexpr std::size_t kMaxBodyBytes = 4096;
  static constexpr std::size_t kMaxDeviceIdLength = 64;
  static constexpr int kMaxQueryCount = 100;

  explicit RequestValidator(std::vector<std::string> games);

  std::variant<QueryRequest, ValidationError> ParseQuery(std::string_view body) const;
  std::variant<CommitRequest, ValidationError> ParseCommit(std::string_view body) const;

  static bool IsValidDeviceId(std::string_view id);

 private:
  bool IsKnownGame(std::string_view game) const;

  std::vector<std::string> _games;
};

}  // namespace vorna::server
