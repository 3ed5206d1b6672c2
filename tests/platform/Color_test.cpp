#include "platform/engine/Color.h"

#include <gtest/gtest.h>

#include <cmath>

using vorna::Color;
using vorna::Color32;

TEST(Color, EveryByteSurvivesTheRoundTrip) {
  for (int v = 0; v <= 255; ++v) {
    Color32 b{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(255 - v),
              static_cast<std::uint8_t>(v / 2), static_cast<std::uint8_t>(v)};
    EXPECT_EQ(Color::FromBytes(b).ToBytes(), b) << v;
  }
}

TEST(Color, FloatToByteClampsAndRoundsHalfToEven) {
  struct Case {
    float in;
    int out;
  } cases[] = {
      // 0.5 is the only float whose product with 255 is an exact tie: 127.5 goes to the even 128,
      // not to 127 as truncation would, nor would rounding half-down.
      {0.5f, 128},
      {std::nextafter(0.5f, 0.0f), 127},
      {0.0f, 0},
      {1.0f, 255},
      {-0.3f, 0},
      {1.7f, 255},
      {200.0f / 255.0f, 200},
      {200.4f / 255.0f, 200},
      {200.6f / 255.0f, 201},
  };
  for (const auto& c : cases) EXPECT_EQ(Color::ChannelToByte(c.in), c.out) << c.in;
  EXPECT_EQ((Color{0.5f, 2.0f, -1.0f, 0.5f}).ToBytes(), (Color32{128, 255, 0, 128}));
}

TEST(Color, ByteToFloatDividesBy255) {
  Color c = Color::FromBytes({200, 0, 80, 255});
  EXPECT_FLOAT_EQ(c.r, 200.0f / 255.0f);
  EXPECT_FLOAT_EQ(c.g, 0.0f);
  EXPECT_FLOAT_EQ(c.b, 80.0f / 255.0f);
  EXPECT_FLOAT_EQ(c.a, 1.0f);
}
