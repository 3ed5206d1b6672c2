#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "platform/engine/Registration.h"

// One element of an event's argument array: an integer or a text, read by position as the event
// fixes it (std::get throws on the wrong type, which the bus catches and logs).
using EventArg = std::variant<std::int32_t, std::string>;
using EventArgs = std::vector<EventArg>;

class SEventManager {
 public:
  // BEGIN and END only bound the events; the bus keeps no chain for them.
  enum class EVENT : std::int32_t {
    BEGIN,
    UI_ACTIVE_PAUSE,
    UI_ACTIVE_SETTING,
    UI_ACTIVE_RESULT,
    UI_ACTIVE_RANK,
    UI_ACTIVE_INPUT_NICKNAME,
    LOGIC_DATA_READY,
    LOGIC_FINISH_ONCE,
    SCORE_CHANGE,
    MUSIC_ON_OFF_UPDATE,
    SOUND_ON_OFF_UPDATE,
    ADS_PLAY_FINISH,
    ADS_PLAY_SKIPPED,
    ADS_PLAY_FAILED,
    ADS_PLAY_CONTINUE,
    HTTP_QUERY_RECORD_RESPOND,
    HTTP_COMMIT_RECORD_SUCCESS,
    // A ranking query that got no reply (unreachable server, HTTP error, nothing sent); one text
    // argument, what went wrong. Listeners of the reply are not disturbed by it.
    HTTP_QUERY_RECORD_FAILED,
    END,
  };

  // A handler bound to its receiver. Two delegates are equal when they bind the same handler to
  // the same receiver, so a component can unregister with a freshly built copy:
  //   SEventManager::RegisterEvent(EVENT::SCORE_CHANGE, {this, &SFoo::EventCallBackScoreChange});
  //   SEventManager::UnregisterEvent(EVENT::SCORE_CHANGE, {this, &SFoo::EventCallBackScoreChange});
  class EventCallbackDelegate {
   public:
    using StaticHandler = void (*)(EVENT, const EventArgs&);

    // A handler without a receiver.
    EventCallbackDelegate(StaticHandler handler)
        : invoke_(&InvokeStatic), handlerType_(&typeid(StaticHandler)) {
      static_assert(sizeof(handler) <= kHandlerBytes);
      std::memcpy(handler_.data(), &handler, sizeof(handler));
    }

    // The handler may be declared in a base class of the receiver ({this, &SPanel::OnShow} from a
    // derived panel); the receiver is kept as that class, so every copy built the same way is equal.
    template <typename R, typename C>
    requires std::is_base_of_v<C, R> EventCallbackDelegate(R* receiver,
                                                           void (C::*handler)(EVENT, const EventArgs&))
        : receiver_(static_cast<C*>(receiver)),
          invoke_(&InvokeMember<C, decltype(handler)>),
          handlerType_(&typeid(handler)) {
      static_assert(sizeof(handler) <= kHandlerBytes);
      std::memcpy(handler_.data(), &handler, sizeof(handler));
    }

    template <typename R, typename C>
    requires std::is_base_of_v<C, R> EventCallbackDelegate(const R* receiver,
                                                           void (C::*handler)(EVENT, const EventArgs&) const)
        : receiver_(const_cast<C*>(static_cast<const C*>(receiver))),
          invoke_(&InvokeMember<const C, decltype(handler)>),
          handlerType_(&typeid(handler)) {
      static_assert(sizeof(handler) <= kHandlerBytes);
      std::memcpy(handler_.data(), &handler, sizeof(handler));
    }

    void operator()(EVENT ev, const EventArgs& args) const { invoke_(receiver_, handler_.data(), ev, args); }

    bool operator==(const EventCallbackDelegate& other) const {
      return receiver_ == other.receiver_ && *handlerType_ == *other.handlerType_ &&
             handler_ == other.handler_;
    }

    const void* receiver() const { return receiver_; }

   private:
    // Member function pointers are two words on this ABI; the buffer holds any of them.
    static constexpr std::size_t kHandlerBytes = 2 * sizeof(void*);
    using Invoker = void (*)(void*, const unsigned char*, EVENT, const EventArgs&);

    static void InvokeStatic(void*, const unsigned char* bytes, EVENT ev, const EventArgs& args) {
      StaticHandler handler;
      std::memcpy(&handler, bytes, sizeof(handler));
      handler(ev, args);
    }
    template <typename R, typename Method>
    static void InvokeMember(void* receiver, const unsigned char* bytes, EVENT ev, const EventArgs& args) {
      Method handler;
      std::memcpy(&handler, bytes, sizeof(handler));
      (static_cast<R*>(receiver)->*handler)(ev, args);
    }

    void* receiver_ = nullptr;
    Invoker invoke_;
    const std::type_info* handlerType_;
    std::array<unsigned char, kHandlerBytes> handler_{};
  };

  SEventManager() = delete;

  static void RegisterEvent(EVENT ev, EventCallbackDelegate cb);
  // Like RegisterEvent, and DestroyAllSceneEvent keeps the callback.
  static void RegisterGlobalEvent(EVENT ev, EventCallbackDelegate cb);
  static void UnregisterEvent(EVENT ev, EventCallbackDelegate cb);
  // RegisterEvent (or RegisterGlobalEvent) now and the matching UnregisterEvent when the returned
  // subscription is dropped or reset: a receiver holds it for as long as it wants the callback.
  using Subscription = vorna::Registration;
  static Subscription Subscribe(EVENT ev, EventCallbackDelegate cb);
  static Subscription SubscribeGlobal(EVENT ev, EventCallbackDelegate cb);
  static void FireEvent(EVENT ev, EventArgs args = {});
  // Runs at once: drops every callback that was not registered as global.
  static void DestroyAllSceneEvent();

  // Back to the state of first use: every chain holds only the default callback, the global list
  // only the default, the queue is empty. Test fixtures call it between cases so that no receiver
  // of one case is left on the bus; never call it from inside a handler.
  static void Reset();

  // How many callbacks the chain of `ev` holds, the default one included (0 for BEGIN, END and
  // anything outside the enumeration).
  static std::size_t CallbackCount(EVENT ev);
  // How many callbacks equal to `cb` the chain of `ev` holds.
  static std::size_t CountRegistered(EVENT ev, const EventCallbackDelegate& cb);

  // The enumerator's name ("SCORE_CHANGE"); a value outside the enumeration is written as its number.
  static std::string EventName(EVENT ev);

 private:
  static void DefaultEventCallback(EVENT ev, const EventArgs& args);
  static void Submit(std::function<void()> action);
  static void TryProcessActions();
  static void FireEventInternal(EVENT ev, const EventArgs& args);

  struct State {
    std::map<EVENT, std::vector<EventCallbackDelegate>> _dictEvents;
    std::vector<EventCallbackDelegate> _lstGlobalEventCallback;
    std::deque<std::function<void()>> _lstActions;
  };
  static State& Bus();
  static void InitState(State& state);
};

template <>
struct fmt::formatter<SEventManager::EVENT> : fmt::formatter<std::string_view> {
  template <typename FormatContext>
  auto format(SEventManager::EVENT ev, FormatContext& ctx) const {
    return fmt::formatter<std::string_view>::format(SEventManager::EventName(ev), ctx);
  }
};
