/*
 * Software alpha blending and tinting of 32-bit pixels held in plain memory. The blend clips its
 * block first, then copies rows of an opaque source or mixes them, four pixels at a time where
 * SSE2 exists, with a scalar loop for the rest. Both routes must give identical bytes, so a change
 * to the rounding in one belongs in the other. The tint pass works in place and reports whether
 * the result is fully opaque, which is what the blend's opaque flag asks for.
 */
#include "platform/backends/sdl/SoftwareBlit.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorna {

namespace {
// Shifting by 8 divides by 256, so a mixed channel reaches 254 at most and cannot carry into its
// neighbour. For example 0x80FF0000 over 0xFF0000FF has a = 128 and inv = 127, giving red 127,
// blue 126 and alpha 127 + 126 = 253: 0xFD7F007E.
std::uint32_t BlendOne(std::uint32_t s, std::uint32_t d) {
  const std::uint32_t a = s >> 24;
  if (a == 255) return s;
  if (a == 0) return d;
  const std::uint32_t inv = 255 - a;
  std::uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const std::uint32_t k = shift == 24 ? 255 : a;  // the alpha channel is weighted by 255
    out |= ((((s >> shift) & 0xffu) * k >> 8) + (((d >> shift) & 0xffu) * inv >> 8)) << shift;
  }
  return out;
}
}  // namespace

void BlendPixels(ConstPixelRows src, int w, int h, PixelRows dst, int x, int y, const PixelBox& clip,
                 bool opaque) {
  const int x0 = std::max(x, clip.x0), y0 = std::max(y, clip.y0);
  const int x1 = std::min(x + w, clip.x1), y1 = std::min(y + h, clip.y1);
  if (x0 >= x1 || y0 >= y1) return;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i alphaLane = _mm_setr_epi16(0, 0, 0, 255, 0, 0, 0, 255);
  const __m128i low8 = _mm_set1_epi16(0xff);
  const __m128i all255 = _mm_set1_epi32(255);
  // Two pixels in 16-bit lanes (B, G, R, A each), with their alphas spread over their lanes.
  auto blend = [&](__m128i s, __m128i d, __m128i a) {
    // For values 0 to 255, the xor with 0xff equals 255 - a, and or-ing 255 into the alpha lane
    // replaces a there.
    const __m128i k = _mm_or_si128(a, alphaLane), inv = _mm_xor_si128(a, low8);
    return _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(s, k), 8),
                         _mm_srli_epi16(_mm_mullo_epi16(d, inv), 8));
  };
#endif
  for (int row = y0; row < y1; ++row) {
    // Skips the part of the source that was clipped away: with x = -3 and a clip starting at 0,
    // reading starts at source column 3.
    const std::uint32_t* s = src.pixels + static_cast<std::ptrdiff_t>(row - y) * src.pitch + (x0 - x);
    std::uint32_t* d = dst.pixels + static_cast<std::ptrdiff_t>(row) * dst.pitch + x0;
    const int n = x1 - x0;
    if (opaque) {
      std::memcpy(d, s, static_cast<std::size_t>(n) * 4);
      continue;
    }
    int i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4) {
      const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
      const __m128i a32 = _mm_srli_epi32(sv, 24);
      const __m128i isOpaque = _mm_cmpeq_epi32(a32, all255), isClear = _mm_cmpeq_epi32(a32, zero);
      if (_mm_movemask_epi8(isClear) == 0xffff) continue;
      if (_mm_movemask_epi8(isOpaque) == 0xffff) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), sv);
        continue;
      }
      const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
      const __m128i a16 = _mm_or_si128(a32, _mm_slli_epi32(a32, 16));
      const __m128i lo =
          blend(_mm_unpacklo_epi8(sv, zero), _mm_unpacklo_epi8(dv, zero), _mm_unpacklo_epi32(a16, a16));
      const __m128i hi =
          blend(_mm_unpackhi_epi8(sv, zero), _mm_unpackhi_epi8(dv, zero), _mm_unpackhi_epi32(a16, a16));
      const __m128i mixed = _mm_packus_epi16(lo, hi);
      // Opaque and clear pixels are picked unmixed, since the formula would darken them: 200 * 255
      // >> 8 is 199.
      const __m128i out = _mm_or_si128(_mm_or_si128(_mm_and_si128(isOpaque, sv), _mm_and_si128(isClear, dv)),
                                       _mm_andnot_si128(_mm_or_si128(isOpaque, isClear), mixed));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), out);
    }
#endif
    for (; i < n; ++i) d[i] = BlendOne(s[i], d[i]);
  }
}

bool TintToArgb(std::uint32_t* pixels, std::size_t count, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                std::uint8_t a) {
  // A plain loop over 16-bit products, which the compiler vectorises (c * t fits 16 bits, and the
  // division by 255 becomes a multiply).
  const std::uint16_t tr = r, tg = g, tb = b, ta = a;
  // Stays 0xff while all alphas are 255; a count of zero therefore returns true.
  std::uint32_t alphas = 0xffu;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t p = pixels[i];
    const std::uint32_t cr = static_cast<std::uint16_t>((p & 0xffu) * tr) / 255u;
    const std::uint32_t cg = static_cast<std::uint16_t>(((p >> 8) & 0xffu) * tg) / 255u;
    const std::uint32_t cb = static_cast<std::uint16_t>(((p >> 16) & 0xffu) * tb) / 255u;
    const std::uint32_t ca = static_cast<std::uint16_t>((p >> 24) * ta) / 255u;
    alphas &= ca;
    pixels[i] = ca << 24 | cr << 16 | cg << 8 | cb;
  }
  return alphas == 0xffu;
}

}  // namespace vorna
