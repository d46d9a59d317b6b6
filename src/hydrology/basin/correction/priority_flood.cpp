// The correction loop: the first series breaches when asked to, then every depression is filled
// to its spill level by one priority flood and every flat is given a slope by two
// breadth-first distances, so that the whole correction costs O(n log n) on n cells, whatever
// the number and size of the depressions and flats.
//
// Cells are walked in the storage order of the integer DEM (i fastest), at index
// c = (i - 1) + nbx (j - 1).

#include <algorithm>
#include <limits>
#include <queue>
#include <vector>

#include "core/console/console.hpp"
#include "core/variant/library_variant.hpp"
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
  int32_t neighbours = 0;  // entries 2 to `size` of neighbour_offsets
  std::array<int32_t, 8> di{}, dj{};
  std::array<ptrdiff_t, 8> step{};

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
    kind.assign(n, open_cell);
    for (int32_t j = 1; j <= nby; ++j) {
      for (int32_t i = 1; i <= nbx; ++i) {
        if (c.masked(i, j)) kind[at(i, j)] = masked_cell;
      }
    }
    // Built from the mask alone, as the depression passes build it.
    for (int32_t j = 1; j <= nby; ++j) {
      for (int32_t i = 1; i <= nbx; ++i) {
        uint8_t& k = kind[at(i, j)];
        if (k == masked_cell) continue;
        bool fixed = i == 1 || j == 1 || i == nbx || j == nby;
        for (int32_t e = 0; e < neighbours && !fixed; ++e) {
          fixed = kind[at(i, j) + static_cast<size_t>(step[static_cast<size_t>(e)])] == masked_cell;
        }
        if (!fixed && pairs != nullptr && pairs->mark(i, j) > 0) fixed = true;
        if (fixed) k = fixed_cell;
      }
    }
  }

  size_t at(int32_t i, int32_t j) const {
    return static_cast<size_t>(i - 1) + static_cast<size_t>(nbx) * static_cast<size_t>(j - 1);
  }

  // Visits the unmasked neighbours of cell c. Open cells lie inside the border lines, so only
  // the neighbours of fixed cells need the grid's bounds.
  template <class Visit>
  void for_each_neighbour(size_t c, Visit visit) const {
    if (kind[c] == open_cell) {
      for (int32_t e = 0; e < neighbours; ++e) {
        const size_t m = c + static_cast<size_t>(step[static_cast<size_t>(e)]);
        if (kind[m] != masked_cell) visit(m);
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
      if (kind[m] != masked_cell) visit(m);
    }
  }

  bool has_lower_neighbour(size_t c) const {
    bool lower = false;
    for_each_neighbour(c, [&](size_t m) { lower = lower || z[m] < z[c]; });
    return lower;
  }
};

// Every open cell raised to the lowest level at which water reaching it from a fixed cell could
// leave (Barnes, Lehman and Mulla 2014: cells met at or below the level being flooded go
// through a plain queue). Returns the count of raised cells.
int64_t flood_depressions(FloodGrid& g) {
  std::vector<uint8_t> done(g.n, 0);
  using Item = std::pair<int64_t, uint32_t>;
  std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
  std::vector<uint32_t> pit;
  size_t pit_head = 0;
  {
    std::vector<Item> seeds;
    for (size_t c = 0; c < g.n; ++c) {
      if (g.kind[c] != fixed_cell) continue;
      done[c] = 1;
      seeds.push_back({g.z[c], static_cast<uint32_t>(c)});
    }
    open = decltype(open)(std::greater<>(), std::move(seeds));
  }
  int64_t raised = 0;
  while (pit_head < pit.size() || !open.empty()) {
    size_t c;
    if (pit_head < pit.size()) {
      c = pit[pit_head++];
      if (pit_head == pit.size()) {
        pit.clear();
        pit_head = 0;
      }
    } else {
      c = open.top().second;
      open.pop();
    }
    const int64_t level = g.z[c];
    g.for_each_neighbour(c, [&](size_t m) {
      if (done[m]) return;
      done[m] = 1;
      if (g.z[m] <= level) {
        if (g.z[m] < level) {
          g.z[m] = level;
          ++raised;
        }
        pit.push_back(static_cast<uint32_t>(m));
      } else {
        open.push({g.z[m], static_cast<uint32_t>(m)});
      }
    });
  }
  return raised;
}

// Flats: open cells without a lower neighbour. Each group of them at one level is raised by
// 2 units per step of its distance to the cells it drains to, plus its distance below its
// highest cell in steps away from the higher ground around it (Barnes, Lehman and Mulla 2014),
// so that every cell of the group gets a lower neighbour and no cell of it falls below its
// level. Returns the count of raised cells.
int64_t slope_flats(FloodGrid& g) {
  constexpr uint8_t flat = 1, seen = 2;
  std::vector<uint8_t> state(g.n, 0);
  int64_t flats = 0;
  for (size_t c = 0; c < g.n; ++c) {
    if (g.kind[c] != open_cell || g.has_lower_neighbour(c)) continue;
    state[c] = flat;
    ++flats;
  }
  if (flats == 0) return 0;
  // away: steps from the higher ground, then the whole increment; toward: steps to the outlet.
  std::vector<int32_t> away(g.n, 0), toward(g.n, 0);
  std::vector<uint32_t> group, high, low;
  const auto walk = [&](std::vector<uint32_t>& front, std::vector<int32_t>& distance) {
    int32_t largest = 0;
    for (size_t head = 0; head < front.size(); ++head) {
      const size_t c = front[head];
      largest = std::max(largest, distance[c]);
      g.for_each_neighbour(c, [&](size_t m) {
        if (state[m] != (flat | seen) || distance[m] != 0 || g.z[m] != g.z[c]) return;
        distance[m] = distance[c] + 1;
        front.push_back(static_cast<uint32_t>(m));
      });
    }
    return largest;
  };
  for (size_t first = 0; first < g.n; ++first) {
    if (state[first] != flat) continue;
    const int64_t level = g.z[first];
    group.assign(1, static_cast<uint32_t>(first));
    state[first] |= seen;
    high.clear();
    low.clear();
    for (size_t head = 0; head < group.size(); ++head) {
      const size_t c = group[head];
      bool higher = false, outlet = false;
      g.for_each_neighbour(c, [&](size_t m) {
        if (g.z[m] > level) {
          higher = true;
        } else if (g.z[m] == level && state[m] == 0) {
          outlet = true;  // drains lower, or is fixed
        } else if (state[m] == flat && g.z[m] == level) {
          state[m] |= seen;
          group.push_back(static_cast<uint32_t>(m));
        }
      });
      if (higher) {
        away[c] = 1;
        high.push_back(static_cast<uint32_t>(c));
      }
      if (outlet) {
        toward[c] = 1;
        low.push_back(static_cast<uint32_t>(c));
      }
    }
    const int32_t highest = walk(high, away);
    walk(low, toward);
    for (const uint32_t c : group) {
      const int32_t from_higher = away[c] > 0 ? highest - away[c] : 0;
      away[c] = 2 * toward[c] + from_higher;
    }
  }
  int64_t raised = 0;
  for (size_t c = 0; c < g.n; ++c) {
    if (!(state[c] & flat) || away[c] == 0) continue;
    g.z[c] += away[c];
    ++raised;
  }
  return raised;
}

bool every_open_cell_drains(const FloodGrid& g) {
  for (size_t c = 0; c < g.n; ++c) {
    if (g.kind[c] == open_cell && !g.has_lower_neighbour(c)) return false;
  }
  return true;
}

}  // namespace

void TOPOGRAPHIC_CORRECTION::iterate_depression_filling(int32_t& treatment,
                                                        std::optional<bool> verbose,
                                                        const LIST_FORCED_EXCHANGE* forced_exchanges) {
  const bool talk = verbose.value_or(false);
  if (treatment != 0) {
    // Breaching cuts the rim of each depression found in the first series only.
    int32_t previous = 2;
    int32_t current = 1;
    while (previous != current) {
      previous = current;
      current = fill_depressions(treatment, talk, neighbourhood_size, forced_exchanges);
    }
    treatment = 0;
  }
  // A pair outside the grid stops here, before the flood.
  if (forced_exchanges != nullptr) impose_forced_pairs(*this, *forced_exchanges);
  FloodGrid grid(*this, neighbourhood_size, forced_exchanges);
  if (grid.n == 0 || grid.neighbours == 0) return;
  for (int32_t cycle = 1;; ++cycle) {
    const int64_t filled = flood_depressions(grid);
    const int64_t sloped = slope_flats(grid);
    const int32_t reimposed = forced_exchanges ? impose_forced_pairs(*this, *forced_exchanges) : 0;
    if (talk) {
      write_list() << "Correction cycle " << cycle << ": "
                   << static_cast<int32_t>(std::min<int64_t>(filled, INT32_MAX))
                   << " cells filled, "
                   << static_cast<int32_t>(std::min<int64_t>(sloped, INT32_MAX))
                   << " flat cells sloped";
    }
    if (reimposed == 0 && every_open_cell_drains(grid)) break;
    if (cycle >= max_depression_filling_cycles) {
      write_list() << "WARNING: depressions still treated after " << max_depression_filling_cycles
                   << " correction cycles; the DEM is used as it is";
      break;
    }
  }
  note_raised_maximum(*this, talk);
}

}  // namespace nolt
