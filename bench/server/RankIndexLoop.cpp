// The embedded rank index alone, without HTTP or a database: a board of N entries (devices in the
// game's form) loaded in four runs, then what a commit asks of it (one changed entry applied, its rank
// counted; half of them new devices, half raised ones) and pages of 100 anywhere in the board. Prints
// microseconds per operation; bench/server/run measures the server around it.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <tuple>

#include "MemoryRankIndex.h"

using namespace vorna::server;

int main(int argc, char** argv) {
  const int entries = argc > 1 ? std::stoi(argv[1]) : 1'000'000;
  const int commits = argc > 2 ? std::stoi(argv[2]) : 200'000;
  const int pages = 20'000;
  const BoardKey key{"Vornaline", RankBoard::Total, 0};
  std::mt19937_64 rng(5);
  std::vector<BestRow> rows;
  rows.reserve(static_cast<std::size_t>(entries));
  for (int i = 0; i < entries; ++i) {
    rows.push_back(
        {key, fmt::format("5eed{0:028x}", i + 1), static_cast<std::int64_t>(rng() % 2'000'001), 1000, i + 1});
  }
  std::sort(rows.begin(), rows.end(), [](const BestRow& a, const BestRow& b) {
    return std::tuple(-a.score, a.firstReached, a.commitId) <
           std::tuple(-b.score, b.firstReached, b.commitId);
  });
  MemoryRankIndex index;
  index.Reset(entries);
  const auto loadStarted = std::chrono::steady_clock::now();
  const auto load = index.StartLoad(key, 4);
  for (std::size_t run = 0; run < 4; ++run) {
    for (std::size_t i = rows.size() * run / 4; i < rows.size() * (run + 1) / 4; ++i)
      load->Add(run, {rows[i].deviceId, rows[i].score, rows[i].firstReached, rows[i].commitId});
    load->EndRun(run);
  }
  load->Finish({});
  const auto loaded = std::chrono::steady_clock::now();

  std::int64_t commit = entries;
  std::vector<StoreChanges> changes;
  changes.reserve(static_cast<std::size_t>(commits));
  for (int i = 0; i < commits; ++i) {
    const std::string device = i % 2 ? fmt::format("{0:032x}", rng()) : rows[rng() % rows.size()].deviceId;
    ++commit;
    changes.push_back(
        {{BestRow{key, device, static_cast<std::int64_t>(rng() % 2'100'000), 2000, commit}}, commit});
  }
  // Printed, so that the work is not optimised away.
  std::int64_t checksum = 0;
  const auto applyStarted = std::chrono::steady_clock::now();
  for (const StoreChanges& change : changes) {
    index.Apply(change);
    checksum += index.CountsAbove({{key, change.rows[0].score}})[0];
  }
  const auto applied = std::chrono::steady_clock::now();
  for (int i = 0; i < pages; ++i) {
    checksum += static_cast<std::int64_t>(
        index.Page(key, 1 + static_cast<std::int64_t>(rng() % rows.size()), 100).entries.size());
  }
  const auto paged = std::chrono::steady_clock::now();
  const auto us = [](auto from, auto to) {
    return std::chrono::duration<double, std::micro>(to - from).count();
  };
  std::printf(
      "%d entries loaded in %.0f ms; a commit's apply and rank %.2f us; a page of 100 %.2f us (checksum "
      "%lld)\n",
      entries, us(loadStarted, loaded) / 1000, us(applyStarted, applied) / commits,
      us(applied, paged) / pages, static_cast<long long>(checksum));
}
