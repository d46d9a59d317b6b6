#include "core/palette/palette.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using Colour = std::array<uint8_t, 3>;

// Classes 0, 10, 20, 30 with reds 0, 100, 200, 250, green 0 and blue 64.
NOLT_PALETTE four_reds() {
  NOLT_PALETTE p;
  p.init_palette_four_classes();
  const int16_t reds[4] = {0, 100, 200, 250};
  for (int32_t i = 1; i <= 4; ++i) {
    p.set_palette_color(reds[i - 1], 0, 64, i);
    p.class_values(i) = 10.0 * (i - 1);
  }
  return p;
}

TEST(Rgb, PackAndUnpack) {
  struct Case {
    int16_t alpha, blue, green, red;
    int32_t packed;
  };
  const Case cases[] = {
      {0, 0, 0, 255, 255},
      {1, 0, 0, 0, 16777216},
      {0, 255, 255, 255, 16777215},
      {0, 3, 2, 1, 1 + 2 * 256 + 3 * 65536},
      {255, 0, 0, 0, static_cast<int32_t>(0xFF000000u)},  // wraps into the sign bit
  };
  for (const Case& c : cases) {
    RGB colour;
    colour.alpha = c.alpha;
    colour.blue = c.blue;
    colour.green = c.green;
    colour.red = c.red;
    colour.pack_rgb();
    EXPECT_EQ(colour.packed, c.packed);
    RGB back;
    back.packed = c.packed;
    back.unpack_rgb();
    EXPECT_EQ(back.alpha, c.alpha);
    EXPECT_EQ(back.blue, c.blue);
    EXPECT_EQ(back.green, c.green);
    EXPECT_EQ(back.red, c.red);
  }
}

TEST(Palette, InterpolatedLookups) {
  NOLT_PALETTE p = four_reds();
  struct Case {
    double value;
    uint8_t red;
  };
  const Case cases[] = {
      {0.0, 0},     // first class value: t = 0 in the pair (1, 2)
      {10.0, 100},  // v(2): t = 1 in the pair (1, 2)
      {5.0, 50},
      {15.0, 150},
      {30.0, 250},
      {35.0, 250},  // beyond the last class: its colour (275 before, wrapped to 19)
      {-2.0, 0},    // below the first: its colour (-20 before, wrapped to 236)
      {std::numeric_limits<double>::quiet_NaN(), 200},  // last pair, its lower colour
  };
  for (const Case& c : cases) {
    const Colour colour = p.get_palette_color(c.value);
    EXPECT_EQ(colour[0], c.red) << c.value;
    EXPECT_EQ(colour[1], 0);
    EXPECT_EQ(colour[2], 64);
  }
}

TEST(Palette, BeyondTheEndClassesValuesTakeTheEndColours) {
  // The search still gives the unclamped fraction; the colour stops at the end class.
  NOLT_PALETTE two;
  two.class_count = 2;
  two.colors.allocate(2);
  two.class_values.allocate(2);
  two.class_values(1) = 0.0;
  two.class_values(2) = 1.0;
  two.set_palette_color(0, 0, 0, 1);
  two.set_palette_color(255, 0, 0, 2);
  int32_t k = 0;
  EXPECT_TRUE(test::close(locate_palette_class(two.class_values, -0.2, false, k), -0.2, 1e-15, 0));
  EXPECT_EQ(k, 1);

  // Blue, green, red at 50, 100, 150; a fourth class whose components lie out of range (as a
  // palette file may give them) at 200.
  NOLT_PALETTE p;
  p.class_count = 4;
  p.colors.allocate(4);
  p.class_values.allocate(4);
  const double at[] = {50.0, 100.0, 150.0, 200.0};
  for (int32_t i = 1; i <= 4; ++i) p.class_values(i) = at[i - 1];
  p.set_palette_color(0, 0, 255, 1);
  p.set_palette_color(0, 255, 0, 2);
  p.set_palette_color(255, 0, 0, 3);
  p.set_palette_color(400, -100, 300, 4);
  struct Case {
    const NOLT_PALETTE* palette;
    double value;
    Colour colour;
  };
  const Case cases[] = {
      {&two, -0.2, {0, 0, 0}},        // was -51, wrapped to 205
      {&two, 1.5, {255, 0, 0}},       // was 382, wrapped to 126
      {&two, 0.5, {127, 0, 0}},
      {&p, 5.0, {0, 0, 255}},         // was (0, 27, 228)
      {&p, 50.0, {0, 0, 255}},
      {&p, 75.0, {0, 127, 127}},
      {&p, 175.0, {255, 0, 150}},     // red 327 and green -50 held at the ends
      {&p, 200.0, {255, 0, 255}},
      {&p, 1.0e30, {255, 0, 255}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.palette->get_palette_color(c.value), c.colour) << c.value;
}

TEST(Palette, StepModeNeverShowsTheLastClass) {
  NOLT_PALETTE p = four_reds();
  p.step_classes = true;
  struct Case {
    double value;
    uint8_t red;
  };
  const Case cases[] = {{-5.0, 0},   {10.0, 0},   {10.5, 100}, {20.0, 100},
                        {25.0, 200}, {30.0, 200}, {99.0, 200}};
  for (const Case& c : cases) EXPECT_EQ(p.get_palette_color(c.value)[0], c.red) << c.value;
}

TEST(Palette, EqualNeighbourValuesGiveTheLowerClass) {
  NOLT_PALETTE p = four_reds();
  p.class_values(2) = 0.0;  // classes 0, 0, 20, 30
  EXPECT_EQ(p.get_palette_color(-4.0)[0], 0);
  EXPECT_EQ(p.get_palette_color(0.0)[0], 0);
}

TEST(Palette, DefaultPaletteBeforeItsValuesAreSet) {
  NOLT_PALETTE p;
  p.color_above.alpha = 2;
  p.init_palette_default();
  ASSERT_EQ(p.class_count, 16);
  EXPECT_EQ(p.colors(2).red, 89);
  EXPECT_EQ(p.colors(2).green, 172);
  EXPECT_EQ(p.colors(2).packed, 89 + 172 * 256 + 255 * 65536);
  EXPECT_EQ(p.color_below.packed, 0);
  EXPECT_EQ(p.color_above.packed, 2 * 16777216 + 16777215);
  // All class values 0: at or below 0 colour 1, above 0 colour 15.
  EXPECT_EQ(p.get_palette_color(-1.0), (Colour{128, 255, 255}));
  EXPECT_EQ(p.get_palette_color(0.0), (Colour{128, 255, 255}));
  EXPECT_EQ(p.get_palette_color(3.0), (Colour{111, 111, 111}));

  p.set_palette_range(std::nullopt, 15.0);
  for (int32_t i = 1; i <= 16; ++i) EXPECT_TRUE(test::close(p.class_values(i), i - 1.0, 1e-12, 0));

  NOLT_PALETTE four;
  four.init_palette_four_classes();
  EXPECT_EQ(four.get_palette_color(2.0), (Colour{0, 255, 0}));
  EXPECT_EQ(four.get_palette_color(4.0), (Colour{0, 255, 255}));
}

// The inner class values are a running sum of the step, not the first value plus a multiple of
// it: over 0..1 in 16 classes, classes 7 and 15 end one unit in the last place below 6/15 and
// 14/15; with one or two classes only the end values are set.
TEST(Palette, RangeSpreadsTheInnerClassesByARunningSum) {
  NOLT_PALETTE p;
  p.init_palette_default();
  p.set_palette_range(0.0, 1.0);
  EXPECT_EQ(p.class_values(1), 0.0);
  EXPECT_EQ(p.class_values(7), 0.39999999999999997);
  EXPECT_NE(p.class_values(7), 0.4);
  EXPECT_EQ(p.class_values(15), 0.9333333333333332);
  EXPECT_EQ(p.class_values(16), 1.0);

  NOLT_PALETTE two;
  two.init_palette_four_classes();
  two.class_values.allocate(2);
  two.class_values(1) = 5.0;
  two.class_values(2) = 6.0;
  two.set_palette_range(std::nullopt, 9.0);
  EXPECT_EQ(two.class_values(1), 5.0);
  EXPECT_EQ(two.class_values(2), 9.0);
}

TEST(Palette, ReadPaletteFileAndReset) {
  test::write_file("two.pal",
                   "2\n"
                   "  1.5   class value\n"
                   "10\n20\n30\n"
                   "\n"
                   "3.5\n40\n50\n60\n"
                   "16777215\n"
                   "65280\n"
                   "1\n"
                   "7\n"
                   "0.25\n-3\n");
  NOLT_PALETTE p;
  p.read_palette_file("two.pal  ");
  EXPECT_EQ(p.name, "two.pal");
  ASSERT_EQ(p.class_count, 2);
  EXPECT_EQ(p.class_values(2), 3.5);
  EXPECT_EQ(p.colors(2).blue, 60);
  EXPECT_EQ(p.colors(1).packed, 10 + 20 * 256 + 30 * 65536);
  EXPECT_EQ(p.color_below.red, 255);
  EXPECT_EQ(p.color_above.green, 255);
  EXPECT_EQ(p.color_above.red, 0);
  EXPECT_TRUE(p.step_classes);
  EXPECT_FALSE(p.extra_flag);
  ASSERT_EQ(p.extra_values.size(), 2);
  EXPECT_EQ(p.extra_values(2), -3.0);
  EXPECT_TRUE(p.needs_update);
}

TEST(Palette, FileWithoutTrailingValuesAndEmptyPalette) {
  test::write_file("empty.pal", "0\n0\n0\n0\n1\n");
  NOLT_PALETTE p;
  p.read_palette_file("empty.pal");
  EXPECT_EQ(p.class_count, 0);
  EXPECT_TRUE(p.extra_values.empty());
  EXPECT_TRUE(p.extra_flag);
  p.reset_palette();
  EXPECT_TRUE(p.needs_update);
  EXPECT_EQ(p.name, "");
  EXPECT_FALSE(p.extra_flag);
  EXPECT_FALSE(p.colors.is_allocated());
}

TEST(Palette, ShortOrMissingFileStops) {
  test::write_file("short.pal", "1\n0.0\n1\n2\n3\n0\n0\n1\n");  // second flag missing
  NOLT_PALETTE p;
  EXPECT_THROW(p.read_palette_file("short.pal"), ProcessStop);
  EXPECT_THROW(p.read_palette_file("absent.pal"), ProcessStop);
  // A class count that the file does not hold stops at its end without storage for it.
  test::write_file("huge.pal", "2000000000\n0.0\n1\n2\n3\n");
  EXPECT_THROW(p.read_palette_file("huge.pal"), ProcessStop);
  EXPECT_EQ(p.class_count, 0);
  EXPECT_FALSE(p.colors.is_allocated());
}

TEST(Palette, FileErrorsNameTheLineAndTheValue) {
  struct Case {
    const char* what;
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"16 classes declared, 2 given",
       "16\n0.0\n0\n0\n255\n\n10.0\n255\n0\n0\n",
       " Error while reading the palette file : p.pal (end of the file after line 10: the value of "
       "class 3 of 16 expected)\n"},
      {"a colour that is no integer", "2\n0.0\n0\nblue\n255\n",
       " Error while reading the palette file : p.pal (line 4: the green of class 1 of 2 "
       "expected)\n"},
      {"the second flag missing", "1\n0.0\n1\n2\n3\n0\n0\n1\n",
       " Error while reading the palette file : p.pal (end of the file after line 8: the second "
       "flag expected)\n"},
      {"an empty file", "", " Error while reading the palette file : p.pal (end of the file after "
                            "line 0: the class count expected)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::write_file("p.pal", c.text);
    NOLT_PALETTE p;
    ConsoleCapture cap;
    EXPECT_THROW(p.read_palette_file("p.pal"), ProcessStop);
    EXPECT_EQ(cap.text(), c.message);
  }
}

}  // namespace
}  // namespace nolt
