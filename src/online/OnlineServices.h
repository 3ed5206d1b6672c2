#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "online/BuildSettings.h"
#include "platform/ads/AdsSdk.h"
#include "platform/device/DeviceIdSource.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Registration.h"
#include "platform/net/HttpTransport.h"

namespace vorna {
class Engine;
class SceneObject;
}  // namespace vorna

// What the program chooses for the online side of a run.
struct OnlineSettings {
  // Scheme, host and port of the leaderboard server.
  std::string leaderboardUrl{BuildSettings::leaderboardUrl};
  // The application's persistent data folder: the device identifier and "screenshot.png" go here.
  std::filesystem::path dataDir;
  // The advertising service; none means a platform without ads.
  std::unique_ptr<vorna::AdsSdk> ads;
  // Where the leaderboard's device identifier comes from; none means the platform's own (the
  // desktop keeps a random per-install identifier in the data folder).
  std::unique_ptr<vorna::DeviceIdSource> deviceId;
  // Bounds of every leaderboard exchange (tests shorten them).
  vorna::HttpLimits httpLimits;
  // What carries the leaderboard's requests; none means the platform's transport (libcurl on the
  // desktop, fetch in the browser), bounded by httpLimits.
  std::unique_ptr<vorna::HttpTransport> http;
};

// The online side of one run: the HTTP client, the ad service, the device identifier and the data
// folder, and the two objects that outlive every scene load: "RecordManager" with SRecordManager,
// and "ADSManager" with SADSManager and NimboADSHelper. One wrapper serves the whole run because
// readiness lives in the wrapper and only the first one ever initialises the ad service.
//
// Make it once, after the engine exists (before or after the first scene is loaded) and let it go
// before the engine. The network and the ad service are polled once a frame from an engine frame
// hook, before frame tasks run.
class OnlineServices {
 public:
  OnlineServices(vorna::Engine& engine, OnlineSettings settings);
  ~OnlineServices();
  OnlineServices(const OnlineServices&) = delete;
  OnlineServices& operator=(const OnlineServices&) = delete;

  // The services of this run, or null.
  static OnlineServices* Current();

  vorna::Engine& engine() const { return *engine_; }
  vorna::HttpTransport& http() const { return *http_; }
  vorna::AdsSdk& ads() const { return *ads_; }
  vorna::DeviceIdSource& deviceId() const { return *deviceId_; }
  const std::string& leaderboardUrl() const { return leaderboardUrl_; }
  const std::filesystem::path& dataDir() const { return dataDir_; }

  // The persistent objects, or null once gone.
  vorna::SceneObject* recordObject() const { return recordObject_.get(); }
  vorna::SceneObject* adsObject() const { return adsObject_.get(); }

 private:
  vorna::Engine* engine_;
  std::string leaderboardUrl_;
  std::filesystem::path dataDir_;
  std::unique_ptr<vorna::HttpTransport> http_;
  std::unique_ptr<vorna::AdsSdk> ads_;
  std::unique_ptr<vorna::DeviceIdSource> deviceId_;
  vorna::Handle<vorna::SceneObject> recordObject_;
  vorna::Handle<vorna::SceneObject> adsObject_;
  vorna::Registration frameHook_;
};
