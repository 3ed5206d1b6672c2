#pragma once

#include <array>
#include <string_view>

#include "platform/engine/Texture.h"
#include "scenes/art/Sdf.h"

namespace vorna {

// The glyphs on the game's buttons.
enum class IconId {
  Pause,
  Play,
  Home,
  Restart,
  MusicOn,
  MusicOff,
  SoundOn,
  SoundOff,
  Rank,      // a trophy: the leaderboard
  Settings,  // a gear
  Share,
  Rate,       // a star
  Close,      // an X
  MoreGames,  // four squares
  Best,       // a small crown beside the best score
};

// The game's button art, drawn in code: every texture is white on transparent (straight alpha), so a
// sprite or image tint gives it its colour. Icons are drawn on a square from -1 to 1 with the same
// stroke weight and round caps throughout, leaving a margin so nothing touches the texture's edge.
class Icons {
 public:
  static constexpr int kDefaultSize = 128;
  static constexpr std::size_t kCount = 15;

  static const std::array<IconId, kCount>& All();
  // A short lower-case name ("pause", "music_off"), for logs and test messages.
  static std::string_view Name(IconId id);

  // Made on first use and shared for the rest of the run. Sizes are clamped to 8..1024 pixels;
  // asking for about the size the icon is drawn at keeps small icons crisp.
  static TexturePtr Get(IconId id) { return Get(id, kDefaultSize); }
  static TexturePtr Get(IconId id, int size);
  // A fresh render, not shared.
  static TexturePtr Render(IconId id, int size);
  // The icon's outline as a distance shape on the square from -1 to 1.
  static Sdf Shape(IconId id);

  // A rounded rectangle for panels and buttons: a lit face with a soft darker lip along the
  // bottom, drawn at exactly width x height pixels so its corners stay round (do not stretch it
  // to another aspect). Sizes are clamped to 1..2048 and the radius to half the shorter side.
  // Shared per size.
  static TexturePtr Panel(int width, int height, int radius);
  // A soft shadow for a rounded rectangle of width x height: the texture is `blur` pixels larger
  // on every side, opaque well inside the rectangle and fading to nothing at the texture's edge.
  // Centre it under the panel (and nudge it down a little); tint it dark. Shared per size.
  static TexturePtr Shadow(int width, int height, int radius, int blur);

 private:
  static TexturePtr RenderPanel(int width, int height, int radius);
  static TexturePtr RenderShadow(int width, int height, int radius, int blur);
};

}  // namespace vorna
