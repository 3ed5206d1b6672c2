/*
 * Answers rank counts and pages from LoadBoard alone: counts scan every row in whatever order,
 * while a page slices rows by index and so depends on LoadBoard's rank order.
 */
#include "ScoreStore.h"

#include <algorithm>

namespace vorna::server {

std::vector<std::int64_t> ScoreStore::CountsAbove(
    const std::vector<std::pair<BoardKey, std::int64_t>>& asked) {
  std::vector<std::int64_t> counts;
  counts.reserve(asked.size());
  for (const auto& [key, score] : asked) {
    const StoreChanges board = LoadBoard(key);
    counts.push_back(std::count_if(board.rows.begin(), board.rows.end(),
                                   [score = score](const BestRow& row) { return row.score > score; }));
  }
  return counts;
}

StorePage ScoreStore::Page(const BoardKey& key, std::int64_t start, int count) {
  StorePage page;
  if (start < 1 || count <= 0) return page;
  const StoreChanges board = LoadBoard(key);
  const auto first = static_cast<std::size_t>(start - 1);
  if (first >= board.rows.size()) return page;
  const std::size_t end = std::min(board.rows.size(), first + static_cast<std::size_t>(count));
  std::vector<std::int64_t> ids;
  for (std::size_t i = first; i < end; ++i) ids.push_back(board.rows[i].commitId);
  // One lookup for just this page's ids; names pair with rows by position, so a shorter result
  // makes at() throw.
  const std::vector<std::string> names = NamesOf(ids);
  for (std::size_t i = first; i < end; ++i) page.rows.push_back({names.at(i - first), board.rows[i].score});
  const std::int64_t top = page.rows.front().score;
  // Equal scores share a rank: with 90, 80, 80, 70 and start 3, top is 80, one score is higher,
  // and firstRank is 2, not 3.
  page.firstRank = 1 + std::count_if(board.rows.begin(), board.rows.end(),
                                     [top](const BestRow& row) { return row.score > top; });
  return page;
}

}  // namespace vorna::server
