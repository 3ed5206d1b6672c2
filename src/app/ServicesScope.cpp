/*
 * Fills the process-wide service slots for one run and queues, with each, the action that undoes
 * it. Borrowed services go through Put, which pairs the setter call with a Registration that sets
 * the slot back to null, while the engine and online services are built here and handed to Own.
 * All of it lands in one list that is undone newest first, so the order of the calls decides what
 * may still rely on what.
 */
#include "app/ServicesScope.h"

#include <utility>

#include "flow/SAudioManager.h"
#include "flow/SPlayerData.h"
#include "online/NimboADSHelper.h"
#include "online/OnlineServices.h"
#include "platform/engine/Engine.h"
#include "platform/share/ShareSheet.h"
#include "platform/share/UrlOpener.h"

namespace vorna {

namespace {

// Puts `service` into a process-wide slot and returns what empties the slot again.
template <typename T>
Registration Put(void (*setSlot)(T*), T& service) {
  setSlot(&service);
  return Registration([setSlot] { setSlot(nullptr); });
}

}  // namespace

ServicesScope& ServicesScope::Use(AudioDevice& device) {
  installed_.Add(Put(&SAudioManager::SetDevice, device));
  return *this;
}

ServicesScope& ServicesScope::Use(UrlOpener& opener) {
  installed_.Add(Put(&UrlOpener::SetCurrent, opener));
  return *this;
}

ServicesScope& ServicesScope::Use(ShareSheet& sheet) {
  installed_.Add(Put(&ShareSheet::SetCurrent, sheet));
  return *this;
}

ServicesScope& ServicesScope::Use(AdsSdk& sdk) {
  installed_.Add(Put(&NimboADSHelper::UseSdk, sdk));
  return *this;
}

SPlayerData& ServicesScope::UsePlayerData(std::shared_ptr<PreferenceStore> store) {
  SPlayerData& player = SPlayerData::CreateInstance(std::move(store));
  // Queued once the instance exists; the reference returned below is dead after this has run.
  installed_.Add(Registration([] { SPlayerData::DestroyInstance(); }));
  return player;
}

Engine& ServicesScope::StartEngine(Renderer& renderer) {
  return Own(std::make_unique<Engine>(&renderer));
}

OnlineServices& ServicesScope::StartOnline(Engine& engine, OnlineSettings settings) {
  return Own(std::make_unique<OnlineServices>(engine, std::move(settings)));
}

}  // namespace vorna
