#pragma once

#include "app/ServicesScope.h"
#include "platform/audio/NullAudioDevice.h"
#include "platform/share/RecordingShareSheet.h"
#include "platform/share/RecordingUrlOpener.h"

namespace vorna::test {

// The platform services a screen test needs, as fakes that keep what they were asked, installed
// for as long as this object lives: one member or local is a test's whole set-up of them.
struct FakeServices {
  FakeServices() { installed.Use(device).Use(shares).Use(opener); }

  NullAudioDevice device;
  RecordingShareSheet shares;
  RecordingUrlOpener opener;
  // Last, so the fakes are taken out before they go.
  ServicesScope installed;
};

}  // namespace vorna::test
