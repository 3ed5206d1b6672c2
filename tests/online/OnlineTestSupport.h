#pragma once

#include <functional>
#include <string>
#include <vector>

#include "flow/SEventManager.h"
#include "support/Harness.h"

namespace vorna::test {

// Every bus event of the given kinds, in the order the bus delivered them, with its first argument
// when that is a text.
class EventSpy {
 public:
  struct Heard {
    SEventManager::EVENT ev;
    std::vector<std::string> texts;
  };
  explicit EventSpy(std::vector<SEventManager::EVENT> events);
  ~EventSpy();
  EventSpy(const EventSpy&) = delete;
  EventSpy& operator=(const EventSpy&) = delete;

  std::vector<Heard> heard;
  int Count(SEventManager::EVENT ev) const;

 private:
  void OnEvent(SEventManager::EVENT ev, const EventArgs& args);
  std::vector<SEventManager::EVENT> events_;
};

// Steps the harness a frame at a time (letting real time pass for sockets) until `ready` holds;
// false if it did not within a few seconds.
bool StepUntil(Harness& h, const std::function<bool()>& ready);

}  // namespace vorna::test
