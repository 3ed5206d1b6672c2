#include "platform/engine/Texture.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace vorna {

std::uint64_t Texture::NextId() {
  static std::atomic<std::uint64_t> next{1};
  return next++;
}

const std::vector<std::uint8_t>& Texture::Pixels() const {
  if (make_) {
    auto make = std::move(make_);
    make_ = nullptr;
    // Every texture is made as a non-const object and shared as const; filling it in once, on the
    // game's one thread, is the only change it ever sees.
    if (TexturePtr made = make(); made && made->width == width && made->height == height)
      const_cast<Texture*>(this)->rgba = made->Pixels();
  }
  return rgba;
}

TexturePtr Texture::MadeOnFirstUse(int width, int height, std::function<TexturePtr()> make) {
  auto t = std::make_shared<Texture>();
  t->width = width;
  t->height = height;
  t->make_ = std::move(make);
  return t;
}

namespace {

// Transparent pixels keep a colour close to the shape's edge: linear filtering mixes them into
// the edge when a texture is scaled, and black would draw a dark rim.
std::shared_ptr<Texture> Blank(int w, int h, std::uint8_t gray = 255) {
  auto t = std::make_shared<Texture>();
  t->width = w;
  t->height = h;
  t->rgba.resize(static_cast<std::size_t>(w) * h * 4);
  for (std::size_t i = 0; i < t->rgba.size(); i += 4) {
    t->rgba[i] = t->rgba[i + 1] = t->rgba[i + 2] = gray;
    t->rgba[i + 3] = 0;
  }
  return t;
}

void Put(Texture& t, int x, int y, float r, float g, float b, float a) {
  auto* p = &t.rgba[(static_cast<std::size_t>(y) * t.width + x) * 4];
  auto byte = [](float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
  p[0] = byte(r);
  p[1] = byte(g);
  p[2] = byte(b);
  p[3] = byte(a);
}

// Signed distance from a point to a rounded square of half-size `half` and corner radius `rad`.
float RoundedBoxDistance(float px, float py, float half, float rad) {
  float qx = std::abs(px) - (half - rad);
  float qy = std::abs(py) - (half - rad);
  float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - rad;
}

}  // namespace

TexturePtr Textures::White() {
  static TexturePtr tex = [] {
    auto t = Blank(4, 4);
    std::fill(t->rgba.begin(), t->rgba.end(), 255);
    return t;
  }();
  return tex;
}

TexturePtr Textures::RoundedBlock() {
  static TexturePtr tex = [] {
    const int n = 96;
    auto t = Blank(n, n, 219);
    const float half = n / 2.0f, rad = n * 0.16f, bevel = n * 0.09f;
    for (int y = 0; y < n; ++y) {
      for (int x = 0; x < n; ++x) {
        float px = x + 0.5f - half, py = y + 0.5f - half;
        float d = RoundedBoxDistance(px, py, half - 1.0f, rad);
        float cover = std::clamp(0.5f - d, 0.0f, 1.0f);
        if (cover <= 0) continue;
        // Inside: brightness from the bevel. Light from the top-left, shade towards the bottom-right.
        float inner = -d;  // distance from the edge, inwards
        float shade = 0.86f;
        if (inner < bevel) {
          float edge = 1.0f - inner / bevel;  // 1 at the rim, 0 at the bevel's inner end
          float dir = (-px - py) / (std::abs(px) + std::abs(py) + 1e-3f);  // +1 top-left, -1 bottom-right
          shade += edge * 0.14f * dir + edge * 0.02f;
        }
        // A faint sheen across the upper half of the face.
        float sheen = std::clamp((-py) / half, 0.0f, 1.0f) * 0.08f;
        float v = std::clamp(shade + sheen, 0.0f, 1.0f);
        Put(*t, x, y, v, v, v, cover);
      }
    }
    return t;
  }();
  return tex;
}

TexturePtr Textures::Glow() {
  static TexturePtr tex = [] {
    const int n = 128;
    auto t = Blank(n, n);
    const float half = n / 2.0f;
    for (int y = 0; y < n; ++y) {
      for (int x = 0; x < n; ++x) {
        float px = (x + 0.5f - half) / half, py = (y + 0.5f - half) / half;
        // A rounded-square falloff reads better around square blocks than a disc.
        // (x^4 + y^4)^(1/4), in products and square roots: powf made this texture cost a
        // millisecond of the game screen's first frame in the browser.
        const float x2 = px * px, y2 = py * py;
        float d = std::sqrt(std::sqrt(x2 * x2 + y2 * y2));
        float a = std::clamp(1.0f - d, 0.0f, 1.0f);
        Put(*t, x, y, 1, 1, 1, a * a);
      }
    }
    return t;
  }();
  return tex;
}

TexturePtr Textures::Circle() {
  static TexturePtr tex = [] {
    const int n = 64;
    auto t = Blank(n, n);
    const float half = n / 2.0f;
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        float d = std::hypot(x + 0.5f - half, y + 0.5f - half) - (half - 1.0f);
        Put(*t, x, y, 1, 1, 1, std::clamp(0.5f - d, 0.0f, 1.0f));
      }
    return t;
  }();
  return tex;
}

}  // namespace vorna
