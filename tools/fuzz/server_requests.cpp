// The leaderboard server's request path without the HTTP library: form decoding, request validation and
// the SQLite storage behind the handlers, with a small model of the boards as the oracle.
//
// The input is a session of lines, run against an empty database:
//   C<form body>   a score submission, as POST /CommitRecord would carry it
//   Q<form body>   a ranking query, as POST /QueryRecord would carry it
//   T<digits>      sets the wall clock (milliseconds since the epoch) for the lines after it
// Every line, whatever its kind, also goes through the form decoder on its own.
#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "FormParser.h"
#include "FuzzCheck.h"
#include "FuzzTempDir.h"
#include "RankBoard.h"
#include "RequestValidator.h"
#include "SqliteStorage.h"
#include "common/NicknameRule.h"

namespace {

namespace vs = vorna::server;

// 2025-01-15 12:00 UTC, a Wednesday; the latest clock accepted is the end of the year 9999.
constexpr std::int64_t kStartClock = 1'736'942'400'000;
constexpr std::int64_t kLatestClock = 253'402'300'799'999;

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Every '%' starts two hex digits; a '&' or '=' can never be one, so the whole body can be checked at once.
bool EscapesAreWhole(std::string_view body) {
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '%') continue;
    if (i + 2 >= body.size() || !IsHex(body[i + 1]) || !IsHex(body[i + 2])) return false;
  }
  return true;
}

struct PairShape {
  std::size_t pairs = 0;
  bool nameMissing = false;
};

PairShape ShapeOf(std::string_view body) {
  PairShape shape;
  std::size_t start = 0;
  while (start <= body.size()) {
    std::size_t end = body.find('&', start);
    if (end == std::string_view::npos) end = body.size();
    if (end > start) {
      ++shape.pairs;
      if (body[start] == '=') shape.nameMissing = true;
    }
    start = end + 1;
  }
  return shape;
}

std::string Encode(std::string_view text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kDigits[c >> 4]);
      out.push_back(kDigits[c & 0xF]);
    }
  }
  return out;
}

// A body is refused exactly when an escape is broken or a field has no name; a body taken gives one
// field per non-empty pair, and encoding those fields afresh must decode to the same fields.
void CheckFormDecoding(std::string_view body) {
  const auto parsed = vs::FormParser::Parse(body);
  const PairShape shape = ShapeOf(body);
  const bool acceptable = EscapesAreWhole(body) && !shape.nameMissing;
  const auto* fields = std::get_if<std::vector<vs::FormField>>(&parsed);
  FUZZ_CHECK((fields != nullptr) == acceptable);
  if (fields == nullptr) {
    FUZZ_CHECK(!std::get<vs::ValidationError>(parsed).message.empty());
    return;
  }
  FUZZ_CHECK(fields->size() == shape.pairs);
  std::string again;
  for (const auto& field : *fields) {
    FUZZ_CHECK(!field.name.empty());
    if (!again.empty()) again.push_back('&');
    again += Encode(field.name) + "=" + Encode(field.value);
  }
  const auto reparsed = vs::FormParser::Parse(again);
  const auto* same = std::get_if<std::vector<vs::FormField>>(&reparsed);
  FUZZ_CHECK(same != nullptr && same->size() == fields->size());
  for (std::size_t i = 0; i < fields->size(); ++i) {
    FUZZ_CHECK((*same)[i].name == (*fields)[i].name && (*same)[i].value == (*fields)[i].value);
  }
}

// Period starts worked out with the calendar types, independently of the server's own arithmetic.
std::int64_t ModelPeriodStart(vs::RankBoard board, std::int64_t nowMs) {
  using namespace std::chrono;
  const sys_days day = floor<days>(sys_time<milliseconds>(milliseconds(nowMs)));
  switch (board) {
    case vs::RankBoard::Total:
      return 0;
    case vs::RankBoard::Daily:
      return duration_cast<milliseconds>(day.time_since_epoch()).count();
    case vs::RankBoard::Weekly: {
      const sys_days monday = day - (weekday(day) - Monday);
      return duration_cast<milliseconds>(monday.time_since_epoch()).count();
    }
  }
  return 0;
}

struct ModelEntry {
  std::string name;
  std::int64_t score = 0;
  std::int64_t firstReached = 0;
  std::int64_t order = 0;  // the commit that set it, counted from 1
};

// One best entry per device on every board of every period; a higher score replaces, an equal one not.
class BoardModel {
 public:
  std::int64_t Commit(const vs::CommitRequest& commit, std::int64_t nowMs) {
    ++_commits;
    for (vs::RankBoard board : vs::kAllBoards) {
      auto& entries = _boards[{commit.gameType, board, ModelPeriodStart(board, nowMs)}];
      const auto it = entries.find(commit.deviceId);
      if (it == entries.end() || commit.score > it->second.score)
        entries[commit.deviceId] = {commit.playerName, commit.score, nowMs, _commits};
    }
    const auto& total = _boards[{commit.gameType, vs::RankBoard::Total, 0}];
    return RankOf(total, total.at(commit.deviceId).score);
  }

  std::vector<vs::RankRow> Query(const vs::QueryRequest& query, std::int64_t nowMs) const {
    const auto it = _boards.find({query.gameType, query.board, ModelPeriodStart(query.board, nowMs)});
    if (it == _boards.end()) return {};
    std::vector<const ModelEntry*> order;
    for (const auto& [device, entry] : it->second) order.push_back(&entry);
    std::sort(order.begin(), order.end(), [](const ModelEntry* a, const ModelEntry* b) {
      return std::tie(b->score, a->firstReached, a->order) < std::tie(a->score, b->firstReached, b->order);
    });
    std::vector<vs::RankRow> rows;
    for (std::int64_t i = query.startIndex - 1;
         i < static_cast<std::int64_t>(order.size()) && static_cast<int>(rows.size()) < query.count; ++i) {
      rows.push_back({RankOf(it->second, order[i]->score), order[i]->name, order[i]->score});
    }
    return rows;
  }

 private:
  using Board = std::map<std::string, ModelEntry>;

  static std::int64_t RankOf(const Board& board, std::int64_t score) {
    std::int64_t higher = 0;
    for (const auto& [device, entry] : board) higher += entry.score > score ? 1 : 0;
    return higher + 1;
  }

  std::map<std::tuple<std::string, vs::RankBoard, std::int64_t>, Board> _boards;
  std::int64_t _commits = 0;
};

// The server's own configuration (a file in WAL mode), made once per process: opening a database costs
// far more than a whole session. A second connection empties it before every input, so each input
// still starts from nothing and a crash replays on its own.
class SessionDatabase {
 public:
  SessionDatabase() : _dir("vorna-fuzz-db") {
    _file = (_dir.path() / "leaderboard.db").string();
    _storage = std::make_unique<vs::SqliteStorage>(_file);
    FUZZ_CHECK(sqlite3_open_v2(_file.c_str(), &_cleaner, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK);
  }
  ~SessionDatabase() {
    sqlite3_close(_cleaner);
    _storage.reset();
  }
  SessionDatabase(const SessionDatabase&) = delete;
  SessionDatabase& operator=(const SessionDatabase&) = delete;

  vs::SqliteStorage& Empty() {
    FUZZ_CHECK(sqlite3_exec(_cleaner, "DELETE FROM best_scores; DELETE FROM score_history;", nullptr, nullptr,
                            nullptr) == SQLITE_OK);
    // The storage's rank index only ever learns what the store adds; emptied underneath, it starts over.
    _storage = std::make_unique<vs::SqliteStorage>(_file);
    return *_storage;
  }

 private:
  vorna::fuzz::FuzzTempDir _dir;  // first member: it outlives the database in it
  std::string _file;
  std::unique_ptr<vs::SqliteStorage> _storage;
  sqlite3* _cleaner = nullptr;
};

const vs::RequestValidator& Validator() {
  static const vs::RequestValidator validator({"Vornaline", "Practice"});
  return validator;
}

void CheckRefusal(const vs::ValidationError& error) {
  FUZZ_CHECK(!error.field.empty());
  FUZZ_CHECK(!error.message.empty());
}

void RunCommit(std::string_view body, std::int64_t nowMs, vs::SqliteStorage& storage, BoardModel& model) {
  const auto parsed = Validator().ParseCommit(body);
  if (const auto* error = std::get_if<vs::ValidationError>(&parsed)) return CheckRefusal(*error);
  const auto& commit = std::get<vs::CommitRequest>(parsed);
  FUZZ_CHECK(body.size() <= vs::RequestValidator::kMaxBodyBytes);
  FUZZ_CHECK(commit.gameType == "Vornaline" || commit.gameType == "Practice");
  FUZZ_CHECK(vs::RequestValidator::IsValidDeviceId(commit.deviceId));
  FUZZ_CHECK(vorna::NicknameRule::IsValid(commit.playerName));
  FUZZ_CHECK(commit.score >= 0 && commit.score <= std::numeric_limits<std::int32_t>::max());
  const std::int64_t rank = storage.Commit(commit, nowMs);
  FUZZ_CHECK(rank == model.Commit(commit, nowMs));
}

void RunQuery(std::string_view body, std::int64_t nowMs, vs::SqliteStorage& storage,
              const BoardModel& model) {
  const auto parsed = Validator().ParseQuery(body);
  if (const auto* error = std::get_if<vs::ValidationError>(&parsed)) return CheckRefusal(*error);
  const auto& query = std::get<vs::QueryRequest>(parsed);
  FUZZ_CHECK(query.startIndex >= 1 && query.startIndex <= std::numeric_limits<std::int32_t>::max());
  FUZZ_CHECK(query.count >= 1 && query.count <= vs::RequestValidator::kMaxQueryCount);
  const auto rows = storage.Query(query.gameType, query.board, nowMs, query.startIndex, query.count);
  const auto expected = model.Query(query, nowMs);
  FUZZ_CHECK(rows.size() == expected.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    FUZZ_CHECK(rows[i].rank == expected[i].rank);
    FUZZ_CHECK(rows[i].playerName == expected[i].playerName);
    FUZZ_CHECK(rows[i].score == expected[i].score);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  static SessionDatabase database;
  vs::SqliteStorage& storage = database.Empty();
  BoardModel model;
  std::int64_t now = kStartClock;

  std::size_t start = 0;
  while (start < input.size()) {
    std::size_t end = input.find('\n', start);
    if (end == std::string_view::npos) end = input.size();
    const std::string_view line = input.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    const std::string_view rest = line.substr(1);
    CheckFormDecoding(rest);
    switch (line.front()) {
      case 'C':
        RunCommit(rest, now, storage, model);
        break;
      case 'Q':
        RunQuery(rest, now, storage, model);
        break;
      case 'T': {
        std::int64_t clock = 0;
        const auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), clock);
        if (ec == std::errc{} && ptr == rest.data() + rest.size() && clock >= 0 && clock <= kLatestClock)
          now = clock;
        break;
      }
      default:
        break;
    }
  }
  return 0;
}
