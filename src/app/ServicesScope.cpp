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

ServicesScope& ServicesScope::Use(AudioDevice& device) {
  SAudioManager::SetDevice(&device);
  installed_.Add(Registration([] { SAudioManager::SetDevice(nullptr); }));
  return *this;
}

ServicesScope& ServicesScope::Use(UrlOpener& opener) {
  UrlOpener::SetCurrent(&opener);
  installed_.Add(Registration([] { UrlOpener::SetCurrent(nullptr); }));
  return *this;
}

ServicesScope& ServicesScope::Use(ShareSheet& sheet) {
  ShareSheet::SetCurrent(&sheet);
  installed_.Add(Registration([] { ShareSheet::SetCurrent(nullptr); }));
  return *this;
}

ServicesScope& ServicesScope::Use(AdsSdk& sdk) {
  NimboADSHelper::UseSdk(&sdk);
  installed_.Add(Registration([] { NimboADSHelper::UseSdk(nullptr); }));
  return *this;
}

SPlayerData& ServicesScope::UsePlayerData(std::shared_ptr<PreferenceStore> store) {
  SPlayerData& player = SPlayerData::CreateInstance(std::move(store));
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
