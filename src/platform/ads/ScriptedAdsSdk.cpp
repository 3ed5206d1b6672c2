/*
 * Records each request and reports nothing until a Deliver method is called, so the code driving
 * it picks the moment and the outcome. A request leaves its listener waiting: one for
 * initialisation, and one per placement for loads and for shows. A Deliver method looks up that
 * listener, updates the state and then makes the report, or returns false and changes nothing when
 * none is waiting. Requests are not checked against the state, so a Show without a loaded ad is
 * recorded like any other.
 */
#include "platform/ads/ScriptedAdsSdk.h"

#include <algorithm>
#include <utility>

namespace vorna {

bool ScriptedAdsSdk::IsReady(std::string_view placement) const {
  // A lookup by find adds no entry; a placement that was never set counts as not ready.
  auto it = ready_.find(placement);
  return it != ready_.end() && it->second;
}

void ScriptedAdsSdk::SetReady(std::string_view placement, bool ready) {
  ready_[std::string(placement)] = ready;
}

void ScriptedAdsSdk::Initialize(std::string_view gameId, bool testMode, AdsListener& listener) {
  calls_.push_back({CallKind::Initialize, "", std::string(gameId), testMode});
  initListener_ = &listener;
}

void ScriptedAdsSdk::Load(std::string_view placement, AdsListener& listener) {
  calls_.push_back({CallKind::Load, std::string(placement), "", false});
  // A second Load of the same placement replaces the waiting listener: two calls are recorded, but
  // one report can be delivered.
  loadListeners_[std::string(placement)] = &listener;
}

void ScriptedAdsSdk::Show(std::string_view placement, AdsListener& listener) {
  calls_.push_back({CallKind::Show, std::string(placement), "", false});
  // `showing_` stays as it is until DeliverShowStart.
  showListeners_[std::string(placement)] = &listener;
}

// Only the waiting pointers go; the recorded calls and the readiness stay.
void ScriptedAdsSdk::Forget(const AdsListener& listener) {
  if (initListener_ == &listener) initListener_ = nullptr;
  for (auto* waiting : {&loadListeners_, &showListeners_})
    std::erase_if(*waiting, [&](const auto& entry) { return entry.second == &listener; });
}

int ScriptedAdsSdk::CountCalls(CallKind kind, std::string_view placement) const {
  return static_cast<int>(std::count_if(calls_.begin(), calls_.end(), [&](const Call& call) {
    // An empty placement matches every call of the kind: after loads of "video" and "banner" it
    // counts 2, while "video" counts 1.
    return call.kind == kind && (placement.empty() || call.placement == placement);
  }));
}

AdsListener* ScriptedAdsSdk::Take(std::map<std::string, AdsListener*, std::less<>>& waiting,
                                  std::string_view placement) {
  auto it = waiting.find(placement);
  if (it == waiting.end()) return nullptr;
  AdsListener* listener = it->second;
  // Removed before the report is made, so a listener that asks again from inside it is registered
  // anew and not erased afterwards.
  waiting.erase(it);
  return listener;
}

// Leaves the listener waiting, because a show can report a start and several clicks before it
// ends.
AdsListener* ScriptedAdsSdk::Peek(const std::map<std::string, AdsListener*, std::less<>>& waiting,
                                  std::string_view placement) const {
  auto it = waiting.find(placement);
  return it == waiting.end() ? nullptr : it->second;
}

bool ScriptedAdsSdk::DeliverInitializationComplete() {
  // Emptied before the call, so a listener that initialises again from inside the report stays
  // registered.
  AdsListener* listener = std::exchange(initListener_, nullptr);
  if (!listener) return false;
  initialized_ = true;
  listener->OnInitializationComplete();
  return true;
}

bool ScriptedAdsSdk::DeliverInitializationFailed(AdsError error, std::string_view message) {
  AdsListener* listener = std::exchange(initListener_, nullptr);
  if (!listener) return false;
  initialized_ = false;
  listener->OnInitializationFailed(error, message);
  return true;
}

bool ScriptedAdsSdk::DeliverLoaded(std::string_view placement) {
  AdsListener* listener = Take(loadListeners_, placement);
  if (!listener) return false;
  // Set before the report, so the listener already sees the placement as ready.
  SetReady(placement, true);
  listener->OnAdLoaded(placement);
  return true;
}

bool ScriptedAdsSdk::DeliverLoadFailed(std::string_view placement, AdsError error, std::string_view message) {
  AdsListener* listener = Take(loadListeners_, placement);
  if (!listener) return false;
  SetReady(placement, false);
  listener->OnAdLoadFailed(placement, error, message);
  return true;
}

bool ScriptedAdsSdk::DeliverShowStart(std::string_view placement) {
  AdsListener* listener = Peek(showListeners_, placement);
  if (!listener) return false;
  showing_ = true;
  listener->OnShowStart(placement);
  return true;
}

bool ScriptedAdsSdk::DeliverShowClick(std::string_view placement) {
  // Needs only a waiting show; a start does not have to be delivered first.
  AdsListener* listener = Peek(showListeners_, placement);
  if (!listener) return false;
  listener->OnShowClick(placement);
  return true;
}

bool ScriptedAdsSdk::DeliverShowComplete(std::string_view placement, AdsCompletion completion) {
  AdsListener* listener = Take(showListeners_, placement);
  if (!listener) return false;
  showing_ = false;
  // The ad is used up: the placement is ready again only after DeliverLoaded or SetReady.
  SetReady(placement, false);
  listener->OnShowComplete(placement, completion);
  return true;
}

// Ends the show as a completion does, readiness included, and works with or without a start before
// it.
bool ScriptedAdsSdk::DeliverShowFailed(std::string_view placement, AdsError error, std::string_view message) {
  AdsListener* listener = Take(showListeners_, placement);
  if (!listener) return false;
  showing_ = false;
  SetReady(placement, false);
  listener->OnShowFailed(placement, error, message);
  return true;
}

}  // namespace vorna
