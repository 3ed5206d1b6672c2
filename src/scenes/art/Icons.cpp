#include "scenes/art/Icons.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <tuple>

#include "scenes/art/SdfRaster.h"

namespace vorna {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
float Deg(float degrees) {
  return degrees * kPi / 180.0f;
}

// One stroke weight and one corner softness for every glyph, so the set reads as one family. At
// 48 px on screen the stroke is still close to 5 px wide.
constexpr float kStroke = 0.1f;  // half the width of a line
constexpr float kSoft = 0.06f;   // corner rounding of solid parts

Sdf Pause() {
  return Sdf::Box({-0.3f, 0}, {0.14f, 0.6f}, kSoft) | Sdf::Box({0.3f, 0}, {0.14f, 0.6f}, kSoft);
}

Sdf Play() {
  // Centred on its centroid, which reads as centred better than the bounding box does.
  return Sdf::Triangle({-0.36f, -0.6f}, {0.68f, 0}, {-0.36f, 0.6f}).Rounded(kSoft);
}

Sdf Home() {
  Sdf roof = Sdf::Triangle({0, -0.74f}, {0.78f, -0.04f}, {-0.78f, -0.04f}).Rounded(0.04f);
  Sdf body = Sdf::Box({0, 0.32f}, {0.54f, 0.4f}, kSoft);
  Sdf door = Sdf::Box({0, 0.52f}, {0.15f, 0.3f}, kSoft);
  return (roof | body) - door;
}

Sdf Restart() {
  // A clockwise circular arrow: open at the top right, the head at the top pointing right.
  const Vec2 c{0, 0.04f};
  const float r = 0.56f, tail = Deg(-30), head = Deg(255);
  Sdf arc = Sdf::Arc(c, r, tail, head, kStroke);
  const Vec2 end{c.x + r * std::cos(head), c.y + r * std::sin(head)};
  const Vec2 along{-std::sin(head), std::cos(head)};  // the arc's direction of travel at its end
  const Vec2 out{std::cos(head), std::sin(head)};
  const float wing = 0.28f, reach = 0.32f;
  Sdf arrow = Sdf::Triangle({end.x + out.x * wing, end.y + out.y * wing},
                            {end.x + along.x * reach, end.y + along.y * reach},
                            {end.x - out.x * wing, end.y - out.y * wing})
                  .Rounded(0.02f);
  return arc | arrow;
}

// A stroke along a cubic curve whose width tapers from `r0` to `r1`, drawn as a chain of short
// capsules (fine enough that the joins do not show at icon sizes).
Sdf TaperedCurve(Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3, float r0, float r1) {
  auto at = [&](float t) {
    const float u = 1 - t, a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    return Vec2{a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y};
  };
  constexpr int kSteps = 24;
  Sdf out = Sdf::Circle(p0, r0);
  for (int i = 0; i < kSteps; ++i) {
    const float t0 = static_cast<float>(i) / kSteps, t1 = static_cast<float>(i + 1) / kSteps;
    out = out | Sdf::Capsule(at(t0), at(t1), r0 + (r1 - r0) * (t0 + t1) / 2);
  }
  return out;
}

Sdf MusicOn() {
  // One quaver. Its head and flag sit clear of the diagonal, so the slash of the "off" form cuts
  // only the stem and leaves no slivers.
  Sdf head = Sdf::Ellipse({-0.22f, 0.46f}, {0.27f, 0.2f}, Deg(-22));
  Sdf stem = Sdf::Box({-0.02f, -0.16f}, {0.06f, 0.6f});
  // The flag's round start is trimmed to the stem so the top of the note stays square.
  Sdf flag = TaperedCurve({0.0f, -0.65f}, {0.16f, -0.46f}, {0.56f, -0.38f}, {0.4f, 0.04f}, 0.11f, 0.045f) &
             Sdf::Box({0.46f, -0.16f}, {0.54f, 0.6f});
  return (head | stem | flag).Translated({0, 0.03f});
}

Sdf SoundOn() {
  Sdf body = Sdf::Box({-0.52f, 0}, {0.16f, 0.22f}, 0.05f);
  Sdf cone = Sdf::Polygon({{-0.44f, -0.22f}, {0.0f, -0.58f}, {0.0f, 0.58f}, {-0.44f, 0.22f}}).Rounded(0.04f);
  const Vec2 c{0.02f, 0};
  Sdf waves = Sdf::Arc(c, 0.36f, Deg(-48), Deg(48), 0.08f) | Sdf::Arc(c, 0.66f, Deg(-50), Deg(50), 0.08f);
  return (body | cone | waves).Translated({-0.04f, 0});
}

// The "off" form of an icon: a slash from top left to bottom right, with a clear gap cut around it
// so the slash stays apart from the glyph at small sizes.
Sdf Slashed(const Sdf& on) {
  Sdf slash = Sdf::Capsule({-0.7f, -0.7f}, {0.7f, 0.7f}, kStroke * 0.9f);
  return (on - slash.Rounded(0.08f)) | slash;
}

Sdf Rank() {
  Sdf cup = (Sdf::Box({0, -0.5f}, {0.44f, 0.22f}, 0.03f) | Sdf::Circle({0, -0.3f}, 0.44f)) &
            Sdf::Box({0, -0.2f}, {0.6f, 0.52f});
  Sdf handles = Sdf::Ring({-0.44f, -0.44f}, 0.2f, 0.065f) | Sdf::Ring({0.44f, -0.44f}, 0.2f, 0.065f);
  handles = handles - Sdf::Box({0, -0.44f}, {0.44f, 0.5f});
  Sdf stem = Sdf::Box({0, 0.3f}, {0.09f, 0.22f});
  Sdf base = Sdf::Box({0, 0.6f}, {0.36f, 0.12f}, 0.05f);
  return cup | handles | stem | base;
}

Sdf Settings() {
  Sdf gear = Sdf::Circle({0, 0}, 0.52f);
  Sdf tooth = Sdf::Box({0, -0.64f}, {0.14f, 0.15f}, 0.04f);
  for (int k = 0; k < 8; ++k) gear = gear | tooth.Rotated(Deg(45.0f * k));
  return gear - Sdf::Circle({0, 0}, 0.22f);
}

Sdf Share() {
  const Vec2 from{-0.44f, 0}, up{0.44f, -0.5f}, down{0.44f, 0.5f};
  Sdf dots = Sdf::Circle(from, 0.2f) | Sdf::Circle(up, 0.2f) | Sdf::Circle(down, 0.2f);
  Sdf lines = Sdf::Capsule(from, up, 0.07f) | Sdf::Capsule(from, down, 0.07f);
  return dots | lines;
}

Sdf Star(float outer, float inner) {
  std::vector<Vec2> pts;
  for (int k = 0; k < 10; ++k) {
    const float a = Deg(-90.0f + 36.0f * k), r = k % 2 == 0 ? outer : inner;
    pts.push_back({r * std::cos(a), r * std::sin(a)});
  }
  // The points reach up to `outer` but down only to outer * cos 36: centre the star's height.
  const float shift = outer * (1.0f - std::cos(Deg(36))) / 2.0f;
  return Sdf::Polygon(std::move(pts)).Translated({0, shift});
}

Sdf Rate() {
  return Star(0.76f, 0.34f).Rounded(0.05f);
}

Sdf Close() {
  return Sdf::Capsule({-0.48f, -0.48f}, {0.48f, 0.48f}, 0.11f) |
         Sdf::Capsule({0.48f, -0.48f}, {-0.48f, 0.48f}, 0.11f);
}

Sdf MoreGames() {
  Sdf out = Sdf::Box({-0.34f, -0.34f}, {0.25f, 0.25f}, 0.08f);
  out = out | Sdf::Box({0.34f, -0.34f}, {0.25f, 0.25f}, 0.08f);
  out = out | Sdf::Box({-0.34f, 0.34f}, {0.25f, 0.25f}, 0.08f);
  return out | Sdf::Box({0.34f, 0.34f}, {0.25f, 0.25f}, 0.08f);
}

Sdf Best() {
  Sdf body = Sdf::Polygon({{-0.66f, 0.28f},
                           {-0.76f, -0.38f},
                           {-0.36f, -0.04f},
                           {0, -0.56f},
                           {0.36f, -0.04f},
                           {0.76f, -0.38f},
                           {0.66f, 0.28f}})
                 .Rounded(0.04f);
  Sdf jewels = Sdf::Circle({-0.78f, -0.47f}, 0.11f) | Sdf::Circle({0, -0.66f}, 0.11f) |
               Sdf::Circle({0.78f, -0.47f}, 0.11f);
  Sdf band = Sdf::Box({0, 0.5f}, {0.66f, 0.1f}, 0.05f);
  return (body | jewels | band).Translated({0, 0.08f});
}

float Smoothstep(float e0, float e1, float x) {
  const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

std::uint8_t Byte(float v) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

}  // namespace

const std::array<IconId, Icons::kCount>& Icons::All() {
  static const std::array<IconId, kCount> all = {
      IconId::Pause,    IconId::Play,    IconId::Home,     IconId::Restart,   IconId::MusicOn,
      IconId::MusicOff, IconId::SoundOn, IconId::SoundOff, IconId::Rank,      IconId::Settings,
      IconId::Share,    IconId::Rate,    IconId::Close,    IconId::MoreGames, IconId::Best};
  return all;
}

std::string_view Icons::Name(IconId id) {
  switch (id) {
    case IconId::Pause:
      return "pause";
    case IconId::Play:
      return "play";
    case IconId::Home:
      return "home";
    case IconId::Restart:
      return "restart";
    case IconId::MusicOn:
      return "music_on";
    case IconId::MusicOff:
      return "music_off";
    case IconId::SoundOn:
      return "sound_on";
    case IconId::SoundOff:
      return "sound_off";
    case IconId::Rank:
      return "rank";
    case IconId::Settings:
      return "settings";
    case IconId::Share:
      return "share";
    case IconId::Rate:
      return "rate";
    case IconId::Close:
      return "close";
    case IconId::MoreGames:
      return "more_games";
    case IconId::Best:
      return "best";
  }
  return "unknown";
}

Sdf Icons::Shape(IconId id) {
  switch (id) {
    case IconId::Pause:
      return Pause();
    case IconId::Play:
      return Play();
    case IconId::Home:
      return Home();
    case IconId::Restart:
      return Restart();
    case IconId::MusicOn:
      return MusicOn();
    case IconId::MusicOff:
      return Slashed(MusicOn());
    case IconId::SoundOn:
      return SoundOn();
    case IconId::SoundOff:
      return Slashed(SoundOn());
    case IconId::Rank:
      return Rank();
    case IconId::Settings:
      return Settings();
    case IconId::Share:
      return Share();
    case IconId::Rate:
      return Rate();
    case IconId::Close:
      return Close();
    case IconId::MoreGames:
      return MoreGames();
    case IconId::Best:
      return Best();
  }
  return Sdf([](Vec2) { return 1.0f; });  // an id from nowhere draws nothing
}

TexturePtr Icons::Render(IconId id, int size) {
  return SdfRaster::IconMask(Shape(id), std::clamp(size, 8, 1024));
}

TexturePtr Icons::Get(IconId id, int size) {
  size = std::clamp(size, 8, 1024);
  static std::map<std::pair<IconId, int>, TexturePtr> cache;
  TexturePtr& slot = cache[{id, size}];
  if (!slot) slot = Texture::MadeOnFirstUse(size, size, [id, size] { return Render(id, size); });
  return slot;
}

TexturePtr Icons::Panel(int width, int height, int radius) {
  width = std::clamp(width, 1, 2048);
  height = std::clamp(height, 1, 2048);
  radius = std::clamp(radius, 0, std::min(width, height) / 2);
  static std::map<std::tuple<int, int, int>, TexturePtr> cache;
  TexturePtr& slot = cache[{width, height, radius}];
  if (!slot)
    slot = Texture::MadeOnFirstUse(width, height, [=] { return RenderPanel(width, height, radius); });
  return slot;
}

TexturePtr Icons::RenderPanel(int width, int height, int radius) {
  const float w = static_cast<float>(width), h = static_cast<float>(height), r = static_cast<float>(radius);
  // Half a pixel in from the texture's edge, so the antialiased rim is not cut off.
  const Vec2 half{std::max(w / 2 - 0.5f, 0.5f), std::max(h / 2 - 0.5f, 0.5f)};
  Sdf outer = Sdf::Box({w / 2, h / 2}, half, r);
  // The face is the same box lifted by the lip, so the lip shows only along the bottom and curves
  // up with the corners, like the thickness of a pressed key.
  const float lip = std::clamp(std::round(h * 0.08f), 1.0f, std::max(r, 1.0f));
  Sdf face = Sdf::Box({w / 2, h / 2 - lip / 2}, {half.x, std::max(half.y - lip / 2, 0.5f)}, r);

  auto tex = std::make_shared<Texture>();
  tex->width = width;
  tex->height = height;
  tex->rgba.resize(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Vec2 p{x + 0.5f, y + 0.5f};
      const float alpha = SdfRaster::CoverageAt(outer(p));
      // The face brightens a touch towards the top; the lip is a soft step darker.
      const float faceShade = 1.0f - 0.08f * Smoothstep(0, h, p.y);
      const float onLip = Smoothstep(-1.0f, 1.0f, face(p));
      const float shade = faceShade + (0.74f - faceShade) * onLip;
      std::uint8_t* px = &tex->rgba[(static_cast<std::size_t>(y) * width + x) * 4];
      px[0] = px[1] = px[2] = Byte(shade);  // shade is set outside the edge too: no dark fringe
      px[3] = Byte(alpha);
    }
  }
  return tex;
}

TexturePtr Icons::Shadow(int width, int height, int radius, int blur) {
  width = std::clamp(width, 1, 2048);
  height = std::clamp(height, 1, 2048);
  radius = std::clamp(radius, 0, std::min(width, height) / 2);
  blur = std::clamp(blur, 1, 256);
  static std::map<std::tuple<int, int, int, int>, TexturePtr> cache;
  TexturePtr& slot = cache[{width, height, radius, blur}];
  if (!slot)
    slot = Texture::MadeOnFirstUse(width + 2 * blur, height + 2 * blur,
                                   [=] { return RenderShadow(width, height, radius, blur); });
  return slot;
}

TexturePtr Icons::RenderShadow(int width, int height, int radius, int blur) {
  const int tw = width + 2 * blur, th = height + 2 * blur;
  Sdf box = Sdf::Box({tw / 2.0f, th / 2.0f}, {width / 2.0f, height / 2.0f}, static_cast<float>(radius));
  // The edge of a Gaussian-blurred straight edge: an error function across the rim, nearly zero
  // one blur out.
  const float sigma = blur / 2.5f;
  auto tex = std::make_shared<Texture>();
  tex->width = tw;
  tex->height = th;
  tex->rgba.assign(static_cast<std::size_t>(tw) * th * 4, 255);
  for (int y = 0; y < th; ++y)
    for (int x = 0; x < tw; ++x) {
      const float d = box({x + 0.5f, y + 0.5f});
      const float a = 0.5f * std::erfc(d / (sigma * std::numbers::sqrt2_v<float>));
      tex->rgba[(static_cast<std::size_t>(y) * tw + x) * 4 + 3] = Byte(a);
    }
  return tex;
}

}  // namespace vorna
