#include "MemoryRankIndex.h"

#include <algorithm>
#include <future>
#include <limits>

namespace vorna::server {

MemoryRankIndex::BoardId MemoryRankIndex::IdOf(const BoardKey& key) {
  return {key.gameType, static_cast<int>(key.board), key.periodStart};
}

MemoryRankIndex::Order MemoryRankIndex::OrderOf(const BestRow& row) {
  return {-row.score, row.firstReached, row.commitId};
}

std::size_t MemoryRankIndex::Board::Devices() const {
  std::size_t total = 0;
  for (const DeviceMap& part : byDevice) total += part.size();
  return total;
}

void MemoryRankIndex::Merge(Board& board, const BestRow& row) {
  const Order order = OrderOf(row);
  auto [it, inserted] = board.DevicesLike(row.deviceId).try_emplace(row.deviceId, order);
  if (!inserted) {
    // The store only ever raises an entry, so a lower or equal score is an older copy of it.
    if (row.score <= -std::get<0>(it->second)) return;
    board.order.erase(it->second);
    it->second = order;
  }
  board.order.insert(order);
}

void MemoryRankIndex::Build(Board& board, const std::vector<BestRow>& rows) {
  // A board read whole from the store holds each device once and comes in rank order. Then the rank
  // order and the devices do not depend on each other, and each is filled in parts on several threads:
  // a run of consecutive rows makes a tree of its own, joined to the previous one in logarithmic time,
  // and each device map takes the devices that hash to it.
  const bool inOrder = std::is_sorted(
      rows.begin(), rows.end(), [](const BestRow& a, const BestRow& b) { return OrderOf(a) < OrderOf(b); });
  constexpr std::size_t kWorthSplitting = 10'000;
  if (inOrder && rows.size() >= kWorthSplitting) {
    std::array<Tree, kParts> runs;
    std::vector<std::uint8_t> partOf(rows.size());
    {
      std::vector<std::future<void>> parts;
      for (std::size_t part = 0; part < kParts; ++part) {
        parts.push_back(std::async(std::launch::async, [&rows, &runs, &partOf, part] {
          const std::size_t begin = rows.size() * part / kParts;
          const std::size_t end = rows.size() * (part + 1) / kParts;
          const std::hash<std::string> hash;
          for (std::size_t i = begin; i < end; ++i) {
            runs[part].insert(OrderOf(rows[i]));
            partOf[i] = static_cast<std::uint8_t>(hash(rows[i].deviceId) % kParts);
          }
        }));
      }
      for (auto& part : parts) part.get();
    }
    std::vector<std::future<void>> parts;
    for (std::size_t part = 0; part < kParts; ++part) {
      parts.push_back(std::async(std::launch::async, [&rows, &board, &partOf, part] {
        DeviceMap& devices = board.byDevice[part];
        devices.reserve(rows.size() / kParts + rows.size() / (4 * kParts));
        for (std::size_t i = 0; i < rows.size(); ++i) {
          if (partOf[i] == part) devices.try_emplace(rows[i].deviceId, OrderOf(rows[i]));
        }
      }));
    }
    board.order.swap(runs[0]);
    for (std::size_t part = 1; part < kParts; ++part) board.order.join(runs[part]);
    for (auto& part : parts) part.get();
    if (board.Devices() == rows.size()) return;
    board.order.clear();
    for (DeviceMap& devices : board.byDevice) devices.clear();
  }
  // Out of order or a device twice: only the one-by-one merge keeps just each device's better entry.
  for (const BestRow& row : rows) Merge(board, row);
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
  Build(fresh, rows);

  std::lock_guard lock(_mutex);
  const BoardId id = IdOf(key);
  auto [it, inserted] = _boards.try_emplace(id);
  if (!inserted) {
    // Rows applied while this load was reading: merged in, as one more copy of what the store holds.
    for (const DeviceMap& devices : it->second.byDevice) {
      for (const auto& [device, order] : devices) {
        Merge(fresh, {key, device, -std::get<0>(order), std::get<1>(order), std::get<2>(order)});
      }
    }
  }
  // The policy-based tree has no move operations: swapped, not assigned, or it would be copied node by node.
  it->second.order.swap(fresh.order);
  it->second.byDevice = std::move(fresh.byDevice);
  it->second.loaded = true;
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
