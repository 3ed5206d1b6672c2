#pragma once

#include <cstddef>
#include <cstdint>

namespace vorna {

// 32-bit pixels, A, R, G, B from the high byte down (SDL's ARGB8888 and XRGB8888), `pitch` pixels
// a row.
struct PixelRows {
  std::uint32_t* pixels;
  int pitch;
};
struct ConstPixelRows {
  const std::uint32_t* pixels;
  int pitch;
};
struct PixelBox {
  int x0, y0, x1, y1;  // [x0, x1) x [y0, y1)
};

// Draws a w x h block of `src` with its top-left corner at (x, y) of `dst`, only inside `clip`,
// each pixel blended over the one under it by its own alpha exactly as SDL's 32-bit alpha blitter
// does it (an opaque pixel is copied, a clear one leaves the pixel under it, any other gives
// (s * a >> 8) + (d * (255 - a) >> 8) per colour, and (a * 255 >> 8) + (d * (255 - a) >> 8) for
// alpha), so that pixels are the same as through SDL_BlitSurface, four at a time. `opaque` says
// every pixel of `src` is opaque: rows are then copied.
void BlendPixels(ConstPixelRows src, int w, int h, PixelRows dst, int x, int y, const PixelBox& clip,
                 bool opaque);

// Turns `count` pixels in SDL's ABGR8888 (bytes R, G, B, A in memory, a texture's layout) into
// ARGB8888 in place, each channel first multiplied by the tint's (c * t / 255, rounded down), as
// tinting the texture and then converting it with SDL_BlitSurface would give them. Returns true
// when every pixel comes out opaque.
bool TintToArgb(std::uint32_t* pixels, std::size_t count, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                std::uint8_t a);

}  // namespace vorna
