#include "mesh/grids/cell_marks.hpp"

#include <algorithm>

namespace nolt {

bool CELL_MARKS_2D::inside(int32_t a, int32_t b) const {
  if (borrowed) {
    return a >= 1 && b >= 1 && a <= borrowed_marks.rows() && b <= borrowed_marks.columns();
  }
  return marks.is_allocated() && a >= -west_extent && a <= east_extent && b >= -south_extent &&
         b <= north_extent;
}

int8_t* CELL_MARKS_2D::mark_slot(int32_t a, int32_t b) {
  if (!inside(a, b)) return nullptr;
  return borrowed ? &borrowed_marks(a, b) : &marks(a, b);
}

int8_t CELL_MARKS_2D::mark(int32_t a, int32_t b) const {
  if (!inside(a, b)) return 0;
  return borrowed ? borrowed_marks(a, b) : marks(a, b);
}

void CELL_MARKS_2D::init_cell_marks(int32_t i_ref, int32_t j_ref, std::optional<int32_t> west,
                                    std::optional<int32_t> east, std::optional<int32_t> south,
                                    std::optional<int32_t> north,
                                    std::optional<int32_t> default_extent,
                                    std::optional<double> cell_dx, std::optional<double> cell_dy) {
  release_cell_marks();
  const int32_t d = default_extent.value_or(50);
  margins = {d, d, d, d};
  west_extent = west.value_or(d);
  east_extent = east.value_or(d);
  south_extent = south.value_or(d);
  north_extent = north.value_or(d);
  dx = cell_dx.value_or(1.0);
  dy = cell_dy.value_or(1.0);
  i0 = i_ref;
  j0 = j_ref;
  marks.allocate(Range{-west_extent, east_extent}, Range{-south_extent, north_extent});
  marks.fill(0);
  if (inside(0, 0)) marks(0, 0) = 1;
  imin = imax = i0;
  jmin = jmax = j0;
}

void CELL_MARKS_2D::set_cell_mark(int32_t i, int32_t j, int8_t value) {
  const int32_t a = i - i0;
  const int32_t b = j - j0;
  // A side whose margin is not positive cannot grow: the grid stops short of it there, and the
  // mark is still stored when its cell lies within the grid (on its edge).
  while (true) {
    const bool w = a <= -west_extent && margins[0] > 0, e = a >= east_extent && margins[1] > 0;
    const bool s = b <= -south_extent && margins[2] > 0, n = b >= north_extent && margins[3] > 0;
    if (!(w || e || s || n)) break;
    extend_cell_marks(w, e, s, n);
  }
  int8_t* slot = mark_slot(a, b);
  if (slot == nullptr) return;
  *slot = value;
  imin = std::min(imin, i);
  imax = std::max(imax, i);
  jmin = std::min(jmin, j);
  jmax = std::max(jmax, j);
}

void CELL_MARKS_2D::extend_cell_marks(bool west, bool east, bool south, bool north) {
  if (!(west || east || south || north)) return;
  const int32_t w = west_extent + (west ? margins[0] : 0);
  const int32_t e = east_extent + (east ? margins[1] : 0);
  const int32_t s = south_extent + (south ? margins[2] : 0);
  const int32_t n = north_extent + (north ? margins[3] : 0);
  Array2<int8_t> grown(Range{-w, e}, Range{-s, n});
  grown.fill(0);
  for (int32_t b = -south_extent; b <= north_extent; ++b) {
    for (int32_t a = -west_extent; a <= east_extent; ++a) grown(a, b) = mark(a, b);
  }
  // A borrowed mask stays the mesh's: the grid now holds its own copy.
  borrowed = false;
  borrowed_marks = {};
  marks = std::move(grown);
  west_extent = w;
  east_extent = e;
  south_extent = s;
  north_extent = n;
}

void CELL_MARKS_2D::mark_node_neighbours(NODE_FD& node) {
  for (NODE_FD* link : {node.west, node.east, node.north, node.south}) {
    if (link != nullptr) mark_node_region(*link);
  }
}

void CELL_MARKS_2D::mark_node_region(NODE_FD& node) {
  if (mark(node.i - i0, node.j - j0) != 0) return;
  set_cell_mark(node.i, node.j, 1);
  if (mark(node.i - i0, node.j - j0) == 0) return;  // a cell that could not be marked
  // Nodes marked during a walk wait on its stack; the outermost call visits them, so that
  // neighbours call back here at a fixed depth. The nodes are visited in another order than a
  // nested walk would take; while each cell holds one node, as in every grid, the marked cells
  // are the same: those reachable through unmarked cells.
  pending_.push_back(&node);
  if (walking_) return;
  walking_ = true;
  while (!pending_.empty()) {
    NODE_FD* n = pending_.back();
    pending_.pop_back();
    mark_node_neighbours(*n);
  }
  walking_ = false;
}

void CELL_MARKS_2D::count_cell_marks() {
  int32_t count = 0;
  for (int32_t b = -south_extent; b <= north_extent; ++b) {
    for (int32_t a = -west_extent; a <= east_extent; ++a) count += mark(a, b) > 0;
  }
  mark_count = count;
}

void CELL_MARKS_2D::release_cell_marks() {
  if (!borrowed && marks.is_allocated()) marks.deallocate();
  borrowed_marks = {};
  borrowed = false;
}

void CELL_MARKS_2D::init_cell_marks_from_mesh(MESH_2D& mesh) {
  release_cell_marks();
  dx = mesh.dx;
  dy = mesh.dy;
  origin = mesh.origin;
  translation = mesh.translation;
  i0 = 0;
  j0 = 0;
  borrowed_marks = mesh.MESH_2D::nap;
  borrowed = true;
  mark_count = mesh.node_count;
  west_extent = 0;
  east_extent = mesh.nbx;
  south_extent = 0;
  north_extent = mesh.nby;
  imin = mesh.nbx;
  imax = 1;
  jmin = mesh.nby;
  jmax = 1;
  for (int32_t j = 1; j <= mesh.nby; ++j) {
    for (int32_t i = 1; i <= mesh.nbx; ++i) {
      if (mark(i, j) <= 0) continue;
      imin = std::min(imin, i);
      imax = std::max(imax, i);
      jmin = std::min(jmin, j);
      jmax = std::max(jmax, j);
    }
  }
}

std::unique_ptr<NOLT_INTEGER_MB_2D> CELL_MARKS_2D::cell_marks_to_integer_array() const {
  auto array = std::make_unique<NOLT_INTEGER_MB_2D>();
  const int32_t nx = west_extent + east_extent + 1;
  const int32_t ny = south_extent + north_extent + 1;
  array->init_header_values(9, nx, ny, dx, dy, origin.x - (west_extent + 0.5) * dx,
                            origin.y - (south_extent + 0.5) * dy, translation.x, translation.y);
  array->nb_blocks = 1;
  array->allocate_blocks_integer_mb_2d();
  array->integer_blocks(1).init_header_values(6, nx, ny, dx, dy, 0.0, 0.0, translation.x,
                                              translation.y);
  array->allocate_integer_mb_2d();
  Array2<int32_t>& values = array->integer_blocks(1).values;
  for (int32_t b = -south_extent; b <= north_extent; ++b) {
    for (int32_t a = -west_extent; a <= east_extent; ++a) {
      values(a + west_extent + 1, b + south_extent + 1) = mark(a, b);
    }
  }
  return array;
}

}  // namespace nolt
