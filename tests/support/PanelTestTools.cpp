/*
 * Taps widgets through the engine's pointer input and reads back what the null sound device
 * recorded.
 */
#include "support/PanelTestTools.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/engine/SceneObject.h"
#include "platform/ui/UIRect.h"

namespace vorna::test {

// A failed ASSERT leaves only this function, so the calling test carries on without the tap.
void TapWidget(Harness& h, SceneObject* obj, std::string_view what) {
  ASSERT_NE(obj, nullptr) << what;
  auto* rect = obj->GetComponent<UIRect>();
  ASSERT_NE(rect, nullptr) << what;
  std::optional<RectF> r = rect->ScreenRect();
  ASSERT_TRUE(r.has_value()) << what << " is not on screen";
  const Vec2 centre{r->x + r->w / 2, r->y + r->h / 2};
  h.engine().PushPointer({PointerPhase::Down, 0, centre});
  h.Step();
  h.engine().PushPointer({PointerPhase::Up, 0, centre});
  h.Step();
}

int StartsOf(const NullAudioDevice& device, AudioChannel channel, std::string_view clip) {
  int n = 0;
  // Each match adds 1; the clip is tested before its name is read because an entry may have none.
  for (const auto& v : device.History()) n += v.channel == channel && v.clip && v.clip->name() == clip;
  return n;
}

std::string CurrentMusicName(const NullAudioDevice& device) {
  AudioClipPtr clip = device.CurrentMusic();
  return clip ? clip->name() : std::string();
}

}  // namespace vorna::test
