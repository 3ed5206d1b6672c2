/*
 * Drains the feed into one batch, copying each commit, and calls Write once.
 */
#include "ScoreStore.h"

namespace vorna::server {

WriteOutcome ScoreStore::WriteFed(CommitFeed& feed, std::int64_t since) {
  std::vector<StampedCommit> batch;
  while (const StampedCommit* commit = feed.Next()) batch.push_back(*commit);
  return Write(batch, since);
}

}  // namespace vorna::server
