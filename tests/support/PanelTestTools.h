#pragma once

#include <string>
#include <string_view>

#include "platform/audio/NullAudioDevice.h"
#include "support/Harness.h"

namespace vorna {
class SceneObject;
}

namespace vorna::test {

// Presses and releases the pointer at the centre of a widget, a frame each: a player's tap.
void TapWidget(Harness& h, SceneObject* obj, std::string_view what);

// How many times a clip was started on one channel of the null sound device.
int StartsOf(const NullAudioDevice& device, AudioChannel channel, std::string_view clip);
// The name of the music playing now, or "".
std::string CurrentMusicName(const NullAudioDevice& device);

}  // namespace vorna::test
