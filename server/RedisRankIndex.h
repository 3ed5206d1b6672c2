#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "RankIndex.h"

struct redisContext;
struct redisReply;

namespace vorna::server {

// The shared index for boards too large to keep in every server process: one Redis sorted set per
// board, scored by the score, each member naming when the entry was reached and its commit id so that
// equal scores fall in rank order. A hash per board maps devices to their members, and the position in
// the store's commit record is a key of its own; every change runs as one Lua script, so Redis holds a
// consistent prefix of the changes whatever its persistence setting loses. All keys carry the store's
// identity, so stores sharing one Redis never meet.
class RedisRankIndex : public RankIndex {
 public:
  // `address` is "redis://HOST:PORT"; connects lazily, and afresh after a lost connection.
  RedisRankIndex(const std::string& address, const std::string& storeIdentity);
  ~RedisRankIndex() override;
  RedisRankIndex(const RedisRankIndex&) = delete;
  RedisRankIndex& operator=(const RedisRankIndex&) = delete;

  // Splits "redis://HOST:PORT"; false if the text is not of that form.
  static bool ParseAddress(const std::string& address, std::string& host, int& port);

  std::optional<std::int64_t> Position() override;
  void Reset(std::int64_t position) override;
  void Apply(const StoreChanges& changes) override;
  bool IsLoaded(const BoardKey& key) override;
  void Load(const BoardKey& key, const std::vector<BestRow>& rows) override;
  std::int64_t CountAbove(const BoardKey& key, std::int64_t score) override;
  std::vector<std::int64_t> CountsAbove(const std::vector<std::pair<BoardKey, std::int64_t>>& asked) override;
  std::vector<std::int64_t> ApplyAndCount(const StoreChanges& changes,
                                          const std::vector<std::pair<BoardKey, std::int64_t>>& asked) override;
  IndexedPage Page(const BoardKey& key, std::int64_t start, int count) override;

 private:
  class Reply;

  Reply Command(const std::vector<std::string>& args);
  // The commands sent together on one connection, their replies read afterwards: one round trip.
  std::vector<Reply> Pipeline(const std::vector<std::vector<std::string>>& commands);
  struct BoardRows {
    std::string name;
    // When the board's period ends, in Unix milliseconds; "" for a board without one.
    std::string periodEnd;
    bool markLoaded = false;
    std::vector<const BestRow*> rows;
  };
  // Merges rows into their boards, each device's best row once per board, in as few script runs as the
  // size bound allows; then raises the position (unless `position` is "") and marks the boards asked for
  // as loaded.
  void Merge(const std::vector<BoardRows>& boards, const std::string& position);
  // The script runs Merge makes, in order; only the last one raises the position.
  std::vector<std::vector<std::string>> MergeScripts(const std::vector<BoardRows>& boards,
                                                     const std::string& position) const;
  std::vector<BoardRows> ByBoard(const StoreChanges& changes) const;
  std::vector<std::string> CountCommand(const BoardKey& key, std::int64_t score) const;
  std::string BoardName(const BoardKey& key) const;

  std::string _host;
  int _port = 0;
  std::string _prefix;
  // A few connections, each used by one thread at a time; Redis itself runs commands one by one.
  std::mutex _mutex;
  std::vector<redisContext*> _idle;
};

}  // namespace vorna::server
