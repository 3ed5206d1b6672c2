#pragma once

#include <cstdint>

namespace vorna {

// Byte colour: how shapes and board cells hand colours around.
struct Color32 {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  constexpr bool operator==(const Color32&) const = default;
};

// Floating colour, each channel 0..1: what sprites take.
struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  constexpr bool operator==(const Color&) const = default;

  static Color FromBytes(Color32 c);
  // Clamps each channel to 0..1, scales by 255 and rounds to nearest, ties to even (127.5 -> 128).
  Color32 ToBytes() const;
  static std::uint8_t ChannelToByte(float v);
};

}  // namespace vorna
