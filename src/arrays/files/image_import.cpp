// The cells and the placement of an imported image, from the converter's pixmap and the image's
// world file.

#include "arrays/files/image_import.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/open_file.hpp"
#include "core/text/list_reader.hpp"

namespace nolt {

namespace {

// The first number of the next line of a world file; false at the end or on a line without
// one.
bool world_file_number(std::FILE* f, double& value) {
  std::string line;
  if (!read_line(f, line)) return false;
  ListReader reader(line);
  return reader.read(value) == ListStatus::ok;
}

}  // namespace

void fill_integer_2d_from_pixmap(NOLT_INTEGER_2D& a, const PIXMAP& picture, std::string_view image) {
  a.nbx = picture.width;
  a.nby = picture.height;
  if (storage_bytes({a.nbx, a.nby}, sizeof(int32_t)) < 0) stop("Image too large: " + std::string(image));
  a.allocate_integer_2d();
  const uint8_t* p = picture.pixels.data();
  for (int32_t r = 1; r <= a.nby; ++r) {
    // The top row of the image is the northern row of the array.
    const int32_t j = a.nby - r + 1;
    for (int32_t c = 1; c <= a.nbx; ++c, p += 3) {
      a.values(c, j) = int32_t{p[0]} + 256 * int32_t{p[1]} + 65536 * int32_t{p[2]};
    }
  }
}

std::optional<IMAGE_PLACEMENT> read_image_world_file(std::string_view world, int32_t rows) {
  std::FILE* f = open_file(world, "r");
  if (f == nullptr) return std::nullopt;
  std::array<double, 6> w{};
  bool complete = true;
  for (double& v : w) complete = complete && world_file_number(f, v);
  std::fclose(f);
  const std::string name(world);
  if (!complete) {
    write_line("WARNING: the world file " + name +
               " does not hold six numbers; the image keeps cells of 1 from 0, 0");
    return std::nullopt;
  }
  IMAGE_PLACEMENT p;
  p.dx = w[0];
  p.dy = std::fabs(w[3]);
  // Lines 5 and 6 give the centre of the upper-left pixel, as GIS programs read a world file:
  // the grid begins half a pixel west and north of it.
  p.origx = w[4] - p.dx / 2.0;
  p.origy = w[5] + p.dy / 2.0 - p.dy * rows;
  // A cell of no size, or a number too large to place a cell, makes no grid.
  if (p.dx == 0.0 || p.dy == 0.0 || !std::isfinite(p.origx) || !std::isfinite(p.origy) ||
      !std::isfinite(p.dx) || !std::isfinite(p.dy)) {
    write_line("WARNING: the world file " + name +
               " gives no cell size or position a grid can take; the image keeps cells of 1 from 0, 0");
    return std::nullopt;
  }
  return p;
}

}  // namespace nolt
