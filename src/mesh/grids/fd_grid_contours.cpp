// The level contour of a node value of a finite-difference grid, cell by cell (marching
// squares), as independent straight segments.

#include <algorithm>
#include <cmath>

#include "core/numerics/grid_geometry.hpp"
#include "mesh/grids/fd_grids.hpp"

namespace nolt {

namespace {

// Both arrays resized to `rows` rows, keeping their first `kept` rows.
void resize_contour_rows(Array2<double>& points, Array2<int32_t>& ids, int32_t rows,
                         int32_t kept) {
  Array2<double> p(rows, 2);
  Array2<int32_t> q(rows, 2);
  for (int32_t c = 1; c <= 2; ++c) {
    for (int32_t r = 1; r <= kept; ++r) {
      p(r, c) = points(r, c);
      q(r, c) = ids(r, c);
    }
  }
  points = std::move(p);
  ids = std::move(q);
}

}  // namespace

void MESH_2D_FD::extract_zero_level_contour(double level, int32_t index, Array2<double>& points,
                                            Array2<int32_t>& point_ids, int32_t& count,
                                            std::optional<int32_t> node_set) {
  // Room for 1000 points, with a margin of 8 (the most one cell adds) before each cell.
  constexpr int32_t step = 1000;
  constexpr int32_t margin = 8;
  points = Array2<double>(step, 2);
  point_ids = Array2<int32_t>(step, 2);
  int32_t rows = step;
  count = 0;
  int32_t segment = 0;

  const int32_t set = node_set.value_or(0);
  int32_t n = 0;
  if (set == 0) n = static_cast<int32_t>(std::min<int64_t>(node_count, grid_nodes.size()));
  if (set == 1) n = std::min(all_node_total, all_nodes.count);
  const auto node_at = [&](int32_t p) -> NODE_2D_FD* {
    return set == 0 ? grid_nodes(p).get() : &all_nodes.at(p);
  };
  const auto regular = [](const NODE_FD& a, const NODE_FD& b, double size) {
    return std::fabs(vertex_distance(a.place(), b.place(), 2) - size) < 1e-8;
  };

  for (int32_t p = 1; p <= n; ++p) {
    const NODE_2D_FD* g = node_at(p);
    if (g == nullptr || g->east == nullptr || g->north == nullptr || g->north->east == nullptr) {
      continue;
    }
    const NODE_FD& e = *g->east;
    const NODE_FD& nn = *g->north;
    const NODE_FD& ne = *g->north->east;
    if (!regular(*g, e, dx) || !regular(nn, ne, dx) || !regular(*g, nn, dy)) continue;
    const double dg = g->values(index) - level;
    const double de = e.values(index) - level;
    const double dne = ne.values(index) - level;
    const double dn = nn.values(index) - level;
    const int32_t code = (dg >= 0.0 ? 1 : 0) + (de >= 0.0 ? 2 : 0) + (dne >= 0.0 ? 4 : 0) +
                         (dn >= 0.0 ? 8 : 0);
    if (code == 0 || code == 15) continue;
    const double x0 = g->place().x;
    const double y0 = g->place().y;
    const std::array<double, 2> west{x0, zero_crossing_position(y0, dg, dn, dy)};
    const std::array<double, 2> east{x0 + dx, zero_crossing_position(y0, de, dne, dy)};
    const std::array<double, 2> south{zero_crossing_position(x0, dg, de, dx), y0};
    const std::array<double, 2> north{zero_crossing_position(x0, dn, dne, dx), y0 + dy};
    const std::array<double, 2> corner{x0, y0};

    if (count + margin > rows) {
      rows = count + step;
      resize_contour_rows(points, point_ids, rows, count);
    }
    const auto add = [&](const std::array<double, 2>& a, const std::array<double, 2>& b) {
      ++segment;
      for (int32_t end = 1; end <= 2; ++end) {
        ++count;
        const std::array<double, 2>& q = end == 1 ? a : b;
        points(count, 1) = q[0];
        points(count, 2) = q[1];
        point_ids(count, 1) = segment;
        point_ids(count, 2) = end;
      }
    };
    switch (code) {
      case 1:
      case 14:
        add(west, south);
        break;
      case 2:
      case 13:
        add(south, east);
        break;
      case 3:
      case 12:
        add(west, east);
        break;
      case 4:
      case 11:
        add(north, east);
        break;
      case 6:
      case 9:
        add(south, north);
        break;
      case 7:
      case 8:
        add(west, north);
        break;
      default: {  // 5 and 10: a saddle, split by the sign of dg dne - de dn
        const double s = dg * dne - de * dn;
        if (s > 0.0) {
          add(west, south);
          add(east, north);
        } else if (s < 0.0) {
          add(west, north);
          add(east, south);
        } else {
          add(west, corner);
          add(east, corner);
          add(south, corner);
          add(north, corner);
        }
      }
    }
  }
  if (count != rows) resize_contour_rows(points, point_ids, count, count);
}

}  // namespace nolt
