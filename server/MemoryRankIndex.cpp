#include "MemoryRankIndex.h"

#include <malloc.h>

#include <algorithm>
#include <limits>
#include <list>
#include <stdexcept>

namespace vorna::server {

namespace {

constexpr auto kLowest = std::numeric_limits<std::int64_t>::min();

std::tuple<std::int64_t, std::int64_t, std::int64_t> OrderOf(std::int64_t score, std::int64_t firstReached,
                                                             std::int64_t commitId) {
  return {-score, firstReached, commitId};
}

// A load frees the growth of its runs and, on a reload, a whole board: glibc keeps what is freed in
// its arenas unless asked to hand it back, and the server's memory would stay at its peak. Under
// AddressSanitizer glibc's allocator is not the one in use, and its arenas are not there to trim.
void ReturnFreedMemory() {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
  malloc_trim(0);
#endif
}

}  // namespace

// One run of a load as its thread fills it: packed as the entries come, while they come in rank order.
// A caller's own rows may not: from the first one out of order the run keeps them as they are, for
// Install to merge one by one.
struct MemoryRankIndex::Run {
  PackedEntries entries;
  std::vector<std::pair<std::string, Order>> unordered;
  bool inOrder = true;

  void Add(const BoardEntry& entry) {
    const Order order = OrderOf(entry.score, entry.firstReached, entry.commitId);
    if (inOrder && (entries.Empty() || entries.Last() < order)) {
      entries.Append(order, entry.deviceId);
      return;
    }
    if (inOrder) {
      inOrder = false;
      entries.Finish();
      entries.ForEach([this](std::size_t, const Order& o, std::string_view device) {
        unordered.emplace_back(std::string(device), o);
      });
      entries = {};
    }
    unordered.emplace_back(std::string(entry.deviceId), order);
  }
};

MemoryRankIndex::BoardId MemoryRankIndex::IdOf(const BoardKey& key) {
  return {key.gameType, static_cast<int>(key.board), key.periodStart};
}

std::size_t MemoryRankIndex::Board::RunOf(std::size_t position) const {
  return static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), position) - starts.begin()) -
         1;
}

MemoryRankIndex::Order MemoryRankIndex::Board::LoadedAt(std::size_t position) const {
  const std::size_t run = RunOf(position);
  return loaded[run].At(position - starts[run]);
}

std::string MemoryRankIndex::Board::DeviceAt(std::size_t position) const {
  const std::size_t run = RunOf(position);
  return loaded[run].DeviceOf(position - starts[run]);
}

std::size_t MemoryRankIndex::Board::LoadedBelow(const Order& order) const {
  for (std::size_t run = 0; run < loaded.size(); ++run) {
    if (!(loaded[run].Last() < order)) return starts[run] + loaded[run].LowerBound(order);
  }
  return loadedCount;
}

bool MemoryRankIndex::Board::Live(std::size_t position) const {
  return replaced.empty() || replaced.find(position) == replaced.end();
}

std::optional<std::size_t> MemoryRankIndex::Board::FindLoaded(std::string_view device) const {
  if (byHash.empty()) return std::nullopt;
  const std::size_t hash = std::hash<std::string_view>{}(device);
  const auto hashAt = [this](std::uint32_t position) {
    return std::hash<std::string_view>{}(std::string_view(DeviceAt(position)));
  };
  const std::size_t bucket = hashBits == 0 ? 0 : hash >> (64 - hashBits);
  std::size_t low = hashStart[bucket];
  const std::size_t end = hashStart[bucket + 1];
  std::size_t high = end;
  while (low < high) {
    const std::size_t mid = low + (high - low) / 2;
    if (hashAt(byHash[mid]) < hash) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  for (; low < end && hashAt(byHash[low]) == hash; ++low) {
    if (Live(byHash[low]) && DeviceAt(byHash[low]) == device) return byHash[low];
  }
  return std::nullopt;
}

void MemoryRankIndex::Board::Merge(std::string_view device, const Order& entry) {
  // The store only ever raises an entry, so a lower or equal score is an older copy of it.
  if (auto it = addedByDevice.find(device); it != addedByDevice.end()) {
    if (std::get<0>(entry) >= std::get<0>(it->second)) return;
    added.erase(it->second);
    it->second = entry;
    added.insert(entry);
    return;
  }
  if (const auto was = FindLoaded(device)) {
    if (std::get<0>(entry) >= std::get<0>(LoadedAt(*was))) return;
    replaced.insert(*was);
  }
  addedByDevice.try_emplace(std::string(device), entry);
  added.insert(entry);
}

std::size_t MemoryRankIndex::Board::Size() const {
  return loadedCount - replaced.size() + added.size();
}

std::size_t MemoryRankIndex::Board::CountBelow(const Order& order) const {
  const std::size_t loadedBelow = LoadedBelow(order);
  return loadedBelow - replaced.order_of_key(loadedBelow) + added.order_of_key(order);
}

std::size_t MemoryRankIndex::Board::CountBelowLoaded(std::size_t position) const {
  return position - replaced.order_of_key(position) + added.order_of_key(LoadedAt(position));
}

std::vector<MemoryRankIndex::Order> MemoryRankIndex::Board::Range(std::size_t first, int count) const {
  std::vector<Order> out;
  if (first >= Size() || count <= 0) return out;
  // The first loaded entry with more than `first` entries above it: the entry at `first` is the live
  // loaded entry just before it or one of the added entries between the two.
  std::size_t low = 0;
  std::size_t high = loadedCount;
  while (low < high) {
    const std::size_t mid = low + (high - low) / 2;
    if (CountBelowLoaded(mid) > first) {
      high = mid;
    } else {
      low = mid + 1;
    }
  }
  Order start;
  if (low == 0) {
    start = *added.find_by_order(first);
  } else {
    const std::size_t before = low - 1;
    const Order beforeOrder = LoadedAt(before);
    const std::size_t above = CountBelowLoaded(before);
    const std::size_t addedAbove = added.order_of_key(beforeOrder);
    if (Live(before)) {
      start = first == above ? beforeOrder : *added.find_by_order(addedAbove + (first - above - 1));
    } else {
      start = *added.find_by_order(addedAbove + (first - above));
    }
  }
  // From there the two in step, as in a merge.
  std::size_t next = LoadedBelow(start);
  auto nextAdded = added.lower_bound(start);
  while (static_cast<int>(out.size()) < count) {
    while (next < loadedCount && !Live(next)) ++next;
    const bool haveLoaded = next < loadedCount;
    const bool haveAdded = nextAdded != added.end();
    if (!haveLoaded && !haveAdded) break;
    const Order loadedOrder = haveLoaded ? LoadedAt(next) : Order{};
    if (haveAdded && (!haveLoaded || *nextAdded < loadedOrder)) {
      out.push_back(*nextAdded++);
    } else {
      out.push_back(loadedOrder);
      ++next;
    }
  }
  return out;
}

bool MemoryRankIndex::Board::TakeRuns(std::vector<Run>& runs) {
  const Order* last = nullptr;
  for (const Run& run : runs) {
    if (!run.inOrder) return false;
    if (run.entries.Empty()) continue;
    if (last && !(*last < run.entries.At(0))) return false;
    last = &run.entries.Last();
  }
  // Each run was packed and its devices sorted on its own thread (EndRun); the runs stay as they are,
  // side by side.
  for (Run& run : runs) {
    if (run.entries.Empty()) continue;
    starts.push_back(loadedCount);
    loadedCount += run.entries.Size();
    loaded.push_back(std::move(run.entries));
  }
  IndexDevices();
  return true;
}

void MemoryRankIndex::Board::IndexDevices() {
  if (loadedCount >= std::numeric_limits<std::uint32_t>::max())
    throw std::length_error("a loaded board holds at most 2^32 - 1 entries");
  // About this many positions share a range of hashes: a lookup hashes the devices of three or four.
  constexpr std::size_t kPerHashRange = 8;
  hashBits = 0;
  while ((std::size_t{2} << hashBits) * kPerHashRange <= loadedCount && hashBits < 32) ++hashBits;
  hashStart.assign((std::size_t{1} << hashBits) + 1, 0);
  byHash.reserve(loadedCount);
  // The runs' lists merged: a device read twice is two neighbours with one hash.
  std::vector<std::size_t> cursor(loaded.size(), 0);
  std::vector<std::size_t> sameHash;
  for (;;) {
    std::optional<std::size_t> lowest;
    for (std::size_t run = 0; run < loaded.size(); ++run) {
      if (cursor[run] < loaded[run].ByHash().size() &&
          (!lowest ||
           loaded[run].ByHash()[cursor[run]].hash < loaded[*lowest].ByHash()[cursor[*lowest]].hash))
        lowest = run;
    }
    if (!lowest) break;
    const std::size_t hash = loaded[*lowest].ByHash()[cursor[*lowest]].hash;
    sameHash.clear();
    for (std::size_t run = 0; run < loaded.size(); ++run) {
      const auto& hashed = loaded[run].ByHash();
      for (; cursor[run] < hashed.size() && hashed[cursor[run]].hash == hash; ++cursor[run])
        sameHash.push_back(starts[run] + hashed[cursor[run]].position);
    }
    if (sameHash.size() > 1) {
      std::sort(sameHash.begin(), sameHash.end());
      for (std::size_t i = 0; i < sameHash.size(); ++i) {
        if (!Live(sameHash[i])) continue;
        for (std::size_t j = i + 1; j < sameHash.size(); ++j) {
          if (Live(sameHash[j]) && DeviceAt(sameHash[i]) == DeviceAt(sameHash[j]))
            replaced.insert(sameHash[j]);
        }
      }
    }
    for (std::size_t position : sameHash) {
      if (!Live(position)) continue;
      byHash.push_back(static_cast<std::uint32_t>(position));
      ++hashStart[(hashBits == 0 ? 0 : hash >> (64 - hashBits)) + 1];
    }
  }
  for (std::size_t i = 1; i < hashStart.size(); ++i) hashStart[i] += hashStart[i - 1];
  byHash.shrink_to_fit();
  for (PackedEntries& run : loaded) run.DropHashes();
}

template <typename Visit>
void MemoryRankIndex::Board::ForEach(Visit visit) const {
  for (std::size_t run = 0; run < loaded.size(); ++run) {
    loaded[run].ForEach([&](std::size_t at, const Order& entry, std::string_view device) {
      if (Live(starts[run] + at)) visit(device, entry);
    });
  }
  for (const auto& [device, entry] : addedByDevice) visit(std::string_view(device), entry);
}

void MemoryRankIndex::Board::Swap(Board& other) {
  // The policy-based tree has no move operations: swapped, or it would be copied node by node.
  loaded.swap(other.loaded);
  starts.swap(other.starts);
  byHash.swap(other.byHash);
  hashStart.swap(other.hashStart);
  std::swap(hashBits, other.hashBits);
  std::swap(loadedCount, other.loadedCount);
  replaced.swap(other.replaced);
  added.swap(other.added);
  addedByDevice.swap(other.addedByDevice);
  std::swap(isLoaded, other.isLoaded);
}

// The runs of one board, each filled by the thread the store reads it on.
class MemoryRankIndex::Loading : public BoardLoad {
 public:
  Loading(MemoryRankIndex& index, BoardKey key, std::size_t runs)
      : _index(index), _key(std::move(key)), _runs(std::max<std::size_t>(runs, 1)) {}

  void Add(std::size_t run, const BoardEntry& entry) override { _runs.at(run).Add(entry); }
  void EndRun(std::size_t run) override {
    Run& done = _runs.at(run);
    if (done.inOrder) done.entries.Finish();
  }
  void Finish(const std::vector<BestRow>& unsettled) override { _index.Install(_key, _runs, unsettled); }

 private:
  MemoryRankIndex& _index;
  BoardKey _key;
  std::vector<Run> _runs;
};

std::unique_ptr<BoardLoad> MemoryRankIndex::StartLoad(const BoardKey& key, std::size_t runs) {
  return std::make_unique<Loading>(*this, key, runs);
}

void MemoryRankIndex::Install(const BoardKey& key, std::vector<Run>& runs,
                              const std::vector<BestRow>& unsettled) {
  {
    // What the board was before and the periods it ends are freed at the end of this scope, after the
    // lock.
    Board fresh;
    std::list<Board> dropped;
    // Put together outside the lock, so that loading one board holds up neither the answers from the
    // others nor the loading of another. A run whose EndRun never came (Load) is packed here.
    for (Run& run : runs) {
      if (run.inOrder) run.entries.Finish();
    }
    if (!fresh.TakeRuns(runs)) {
      // Not in rank order (a caller's own rows): entry by entry, in logarithmic time each.
      for (Run& run : runs) {
        run.entries.ForEach([&fresh](std::size_t, const Order& entry, std::string_view device) {
          fresh.Merge(device, entry);
        });
        for (const auto& [device, entry] : run.unordered) fresh.Merge(device, entry);
      }
    }
    runs.clear();
    // A device that changed during the read may be in none of the runs, or not at its latest: its entry
    // as read after the last run settles it.
    for (const BestRow& row : unsettled) {
      if (row.key == key) fresh.Merge(row.deviceId, OrderOf(row.score, row.firstReached, row.commitId));
    }

    std::lock_guard lock(_mutex);
    Board& board = _boards[IdOf(key)];
    // Rows applied while this load was reading: merged in, as one more copy of what the store holds.
    board.ForEach([&fresh](std::string_view device, const Order& entry) { fresh.Merge(device, entry); });
    fresh.isLoaded = true;
    board.Swap(fresh);
    if (key.board != RankBoard::Total) {
      // Earlier periods of the same board are over; nobody asks for them again.
      for (auto other = _boards.begin(); other != _boards.end();) {
        const auto& [game, kind, start] = other->first;
        if (game == key.gameType && kind == static_cast<int>(key.board) && start < key.periodStart) {
          dropped.emplace_back().Swap(other->second);
          other = _boards.erase(other);
        } else {
          ++other;
        }
      }
    }
  }
  ReturnFreedMemory();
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
    _boards[IdOf(row.key)].Merge(row.deviceId, OrderOf(row.score, row.firstReached, row.commitId));
  }
  _position = std::max(_position.value_or(0), changes.position);
}

bool MemoryRankIndex::IsLoaded(const BoardKey& key) {
  std::lock_guard lock(_mutex);
  const auto it = _boards.find(IdOf(key));
  return it != _boards.end() && it->second.isLoaded;
}

void MemoryRankIndex::Load(const BoardKey& key, const std::vector<BestRow>& rows) {
  const auto load = StartLoad(key, 1);
  for (const BestRow& row : rows) load->Add(0, {row.deviceId, row.score, row.firstReached, row.commitId});
  load->Finish({});
}

std::int64_t MemoryRankIndex::CountAbove(const BoardKey& key, std::int64_t score) {
  std::lock_guard lock(_mutex);
  const auto it = _boards.find(IdOf(key));
  if (it == _boards.end()) return 0;
  return static_cast<std::int64_t>(it->second.CountBelow(Order{-score, kLowest, kLowest}));
}

IndexedPage MemoryRankIndex::Page(const BoardKey& key, std::int64_t start, int count) {
  std::lock_guard lock(_mutex);
  IndexedPage page;
  const auto it = _boards.find(IdOf(key));
  if (it == _boards.end() || start < 1 || count <= 0) return page;
  for (const Order& entry : it->second.Range(static_cast<std::size_t>(start - 1), count)) {
    page.entries.push_back({-std::get<0>(entry), std::get<2>(entry)});
  }
  if (!page.entries.empty()) {
    page.firstRank = static_cast<std::int64_t>(
                         it->second.CountBelow(Order{-page.entries.front().score, kLowest, kLowest})) +
                     1;
  }
  return page;
}

}  // namespace vorna::server
