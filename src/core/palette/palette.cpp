#include "core/palette/palette.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/console/stop.hpp"
#include "core/files/open_file.hpp"
#include "core/text/list_reader.hpp"
#include "core/text/text.hpp"

namespace nolt {

void RGB::unpack_rgb() {
  const uint32_t p = static_cast<uint32_t>(packed);
  alpha = static_cast<int16_t>((p >> 24) & 0xFFu);
  blue = static_cast<int16_t>((p >> 16) & 0xFFu);
  green = static_cast<int16_t>((p >> 8) & 0xFFu);
  red = static_cast<int16_t>(p & 0xFFu);
}

void RGB::pack_rgb() {
  // Unsigned arithmetic gives the 32-bit wrap-around of the packed form.
  const uint32_t p = static_cast<uint32_t>(static_cast<int32_t>(red)) +
                     256u * static_cast<uint32_t>(static_cast<int32_t>(green)) +
                     65536u * static_cast<uint32_t>(static_cast<int32_t>(blue)) +
                     16777216u * static_cast<uint32_t>(static_cast<int32_t>(alpha));
  packed = static_cast<int32_t>(p);
}

namespace {

// Reads the palette file one value per line: the first item of the next non-blank line. A
// value that is missing stops with the line where it was expected and what it is.
class PaletteFileReader {
 public:
  PaletteFileReader(std::FILE* file, std::string_view name) : file_(file), name_(name) {}

  template <class T>
  T required(const std::string& what) {
    T value{};
    if (!next(value)) {
      const std::string where = at_end_ ? "end of the file after line " + std::to_string(line_)
                                        : "line " + std::to_string(line_);
      stop("Error while reading the palette file : " + name_ + " (" + where + ": " + what +
           " expected)");
    }
    return value;
  }
  // False at the end of the file or on a line that does not hold a value of that kind.
  template <class T>
  bool next(T& value) {
    std::string line;
    while (read_line(file_, line)) {
      ++line_;
      if (line.find_first_not_of(" \t") == std::string::npos) continue;
      ListReader reader(line);
      return reader.read(value) == ListStatus::ok;
    }
    at_end_ = true;
    return false;
  }

 private:
  std::FILE* file_;
  std::string name_;
  int64_t line_ = 0;  // lines read so far
  bool at_end_ = false;
};

RGB unpacked(int32_t packed) {
  RGB c;
  c.packed = packed;
  c.unpack_rgb();
  return c;
}

}  // namespace

void NOLT_PALETTE::read_palette_file(std::string_view file_name) {
  reset_palette();
  name = std::string(trim_trailing_blanks(file_name));
  std::FILE* file = open_file(name, "r");
  if (file == nullptr) stop("Error while opening the palette file : " + name);
  PaletteFileReader reader(file, name);
  try {
    const int32_t n = reader.required<int32_t>("the class count");
    // The classes are read before the palette is sized: a count that the file does not hold
    // ends at the end of the file instead of making storage for it.
    std::vector<double> values_read;
    std::vector<RGB> colors_read;
    for (int32_t i = 1; i <= n; ++i) {
      const std::string of_class = " of class " + std::to_string(i) + " of " + std::to_string(n);
      values_read.push_back(reader.required<double>("the value" + of_class));
      const int32_t r = reader.required<int32_t>("the red" + of_class);
      const int32_t g = reader.required<int32_t>("the green" + of_class);
      const int32_t b = reader.required<int32_t>("the blue" + of_class);
      RGB c;
      c.red = static_cast<int16_t>(r);
      c.green = static_cast<int16_t>(g);
      c.blue = static_cast<int16_t>(b);
      c.alpha = 0;
      c.pack_rgb();
      colors_read.push_back(c);
    }
    class_count = std::max(n, 0);
    colors.allocate(class_count);
    class_values.allocate(class_count);
    for (int32_t i = 1; i <= class_count; ++i) {
      class_values(i) = values_read[static_cast<size_t>(i - 1)];
      colors(i) = colors_read[static_cast<size_t>(i - 1)];
    }
    color_below = unpacked(reader.required<int32_t>("the colour below"));
    color_above = unpacked(reader.required<int32_t>("the colour above"));
    step_classes = reader.required<int32_t>("the step flag") == 1;
    extra_flag = reader.required<int32_t>("the second flag") == 1;
    // Trailing reals up to the end of the file; the list holds at most 1000 of them, and a
    // line that holds no real ends the list as the end of the file does.
    constexpr int32_t max_extra = 1000;
    Array1<double> extra(max_extra);
    int32_t m = 0;
    double v = 0.0;
    while (m < max_extra && reader.next(v)) extra(++m) = v;
    extra_values.allocate(m);
    for (int32_t i = 1; i <= m; ++i) extra_values(i) = extra(i);
  } catch (...) {
    std::fclose(file);
    throw;
  }
  std::fclose(file);
}

void NOLT_PALETTE::reset_palette() {
  class_count = 0;
  color_below = RGB{};
  color_above = RGB{};
  name.clear();
  step_classes = false;
  extra_flag = false;
  needs_update = true;
  colors.deallocate();
  class_values.deallocate();
  extra_values.deallocate();
}

namespace {
// Below: all zero; above: white with its alpha kept.
void set_end_colours(NOLT_PALETTE& p) {
  p.color_below = RGB{};
  p.color_above.red = 255;
  p.color_above.green = 255;
  p.color_above.blue = 255;
  p.color_above.packed =
      static_cast<int32_t>(16777216u * static_cast<uint32_t>(p.color_above.alpha) + 16777215u);
}
}  // namespace

void NOLT_PALETTE::init_palette_default() {
  static constexpr int16_t rgb[16][3] = {
      {128, 255, 255}, {89, 172, 255}, {72, 72, 255},   {0, 0, 255},    {0, 128, 0}, {0, 221, 55},
      {128, 255, 128}, {255, 255, 0},  {255, 128, 0},   {235, 174, 63}, {255, 0, 0}, {209, 71, 12},
      {128, 0, 0},     {185, 0, 0},    {111, 111, 111}, {192, 192, 192}};
  colors.deallocate();
  colors.allocate(16);
  class_count = 16;
  for (int32_t i = 1; i <= 16; ++i) {
    set_palette_color(rgb[i - 1][0], rgb[i - 1][1], rgb[i - 1][2], i);
  }
  set_end_colours(*this);
  class_values.deallocate();
  class_values.allocate(16);
}

void NOLT_PALETTE::init_palette_four_classes() {
  static constexpr int16_t rgb[4][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {0, 255, 255}};
  colors.deallocate();
  colors.allocate(4);
  class_count = 4;
  for (int32_t i = 1; i <= 4; ++i) {
    set_palette_color(rgb[i - 1][0], rgb[i - 1][1], rgb[i - 1][2], i);
  }
  set_end_colours(*this);
  class_values.deallocate();
  class_values.allocate(4);
  for (int32_t i = 1; i <= 4; ++i) class_values(i) = static_cast<double>(i);
}

void NOLT_PALETTE::set_palette_color(int16_t r, int16_t g, int16_t b, int32_t class_index) {
  if (class_index < 1 || class_index > colors.size()) return;
  RGB& c = colors(class_index);
  c.red = r;
  c.green = g;
  c.blue = b;
  c.pack_rgb();
}

void NOLT_PALETTE::set_palette_color_packed(int32_t packed, int32_t class_index) {
  if (class_index < 1 || class_index > colors.size()) return;
  colors(class_index) = unpacked(packed);
}

void NOLT_PALETTE::set_palette_range(std::optional<double> lowest, std::optional<double> highest) {
  const int32_t n = static_cast<int32_t>(class_values.size());
  if (n < 1) return;
  if (lowest) class_values(1) = *lowest;
  if (highest) class_values(n) = *highest;
  if (n >= 3) {
    const double step = (class_values(n) - class_values(1)) / (n - 1);
    // A running sum, as the classes have always been spread.
    for (int32_t i = 2; i <= n - 1; ++i) class_values(i) = class_values(i - 1) + step;
  }
}

double locate_palette_class(const Array1<double>& v, double value, bool step_classes,
                            int32_t& class_index) {
  const int32_t n = static_cast<int32_t>(v.size());
  if (n < 2) {
    class_index = n;
    return 0.0;
  }
  int32_t lo = n - 1;
  if (n > 2) {
    for (int32_t k = 1; k <= n - 2; ++k) {
      if (v(k + 1) >= value) {  // false for a value that is not a number
        lo = k;
        break;
      }
    }
  } else {
    lo = 1;
  }
  class_index = lo;
  const int32_t hi = lo + 1;
  if (step_classes || v(hi) == v(lo)) return 0.0;
  return (value - v(lo)) / (v(hi) - v(lo));
}

namespace {
// Component interpolated and truncated toward zero, kept within 0..255: a component given out
// of range (a palette file may hold one) takes the nearest end instead of wrapping.
uint8_t blend(int16_t a, int16_t b, double t) {
  const double c = a * (1.0 - t) + b * t;
  if (!std::isfinite(c)) return 0;
  return static_cast<uint8_t>(std::clamp(std::trunc(c), 0.0, 255.0));
}
}  // namespace

std::array<uint8_t, 3> NOLT_PALETTE::get_palette_color(double value) const {
  const int32_t n = static_cast<int32_t>(std::min(class_values.size(), colors.size()));
  if (n == 0) return {0, 0, 0};
  if (n == 1) {
    const RGB& c = colors(1);
    return {blend(c.red, c.red, 0.0), blend(c.green, c.green, 0.0), blend(c.blue, c.blue, 0.0)};
  }
  int32_t lo = 1;
  double t = locate_palette_class(class_values, value, step_classes, lo);
  // A value that is not a number takes the lower colour of its pair; beyond the end classes a
  // value takes the end class's colour. Carried on along the end pair's line and cut to its low
  // 8 bits, a component would wrap: a value a little below the first class would be painted in
  // a colour of no class (a red of -51 shown as 205), so the fraction stops at the end classes.
  if (std::isnan(t)) t = 0.0;
  t = std::clamp(t, 0.0, 1.0);
  if (lo < 1 || lo + 1 > colors.size()) return {0, 0, 0};
  const RGB& a = colors(lo);
  const RGB& b = colors(lo + 1);
  return {blend(a.red, b.red, t), blend(a.green, b.green, t), blend(a.blue, b.blue, t)};
}

}  // namespace nolt
