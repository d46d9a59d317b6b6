#pragma once
// What the depression and flat passes of the DEM correction share: the frame of excluded
// cells and forced pairs, the search window around a pit and the scan's progress bar.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/console/progress_bar.hpp"
#include "core/console/stop.hpp"
#include "core/containers/zeroed_buffer.hpp"
#include "core/grid/diagonal_inflow.hpp"
#include "hydrology/basin/correction/topographic_correction.hpp"
#include "hydrology/basin/exchanges/forced_exchanges.hpp"

namespace nolt::correction_passes {

// The neighbourhood water may take. Entries 6 to 9 of neighbour_offsets are diagonal steps,
// and a diagonal step leads only into a cell that takes water from its diagonal neighbours,
// the rule of the basin's diagonal links read on the correction's mask and on the basin's: a
// depression never spills, and a cell never drains, along a step the routing cannot take.
// Cells off the grid are none of the correction's concern (a DEM without masked cells and
// without a basin mask keeps every diagonal step).
inline bool diagonal_entry(int32_t e) { return e >= 5; }

// Whether a cell takes water from its diagonal neighbours, from its own mask and its edge
// neighbours', in the table's order (west, east, south, north).
inline bool receives_diagonally(bool masked, const std::array<bool, 4>& edge_masked) {
  return takes_diagonal_inflow(masked ? 0 : 1,
                               edge_border_code(edge_masked[0], edge_masked[1], edge_masked[2], edge_masked[3]));
}

// An excluded cell is never raised, and a depression that reaches it spills there: a masked
// cell, a cell of the grid's border lines, and a cell with a masked cell among the entries of
// its neighbourhood that water may take (a masked cell takes none along a diagonal). Built from
// the mask alone: the dilation does not feed on itself.
inline bool excluded_cell(bool masked, bool on_border_lines, const std::array<bool, 4>& edge_masked, int32_t size) {
  if (masked || on_border_lines) return true;
  for (int32_t e = 1; e < size && !diagonal_entry(e); ++e) {
    if (edge_masked[static_cast<size_t>(e - 1)]) return true;
  }
  return false;
}

// The edge neighbours' masks of (i, j), cells off the grid unmasked.
template <class Masked>
std::array<bool, 4> edge_masks(const Masked& masked, int32_t i, int32_t j, int32_t nbx, int32_t nby) {
  const auto out = [&](int32_t a, int32_t b) { return a >= 1 && b >= 1 && a <= nbx && b <= nby && masked(a, b); };
  return {out(i - 1, j), out(i + 1, j), out(i, j - 1), out(i, j + 1)};
}

// Whether water may enter (i, j) along a diagonal: the cell takes diagonal inflow by the
// correction's mask and by the basin's, whose inactive cells the correction need not mask and
// whose cells of a negative code it does not know.
inline bool enters_diagonally(const TOPOGRAPHIC_CORRECTION& c, bool masked, const std::array<bool, 4>& edge_masked,
                              int32_t i, int32_t j) {
  return receives_diagonally(masked, edge_masked) && c.basin_takes_diagonal_inflow(i, j);
}

template <class Masked>
bool enters_diagonally(const TOPOGRAPHIC_CORRECTION& c, const Masked& masked, int32_t i, int32_t j, int32_t nbx,
                       int32_t nby) {
  return enters_diagonally(c, masked(i, j), edge_masks(masked, i, j, nbx, nby), i, j);
}

template <class Masked>
bool excluded_cell(const Masked& masked, int32_t i, int32_t j, int32_t nbx, int32_t nby, int32_t size) {
  return excluded_cell(masked(i, j), i == 1 || j == 1 || i == nbx || j == nby, edge_masks(masked, i, j, nbx, nby),
                       size);
}

// The state both passes share: the excluded cells (masked, the grid's border lines, and the
// interior cells with a masked cell in their neighbourhood) and the forced-exchange marks.
struct CorrectionFrame {
  TOPOGRAPHIC_CORRECTION& c;
  int32_t nbx;
  int32_t nby;
  int32_t size;  // neighbourhood entries used
  Array2<uint8_t> excluded;
  Array2<uint8_t> diagonal_inflow;  // the cell takes water from its diagonal neighbours
  const LIST_FORCED_EXCHANGE* pairs;

  CorrectionFrame(TOPOGRAPHIC_CORRECTION& correction, std::optional<int32_t> neighbourhood,
                  const LIST_FORCED_EXCHANGE* forced)
      : c(correction),
        nbx(correction.integer_dem.nbx),
        nby(correction.integer_dem.nby),
        size(neighbourhood.value_or(9)),
        pairs(forced) {
    if (size > 9) {
      stop("Neighbourhood of the DEM correction above 9 cells: " + std::to_string(size));
    }
    if (nbx > 0 && nby > 0) {
      excluded = Array2<uint8_t>(nbx, nby);
      diagonal_inflow = Array2<uint8_t>(nbx, nby);
    }
    const auto masked = [this](int32_t i, int32_t j) { return c.masked(i, j); };
    for (int32_t i = 1; i <= nbx; ++i) {
      for (int32_t j = 1; j <= nby; ++j) {
        excluded(i, j) = excluded_cell(masked, i, j, nbx, nby, size) ? 1 : 0;
        diagonal_inflow(i, j) = enters_diagonally(c, masked, i, j, nbx, nby) ? 1 : 0;
      }
    }
  }

  // Whether water at (i, j) may take entry e of the neighbourhood, a cell of the grid.
  bool may_take(int32_t i, int32_t j, int32_t e) const {
    return !diagonal_entry(e) || diagonal_inflow(i + neighbour_offsets[e][0], j + neighbour_offsets[e][1]) != 0;
  }

  int32_t forced(int32_t i, int32_t j) const { return pairs ? pairs->mark(i, j) : 0; }
  int32_t clamp_i(int32_t i) const { return std::clamp(i, 1, nbx); }
  int32_t clamp_j(int32_t j) const { return std::clamp(j, 1, nby); }
};

// The smallest box of cells that holds the cells it has taken.
struct CellBox {
  int32_t imin, imax, jmin, jmax;
  void take(int32_t i, int32_t j) {
    imin = std::min(imin, i);
    imax = std::max(imax, i);
    jmin = std::min(jmin, j);
    jmax = std::max(jmax, j);
  }
};

// A search window and its enlargement by 5 cells towards each edge that holds a cell of the
// predicate, in the order jmin, jmax, imin, imax; each test sees the bounds as already moved.
struct SearchWindow {
  int32_t imin = 0, imax = 0, jmin = 0, jmax = 0;

  SearchWindow(int32_t i, int32_t j, int32_t nbx, int32_t nby)
      : imin(std::max(1, i - 5)),
        imax(std::min(i + 5, nbx)),
        jmin(std::max(1, j - 5)),
        jmax(std::min(j + 5, nby)) {}

  template <class Pred>
  bool enlarge(int32_t nbx, int32_t nby, Pred pred) {
    const auto row_has = [&](int32_t jj) {
      for (int32_t ii = imin; ii <= imax; ++ii) {
        if (pred(ii, jj)) return true;
      }
      return false;
    };
    const auto column_has = [&](int32_t ii) {
      for (int32_t jj = jmin; jj <= jmax; ++jj) {
        if (pred(ii, jj)) return true;
      }
      return false;
    };
    return move_edges(nbx, nby, row_has, column_has);
  }

  // The same for the predicate of the cells of `box`, which lies in the window: an edge holds
  // one of them where the box reaches it, and a move only takes the window further from the
  // box.
  bool enlarge_to(int32_t nbx, int32_t nby, const CellBox& box) {
    return move_edges(
        nbx, nby, [&](int32_t jj) { return box.jmin <= jj && jj <= box.jmax; },
        [&](int32_t ii) { return box.imin <= ii && ii <= box.imax; });
  }

 private:
  // Moves each edge whose row or column holds a cell of the predicate, in the order above.
  template <class RowHas, class ColumnHas>
  bool move_edges(int32_t nbx, int32_t nby, RowHas row_has, ColumnHas column_has) {
    bool moved = false;
    if (jmin != 1 && row_has(jmin)) {
      jmin = std::max(1, jmin - 5);
      moved = true;
    }
    if (jmax != nby && row_has(jmax)) {
      jmax = std::min(jmax + 5, nby);
      moved = true;
    }
    if (imin != 1 && column_has(imin)) {
      imin = std::max(1, imin - 5);
      moved = true;
    }
    if (imax != nbx && column_has(imax)) {
      imax = std::min(imax + 5, nbx);
      moved = true;
    }
    return moved;
  }
};


// Cells of a grid still to be looked at by a scan (i outer, j inner), added in any order (a
// cell added twice is held once) and taken in the scan's order: a bit a cell by its place in
// the scan, and a bit a word of those words that hold one, so that the first cell is found by
// two searches of a set bit from the first word that can hold one.
class ScanAhead {
 public:
  ScanAhead(int32_t nbx, int32_t nby) : nby_(nby) {
    const size_t places = nbx > 0 && nby > 0 ? static_cast<size_t>(nbx) * static_cast<size_t>(nby) : 0;
    bits_.allocate(static_cast<int64_t>((places + 63) / 64));
    summary_.assign((places + 4095) / 4096, 0);
  }
  bool empty() const { return count_ == 0; }
  void add(int32_t i, int32_t j) {
    const size_t p = place(i, j);
    uint64_t& w = bits_.data()[p >> 6];
    const uint64_t b = uint64_t{1} << (p & 63);
    if (w & b) return;
    w |= b;
    summary_[p >> 12] |= uint64_t{1} << ((p >> 6) & 63);
    first_ = std::min(first_, p >> 12);
    ++count_;
  }
  // The first cell in the scan's order, as (i, j); not empty.
  std::pair<int32_t, int32_t> first() {
    while (summary_[first_] == 0) ++first_;
    const size_t w = 64 * first_ + static_cast<size_t>(__builtin_ctzll(summary_[first_]));
    const size_t p = 64 * w + static_cast<size_t>(__builtin_ctzll(bits_.data()[w]));
    return {static_cast<int32_t>(p / static_cast<size_t>(nby_)) + 1, static_cast<int32_t>(p % static_cast<size_t>(nby_)) + 1};
  }
  // The first cell, taken out.
  std::pair<int32_t, int32_t> take_first() {
    const std::pair<int32_t, int32_t> cell = first();
    const size_t p = place(cell.first, cell.second);
    uint64_t& w = bits_.data()[p >> 6];
    w &= w - 1;
    if (w == 0) summary_[p >> 12] &= ~(uint64_t{1} << ((p >> 6) & 63));
    --count_;
    return cell;
  }

 private:
  size_t place(int32_t i, int32_t j) const {
    return static_cast<size_t>(i - 1) * static_cast<size_t>(nby_) + static_cast<size_t>(j - 1);
  }
  int32_t nby_;
  ZEROED_BUFFER<uint64_t> bits_;
  std::vector<uint64_t> summary_;
  size_t first_ = 0;
  size_t count_ = 0;
};

// Puts cells (storage indices below `cells`) in storage order, once each: by a bit a cell in
// `bits` (zeros before and after) where the list is long enough for a walk over those bits to
// beat a sort.
inline void sort_cells_once(std::vector<uint32_t>& list, size_t cells, ZEROED_BUFFER<uint64_t>& bits) {
  const size_t words = (cells + 63) / 64;
  if (list.size() < 64 || list.size() * 8 < words) {
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    return;
  }
  if (bits.size() != static_cast<int64_t>(words)) bits.allocate(static_cast<int64_t>(words));
  uint64_t* const b = bits.data();
  size_t lo = words, hi = 0;
  for (const uint32_t q : list) {
    b[q >> 6] |= uint64_t{1} << (q & 63);
    lo = std::min(lo, static_cast<size_t>(q >> 6));
    hi = std::max(hi, static_cast<size_t>(q >> 6));
  }
  list.clear();
  for (size_t w = lo; w <= hi; ++w) {
    for (uint64_t x = b[w]; x != 0; x &= x - 1) {
      list.push_back(static_cast<uint32_t>(64 * w + static_cast<size_t>(__builtin_ctzll(x))));
    }
    b[w] = 0;
  }
}

// What a fill pass with treatment 0 and no forced pairs leaves to the next pass of its series.
// A pit's outcome (its zone, its level, its line without outlet) depends on the elevations of
// its final window alone, so a pit that changed no cell, met again at the same cell in the next
// pass with no cell of that window changed since, gives the same outcome: no change, and the
// zone cells it marks, which keep later cells of the pass from being pits.
struct PitMemory {
  struct Pit {
    uint32_t cell;      // storage index of the pit
    uint32_t at;        // clock of the pass's pit when it was grown
    int32_t imin, imax, jmin, jmax;
    uint32_t first;     // its marked cells in `marks`
    uint32_t count;
    bool no_outlet;     // it wrote the line of a zone without outlet
  };
  uint32_t clock = 0;             // pits grown so far since `changed` was last cleared
  static constexpr uint32_t last_clock = uint32_t{1} << 31;  // then it is cleared again
  // By cell: clock of the pit that last changed it, 0 before; its pages are taken only where
  // a pit changes a cell.
  ZEROED_BUFFER<uint32_t> changed;
  std::vector<uint32_t> block_changed;  // the same by block of 8 x 8 cells
  std::vector<Pit> pits, next_pits;  // of the pass before and of the pass under way, scan order
  std::vector<uint32_t> marks, next_marks;
  int64_t max_elevation = 0;
  std::vector<uint8_t> kind;  // the cells' kinds of its last pass, for the neighbourhood size
  ZEROED_BUFFER<uint8_t> processed;  // the zones' scratch by cell, zeros between passes
  // The cells `kind` holds as marked by a zone, where known (the next pass clears only them),
  // and the cells the last pass raised (with repeats).
  std::vector<uint32_t> marked_cells;
  bool marked_known = false;
  std::vector<uint32_t> raised;
  int32_t kind_size = 0;
  // Cells that may lack a lower neighbour as the next pass begins (storage indices, a superset),
  // known where they are few enough that looking at them alone beats the scan of the grid.
  std::vector<uint32_t> candidates;
  bool candidates_known = false;
  ZEROED_BUFFER<uint64_t> candidate_bits;  // for sort_cells_once
  static size_t most_candidates(size_t cells) { return cells / 16; }
  // Statistics of the last pass.
  int64_t replayed = 0, grown = 0;
};

// The bits of a fill pass's state of a cell: its kind, from the mask alone (masked; excluded,
// that is masked, on the border lines or next to the mask; taking no water along a diagonal;
// near the frame, a diagonal entry of its neighbourhood leading to a cell that takes none)
// and from the forced pairs (upstream cell of one), and its zone state.
namespace fill_kind {
inline constexpr uint8_t masked = 1, excluded = 2, forced = 4, marked = 8, in_zone_now = 16;
inline constexpr uint8_t no_diagonal_inflow = 32, near_frame = 64;
}  // namespace fill_kind

// The kinds of the cells that come from the mask alone, for a neighbourhood of `used` entries,
// by storage index (i - 1) + nbx (j - 1).
std::vector<uint8_t> mask_kinds(const TOPOGRAPHIC_CORRECTION& t, int32_t used);

// One fill pass, as TOPOGRAPHIC_CORRECTION::fill_depressions gives it; with a memory (treatment
// 0, no forced pairs, the DEM as the memory's last pass left it) its pits are replayed where
// that gives the same.
int32_t fill_pass(TOPOGRAPHIC_CORRECTION& t, int32_t treatment, bool verbose, int32_t used,
                  const LIST_FORCED_EXCHANGE* forced_exchanges, PitMemory* memory);

// How the correction loop has played its flat-zone passes since the process began: by their
// distances, or series by series on the cells they raise (the passes themselves not counted).
struct FlatPassTally {
  int64_t by_distances = 0;
  int64_t series_by_series = 0;
  int64_t later_cycles = 0;  // flat-zone passes of the cycles after the first, however played
  int64_t cut_short = 0;     // first fill series ended at the flood's drain levels
};
FlatPassTally& flat_pass_tally();

// Progress of a scan without verbose: ticks from row 2 to row nbx - 1.
struct ScanProgress {
  PROGRESS_BAR bar;
  bool shown = false;

  ScanProgress(bool verbose, int32_t nbx) {
    if (verbose || nbx < 3) return;
    bar.init_progress_bar(2, nbx - 1, 2.0, '*');
    shown = true;
  }
  void row_done(int32_t i) {
    if (shown) bar.print_progress_tick(i);
  }
};

}  // namespace nolt::correction_passes
