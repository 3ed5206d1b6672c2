#include "RedisRankIndex.h"

#include <fmt/format.h>
#include <hiredis/hiredis.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <map>
#include <memory>
#include <unordered_map>

#include "StorageError.h"

namespace vorna::server {

namespace {

// Rows per script run: keeps a whole-board load from blocking Redis for long at a time.
constexpr std::size_t kRowsPerScript = 2000;

// ARGV: key prefix, the new position or "", then per board: its name, "1" to mark it loaded, the end of its
// period (Unix milliseconds) or "" for a board without one, the number of rows, and per row: device, score,
// member (each device at most once per board). A day's or a week's board is asked for only while its period
// lasts; its keys stay an hour past the end (for a server whose clock is behind) and then leave Redis on
// their own. A board still written or loaded later than that (a clock far behind, a test's fixed dates)
// keeps an hour from then, so it is never expired while in use; gone, it is loaded again from the database.
// A device's member is replaced only by a higher score (the store only ever raises an entry). Per board the
// script makes the same few calls whatever the number of rows: one HMGET for the devices' members, one
// ZMSCORE for the scores of those that have one, one ZREM for the members being replaced, one ZADD and one
// HSET for the new ones. The position is set last: should a board fail, the script
// stops before it, and Redis never holds a position without the rows below it.
constexpr const char* kMergeScript = R"lua(
local p = ARGV[1]
local now
local at = 3
while at <= #ARGV do
  local z = p .. 'b:' .. ARGV[at]
  local d = z .. ':d'
  local mark, periodEnd, n = ARGV[at + 1], ARGV[at + 2], tonumber(ARGV[at + 3])
  local first = at + 4
  at = first + 3 * n
  local devices = {}
  for i = first, at - 1, 3 do devices[#devices + 1] = ARGV[i] end
  local zadd, hset, gone = {}, {}, {}
  if #devices > 0 then
    local olds = redis.call('HMGET', d, unpack(devices))
    local present = {}
    for k = 1, #devices do
      if olds[k] then present[#present + 1] = olds[k] end
    end
    local oldScores = {}
    if #present > 0 then
      local found = redis.call('ZMSCORE', z, unpack(present))
      for j = 1, #present do oldScores[present[j]] = found[j] end
    end
    for k = 1, #devices do
      local i = first + (k - 1) * 3
      local put = true
      local oldScore = olds[k] and oldScores[olds[k]]
      if oldScore then
        if tonumber(ARGV[i + 1]) <= tonumber(oldScore) then
          put = false
        else
          gone[#gone + 1] = olds[k]
        end
      end
      if put then
        zadd[#zadd + 1] = ARGV[i + 1]
        zadd[#zadd + 1] = ARGV[i + 2]
        hset[#hset + 1] = devices[k]
        hset[#hset + 1] = ARGV[i + 2]
      end
    end
  end
  if #gone > 0 then redis.call('ZREM', z, unpack(gone)) end
  if #zadd > 0 then
    redis.call('ZADD', z, unpack(zadd))
    redis.call('HSET', d, unpack(hset))
  end
  if mark == '1' then redis.call('SET', z .. ':loaded', '1') end
  if periodEnd ~= '' and (#zadd > 0 or mark == '1') then
    local keep = 3600000
    if not now then
      local t = redis.call('TIME')
      now = tonumber(t[1]) * 1000 + math.floor(tonumber(t[2]) / 1000)
    end
    local expireAt = string.format('%d', math.max(tonumber(periodEnd), now) + keep)
    for _, key in ipairs({z, d, z .. ':loaded'}) do redis.call('PEXPIREAT', key, expireAt) end
  end
end
if ARGV[2] ~= '' then
  local current = tonumber(redis.call('GET', p .. 'position') or '-1')
  if tonumber(ARGV[2]) > current then redis.call('SET', p .. 'position', ARGV[2]) end
end
return 1
)lua";

// A page and the count of scores above its first entry, from one state of the set.
constexpr const char* kPageScript = R"lua(
local r = redis.call('ZREVRANGE', KEYS[1], ARGV[1], ARGV[2], 'WITHSCORES')
local above = 0
if #r > 0 then above = redis.call('ZCOUNT', KEYS[1], '(' .. r[2], '+inf') end
return {r, above}
)lua";

// Order-preserving: signed values as unsigned, inverted so that Redis's reverse order of equal scores
// (members descending) puts the earlier entry first.
std::string Hex(std::int64_t value) {
  const std::uint64_t biased = static_cast<std::uint64_t>(value) ^ (std::uint64_t{1} << 63);
  return fmt::format("{0:016x}", ~biased);
}

std::int64_t Unhex(std::string_view text) {
  std::uint64_t inverted = 0;
  std::from_chars(text.data(), text.data() + text.size(), inverted, 16);
  return static_cast<std::int64_t>(~inverted ^ (std::uint64_t{1} << 63));
}

std::string Member(const BestRow& row) {
  return Hex(row.firstReached) + Hex(row.commitId);
}

std::string PeriodEnd(const BoardKey& key) {
  constexpr std::int64_t kDayMs = 86'400'000;
  switch (key.board) {
    case RankBoard::Total:
      break;
    case RankBoard::Weekly:
      return std::to_string(key.periodStart + 7 * kDayMs);
    case RankBoard::Daily:
      return std::to_string(key.periodStart + kDayMs);
  }
  return "";
}

std::int64_t ToInt(std::string_view text) {
  std::int64_t value = 0;
  // Scores come back as Redis's text of a double; ours are whole numbers well inside its exact range.
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

}  // namespace

class RedisRankIndex::Reply {
 public:
  explicit Reply(redisReply* reply) : _reply(reply, &freeReplyObject) {}
  const redisReply* operator->() const { return _reply.get(); }
  const redisReply* get() const { return _reply.get(); }

 private:
  std::unique_ptr<redisReply, decltype(&freeReplyObject)> _reply;
};

bool RedisRankIndex::ParseAddress(const std::string& address, std::string& host, int& port) {
  constexpr std::string_view kScheme = "redis://";
  if (address.rfind(kScheme, 0) != 0) return false;
  std::string rest = address.substr(kScheme.size());
  if (!rest.empty() && rest.back() == '/') rest.pop_back();
  const std::size_t colon = rest.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  const std::string portText = rest.substr(colon + 1);
  int value = 0;
  const auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), value);
  if (ec != std::errc{} || end != portText.data() + portText.size() || value < 1 || value > 65535)
    return false;
  host = rest.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host.empty() || host.find_first_of("/@?#") != std::string::npos) return false;
  port = value;
  return true;
}

RedisRankIndex::RedisRankIndex(const std::string& address, const std::string& storeIdentity)
    : _prefix("vorna:" + storeIdentity + ":") {
  if (!ParseAddress(address, _host, _port))
    throw StorageError("rank index address must be redis://HOST:PORT");
}

RedisRankIndex::~RedisRankIndex() {
  for (redisContext* context : _idle) redisFree(context);
}

RedisRankIndex::Reply RedisRankIndex::Command(const std::vector<std::string>& args) {
  std::vector<Reply> replies = Pipeline({args});
  return std::move(replies.front());
}

std::vector<RedisRankIndex::Reply> RedisRankIndex::Pipeline(
    const std::vector<std::vector<std::string>>& commands) {
  // A pooled connection may have been closed since it was last used (Redis restarted, or let it go): a
  // request that finds it so sends again once on a new one. Every command here may run twice: the merges
  // keep the better entry and the position only rises.
  for (int attempt = 0;; ++attempt) {
    redisContext* context = nullptr;
    if (attempt == 0) {
      std::lock_guard lock(_mutex);
      if (!_idle.empty()) {
        context = _idle.back();
        _idle.pop_back();
      }
    }
    const bool pooled = context != nullptr;
    if (!context) {
      const timeval timeout{5, 0};
      context = redisConnectWithTimeout(_host.c_str(), _port, timeout);
      if (!context || context->err) {
        const std::string message = context ? context->errstr : "out of memory";
        if (context) redisFree(context);
        throw StorageError(fmt::format("cannot reach the rank index: {0}", message));
      }
      redisSetTimeout(context, timeout);
    }
    for (const auto& args : commands) {
      std::vector<const char*> argv;
      std::vector<std::size_t> lengths;
      for (const auto& arg : args) {
        argv.push_back(arg.data());
        lengths.push_back(arg.size());
      }
      if (redisAppendCommandArgv(context, static_cast<int>(args.size()), argv.data(), lengths.data()) !=
          REDIS_OK) {
        redisFree(context);
        throw StorageError("rank index command could not be queued");
      }
    }
    std::vector<Reply> replies;
    replies.reserve(commands.size());
    std::string broken;
    int brokenKind = 0;
    int brokenErrno = 0;
    for (std::size_t i = 0; i < commands.size(); ++i) {
      void* raw = nullptr;
      if (redisGetReply(context, &raw) != REDIS_OK || !raw) {
        brokenErrno = errno;
        broken = context->errstr;
        brokenKind = context->err;
        break;
      }
      replies.emplace_back(static_cast<redisReply*>(raw));
    }
    if (!broken.empty() || brokenKind != 0) {
      redisFree(context);
      // Closed under us (end of file, or a reset on write): a fresh connection is worth one more try. A
      // timeout is not: the next one would wait as long.
      const bool closed =
          brokenKind == REDIS_ERR_EOF || (brokenKind == REDIS_ERR_IO && brokenErrno != EAGAIN);
      if (pooled && closed) continue;
      throw StorageError(fmt::format("rank index connection failed: {0}", broken));
    }
    // Back to the pool: a reply error leaves the connection usable, once every reply has been read.
    {
      std::lock_guard lock(_mutex);
      _idle.push_back(context);
    }
    for (const Reply& reply : replies) {
      if (reply->type == REDIS_REPLY_ERROR) {
        throw StorageError(
            fmt::format("rank index refused a command: {0}", std::string(reply->str, reply->len)));
      }
    }
    return replies;
  }
}

std::string RedisRankIndex::BoardName(const BoardKey& key) const {
  return fmt::format("{0}:{1}:{2}", RankBoardName(key.board), key.periodStart, key.gameType);
}

std::optional<std::int64_t> RedisRankIndex::Position() {
  Reply reply = Command({"GET", _prefix + "position"});
  if (reply->type != REDIS_REPLY_STRING) return std::nullopt;
  return ToInt({reply->str, reply->len});
}

void RedisRankIndex::Reset(std::int64_t position) {
  // NX: when several servers find the index empty at once, the first one's position stands; boards
  // load themselves whole either way.
  Command({"SET", _prefix + "position", std::to_string(position), "NX"});
}

std::vector<std::vector<std::string>> RedisRankIndex::MergeScripts(const std::vector<BoardRows>& boards,
                                                                   const std::string& position) const {
  std::vector<std::vector<std::string>> scripts;
  std::vector<std::string> args;
  std::size_t rowsInScript = 0;
  const auto start = [&] {
    args = {"EVAL", kMergeScript, "0", _prefix, ""};
    rowsInScript = 0;
  };
  start();
  for (const BoardRows& board : boards) {
    // A device's best row only: the script reads the old members once for all the rows it is given.
    std::unordered_map<std::string_view, std::size_t> slot;
    std::vector<const BestRow*> best;
    best.reserve(board.rows.size());
    for (const BestRow* row : board.rows) {
      const auto [it, fresh] = slot.try_emplace(row->deviceId, best.size());
      if (fresh) {
        best.push_back(row);
      } else if (row->score > best[it->second]->score) {
        best[it->second] = row;
      }
    }
    std::size_t next = 0;
    do {
      if (rowsInScript == kRowsPerScript) {
        scripts.push_back(std::move(args));
        start();
      }
      const std::size_t end = std::min(best.size(), next + (kRowsPerScript - rowsInScript));
      // A board split over several runs is marked loaded by the run with its last rows.
      const bool last = end == best.size();
      args.push_back(board.name);
      args.push_back(last && board.markLoaded ? "1" : "");
      args.push_back(board.periodEnd);
      args.push_back(std::to_string(end - next));
      for (std::size_t i = next; i < end; ++i) {
        args.push_back(best[i]->deviceId);
        args.push_back(std::to_string(best[i]->score));
        args.push_back(Member(*best[i]));
      }
      rowsInScript += end - next;
      next = end;
    } while (next < best.size());
  }
  args[4] = position;
  scripts.push_back(std::move(args));
  return scripts;
}

void RedisRankIndex::Merge(const std::vector<BoardRows>& boards, const std::string& position) {
  // One run after another: a run that fails stops the rest, so the position never passes rows that did
  // not go in.
  for (const auto& script : MergeScripts(boards, position)) Command(script);
}

std::vector<RedisRankIndex::BoardRows> RedisRankIndex::ByBoard(const StoreChanges& changes) const {
  std::map<std::string, std::vector<const BestRow*>> byBoard;
  for (const BestRow& row : changes.rows) byBoard[BoardName(row.key)].push_back(&row);
  std::vector<BoardRows> boards;
  boards.reserve(byBoard.size());
  for (auto& [name, rows] : byBoard)
    boards.push_back({name, PeriodEnd(rows.front()->key), false, std::move(rows)});
  return boards;
}

void RedisRankIndex::Apply(const StoreChanges& changes) {
  // Every board's rows and the position in one script run (a batch's changes: one round trip); a large
  // catch-up takes several, the position going with the last.
  Merge(ByBoard(changes), std::to_string(changes.position));
}

std::vector<std::int64_t> RedisRankIndex::ApplyAndCount(
    const StoreChanges& changes, const std::vector<std::pair<BoardKey, std::int64_t>>& asked) {
  std::vector<std::vector<std::string>> commands = MergeScripts(ByBoard(changes), std::to_string(changes.position));
  // Several runs go one after another (see Merge); a write's changes fit in one, and its counts are
  // sent behind it on the same connection, which Redis answers in order: one round trip.
  if (commands.size() > 1) {
    Merge(ByBoard(changes), std::to_string(changes.position));
    return CountsAbove(asked);
  }
  for (const auto& [key, score] : asked) commands.push_back(CountCommand(key, score));
  const std::vector<Reply> replies = Pipeline(commands);
  std::vector<std::int64_t> counts;
  counts.reserve(asked.size());
  for (std::size_t i = 1; i < replies.size(); ++i)
    counts.push_back(replies[i]->type == REDIS_REPLY_INTEGER ? replies[i]->integer : 0);
  return counts;
}

bool RedisRankIndex::IsLoaded(const BoardKey& key) {
  Reply reply = Command({"EXISTS", _prefix + "b:" + BoardName(key) + ":loaded"});
  return reply->type == REDIS_REPLY_INTEGER && reply->integer == 1;
}

void RedisRankIndex::Load(const BoardKey& key, const std::vector<BestRow>& rows) {
  std::vector<const BestRow*> pointers;
  pointers.reserve(rows.size());
  for (const BestRow& row : rows) pointers.push_back(&row);
  Merge({{BoardName(key), PeriodEnd(key), true, std::move(pointers)}}, "");
}

std::vector<std::string> RedisRankIndex::CountCommand(const BoardKey& key, std::int64_t score) const {
  return {"ZCOUNT", _prefix + "b:" + BoardName(key), fmt::format("({0}", score), "+inf"};
}

std::int64_t RedisRankIndex::CountAbove(const BoardKey& key, std::int64_t score) {
  Reply reply = Command(CountCommand(key, score));
  return reply->type == REDIS_REPLY_INTEGER ? reply->integer : 0;
}

std::vector<std::int64_t> RedisRankIndex::CountsAbove(
    const std::vector<std::pair<BoardKey, std::int64_t>>& asked) {
  std::vector<std::vector<std::string>> commands;
  commands.reserve(asked.size());
  for (const auto& [key, score] : asked) commands.push_back(CountCommand(key, score));
  std::vector<std::int64_t> counts;
  counts.reserve(asked.size());
  if (commands.empty()) return counts;
  for (const Reply& reply : Pipeline(commands)) {
    counts.push_back(reply->type == REDIS_REPLY_INTEGER ? reply->integer : 0);
  }
  return counts;
}

IndexedPage RedisRankIndex::Page(const BoardKey& key, std::int64_t start, int count) {
  IndexedPage page;
  if (start < 1 || count <= 0) return page;
  Reply reply = Command({"EVAL", kPageScript, "1", _prefix + "b:" + BoardName(key), std::to_string(start - 1),
                         std::to_string(start - 1 + count - 1)});
  if (reply->type != REDIS_REPLY_ARRAY || reply->elements != 2)
    throw StorageError("rank index page malformed");
  const redisReply* range = reply->element[0];
  for (std::size_t i = 0; i + 1 < range->elements; i += 2) {
    const std::string_view member(range->element[i]->str, range->element[i]->len);
    if (member.size() != 32) throw StorageError("rank index member malformed");
    page.entries.push_back(
        {ToInt({range->element[i + 1]->str, range->element[i + 1]->len}), Unhex(member.substr(16))});
  }
  if (!page.entries.empty()) page.firstRank = reply->element[1]->integer + 1;
  return page;
}

}  // namespace vorna::server
