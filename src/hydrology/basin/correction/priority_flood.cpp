// The correction loop, giving what its fill and flat-zone passes give: the first fill series
// runs as the passes, but stops once the DEM stands at the levels a priority flood gives (the
// levels at which every cell drains out, which a fill pass never passes and, once reached, no
// longer changes); each flat-zone pass is played by breadth-first distances where that is exact
// and series by series on the cells they raise elsewhere, and the fill passes of the later
// cycles run as the passes, looking only at the cells that may lack a lower neighbour.
//
// Cells are walked in the storage order of the integer DEM (i fastest), at index
// c = (i - 1) + nbx (j - 1).

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <queue>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "core/console/console.hpp"
#include "core/containers/zeroed_buffer.hpp"
#include "core/console/stop.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/basin/correction/correction_frame.hpp"
#include "hydrology/basin/correction/topographic_correction.hpp"
#include "hydrology/basin/exchanges/forced_exchanges.hpp"

namespace nolt {

namespace {

// What a cell is to the correction.
enum : uint8_t {
  open_cell = 0,    // may be raised
  masked_cell = 1,  // outside the DEM: never looked at
  fixed_cell = 2,   // border line, next to the mask, or upstream cell of a forced pair: spills
};

struct FloodGrid {
  int32_t nbx = 0;
  int32_t nby = 0;
  size_t n = 0;
  int64_t* z = nullptr;
  std::vector<uint8_t> kind;
  std::vector<uint8_t> inflow;      // the cell takes water from its diagonal neighbours
  std::vector<uint8_t> near_frame;  // an open cell that, or a diagonal neighbour of which, takes none
  std::vector<uint8_t> mask_kinds;  // the fill passes' kinds of the cells (correction_passes::mask_kinds)
  int32_t neighbours = 0;  // entries 2 to `size` of neighbour_offsets
  std::array<int32_t, 8> di{}, dj{};
  std::array<ptrdiff_t, 8> step{};
  // Scratch of the flat-zone passes by cell, zeros between uses: each use clears the cells it
  // wrote, so that a pass costs the cells it looks at, not a fresh grid of each (nor, the
  // first time, the pages it never writes).
  ZEROED_BUFFER<uint8_t> flat_state, series_state;
  ZEROED_BUFFER<int32_t> toward, ring;
  ZEROED_BUFFER<uint64_t> once_bits;  // for correction_passes::sort_cells_once
  template <class T>
  void zeros(ZEROED_BUFFER<T>& v) const {
    if (v.size() != static_cast<int64_t>(n)) v.allocate(static_cast<int64_t>(n));
  }

  FloodGrid(TOPOGRAPHIC_CORRECTION& c, int32_t size, const LIST_FORCED_EXCHANGE* pairs)
      : nbx(c.integer_dem.nbx), nby(c.integer_dem.nby) {
    n = nbx > 0 && nby > 0 ? static_cast<size_t>(nbx) * static_cast<size_t>(nby) : 0;
    if (n == 0) return;
    z = c.integer_dem.values.data();
    neighbours = std::clamp(size, 1, 9) - 1;
    for (int32_t e = 0; e < neighbours; ++e) {
      di[static_cast<size_t>(e)] = neighbour_offsets[static_cast<size_t>(e) + 1][0];
      dj[static_cast<size_t>(e)] = neighbour_offsets[static_cast<size_t>(e) + 1][1];
      step[static_cast<size_t>(e)] = di[static_cast<size_t>(e)] + static_cast<ptrdiff_t>(nbx) * dj[static_cast<size_t>(e)];
    }
    // Built from the mask alone, as the depression passes build it, and kept for them.
    namespace kinds = correction_passes::fill_kind;
    mask_kinds = correction_passes::mask_kinds(c, size);
    // A diagonal step leads only into a cell that takes water from its diagonal neighbours. An
    // open cell is near the frame where it takes none itself (an open cell of a negative code of
    // the basin takes none) or one of its diagonal neighbours takes none (the fill passes'
    // near_frame); most are neither. One pass over the kinds gives the three grids.
    kind.resize(n);
    inflow.resize(n);
    near_frame.resize(n);
    for (size_t q = 0; q < n; ++q) {
      const uint8_t k = mask_kinds[q];
      const uint8_t of = (k & kinds::masked)     ? masked_cell
                         : (k & kinds::excluded) ? fixed_cell
                                                 : open_cell;
      const bool takes_inflow = !(k & kinds::no_diagonal_inflow);
      kind[q] = of;
      inflow[q] = takes_inflow ? 1 : 0;
      near_frame[q] = of == open_cell && (!takes_inflow || (k & kinds::near_frame)) ? 1 : 0;
    }
    if (pairs != nullptr) {
      for (int32_t j = 1; j <= nby; ++j) {
        for (int32_t i = 1; i <= nbx; ++i) {
          if (kind[at(i, j)] == open_cell && pairs->mark(i, j) > 0) {
            kind[at(i, j)] = fixed_cell;
            near_frame[at(i, j)] = 0;
          }
        }
      }
    }
  }

  // Whether every open cell takes diagonal inflow, as it does on the correction's mask alone:
  // the flood and the distances are known to give the passes' DEM only then, and the basin's
  // negative codes or its inactive cells that the correction keeps can close one.
  bool open_cells_take_diagonal_inflow() const {
    if (neighbours <= 4) return true;
    for (size_t c = 0; c < n; ++c) {
      if (kind[c] == open_cell && !inflow[c]) return false;
    }
    return true;
  }

  // Entries 0 to 3 of the steps are the edge neighbours, 4 to 7 the diagonal ones.
  static bool diagonal(int32_t e) { return e >= 4; }

  // Whether each neighbour sees the cell as its own neighbour. The flood and the distances walk
  // from a cell to the cells it reaches, while water and the passes go from a cell to the cells
  // in its own neighbourhood; the two agree only when the neighbourhood holds the opposite of
  // each of its offsets (the four edge neighbours, the full 3 x 3 block, or the two cells along
  // x), not for a neighbourhood cut off inside the table.
  bool symmetric() const {
    for (int32_t e = 0; e < neighbours; ++e) {
      bool opposite = false;
      for (int32_t f = 0; f < neighbours && !opposite; ++f) {
        opposite = di[static_cast<size_t>(f)] == -di[static_cast<size_t>(e)] &&
                   dj[static_cast<size_t>(f)] == -dj[static_cast<size_t>(e)];
      }
      if (!opposite) return false;
    }
    return true;
  }

  size_t at(int32_t i, int32_t j) const {
    return static_cast<size_t>(i - 1) + static_cast<size_t>(nbx) * static_cast<size_t>(j - 1);
  }

  // Visits the unmasked neighbours of cell c: all of them (around), or those that water at c
  // may take (out: a diagonal one only when it takes diagonal inflow). Open cells lie inside
  // the border lines, so only the neighbours of fixed cells need the grid's bounds; a masked
  // cell takes no diagonal inflow. (The flood's visits of the cells whose water may take c
  // read its own state bytes: flood_depressions.)
  enum class Steps { around, out };
  template <Steps steps = Steps::around, class Visit>
  void for_each_neighbour(size_t c, Visit visit) const {
    if (kind[c] == open_cell) {
      const bool near = near_frame[c] != 0;
      for (int32_t e = 0; e < neighbours; ++e) {
        const size_t m = c + static_cast<size_t>(step[static_cast<size_t>(e)]);
        if (near && diagonal(e) && (kind[m] == masked_cell || (steps == Steps::out && !inflow[m]))) {
          continue;
        }
        visit(m);
      }
      return;
    }
    const int32_t i = static_cast<int32_t>(c % static_cast<size_t>(nbx)) + 1;
    const int32_t j = static_cast<int32_t>(c / static_cast<size_t>(nbx)) + 1;
    for (int32_t e = 0; e < neighbours; ++e) {
      const int32_t a = i + di[static_cast<size_t>(e)];
      const int32_t b = j + dj[static_cast<size_t>(e)];
      if (a < 1 || b < 1 || a > nbx || b > nby) continue;
      const size_t m = at(a, b);
      if (kind[m] == masked_cell) continue;
      if (diagonal(e) && steps == Steps::out && !inflow[m]) continue;
      visit(m);
    }
  }

  // Whether water at open cell c may take its neighbour by step e.
  bool takes(size_t c, int32_t e) const {
    return !near_frame[c] || !diagonal(e) || inflow[c + static_cast<size_t>(step[static_cast<size_t>(e)])] != 0;
  }

  bool has_lower_neighbour(size_t c) const {
    if (kind[c] == open_cell) {
      int64_t least = z[c];
      if (!near_frame[c]) {
        for (int32_t e = 0; e < neighbours; ++e) least = std::min(least, z[c + static_cast<size_t>(step[static_cast<size_t>(e)])]);
        return least < z[c];
      }
      for (int32_t e = 0; e < neighbours; ++e) {
        if (takes(c, e)) least = std::min(least, z[c + static_cast<size_t>(step[static_cast<size_t>(e)])]);
      }
      return least < z[c];
    }
    bool lower = false;
    for_each_neighbour<Steps::out>(c, [&](size_t m) { lower = lower || z[m] < z[c]; });
    return lower;
  }
};

// A queue of cells by elevation whose popped keys never fall, as in a priority flood (a radix
// heap): an item sits in the bucket of the highest bit in which its key differs from the last
// key popped, and only moves to lower buckets, at most once a bit of the key. Keys are
// unsigned, in the order of the elevations.
template <class Key>
class RisingQueue {
 public:
  struct Item {
    Key key;
    uint32_t cell;
  };

  bool empty() const { return count_ == 0; }
  // A key not below the last one popped.
  void push(Key k, uint32_t cell) {
    buckets_[bucket_of(k)].push_back({k, cell});
    ++count_;
  }
  Item pop() {
    if (buckets_[0].empty()) {
      size_t b = 1;
      while (buckets_[b].empty()) ++b;
      std::vector<Item>& from = buckets_[b];
      Key least = from.front().key;
      for (const Item& it : from) least = std::min(least, it.key);
      last_ = least;
      for (const Item& it : from) buckets_[bucket_of(it.key)].push_back(it);
      from.clear();
    }
    const Item it = buckets_[0].back();
    buckets_[0].pop_back();
    --count_;
    return it;
  }

 private:
  size_t bucket_of(Key k) const {
    return k == last_ ? 0 : static_cast<size_t>(64 - __builtin_clzll(static_cast<uint64_t>(k ^ last_)));
  }
  std::array<std::vector<Item>, 8 * sizeof(Key) + 1> buckets_;
  Key last_ = 0;
  size_t count_ = 0;
};

// The flood's own state of a cell, one byte: what it needs of the cell's kind, and whether it
// has been reached. A masked cell counts as reached from the start, so that the visits skip it
// by the test of a reached cell they make anyway, with no look at its kind.
namespace flood_bit {
inline constexpr uint8_t open = 1, diagonal_inflow = 2, reached = 4;
}

// Storage for n values, each written before it is read, its pages taken at once ahead of the
// writing. Ordinary pages: on the machines measured a large page costs up to four times its
// ordinary pages the first time it is touched (0.4-2.5 ms a megabyte, against 0.6), more than
// the flood saves by it in the misses of the address cache (at 16 M cells, 80-150 ms more to
// take the flood's 80 MB, for up to 35 ms less of the flood). Blocks of 2 MiB and more are
// still aligned on 2 MiB: so laid in the heap, they leave the peak memory of the basin's
// set-up that follows 3.7 bytes a cell lower at 16 M cells than blocks of malloc.
struct FreeStorage {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using WrittenStorage = std::unique_ptr<T[], FreeStorage>;

template <class T>
WrittenStorage<T> storage_for_writing(size_t n) {
  constexpr size_t aligned = size_t{2} << 20;
  const size_t bytes = std::max<size_t>(1, n * sizeof(T));
  const bool large = bytes >= aligned;
  const size_t rounded = large ? (bytes + aligned - 1) / aligned * aligned : bytes;
  void* p = large ? std::aligned_alloc(aligned, rounded) : std::malloc(rounded);
  if (p == nullptr) throw std::bad_alloc();
  take_pages_for_writing(p, rounded);
  return WrittenStorage<T>(static_cast<T*>(p));
}

// The drain levels a priority flood gives the cells, as offsets from the DEM's least value
// (masked cells included): in 32 bits where the DEM's range fits, else in 64. The flood reads
// and writes those offsets, half the bytes of the DEM where they fit, and the same integers.
struct DrainLevels {
  int64_t base = 0;
  size_t n = 0;
  WrittenStorage<uint32_t> narrow;
  WrittenStorage<uint64_t> wide;

  bool empty() const { return n == 0; }
  int64_t operator[](size_t c) const {
    const uint64_t offset = narrow ? narrow[c] : wide[c];
    return static_cast<int64_t>(static_cast<uint64_t>(base) + offset);
  }
  // The cells of `z` (storage order) not at their levels.
  size_t count_off(const int64_t* z) const {
    const auto count = [&](const auto* v) {
      size_t off = 0;
      const auto b = static_cast<uint64_t>(base);
      for (size_t c = 0; c < n; ++c) off += static_cast<uint64_t>(z[c]) - b != v[c];
      return off;
    };
    return narrow ? count(narrow.get()) : count(wide.get());
  }
  bool equals(const int64_t* z) const { return !empty() && count_off(z) == 0; }
};

// Every open cell raised to the lowest level at which water reaching it from a fixed cell could
// leave (Barnes, Lehman and Mulla 2014: cells met at or below the level being flooded go
// through a plain queue). These levels do not depend on the order in which cells of equal
// level leave the queue, nor on when a cell whose level is sure leaves it: each cell is given
// its level once, and every level given is the lowest one. `z` holds the cells' offsets from
// the DEM's least value, which keep its order.
template <class Z>
void flood_depressions(const FloodGrid& g, Z* z) {
  namespace bit = flood_bit;
  const WrittenStorage<uint8_t> state = storage_for_writing<uint8_t>(g.n);
  for (size_t c = 0; c < g.n; ++c) {
    const uint8_t k = g.kind[c];
    state[c] = static_cast<uint8_t>((k == open_cell ? bit::open : 0) | (g.inflow[c] ? bit::diagonal_inflow : 0) |
                                    (k == masked_cell ? bit::reached : 0));
  }
  // From cell c to the unmasked cells whose water may take c: its edge
  // neighbours, and its diagonal ones where c takes diagonal inflow. A masked cell is marked
  // reached, so the visits skip it as they skip every cell reached; open cells lie inside the
  // border lines, so only the neighbours of fixed cells need the grid's bounds.
  const int32_t edges = std::min(g.neighbours, 4);
  const auto each_in = [&](size_t c, auto visit) __attribute__((always_inline)) {
    const uint8_t s = state[c];
    const int32_t count = (s & bit::diagonal_inflow) ? g.neighbours : edges;
    if (s & bit::open) {
      for (int32_t e = 0; e < count; ++e) visit(c + static_cast<size_t>(g.step[static_cast<size_t>(e)]));
      return;
    }
    const int32_t i = static_cast<int32_t>(c % static_cast<size_t>(g.nbx)) + 1;
    const int32_t j = static_cast<int32_t>(c / static_cast<size_t>(g.nbx)) + 1;
    for (int32_t e = 0; e < count; ++e) {
      const int32_t a = i + g.di[static_cast<size_t>(e)];
      const int32_t b = j + g.dj[static_cast<size_t>(e)];
      if (a < 1 || b < 1 || a > g.nbx || b > g.nby) continue;
      visit(g.at(a, b));
    }
  };
  RisingQueue<Z> open;
  std::vector<uint32_t> pit, climb;
  size_t pit_head = 0;
  for (size_t c = 0; c < g.n; ++c) {
    if (g.kind[c] != fixed_cell) continue;
    state[c] |= bit::reached;
    open.push(z[c], static_cast<uint32_t>(c));
  }
  // A cell reached above the level of the cell it is reached from keeps its elevation. It is
  // left at once, on a stack, ahead of the queue, when no cell still to be reached whose water
  // may take it lies lower: each cell it then reaches lies at or above it and keeps its own
  // elevation too (Zhou, Sun and Fu 2016). The stack walks up the slopes cell by cell, where
  // the queue would give them in the order of their levels all over the grid.
  const auto keeps_level = [&](size_t m) __attribute__((always_inline)) {
    bool lower = false;
    const Z zm = z[m];
    each_in(m, [&](size_t k) __attribute__((always_inline)) { lower |= !(state[k] & bit::reached) && z[k] < zm; });
    if (lower) {
      open.push(zm, static_cast<uint32_t>(m));
    } else {
      climb.push_back(static_cast<uint32_t>(m));
    }
  };
  for (;;) {
    if (!climb.empty()) {
      // Every cell still to be reached from it lies at or above it.
      const size_t c = climb.back();
      climb.pop_back();
      each_in(c, [&](size_t m) __attribute__((always_inline)) {
        if (state[m] & bit::reached) return;
        state[m] |= bit::reached;
        keeps_level(m);
      });
      continue;
    }
    size_t c;
    Z level;
    if (pit_head < pit.size()) {
      c = pit[pit_head++];
      if (pit_head == pit.size()) {
        pit.clear();
        pit_head = 0;
      }
      level = z[c];
    } else if (!open.empty()) {
      // A cell's value never changes once it is reached: its key is its level.
      const auto item = open.pop();
      c = item.cell;
      level = item.key;
    } else {
      break;
    }
    // From c to the cells whose water may take c.
    each_in(c, [&](size_t m) __attribute__((always_inline)) {
      if (state[m] & bit::reached) return;
      state[m] |= bit::reached;
      if (z[m] <= level) {
        z[m] = level;
        pit.push_back(static_cast<uint32_t>(m));
      } else {
        keeps_level(m);
      }
    });
  }
}

// The drain levels of the grid's DEM, which it leaves as it is.
DrainLevels drain_levels(const FloodGrid& g) {
  DrainLevels levels;
  if (g.n == 0) return levels;
  const auto [least, most] = std::minmax_element(g.z, g.z + g.n);
  levels.base = *least;
  levels.n = g.n;
  const auto b = static_cast<uint64_t>(levels.base);
  const auto flood = [&](auto& offsets) {
    using Z = typename std::remove_reference_t<decltype(offsets)>::element_type;
    offsets = storage_for_writing<Z>(g.n);
    for (size_t c = 0; c < g.n; ++c) offsets[c] = static_cast<Z>(static_cast<uint64_t>(g.z[c]) - b);
    flood_depressions(g, offsets.get());
  };
  if (static_cast<uint64_t>(*most) - b <= std::numeric_limits<uint32_t>::max()) {
    flood(levels.narrow);
  } else {
    flood(levels.wide);
  }
  return levels;
}

// Cells that may lack a lower neighbour (storage indices, repeats allowed), where known.
struct MayLack {
  bool known = false;
  std::vector<uint32_t> cells;
};

// One raising series of the flat-zone pass: pass after pass, every open cell without a lower
// neighbour that has a neighbour level with it in the series' snapshot (the DEM as the series
// began) is raised by `increment`, until a pass raises none or as many cells as the pass before.
// Played pass by pass on the cells whose outcome can change, in the scan order of the passes (i
// outer, j inner), so that a cell sees the values the passes would show it. A cell's outcome
// depends on its value and its neighbours' only, so a cell is looked at again only when one of
// them changed since it was last looked at. `around` holds every open cell without a lower
// neighbour, and may hold others; the cells raised are added to it.
void play_raising_series(FloodGrid& g, int64_t increment, std::vector<uint32_t>& around) {
  constexpr uint8_t raised_here = 1, queued = 2, queued_next = 4;
  ZEROED_BUFFER<uint8_t>& state = g.series_state;
  g.zeros(state);
  // Every cell given a state is queued for a next pass first.
  std::vector<uint32_t> touched;
  const auto nby = static_cast<size_t>(g.nby);
  const auto nbx = static_cast<size_t>(g.nbx);
  const auto key_of = [&](size_t c) { return (c % nbx) * nby + c / nbx; };
  const auto cell_of = [&](uint64_t k) { return (k % nby) * nbx + k / nby; };
  std::unordered_map<uint32_t, int64_t> lifted;  // raises of this series, to find the snapshot
  const auto snapshot = [&](size_t c) {
    return (state[c] & raised_here) ? g.z[c] - lifted[static_cast<uint32_t>(c)] : g.z[c];
  };
  std::vector<uint64_t> next;
  for (const uint32_t c : around) {
    if (g.kind[c] == open_cell && !g.has_lower_neighbour(c) && !(state[c] & queued_next)) {
      state[c] |= queued_next;
      touched.push_back(c);
      next.push_back(key_of(c));
    }
  }
  std::priority_queue<uint64_t, std::vector<uint64_t>, std::greater<>> pass;
  int64_t previous = 1;
  while (!next.empty()) {
    for (const uint64_t k : next) {
      const size_t c = cell_of(k);
      state[c] = static_cast<uint8_t>((state[c] & ~queued_next) | queued);
    }
    pass = decltype(pass)(std::greater<>(), std::move(next));
    next = {};
    int64_t raised = 0;
    while (!pass.empty()) {
      const uint64_t k = pass.top();
      pass.pop();
      const size_t c = cell_of(k);
      state[c] = static_cast<uint8_t>(state[c] & ~queued);
      const int64_t zc = g.z[c];
      const int64_t sc = snapshot(c);
      int32_t equal = 1;
      bool drains = false;
      for (int32_t e = 0; e < g.neighbours && !drains; ++e) {
        const size_t m = c + static_cast<size_t>(g.step[static_cast<size_t>(e)]);
        if (g.kind[m] == masked_cell) continue;
        // A way down only along a step water may take; level ground all around.
        if (g.z[m] < zc && g.takes(c, e)) drains = true;
        else if (snapshot(m) == sc) ++equal;
      }
      if (drains || equal < 2) continue;
      g.z[c] += increment;
      lifted[static_cast<uint32_t>(c)] += increment;
      if (!(state[c] & raised_here)) around.push_back(static_cast<uint32_t>(c));
      state[c] |= raised_here;
      ++raised;
      const auto look_again = [&](size_t m) {
        if (g.kind[m] != open_cell) return;
        if (!(state[m] & queued_next)) {
          state[m] |= queued_next;
          touched.push_back(static_cast<uint32_t>(m));
          next.push_back(key_of(m));
        }
        const uint64_t km = key_of(m);
        if (km > k && !(state[m] & queued)) {
          state[m] |= queued;
          pass.push(km);
        }
      };
      look_again(c);
      g.for_each_neighbour(c, look_again);
    }
    if (raised == 0 || raised == previous) break;
    previous = raised;
  }
  for (const uint32_t c : touched) state[c] = 0;
}

// The flat-zone pass on a DEM whose depressions are filled, giving what its zone scan and its
// two raising series give, without a sweep of the whole grid per step of the longest flat:
// - a flat (open cells without a lower neighbour, joined at one level) is raised by 2 for each
//   step of its distance to the cells at its level that drain or are fixed, the first series;
// - its cells below higher ground then get 2 (D - r), r being the ring (1 on the contour) and D
//   the deepest ring of the flat;
// - the second series raises by 1, played pass by pass.
// The first series is given by its distances, in time linear in the flats, only where every
// flat has a cell that drains, no raised cell comes level with higher ground around it and every
// other cell keeps a lower neighbour throughout; otherwise it is played pass by pass as the
// second, on the cells it raises and those around them. Returns whether the distances gave it.
// `may` gives the cells that may lack a lower neighbour where it knows them, and is left with
// those of the DEM the pass leaves.
bool slope_flats_as_the_passes(FloodGrid& g, MayLack& may) {
  constexpr uint8_t flat = 1;
  ZEROED_BUFFER<uint8_t>& state = g.flat_state;
  g.zeros(state);
  std::vector<uint32_t> flats;
  const auto look_at = [&](size_t c) {
    if (g.kind[c] != open_cell || (state[c] & flat) || g.has_lower_neighbour(c)) return;
    state[c] = flat;
    flats.push_back(static_cast<uint32_t>(c));
  };
  if (may.known) {
    for (const uint32_t c : may.cells) look_at(c);
  } else {
    for (size_t c = 0; c < g.n; ++c) look_at(c);
  }
  may.known = true;
  may.cells.clear();
  if (flats.empty()) return true;
  // toward: steps to a cell at the flat's level that drains or is fixed; ring: steps from the
  // higher ground, then the steps from the deepest ring plus one. Adjacent flat cells lie at one
  // level, so each flat is a group of flat cells joined as neighbours, taken one at a time.
  bool distances = true;
  ZEROED_BUFFER<int32_t>& toward = g.toward;
  ZEROED_BUFFER<int32_t>& ring = g.ring;
  g.zeros(toward);
  g.zeros(ring);
  {
    constexpr uint8_t grouped = 16;
    std::vector<uint32_t> group, outlets, front;
    for (const size_t first : flats) {
      if (state[first] != flat) continue;
      group.assign(1, static_cast<uint32_t>(first));
      state[first] |= grouped;
      outlets.clear();
      front.clear();
      for (size_t head = 0; head < group.size(); ++head) {
        const size_t c = group[head];
        bool higher = false, outlet = false;
        // Higher ground around the cell, whatever the direction; a way out only along a step
        // its water may take.
        g.for_each_neighbour(c, [&](size_t m) {
          if (g.z[m] > g.z[c]) higher = true;
          if ((state[m] & flat) && !(state[m] & grouped)) {
            state[m] |= grouped;
            group.push_back(static_cast<uint32_t>(m));
          }
        });
        g.for_each_neighbour<FloodGrid::Steps::out>(c, [&](size_t m) {
          if (!(state[m] & flat)) outlet = outlet || g.z[m] == g.z[c];
        });
        if (higher) {
          ring[c] = 1;
          front.push_back(static_cast<uint32_t>(c));
        }
        if (outlet) {
          toward[c] = 1;
          outlets.push_back(static_cast<uint32_t>(c));
        }
      }
      // A flat without a cell that drains is raised as the passes raise it.
      if (outlets.empty()) distances = false;
      for (size_t head = 0; head < outlets.size(); ++head) {
        const size_t c = outlets[head];
        g.for_each_neighbour(c, [&](size_t m) {
          if (!(state[m] & flat) || toward[m] != 0) return;
          toward[m] = toward[c] + 1;
          outlets.push_back(static_cast<uint32_t>(m));
        });
      }
      int32_t deepest = 0;
      for (size_t head = 0; head < front.size(); ++head) {
        const size_t c = front[head];
        deepest = std::max(deepest, ring[c]);
        g.for_each_neighbour(c, [&](size_t m) {
          if (!(state[m] & flat) || ring[m] != 0) return;
          ring[m] = ring[c] + 1;
          front.push_back(static_cast<uint32_t>(m));
        });
      }
      for (const uint32_t c : front) ring[c] = deepest - ring[c] + 1;
    }
    for (const uint32_t c : flats) state[c] = static_cast<uint8_t>(state[c] & ~grouped);
  }
  // The first series as distances holds only if no cell meets a lower neighbour it would not
  // have met on the flat, and every cell off the flats keeps one.
  // Open cells have all their neighbours in the grid, and those their water may take unmasked.
  // Only the flats and the cells next to them can change; `around` holds them.
  constexpr uint8_t listed = 32;
  std::vector<uint32_t> around = flats;
  const auto list = [&](size_t m) {
    if (g.kind[m] != open_cell || (state[m] & (flat | listed))) return;
    state[m] |= listed;
    around.push_back(static_cast<uint32_t>(m));
  };
  for (const uint32_t c : flats) g.for_each_neighbour(c, list);
  for (size_t k = 0; k < around.size() && distances; ++k) {
    const size_t c = around[k];
    if (g.kind[c] != open_cell) continue;
    const int64_t zc = g.z[c];
    if (state[c] & flat) {
      const int64_t top = zc + 2 * static_cast<int64_t>(toward[c]);
      for (int32_t e = 0; e < g.neighbours && distances; ++e) {
        if (!g.takes(c, e)) continue;
        const int64_t zm = g.z[c + static_cast<size_t>(g.step[static_cast<size_t>(e)])];
        distances = !(zm > zc && zm <= top);
      }
    } else {
      bool lower = false;
      for (int32_t e = 0; e < g.neighbours && !lower; ++e) {
        if (!g.takes(c, e)) continue;
        const size_t m = c + static_cast<size_t>(g.step[static_cast<size_t>(e)]);
        const int64_t highest = g.z[m] + ((state[m] & flat) ? 2 * static_cast<int64_t>(toward[m]) : 0);
        lower = highest < zc;
      }
      distances = lower;
    }
  }
  const size_t before_series = around.size();
  if (distances) {
    for (const uint32_t c : flats) g.z[c] += 2 * static_cast<int64_t>(toward[c]);
  } else {
    play_raising_series(g, 2, around);
  }
  for (const uint32_t c : flats) {
    if (ring[c] > 0) g.z[c] += 2 * static_cast<int64_t>(ring[c] - 1);
  }
  for (const uint32_t c : flats) toward[c] = ring[c] = 0;
  // Cells raised in the first series off the flats, and the cells next to them, join those
  // that may lack a lower neighbour.
  const size_t first_series = around.size();
  for (size_t k = before_series; k < first_series; ++k) {
    if (!(state[around[k]] & flat)) g.for_each_neighbour(around[k], list);
  }
  // Every cell given a state is listed.
  for (const uint32_t c : around) state[c] = 0;
  const size_t second_series = around.size();
  play_raising_series(g, 1, around);
  // What may lack a lower neighbour now: the cells listed and those next to a cell raised by
  // the second series.
  const size_t raised_late = around.size();
  for (size_t k = second_series; k < raised_late; ++k) {
    g.for_each_neighbour(around[k], [&](size_t m) { around.push_back(static_cast<uint32_t>(m)); });
  }
  may.cells.swap(around);
  return distances;
}

bool every_open_cell_drains(const FloodGrid& g, const MayLack& may) {
  const auto lacks = [&](size_t c) { return g.kind[c] == open_cell && !g.has_lower_neighbour(c); };
  if (may.known) return std::none_of(may.cells.begin(), may.cells.end(), lacks);
  for (size_t c = 0; c < g.n; ++c) {
    if (lacks(c)) return false;
  }
  return true;
}

// Where a fill series begins: its first pass need look only at the open cells without a lower
// neighbour, where they are few enough.
void note_candidates(const FloodGrid& g, correction_passes::PitMemory& memory, const MayLack& may = {}) {
  if (may.known && may.cells.size() <= correction_passes::PitMemory::most_candidates(g.n)) {
    memory.candidates = may.cells;
    correction_passes::sort_cells_once(memory.candidates, g.n, memory.candidate_bits);
    memory.candidates_known = true;
    return;
  }
  memory.candidates.clear();
  memory.candidates_known = true;
  for (size_t c = 0; c < g.n && memory.candidates_known; ++c) {
    if (g.kind[c] == open_cell && !g.has_lower_neighbour(c)) {
      memory.candidates.push_back(static_cast<uint32_t>(c));
      memory.candidates_known = memory.candidates.size() <= correction_passes::PitMemory::most_candidates(g.n);
    }
  }
  if (!memory.candidates_known) memory.candidates = {};
}

// The flat-zone pass, by its distances and played series where `grid` is given (the loop's
// shortcuts hold), else by the pass itself. The pass ends by lifting max_elevation to the
// highest valid cell. With `changed`, the cells changed since the DEM's highest cell was last
// found by a look at every cell (each other valid cell lies at or below max_elevation since),
// the highest cell that can lie above max_elevation is one of those or one of the cells the
// pass changes, which `may` holds: those alone are looked at.
void flat_zone_pass(TOPOGRAPHIC_CORRECTION& t, bool talk, const LIST_FORCED_EXCHANGE* pairs, FloodGrid* grid,
                    MayLack& may, const std::vector<uint32_t>* changed = nullptr) {
  if (grid == nullptr) {
    t.correct_flat_zones(talk, t.neighbourhood_size, pairs);
    return;
  }
  const bool distances = slope_flats_as_the_passes(*grid, may);
  ++(distances ? correction_passes::flat_pass_tally().by_distances : correction_passes::flat_pass_tally().series_by_series);
  // Once, in the storage order, for the looks at them that follow.
  correction_passes::sort_cells_once(may.cells, grid->n, grid->once_bits);
  if (changed == nullptr) {
    note_raised_maximum(t, talk);
    return;
  }
  int64_t highest = std::numeric_limits<int64_t>::min();
  for (const std::vector<uint32_t>* cells : {changed, static_cast<const std::vector<uint32_t>*>(&may.cells)}) {
    for (const uint32_t c : *cells) {
      if (grid->kind[c] != masked_cell) highest = std::max(highest, grid->z[c]);
    }
  }
  note_raised_maximum(t, talk, highest);
}

// A fill series' memory dropped when the DEM changed under it, but for the cells' kinds, which
// come from the mask alone, and its grids by cell: the clock of the changes goes on, so that
// every change they hold is older than the pits grown from now on, and the zones' scratch
// holds zeros.
void forget_but_kinds(correction_passes::PitMemory& memory) {
  correction_passes::PitMemory kept;
  kept.kind = std::move(memory.kind);
  kept.kind_size = memory.kind_size;
  kept.processed = std::move(memory.processed);
  kept.marked_cells = std::move(memory.marked_cells);
  kept.marked_known = memory.marked_known;
  kept.changed = std::move(memory.changed);
  kept.block_changed = std::move(memory.block_changed);
  kept.clock = memory.clock;
  kept.candidate_bits = std::move(memory.candidate_bits);
  // Unlike any level the correction gives, so that the first pass drops the pits it knows.
  kept.max_elevation = std::numeric_limits<int64_t>::min();
  memory = std::move(kept);
}

// The correction loop as its passes run it, from a state the loop has reached: `previous` and
// `current` are the counts of its fill series, `cycle` the cycle it is in.
// With `memory`, each fill series remembers its pits from one pass to the next (the memory of
// the series before is dropped: the flat-zone pass changed the DEM since).
// With `changed` too, the cells changed since the DEM's highest cell was last found by a look
// at every cell: a fill series of treatment 0 without forced pairs lists the cells it raises
// (a fill pass with a memory notes each), the flat-zone pass those it changes, and the
// highest cell is found among them.
void continue_by_passes(TOPOGRAPHIC_CORRECTION& t, int32_t& treatment, bool talk,
                        const LIST_FORCED_EXCHANGE* pairs, int32_t previous, int32_t current,
                        int32_t cycle, correction_passes::PitMemory* memory, FloodGrid* grid = nullptr,
                        MayLack may = {}, std::vector<uint32_t>* changed = nullptr) {
  for (;; ++cycle) {
    if (grid != nullptr && memory != nullptr && treatment == 0) note_candidates(*grid, *memory, may);
    const bool listed = changed != nullptr && memory != nullptr && treatment == 0 && pairs == nullptr;
    while (previous != current) {
      previous = current;
      current = correction_passes::fill_pass(t, treatment, talk, t.neighbourhood_size, pairs, memory);
      if (listed) changed->insert(changed->end(), memory->raised.begin(), memory->raised.end());
    }
    may = {};
    if (memory != nullptr) {
      may.known = memory->candidates_known;
      may.cells.swap(memory->candidates);
      forget_but_kinds(*memory);
    }
    treatment = 0;
    previous = current + 1;
    ++correction_passes::flat_pass_tally().later_cycles;
    flat_zone_pass(t, talk, pairs, grid, may, listed ? changed : nullptr);
    if (changed != nullptr) changed->clear();
    if (changed != nullptr && !listed) changed = nullptr;
    if (current <= 0) return;
    if (cycle >= max_depression_filling_cycles) {
      write_list() << "WARNING: depressions still treated after " << max_depression_filling_cycles
                   << " correction cycles; the DEM is used as it is";
      return;
    }
  }
}

}  // namespace

correction_passes::FlatPassTally& correction_passes::flat_pass_tally() {
  static FlatPassTally tally;
  return tally;
}

void iterate_by_passes(TOPOGRAPHIC_CORRECTION& c, int32_t& treatment, bool verbose,
                       const LIST_FORCED_EXCHANGE* forced_exchanges) {
  continue_by_passes(c, treatment, verbose, forced_exchanges, 2, 1, 1, nullptr);
}

void TOPOGRAPHIC_CORRECTION::iterate_depression_filling(int32_t& treatment,
                                                        std::optional<bool> verbose,
                                                        const LIST_FORCED_EXCHANGE* forced_exchanges) {
  const bool talk = verbose.value_or(false);
  // Refused before the shortcuts, which may end the loop before any pass has seen the size.
  if (neighbourhood_size > 9) {
    stop("Neighbourhood of the DEM correction above 9 cells: " + std::to_string(neighbourhood_size));
  }
  FloodGrid grid(*this, neighbourhood_size, forced_exchanges);
  // With verbose every pass runs, so that the console holds each line of each pass.
  const bool shortcuts = !talk && forced_exchanges == nullptr && grid.n > 0 && grid.neighbours > 0 &&
                         grid.symmetric() && grid.open_cells_take_diagonal_inflow();
  // A fill pass raises cells, never above the level at which each can drain out, and a pass on
  // a DEM at those levels changes nothing. Once plain filling has reached them, the rest of
  // the fill series is known to leave the DEM as it is.
  DrainLevels drained;
  if (shortcuts && treatment == 0) drained = drain_levels(grid);
  correction_passes::PitMemory memory;
  // The cells not at their drain levels, counted once, then as the passes raise them: a cell a
  // pass raises lay below its level and never passes it. The DEM is compared whole once the
  // count is down to none.
  size_t below = 0;
  if (!drained.empty()) below = drained.count_off(grid.z);
  const auto count_raised = [&] {
    if (drained.empty() || below == 0) return;
    std::vector<uint32_t>& raised = memory.raised;
    std::sort(raised.begin(), raised.end());
    raised.erase(std::unique(raised.begin(), raised.end()), raised.end());
    for (const uint32_t c : raised) {
      if (grid.z[c] == drained[c] && below > 0) --below;
    }
  };
  const auto at_drain_levels = [&] {
    return below == 0 && drained.equals(grid.z);
  };
  // The first fill series, as the loop runs it; `current` is unknown where it was cut short.
  int32_t previous = 2;
  int32_t current = 1;
  bool cut_short = false;
  if (shortcuts) {
    memory.kind = std::move(grid.mask_kinds);
    memory.kind_size = neighbourhood_size;
    memory.marked_known = true;  // none marked
  }
  grid.mask_kinds = {};
  if (shortcuts && treatment == 0) note_candidates(grid, memory);
  while (previous != current) {
    if (at_drain_levels()) {
      cut_short = true;
      ++correction_passes::flat_pass_tally().cut_short;
      break;
    }
    previous = current;
    current = correction_passes::fill_pass(*this, treatment, talk, neighbourhood_size,
                                           forced_exchanges, &memory);
    count_raised();
  }
  treatment = 0;
  if (!shortcuts) {
    // Forced pairs, a neighbourhood of the cell alone or without the opposite of one of its
    // offsets go through the passes.
    correct_flat_zones(talk, neighbourhood_size, forced_exchanges);
    if (current <= 0) return;
    memory = {};
    continue_by_passes(*this, treatment, talk, forced_exchanges, current + 1, current, 2, &memory);
    return;
  }
  // The flat-zone pass of the first cycle, on the DEM as the fill series leaves it.
  const int64_t filled_maximum = max_elevation;
  MayLack may;
  may.known = memory.candidates_known;
  may.cells = memory.candidates;
  flat_zone_pass(*this, talk, nullptr, &grid, may);
  // Where every cell that may be raised now drains, the next fill passes find nothing and the
  // flat-zone pass after them changes nothing: the loop ends here.
  if (every_open_cell_drains(grid, may)) return;
  if (cut_short) {
    // The series' count decides what follows: that of one more pass, which changes nothing, on
    // the DEM as the series left it. The flat-zone pass changed cells of `may` only.
    std::vector<std::pair<uint32_t, int64_t>> sloped;
    for (const uint32_t c : may.cells) {
      if (grid.z[c] == drained[c]) continue;
      sloped.emplace_back(c, grid.z[c]);
      grid.z[c] = drained[c];
    }
    const int64_t sloped_maximum = max_elevation;
    max_elevation = filled_maximum;
    current = correction_passes::fill_pass(*this, 0, talk, neighbourhood_size, nullptr, &memory);
    for (const auto& [c, v] : sloped) grid.z[c] = v;
    max_elevation = sloped_maximum;
  }
  drained = {};
  if (current <= 0) return;
  // The flat-zone pass above found the highest cell by a look at every cell; the pass that
  // counted since may have raised cells (the cells it lists), not the cells it set back.
  std::vector<uint32_t> changed;
  if (cut_short) changed = memory.raised;
  forget_but_kinds(memory);
  continue_by_passes(*this, treatment, talk, forced_exchanges, current + 1, current, 2, &memory, &grid,
                     std::move(may), &changed);
}

}  // namespace nolt
