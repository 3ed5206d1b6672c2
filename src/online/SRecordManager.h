#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "flow/SEventManager.h"
#include "platform/engine/Component.h"
#include "platform/engine/FrameTask.h"
#include "platform/net/HttpTransport.h"

// The leaderboard client: submits a nickname with a score and asks for a slice of the ranking, each
// as one form post run as a frame task of this component. Replies go out unread on the bus
// (HTTP_QUERY_RECORD_RESPOND, HTTP_COMMIT_RECORD_SUCCESS); a failure is one log line, and for a
// ranking query also HTTP_QUERY_RECORD_FAILED (the log line and the kind of failure, as an
// HttpResult::Failure), so a list waiting for it can say so. One ranking query of a kind is under
// way at a time.
// One client serves the whole run: its object survives scene loads, and a second client that comes
// with a scene removes its own object.
class SRecordManager : public vorna::ComponentOf<SRecordManager> {
 public:
  // Takes the base address of the run's online services (the built-in one without them).
  SRecordManager();

  static SRecordManager* Instance() { return _instance; }

  void Awake() override;
  void OnDestroy() override;

  // Both return at once; the request runs on this client, so it reports even if the caller is gone.
  void QueryRecord(std::string rankType, std::int32_t queryStartIndex, std::int32_t queryCount);
  void CommitRecord(std::string playerNickName, std::int32_t playerScore);

 private:
  vorna::FrameTask QueryRecordLogic(std::string rankType, std::int32_t queryStartIndex,
                                    std::int32_t queryCount);
  vorna::FrameTask CommitRecordLogic(std::string playerNickName, std::int32_t playerScore);
  // What both requests share once their form is built. `queryKey` names a ranking query in
  // _queriesUnderWay until the task ends (empty for a submission).
  vorna::FrameTask PostFormLogic(const char* operation, std::string url, vorna::FormFields form,
                                 SEventManager::EVENT respondEvent, std::string queryKey);
  std::string DeviceId() const;

  static inline SRecordManager* _instance = nullptr;

  std::string gameType = "Vornaline";
  std::string commitURL;
  std::string queryURL;
  // False when the base address was refused at start-up: nothing is ever sent then.
  bool _addressUsable = true;

  // Requests whose exchange has ended, in the order they ended, until their task has reported:
  // replies that end in the same poll still report in that order.
  std::deque<std::uint64_t> _arrivals;
  std::uint64_t _nextTicket = 1;
  // The ranking queries under way, by what they ask. The same query asked again while one is out
  // (a list reopened while the server hangs) sends nothing more: the reply of the one out goes on
  // the bus to every listener, so it answers both.
  std::vector<std::string> _queriesUnderWay;
};
