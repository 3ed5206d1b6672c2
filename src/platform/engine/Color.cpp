#include "platform/engine/Color.h"

#include <algorithm>
#include <cmath>

namespace vorna {

Color Color::FromBytes(Color32 c) {
  return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
}

std::uint8_t Color::ChannelToByte(float v) {
  if (std::isnan(v)) return 0;
  // Products like 0.5f * 255 are exact in double, so a true tie stays a tie.
  double scaled = static_cast<double>(std::clamp(v, 0.0f, 1.0f)) * 255.0;
  double whole = std::floor(scaled);
  double frac = scaled - whole;
  if (frac > 0.5 || (frac == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
  return static_cast<std::uint8_t>(whole);
}

Color32 Color::ToBytes() const {
  return {ChannelToByte(r), ChannelToByte(g), ChannelToByte(b), ChannelToByte(a)};
}

}  // namespace vorna
