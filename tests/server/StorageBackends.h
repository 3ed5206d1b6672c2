#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "LeaderboardStorage.h"
#include "TempDir.h"

namespace vorna::server::test {

// A ranking row as the suites compare it: rank, nickname and score.
struct Row {
  std::int64_t rank;
  std::string name;
  std::int64_t score;
  bool operator==(const Row&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Row& r) {
  return os << "{" << r.rank << ", " << r.name << ", " << r.score << "}";
}

inline std::vector<Row> Rows(const std::vector<RankRow>& rows) {
  std::vector<Row> out;
  for (const auto& r : rows) out.push_back({r.rank, r.playerName, r.score});
  return out;
}

// The two backends as the storage and durability suites see them: a fresh location (a SQLite file or
// a new PostgreSQL database) that can be opened as often as a test likes, also by a server process.
struct StorageBackend {
  const char* name;
  // A new empty location, as the server's --db value.
  std::string (*newLocation)(const TempDir& dir);
};

inline const StorageBackend kSqliteBackend{"SQLite", [](const TempDir& dir) {
                                             static int n = 0;
                                             return "sqlite:" + dir.Path() + "/board" + std::to_string(++n) +
                                                    ".db";
                                           }};

inline void PrintTo(const StorageBackend& backend, std::ostream* os) {
  *os << backend.name;
}

std::string NewPostgresLocation(const TempDir& dir);
inline const StorageBackend kPostgresBackend{"PostgreSQL", &NewPostgresLocation};

// The two rank indexes: the embedded one and Redis (the run's shared throwaway instance).
struct RankIndexKind {
  const char* name;
  // The server's --rank-index value.
  std::string (*address)();
};

inline const RankIndexKind kMemoryIndex{"MemoryIndex", [] { return std::string("memory"); }};
std::string SharedRedisAddress();
inline const RankIndexKind kRedisIndex{"RedisIndex", &SharedRedisAddress};

inline void PrintTo(const RankIndexKind& kind, std::ostream* os) {
  *os << kind.name;
}

std::unique_ptr<LeaderboardStorage> OpenLocation(const std::string& db,
                                                 const std::string& rankIndex = "memory");

}  // namespace vorna::server::test
