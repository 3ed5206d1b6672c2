/*
 * Checks form bodies in two stages. CollectFields first settles the shape of the form: its size,
 * its syntax and exactly the expected set of names. ParseQuery or ParseCommit then checks the
 * values one at a time in a fixed order and copies them into the request. The first failure ends
 * the work and is returned as a ValidationError, so a body with several faults reports just one.
 * The only state is the list of games, which is not changed after construction.
 */
#include "RequestValidator.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <map>
#include <optional>

#include "FormParser.h"
#include "common/NicknameRule.h"

namespace vorna::server {

namespace {

constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// Plain decimal digits only: no sign, no spaces, no exponent.
std::optional<std::int64_t> ParseDecimal(std::string_view text, std::int64_t min, std::int64_t max) {
  // from_chars would accept a leading minus, so this check is what refuses "-5". Leading zeros
  // pass: "007" gives 7.
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A run of digits too long for 64 bits sets ec and is refused here, before the range check could
  // see a meaningless value.
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  if (value < min || value > max) return std::nullopt;
  return value;
}

// Collects the fields of a form into a map keyed by name, refusing duplicates and names not in
// `expected`, and reporting the first expected name that is missing.
template <std::size_t N>
std::variant<std::map<std::string, std::string, std::less<>>, ValidationError> CollectFields(
    std::string_view body, const std::array<std::string_view, N>& expected) {
  // Checked before parsing, so an oversized body costs no parsing work; exactly kMaxBodyBytes is
  // still accepted.
  if (body.size() > RequestValidator::kMaxBodyBytes) return ValidationError{"body", "body too large"};
  auto parsed = FormParser::Parse(body);
  if (auto* error = std::get_if<ValidationError>(&parsed)) return *error;
  std::map<std::string, std::string, std::less<>> fields;
  for (auto& field : std::get<std::vector<FormField>>(parsed)) {
    if (std::find(expected.begin(), expected.end(), field.name) == expected.end()) {
      return ValidationError{field.name, "unknown field"};
    }
    // emplace keeps the existing entry when the key is taken, so without this check a repeated
    // field would be dropped silently.
    if (fields.count(field.name) != 0) return ValidationError{field.name, "field given more than once"};
    fields.emplace(std::move(field.name), std::move(field.value));
  }
  // Runs after the whole form is read; with several names missing, the order of `expected` decides
  // which one is reported.
  for (std::string_view name : expected) {
    if (fields.find(name) == fields.end()) return ValidationError{std::string(name), "missing field"};
  }
  return fields;
}

}  // namespace

RequestValidator::RequestValidator(std::vector<std::string> games) : _games(std::move(games)) {}

// The match is exact and case-sensitive, and an empty list of games refuses every request.
bool RequestValidator::IsKnownGame(std::string_view game) const {
  return std::find(_games.begin(), _games.end(), game) != _games.end();
}

// Explicit ASCII ranges keep the result independent of the locale; an id of 64 characters passes
// and one of 65 does not.
bool RequestValidator::IsValidDeviceId(std::string_view id) {
  if (id.empty() || id.size() > kMaxDeviceIdLength) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
  });
}

std::variant<QueryRequest, ValidationError> RequestValidator::ParseQuery(std::string_view body) const {
  static constexpr std::array<std::string_view, 5> kFields = {"gameType", "deviceID", "rankType",
                                                              "queryStartIndex", "queryCount"};
  auto collected = CollectFields(body, kFields);
  if (auto* error = std::get_if<ValidationError>(&collected)) return *error;
  // Every name in kFields is present from here on, so the operator[] lookups below find an entry
  // and never insert an empty one.
  auto& fields = std::get<0>(collected);

  QueryRequest request;
  request.gameType = fields["gameType"];
  if (!IsKnownGame(request.gameType)) return ValidationError{"gameType", "unknown game"};
  request.deviceId = fields["deviceID"];
  if (!IsValidDeviceId(request.deviceId)) return ValidationError{"deviceID", "invalid device id"};
  const auto board = ParseRankBoard(fields["rankType"]);
  if (!board) return ValidationError{"rankType", "expected Total, Weekly or Daily"};
  request.board = *board;
  const auto start = ParseDecimal(fields["queryStartIndex"], 1, kInt32Max);
  if (!start) return ValidationError{"queryStartIndex", "expected an integer from 1 to 2147483647"};
  request.startIndex = *start;
  const auto count = ParseDecimal(fields["queryCount"], 1, kMaxQueryCount);
  if (!count) return ValidationError{"queryCount", "expected an integer from 1 to 100"};
  // The range check has already capped the count at kMaxQueryCount, so narrowing to int loses
  // nothing.
  request.count = static_cast<int>(*count);
  return request;
}

std::variant<CommitRequest, ValidationError> RequestValidator::ParseCommit(std::string_view body) const {
  static constexpr std::array<std::string_view, 4> kFields = {"gameType", "deviceID", "playerName",
                                                              "playerScore"};
  auto collected = CollectFields(body, kFields);
  if (auto* error = std::get_if<ValidationError>(&collected)) return *error;
  auto& fields = std::get<0>(collected);

  CommitRequest request;
  request.gameType = fields["gameType"];
  if (!IsKnownGame(request.gameType)) return ValidationError{"gameType", "unknown game"};
  request.deviceId = fields["deviceID"];
  if (!IsValidDeviceId(request.deviceId)) return ValidationError{"deviceID", "invalid device id"};
  request.playerName = fields["playerName"];
  if (!NicknameRule::IsValid(request.playerName)) return ValidationError{"playerName", "invalid nickname"};
  // Zero is a valid score, while a negative one fails on its sign before the range is looked at.
  const auto score = ParseDecimal(fields["playerScore"], 0, kInt32Max);
  if (!score) return ValidationError{"playerScore", "expected an integer from 0 to 2147483647"};
  request.score = *score;
  return request;
}

}  // namespace vorna::server
