#include "flow/SEventManager.h"

#include <algorithm>
#include <exception>

#include "platform/engine/Log.h"

namespace {

using EVENT = SEventManager::EVENT;
using Delegate = SEventManager::EventCallbackDelegate;

constexpr std::array<std::string_view, 19> kEventNames = {
    "BEGIN",
    "UI_ACTIVE_PAUSE",
    "UI_ACTIVE_SETTING",
    "UI_ACTIVE_RESULT",
    "UI_ACTIVE_RANK",
    "UI_ACTIVE_INPUT_NICKNAME",
    "LOGIC_DATA_READY",
    "LOGIC_FINISH_ONCE",
    "SCORE_CHANGE",
    "MUSIC_ON_OFF_UPDATE",
    "SOUND_ON_OFF_UPDATE",
    "ADS_PLAY_FINISH",
    "ADS_PLAY_SKIPPED",
    "ADS_PLAY_FAILED",
    "ADS_PLAY_CONTINUE",
    "HTTP_QUERY_RECORD_RESPOND",
    "HTTP_COMMIT_RECORD_SUCCESS",
    "HTTP_QUERY_RECORD_FAILED",
    "END",
};
static_assert(kEventNames.size() == static_cast<std::size_t>(EVENT::END) + 1);

// C++ exceptions carry no stack trace, so the trace part of the error lines stays empty.
std::string FailureTrace() {
  return {};
}

std::string FailureMessage(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

void RemoveLast(std::vector<Delegate>& list, const Delegate& cb) {
  auto it = std::find(list.rbegin(), list.rend(), cb);
  if (it != list.rend()) list.erase(std::next(it).base());
}

void RemoveFirst(std::vector<Delegate>& list, const Delegate& cb) {
  auto it = std::find(list.begin(), list.end(), cb);
  if (it != list.end()) list.erase(it);
}

}  // namespace

SEventManager::State& SEventManager::Bus() {
  static State state = [] {
    State s;
    InitState(s);
    return s;
  }();
  return state;
}

void SEventManager::InitState(State& state) {
  state._dictEvents.clear();
  for (auto i = static_cast<std::int32_t>(EVENT::BEGIN) + 1; i < static_cast<std::int32_t>(EVENT::END); ++i)
    state._dictEvents[static_cast<EVENT>(i)] = {Delegate(&DefaultEventCallback)};
  // The default is global so that DestroyAllSceneEvent never empties a chain.
  state._lstGlobalEventCallback = {Delegate(&DefaultEventCallback)};
  state._lstActions.clear();
}

void SEventManager::Reset() {
  InitState(Bus());
}

void SEventManager::DefaultEventCallback(EVENT, const EventArgs&) {}

void SEventManager::RegisterEvent(EVENT ev, EventCallbackDelegate cb) {
  Submit([ev, cb] { Bus()._dictEvents.at(ev).push_back(cb); });
}

void SEventManager::RegisterGlobalEvent(EVENT ev, EventCallbackDelegate cb) {
  Submit([ev, cb] {
    // In this order: an event without a chain still leaves the callback in the global list.
    Bus()._lstGlobalEventCallback.push_back(cb);
    Bus()._dictEvents.at(ev).push_back(cb);
  });
}

void SEventManager::UnregisterEvent(EVENT ev, EventCallbackDelegate cb) {
  Submit([ev, cb] {
    RemoveLast(Bus()._dictEvents.at(ev), cb);
    RemoveFirst(Bus()._lstGlobalEventCallback, cb);
  });
}

SEventManager::Subscription SEventManager::Subscribe(EVENT ev, EventCallbackDelegate cb) {
  RegisterEvent(ev, cb);
  return Subscription([ev, cb] { UnregisterEvent(ev, cb); });
}

SEventManager::Subscription SEventManager::SubscribeGlobal(EVENT ev, EventCallbackDelegate cb) {
  RegisterGlobalEvent(ev, cb);
  return Subscription([ev, cb] { UnregisterEvent(ev, cb); });
}

void SEventManager::FireEvent(EVENT ev, EventArgs args) {
  Submit([ev, args = std::move(args)] { FireEventInternal(ev, args); });
}

void SEventManager::DestroyAllSceneEvent() {
  State& bus = Bus();
  for (auto& [ev, chain] : bus._dictEvents) {
    const std::vector<Delegate> snapshot = chain;
    for (const Delegate& cb : snapshot) {
      bool global = std::find(bus._lstGlobalEventCallback.begin(), bus._lstGlobalEventCallback.end(), cb) !=
                    bus._lstGlobalEventCallback.end();
      if (!global) RemoveLast(chain, cb);
    }
  }
}

std::size_t SEventManager::CallbackCount(EVENT ev) {
  auto it = Bus()._dictEvents.find(ev);
  return it == Bus()._dictEvents.end() ? 0 : it->second.size();
}

std::size_t SEventManager::CountRegistered(EVENT ev, const EventCallbackDelegate& cb) {
  auto it = Bus()._dictEvents.find(ev);
  if (it == Bus()._dictEvents.end()) return 0;
  return static_cast<std::size_t>(std::count(it->second.begin(), it->second.end(), cb));
}

std::string SEventManager::EventName(EVENT ev) {
  auto value = static_cast<std::int32_t>(ev);
  if (value >= 0 && value < static_cast<std::int32_t>(kEventNames.size()))
    return std::string(kEventNames[value]);
  return std::to_string(value);
}

void SEventManager::Submit(std::function<void()> action) {
  Bus()._lstActions.push_back(std::move(action));
  TryProcessActions();
}

void SEventManager::TryProcessActions() {
  auto& actions = Bus()._lstActions;
  // More than the action just added: a drain further up the stack is running and will reach it.
  if (actions.size() >= 2) return;
  while (!actions.empty()) {
    // The running action stays at the head, so calls from inside it see a drain in progress.
    // A deque keeps references to its elements valid while actions are appended behind it.
    try {
      actions.front()();
    } catch (...) {
      vorna::Log::Error("ProcessAction Error:" + FailureTrace());
    }
    actions.pop_front();
  }
}

void SEventManager::FireEventInternal(EVENT ev, const EventArgs& args) {
  // Handlers may register and unregister (queued behind this dispatch); the copy keeps this
  // dispatch to the chain as it stood when it began.
  const std::vector<Delegate> snapshot = Bus()._dictEvents.at(ev);
  for (const Delegate& cb : snapshot) {
    try {
      cb(ev, args);
    } catch (...) {
      vorna::Log::Error("ProcessEvent {0} Message:{1} Error:{2}", ev,
                        FailureMessage(std::current_exception()), FailureTrace());
    }
  }
}
