#include "core/grid/grid_header.hpp"

#include <algorithm>
#include <cmath>

#include "core/numerics/grid_geometry.hpp"

namespace nolt {

void reset_included_area(INCLUDED_AREA& area) { area = INCLUDED_AREA{}; }

void HEADER_NOLT_GENERIC::copy_header(const HEADER_NOLT_GENERIC& source) {
  copy_grid_header(*this, source);
  header_flag = source.header_flag;
}

void HEADER_NOLT_GENERIC::get_indices_from_coordinates(double& x, double& y, double* z, int32_t& i,
                                                       int32_t& j, int32_t* k,
                                                       bool translate) const {
  if (translate) {
    x -= translx;
    y -= transly;
    if (z != nullptr) *z -= translz;
  }
  i = coordinate_to_index(x, origx, dx);
  j = coordinate_to_index(y, origy, dy);
  if (k != nullptr && z != nullptr) *k = coordinate_to_index(*z, origz, dz);
}

void HEADER_NOLT_GENERIC::get_coordinates_from_indices(int32_t i, int32_t j,
                                                       std::optional<int32_t> k, double& x,
                                                       double& y, double* z, bool translate) const {
  x = index_to_coordinate(i, origx, dx);
  y = index_to_coordinate(j, origy, dy);
  if (k.has_value() && z != nullptr) *z = index_to_coordinate(*k, origz, dz);
  if (translate) {
    x += translx;
    y += transly;
    if (k.has_value() && z != nullptr) *z += translz;
  }
}

namespace {
// The number of cells of size d (origin o) from the lower edge of cell `first` to the next edge
// of the coarser cells of size big (origin big_origin) at or after it, where the fine cells'
// edges lie on the coarse ones (to 1e-6 of a fine cell): 0 when that edge is one of them, at
// most the number of fine cells a coarse one holds, less one. Where the edges do not line up
// no fine cell begins a coarse one, and the index stays.
int32_t cells_to_next_edge(int32_t first, double d, double o, double big, double big_origin) {
  double past = std::fmod((first - 1) * d + o - big_origin, big);
  if (past < 0.0) past += big;
  const double cells = (big - past) / d;
  const double whole = std::round(cells);
  // A fine grid without a cell size (0, NaN) gives no count of cells: none is cast.
  if (!(std::fabs(cells - whole) <= 1e-6) || !(whole >= 0.0 && whole < 2147483647.0)) return 0;
  // Both are whole numbers held exactly, so the remainder is exact.
  const double per = std::max(1.0, std::round(big / d));
  return static_cast<int32_t>(std::fmod(whole, per));
}
}  // namespace

INCLUDED_AREA included_area_rule(const HEADER_NOLT_GENERIC& a, const HEADER_NOLT_GENERIC& b,
                                 double xa1, double ya1, double xa2, double ya2, bool clip,
                                 bool adjust) {
  const INCLUDED_AREA empty{};
  INCLUDED_AREA area;
  int32_t ib1 = 0, jb1 = 0, ib2 = 0, jb2 = 0;
  b.get_indices_from_coordinates(xa1, ya1, ib1, jb1, true);
  b.get_indices_from_coordinates(xa2, ya2, ib2, jb2, true);

  const double bx0 = b.origx + b.translx;
  const double by0 = b.origy + b.transly;
  const double ax0 = a.origx + a.translx;
  const double ay0 = a.origy + a.transly;

  // Columns: the B-cell half a B-cell inside A's left and right edges.
  if (ib1 <= 1) {
    area.i_first = 1;
  } else if (ib1 > b.nbx) {
    return empty;
  } else {
    area.i_first = coordinate_to_index(ax0 + 0.5 * b.dx, bx0, b.dx);
    if (clip) area.i_first = std::max(1, area.i_first);
  }
  if (ib2 <= 0) return empty;
  if (ib2 >= b.nbx) {
    area.i_last = b.nbx;
  } else {
    area.i_last = coordinate_to_index(ax0 + a.nbx * a.dx - 0.5 * b.dx, bx0, b.dx);
    if (clip) area.i_last = std::min(b.nbx, area.i_last);
  }

  // Rows, the same along y.
  if (jb1 <= 1) {
    area.j_first = 1;
  } else if (jb1 > b.nby) {
    return empty;
  } else {
    area.j_first = coordinate_to_index(ay0 + 0.5 * b.dy, by0, b.dy);
    if (clip) area.j_first = std::max(1, area.j_first);
  }
  if (jb2 <= 0) return empty;
  if (jb2 >= b.nby) {
    area.j_last = b.nby;
  } else {
    area.j_last = coordinate_to_index(ay0 + a.nby * a.dy - 0.5 * b.dy, by0, b.dy);
    if (clip) area.j_last = std::min(b.nby, area.j_last);
  }

  // Coarser A cells: the first index moves forward onto the first B cell whose lower edge lies
  // on an edge of A's cells, so that groups of B cells taken from it lie each under one A cell.
  // The move is counted in B cells from A's own edges (a B edge on an A edge, the common case
  // of aligned grids, stays where it is).
  if (adjust) {
    if (a.dx > b.dx) area.i_first += cells_to_next_edge(area.i_first, b.dx, bx0, a.dx, ax0);
    if (a.dy > b.dy) area.j_first += cells_to_next_edge(area.j_first, b.dy, by0, a.dy, ay0);
  }
  return area;
}

INCLUDED_AREA HEADER_NOLT_GENERIC::find_included_area(const HEADER_NOLT_GENERIC& other,
                                                      bool adjust) const {
  double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
  get_coordinates_from_indices(1, 1, x1, y1, true);
  get_coordinates_from_indices(nbx, nby, x2, y2, true);
  return included_area_rule(*this, other, x1, y1, x2, y2, true, adjust);
}

void HEADER_NOLT_GENERIC::get_header_corners(std::array<double, 8>& corners, bool translate) const {
  const double right = origx + nbx * dx;
  const double top = origy + nby * dy;
  corners = {origx, right, right, origx, origy, origy, top, top};
  if (translate) {
    for (int c = 0; c < 4; ++c) corners[c] += translx;
    for (int c = 4; c < 8; ++c) corners[c] += transly;
  }
}

void HEADER_NOLT_ARRAY::reset_header() {
  nbx = 0;
  nby = 0;
  nbz = 0;
  nb_blocks = 0;
  dx = dy = dz = 0.0;
  origx = origy = origz = 0.0;
  translx = transly = translz = 0.0;
  header_flag = false;
}

void free_header_storage(HEADER_NOLT_ARRAY& header) {
  if (header.block_headers.is_allocated()) header.block_headers.deallocate();
}

namespace {
// Offsets of the same layer, in the order callers visit them.
constexpr int32_t plane_offsets[8][2] = {{-1, 0},  {1, 0},  {0, -1}, {0, 1},
                                         {-1, -1}, {-1, 1}, {1, -1}, {1, 1}};

void set_plane_stencil(FILTER_HEADER& f, int32_t n) {
  f.neighbours.deallocate();
  f.neighbours.allocate(2, n);
  for (int32_t k = 1; k <= n; ++k) {
    f.neighbours(1, k) = plane_offsets[k - 1][0];
    f.neighbours(2, k) = plane_offsets[k - 1][1];
  }
  f.nb_neighbours = n;
}
}  // namespace

void FILTER_HEADER::init_filter_4_neighbours() { set_plane_stencil(*this, 4); }

void FILTER_HEADER::init_filter_8_neighbours() { set_plane_stencil(*this, 8); }

void FILTER_HEADER::init_filter_6_neighbours() {
  constexpr int32_t offsets[6][3] = {{-1, 0, 0}, {1, 0, 0},  {0, -1, 0},
                                     {0, 1, 0},  {0, 0, -1}, {0, 0, 1}};
  neighbours.deallocate();
  neighbours.allocate(3, 6);
  for (int32_t k = 1; k <= 6; ++k) {
    for (int32_t d = 1; d <= 3; ++d) neighbours(d, k) = offsets[k - 1][d - 1];
  }
  nb_neighbours = 6;
}

void FILTER_HEADER::init_filter_26_neighbours() {
  // The eight of the same layer, then the layer below with its centre last, then the layer
  // above with its centre last.
  neighbours.deallocate();
  neighbours.allocate(3, 26);
  int32_t k = 0;
  for (int32_t dk : {0, -1, 1}) {
    for (const auto& o : plane_offsets) {
      ++k;
      neighbours(1, k) = o[0];
      neighbours(2, k) = o[1];
      neighbours(3, k) = dk;
    }
    if (dk != 0) {
      ++k;
      neighbours(1, k) = 0;
      neighbours(2, k) = 0;
      neighbours(3, k) = dk;
    }
  }
  nb_neighbours = 26;
}

}  // namespace nolt
