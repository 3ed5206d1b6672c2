/*
 * Exercises the static event bus: a chain of callbacks per event, started by a default callback,
 * and a queue of actions behind it. Firing, registering and unregistering from inside a handler
 * wait until the current dispatch has ended, yet the outermost FireEvent returns only after the
 * queue is drained. The tests register small listeners that write to a shared journal, fire
 * events, then compare the journal, the chain lengths and the captured log. Since the bus is
 * global state, the fixture resets it before and after each test.
 */
#include "flow/SEventManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/Log.h"

using EVENT = SEventManager::EVENT;
using Delegate = SEventManager::EventCallbackDelegate;

namespace {

// A receiver that writes "name:EVENT" into a shared journal and then does whatever it is told.
struct Listener {
  std::string name;
  std::vector<std::string>* journal;
  std::function<void(EVENT, const EventArgs&)> then;

  void OnEvent(EVENT ev, const EventArgs& args) {
    // Written before the action runs, so a handler that throws still leaves its entry in the
    // journal.
    journal->push_back(name + ":" + SEventManager::EventName(ev));
    if (then) then(ev, args);
  }
  // Same receiver and signature as OnEvent, which lets tests tell delegates apart by handler
  // alone.
  void OnOther(EVENT ev, const EventArgs&) {
    journal->push_back(name + "/other:" + SEventManager::EventName(ev));
  }
  void OnConst(EVENT, const EventArgs&) const { journal->push_back(name + "/const"); }

  Delegate cb() { return {this, &Listener::OnEvent}; }
};

// A receiver whose handler is inherited, as a panel's is from its base.
struct DerivedListener : Listener {
  int own = 0;
};

// A free function has no receiver to carry the journal, so a test must point this at its own
// before StaticHandler can be called.
std::vector<std::string>* g_staticJournal = nullptr;
void StaticHandler(EVENT ev, const EventArgs&) {
  g_staticJournal->push_back("static:" + SEventManager::EventName(ev));
}
void OtherStaticHandler(EVENT, const EventArgs&) {}

class EventBus : public testing::Test {
 protected:
  void SetUp() override { SEventManager::Reset(); }
  void TearDown() override { SEventManager::Reset(); }

  // The listener borrows the fixture's journal, so entries from several listeners land in one list
  // in call order.
  Listener Make(std::string name) { return Listener{std::move(name), &journal, nullptr}; }
  std::vector<std::string> journal;
};

}  // namespace

// The numeric values matter because other tests walk the events from 1 up to END. With 19 names,
// BEGIN is 0, END is 18, and the 17 between them are the real events.
TEST_F(EventBus, EventsAreConsecutiveInTheirFixedOrder) {
  const std::vector<std::string> names = {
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
  ASSERT_EQ(static_cast<int>(EVENT::END), static_cast<int>(names.size()) - 1);
  for (int i = 0; i < static_cast<int>(names.size()); ++i) {
    EXPECT_EQ(SEventManager::EventName(static_cast<EVENT>(i)), names[i]);
    // Only the real events have a chain, and it starts with the default callback alone.
    bool sentinel = i == 0 || i == static_cast<int>(names.size()) - 1;
    EXPECT_EQ(SEventManager::CallbackCount(static_cast<EVENT>(i)), sentinel ? 0u : 1u) << names[i];
  }
  // The enum can also be formatted directly, giving the same text as EventName.
  EXPECT_EQ(fmt::format("{0}", EVENT::SCORE_CHANGE), "SCORE_CHANGE");
}

// Equality is what unregistering relies on: callers build a new delegate each time, and it must
// match the stored one by receiver and handler together.
TEST_F(EventBus, DelegatesAreEqualByReceiverAndHandler) {
  Listener a = Make("a"), b = Make("b");
  const Listener& constA = a;
  EXPECT_EQ(Delegate(&a, &Listener::OnEvent), Delegate(&a, &Listener::OnEvent));
  EXPECT_FALSE(Delegate(&a, &Listener::OnEvent) == Delegate(&b, &Listener::OnEvent));
  EXPECT_FALSE(Delegate(&a, &Listener::OnEvent) == Delegate(&a, &Listener::OnOther));
  EXPECT_EQ(Delegate(&constA, &Listener::OnConst), Delegate(&constA, &Listener::OnConst));
  EXPECT_EQ(Delegate(&StaticHandler), Delegate(&StaticHandler));
  EXPECT_FALSE(Delegate(&StaticHandler) == Delegate(&OtherStaticHandler));
  EXPECT_FALSE(Delegate(&StaticHandler) == Delegate(&a, &Listener::OnEvent));

  DerivedListener d{{"d", &journal, nullptr}};
  // Naming the inherited handler through the derived or the base class must give the same
  // delegate, or a derived receiver could not be unregistered by the other spelling.
  EXPECT_EQ(Delegate(&d, &DerivedListener::OnEvent), Delegate(&d, &Listener::OnEvent));
  SEventManager::RegisterEvent(EVENT::ADS_PLAY_FINISH, {&d, &DerivedListener::OnEvent});
  SEventManager::FireEvent(EVENT::ADS_PLAY_FINISH, {std::string("video")});
  SEventManager::UnregisterEvent(EVENT::ADS_PLAY_FINISH, {&d, &DerivedListener::OnEvent});
  SEventManager::FireEvent(EVENT::ADS_PLAY_FINISH, {std::string("video")});
  // One entry for two firings: the first was delivered, and the unregistering in between matched.
  EXPECT_EQ(journal, std::vector<std::string>{"d:ADS_PLAY_FINISH"});
}

TEST_F(EventBus, AnEventNobodyListensToRunsOnlyTheDefaultAndLogsNothing) {
  vorna::LogCapture cap;
  // Starts at 1 and stops before END, since the two sentinels have no chain and firing them logs
  // an error.
  for (int i = 1; i < static_cast<int>(EVENT::END); ++i) SEventManager::FireEvent(static_cast<EVENT>(i));
  EXPECT_TRUE(cap.Texts().empty());
}

TEST_F(EventBus, EveryHandlerGetsTheFirersArgumentsInChainOrder) {
  std::vector<const EventArgs*> seen;
  Listener a = Make("a"), b = Make("b");
  a.then = b.then = [&](EVENT, const EventArgs& args) {
    // Only the address is kept, to compare identity afterwards; the array itself is not read once
    // the dispatch is over.
    seen.push_back(&args);
    EXPECT_EQ(std::get<std::int32_t>(args.at(0)), 10);
    EXPECT_EQ(std::get<std::string>(args.at(1)), "{\"rank\":[]}");
  };
  g_staticJournal = &journal;
  vorna::LogCapture cap;
  // Registered b, static, a, so the expected order cannot come from sorting by name.
  SEventManager::RegisterEvent(EVENT::SCORE_CHANGE, b.cb());
  SEventManager::RegisterEvent(EVENT::SCORE_CHANGE, &StaticHandler);
  SEventManager::RegisterEvent(EVENT::SCORE_CHANGE, a.cb());
  SEventManager::FireEvent(EVENT::SCORE_CHANGE, {10, std::string("{\"rank\":[]}")});
  EXPECT_EQ(journal, (std::vector<std::string>{"b:SCORE_CHANGE", "static:SCORE_CHANGE", "a:SCORE_CHANGE"}));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], seen[1]) << "both handlers must see the very same array";
  // A wrong type or a missing index in the lambda would throw, and the bus turns that into a log
  // line; an empty log shows that both reads succeeded.
  EXPECT_TRUE(cap.Texts().empty());
}

// Nested firings are queued, not run as nested calls. The first handler queues the nickname event
// and then the score event; the nickname handler adds the finish event behind them, so the score
// event runs before it.
TEST_F(EventBus, EventsFiredByHandlersRunAfterTheCurrentDispatchInOrder) {
  Listener a1 = Make("a1"), a2 = Make("a2"), b = Make("b"), c = Make("c");
  a1.then = [&](EVENT, const EventArgs&) {
    SEventManager::FireEvent(EVENT::UI_ACTIVE_INPUT_NICKNAME);
    // Written straight after FireEvent returns: its place before "b:" in the journal shows that
    // the call only queued the event.
    journal.push_back("a1 fired B");
    SEventManager::FireEvent(EVENT::SCORE_CHANGE);
    journal.push_back("a1 fired C");
  };
  b.then = [&](EVENT, const EventArgs&) { SEventManager::FireEvent(EVENT::LOGIC_FINISH_ONCE); };
  SEventManager::RegisterEvent(EVENT::UI_ACTIVE_RESULT, a1.cb());
  SEventManager::RegisterEvent(EVENT::UI_ACTIVE_RESULT, a2.cb());
  SEventManager::RegisterEvent(EVENT::UI_ACTIVE_INPUT_NICKNAME, b.cb());
  SEventManager::RegisterEvent(EVENT::SCORE_CHANGE, c.cb());
  SEventManager::RegisterEvent(EVENT::LOGIC_FINISH_ONCE, c.cb());

  SEventManager::FireEvent(EVENT::UI_ACTIVE_RESULT);
  // Everything, including what the handlers fired, has run by the time the outer call returns.
  EXPECT_EQ(journal, (std::vector<std::string>{
                         "a1:UI_ACTIVE_RESULT",
                         "a1 fired B",
                         "a1 fired C",
                         "a2:UI_ACTIVE_RESULT",
                         "b:UI_ACTIVE_INPUT_NICKNAME",
                         "c:SCORE_CHANGE",
                         "c:LOGIC_FINISH_ONCE",
                     }));
}

// The registration is queued like a firing, so the chain being walked does not grow under the
// dispatch. The late listener misses the first firing and gets the second.
TEST_F(EventBus, RegisteringDuringADispatchTakesEffectFromTheNextFiring) {
  Listener first = Make("first"), late = Make("late");
  first.then = [&](EVENT ev, const EventArgs&) {
    SEventManager::RegisterEvent(ev, late.cb());
    first.then = nullptr;
  };
  SEventManager::RegisterEvent(EVENT::LOGIC_FINISH_ONCE, first.cb());
  SEventManager::FireEvent(EVENT::LOGIC_FINISH_ONCE);
  EXPECT_EQ(journal, std::vector<std::string>{"first:LOGIC_FINISH_ONCE"});
  SEventManager::FireEvent(EVENT::LOGIC_FINISH_ONCE);
  EXPECT_EQ(journal, (std::vector<std::string>{"first:LOGIC_FINISH_ONCE", "first:LOGIC_FINISH_ONCE",
                                               "late:LOGIC_FINISH_ONCE"}));
}

// The removal waits as well, so the later handler still gets the event in progress. On the second
// firing the same removal is asked for again and finds nothing to take.
TEST_F(EventBus, UnregisteringALaterHandlerDuringADispatchTakesEffectFromTheNextFiring) {
  Listener first = Make("first"), later = Make("later");
  first.then = [&](EVENT ev, const EventArgs&) { SEventManager::UnregisterEvent(ev, later.cb()); };
  SEventManager::RegisterEvent(EVENT::LOGIC_DATA_READY, first.cb());
  SEventManager::RegisterEvent(EVENT::LOGIC_DATA_READY, later.cb());
  SEventManager::FireEvent(EVENT::LOGIC_DATA_READY);
  SEventManager::FireEvent(EVENT::LOGIC_DATA_READY);
  EXPECT_EQ(journal, (std::vector<std::string>{"first:LOGIC_DATA_READY", "later:LOGIC_DATA_READY",
                                               "first:LOGIC_DATA_READY"}));
}

// A callback registered twice is called twice, and one unregistering takes one copy. From x, y, x
// the last x goes and leaves x, y; dropping the first copy would leave y, x.
TEST_F(EventBus, DuplicatesAreCalledPerRegistrationAndUnregisteringDropsTheLastOne) {
  Listener x = Make("x"), y = Make("y");
  SEventManager::RegisterEvent(EVENT::SCORE_CHANGE, x.cb());
  SEventManager::RegisterEvent(EVENT::SCORE_CHANGE, y.cb());
  SEventManager::RegisterEvent(EVENT::SCORE_CHANGE, x.cb());
  SEventManager::FireEvent(EVENT::SCORE_CHANGE);
  EXPECT_EQ(journal, (std::vector<std::string>{"x:SCORE_CHANGE", "y:SCORE_CHANGE", "x:SCORE_CHANGE"}));

  journal.clear();
  SEventManager::UnregisterEvent(EVENT::SCORE_CHANGE, Delegate(&x, &Listener::OnEvent));
  SEventManager::FireEvent(EVENT::SCORE_CHANGE);
  // The later copy went: x still runs before y.
  EXPECT_EQ(journal, (std::vector<std::string>{"x:SCORE_CHANGE", "y:SCORE_CHANGE"}));
  EXPECT_EQ(SEventManager::CountRegistered(EVENT::SCORE_CHANGE, x.cb()), 1u);

  // Unregistering what is not there changes nothing and says nothing.
  vorna::LogCapture cap;
  SEventManager::UnregisterEvent(EVENT::SCORE_CHANGE, Delegate(&x, &Listener::OnOther));
  SEventManager::UnregisterEvent(EVENT::UI_ACTIVE_PAUSE, x.cb());
  // The default callback, x and y: neither call above touched the chain.
  EXPECT_EQ(SEventManager::CallbackCount(EVENT::SCORE_CHANGE), 3u);
  EXPECT_TRUE(cap.Texts().empty());
}

// Each handler call is guarded on its own, so an exception costs one log line and neither ends the
// chain nor reaches the code that fired the event.
TEST_F(EventBus, AFailingHandlerIsLoggedAndTheRestOfTheChainStillRuns) {
  struct Case {
    const char* name;
    std::function<void()> fail;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"standard exception", [] { throw std::runtime_error("boom"); },
       "ProcessEvent SCORE_CHANGE Message:boom Error:"},
      {"anything else", [] { throw 42; }, "ProcessEvent SCORE_CHANGE Message:unknown exception Error:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The listeners of the previous case are gone by now, so their delegates must leave the chain
    // before anything is fired.
    SEventManager::Reset();
    journal.clear();
    Listener bad = Make("bad"), after = Make("after");
    bad.then = [&](EVENT, const EventArgs&) { c.fail(); };
    SEventManager::RegisterEvent(EVENT::SCORE_CHANGE, bad.cb());
    SEventManager::RegisterEvent(EVENT::SCORE_CHANGE, after.cb());
    vorna::LogCapture cap;
    SEventManager::FireEvent(EVENT::SCORE_CHANGE, {0, 5});
    EXPECT_EQ(cap.Texts(vorna::LogLevel::Error), std::vector<std::string>{c.line});
    EXPECT_EQ(cap.Texts().size(), 1u);
    EXPECT_EQ(journal, (std::vector<std::string>{"bad:SCORE_CHANGE", "after:SCORE_CHANGE"}));
    SEventManager::FireEvent(EVENT::SCORE_CHANGE, {5, 6});
    // Two entries for each of the two firings: the failing handler stays registered and is called
    // again.
    EXPECT_EQ(journal.size(), 4u) << "the bus keeps working";
  }
}

// std::get on a variant holding an int throws when asked for a string. The bus reports it like any
// other handler exception.
TEST_F(EventBus, ReadingAnArgumentAsTheWrongTypeIsAHandlerFailure) {
  Listener reader = Make("reader");
  reader.then = [&](EVENT, const EventArgs& args) { journal.push_back(std::get<std::string>(args.at(0))); };
  SEventManager::RegisterEvent(EVENT::HTTP_QUERY_RECORD_RESPOND, reader.cb());
  vorna::LogCapture cap;
  SEventManager::FireEvent(EVENT::HTTP_QUERY_RECORD_RESPOND, {7});
  // Only the prefix is compared, because the rest is the exception's own text, which depends on
  // the standard library.
  EXPECT_EQ(cap.CountPrefix("ProcessEvent HTTP_QUERY_RECORD_RESPOND Message:"), 1);
  EXPECT_EQ(cap.Texts(vorna::LogLevel::Error).size(), 1u);
}

// The sentinels and a value outside the enum have no chain. The failure belongs to the queued
// action and not to a handler, so the line reads ProcessAction and names no event.
TEST_F(EventBus, OperationsOnEventsWithoutAChainFailAloneAndChangeNothing) {
  Listener l = Make("l");
  SEventManager::RegisterEvent(EVENT::SCORE_CHANGE, l.cb());
  std::vector<std::function<void()>> operations = {
      [] { SEventManager::FireEvent(EVENT::BEGIN); },
      [] { SEventManager::FireEvent(EVENT::END, {1}); },
      [] { SEventManager::FireEvent(static_cast<EVENT>(99)); },
      [&] { SEventManager::RegisterEvent(EVENT::END, l.cb()); },
      [&] { SEventManager::UnregisterEvent(EVENT::BEGIN, l.cb()); },
  };
  for (std::size_t i = 0; i < operations.size(); ++i) {
    SCOPED_TRACE(i);
    vorna::LogCapture cap;
    operations[i]();
    EXPECT_EQ(cap.Texts(vorna::LogLevel::Error), std::vector<std::string>{"ProcessAction Error:"});
    EXPECT_EQ(cap.Texts().size(), 1u);
  }
  EXPECT_TRUE(journal.empty());
  // The default callback and l, as before the failed operations.
  EXPECT_EQ(SEventManager::CallbackCount(EVENT::SCORE_CHANGE), 2u);
  SEventManager::FireEvent(EVENT::SCORE_CHANGE);
  EXPECT_EQ(journal, std::vector<std::string>{"l:SCORE_CHANGE"});
}

// The bad firing is queued ahead of a good one. If its failure ended the drain, the score event
// would be missing from the journal.
TEST_F(EventBus, AFailedActionInsideADrainDoesNotStopTheActionsQueuedBehindIt) {
  Listener a = Make("a"), c = Make("c");
  a.then = [&](EVENT, const EventArgs&) {
    SEventManager::FireEvent(EVENT::END);
    SEventManager::FireEvent(EVENT::SCORE_CHANGE);
  };
  SEventManager::RegisterEvent(EVENT::UI_ACTIVE_PAUSE, a.cb());
  SEventManager::RegisterEvent(EVENT::SCORE_CHANGE, c.cb());
  vorna::LogCapture cap;
  SEventManager::FireEvent(EVENT::UI_ACTIVE_PAUSE);
  EXPECT_EQ(cap.Count("ProcessAction Error:"), 1);
  EXPECT_EQ(journal, (std::vector<std::string>{"a:UI_ACTIVE_PAUSE", "c:SCORE_CHANGE"}));
}

TEST_F(EventBus, DestroyAllSceneEventKeepsOnlyGlobalCallbacks) {
  Listener rank = Make("rank"), game = Make("game");
  SEventManager::RegisterGlobalEvent(EVENT::UI_ACTIVE_RANK, rank.cb());
  SEventManager::RegisterEvent(EVENT::SCORE_CHANGE, game.cb());
  SEventManager::RegisterEvent(EVENT::SCORE_CHANGE, game.cb());
  // The same callback on another event, registered plainly, is kept too: it equals a global one.
  SEventManager::RegisterEvent(EVENT::SCORE_CHANGE, rank.cb());

  SEventManager::DestroyAllSceneEvent();
  // The default callback and rank remain; both copies of game are removed in one clearing.
  EXPECT_EQ(SEventManager::CallbackCount(EVENT::SCORE_CHANGE), 2u);
  EXPECT_EQ(SEventManager::CountRegistered(EVENT::SCORE_CHANGE, game.cb()), 0u);
  for (int i = 1; i < static_cast<int>(EVENT::END); ++i)
    EXPECT_GE(SEventManager::CallbackCount(static_cast<EVENT>(i)), 1u) << "the default callback must stay";

  SEventManager::FireEvent(EVENT::UI_ACTIVE_RANK);
  SEventManager::FireEvent(EVENT::SCORE_CHANGE);
  EXPECT_EQ(journal, (std::vector<std::string>{"rank:UI_ACTIVE_RANK", "rank:SCORE_CHANGE"}));

  // Unregistering a global callback takes it off the global list as well.
  SEventManager::UnregisterEvent(EVENT::UI_ACTIVE_RANK, rank.cb());
  // With rank off the global list, its plain registration on the score event has nothing to match
  // any more, so this clearing removes it too.
  SEventManager::DestroyAllSceneEvent();
  EXPECT_EQ(SEventManager::CallbackCount(EVENT::SCORE_CHANGE), 1u);
  EXPECT_EQ(SEventManager::CallbackCount(EVENT::UI_ACTIVE_RANK), 1u);
}

// Marking a callback global does not depend on the chain: adding it to BEGIN fails and is logged,
// but the mark stays and protects the same callback on another event.
TEST_F(EventBus, AGlobalRegistrationForASentinelStillMarksTheCallbackGlobal) {
  Listener l = Make("l");
  vorna::LogCapture cap;
  SEventManager::RegisterGlobalEvent(EVENT::BEGIN, l.cb());
  EXPECT_EQ(cap.Count("ProcessAction Error:"), 1);
  SEventManager::RegisterEvent(EVENT::LOGIC_FINISH_ONCE, l.cb());
  SEventManager::DestroyAllSceneEvent();
  EXPECT_EQ(SEventManager::CountRegistered(EVENT::LOGIC_FINISH_ONCE, l.cb()), 1u);
}

// Reset has two things to clear, the chains and the global list. The default callbacks must be
// back afterwards, which gives each real event a count of 1.
TEST_F(EventBus, ResetReturnsTheBusToItsFirstState) {
  Listener l = Make("l");
  SEventManager::RegisterGlobalEvent(EVENT::UI_ACTIVE_RANK, l.cb());
  SEventManager::RegisterEvent(EVENT::SCORE_CHANGE, l.cb());
  SEventManager::Reset();
  for (int i = 1; i < static_cast<int>(EVENT::END); ++i)
    EXPECT_EQ(SEventManager::CallbackCount(static_cast<EVENT>(i)), 1u);
  // Nothing global survives either: a scene clear-out now removes a fresh registration.
  SEventManager::RegisterEvent(EVENT::UI_ACTIVE_RANK, l.cb());
  SEventManager::DestroyAllSceneEvent();
  EXPECT_EQ(SEventManager::CallbackCount(EVENT::UI_ACTIVE_RANK), 1u);
  SEventManager::FireEvent(EVENT::SCORE_CHANGE);
  EXPECT_TRUE(journal.empty());
}

// A subscription owns one registration and removes it when destroyed. Moving hands that duty over,
// so a survives the end of the block while b is dropped with it.
TEST_F(EventBus, ASubscriptionUnregistersWhenItGoesAndMovesWithoutDoingSo) {
  Listener a = Make("a"), b = Make("b");
  std::optional<SEventManager::Subscription> held;
  {
    SEventManager::Subscription first = SEventManager::Subscribe(EVENT::SCORE_CHANGE, a.cb());
    SEventManager::Subscription second = SEventManager::Subscribe(EVENT::SCORE_CHANGE, b.cb());
    SEventManager::FireEvent(EVENT::SCORE_CHANGE);
    held.emplace(std::move(first));  // the moved-from one removes nothing when it goes
  }
  SEventManager::FireEvent(EVENT::SCORE_CHANGE);
  EXPECT_EQ(journal, (std::vector<std::string>{"a:SCORE_CHANGE", "b:SCORE_CHANGE", "a:SCORE_CHANGE"}));
  EXPECT_EQ(SEventManager::CountRegistered(EVENT::SCORE_CHANGE, b.cb()), 0u);

  held->Reset();
  held->Reset();  // once only: a second reset must not take a later registration of the same callback
  SEventManager::RegisterEvent(EVENT::SCORE_CHANGE, a.cb());
  // Destroys the subscription itself, which was already emptied by Reset() and so must leave the
  // plain registration alone.
  held.reset();
  EXPECT_EQ(SEventManager::CountRegistered(EVENT::SCORE_CHANGE, a.cb()), 1u);
  // The default callback and the one plain registration of a.
  EXPECT_EQ(SEventManager::CallbackCount(EVENT::SCORE_CHANGE), 2u);
}

TEST_F(EventBus, SubscriptionsFollowTheQueueAndAGlobalOneSurvivesSceneClearing) {
  Listener first = Make("first"), late = Make("late"), rank = Make("rank");
  // Dropped inside a handler: still called in this dispatch, gone from the next.
  std::optional<SEventManager::Subscription> lateSub;
  first.then = [&](EVENT, const EventArgs&) { lateSub.reset(); };
  // The subscriptions are declared after the listeners, so they are destroyed first, while the
  // receivers still exist.
  SEventManager::Subscription firstSub = SEventManager::Subscribe(EVENT::LOGIC_DATA_READY, first.cb());
  lateSub.emplace(SEventManager::Subscribe(EVENT::LOGIC_DATA_READY, late.cb()));
  SEventManager::FireEvent(EVENT::LOGIC_DATA_READY);
  SEventManager::FireEvent(EVENT::LOGIC_DATA_READY);
  EXPECT_EQ(journal, (std::vector<std::string>{"first:LOGIC_DATA_READY", "late:LOGIC_DATA_READY",
                                               "first:LOGIC_DATA_READY"}));

  SEventManager::Subscription rankSub = SEventManager::SubscribeGlobal(EVENT::UI_ACTIVE_RANK, rank.cb());
  SEventManager::DestroyAllSceneEvent();
  EXPECT_EQ(SEventManager::CountRegistered(EVENT::UI_ACTIVE_RANK, rank.cb()), 1u);
  // Clearing wins over a live subscription: firstSub still exists, but its callback is gone from
  // the chain, and its later removal finds nothing.
  EXPECT_EQ(SEventManager::CountRegistered(EVENT::LOGIC_DATA_READY, first.cb()), 0u);
  // Its own removal takes it off the global list too: the next clearing drops nothing of it.
  rankSub.Reset();
  EXPECT_EQ(SEventManager::CountRegistered(EVENT::UI_ACTIVE_RANK, rank.cb()), 0u);
  // Registered plainly this time, so it would survive the clearing only if a global mark had been
  // left behind.
  SEventManager::RegisterEvent(EVENT::UI_ACTIVE_RANK, rank.cb());
  SEventManager::DestroyAllSceneEvent();
  EXPECT_EQ(SEventManager::CountRegistered(EVENT::UI_ACTIVE_RANK, rank.cb()), 0u);
}
