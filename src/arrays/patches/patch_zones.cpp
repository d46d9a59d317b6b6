// Patches to zones: each patch becomes a zone whose vectors are its closed outlines along cell
// sides, the outer outline first and one per hole.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "arrays/patches/patch_support.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "vectors/model/vector_model.hpp"
#include "vectors/polygons/zone_polygons.hpp"

namespace nolt {

namespace {

// Coincidence of segment ends when the sides are joined into outlines.
constexpr double side_tolerance = 1e-8;

std::string without_trailing_blanks(const std::string& s) {
  const size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

}  // namespace

std::unique_ptr<ZONES> NOLT_ARRAY::patches_to_zones(std::optional<bool> with_translation,
                                                    std::optional<bool> outer_clockwise) {
  auto result = std::make_unique<ZONES>();
  result->zones.init_zone_list();
  const int32_t np = patches ? patches->count : 0;
  result->zones.increment = std::max(np, 1);
  const int32_t nx = std::max(nbx, 0);
  const int32_t ny = std::max(nby, 0);
  // Membership with a frame of one cell on every side, which stands for the outside.
  const size_t row = size_t(nx) + 2;
  std::vector<uint8_t> member(row * (size_t(ny) + 2), 0);
  const auto at = [&](int32_t i, int32_t j) -> uint8_t& { return member[size_t(j) * row + i]; };
  const double sx = with_translation.value_or(false) ? translx : 0.0;
  const double sy = with_translation.value_or(false) ? transly : 0.0;
  std::vector<double> xs;
  std::vector<double> ys;

  for (int32_t p = 1; p <= np; ++p) {
    const DYNAMIC_LIST_OF_INTEGER& patch = patches->members(p);
    auto* zone = new ZONE();
    zone->name = without_trailing_blanks(patch.name);
    zone->parent = result.get();
    zone->position = p;
    result->zones.add_zone_to_list(zone);

    const int32_t count = patch_detail::listed_count(patch);
    const auto for_cells = [&](auto visit) {
      for (int32_t q = 1; q <= count; ++q) {
        int32_t i = 0, j = 0;
        if (patch_detail::cell_of_number(patch.values(q), nx, ny, i, j)) visit(i, j);
      }
    };
    for_cells([&](int32_t i, int32_t j) { at(i, j) = 1; });
    // Every side facing a cell outside the patch, as a segment with the patch on its left:
    // left, right, lower and upper sides in that order.
    xs.clear();
    ys.clear();
    const auto side = [&](double x1, double y1, double x2, double y2) {
      xs.push_back(x1 + sx);
      ys.push_back(y1 + sy);
      xs.push_back(x2 + sx);
      ys.push_back(y2 + sy);
    };
    for_cells([&](int32_t i, int32_t j) {
      const double x = index_to_coordinate(i, origx, dx);
      const double y = index_to_coordinate(j, origy, dy);
      const double l = x - dx / 2, r = x + dx / 2, b = y - dy / 2, t = y + dy / 2;
      if (at(i - 1, j) == 0) side(l, t, l, b);
      if (at(i + 1, j) == 0) side(r, b, r, t);
      if (at(i, j - 1) == 0) side(l, b, r, b);
      if (at(i, j + 1) == 0) side(r, t, l, t);
    });
    for_cells([&](int32_t i, int32_t j) { at(i, j) = 0; });

    const int32_t n = static_cast<int32_t>(xs.size());
    Array2<double> points(std::max(n, 1), 2);
    Array2<int32_t> ends(std::max(n, 1), 2);
    for (int32_t k = 1; k <= n; ++k) {
      points(k, 1) = xs[k - 1];
      points(k, 2) = ys[k - 1];
      ends(k, 1) = (k + 1) / 2;
      ends(k, 2) = 2 - k % 2;
    }
    build_zone_polygons(*zone, points, ends, n, side_tolerance);
    zone->orient_zone_rings(outer_clockwise.value_or(true));
  }
  return result;
}

}  // namespace nolt
