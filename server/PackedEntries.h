#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace vorna::server {

// A stretch of a loaded board in rank order, packed as the store streams it in. Entries are kept in
// blocks of kBlock: each field of a block (score, time reached, commit id, length of the device text)
// is stored as its difference from the block's smallest value in just as many bits as the block's
// largest difference needs. Neighbours in rank order have close scores, and a board's commit ids and
// times span far less than 64 bits, so an entry takes a few bytes beside its device's text instead of
// the 24 of three integers. The text is most of what is left: a block whose devices are hexadecimal
// (the game makes its ids of 32 such digits) keeps them at two digits a byte. A block is packed once
// it is full, so nothing of a run is held twice. (The bit-packed vectors of succinct-structure
// libraries either fix their width before the first value or compress a vector already held at full
// width, which for a run is the very copy at 64 bits a field that this avoids; nor do they keep
// several fields to an entry.)
class PackedEntries {
 public:
  // (-score, firstReached, commitId): ascending order is rank order.
  using Order = std::tuple<std::int64_t, std::int64_t, std::int64_t>;
  struct Hashed {
    std::size_t hash = 0;
    std::uint32_t position = 0;
    bool operator<(const Hashed& other) const {
      return std::tie(hash, position) < std::tie(other.hash, other.position);
    }
  };

  static constexpr std::size_t kBlock = 128;

  // Orders must rise from one call to the next (the caller checks, see Last).
  void Append(const Order& order, std::string_view device);
  // Packs what is left and hands back the memory that growing took beyond the size; the devices are
  // sorted by hash (see Hashed) until DropHashes. Once only: a second call does nothing.
  void Finish();
  void DropHashes();

  std::size_t Size() const { return _count; }
  bool Empty() const { return _count == 0; }
  const Order& Last() const { return _last; }
  Order At(std::size_t position) const;
  std::string DeviceOf(std::size_t position) const;
  // The first position whose order is not below `order`.
  std::size_t LowerBound(const Order& order) const;
  // Every entry in rank order: visit(position, order, device).
  template <typename Visit>
  void ForEach(Visit visit) const;
  // Between Finish and DropHashes: every position, sorted by the hash of its device.
  const std::vector<Hashed>& ByHash() const { return _hashed; }

 private:
  enum Field { kScore, kReached, kCommit, kLength, kFields };
  struct Block {
    std::uint64_t bits = 0;  // where its first entry starts in _words
    std::uint64_t text = 0;  // where its first device starts in _text
    std::int64_t base[kFields] = {};
    std::uint8_t width[kFields] = {};
    // Its devices are all hexadecimal digits (as the game's own ids are), two to a byte in _text.
    bool hex = false;
    std::uint32_t EntryBits() const { return std::uint32_t{width[0]} + width[1] + width[2] + width[3]; }
  };

  void Pack();
  std::uint64_t Bits(std::uint64_t at, unsigned width) const;
  std::int64_t FieldOf(const Block& block, std::size_t inBlock, Field field) const;
  static void AppendText(const Block& block, std::string_view stored, std::string& out);

  std::vector<Block> _blocks;
  std::vector<std::uint64_t> _words;
  std::string _text;
  std::size_t _count = 0;
  Order _last;
  // The block being filled, unpacked until it is full.
  std::vector<Order> _open;
  std::vector<std::uint32_t> _openLengths;
  std::string _openText;
  std::vector<Hashed> _hashed;
  bool _finished = false;
};

template <typename Visit>
void PackedEntries::ForEach(Visit visit) const {
  std::string device;
  for (std::size_t b = 0; b < _blocks.size(); ++b) {
    const Block& block = _blocks[b];
    std::size_t text = block.text;
    const std::size_t end = std::min(_count, (b + 1) * kBlock);
    for (std::size_t i = b * kBlock; i < end; ++i) {
      const std::size_t inBlock = i - b * kBlock;
      const auto length = static_cast<std::size_t>(FieldOf(block, inBlock, kLength));
      const std::size_t stored = block.hex ? length / 2 : length;
      device.clear();
      AppendText(block, std::string_view(_text).substr(text, stored), device);
      visit(i,
            Order{FieldOf(block, inBlock, kScore), FieldOf(block, inBlock, kReached),
                  FieldOf(block, inBlock, kCommit)},
            std::string_view(device));
      text += stored;
    }
  }
}

}  // namespace vorna::server
