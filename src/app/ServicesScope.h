#pragma once

#include <memory>

#include "platform/engine/Registration.h"

class OnlineServices;
class SPlayerData;
struct OnlineSettings;

namespace vorna {

class AdsSdk;
class AudioDevice;
class Engine;
class PreferenceStore;
class Renderer;
class ShareSheet;
class UrlOpener;

// The process-wide services of one run (player data, audio device, web-address opener, share
// sheet, ads SDK, engine, online services). Each call installs one; the scope takes every one out
// again, newest first, on whatever path it is left by, and what it owns goes with it. One scope a
// run: removing a service leaves its slot empty.
class ServicesScope {
 public:
  ServicesScope() = default;
  ~ServicesScope() { installed_.Clear(); }
  ServicesScope(const ServicesScope&) = delete;
  ServicesScope& operator=(const ServicesScope&) = delete;

  // Installs a service that the caller keeps alive for longer than the scope.
  ServicesScope& Use(AudioDevice& device);
  ServicesScope& Use(UrlOpener& opener);
  ServicesScope& Use(ShareSheet& sheet);
  ServicesScope& Use(AdsSdk& sdk);
  // The player's preferences over `store`, until the scope ends.
  SPlayerData& UsePlayerData(std::shared_ptr<PreferenceStore> store);

  // Keeps `object` alive until the scope removes it (in its turn, after everything added later).
  template <typename T>
  T& Own(std::unique_ptr<T> object) {
    T& kept = *object;
    installed_.Add(Registration([held = std::shared_ptr<T>(std::move(object))]() mutable { held.reset(); }));
    return kept;
  }
  // Owns the service and installs it.
  template <typename T>
  T& Install(std::unique_ptr<T> service) {
    T& kept = Own(std::move(service));
    Use(kept);
    return kept;
  }

  // The engine of the run, drawing on `renderer` (which must outlive the scope or be owned by it
  // from before).
  Engine& StartEngine(Renderer& renderer);
  // The online side of the run, on `engine`; it goes before the engine does.
  OnlineServices& StartOnline(Engine& engine, OnlineSettings settings);

 private:
  Registrations installed_;
};

}  // namespace vorna
