#include "MemoryRankIndex.h"

#include <algorithm>
#include <limits>

namespace vorna::server {

namespace {

constexpr auto kLowest = std::numeric_limits<std::int64_t>::min();

std::tuple<std::int64_t, std::int64_t, std::int64_t> OrderOf(std::int64_t score, std::int64_t firstReached,
                                                             std::int64_t commitId) {
  return {-score, firstReached, commitId};
}

}  // namespace

// One run of a load as its thread fills it: entries and devices appended as they come.
struct MemoryRankIndex::Run {
  std::vector<Order> entries;
  std::string deviceText;
  std::vector<std::size_t> deviceStart;
  std::vector<DeviceSlot> byHash;
  bool inOrder = true;
  bool sorted = false;
};

MemoryRankIndex::BoardId MemoryRankIndex::IdOf(const BoardKey& key) {
  return {key.gameType, static_cast<int>(key.board), key.periodStart};
}

std::string_view MemoryRankIndex::Board::DeviceOf(std::size_t entry) const {
  return std::string_view(deviceText).substr(deviceStart[entry], deviceStart[entry + 1] - deviceStart[entry]);
}

bool MemoryRankIndex::Board::Live(std::size_t entry) const {
  return replaced.empty() || replaced.find(loaded[entry]) == replaced.end();
}

std::optional<std::size_t> MemoryRankIndex::Board::FindLoaded(std::string_view device) const {
  const std::size_t hash = std::hash<std::string_view>{}(device);
  for (auto it = std::lower_bound(byHash.begin(), byHash.end(), DeviceSlot{hash, 0});
       it != byHash.end() && it->hash == hash; ++it) {
    if (DeviceOf(it->entry) == device && Live(it->entry)) return it->entry;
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
    if (std::get<0>(entry) >= std::get<0>(loaded[*was])) return;
    replaced.insert(loaded[*was]);
  }
  addedByDevice.try_emplace(std::string(device), entry);
  added.insert(entry);
}

std::size_t MemoryRankIndex::Board::Size() const {
  return loaded.size() - replaced.size() + added.size();
}

std::size_t MemoryRankIndex::Board::CountBelow(const Order& order) const {
  const auto loadedBelow =
      static_cast<std::size_t>(std::lower_bound(loaded.begin(), loaded.end(), order) - loaded.begin());
  return loadedBelow - replaced.order_of_key(order) + added.order_of_key(order);
}

std::size_t MemoryRankIndex::Board::CountBelowLoaded(std::size_t entry) const {
  return entry - replaced.order_of_key(loaded[entry]) + added.order_of_key(loaded[entry]);
}

std::vector<MemoryRankIndex::Order> MemoryRankIndex::Board::Range(std::size_t first, int count) const {
  std::vector<Order> out;
  if (first >= Size() || count <= 0) return out;
  // The first loaded entry with more than `first` entries above it: the entry at `first` is the live
  // loaded entry just before it or one of the added entries between the two.
  std::size_t low = 0;
  std::size_t high = loaded.size();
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
    const std::size_t above = CountBelowLoaded(before);
    const std::size_t addedAbove = added.order_of_key(loaded[before]);
    if (Live(before)) {
      start = first == above ? loaded[before] : *added.find_by_order(addedAbove + (first - above - 1));
    } else {
      start = *added.find_by_order(addedAbove + (first - above));
    }
  }
  // From there the two in step, as in a merge.
  std::size_t next =
      static_cast<std::size_t>(std::lower_bound(loaded.begin(), loaded.end(), start) - loaded.begin());
  auto nextAdded = added.lower_bound(start);
  while (static_cast<int>(out.size()) < count) {
    while (next < loaded.size() && !Live(next)) ++next;
    const bool haveLoaded = next < loaded.size();
    const bool haveAdded = nextAdded != added.end();
    if (!haveLoaded && !haveAdded) break;
    if (haveAdded && (!haveLoaded || *nextAdded < loaded[next])) {
      out.push_back(*nextAdded++);
    } else {
      out.push_back(loaded[next++]);
    }
  }
  return out;
}

bool MemoryRankIndex::Board::TakeRuns(std::vector<Run>& runs) {
  const Order* last = nullptr;
  for (const Run& run : runs) {
    if (!run.inOrder) return false;
    if (run.entries.empty()) continue;
    if (last && !(*last < run.entries.front())) return false;
    last = &run.entries.back();
  }
  // Each run's devices came sorted from its own thread (EndRun); numbered along the whole board now,
  // the order within a run stays, and the runs are merged.
  std::size_t base = 0;
  for (Run& run : runs) {
    if (!run.sorted) std::sort(run.byHash.begin(), run.byHash.end());
    for (DeviceSlot& slot : run.byHash) slot.entry += base;
    base += run.entries.size();
  }
  std::size_t text = 0;
  for (const Run& run : runs) text += run.deviceText.size();
  loaded.reserve(base);
  deviceText.reserve(text);
  deviceStart.reserve(base + 1);
  byHash.reserve(base);
  for (Run& run : runs) {
    loaded.insert(loaded.end(), run.entries.begin(), run.entries.end());
    const std::size_t textBase = deviceText.size();
    for (std::size_t start : run.deviceStart) deviceStart.push_back(textBase + start);
    deviceText += run.deviceText;
    run.entries = {};
    run.deviceText = {};
    run.deviceStart = {};
  }
  deviceStart.push_back(deviceText.size());
  for (Run& run : runs) {
    const auto middle = byHash.insert(byHash.end(), run.byHash.begin(), run.byHash.end());
    std::inplace_merge(byHash.begin(), middle, byHash.end());
    run.byHash = {};
  }
  DropDuplicates();
  return true;
}

void MemoryRankIndex::Board::DropDuplicates() {
  // A device read twice (a run that saw it before it rose, another after): the better entry stays.
  for (std::size_t i = 0; i + 1 < byHash.size(); ++i) {
    for (std::size_t j = i + 1; j < byHash.size() && byHash[j].hash == byHash[i].hash; ++j) {
      const std::size_t a = byHash[i].entry;
      const std::size_t b = byHash[j].entry;
      if (DeviceOf(a) != DeviceOf(b) || !Live(a) || !Live(b)) continue;
      replaced.insert(loaded[std::max(a, b)]);
    }
  }
}

template <typename Visit>
void MemoryRankIndex::Board::ForEach(Visit visit) const {
  for (std::size_t i = 0; i < loaded.size(); ++i) {
    if (Live(i)) visit(DeviceOf(i), loaded[i]);
  }
  for (const auto& [device, entry] : addedByDevice) visit(std::string_view(device), entry);
}

void MemoryRankIndex::Board::Swap(Board& other) {
  // The policy-based tree has no move operations: swapped, or it would be copied node by node.
  loaded.swap(other.loaded);
  deviceText.swap(other.deviceText);
  deviceStart.swap(other.deviceStart);
  byHash.swap(other.byHash);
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

  void Add(std::size_t run, const BoardEntry& entry) override {
    Run& into = _runs.at(run);
    const Order order = OrderOf(entry.score, entry.firstReached, entry.commitId);
    if (!into.entries.empty() && !(into.entries.back() < order)) into.inOrder = false;
    into.byHash.push_back({std::hash<std::string_view>{}(entry.deviceId), into.entries.size()});
    into.entries.push_back(order);
    into.deviceStart.push_back(into.deviceText.size());
    into.deviceText += entry.deviceId;
    into.sorted = false;
  }
  void EndRun(std::size_t run) override {
    Run& done = _runs.at(run);
    std::sort(done.byHash.begin(), done.byHash.end());
    done.sorted = true;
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
  // Put together outside the lock, so that loading one board holds up neither the answers from the
  // others nor the loading of another.
  Board fresh;
  if (!fresh.TakeRuns(runs)) {
    // Not in rank order (a caller's own rows): entry by entry, in logarithmic time each.
    for (const Run& run : runs) {
      for (std::size_t i = 0; i < run.entries.size(); ++i) {
        const std::size_t end =
            i + 1 < run.deviceStart.size() ? run.deviceStart[i + 1] : run.deviceText.size();
        fresh.Merge(std::string_view(run.deviceText).substr(run.deviceStart[i], end - run.deviceStart[i]),
                    run.entries[i]);
      }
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
