/*
 * Keeps one run of rank entries and their device texts in compressed blocks that can still be read
 * by position. Append collects entries in plain form and Pack turns each full group into a block,
 * where every field is stored as its distance from the block's lowest value, in just the bits the
 * widest distance needs. Finish packs the remainder and sorts the device hashes, so it must come
 * before reads that reach the last entries. At, DeviceOf and LowerBound find a block from the
 * position and kBlock and unpack only what they need.
 */
#include "PackedEntries.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <stdexcept>

namespace vorna::server {

namespace {

// Lower case only: an upper-case digit would come back in lower case.
bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// Expects a character that IsHexDigit accepts: '7' gives 7 and 'f' gives 15.
unsigned NibbleOf(char c) {
  return c <= '9' ? static_cast<unsigned>(c - '0') : static_cast<unsigned>(c - 'a' + 10);
}

}  // namespace

// Entries must come in rank order, or LowerBound's halving goes wrong. None may follow Finish: a
// short last block would shift the positions and bit offsets of whatever came after it.
void PackedEntries::Append(const Order& order, std::string_view device) {
  // Positions are kept in 32 bits beside the hashes.
  if (_count >= std::numeric_limits<std::uint32_t>::max())
    throw std::length_error("a board run holds at most 2^32 - 1 entries");
  if (_open.empty()) {
    _open.reserve(kBlock);
    _openLengths.reserve(kBlock);
  }
  _hashed.push_back({std::hash<std::string_view>{}(device), static_cast<std::uint32_t>(_count)});
  _open.push_back(order);
  _openLengths.push_back(static_cast<std::uint32_t>(device.size()));
  _openText += device;
  _last = order;
  ++_count;
  if (_open.size() == kBlock) Pack();
}

void PackedEntries::Pack() {
  if (_open.empty()) return;
  Block block;
  // Blocks follow one another without padding to a word. The product counts on the previous block
  // holding kBlock entries, so only the last block may be short.
  block.bits = _blocks.empty() ? 0 : _blocks.back().bits + std::uint64_t{_blocks.back().EntryBits()} * kBlock;
  block.text = _text.size();
  // Two digits share a byte, so each device needs an even length to start on a byte of its own.
  // One odd or non-hex device leaves the whole block as plain text.
  block.hex =
      std::all_of(_openText.begin(), _openText.end(), IsHexDigit) &&
      std::all_of(_openLengths.begin(), _openLengths.end(), [](std::uint32_t n) { return n % 2 == 0; });
  if (block.hex) {
    for (std::size_t i = 0; i < _openText.size(); i += 2)
      _text.push_back(static_cast<char>(NibbleOf(_openText[i]) << 4 | NibbleOf(_openText[i + 1])));
  } else {
    _text += _openText;
  }
  const auto value = [this](std::size_t i, int field) -> std::int64_t {
    switch (field) {
      case kScore:
        return std::get<0>(_open[i]);
      case kReached:
        return std::get<1>(_open[i]);
      case kCommit:
        return std::get<2>(_open[i]);
      default:
        return _openLengths[i];
    }
  };
  std::uint64_t delta[kFields][kBlock];
  for (int field = 0; field < kFields; ++field) {
    std::int64_t low = value(0, field);
    for (std::size_t i = 1; i < _open.size(); ++i) low = std::min(low, value(i, field));
    std::uint64_t widest = 0;
    for (std::size_t i = 0; i < _open.size(); ++i) {
      // In unsigned arithmetic the difference is exact even across the whole range of int64.
      delta[field][i] = static_cast<std::uint64_t>(value(i, field)) - static_cast<std::uint64_t>(low);
      // The OR has the same top bit as the largest distance. First fields of -900, -850 and -700
      // give 0, 50 and 200, whose OR is 250: 8 bits each.
      widest |= delta[field][i];
    }
    block.base[field] = low;
    block.width[field] = static_cast<std::uint8_t>(std::bit_width(widest));
  }
  const std::uint32_t entryBits = block.EntryBits();
  // The first word may already hold the tail of the previous block, so values are ORed in, which
  // needs the added words to start at zero.
  _words.resize((block.bits + std::uint64_t{entryBits} * _open.size() + 63) / 64, 0);
  std::uint64_t at = block.bits;
  for (std::size_t i = 0; i < _open.size(); ++i) {
    for (int field = 0; field < kFields; ++field) {
      const unsigned width = block.width[field];
      if (width == 0) continue;
      const std::uint64_t v = delta[field][i];
      const std::size_t word = at / 64;
      const unsigned shift = at % 64;
      _words[word] |= v << shift;
      // With shift 60 and width 10, the low 4 bits end this word and the other 6 begin the next.
      if (shift + width > 64) _words[word + 1] |= v >> (64 - shift);
      at += width;
    }
  }
  _blocks.push_back(block);
  _open.clear();
  _openLengths.clear();
  _openText.clear();
}

void PackedEntries::Finish() {
  // Install calls this again on runs that EndRun has already finished.
  if (_finished) return;
  _finished = true;
  Pack();
  _open.shrink_to_fit();
  _openLengths.shrink_to_fit();
  _openText.shrink_to_fit();
  _blocks.shrink_to_fit();
  _words.shrink_to_fit();
  _text.shrink_to_fit();
  std::sort(_hashed.begin(), _hashed.end());
}

void PackedEntries::DropHashes() {
  // Not `= {}`, which would assign an empty list and keep the capacity.
  std::vector<Hashed>().swap(_hashed);
}

std::uint64_t PackedEntries::Bits(std::uint64_t at, unsigned width) const {
  // When no field needs bits there may be no word to read at all.
  if (width == 0) return 0;
  const std::size_t word = at / 64;
  const unsigned shift = at % 64;
  std::uint64_t v = _words[word] >> shift;
  if (shift + width > 64) v |= _words[word + 1] << (64 - shift);
  // Shifting by 64 is undefined, so a full-width value skips the mask.
  return width == 64 ? v : v & ((std::uint64_t{1} << width) - 1);
}

std::int64_t PackedEntries::FieldOf(const Block& block, std::size_t inBlock, Field field) const {
  std::uint64_t at = block.bits + std::uint64_t{block.EntryBits()} * inBlock;
  for (int f = 0; f < field; ++f) at += block.width[f];
  // Unsigned addition undoes Pack's subtraction, wrapping where needed: base -900 and distance 200
  // give -700.
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(block.base[field]) +
                                   Bits(at, block.width[field]));
}

PackedEntries::Order PackedEntries::At(std::size_t position) const {
  const Block& block = _blocks[position / kBlock];
  const std::size_t inBlock = position % kBlock;
  return {FieldOf(block, inBlock, kScore), FieldOf(block, inBlock, kReached),
          FieldOf(block, inBlock, kCommit)};
}

void PackedEntries::AppendText(const Block& block, std::string_view stored, std::string& out) {
  if (!block.hex) {
    out += stored;
    return;
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  for (char byte : stored) {
    // A plain char may be signed, and a byte such as 0xf3 would then give a negative index.
    const auto bits = static_cast<unsigned char>(byte);
    out += kDigits[bits >> 4];
    out += kDigits[bits & 15];
  }
}

std::string PackedEntries::DeviceOf(std::size_t position) const {
  const Block& block = _blocks[position / kBlock];
  const std::size_t inBlock = position % kBlock;
  const auto shortest = static_cast<std::size_t>(block.base[kLength]);
  const unsigned width = block.width[kLength];
  std::size_t length = shortest;
  std::size_t text = block.text;
  // Devices of one length (ids of one format) take no bits for it: the offset is a product.
  if (width == 0) {
    // For 16-digit hex ids, the entry at index 3 starts 8 * 3 = 24 bytes into the block's text.
    text += (block.hex ? shortest / 2 : shortest) * inBlock;
  } else {
    const std::uint32_t entryBits = block.EntryBits();
    std::uint64_t at = block.bits + block.width[kScore] + block.width[kReached] + block.width[kCommit];
    // Offsets are not stored, so the lengths of the entries before this one are summed; the cost
    // is bounded by the block size.
    for (std::size_t i = 0; i < inBlock; ++i, at += entryBits) {
      const std::size_t n = shortest + Bits(at, width);
      text += block.hex ? n / 2 : n;
    }
    length = shortest + Bits(at, width);
  }
  std::string device;
  device.reserve(length);
  AppendText(block, std::string_view(_text).substr(text, block.hex ? length / 2 : length), device);
  return device;
}

// Position of the first entry not ranked above `order`, or _count when all are above it. Comparing
// block starts first narrows the search to one block.
std::size_t PackedEntries::LowerBound(const Order& order) const {
  // The first block that starts at or after `order`; the answer lies in the block before it.
  std::size_t low = 0;
  std::size_t high = _blocks.size();
  while (low < high) {
    const std::size_t mid = low + (high - low) / 2;
    if (At(mid * kBlock) < order) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  if (low == 0) return 0;
  std::size_t first = (low - 1) * kBlock;
  // When the whole block ranks above `order`, the search ends here, on the next block's first
  // entry or on _count.
  std::size_t last = std::min(_count, low * kBlock);
  while (first < last) {
    const std::size_t mid = first + (last - first) / 2;
    if (At(mid) < order) {
      first = mid + 1;
    } else {
      last = mid;
    }
  }
  return first;
}

}  // namespace vorna::server
