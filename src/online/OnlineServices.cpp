#include "online/OnlineServices.h"

#include <utility>

#include "flow/ScenePaths.h"
#include "online/NimboADSHelper.h"
#include "online/SADSManager.h"
#include "online/SRecordManager.h"
#include "platform/ads/UnsupportedAdsSdk.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/services/PlatformServices.h"

namespace {
OnlineServices* g_current = nullptr;
}

OnlineServices::OnlineServices(vorna::Engine& engine, OnlineSettings settings)
    : engine_(&engine),
      leaderboardUrl_(std::move(settings.leaderboardUrl)),
      dataDir_(std::move(settings.dataDir)),
      http_(std::move(settings.http)),
      ads_(std::move(settings.ads)),
      deviceId_(std::move(settings.deviceId)) {
  // What the caller leaves out comes from the platform the game runs on.
  vorna::PlatformServices& platform = vorna::PlatformServices::Current();
  if (!http_) http_ = platform.MakeHttpTransport(settings.httpLimits);
  if (!ads_) ads_ = std::make_unique<vorna::UnsupportedAdsSdk>();
  if (!deviceId_) deviceId_ = platform.MakeDeviceId(dataDir_);
  g_current = this;
  NimboADSHelper::UseSdk(ads_.get());
  frameHook_ = engine.AddFrameHook([this] {
    http_->Poll();
    ads_->Poll();
  });

  // The components read the services as they are made, so these come last.
  vorna::SceneObject* record = engine.CreateObject(paths::world::kRecordManager);
  recordObject_ = record->handle();
  record->AddComponent<SRecordManager>();

  vorna::SceneObject* ads = engine.CreateObject(paths::world::kAdsManager);
  adsObject_ = ads->handle();
  engine.DontDestroyOnLoad(ads);
  ads->AddComponent<SADSManager>();
  ads->AddComponent<NimboADSHelper>();
}

OnlineServices::~OnlineServices() {
  // When the engine went first it took the objects (and their requests) with it.
  if (vorna::Engine::Current() == engine_) {
    frameHook_.Reset();
    // The wrapper forgets the ad service and the requests end before the service and the client go.
    if (vorna::SceneObject* ads = adsObject_.get()) engine_->DestroyNow(ads);
    if (vorna::SceneObject* record = recordObject_.get()) engine_->DestroyNow(record);
  }
  NimboADSHelper::UseSdk(nullptr);
  if (g_current == this) g_current = nullptr;
}

OnlineServices* OnlineServices::Current() {
  return g_current;
}
