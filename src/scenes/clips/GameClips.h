#pragma once

#include <vector>

#include "platform/audio/AudioClip.h"

namespace vorna {

// The game's three sounds, synthesised in code so the repository carries no sound files. Every
// render gives the same samples.
//   "BGM"          a calm looping tune, 28.8 s, stereo: soft pad, pentatonic melody with echoes,
//                  gentle bass; its end runs into its start without a seam.
//   "Button_Click" a short soft click, 60 ms, mono.
//   "Destroy"      a bright rising chime for a line clear, 0.7 s, mono.
class GameClips {
 public:
  static constexpr const char* kBgmName = "BGM";
  static constexpr const char* kButtonClickName = "Button_Click";
  static constexpr const char* kDestroyName = "Destroy";

  // Rendered on first use and shared for the rest of the run (the tune takes a moment to render
  // in a debug build).
  static AudioClipPtr Bgm();
  static AudioClipPtr ButtonClick();
  static AudioClipPtr Destroy();
  // The three, in the order above.
  static std::vector<AudioClipPtr> All();

  // Fresh renders, not shared.
  static AudioClipPtr RenderBgm();
  // A new copy of Bgm() not yet rendered, its render in steps.
  static AudioClipPtr DeferredBgm();
  static AudioClipPtr RenderButtonClick();
  static AudioClipPtr RenderDestroy();
};

}  // namespace vorna
