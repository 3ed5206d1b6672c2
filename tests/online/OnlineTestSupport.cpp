/*
 * Records bus events for the online tests and runs frames until a condition holds. An EventSpy
 * must outlive the traffic it listens to, since its destructor unregisters the same handlers its
 * constructor registered.
 */
#include "online/OnlineTestSupport.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace vorna::test {

EventSpy::EventSpy(std::vector<SEventManager::EVENT> events) : events_(std::move(events)) {
  for (auto ev : events_) SEventManager::RegisterEvent(ev, {this, &EventSpy::OnEvent});
}

EventSpy::~EventSpy() {
  for (auto ev : events_) SEventManager::UnregisterEvent(ev, {this, &EventSpy::OnEvent});
}

int EventSpy::Count(SEventManager::EVENT ev) const {
  return static_cast<int>(
      std::count_if(heard.begin(), heard.end(), [ev](const Heard& h) { return h.ev == ev; }));
}

void EventSpy::OnEvent(SEventManager::EVENT ev, const EventArgs& args) {
  Heard h{ev, {}};
  // Non-text arguments are skipped, so an event without any text is still recorded, with empty
  // texts.
  for (const EventArg& arg : args)
    if (const auto* text = std::get_if<std::string>(&arg)) h.texts.push_back(*text);
  heard.push_back(std::move(h));
}

bool StepUntil(Harness& h, const std::function<bool()>& ready) {
  // The limit is 10 seconds of real time, not engine time.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!ready()) {
    if (std::chrono::steady_clock::now() > until) return false;
    h.Step();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace vorna::test
