#pragma once

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>

#include <array>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <unordered_map>

#include "RankIndex.h"

namespace vorna::server {

// The embedded index: one order-statistic red-black tree per board (libstdc++'s policy-based tree,
// whose nodes keep their subtree sizes), so both the count above a score and the entry at a position
// take O(log n). Periodic boards of past periods are dropped once a later period of the same board is
// loaded; the position lives in this process only and starts from the store on every start.
class MemoryRankIndex : public RankIndex {
 public:
  std::optional<std::int64_t> Position() override;
  void Reset(std::int64_t position) override;
  void Apply(const StoreChanges& changes) override;
  bool IsLoaded(const BoardKey& key) override;
  void Load(const BoardKey& key, const std::vector<BestRow>& rows) override;
  std::int64_t CountAbove(const BoardKey& key, std::int64_t score) override;
  IndexedPage Page(const BoardKey& key, std::int64_t start, int count) override;

 private:
  // (-score, firstReached, commitId): ascending order is rank order.
  using Order = std::tuple<std::int64_t, std::int64_t, std::int64_t>;
  using Tree = __gnu_pbds::tree<Order, __gnu_pbds::null_type, std::less<Order>, __gnu_pbds::rb_tree_tag,
                                __gnu_pbds::tree_order_statistics_node_update>;
  // A large board is built from its rows on this many threads at once: the rank order as that many
  // consecutive runs joined afterwards, the devices as that many maps split by a hash of the device.
  static constexpr std::size_t kParts = 4;
  using DeviceMap = std::unordered_map<std::string, Order>;
  struct Board {
    Tree order;
    std::array<DeviceMap, kParts> byDevice;
    bool loaded = false;

    DeviceMap& DevicesLike(const std::string& device) {
      return byDevice[std::hash<std::string>{}(device) % kParts];
    }
    std::size_t Devices() const;
  };
  using BoardId = std::tuple<std::string, int, std::int64_t>;

  static BoardId IdOf(const BoardKey& key);
  static Order OrderOf(const BestRow& row);
  static void Merge(Board& board, const BestRow& row);
  static void Build(Board& board, const std::vector<BestRow>& rows);

  std::mutex _mutex;
  std::optional<std::int64_t> _position;
  std::map<BoardId, Board> _boards;
};

}  // namespace vorna::server
