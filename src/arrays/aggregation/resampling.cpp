// Resampling of a real array (single-block or multi-block) onto the grid of a 32-bit or 64-bit
// real array. Depending on how the cell sizes relate, a target cell takes the mean of a whole
// group of source cells, the value of the source cell it lies in, or the area-weighted mean of
// the source cells under it. Only selected source cells contribute.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <typeinfo>
#include <vector>

#include "arrays/aggregation/aggregation.hpp"
#include "arrays/family/nolt_array.hpp"
#include "core/console/stop.hpp"
#include "core/grid/grid_storage.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "core/text/text.hpp"

namespace nolt {

namespace {

// One source piece: a single-block array or one block of a multi-block array, with the shift
// that takes world coordinates into the piece's own frame. A block lies at its origin in the
// whole array's frame, whatever translation it carries itself (the blocks of a file carry the
// whole array's, the blocks of an assembly none), so the shift also places the piece's cells in
// the world: cell (i, j) has its centre at the piece's own centre plus the shift.
struct SOURCE_PIECE {
  NOLT_REAL_2D* array = nullptr;
  std::optional<int32_t> block;  // block number in the source, for its header
  double frame_shift_x = 0.0;
  double frame_shift_y = 0.0;

  void cell_centre(int32_t i, int32_t j, double& x, double& y) const {
    x = index_to_coordinate(i, array->origx, array->dx) + frame_shift_x;
    y = index_to_coordinate(j, array->origy, array->dy) + frame_shift_y;
  }
};

// The pieces of a source of exactly NOLT_REAL_2D or NOLT_REAL_MB_2D type; none otherwise.
std::vector<SOURCE_PIECE> source_pieces(NOLT_ARRAY& source) {
  std::vector<SOURCE_PIECE> pieces;
  if (typeid(source) == typeid(NOLT_REAL_2D)) {
    SOURCE_PIECE p;
    p.array = static_cast<NOLT_REAL_2D*>(&source);
    p.frame_shift_x = source.translx;
    p.frame_shift_y = source.transly;
    pieces.push_back(p);
  } else if (typeid(source) == typeid(NOLT_REAL_MB_2D)) {
    auto& mb = static_cast<NOLT_REAL_MB_2D&>(source);
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(mb.nb_blocks, mb.real_blocks.size()));
    for (int32_t b = 1; b <= n; ++b) {
      SOURCE_PIECE p;
      p.array = &mb.real_blocks(b);
      p.block = b;
      // A block's origin is an offset from the whole array's origin.
      p.frame_shift_x = mb.origx + mb.translx;
      p.frame_shift_y = mb.origy + mb.transly;
      pieces.push_back(p);
    }
  }
  return pieces;
}

// Extent [L, R] x [B, T] of the source in its frame; false for a source without cells to span.
bool source_extent(NOLT_ARRAY& source, double& L, double& R, double& B, double& T) {
  if (typeid(source) == typeid(NOLT_REAL_2D)) {
    L = source.origx;
    B = source.origy;
    R = L + source.nbx * source.dx;
    T = B + source.nby * source.dy;
    return true;
  }
  if (typeid(source) != typeid(NOLT_REAL_MB_2D)) return false;
  auto& mb = static_cast<NOLT_REAL_MB_2D&>(source);
  L = B = 1e30;
  R = T = -1e30;
  const int32_t n = static_cast<int32_t>(std::min<int64_t>(mb.nb_blocks, mb.real_blocks.size()));
  for (int32_t b = 1; b <= n; ++b) {
    const NOLT_REAL_2D& blk = mb.real_blocks(b);
    const double left = mb.origx + blk.origx;
    const double bottom = mb.origy + blk.origy;
    L = std::min(L, left);
    B = std::min(B, bottom);
    R = std::max(R, left + blk.nbx * blk.dx);
    T = std::max(T, bottom + blk.nby * blk.dy);
  }
  return n >= 1;
}

// The piece's mask, when it covers the piece's cells (a mask made before the counts changed
// does not, and is then not read).
bool usable_mask(const NOLT_REAL_2D& p) {
  return p.mask.is_allocated() && p.mask.size(1) >= p.nbx && p.mask.size(2) >= p.nby;
}

// While a piece is resampled, its no-data cells (NaN, and the piece's own no-data value when
// it has one: 0 is every array's default) are left out through its mask, as unselected cells
// are; the mask is given back as it was afterwards.
class NO_DATA_LEFT_OUT {
 public:
  explicit NO_DATA_LEFT_OUT(NOLT_REAL_2D& p) : p_(p) {
    if (!usable_mask(p) || p.values.size(1) < p.nbx || p.values.size(2) < p.nby) return;
    const bool has_nodata = p.nullvalue != 0.0f;
    const float nodata = p.nullvalue;
    for (int32_t j = 1; j <= p.nby; ++j) {
      for (int32_t i = 1; i <= p.nbx; ++i) {
        const float v = p.values(i, j);
        if (!(std::isnan(v) || (has_nodata && v == nodata))) continue;
        if (!mask_flag(p.mask(i, j, 1))) continue;
        if (!saved_) saved_ = p.mask;
        p.mask(i, j, 1) = mask_false;
      }
    }
  }
  ~NO_DATA_LEFT_OUT() {
    if (saved_) p_.mask = std::move(*saved_);
  }
  // Whether the piece has holes: no-data cells that were selected.
  bool any() const { return saved_.has_value(); }
  // A hole: a cell selected before and left out here for its value.
  bool is_hole(int32_t i, int32_t j) const {
    return saved_ && mask_flag((*saved_)(i, j, 1)) && !mask_flag(p_.mask(i, j, 1));
  }
  NO_DATA_LEFT_OUT(const NO_DATA_LEFT_OUT&) = delete;
  NO_DATA_LEFT_OUT& operator=(const NO_DATA_LEFT_OUT&) = delete;

 private:
  NOLT_REAL_2D& p_;
  std::optional<Array3<uint8_t>> saved_;
};

// The cells of grid b under the array a, as its get_included_area finds them but without the
// move of the first index onto a's cells: that move goes forward to the next edge of a's cells
// and so drops the part of a first cell that b begins inside (cells of 1 at 0.25 under cells
// of 0.7 at 0.6 lost their first row). Each path places its cells on the other grid itself.
// The grid `a` is given by its header, placed in the world by its translation.
INCLUDED_AREA unaligned_area(const HEADER_NOLT_ARRAY& a, const HEADER_NOLT_ARRAY& b) {
  const double x1 = index_to_coordinate(1, a.origx, a.dx) + a.translx;
  const double y1 = index_to_coordinate(1, a.origy, a.dy) + a.transly;
  const double x2 = index_to_coordinate(a.nbx, a.origx, a.dx) + a.translx;
  const double y2 = index_to_coordinate(a.nby, a.origy, a.dy) + a.transly;
  return included_area_rule(a, b, x1, y1, x2, y2, false, false);
}

// A piece's header placed in the world: its translation becomes the piece's frame shift.
HEADER_NOLT_ARRAY placed_header(NOLT_ARRAY& source, const SOURCE_PIECE& piece) {
  HEADER_NOLT_ARRAY h = piece.block ? source.get_header(*piece.block) : source.get_header(0);
  h.translx = piece.frame_shift_x;
  h.transly = piece.frame_shift_y;
  return h;
}

// The first cell of a piece's groups of k cells of size d, whose first cell `first` begins at
// `start`, on target cells of size D beginning at `target_start`. Where the piece's cell edges
// lie on the target's, groups begin on a target cell's edge, the first one cut where the piece
// begins inside a target cell, so that each group fills its own target cell (a piece beginning
// one cell into a target cell of two lost that cell's half); where they do not, the groups
// begin at `first` and straddle the target's cells.
int32_t group_start(int32_t first, double start, double d, double target_start, double D,
                    int32_t k) {
  double r = std::fmod(start - target_start, D);
  if (r < 0.0) r += D;
  const double cells = r / d;  // piece cells from the last target edge at or before `start`
  const double whole = std::round(cells);
  if (std::fabs(cells - whole) > 1e-6) return first;
  return first - static_cast<int32_t>(static_cast<int64_t>(whole) % k);
}

// Which piece of a source of several pieces last gave each target cell a value, so that the
// holes of a later block leave the values of the blocks under it: a hole says that the block
// knows nothing there, not that nothing is known. A source of one piece keeps no record.
class VALUES_GIVEN {
 public:
  VALUES_GIVEN(int32_t nbx, int32_t nby, size_t pieces)
      : nbx_(nbx),
        piece_of_(pieces > 1 ? static_cast<size_t>(nbx) * static_cast<size_t>(nby) : 0, 0) {}
  void start_piece(int32_t piece) { piece_ = piece; }
  void given(int32_t i, int32_t j) {
    if (!piece_of_.empty()) piece_of_[index(i, j)] = piece_;
  }
  bool by_an_earlier_piece(int32_t i, int32_t j) const {
    if (piece_of_.empty()) return false;
    const int32_t p = piece_of_[index(i, j)];
    return p != 0 && p != piece_;
  }

 private:
  size_t index(int32_t i, int32_t j) const {
    return static_cast<size_t>(i - 1) + static_cast<size_t>(j - 1) * static_cast<size_t>(nbx_);
  }
  int32_t nbx_;
  int32_t piece_ = 0;
  std::vector<int32_t> piece_of_;
};

// Writes one target cell, a value or what a hole gives; cells outside the target grid are
// skipped, and a hole does not replace the value that an earlier piece gave.
// Only a source of several pieces keeps the record (`track`).
template <bool track, class TARGET, class VALUE>
void store(TARGET& target, int32_t i, int32_t j, VALUE v, VALUES_GIVEN& given, bool hole = false) {
  if (i < 1 || i > target.nbx || j < 1 || j > target.nby) return;
  if (i > target.values.size(1) || j > target.values.size(2)) return;
  if constexpr (track) {
    if (hole) {
      if (given.by_an_earlier_piece(i, j)) return;
    } else {
      given.given(i, j);
    }
  }
  target.values(i, j) = static_cast<typename decltype(target.values)::value_type>(v);
}

// Group means: the selected cells of kx x ky groups starting at (i1, j1); the mean goes to the
// target cell holding the centre of the group's first cell. A band of ky rows is read column by
// column, each column's rows inner: every group is summed in its own order (columns outer, rows
// inner) while the band's rows stream through memory side by side. The means are then written
// group column by group column, as the later group wins a cell.
template <bool track, class TARGET>
void resample_group_means(TARGET& target, const SOURCE_PIECE& piece, const INCLUDED_AREA& area,
                          double Dx, double Dy, bool wide, const NO_DATA_LEFT_OUT& holes,
                          double hole, VALUES_GIVEN& given) {
  NOLT_REAL_2D& p = *piece.array;
  const int32_t kx = static_cast<int32_t>(Dx / p.dx);
  const int32_t ky = static_cast<int32_t>(Dy / p.dy);
  if (kx < 1 || ky < 1) return;
  // The lower-left corner of the first cell, in the frame where the groups' centres are placed.
  double first_x = 0.0, first_y = 0.0;
  piece.cell_centre(area.i_first, area.j_first, first_x, first_y);
  const int32_t i1 =
      group_start(area.i_first, first_x - 0.5 * p.dx, p.dx, target.origx + target.translx, Dx, kx);
  const int32_t j1 =
      group_start(area.j_first, first_y - 0.5 * p.dy, p.dy, target.origy + target.transly, Dy, ky);
  const int32_t i2 = area.i_last, j2 = area.j_last;
  const int32_t group_columns = (i2 - i1 + kx) / kx;
  const int32_t group_rows = (j2 - j1 + ky) / ky;
  if (group_columns < 1 || group_rows < 1) return;
  const size_t groups = static_cast<size_t>(group_columns) * static_cast<size_t>(group_rows);
  std::vector<double> sums(groups, 0.0);
  std::vector<int32_t> counts(groups, 0);
  // Groups with a hole among their cells: over holes only, they give the no-data value.
  std::vector<uint8_t> with_hole(holes.any() ? groups : 0, 0);
  const bool has_mask = usable_mask(p);
  const float* values = p.values.data();
  const int64_t value_stride = p.values.size(1);
  const uint8_t* flags = has_mask ? p.mask.data() : nullptr;  // first layer
  const int64_t flag_stride = has_mask ? p.mask.size(1) : 0;
  // Columns of the source that the groups take: from their first to the last one, cut at the
  // source's own last column.
  const int32_t ia = std::max(i1, 1);
  const int32_t ib =
      static_cast<int32_t>(std::min<int64_t>(int64_t{i1} + int64_t{group_columns} * kx - 1, p.nbx));
  for (int32_t gr = 0; gr < group_rows; ++gr) {
    const int32_t j0 = j1 + gr * ky;
    const int32_t jlo = std::max(j0, 1);
    const int32_t jhi = std::min(j0 + ky - 1, p.nby);
    if (jlo > jhi) continue;
    double* band_sums = sums.data() + static_cast<size_t>(gr) * group_columns;
    int32_t* band_counts = counts.data() + static_cast<size_t>(gr) * group_columns;
    int32_t g = (ia - i1) / kx;
    int32_t left_in_group = kx - (ia - i1) % kx;
    for (int32_t i = ia; i <= ib; ++i) {
      double sum = band_sums[g];
      int32_t count = band_counts[g];
      const float* v = values + (i - 1) + (jlo - 1) * value_stride;
      if (flags == nullptr) {
        for (int32_t j = jlo; j <= jhi; ++j, v += value_stride) sum += *v;
        count += jhi - jlo + 1;
      } else {
        const uint8_t* f = flags + (i - 1) + (jlo - 1) * flag_stride;
        for (int32_t j = jlo; j <= jhi; ++j, v += value_stride, f += flag_stride) {
          if (mask_flag(*f)) {
            sum += *v;
            ++count;
          } else if (!with_hole.empty() && holes.is_hole(i, j)) {
            with_hole[static_cast<size_t>(gr) * group_columns + g] = 1;
          }
        }
      }
      band_sums[g] = sum;
      band_counts[g] = count;
      if (--left_in_group == 0) {
        ++g;
        left_in_group = kx;
      }
    }
  }
  // The target cell of a group holds the centre of the group's first cell; its column comes
  // from x alone and its row from y alone, so one point per group column and one per group row
  // place every group.
  std::vector<int32_t> target_column(static_cast<size_t>(group_columns));
  std::vector<int32_t> target_row(static_cast<size_t>(group_rows));
  for (int32_t gc = 0; gc < group_columns; ++gc) {
    double x = 0.0, y = 0.0;
    piece.cell_centre(i1 + gc * kx, j1, x, y);
    int32_t it = 0, jt = 0;
    target.get_ij_from_xy(x, y, it, jt, true);
    target_column[gc] = it;
  }
  for (int32_t gr = 0; gr < group_rows; ++gr) {
    double x = 0.0, y = 0.0;
    piece.cell_centre(i1, j1 + gr * ky, x, y);
    int32_t it = 0, jt = 0;
    target.get_ij_from_xy(x, y, it, jt, true);
    target_row[gr] = jt;
  }
  auto write = [&](int32_t gc, int32_t gr) {
    const size_t g = static_cast<size_t>(gr) * group_columns + gc;
    if (counts[g] < 1) {
      // A group of holes (and unselected cells) says no-data; one without either writes nothing.
      if (!with_hole.empty() && with_hole[g] != 0) {
        store<track>(target, target_column[gc], target_row[gr], hole, given, true);
      }
      return;
    }
    const double mean = sums[g] / counts[g];
    if (wide) {
      store<track>(target, target_column[gc], target_row[gr], mean, given);
    } else {
      store<track>(target, target_column[gc], target_row[gr], static_cast<float>(mean), given);
    }
  };
  // Group columns outer, group rows inner: the later group wins a cell. Groups meet in a cell
  // only where rounding puts two group columns in one target column or two group rows in one
  // target row. When only one of these happens, groups that meet share their group row (or
  // column), and the target's memory order, rows outer, writes them in the same order; only
  // when both happen are the columns taken outer.
  auto repeats = [](const std::vector<int32_t>& v) {
    return std::adjacent_find(v.begin(), v.end()) != v.end();
  };
  if (repeats(target_column) && repeats(target_row)) {
    for (int32_t gc = 0; gc < group_columns; ++gc) {
      for (int32_t gr = 0; gr < group_rows; ++gr) write(gc, gr);
    }
  } else {
    for (int32_t gr = 0; gr < group_rows; ++gr) {
      for (int32_t gc = 0; gc < group_columns; ++gc) write(gc, gr);
    }
  }
}

// Replication: each selected source cell fills the kx x ky target cells inside it.
template <bool track, class TARGET>
void resample_replication(TARGET& target, const SOURCE_PIECE& piece, const INCLUDED_AREA& area,
                          double Dx, double Dy, const NO_DATA_LEFT_OUT& holes, double hole,
                          VALUES_GIVEN& given) {
  NOLT_REAL_2D& p = *piece.array;
  const int32_t kx = static_cast<int32_t>(std::lround(p.dx / Dx));
  const int32_t ky = static_cast<int32_t>(std::lround(p.dy / Dy));
  const int32_t ilo = std::max(area.i_first, 1), ihi = std::min(area.i_last, p.nbx);
  const int32_t jlo = std::max(area.j_first, 1), jhi = std::min(area.j_last, p.nby);
  const bool has_mask = usable_mask(p);
  for (int32_t i = ilo; i <= ihi; ++i) {
    for (int32_t j = jlo; j <= jhi; ++j) {
      const bool hole_cell = has_mask && holes.is_hole(i, j);
      if (has_mask && !mask_flag(p.mask(i, j, 1)) && !hole_cell) continue;
      // Centre of the first target cell inside the source cell, in world coordinates.
      double x = p.origx + piece.frame_shift_x + (i - 1) * p.dx + Dx / 2;
      double y = p.origy + piece.frame_shift_y + (j - 1) * p.dy + Dy / 2;
      int32_t it = 0, jt = 0;
      target.get_ij_from_xy(x, y, it, jt, true);
      const double v = hole_cell ? hole : double{p.values(i, j)};
      for (int32_t a = 0; a < kx; ++a) {
        for (int32_t b = 0; b < ky; ++b) store<track>(target, it + a, jt + b, v, given, hole_cell);
      }
    }
  }
}

// Window averages: each target cell over the piece takes the area-weighted mean of the
// selected piece cells under it. Every target cell is written once per piece, so the order of
// the cells does not change the result: rows outer and columns inner keep the piece's rows
// under one row of target cells in cache from one call to the next.
// Whether a hole of the piece lies under the rectangle [x0, x0 + w] x [y0, y0 + h] of its own
// frame, over more than an edge.
bool hole_under(const NOLT_REAL_2D& p, const NO_DATA_LEFT_OUT& holes, double x0, double y0,
                double w, double h) {
  if (!holes.any()) return false;
  const auto first = [](double a, double origin, double d, int32_t n) {
    return static_cast<int32_t>(std::clamp(std::floor((a - origin) / d) + 1.0, 1.0, double(n) + 1));
  };
  const auto last = [](double b, double origin, double d, int32_t n) {
    return static_cast<int32_t>(std::clamp(std::ceil((b - origin) / d), 0.0, double(n)));
  };
  const int32_t i1 = first(x0, p.origx, p.dx, p.nbx), i2 = last(x0 + w, p.origx, p.dx, p.nbx);
  const int32_t j1 = first(y0, p.origy, p.dy, p.nby), j2 = last(y0 + h, p.origy, p.dy, p.nby);
  for (int32_t j = j1; j <= j2; ++j) {
    for (int32_t i = i1; i <= i2; ++i) {
      if (holes.is_hole(i, j)) return true;
    }
  }
  return false;
}

template <bool track, class TARGET>
void resample_window_averages(TARGET& target, NOLT_ARRAY& source, const SOURCE_PIECE& piece,
                              double Dx, double Dy, const NO_DATA_LEFT_OUT& holes, double hole,
                              VALUES_GIVEN& given) {
  NOLT_REAL_2D& p = *piece.array;
  HEADER_NOLT_ARRAY target_header = target.get_header();
  HEADER_NOLT_ARRAY piece_header = placed_header(source, piece);
  const INCLUDED_AREA area = unaligned_area(piece_header, target_header);
  free_header_storage(piece_header);
  free_header_storage(target_header);
  const int32_t ilo = std::max(area.i_first, 1), ihi = std::min(area.i_last, target.nbx);
  const int32_t jlo = std::max(area.j_first, 1), jhi = std::min(area.j_last, target.nby);
  HEADER_NOLT_ARRAY box;
  box.nbx = 1;
  box.nby = 1;
  box.dx = Dx;
  box.dy = Dy;
  const std::array<int32_t, 2> average{1, 0};
  for (int32_t j = jlo; j <= jhi; ++j) {
    for (int32_t i = ilo; i <= ihi; ++i) {
      box.origx = target.origx + target.translx + (i - 1) * Dx - piece.frame_shift_x;
      box.origy = target.origy + target.transly + (j - 1) * Dy - piece.frame_shift_y;
      float r = aggregation_missing_value;
      p.tabulate_border_real_2d(box, average, &r);
      if (r != aggregation_missing_value) {
        store<track>(target, i, j, r, given);
      } else if (hole_under(p, holes, box.origx, box.origy, Dx, Dy)) {
        store<track>(target, i, j, hole, given, true);
      }
    }
  }
}

// What a target cell over holes only takes: the real target's no-data value, the piece's when
// the target has none (the target then takes it as its own, so that its files say so), or 0,
// every array's default, when neither has one; a target without a no-data value in its type
// gets NaN.
template <class TARGET>
double hole_value(TARGET& target, const NOLT_REAL_2D& p) {
  if constexpr (requires { target.nullvalue; }) {
    if (target.nullvalue == 0.0f) target.nullvalue = p.nullvalue;
    return target.nullvalue;
  } else {
    return std::numeric_limits<double>::quiet_NaN();
  }
}

template <class TARGET>
void resample_to_header(TARGET& target, int32_t storage_code, NOLT_ARRAY& source,
                        std::optional<double> new_dx, std::optional<double> new_dy,
                        std::optional<bool> merge_translation, bool wide) {
  target.storage_type = storage_code;
  double Dx = 0.0, Dy = 0.0;
  if (target.values.is_allocated()) {
    Dx = target.dx;
    Dy = target.dy;
  } else {
    // A target to set up needs a positive cell width (and height) and a source to span.
    if (!new_dx) return;
    Dx = *new_dx;
    Dy = new_dy.value_or(Dx);
    if (!(Dx > 0.0) || !(Dy > 0.0)) return;
    double L = 0.0, R = 0.0, B = 0.0, T = 0.0;
    if (!source_extent(source, L, R, B, T)) return;
    target.dx = Dx;
    target.dy = Dy;
    if (merge_translation.value_or(true)) {
      target.origx = L + source.translx;
      target.origy = B + source.transly;
      target.translx = 0.0;
      target.transly = 0.0;
    } else {
      target.origx = L;
      target.origy = B;
      target.translx = source.translx;
      target.transly = source.transly;
    }
    target.origz = 0.0;
    target.translz = 0.0;
    // Whole target cells only; an extent that is a whole number of cells but falls a rounding
    // error short keeps its last cell.
    const double columns = (R - L + 1e-8) / Dx;
    const double rows = (T - B + 1e-8) / Dy;
    const std::string what =
        "Resampling " + (source.file_name.empty() ? std::string("an array") : source.file_name) +
        " onto cells of " + double_to_text(Dx) + " x " + double_to_text(Dy) + ": its extent " +
        double_to_text(R - L) + " x " + double_to_text(T - B);
    // Cells so small that the extent holds more of them than a signed 32-bit count can number
    // give no grid.
    if (!(columns < 2147483648.0) || !(rows < 2147483648.0)) {
      stop(what + " holds " + double_to_text(columns) + " x " + double_to_text(rows) +
           " cells, beyond a signed 32-bit count");
    }
    // Counts that fit one by one may still make more cells than a grid may have.
    require_grid_storage(what, {std::trunc(columns), std::trunc(rows)},
                         sizeof(typename decltype(target.values)::value_type));
    target.nbx = static_cast<int32_t>(columns);
    target.nby = static_cast<int32_t>(rows);
    target.allocate();
    // A real target made here starts as no-data where the source has a no-data value, so that
    // a cell that no source cell reaches says so.
    if constexpr (requires { target.nullvalue; }) {
      const std::vector<SOURCE_PIECE> pieces = source_pieces(source);
      if (!pieces.empty() && pieces.front().array->nullvalue != 0.0f) {
        target.nullvalue = pieces.front().array->nullvalue;
        target.values.fill(target.nullvalue);
      }
    }
  }
  if (!(Dx > 0.0) || !(Dy > 0.0)) return;

  const std::vector<SOURCE_PIECE> pieces = source_pieces(source);
  VALUES_GIVEN given(target.nbx, target.nby, pieces.size());
  for (size_t k = 0; k < pieces.size(); ++k) {
    const SOURCE_PIECE& piece = pieces[k];
    NOLT_REAL_2D& p = *piece.array;
    given.start_piece(static_cast<int32_t>(k + 1));
    if (!(p.dx > 0.0) || !(p.dy > 0.0)) continue;
    if (p.nbx > 0 && p.nby > 0 && (p.values.size(1) < p.nbx || p.values.size(2) < p.nby)) {
      continue;  // a piece without its values has nothing to give
    }
    HEADER_NOLT_ARRAY target_header = target.get_header(0);
    HEADER_NOLT_ARRAY piece_header = placed_header(source, piece);
    const INCLUDED_AREA area = unaligned_area(target_header, piece_header);
    free_header_storage(target_header);
    free_header_storage(piece_header);
    if (area.i_first > area.i_last || area.j_first > area.j_last) continue;
    if (!p.mask.is_allocated()) {
      p.allocate_mask();
      p.mask.fill(mask_true);
    }
    const NO_DATA_LEFT_OUT left_out(p);
    const double hole = left_out.any() ? hole_value(target, p) : 0.0;
    // A remainder counts as zero only when it is exactly zero.
    const auto resample = [&]<bool track>() {
      if (p.dx < Dx || p.dy < Dy) {
        if (std::fmod(Dx, p.dx) == 0.0 && std::fmod(Dy, p.dy) == 0.0) {
          resample_group_means<track>(target, piece, area, Dx, Dy, wide, left_out, hole, given);
        } else {
          resample_window_averages<track>(target, source, piece, Dx, Dy, left_out, hole, given);
        }
      } else if (std::fmod(p.dx, Dx) == 0.0 && std::fmod(p.dy, Dy) == 0.0) {
        resample_replication<track>(target, piece, area, Dx, Dy, left_out, hole, given);
      } else {
        resample_window_averages<track>(target, source, piece, Dx, Dy, left_out, hole, given);
      }
    };
    if (pieces.size() > 1) {
      resample.template operator()<true>();
    } else {
      resample.template operator()<false>();
    }
  }
}

}  // namespace

void NOLT_REAL_2D::resample_to_header_real_2d(NOLT_ARRAY& source, std::optional<double> new_dx,
                                              std::optional<double> new_dy,
                                              std::optional<bool> merge_translation) {
  resample_to_header(*this, 1, source, new_dx, new_dy, merge_translation, false);
}

void NOLT_DOUBLE_2D::resample_to_header_double_2d(NOLT_ARRAY& source, std::optional<double> new_dx,
                                                  std::optional<double> new_dy,
                                                  std::optional<bool> merge_translation) {
  resample_to_header(*this, 2, source, new_dx, new_dy, merge_translation, true);
}

}  // namespace nolt
