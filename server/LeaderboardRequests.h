#pragma once

#include <cstdint>
#include <string>

#include "RankBoard.h"

namespace vorna::server {

// A ranking query after every field has been checked.
struct QueryRequest {
  std::string gameType;
  std::string deviceId;
  RankBoard board = RankBoard::Total;
  std::int64_t startIndex = 1;  // 1-based rank position of the first row wanted
  int count = 0;
};

// A score submission after every field has been checked.
struct CommitRequest {
  std::string gameType;
  std::string deviceId;
  std::string playerName;
  std::int64_t score = 0;
};

}  // namespace vorna::server
