#include "MemoryRankIndex.h"

#include <limits>

namespace vorna::server {

MemoryRankIndex::BoardId MemoryRankIndex::IdOf(const BoardKey& key) {
  return {key.gameType, static_cast<int>(key.board), key.periodStart};
}

void MemoryRankIndex::Merge(Board& board, const BestRow& row) {
  const Order order{-row.score, row.firstReached, row.commitId};
  auto [it, inserted] = board.byDevice.try_emplace(row.deviceId, order);
  if (!inserted) {
    // The store only ever raises an entry, so a lower or equal score is an older copy of it.
    if (row.score <= -std::get<0>(it->second)) return;
    board.order.erase(it->second);
    it->second = order;
  }
  board.order.insert(order);
}

std::optional<std::int64_t> MemoryRankIndex::Position() {
  std::lock_guard lock(_mutex);
  return _position;
}

void MemoryRankIndex::Reset(std::int64_t position) {
  std::lock_guard lock(_mutex);
  _boards.clear();
  _position = position;
}

void MemoryRankIndex::Apply(const StoreChanges& changes) {
  std::lock_guard lock(_mutex);
  for (const BestRow& row : changes.rows) {
    // A board that is not loaded yet still takes the row: a load that read the store before this row was
    // written would otherwise never see it.
    Merge(_boards[IdOf(row.key)], row);
  }
  _position = std::max(_position.value_or(0), changes.position);
}

bool MemoryRankIndex::IsLoaded(const BoardKey& key) {
  std::lock_guard lock(_mutex);
  const auto it = _boards.find(IdOf(key));
  return it != _boards.end() && it->second.loaded;
}

void MemoryRankIndex::Load(const BoardKey& key, const std::vector<BestRow>& rows) {
  // Built outside the lock (the rows come in rank order, so the tree fills at its end), so that loading
  // one board holds up neither the answers from the others nor the loading of another.
  Board fresh;
  fresh.byDevice.reserve(rows.size());
  for (const BestRow& row : rows) Merge(fresh, row);
  fresh.loaded = true;

  std::lock_guard lock(_mutex);
  const BoardId id = IdOf(key);
  auto [it, inserted] = _boards.try_emplace(id);
  if (!inserted) {
    // Rows applied while this load was reading: merged in, as one more copy of what the store holds.
    for (const auto& [device, order] : it->second.byDevice) {
      Merge(fresh, {key, device, -std::get<0>(order), std::get<1>(order), std::get<2>(order)});
    }
  }
  it->second = std::move(fresh);
  if (key.board == RankBoard::Total) return;
  // Earlier periods of the same board are over; nobody asks for them again.
  for (auto other = _boards.begin(); other != _boards.end();) {
    const auto& [game, kind, start] = other->first;
    if (game == key.gameType && kind == static_cast<int>(key.board) && start < key.periodStart) {
      other = _boards.erase(other);
    } else {
      ++other;
    }
  }
}

std::int64_t MemoryRankIndex::CountAbove(const BoardKey& key, std::int64_t score) {
  std::lock_guard lock(_mutex);
  const auto it = _boards.find(IdOf(key));
  if (it == _boards.end()) return 0;
  constexpr auto kLowest = std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(it->second.order.order_of_key(Order{-score, kLowest, kLowest}));
}

IndexedPage MemoryRankIndex::Page(const BoardKey& key, std::int64_t start, int count) {
  std::lock_guard lock(_mutex);
  IndexedPage page;
  const auto it = _boards.find(IdOf(key));
  if (it == _boards.end() || start < 1 || count <= 0) return page;
  const Tree& order = it->second.order;
  if (start > static_cast<std::int64_t>(order.size())) return page;
  auto node = order.find_by_order(static_cast<std::size_t>(start - 1));
  for (int i = 0; i < count && node != order.end(); ++i, ++node) {
    page.entries.push_back({-std::get<0>(*node), std::get<2>(*node)});
  }
  if (!page.entries.empty()) {
    constexpr auto kLowest = std::numeric_limits<std::int64_t>::min();
    page.firstRank =
        static_cast<std::int64_t>(order.order_of_key(Order{-page.entries.front().score, kLowest, kLowest})) +
        1;
  }
  return page;
}

}  // namespace vorna::server
