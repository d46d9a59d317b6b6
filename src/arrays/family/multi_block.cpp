// Multi-block arrays: the owned block lists, their association with `blocks`, the block values,
// the value set from the blocks' masks, the set-up from a header with block headers, and the
// point lookups of the block map and of the node numbering.

#include <algorithm>

#include "arrays/family/nolt_array.hpp"
#include "core/numerics/grid_geometry.hpp"

namespace nolt {

namespace {

template <class List>
int32_t owned_blocks(const NOLT_ARRAY& w, const List& list) {
  return static_cast<int32_t>(std::min<int64_t>(std::max(w.nb_blocks, 0), list.size()));
}

template <class List>
void associate(NOLT_ARRAY& w, List& list) {
  w.blocks.deallocate();
  if (!list.is_allocated()) return;
  w.blocks.allocate(Range{list.lbound(), list.ubound()});
  for (int64_t b = list.lbound(); b <= list.ubound(); ++b) w.blocks(b) = &list(b);
}

// Copies keep their blocks pointing at themselves.
template <class List>
void reattach(NOLT_ARRAY& w, const NOLT_ARRAY& source, List& list) {
  associate(w, list);
  for (auto& block : list) {
    if (block.parent == &source) block.parent = &w;
  }
}

// Single-block set-up of block b from its header in the record, when the record has them.
template <class List>
void init_blocks_from_header(NOLT_ARRAY& w, List& list, const HEADER_NOLT_GENERIC& header,
                             int32_t block_code) {
  const auto* with_blocks = dynamic_cast<const HEADER_NOLT_ARRAY*>(&header);
  if (with_blocks == nullptr || !with_blocks->block_headers.is_allocated()) return;
  const int32_t n = static_cast<int32_t>(
      std::min<int64_t>(owned_blocks(w, list), with_blocks->block_headers.size()));
  for (int32_t b = 1; b <= n; ++b) {
    auto& block = list(b);
    block.set_header(with_blocks->block_headers(b));
    block.bytes_per_value = 4;
    block.storage_type = block_code;
    block.nb_blocks = 0;
    block.allocate();
  }
}

}  // namespace

// ---- NOLT_REAL_MB_2D ----

NOLT_REAL_MB_2D::NOLT_REAL_MB_2D(const NOLT_REAL_MB_2D& other)
    : NOLT_ARRAY(other), real_blocks(other.real_blocks) {
  reattach(*this, other, real_blocks);
}

NOLT_REAL_MB_2D& NOLT_REAL_MB_2D::operator=(const NOLT_REAL_MB_2D& other) {
  if (this == &other) return *this;
  NOLT_ARRAY::operator=(other);
  real_blocks = other.real_blocks;
  reattach(*this, other, real_blocks);
  return *this;
}

void NOLT_REAL_MB_2D::allocate_blocks_real_mb_2d() {
  const int32_t n = std::max(nb_blocks, 0);
  if (!real_blocks.is_allocated()) {
    real_blocks.allocate(n);
  } else if (real_blocks.size() != n) {
    // The existing blocks move, with everything they own, into the first places of the new
    // list; a shorter list keeps the first n of them.
    Array1<NOLT_REAL_2D> grown(n);
    const int64_t kept = std::min<int64_t>(n, real_blocks.size());
    for (int64_t b = 1; b <= kept; ++b) grown(b) = std::move(real_blocks(b));
    real_blocks = std::move(grown);
  }
  associate_blocks_real_mb_2d();
}

void NOLT_REAL_MB_2D::associate_blocks_real_mb_2d() { associate(*this, real_blocks); }

void NOLT_REAL_MB_2D::allocate_real_mb_2d() {
  for (int32_t b = 1; b <= owned_blocks(*this, real_blocks); ++b) {
    real_blocks(b).allocate_real_2d();
  }
}

void NOLT_REAL_MB_2D::reset_values_real_mb_2d() {
  for (int32_t b = 1; b <= owned_blocks(*this, real_blocks); ++b) {
    real_blocks(b).reset_values_real_2d();
  }
}

void NOLT_REAL_MB_2D::set_value_all_blocks_real_mb_2d(std::optional<float> value) {
  for (int32_t b = 1; b <= owned_blocks(*this, real_blocks); ++b) {
    real_blocks(b).set_values_from_mask_real_2d(value.value_or(1.0f));
  }
}

void NOLT_REAL_MB_2D::init_from_header_real_mb_2d(const HEADER_NOLT_GENERIC& header) {
  set_header(header);
  bytes_per_value = 4;
  storage_type = 3;
  // Every block starts anew as a default array: a block kept from an earlier geometry would
  // carry its old mask (of the old extents), patches and, under a header without block
  // headers, its old cells and values.
  real_blocks.deallocate();
  allocate_blocks();
  init_blocks_from_header(*this, real_blocks, header, 1);
  if (nbx == 0 || nby == 0) compute_blocks_extent();
}

void NOLT_REAL_MB_2D::release() {
  real_blocks.deallocate();
  NOLT_ARRAY::release();
}

// ---- NOLT_INTEGER_MB_2D and its extensions ----

NOLT_INTEGER_MB_2D::NOLT_INTEGER_MB_2D(const NOLT_INTEGER_MB_2D& other)
    : NOLT_ARRAY(other), integer_blocks(other.integer_blocks) {
  reattach(*this, other, integer_blocks);
}

NOLT_INTEGER_MB_2D& NOLT_INTEGER_MB_2D::operator=(const NOLT_INTEGER_MB_2D& other) {
  if (this == &other) return *this;
  NOLT_ARRAY::operator=(other);
  integer_blocks = other.integer_blocks;
  reattach(*this, other, integer_blocks);
  return *this;
}

void NOLT_INTEGER_MB_2D::allocate_blocks_integer_mb_2d() {
  // An existing list is kept whatever its length; loops over blocks stop at its end.
  if (!integer_blocks.is_allocated()) integer_blocks.allocate(std::max(nb_blocks, 0));
  associate_blocks_integer_mb_2d();
}

void NOLT_INTEGER_MB_2D::associate_blocks_integer_mb_2d() { associate(*this, integer_blocks); }

void NOLT_INTEGER_MB_2D::allocate_integer_mb_2d() {
  for (int32_t b = 1; b <= owned_blocks(*this, integer_blocks); ++b) {
    integer_blocks(b).allocate_integer_2d();
  }
}

void NOLT_INTEGER_MB_2D::reset_values_integer_mb_2d() {
  for (int32_t b = 1; b <= owned_blocks(*this, integer_blocks); ++b) {
    integer_blocks(b).reset_values_integer_2d();
  }
}

void NOLT_INTEGER_MB_2D::init_from_header_integer_mb_2d(const HEADER_NOLT_GENERIC& header) {
  set_header(header);
  bytes_per_value = 4;
  storage_type = 9;
  // The block list follows the header's block count, as the real type's does: a list kept
  // from an earlier geometry would leave blocks of the header without a block, or blocks
  // beyond it. The blocks it holds move into the first places.
  const int32_t n = std::max(nb_blocks, 0);
  if (integer_blocks.is_allocated() && integer_blocks.size() != n) {
    Array1<NOLT_INTEGER_2D> resized(n);
    const int64_t kept = std::min<int64_t>(n, integer_blocks.size());
    for (int64_t b = 1; b <= kept; ++b) resized(b) = std::move(integer_blocks(b));
    integer_blocks = std::move(resized);
  }
  allocate_blocks();
  init_blocks_from_header(*this, integer_blocks, header, 6);
}

void NOLT_INTEGER_MB_2D::release() {
  integer_blocks.deallocate();
  NOLT_ARRAY::release();
}

void NOLT_INTEGER_MNAP_2D::get_ij_from_xy_mnap(double& x, double& y, int32_t& i, int32_t& j,
                                               int32_t& block, bool translate) {
  if (translate) {
    x -= translx;
    y -= transly;
  }
  i = 0;
  j = 0;
  block = 0;
  if (nb_blocks < 1) return;
  for (int32_t b = 1; b <= owned_blocks(*this, integer_blocks); ++b) {
    const NOLT_INTEGER_2D& B = integer_blocks(b);
    i = coordinate_to_index(x, origx + B.origx, B.dx);
    j = coordinate_to_index(y, origy + B.origy, B.dy);
    // Cells of the block's outer ring never match.
    if (i > 1 && i < B.nbx && j > 1 && j < B.nby && i <= B.values.size(1) &&
        j <= B.values.size(2) && B.values(i, j) == 1) {
      block = b;
      return;
    }
  }
}

namespace {

// Cell of W-frame point (x, y) in block B when B's closed rectangle holds it. A point on the
// block's right or upper edge takes the block's last column or row.
bool cell_in_block(const NOLT_ARRAY& w, const NOLT_INTEGER_2D& B, double x, double y, int32_t& i,
                   int32_t& j) {
  const double left = w.origx + B.origx;
  const double bottom = w.origy + B.origy;
  if (x < left || x > left + B.nbx * B.dx || y < bottom || y > bottom + B.nby * B.dy) {
    return false;
  }
  i = coordinate_to_index(x - w.origx, B.origx, B.dx);
  j = coordinate_to_index(y - w.origy, B.origy, B.dy);
  i = std::min<int32_t>(i, static_cast<int32_t>(B.values.size(1)));
  j = std::min<int32_t>(j, static_cast<int32_t>(B.values.size(2)));
  return i >= 1 && j >= 1;
}

}  // namespace

void NOLT_NODES_MB_2D::set_value_at_xy_nodes_mb_2d(double x, double y, int32_t value) {
  for (int32_t b = 1; b <= owned_blocks(*this, integer_blocks); ++b) {
    NOLT_INTEGER_2D& B = integer_blocks(b);
    int32_t i = 0, j = 0;
    if (cell_in_block(*this, B, x, y, i, j)) B.values(i, j) = value;
  }
}

int32_t NOLT_NODES_MB_2D::get_value_at_xy_nodes_mb_2d(double x, double y) const {
  int32_t result = 0;
  for (int32_t b = 1; b <= owned_blocks(*this, integer_blocks); ++b) {
    const NOLT_INTEGER_2D& B = integer_blocks(b);
    int32_t i = 0, j = 0;
    if (cell_in_block(*this, B, x, y, i, j)) result = B.values(i, j);
  }
  return result;
}

bool NOLT_NODES_MB_2D::single_block_cells(int32_t nx, int32_t ny, std::vector<int32_t>& columns,
                                          std::vector<int32_t>& rows) const {
  if (owned_blocks(*this, integer_blocks) != 1) return false;
  // cell_in_block's test and indices along x depend on the column alone, along y on the row.
  const NOLT_INTEGER_2D& B = integer_blocks(1);
  const auto axis = [](int32_t count, double w_origin, double w_step, double b_origin,
                       double b_step, int32_t b_cells, int64_t size, std::vector<int32_t>& to) {
    to.assign(static_cast<size_t>(std::max(count, 0)), 0);
    const double low = w_origin + b_origin;
    for (int32_t i = 1; i <= count; ++i) {
      const double x = index_to_coordinate(i, w_origin, w_step);
      if (x < low || x > low + b_cells * b_step) continue;
      const int32_t c = std::min<int32_t>(coordinate_to_index(x - w_origin, b_origin, b_step),
                                          static_cast<int32_t>(size));
      to[static_cast<size_t>(i - 1)] = std::max(c, 0);
    }
  };
  axis(nx, origx, dx, B.origx, B.dx, B.nbx, B.values.size(1), columns);
  axis(ny, origy, dy, B.origy, B.dy, B.nby, B.values.size(2), rows);
  return true;
}

void NOLT_NODES_MB_2D::set_value_at_ij_nodes_mb_2d(int32_t i, int32_t j, int32_t value) {
  set_value_at_xy_nodes_mb_2d(index_to_coordinate(i, origx, dx), index_to_coordinate(j, origy, dy),
                              value);
}

int32_t NOLT_NODES_MB_2D::get_value_at_ij_nodes_mb_2d(int32_t i, int32_t j) const {
  return get_value_at_xy_nodes_mb_2d(index_to_coordinate(i, origx, dx),
                                     index_to_coordinate(j, origy, dy));
}

}  // namespace nolt
