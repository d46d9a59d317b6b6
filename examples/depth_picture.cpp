#include "depth_picture.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "arrays/family/nolt_array.hpp"
#include "core/console/format.hpp"
#include "core/files/paths.hpp"
#include "core/text/text.hpp"

namespace nolt {

namespace {

// Digits and the decimal point, 3 x 5 cells each, top row first.
constexpr std::array<std::array<const char*, 5>, 11> glyphs = {{
    {"###", "#.#", "#.#", "#.#", "###"},  // 0
    {".#.", "##.", ".#.", ".#.", "###"},  // 1
    {"###", "..#", "###", "#..", "###"},  // 2
    {"###", "..#", "###", "..#", "###"},  // 3
    {"#.#", "#.#", "###", "..#", "..#"},  // 4
    {"###", "#..", "###", "..#", "###"},  // 5
    {"###", "#..", "###", "#.#", "###"},  // 6
    {"###", "..#", "..#", "..#", "..#"},  // 7
    {"###", "#.#", "###", "#.#", "###"},  // 8
    {"###", "#.#", "###", "..#", "###"},  // 9
    {"...", "...", "...", "...", ".#."},  // .
}};

// Rows of the band under the map, from the bottom of the picture: a blank row, the labels,
// a blank row, the colour scale, two blank rows.
constexpr int32_t label_row = 2;
constexpr int32_t label_height = 5;
constexpr int32_t scale_row = label_row + label_height + 1;
constexpr int32_t scale_height = 4;
constexpr int32_t band_rows = scale_row + scale_height + 1;

struct Canvas {
  NOLT_REAL_2D& a;
  void paint(int32_t i, int32_t j, float value) {
    if (i < 1 || i > a.nbx || j < 1 || j > a.nby) return;
    a.values(i, j) = value;
    a.mask(i, j, 1) = mask_true;
  }
  // The text with its first glyph's lower left corner at (i, j).
  void label(std::string_view text, int32_t i, int32_t j, float value) {
    for (char c : text) {
      const int g = c == '.' ? 10 : c - '0';
      if (g < 0 || g > 10) continue;
      for (int32_t r = 0; r < label_height; ++r) {
        for (int32_t k = 0; k < 3; ++k) {
          if (glyphs[g][r][k] == '#') paint(i + k, j + label_height - 1 - r, value);
        }
      }
      i += 4;
    }
  }
};

}  // namespace

void write_depth_picture(const std::string& target, const std::vector<float>& depth, int32_t nx,
                         int32_t ny, int32_t scale) {
  HEADER_NOLT_ARRAY h;
  h.nbx = nx;
  h.nby = ny + band_rows;
  h.dx = 1.0;
  h.dy = 1.0;
  NOLT_REAL_2D a;
  a.init_from_header_real_2d(h);
  a.allocate_mask();
  for (int32_t j = 1; j <= a.nby; ++j) {
    for (int32_t i = 1; i <= nx; ++i) {
      a.values(i, j) = 0.0f;
      a.mask(i, j, 1) = mask_false;
    }
  }
  Canvas canvas{a};
  std::vector<float> wet;
  for (int32_t j = 1; j <= ny; ++j) {
    for (int32_t i = 1; i <= nx; ++i) {
      const float d = depth[size_t(j - 1) * size_t(nx) + size_t(i - 1)];
      if (d < picture_dry_depth) continue;
      canvas.paint(i, j + band_rows, d);
      wet.push_back(d);
    }
  }
  if (!wet.empty()) {
    // The palette spreads its classes over the depths drawn, by equal counts of cells. The
    // scale runs through the same depths in ascending order, so that it holds them in the
    // same proportions (the classes stay those of the map) and shows every class at an equal
    // width; its labels give the depth at their positions.
    std::sort(wet.begin(), wet.end());
    const int32_t first = 2, last = nx - 1;
    const auto depth_at = [&](double fraction) {
      const double at = fraction * double(wet.size() - 1);
      return wet[size_t(at + 0.5)];
    };
    for (int32_t i = first; i <= last; ++i) {
      const float d = depth_at(double(i - first) / double(std::max(last - first, 1)));
      for (int32_t r = 0; r < scale_height; ++r) canvas.paint(i, scale_row + r, d);
    }
    // Labels in a dark colour of the scale, a fifth of the way along it.
    const float ink = depth_at(0.2);
    for (const double fraction : {0.0, 0.25, 0.5, 0.75, 1.0}) {
      const std::string text = clean_text(format_fixed(depth_at(fraction), 12, 2));
      const int32_t width = 4 * int32_t(text.size()) - 1;
      if (last - first + 1 < width) continue;  // a grid too narrow for its labels
      const int32_t at = first + int32_t(fraction * (last - first)) - width / 2;
      canvas.label(text, std::clamp(at, first, last - width + 1), label_row, ink);
    }
  }
  a.write_png_real_2d(remove_file_extension(target), scale);
}

}  // namespace nolt
