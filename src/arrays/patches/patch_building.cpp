// Patch building: the cells of an array divided into patches by a selection mode. Connected
// regions grow breadth first over the patch's own cell list (the list is the queue), with the
// neighbour positions of the stencil clamped onto the grid; value classes are counted from the
// smallest available value; drainage areas gather, from each pit, the cells whose steepest
// descent ends there.
//
// A work mask of one byte per cell (i fastest), private to one call, marks the cells still
// available: a copy of the array's mask when asked for, else every cell. The region growing
// is serial: the order in which patches open and cells join is what callers read.

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/containers/growth.hpp"
#include "core/text/text.hpp"

namespace nolt {

namespace {

constexpr uint8_t available = 255;

// The plane offsets (di, dj) of a stencil, in column order.
struct PLANE_STENCIL {
  std::vector<int32_t> di;
  std::vector<int32_t> dj;
  int32_t n = 0;
};

// The first two rows of the criterion's offsets. The real member counts its columns as a
// signed 8-bit number (a stencil has at most 127 columns); the other members in 32 bits.
PLANE_STENCIL plane_stencil(const FILTER_HEADER& c, bool eight_bit_count) {
  PLANE_STENCIL s;
  const Array2<int32_t>& o = c.neighbours;
  if (!o.is_allocated() || o.size(1) < 2) return s;
  const int64_t columns = o.size(2);
  const int32_t n = eight_bit_count ? static_cast<int8_t>(columns)
                                    : static_cast<int32_t>(std::min<int64_t>(columns, INT32_MAX));
  s.n = std::max(n, 0);
  for (int32_t k = 1; k <= s.n; ++k) {
    s.di.push_back(o(o.lbound(1), o.lbound(2) + k - 1));
    s.dj.push_back(o(o.lbound(1) + 1, o.lbound(2) + k - 1));
  }
  return s;
}

// The grid being patched: counts, stencil and work mask. Cells are addressed by their 0-based
// position c = (j - 1) nbx + i - 1 (the linear cell number minus one).
struct PATCH_GRID {
  int32_t nbx = 0;
  int32_t nby = 0;
  PLANE_STENCIL stencil;
  std::vector<uint8_t> work;
  // Every cell available and the work mask not made yet: it is made at its first use, so that
  // the modes that read no byte of it spare one per cell.
  bool every_cell = false;
  int32_t hint = 10;  // growth increment of every patch opened
  // Linear offset di + dj nbx of each column, and the largest |di| and |dj|: away from the
  // edges by these margins every neighbour, and every cell upstream, is the cell at the offset.
  std::vector<int64_t> step;
  int64_t margin_i = 0;
  int64_t margin_j = 0;

  void set_stencil(PLANE_STENCIL s) {
    stencil = std::move(s);
    step.clear();
    margin_i = margin_j = 0;
    for (int32_t q = 0; q < stencil.n; ++q) {
      step.push_back(stencil.di[q] + int64_t{stencil.dj[q]} * nbx);
      margin_i = std::max(margin_i, std::abs(int64_t{stencil.di[q]}));
      margin_j = std::max(margin_j, std::abs(int64_t{stencil.dj[q]}));
    }
  }
  // Cell (i, j) of position c: one 32-bit division (positions fit 32 bits, see
  // require_patchable).
  void cell_of(int64_t c, int32_t& i, int32_t& j) const {
    const uint32_t u = static_cast<uint32_t>(c);
    const uint32_t n = static_cast<uint32_t>(nbx);
    i = static_cast<int32_t>(u % n) + 1;
    j = static_cast<int32_t>(u / n) + 1;
  }
  bool inside(int32_t i, int32_t j) const {
    return i > margin_i && i <= nbx - margin_i && j > margin_j && j <= nby - margin_j;
  }
  // The neighbour positions of cell c = (i, j) in column order, given to visit(q, m).
  template <class Visit>
  void for_neighbours(int64_t c, int32_t i, int32_t j, Visit visit) const {
    if (inside(i, j)) {
      for (int32_t q = 0; q < stencil.n; ++q) visit(q, c + step[q]);
    } else {
      for (int32_t q = 0; q < stencil.n; ++q) visit(q, neighbour(i, j, q));
    }
  }

  void make_work() {
    if (!every_cell) return;
    work.assign(static_cast<size_t>(nbx) * static_cast<size_t>(nby), available);
    every_cell = false;
  }
  bool is_set(int64_t c) const { return (work[static_cast<size_t>(c)] & 1u) != 0; }
  void clear(int64_t c) { work[static_cast<size_t>(c)] = 0; }
  void set(int64_t c) { work[static_cast<size_t>(c)] = available; }
  // Position of the neighbour of cell (i, j) by stencil column q, each coordinate clamped
  // onto the grid.
  int64_t neighbour(int32_t i, int32_t j, int32_t q) const {
    const int64_t ni = std::clamp<int64_t>(int64_t{i} + stencil.di[q], 1, nbx);
    const int64_t nj = std::clamp<int64_t>(int64_t{j} + stencil.dj[q], 1, nby);
    return (nj - 1) * nbx + ni - 1;
  }
};

// Patches hold 32-bit cell numbers: a grid of more cells cannot be patched.
void require_patchable(const NOLT_ARRAY& a) {
  const int64_t cells = int64_t{std::max(a.nbx, 0)} * std::max(a.nby, 0);
  if (cells > INT32_MAX) {
    stop("The array of " + integer_to_text(a.nbx) + " x " + integer_to_text(a.nby) +
         " cells holds too many cells for patches of 32-bit cell numbers: no patch is built");
  }
}

// Work mask, stencil and capacity hint of one call. With use_mask the work mask is the first
// layer of the array's mask (an array without a mask takes every cell); cells the mask does
// not reach are not available. Without it every cell is, and the mask is made when first used.
PATCH_GRID patch_grid(const NOLT_ARRAY& a, const FILTER_HEADER& criterion, bool use_mask,
                      bool eight_bit_count) {
  require_patchable(a);
  PATCH_GRID g;
  g.nbx = std::max(a.nbx, 0);
  g.nby = std::max(a.nby, 0);
  const size_t cells = static_cast<size_t>(g.nbx) * static_cast<size_t>(g.nby);
  if (use_mask && a.has_mask()) {
    g.work.assign(cells, 0);
    const int32_t ni = static_cast<int32_t>(std::min<int64_t>(g.nbx, a.mask.size(1)));
    const int32_t nj = static_cast<int32_t>(std::min<int64_t>(g.nby, a.mask.size(2)));
    for (int32_t j = 1; j <= nj; ++j) {
      for (int32_t i = 1; i <= ni; ++i) {
        if (mask_flag(a.mask(i, j, 1))) g.set(int64_t{j - 1} * g.nbx + i - 1);
      }
    }
  } else {
    g.every_cell = true;
  }
  g.set_stencil(plane_stencil(criterion, eight_bit_count));
  g.hint = std::max(static_cast<int32_t>(cells / 100), 10);
  return g;
}

// One more cell of a patch: in place while its storage has room.
inline void append_cell(DYNAMIC_LIST_OF_INTEGER& patch, int64_t c) {
  if (patch.count < patch.capacity && patch.count < patch.values.size()) {
    patch.values(++patch.count) = static_cast<int32_t>(c + 1);
    return;
  }
  add_cell_number(patch, static_cast<int32_t>(c + 1));
}

template <class Values>
bool holds_grid(const Values& values, const PATCH_GRID& g) {
  return values.size(1) == g.nbx && values.size(2) == g.nby;
}

// Opens a patch at cell c and grows it: every cell of the patch's list, those appended during
// the walk included, looks at its neighbours in stencil order; join(m, from) tells whether the
// neighbour at position m joins, `from` being the position of the cell being expanded.
template <class Join>
void open_and_grow(NOLT_ARRAY& a, PATCH_GRID& g, int64_t c, Join join) {
  int32_t i = 0, j = 0;
  g.cell_of(c, i, j);
  a.add_patch(i, j, g.hint);
  DYNAMIC_LIST_OF_INTEGER& patch = a.patches->members(a.current_patch);
  for (int32_t p = 1; p <= patch.count; ++p) {
    const int64_t from = patch.values(p) - 1;
    int32_t ci = 0, cj = 0;
    g.cell_of(from, ci, cj);
    g.for_neighbours(from, ci, cj, [&](int32_t, int64_t m) {
      if (join(m, from)) append_cell(patch, m);
    });
  }
}

// ---- regions of cells that pass a test of their own ---------------------------------------------

// 4 or 8 when the stencil is that of init_filter_4_neighbours or init_filter_8_neighbours, in
// their column order; 0 for any other.
int32_t unit_stencil_size(const PLANE_STENCIL& s) {
  constexpr std::array<int32_t, 8> di{-1, 1, 0, 0, -1, -1, 1, 1};
  constexpr std::array<int32_t, 8> dj{0, 0, -1, 1, -1, 1, -1, 1};
  if (s.n != 4 && s.n != 8) return 0;
  for (int32_t q = 0; q < s.n; ++q) {
    if (s.di[q] != di[q] || s.dj[q] != dj[q]) return 0;
  }
  return s.n;
}

// The patches of the modes whose cells join by a test of their own value, not the seed's
// (modes 1 to 6 and 14): the same breadth-first growth over the patch's own list, on a byte per
// cell of the test's outcome with a border of cells that never pass. With the unit stencils in
// their initialisers' order, a neighbour position clamped onto the grid is the cell itself or a
// neighbour of an earlier column, both taken or refused already, so the border changes no patch
// and no order, and the walk needs no bounds: each neighbour is one byte at a fixed offset.
//
// The walk runs over one queue with room for every passing cell not yet in a patch, so it never
// grows nor checks its room. A patch takes the queue over when its cells fill it within the
// slack a list grown by half would keep; else the patch receives a list of its own size (its
// first storage, when they fit) and the queue serves the next patch.
template <int32_t N, class Passes>
void grow_passing_regions_of(NOLT_ARRAY& a, PATCH_GRID& g, Passes passes) {
  constexpr std::array<int32_t, 8> di{-1, 1, 0, 0, -1, -1, 1, 1};
  constexpr std::array<int32_t, 8> dj{0, 0, -1, 1, -1, 1, -1, 1};
  const int64_t nbx = g.nbx;
  const int64_t nby = g.nby;
  const int64_t row = nbx + 2;  // bordered row: cell (i, j) at j row + i, i and j from 1
  // Every byte is written below (the border rows and columns as 0), so none is cleared first.
  const auto bordered_size = static_cast<size_t>(row * (nby + 2));
  std::unique_ptr<uint8_t[]> open(new uint8_t[bordered_size]);
  std::memset(open.get(), 0, static_cast<size_t>(row));
  std::memset(open.get() + (nby + 1) * row, 0, static_cast<size_t>(row));
  int64_t c = 0;
  int64_t remaining = 0;  // passing cells not yet in a patch
  for (int64_t j = 1; j <= nby; ++j) {
    uint8_t* const line = open.get() + j * row;
    line[0] = 0;
    line[nbx + 1] = 0;
    int64_t passing = 0;
    for (int64_t i = 1; i <= nbx; ++i, ++c) {
      const uint8_t b = passes(c) ? 1 : 0;
      line[i] = b;
      passing += b;
    }
    remaining += passing;
  }
  std::array<int32_t, N> cell_step{};
  std::array<int64_t, N> bordered_step{};
  for (int32_t q = 0; q < N; ++q) {
    cell_step[q] = static_cast<int32_t>(di[q] + dj[q] * nbx);
    bordered_step[q] = di[q] + dj[q] * row;
  }
  // Row j - 1 of cell number k is (k - 1) / nbx, here by a product: the quotient's fraction is
  // at least 1 / (2 nbx) away from a whole number, far beyond the product's rounding.
  const double per_row = 1.0 / static_cast<double>(nbx);
  uint8_t* const bordered = open.get();
  Array1<int32_t> queue;
  for (int64_t j = 1; j <= nby && remaining > 0; ++j) {
    uint8_t* const line = open.get() + j * row;
    for (int64_t i = 1; i <= nbx; ++i) {
      const void* found = std::memchr(line + i, 1, static_cast<size_t>(nbx + 1 - i));
      if (found == nullptr) break;
      i = static_cast<const uint8_t*>(found) - line;
      line[i] = 0;
      a.add_patch(static_cast<int32_t>(i), static_cast<int32_t>(j), g.hint);
      DYNAMIC_LIST_OF_INTEGER& patch = a.patches->members(a.current_patch);
      if (!queue.is_allocated()) queue.allocate_for_overwrite(remaining);
      int32_t* const cells = queue.data();
      cells[0] = static_cast<int32_t>((j - 1) * nbx + i);
      int64_t tail = 1;
      for (int64_t head = 0; head < tail; ++head) {
        const int32_t from = cells[head];
        const auto above = static_cast<int64_t>((from - 0.5) * per_row);
        uint8_t* const p = bordered + from + nbx + 2 * (above + 1);
        for (int32_t q = 0; q < N; ++q) {
          uint8_t& m = p[bordered_step[q]];
          if (m == 0) continue;
          m = 0;
          cells[tail++] = from + cell_step[q];
        }
      }
      remaining -= tail;
      const int32_t count = static_cast<int32_t>(tail);
      const int64_t room = queue.size();
      if (count <= patch.capacity && count <= patch.values.size()) {
        std::copy(cells, cells + count, patch.values.data());
      } else if (room - count <= std::max<int64_t>(8, tail / 2)) {
        patch.values = std::move(queue);
        queue = Array1<int32_t>();
        patch.capacity = static_cast<int32_t>(room);
      } else {
        Array1<int32_t> own;
        own.allocate_for_overwrite(count);
        std::copy(cells, cells + count, own.data());
        patch.values = std::move(own);
        patch.capacity = count;
      }
      patch.count = count;
    }
  }
}

// The patches above for the unit stencils; false, with nothing done, for any other.
template <class Passes>
bool grow_passing_regions(NOLT_ARRAY& a, PATCH_GRID& g, Passes passes) {
  switch (unit_stencil_size(g.stencil)) {
    case 4:
      grow_passing_regions_of<4>(a, g, passes);
      return true;
    case 8:
      grow_passing_regions_of<8>(a, g, passes);
      return true;
    default:
      return false;
  }
}

// Seed scan, j outer and i inner: opens(c) tells whether cell c opens a patch.
template <class Opens, class Join>
void scan_and_grow(NOLT_ARRAY& a, PATCH_GRID& g, Opens opens, Join join) {
  const int64_t cells = int64_t{g.nbx} * g.nby;
  for (int64_t c = 0; c < cells; ++c) {
    if (opens(c)) open_and_grow(a, g, c, join);
  }
}

// Modes 1 to 7 of every member with modes, 14 and 15 of the real member, and mode 8 of the
// members other than the real one (uphill regions from strict local minima). v(c) is the
// value at position c. False when the mode is none of these.
template <class V, class T>
bool build_common_modes(NOLT_ARRAY& a, PATCH_GRID& g, int32_t mode, V v, T t, bool real_member) {
  // Modes whose byte is cleared when the cell is looked at, before its value is tested.
  const auto by_test = [&](auto test) {
    if (g.every_cell) {
      if (grow_passing_regions(a, g, [test, &v](int64_t c) { return test(v(c)); })) return;
    } else if (grow_passing_regions(
                   a, g, [&g, test, &v](int64_t c) { return g.is_set(c) && test(v(c)); })) {
      return;
    }
    g.make_work();
    const auto look = [&g, test, &v](int64_t m) {
      if (!g.is_set(m)) return false;
      g.clear(m);
      return test(v(m));
    };
    scan_and_grow(a, g, look, [&look](int64_t m, int64_t) { return look(m); });
  };
  // Neighbours equal to the seed's value; a neighbour that differs keeps its byte.
  const auto equal_to_seed = [&](auto opens) {
    int64_t seed = 0;
    const auto seed_opens = [&](int64_t c) {
      seed = c;
      return opens(c);
    };
    scan_and_grow(a, g, seed_opens, [&](int64_t m, int64_t) {
      if (!g.is_set(m) || !(v(m) == v(seed))) return false;
      g.clear(m);
      return true;
    });
  };
  switch (mode) {
    case 1:
      by_test([t](auto w) { return w > t; });
      return true;
    case 2:
      by_test([t](auto w) { return w < t; });
      return true;
    case 3:
      by_test([t](auto w) { return w == t; });
      return true;
    case 4:
      by_test([t](auto w) { return w >= t; });
      return true;
    case 5:
      by_test([t](auto w) { return w <= t; });
      return true;
    case 6:
      by_test([t](auto w) { return w != t; });
      return true;  // NaN differs
    case 7:
      // A seed needs one available neighbour position of its own value: a value held by one
      // isolated cell forms no patch.
      equal_to_seed([&](int64_t c) {
        if (!g.is_set(c)) return false;
        g.clear(c);
        int32_t i = 0, j = 0;
        g.cell_of(c, i, j);
        for (int32_t q = 0; q < g.stencil.n; ++q) {
          const int64_t m = g.neighbour(i, j, q);
          if (g.is_set(m) && v(m) == v(c)) return true;
        }
        return false;
      });
      return true;
    case 15:
      if (!real_member) return false;
      equal_to_seed([&](int64_t c) {
        if (!g.is_set(c)) return false;
        g.clear(c);
        return true;
      });
      return true;
    case 14: {
      if (!real_member) return false;
      // The unselected cells: a clear byte is taken and then set.
      if (grow_passing_regions(a, g, [&g](int64_t c) { return !g.is_set(c); })) return true;
      const auto take = [&g](int64_t m) {
        if (g.is_set(m)) return false;
        g.set(m);
        return true;
      };
      scan_and_grow(a, g, take, [&take](int64_t m, int64_t) { return take(m); });
      return true;
    }
    case 8: {
      if (real_member) return false;
      // A seed: every neighbour position, whatever its byte, strictly greater; the test
      // clears nothing. Cells join uphill from the cell being expanded.
      const auto strict_minimum = [&](int64_t c) {
        if (!g.is_set(c)) return false;
        int32_t i = 0, j = 0;
        g.cell_of(c, i, j);
        for (int32_t q = 0; q < g.stencil.n; ++q) {
          if (!(v(g.neighbour(i, j, q)) > v(c))) return false;
        }
        g.clear(c);
        return true;
      };
      scan_and_grow(a, g, strict_minimum, [&](int64_t m, int64_t from) {
        if (!g.is_set(m) || !(v(m) > v(from))) return false;
        g.clear(m);
        return true;
      });
      return true;
    }
    default:
      return false;
  }
}

// ---- value classes of the real member ---------------------------------------------------------

struct VALUE_CLASSES {
  float vmin = 0.0f;
  float width = 0.0f;
  int32_t n = 0;  // number of classes; 0 when none can be formed
  float origin = 0.0f;
  bool places = false;  // a positive, finite width: cells can be placed

  // Class number of v, 0 for a value that falls in no class (NaN, below the first class).
  int32_t class_of(float v) const {
    if (!places) return 0;
    const float q = ((v - vmin) - origin) / width;
    if (std::isnan(q)) return 0;
    if (q >= static_cast<float>(n)) return n;
    if (q <= -1.0f) return 0;  // truncates to -1 or less: class 0 or below
    return static_cast<int32_t>(q) + 1;
  }
  // Class number of v for the connected classes: truncate(q) + 1, at most n, with no lower
  // limit, so that a value below the first class still has a class of its own. A value that is
  // not a number takes the lowest 32-bit class number, shared by every such value.
  int64_t connected_class_of(float v) const {
    const float q = ((v - vmin) - origin) / width;
    if (std::isnan(q)) return int64_t{INT32_MIN};
    if (q >= static_cast<float>(n)) return n;
    return std::max<int64_t>(static_cast<int64_t>(std::max(q, -2.0e9f)) + 1, INT32_MIN + 1);
  }
  // Bounds of class k, as values minus vmin, in scientific fields of 10 characters.
  std::string name_of(int64_t k) const {
    const float lower = static_cast<float>(k - 1) * width + origin;
    const float upper = static_cast<float>(k) * width + origin;
    return format_scientific(lower, 10, 3) + "<=x<" + format_scientific(upper, 10, 3) +
           std::string(26, ' ');
  }
};

// Stops before more class patches are made than the machine's memory holds.
void require_memory_for_classes(int64_t n) {
  const int64_t bytes = storage_bytes({n}, sizeof(DYNAMIC_LIST_OF_INTEGER));
  if (bytes >= 0 && bytes <= (int64_t{1} << 34)) return;
  stop("The " + integer_8_to_text(n) +
       " value classes of the array need more memory than patches can take: no patch is built");
}

VALUE_CLASSES value_classes(const PATCH_GRID& g, const float* v, const FILTER_HEADER& c) {
  VALUE_CLASSES k;
  float vmin = std::numeric_limits<float>::infinity();
  float vmax = -std::numeric_limits<float>::infinity();
  const int64_t cells = int64_t{g.nbx} * g.nby;
  for (int64_t m = 0; m < cells; ++m) {
    if (g.is_set(m) && v[m] < vmin) vmin = v[m];
  }
  for (int64_t m = 0; m < cells; ++m) {
    if (g.is_set(m) && v[m] > vmax) vmax = v[m];
  }
  if (vmin > vmax) return k;  // no available value: no class
  k.vmin = vmin;
  k.origin = c.class_offset;
  double n = 0.0;
  if (c.nb_classes != 0) {
    n = c.nb_classes;
    k.width = ((vmax - vmin) - c.class_offset) / static_cast<float>(c.nb_classes);
  } else {
    k.width = c.real_value;
    n = std::trunc(static_cast<double>(((vmax - vmin) - c.class_offset) / k.width + 1.0f));
  }
  // A count that is not a positive 32-bit number forms no class.
  if (!(n >= 1.0) || n > INT32_MAX) return k;
  require_memory_for_classes(static_cast<int64_t>(n));
  k.n = static_cast<int32_t>(n);
  k.places = std::isfinite(k.width) && k.width > 0.0f;
  return k;
}

// Modes 10 and 13: one patch per class, wherever its cells lie, every class named and present.
void build_class_patches(NOLT_REAL_2D& a, PATCH_GRID& g, const VALUE_CLASSES& k) {
  if (k.n < 1) return;
  a.init_patch_list(k.n);
  a.patches->increase_set_of_integers(k.n);
  const int32_t increment = static_cast<int32_t>(int64_t{g.nbx} * g.nby / 10);
  for (int32_t p = 1; p <= k.n; ++p) {
    DYNAMIC_LIST_OF_INTEGER& patch = a.patches->members(p);
    patch.init_list_of_integer(increment);
    patch.row_length = g.nbx;
    a.current_patch = p;
    a.set_patch_name(k.name_of(p));
  }
  const float* v = a.values.data();
  const int64_t cells = int64_t{g.nbx} * g.nby;
  for (int64_t m = 0; m < cells; ++m) {
    if (!g.is_set(m)) continue;
    g.clear(m);
    const int32_t p = k.class_of(v[m]);
    if (p < 1) continue;
    a.current_patch = p;
    append_cell(a.patches->members(p), m);
  }
}

// Mode 12: connected regions of one class each, named by their class. Every available cell
// opens or joins a patch, whatever its value: a value below the first class opens a region of
// its own class number (0 or less).
void build_connected_class_patches(NOLT_REAL_2D& a, PATCH_GRID& g, const VALUE_CLASSES& k) {
  if (k.n < 1) return;
  a.init_patch_list(g.hint);
  const float* v = a.values.data();
  int64_t seed_class = 0;
  const auto opens = [&](int64_t c) {
    if (!g.is_set(c)) return false;
    g.clear(c);
    seed_class = k.connected_class_of(v[c]);
    return true;
  };
  const auto join = [&](int64_t m, int64_t) {
    if (!g.is_set(m) || k.connected_class_of(v[m]) != seed_class) return false;
    g.clear(m);
    return true;
  };
  const int64_t cells = int64_t{g.nbx} * g.nby;
  for (int64_t c = 0; c < cells; ++c) {
    if (!opens(c)) continue;
    open_and_grow(a, g, c, join);
    a.set_patch_name(k.name_of(seed_class));
  }
}

// ---- drainage areas of the real member ----------------------------------------------------------

// Mode 8: every available cell drains to the available neighbour of steepest descent (slopes
// in cells, the cell sizes play no part); a cell without a lower one is a pit and opens a
// patch, which gathers breadth first every cell draining into it. A cell has one direction,
// so each patch's list is the breadth-first walk of its own drainage tree, children in stencil
// order. Upstream cells are taken at the opposite offset only where it lies inside the grid: a
// clamped position is not the cell upstream and never drains into the expanded cell.
void build_drainage_patches(NOLT_REAL_2D& a, PATCH_GRID& g) {
  const PLANE_STENCIL& s = g.stencil;
  std::vector<float> distance(static_cast<size_t>(s.n));
  for (int32_t q = 0; q < s.n; ++q) {
    distance[q] = std::sqrt(static_cast<float>(s.di[q]) * static_cast<float>(s.di[q]) +
                            static_cast<float>(s.dj[q]) * static_cast<float>(s.dj[q]));
  }
  const float* v = a.values.data();
  // Stencil column (1-based) of each cell's steepest descent, 0 for none.
  std::vector<uint8_t> direction(g.work.size(), 0);
  int64_t c = 0;
  for (int32_t j = 1; j <= g.nby; ++j) {
    for (int32_t i = 1; i <= g.nbx; ++i, ++c) {
      if (!g.is_set(c)) continue;
      float best = 0.0f;
      uint8_t d = 0;
      g.for_neighbours(c, i, j, [&](int32_t q, int64_t m) {
        if (!g.is_set(m)) return;
        const float slope = (v[c] - v[m]) / distance[q];
        if (slope > best) {  // strictly: ties keep the earlier column, NaN never wins
          best = slope;
          d = static_cast<uint8_t>(q + 1);
        }
      });
      direction[static_cast<size_t>(c)] = d;
      if (d == 0) a.add_patch(i, j, g.hint);  // a pit; its byte stays set
    }
  }
  for (int32_t p = 1; p <= a.patches->count; ++p) {
    DYNAMIC_LIST_OF_INTEGER& patch = a.patches->members(p);
    for (int32_t l = 1; l <= patch.count; ++l) {
      const int64_t from = patch.values(l) - 1;
      int32_t ci = 0, cj = 0;
      g.cell_of(from, ci, cj);
      const bool inside = g.inside(ci, cj);
      for (int32_t q = 0; q < s.n; ++q) {
        int64_t m = from - g.step[q];
        if (!inside) {
          const int64_t ui = int64_t{ci} - s.di[q];
          const int64_t uj = int64_t{cj} - s.dj[q];
          if (ui < 1 || ui > g.nbx || uj < 1 || uj > g.nby) continue;
          m = (uj - 1) * g.nbx + ui - 1;
        }
        if (!g.is_set(m) || direction[static_cast<size_t>(m)] != q + 1) continue;
        g.clear(m);
        append_cell(patch, m);
      }
    }
  }
  // Each sweep of the gathering made every patch the current one in turn.
  a.current_patch = a.patches->count;
}

// ---- seeds of the real member -------------------------------------------------------------------

// Mode 11: regions of values at most the threshold grown from the given seeds, through the
// four face neighbours. Seeds outside the grid are passed over.
void build_seeded_patches(NOLT_REAL_2D& a, PATCH_GRID& g, FILTER_HEADER& criterion) {
  criterion.init_filter_4_neighbours();
  g.set_stencil(plane_stencil(criterion, true));
  const Array2<int32_t>& seeds = criterion.start_cells;
  if (!seeds.is_allocated() || seeds.size(1) < 2) return;
  const float* v = a.values.data();
  const float t = criterion.real_value;
  const auto look = [&](int64_t m) {
    if (!g.is_set(m)) return false;
    g.clear(m);
    return v[m] <= t;
  };
  for (int64_t s = seeds.lbound(2); s <= seeds.ubound(2); ++s) {
    const int32_t i = seeds(seeds.lbound(1), s);
    const int32_t j = seeds(seeds.lbound(1) + 1, s);
    if (i < 1 || i > g.nbx || j < 1 || j > g.nby) continue;
    const int64_t c = int64_t{j - 1} * g.nbx + i - 1;
    if (look(c)) open_and_grow(a, g, c, [&look](int64_t m, int64_t) { return look(m); });
  }
}

// Mode 13 of the 32-bit integer member: one patch per class of integer values of width w,
// counted from the smallest available value shifted by the origin o; classes below o (and
// below 1) receive no cell. A width below 1 or a class count that is not a positive 32-bit
// number forms no patch.
void build_integer_class_patches(NOLT_INTEGER_2D& a, PATCH_GRID& g, const FILTER_HEADER& c) {
  const int32_t* v = a.values.data();
  const int64_t cells = int64_t{g.nbx} * g.nby;
  int32_t vmin = INT32_MAX;
  int32_t vmax = INT32_MIN;
  bool any = false;
  for (int64_t m = 0; m < cells; ++m) {
    if (!g.is_set(m)) continue;
    any = true;
    vmin = std::min(vmin, v[m]);
    vmax = std::max(vmax, v[m]);
  }
  const int64_t w = c.int_value;
  const int64_t o = c.nb_classes;
  if (!any || w < 1) return;
  const int64_t n = (int64_t{vmax} - vmin - o) / w + 1;
  if (n < 1 || n > INT32_MAX) return;
  require_memory_for_classes(n);
  a.init_patch_list(static_cast<int32_t>(n));
  for (int64_t p = 1; p <= n; ++p) {
    a.patches->add_list_to_set_of_integers(g.hint);
    a.patches->members(a.patches->count).row_length = g.nbx;
  }
  const int64_t lowest = std::max<int64_t>(o, 1);
  for (int64_t m = 0; m < cells; ++m) {
    if (!g.is_set(m)) continue;
    g.clear(m);
    // In single precision, as the class numbers of the real classes.
    const float q = static_cast<float>(int64_t{v[m]} - vmin - o) / static_cast<float>(w) + 1.0f;
    const int64_t k = q >= static_cast<float>(n) ? n : static_cast<int64_t>(std::trunc(q));
    if (k < lowest) continue;
    a.current_patch = static_cast<int32_t>(k);
    append_cell(a.patches->members(a.current_patch), m);
  }
}

// The single-block members other than the real one: modes 1 to 8 (and 13 for 32-bit
// integers), the patch list emptied first unless `append`.
template <class A, class T>
void build_typed_patches(A& a, FILTER_HEADER& criterion, bool use_mask, T threshold, bool append,
                         bool integer_classes = false) {
  PATCH_GRID g = patch_grid(a, criterion, use_mask, false);
  if (append) {
    a.allocate_patch_list();
  } else {
    a.init_patch_list();
  }
  if (!holds_grid(a.values, g)) return;
  const int32_t mode = criterion.filter_code;
  if (mode < 1 || (mode > 8 && !(integer_classes && mode == 13))) return;
  if (mode > 6) g.make_work();  // only modes 1 to 6 may do without it
  if (mode == 13) {
    if constexpr (std::is_same_v<A, NOLT_INTEGER_2D>) build_integer_class_patches(a, g, criterion);
    return;
  }
  const auto* v = a.values.data();
  build_common_modes(
      a, g, mode, [v](int64_t m) { return v[m]; }, threshold, false);
}

}  // namespace

void NOLT_REAL_2D::build_patches_real_2d(FILTER_HEADER& criterion, bool use_mask) {
  PATCH_GRID g = patch_grid(*this, criterion, use_mask, true);
  init_patch_list();
  if (!holds_grid(values, g)) return;
  const int32_t mode = criterion.filter_code;
  if (mode < 1 || mode > 6) g.make_work();  // only modes 1 to 6 may do without it
  switch (mode) {
    case 8:
      build_drainage_patches(*this, g);
      return;
    case 10:
    case 13:
      build_class_patches(*this, g, value_classes(g, values.data(), criterion));
      return;
    case 12:
      build_connected_class_patches(*this, g, value_classes(g, values.data(), criterion));
      return;
    case 11:
      build_seeded_patches(*this, g, criterion);
      return;
    default: {
      const float* v = values.data();
      build_common_modes(
          *this, g, mode, [v](int64_t m) { return v[m]; }, criterion.real_value, true);
      return;
    }
  }
}

void NOLT_DOUBLE_2D::build_patches_double_2d(FILTER_HEADER& criterion, bool use_mask) {
  build_typed_patches(*this, criterion, use_mask, criterion.double_value, true);
}

void NOLT_INTEGER8_2D::build_patches_integer8_2d(FILTER_HEADER& criterion, bool use_mask) {
  build_typed_patches(*this, criterion, use_mask, criterion.int8_value, false);
}

void NOLT_INTEGER_2D::build_patches_integer_2d(FILTER_HEADER& criterion, bool use_mask) {
  build_typed_patches(*this, criterion, use_mask, criterion.int_value, false, true);
}

// Logical and 3D arrays have no patch modes: their list is left as it is.
void NOLT_LOGICAL4_2D::build_patches_logical4_2d(FILTER_HEADER&, bool) {}
void NOLT_REAL_3D::build_patches_real_3d(FILTER_HEADER&, bool) {}

// Multi-block arrays keep no patches of their own: each block builds its own list, numbered
// from 1 within the block, with the caller's record (whatever a block's call leaves in it is
// what the next block receives).
void NOLT_REAL_MB_2D::build_patches_real_mb_2d(FILTER_HEADER& criterion, bool use_mask) {
  const int64_t n = std::min<int64_t>(nb_blocks, real_blocks.size());
  for (int64_t b = 1; b <= n; ++b) real_blocks(b).build_patches_real_2d(criterion, use_mask);
}

void NOLT_INTEGER_MB_2D::build_patches_integer_mb_2d(FILTER_HEADER& criterion, bool use_mask) {
  const int64_t n = std::min<int64_t>(nb_blocks, integer_blocks.size());
  for (int64_t b = 1; b <= n; ++b) integer_blocks(b).build_patches_integer_2d(criterion, use_mask);
}

}  // namespace nolt
