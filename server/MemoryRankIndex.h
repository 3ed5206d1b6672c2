#pragma once

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "PackedEntries.h"
#include "RankIndex.h"

namespace vorna::server {

// The embedded index. A board is the entries it was loaded with, kept as they came from the store (in
// rank order, packed: see PackedEntries, one stretch per run the store read), and two order-statistic
// red-black trees (libstdc++'s policy-based tree, whose nodes keep their subtree sizes) for what changed
// since: the entries added, and the positions of the loaded entries they replaced. So both the count
// above a score and the entry at a position take O(log n) (a position: O(log^2 n)), and a load costs no
// more than packing what the store reads, where inserting a million entries one by one into a tree
// took a second. Periodic boards of past periods are dropped once a later period of the same board is
// loaded; the position lives in this process only and starts from the store on every start.
class MemoryRankIndex : public RankIndex {
 public:
  std::optional<std::int64_t> Position() override;
  void Reset(std::int64_t position) override;
  void Apply(const StoreChanges& changes) override;
  bool IsLoaded(const BoardKey& key) override;
  void Load(const BoardKey& key, const std::vector<BestRow>& rows) override;
  std::unique_ptr<BoardLoad> StartLoad(const BoardKey& key, std::size_t runs) override;
  std::int64_t CountAbove(const BoardKey& key, std::int64_t score) override;
  IndexedPage Page(const BoardKey& key, std::int64_t start, int count) override;

 private:
  // (-score, firstReached, commitId): ascending order is rank order.
  using Order = PackedEntries::Order;
  using Tree = __gnu_pbds::tree<Order, __gnu_pbds::null_type, std::less<Order>, __gnu_pbds::rb_tree_tag,
                                __gnu_pbds::tree_order_statistics_node_update>;
  // Positions of loaded entries.
  using PositionTree =
      __gnu_pbds::tree<std::size_t, __gnu_pbds::null_type, std::less<std::size_t>, __gnu_pbds::rb_tree_tag,
                       __gnu_pbds::tree_order_statistics_node_update>;
  // Looked up by the device text a row brings, without making a string of it first.
  struct DeviceHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view device) const { return std::hash<std::string_view>{}(device); }
  };
  using DeviceMap = std::unordered_map<std::string, Order, DeviceHash, std::equal_to<>>;
  struct Run;
  struct Board {
    // Consecutive stretches of the rank order; the first position of each in `starts`.
    std::vector<PackedEntries> loaded;
    std::vector<std::size_t> starts;
    std::size_t loadedCount = 0;
    // The loaded devices found by a hash: the live positions sorted by the hash of their device, and
    // for each value of the hash's top `hashBits` bits where its positions start. Nothing of the hash
    // is stored: it is worked out again from the text of the few positions a lookup looks at, and the
    // text itself is what decides.
    std::vector<std::uint32_t> byHash;
    std::vector<std::uint32_t> hashStart;
    unsigned hashBits = 0;
    PositionTree replaced;  // loaded entries no longer on the board
    Tree added;
    DeviceMap addedByDevice;
    bool isLoaded = false;

    // Keeps the device's better entry.
    void Merge(std::string_view device, const Order& entry);
    std::size_t Size() const;
    // Entries of the board ranked above `order`.
    std::size_t CountBelow(const Order& order) const;
    // At most `count` entries from position `first` (0-based) on, in rank order.
    std::vector<Order> Range(std::size_t first, int count) const;
    // Makes the runs the loaded entries; false if they are not each in rank order, one after the other.
    bool TakeRuns(std::vector<Run>& runs);
    // Every entry on the board with its device.
    template <typename Visit>
    void ForEach(Visit visit) const;
    void Swap(Board& other);

   private:
    Order LoadedAt(std::size_t position) const;
    std::string DeviceAt(std::size_t position) const;
    std::size_t RunOf(std::size_t position) const;
    // Loaded entries (live or not) ranked above `order`.
    std::size_t LoadedBelow(const Order& order) const;
    bool Live(std::size_t position) const;
    std::optional<std::size_t> FindLoaded(std::string_view device) const;
    // Entries of the board ranked above loaded entry `position`.
    std::size_t CountBelowLoaded(std::size_t position) const;
    // Builds the device index from the runs' hashes. A device read twice (a run that saw it before it
    // rose, another after) keeps its better entry.
    void IndexDevices();
  };
  class Loading;
  using BoardId = std::tuple<std::string, int, std::int64_t>;

  static BoardId IdOf(const BoardKey& key);
  void Install(const BoardKey& key, std::vector<Run>& runs, const std::vector<BestRow>& unsettled);

  std::mutex _mutex;
  std::optional<std::int64_t> _position;
  std::map<BoardId, Board> _boards;
};

}  // namespace vorna::server
