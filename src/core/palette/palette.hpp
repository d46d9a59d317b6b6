#pragma once
// Colours and palettes. An RGB colour is kept both as components and as one packed integer
// red + 256 green + 65536 blue + 16777216 alpha (red in the lowest byte); a palette maps a
// value to a colour through ascending class values, one colour per class, interpolating
// between neighbouring classes unless it is in step mode.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/containers/array.hpp"

namespace nolt {

class RGB {
 public:
  int16_t alpha = 0;  // carried through packing, not drawn
  int16_t blue = 0;
  int16_t green = 0;
  int16_t red = 0;
  int32_t packed = 0;

  virtual ~RGB() = default;

  // Components from `packed`: alpha bits 24..31, blue 16..23, green 8..15, red 0..7.
  virtual void unpack_rgb();
  // `packed` from the components, in 32-bit wrap-around arithmetic.
  virtual void pack_rgb();
};

class NOLT_PALETTE {
 public:
  int32_t class_count = 0;
  Array1<RGB> colors;           // 1..class_count
  Array1<double> class_values;  // 1..class_count, expected ascending
  Array1<double> extra_values;  // the reals after the flags of a palette file (at most 1000)
  std::string name;             // file the palette was read from
  RGB color_below;
  RGB color_above;
  bool step_classes = false;  // true: no interpolation between classes
  bool extra_flag = false;
  bool needs_update = true;  // until the palette update of the images has rebuilt it

  virtual ~NOLT_PALETTE() = default;

  virtual void read_palette_file(std::string_view file_name);
  virtual void reset_palette();
  virtual void init_palette_default();
  virtual void init_palette_four_classes();
  // Class index 1..class_count; other indices change nothing.
  virtual void set_palette_color(int16_t red, int16_t green, int16_t blue, int32_t class_index);
  virtual void set_palette_color_packed(int32_t packed, int32_t class_index);
  virtual void set_palette_range(std::optional<double> lowest = std::nullopt,
                                 std::optional<double> highest = std::nullopt);
  // Red, green and blue of a value.
  virtual std::array<uint8_t, 3> get_palette_color(double value) const;
};

// The search of get_palette_color on bare class values: the lower class of the bracketing pair
// in `class_index` and the interpolation fraction as the result (0 in step mode or between
// equal class values; not clamped). Needs at least two class values: with fewer, class_index
// is 1 (0 for none) and the fraction 0.
double locate_palette_class(const Array1<double>& class_values, double value, bool step_classes,
                            int32_t& class_index);

}  // namespace nolt
