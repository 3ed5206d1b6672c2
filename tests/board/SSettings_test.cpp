/*
 * Pins the block colours to their byte values and the shape kinds to the names they get in log
 * text. The colours are checked against fractions and through a conversion there and back, the
 * names through both the plain function and the fmt formatter.
 */
#include "board/SSettings.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "board/Shape_Type.h"
#include "platform/engine/Color.h"

TEST(SSettings, ColourTableMatchesItsFractionsAndSurvivesARoundTrip) {
  // The colours as designers wrote them, in fractions of 1.
  const std::array<vorna::Color, 6> fractions = {{
      {0.78431374f, 0, 0, 1},
      {0, 0.78431374f, 0.47058824f, 1},
      {0.6862745f, 0, 0.49019608f, 1},
      {0.39215687f, 0, 0.6862745f, 1},
      {0.05882353f, 0, 0.6862745f, 1},
      {0, 0.6862745f, 0.78431374f, 1},
  }};
  for (std::size_t i = 0; i < fractions.size(); ++i) {
    SCOPED_TRACE(i);
    const vorna::Color32 bytes = SSettings::colorArray[i];
    // Each channel is scaled by 255: 0.78431374 is 200 / 255 and gives 200, 0.47058824 gives 120.
    EXPECT_EQ(fractions[i].ToBytes(), bytes);
    EXPECT_EQ(vorna::Color::FromBytes(bytes).ToBytes(), bytes);
  }
}

TEST(ShapeType, LogLinesNameEachKindAsItsEnumerator) {
  const std::array<const char*, 15> names = {
      "stInvaild",      "stBlock_4",  "stBlock_9",    "stHorizontal_2", "stHorizontal_3",
      "stHorizontal_5", "stL_1",      "stL_2",        "stL_3",          "stL_4",
      "stPoint",        "stTriangle", "stVertical_2", "stVertical_4",   "stTotal",
  };
  // The index is the enumerator's value, so inserting or reordering a kind breaks this table;
  // stTotal, at 14, has a name too.
  for (int value = 0; value < static_cast<int>(names.size()); ++value) {
    EXPECT_EQ(ShapeTypeName(static_cast<Shape_Type>(value)), names[value]);
    EXPECT_EQ(fmt::format("kind:{0}", static_cast<Shape_Type>(value)), std::string("kind:") + names[value]);
  }
  // A value that is no enumerator still shows up, as its number.
  EXPECT_EQ(ShapeTypeName(static_cast<Shape_Type>(15)), "15");
  EXPECT_EQ(ShapeTypeName(static_cast<Shape_Type>(-2)), "-2");
}
