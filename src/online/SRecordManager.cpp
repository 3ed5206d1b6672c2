/*
 * Sends the leaderboard's two requests as form posts and puts their replies on the event bus.
 * QueryRecord and CommitRecord each start a task whose form is built by a Logic method of its own;
 * both lead to PostFormLogic, which posts, waits and reports. The running tasks share two lists:
 * _queriesUnderWay stops a repeated query, and _arrivals makes replies report in the order they
 * ended. The addresses are put together at construction, and Awake decides whether they may be
 * used.
 */
#include "online/SRecordManager.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "online/OnlineServices.h"
#include "platform/device/DeviceIdSource.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/net/HttpRequest.h"

using vorna::Log;
using EVENT = SEventManager::EVENT;

namespace {

std::string BaseAddress() {
  OnlineServices* services = OnlineServices::Current();
  std::string base = services ? services->leaderboardUrl() : std::string(BuildSettings::leaderboardUrl);
  // "https://host:port/" and "https://host:port" name the same server.
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

}  // namespace

// The base is read once, here, so online services that start later do not change the addresses of
// this client.
SRecordManager::SRecordManager() {
  const std::string base = BaseAddress();
  commitURL = base + "/CommitRecord";
  queryURL = base + "/QueryRecord";
}

void SRecordManager::Awake() {
  if (_instance && _instance != this) {
    // A second client that came with a scene: the first one stays in charge.
    engine()->DestroyNow(gameObject());
    // The object has just been destroyed, so the rest of Awake must not run: it would put this
    // client in the first one's place.
    return;
  }
  _instance = this;
  engine()->DontDestroyOnLoad(gameObject());
  // An empty problem means the address can be used. Only queryURL is checked; commitURL has the
  // same base and differs just in its last part.
  const std::string problem = vorna::HttpTransport::UrlProblem(queryURL);
  if (!problem.empty()) {
    _addressUsable = false;
    Log::Error("SRecordManager -> leaderboard address refused, nothing will be sent: {0}", problem);
  }
}

void SRecordManager::OnDestroy() {
  if (_instance == this) _instance = nullptr;
}

void SRecordManager::QueryRecord(std::string rankType, std::int32_t queryStartIndex,
                                 std::int32_t queryCount) {
  // The key holds all three arguments, so "day 0 10" and "day 10 10" are different queries and may
  // run side by side.
  const std::string key = fmt::format("{0} {1} {2}", rankType, queryStartIndex, queryCount);
  if (std::find(_queriesUnderWay.begin(), _queriesUnderWay.end(), key) != _queriesUnderWay.end()) {
    Log::Debug("SRecordManager -> QueryRecord {0} is under way already; its reply answers this one too", key);
    return;
  }
  // Listed before the task starts, because the task takes the key off when it ends, even if it
  // ends without sending.
  _queriesUnderWay.push_back(key);
  StartTask(QueryRecordLogic(std::move(rankType), queryStartIndex, queryCount));
}

void SRecordManager::CommitRecord(std::string playerNickName, std::int32_t playerScore) {
  StartTask(CommitRecordLogic(std::move(playerNickName), playerScore));
}

std::string SRecordManager::DeviceId() const {
  OnlineServices* services = OnlineServices::Current();
  return services ? services->deviceId().DeviceId() : std::string();
}

vorna::FrameTask SRecordManager::QueryRecordLogic(std::string rankType, std::int32_t queryStartIndex,
                                                  std::int32_t queryCount) {
  vorna::FormFields form{
      {"gameType", gameType},
      {"deviceID", DeviceId()},
      {"rankType", std::move(rankType)},
      {"queryStartIndex", std::to_string(queryStartIndex)},
      {"queryCount", std::to_string(queryCount)},
  };
  // rankType was moved into the form, so its text is read back from there: entry 2, after gameType
  // and deviceID. The key must equal the one QueryRecord listed, or it would stay on the list and
  // later repeats of the query would be dropped.
  std::string key = fmt::format("{0} {1} {2}", form[2].second, queryStartIndex, queryCount);
  return PostFormLogic("QueryRecord", queryURL, std::move(form), EVENT::HTTP_QUERY_RECORD_RESPOND,
                       std::move(key));
}

vorna::FrameTask SRecordManager::CommitRecordLogic(std::string playerNickName, std::int32_t playerScore) {
  vorna::FormFields form{
      {"gameType", gameType},
      {"deviceID", DeviceId()},
      {"playerName", std::move(playerNickName)},
      {"playerScore", std::to_string(playerScore)},
  };
  // The empty key keeps a submission off the list, so the same score committed twice makes two
  // requests.
  return PostFormLogic("CommitRecord", commitURL, std::move(form), EVENT::HTTP_COMMIT_RECORD_SUCCESS, {});
}

vorna::FrameTask SRecordManager::PostFormLogic(const char* operation, std::string url, vorna::FormFields form,
                                               EVENT respondEvent, std::string queryKey) {
  // However the task ends, the query is no longer under way.
  struct Done {
    std::vector<std::string>& underWay;
    const std::string& key;
    // Runs at each co_return and also when the task is destroyed while it still waits.
    ~Done() {
      if (!key.empty()) std::erase(underWay, key);
    }
  } done{_queriesUnderWay, queryKey};
  using Failure = vorna::HttpResult::Failure;
  OnlineServices* services = OnlineServices::Current();
  if (!_addressUsable || !services) {
    const char* why = services ? "the leaderboard address was refused" : "no online services are running";
    Log::Warning("SRecordManager -> {0} not sent: {1}", operation, why);
    // Only a ranking query has a failure event; a submission that fails ends with the log line.
    if (respondEvent == EVENT::HTTP_QUERY_RECORD_RESPOND)
      SEventManager::FireEvent(EVENT::HTTP_QUERY_RECORD_FAILED,
                               {std::string(why), static_cast<std::int32_t>(Failure::Unreachable)});
    co_return;
  }

  vorna::HttpRequest request = services->http().PostForm(url, form);
  // If ticket 5 ends before ticket 4 in one poll, the line reads 5, 4: the task of 4 keeps waiting
  // until that of 5 has fired its event and left the line.
  const std::uint64_t ticket = _nextTicket++;
  // However the task ends, its ticket leaves the arrival line with it.
  struct LeaveLine {
    std::deque<std::uint64_t>& line;
    std::uint64_t ticket;
    // A ticket left at the front by a task that has ended would hold up the replies behind it for
    // good.
    ~LeaveLine() { std::erase(line, ticket); }
  } leave{_arrivals, ticket};
  request.OnComplete([this, ticket] { _arrivals.push_back(ticket); });
  co_await vorna::WaitOutside{[this, ticket] { return !_arrivals.empty() && _arrivals.front() == ticket; }};

  const vorna::HttpResult& result = request.Result();
  if (result.Failed()) {
    Log::Warning(result.error);
    if (respondEvent == EVENT::HTTP_QUERY_RECORD_RESPOND)
      SEventManager::FireEvent(EVENT::HTTP_QUERY_RECORD_FAILED,
                               {result.error, static_cast<std::int32_t>(result.Kind())});
    co_return;
  }
  SEventManager::FireEvent(respondEvent, {result.body});
}
