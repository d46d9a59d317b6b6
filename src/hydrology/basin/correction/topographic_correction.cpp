#include "hydrology/basin/correction/topographic_correction.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/progress_bar.hpp"
#include "core/console/stop.hpp"
#include "core/containers/zeroed_buffer.hpp"
#include "core/text/text.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/basin/correction/correction_frame.hpp"
#include "hydrology/basin/exchanges/forced_exchanges.hpp"

namespace nolt {

using correction_passes::CorrectionFrame;
using correction_passes::ScanProgress;
using correction_passes::SearchWindow;

// Raises the upstream cell of every pair that is not above its receiving cell to one unit
// above it; returns how many were raised.
int32_t impose_forced_pairs(TOPOGRAPHIC_CORRECTION& c, const LIST_FORCED_EXCHANGE& pairs) {
  int32_t raised = 0;
  const auto inside = [&](const std::array<int32_t, 2>& cell) {
    return cell[0] >= 1 && cell[1] >= 1 && cell[0] <= c.integer_dem.nbx &&
           cell[1] <= c.integer_dem.nby;
  };
  for (int32_t k = 1; k <= pairs.count; ++k) {
    const FORCED_EXCHANGE& p = pairs.pairs(k);
    if (!inside(p.first_cell) || !inside(p.second_cell)) {
      stop("Forced exchange " + std::to_string(k) + " outside the DEM grid");
    }
    int64_t& up = c.z(p.first_cell[0], p.first_cell[1]);
    const int64_t down = c.z(p.second_cell[0], p.second_cell[1]);
    if (up <= down) {
      up = down + 1;
      ++raised;
    }
  }
  return raised;
}

// ---- depression filling ----------------------------------------------------------------------

int32_t TOPOGRAPHIC_CORRECTION::fill_depressions(const int32_t& treatment, const bool& verbose,
                                                 std::optional<int32_t> size,
                                                 const LIST_FORCED_EXCHANGE* forced_exchanges) {
  return correction_passes::fill_pass(*this, treatment, verbose, size.value_or(9), forced_exchanges,
                                      nullptr);
}

std::vector<uint8_t> correction_passes::mask_kinds(const TOPOGRAPHIC_CORRECTION& t, int32_t used) {
  const int32_t nbx = t.integer_dem.nbx;
  const int32_t nby = t.integer_dem.nby;
  const size_t cells = nbx > 0 && nby > 0 ? static_cast<size_t>(nbx) * static_cast<size_t>(nby) : 0;
  using namespace fill_kind;
  const auto at = [nbx](int32_t i, int32_t j) {
    return static_cast<size_t>(i - 1) + static_cast<size_t>(nbx) * static_cast<size_t>(j - 1);
  };
  std::vector<uint8_t> kind(cells, 0);
  const auto is_masked_cell = [&kind, &at](int32_t i, int32_t j) { return (kind[at(i, j)] & masked) != 0; };
  for (int32_t j = 1; j <= nby; ++j) {
    for (int32_t i = 1; i <= nbx; ++i) {
      if (t.masked(i, j)) kind[at(i, j)] = masked;
    }
  }
  // Without the basin's mask, a cell off the border lines that is not masked and has no masked
  // edge neighbour is neither excluded nor closed to diagonal inflow: its kind stays 0.
  const bool by_mask_alone = !t.basin_mask.is_allocated();
  for (int32_t j = 1; j <= nby; ++j) {
    for (int32_t i = 1; i <= nbx; ++i) {
      const size_t c = at(i, j);
      const bool on_lines = i == 1 || j == 1 || i == nbx || j == nby;
      if (by_mask_alone && !on_lines &&
          ((kind[c] | kind[c - 1] | kind[c + 1] | kind[c - static_cast<size_t>(nbx)] |
            kind[c + static_cast<size_t>(nbx)]) &
           masked) == 0) {
        continue;
      }
      // Off the border lines the edge neighbours lie in the grid.
      const std::array<bool, 4> edges =
          on_lines ? edge_masks(is_masked_cell, i, j, nbx, nby)
                   : std::array<bool, 4>{(kind[c - 1] & masked) != 0, (kind[c + 1] & masked) != 0,
                                         (kind[c - static_cast<size_t>(nbx)] & masked) != 0,
                                         (kind[c + static_cast<size_t>(nbx)] & masked) != 0};
      const bool self = (kind[c] & masked) != 0;
      if (excluded_cell(self, on_lines, edges, used)) kind[c] |= excluded;
      if (!enters_diagonally(t, self, edges, i, j)) kind[c] |= no_diagonal_inflow;
    }
  }
  std::array<ptrdiff_t, 9> step{};
  for (int32_t e = 5; e < used; ++e) {
    step[static_cast<size_t>(e)] =
        neighbour_offsets[e][0] + static_cast<ptrdiff_t>(nbx) * neighbour_offsets[e][1];
  }
  for (int32_t j = 2; j <= nby - 1; ++j) {
    for (int32_t i = 2; i <= nbx - 1; ++i) {
      const size_t c = at(i, j);
      uint8_t around = 0;
      for (int32_t e = 5; e < used; ++e)
        around |= kind[c + static_cast<size_t>(step[static_cast<size_t>(e)])];
      if (around & no_diagonal_inflow) kind[c] |= near_frame;
    }
  }
  return kind;
}

int32_t correction_passes::fill_pass(TOPOGRAPHIC_CORRECTION& t, int32_t treatment, bool verbose,
                                     int32_t used, const LIST_FORCED_EXCHANGE* forced_exchanges,
                                     PitMemory* memory) {
  const int32_t nbx = t.integer_dem.nbx;
  const int32_t nby = t.integer_dem.nby;
  const auto z = [&t](int32_t i, int32_t j) -> int64_t& { return t.z(i, j); };
  const int64_t max_elevation = t.max_elevation;
  if (used > 9) {
    stop("Neighbourhood of the DEM correction above 9 cells: " + std::to_string(used));
  }
  // The pass's state, by storage index c = (i - 1) + nbx (j - 1), as the DEM's values: each
  // cell's kind (masked; excluded, that is masked, on the border lines or next to the mask;
  // upstream cell of a forced pair) and zone state (marked by a zone of the pass, in the zone
  // being grown) in one byte, and whether its neighbours were examined.
  // A cell that takes no water along a diagonal (masked, on the frame of the unmasked cells, or
  // one the basin's routing never enters along a diagonal) is marked too: the neighbourhood's diagonal entries skip it.
  constexpr uint8_t is_masked = fill_kind::masked, is_excluded = fill_kind::excluded, is_forced = fill_kind::forced;
  constexpr uint8_t is_marked = fill_kind::marked, in_zone_now = fill_kind::in_zone_now;
  constexpr uint8_t no_diagonal_inflow = fill_kind::no_diagonal_inflow;
  constexpr uint8_t near_frame = fill_kind::near_frame;  // a diagonal entry of its neighbourhood leads to such a cell
  constexpr uint8_t kind_bits = is_masked | is_excluded | is_forced;
  constexpr uint8_t zone_free = static_cast<uint8_t>(~(no_diagonal_inflow | near_frame));
  const size_t cells = nbx > 0 && nby > 0 ? static_cast<size_t>(nbx) * static_cast<size_t>(nby) : 0;
  std::vector<uint8_t> kind;
  // Zeros between zones; a memory keeps it from one pass to the next.
  ZEROED_BUFFER<uint8_t> processed;
  if (memory != nullptr && memory->processed.size() == static_cast<int64_t>(cells)) {
    processed = std::move(memory->processed);
  } else {
    processed.allocate(static_cast<int64_t>(cells));
  }
  const auto at = [nbx](int32_t i, int32_t j) {
    return static_cast<size_t>(i - 1) + static_cast<size_t>(nbx) * static_cast<size_t>(j - 1);
  };
  std::array<ptrdiff_t, 9> step{};
  for (int32_t e = 0; e < std::max(0, used); ++e) {
    step[static_cast<size_t>(e)] = neighbour_offsets[e][0] + static_cast<ptrdiff_t>(nbx) * neighbour_offsets[e][1];
  }
  // The kinds of a series without forced pairs come from its pass before (the mask is the same).
  const bool kinds_kept = memory != nullptr && forced_exchanges == nullptr && memory->kind.size() == cells &&
                          memory->kind_size == used;
  constexpr uint8_t kept_bits = kind_bits | no_diagonal_inflow | near_frame;
  if (kinds_kept) {
    kind.swap(memory->kind);
    if (memory->marked_known) {
      for (const uint32_t q : memory->marked_cells) kind[q] = static_cast<uint8_t>(kind[q] & kept_bits);
    } else {
      for (uint8_t& k : kind) k = static_cast<uint8_t>(k & kept_bits);
    }
  } else {
    kind = mask_kinds(t, used);
  }
  // The cells this pass marks, handed with the kinds to the next pass.
  std::vector<uint32_t> marked_cells;
  if (memory != nullptr) memory->raised.clear();
  // What each entry of the neighbourhood skips in a zone's growth: masked cells, cells already in
  // the zone and, along a diagonal, cells that take no water from it.
  std::array<uint8_t, 9> skip{};
  for (int32_t e = 0; e < 9; ++e) {
    skip[static_cast<size_t>(e)] =
        static_cast<uint8_t>(is_masked | in_zone_now | (correction_passes::diagonal_entry(e) ? no_diagonal_inflow : 0));
  }
  if (forced_exchanges) {
    for (int32_t j = 1; j <= nby; ++j) {
      for (int32_t i = 1; i <= nbx; ++i) {
        if (forced_exchanges->mark(i, j) > 0) kind[at(i, j)] |= is_forced;
      }
    }
  }
  int64_t* const zd = t.integer_dem.values.data();
  ScanProgress progress(verbose, nbx);
  if (forced_exchanges) impose_forced_pairs(t, *forced_exchanges);
  int32_t count = 0;
  const int64_t far_above = max_elevation + 10;
  const auto in_zone = [&](int32_t i, int32_t j) { return (kind[at(i, j)] & in_zone_now) != 0; };
  const auto is_masked_at = [&](int32_t i, int32_t j) { return (kind[at(i, j)] & is_masked) != 0; };
  const auto clamp_i = [nbx](int32_t i) { return std::clamp(i, 1, nbx); };
  const auto clamp_j = [nby](int32_t j) { return std::clamp(j, 1, nby); };
  const float root2 = 1.4142135f;
  const float root2_twice = 2.0f * root2;
  const float eps = 1e-5f;
  const float start_distance =
      std::sqrt(static_cast<float>(nbx) * static_cast<float>(nbx) +
                static_cast<float>(nby) * static_cast<float>(nby));
  // The zone being grown, and the sweeps' cells still to look at by their place in the scan
  // (i outer, j inner): i in the high half of the key, j in the low one.
  std::vector<uint32_t> zone;
  // The zone's cells whose neighbours are still to be examined (a zone cell, once examined
  // without a way out, is never examined again in its zone's growth), with some examined
  // since they were listed: the sweeps after an enlargement of the window start from them,
  // not from the whole zone.
  std::vector<uint32_t> pending;
  const auto keep_pending = [&] {
    pending.erase(std::remove_if(pending.begin(), pending.end(), [&](uint32_t q) { return processed[q] != 0; }),
                  pending.end());
  };
  std::vector<uint64_t> next_sweep;
  // The sweeps of taller windows (made at the first).
  std::optional<ScanAhead> tall;
  std::vector<uint64_t> sweep_bits, next_bits;
  const auto scan_key = [](int32_t ii, int32_t jj) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(ii)) << 32) | static_cast<uint32_t>(jj);
  };

  // The memory of the pass before: its pits in scan order, met by a cursor.
  const bool remember = memory != nullptr && treatment == 0 && forced_exchanges == nullptr;
  if (memory != nullptr) {
    if (!remember || memory->changed.size() != static_cast<int64_t>(cells) || memory->clock > PitMemory::last_clock) {
      memory->changed.allocate(remember ? static_cast<int64_t>(cells) : 0);
      memory->block_changed.clear();
      memory->clock = 0;
      memory->pits.clear();
      memory->marks.clear();
    } else if (memory->max_elevation != max_elevation) {
      // The clock goes on: every change noted so far is older than the pits grown from now on.
      memory->pits.clear();
      memory->marks.clear();
    }
    memory->max_elevation = max_elevation;
    memory->next_pits.clear();
    memory->next_marks.clear();
    memory->replayed = memory->grown = 0;
  }
  size_t cursor = 0;
  // Blocks of 8 x 8 cells with the clock of their latest change answer for most windows.
  const int32_t block_columns = (nbx + 7) / 8;
  if (remember && memory->block_changed.size() != static_cast<size_t>(block_columns) * static_cast<size_t>((nby + 7) / 8)) {
    memory->block_changed.assign(static_cast<size_t>(block_columns) * static_cast<size_t>((nby + 7) / 8), 0);
  }
  const auto block_of = [&](size_t q) {
    const auto qi = static_cast<int32_t>(q % static_cast<size_t>(nbx));
    const auto qj = static_cast<int32_t>(q / static_cast<size_t>(nbx));
    return static_cast<size_t>(qi / 8) + static_cast<size_t>(block_columns) * static_cast<size_t>(qj / 8);
  };
  const auto unchanged_since = [&](const PitMemory::Pit& p) {
    bool quiet = true;
    for (int32_t bj = (p.jmin - 1) / 8; bj <= (p.jmax - 1) / 8 && quiet; ++bj) {
      const uint32_t* row = memory->block_changed.data() + static_cast<size_t>(block_columns) * static_cast<size_t>(bj);
      for (int32_t bi = (p.imin - 1) / 8; bi <= (p.imax - 1) / 8; ++bi) quiet = quiet && row[bi] <= p.at;
    }
    if (quiet) return true;
    const uint32_t* changed = memory->changed.data();
    for (int32_t jj = p.jmin; jj <= p.jmax; ++jj) {
      const uint32_t* row = changed + at(p.imin, jj);
      uint32_t latest = 0;
      for (int32_t k = 0; k <= p.imax - p.imin; ++k) latest = std::max(latest, row[k]);
      if (latest > p.at) return false;
    }
    return true;
  };

  // With a memory that knows them, the pass looks only at the cells that may lack a lower
  // neighbour when the scan meets them: those that lacked one at the end of the pass before,
  // and those next to a cell raised before the scan meets them. It gathers the same for the
  // next pass: the cells without a lower neighbour, the zones' cells and those next to a raised
  // cell.
  const bool sparse = remember && memory->candidates_known;
  std::vector<uint32_t> next_candidates;
  // Gathered while few enough (counted with repeats).
  bool gather = remember;
  const size_t most = PitMemory::most_candidates(cells);
  const auto candidate = [&](size_t q) {
    if (!gather) return;
    next_candidates.push_back(static_cast<uint32_t>(q));
    if (next_candidates.size() > 2 * most) {
      gather = false;
      next_candidates = {};
    }
  };
  // Cells still to look at, past the cell under way (a sparse pass only).
  std::optional<ScanAhead> ahead;
  if (sparse) ahead.emplace(nbx, nby);
  uint64_t scan_at = 0;
  const auto raised_neighbours = [&](size_t q) {
    const auto qi = static_cast<int32_t>(q % static_cast<size_t>(nbx)) + 1;
    const auto qj = static_cast<int32_t>(q / static_cast<size_t>(nbx)) + 1;
    for (int32_t e = 1; e < 9; ++e) {
      const int32_t ni = qi + neighbour_offsets[e][0];
      const int32_t nj = qj + neighbour_offsets[e][1];
      if (ni < 2 || nj < 2 || ni > nbx - 1 || nj > nby - 1) continue;
      candidate(at(ni, nj));
      if (sparse && scan_key(ni, nj) > scan_at) ahead->add(ni, nj);
    }
  };
  const auto visit = [&](int32_t i, int32_t j) {
    const size_t c = at(i, j);
    if ((kind[c] & zone_free) != 0) return;
    // Cells that are not excluded have their whole neighbourhood in the grid, and the cells
    // of it that water may take are unmasked.
    const int64_t zc = zd[c];
    bool lower = false;
    bool higher = false;
    const uint8_t blocked = (kind[c] & near_frame) ? no_diagonal_inflow : 0;
    for (int32_t e = 0; e < used; ++e) {
      const size_t m = c + static_cast<size_t>(step[static_cast<size_t>(e)]);
      if (blocked != 0 && (kind[m] & skip[static_cast<size_t>(e)] & blocked) != 0) continue;
      const int64_t zn = zd[m];
      if (zn < zc) {
        lower = true;
        break;
      }
      if (zn > zc) higher = true;
    }
    if (!lower) candidate(c);
    // A cell with a lower neighbour drains; one level with all of them is a flat.
    if (lower || !higher) return;

    ++count;
    if (verbose) write_list() << "Zone de depression en (" << i << "," << j << ")";
    if (remember) {
      const auto scan_before = [&](uint32_t q) {
        const auto qi = static_cast<int32_t>(q % static_cast<uint32_t>(nbx)) + 1;
        const auto qj = static_cast<int32_t>(q / static_cast<uint32_t>(nbx)) + 1;
        return qi < i || (qi == i && qj < j);
      };
      while (cursor < memory->pits.size() && scan_before(memory->pits[cursor].cell)) ++cursor;
      if (cursor < memory->pits.size() && memory->pits[cursor].cell == c &&
          unchanged_since(memory->pits[cursor])) {
        PitMemory::Pit p = memory->pits[cursor];
        if (verbose && p.no_outlet) write_list() << "aucun exutoire trouve --> anormal !!";
        if (verbose) write_list() << "remplissage de la depression";
        const uint32_t* marked = memory->marks.data() + p.first;
        for (uint32_t k = 0; k < p.count; ++k) kind[marked[k]] |= is_marked;
        marked_cells.insert(marked_cells.end(), marked, marked + p.count);
        for (uint32_t k = 0; k < p.count; ++k) candidate(marked[k]);
        p.first = static_cast<uint32_t>(memory->next_marks.size());
        memory->next_marks.insert(memory->next_marks.end(), marked, marked + p.count);
        memory->next_pits.push_back(p);
        ++memory->replayed;
        return;
      }
      ++memory->clock;
      ++memory->grown;
    }
    kind[c] |= in_zone_now;
    SearchWindow w(i, j, nbx, nby);
    zone.assign(1, static_cast<uint32_t>(c));
    pending.assign(1, static_cast<uint32_t>(c));
    correction_passes::CellBox box{i, i, j, j};
    bool retry = false;
    bool no_outlet = false;
    int64_t level = far_above;
    for (;;) {
      // Zone growth from the cells already in the zone: sweeps of the window's interior,
      // repeated while a sweep adds a cell. They are played by the cells they can change: a
      // sweep that meets a zone cell it has already looked at in this growth finds nothing
      // new there (the level only falls, and what stopped the cell stops it again), so each
      // cell is looked at once, where the sweeps first meet it after it joined: in the sweep
      // under way when it lies further on in the scan, else in the next one.
      level = far_above;
      int64_t equal_rim = far_above;
      int64_t lowest = far_above;
      bool outlet = false;
      const auto inside = [&](int32_t ii, int32_t jj) {
        return ii > w.imin && ii < w.imax && jj > w.jmin && jj < w.jmax;
      };
      // The cell (ii, jj) of the sweep under way: its neighbours that join the zone go to the
      // sweep under way when they lie further on in the scan, else to the next one.
      const auto look_at = [&](int32_t ii, int32_t jj, auto&& further_on, auto&& next_one) {
        const size_t q = at(ii, jj);
        const int64_t zq = zd[q];
        lowest = std::min(lowest, zq);
        if (zq >= level) return;
        // Every neighbour is examined, and an outlet only lowers the spill level: a way
        // out found first, or found later at a higher level, must not overfill a
        // depression that has a lower one. Zone cells are never excluded, so their
        // neighbours lie in the grid.
        bool spills = false;
        // Along the diagonals, a cell near the frame skips the cells that take no water from it.
        constexpr uint8_t edge_skip = is_masked | in_zone_now;
        const uint8_t diagonal_skip = (kind[q] & near_frame) ? skip[5] : edge_skip;
        for (int32_t e = 0; e < used; ++e) {
          const size_t m = q + static_cast<size_t>(step[static_cast<size_t>(e)]);
          if (kind[m] & (correction_passes::diagonal_entry(e) ? diagonal_skip : edge_skip)) continue;
          const int64_t zn = zd[m];
          if (zq > zn) {
            spills = true;
            level = std::min(level, zq);
            continue;
          }
          if (kind[m] & kind_bits) {
            spills = true;
            level = std::min(level, zn);
            continue;
          }
          if (zn == zq) equal_rim = std::min(equal_rim, zq);
          kind[m] |= in_zone_now;
          zone.push_back(static_cast<uint32_t>(m));
          pending.push_back(static_cast<uint32_t>(m));
          const int32_t ni = ii + neighbour_offsets[e][0];
          const int32_t nj = jj + neighbour_offsets[e][1];
          box.take(ni, nj);
          if (!inside(ni, nj)) continue;
          if (ni > ii || (ni == ii && nj > jj)) {
            further_on(ni, nj);
          } else {
            next_one(ni, nj);
          }
        }
        if (!spills) processed[q] = 1;
        else outlet = true;
      };
      const int32_t rows = w.jmax - w.jmin - 1;
      const int32_t columns = w.imax - w.imin - 1;
      if (rows >= 1 && rows <= 64 && columns >= 1) {
        // The window's interior in bits, a word per column i, a bit per row j: the sweep
        // goes over the columns in turn and, in each, takes its lowest bit, since cells join
        // the sweep under way only further down their column or in the next column.
        sweep_bits.assign(static_cast<size_t>(columns), 0);
        next_bits.assign(static_cast<size_t>(columns), 0);
        int32_t lo = columns, hi = -1;
        keep_pending();
        for (const uint32_t q : pending) {
          const auto ii = static_cast<int32_t>(q % static_cast<uint32_t>(nbx)) + 1;
          const auto jj = static_cast<int32_t>(q / static_cast<uint32_t>(nbx)) + 1;
          if (!inside(ii, jj)) continue;
          const int32_t col = ii - w.imin - 1;
          sweep_bits[static_cast<size_t>(col)] |= uint64_t{1} << (jj - w.jmin - 1);
          lo = std::min(lo, col);
          hi = std::max(hi, col);
        }
        while (lo <= hi) {
          int32_t next_lo = columns, next_hi = -1;
          const auto further_on = [&](int32_t ni, int32_t nj) {
            const int32_t col = ni - w.imin - 1;
            sweep_bits[static_cast<size_t>(col)] |= uint64_t{1} << (nj - w.jmin - 1);
            hi = std::max(hi, col);
          };
          const auto next_one = [&](int32_t ni, int32_t nj) {
            const int32_t col = ni - w.imin - 1;
            next_bits[static_cast<size_t>(col)] |= uint64_t{1} << (nj - w.jmin - 1);
            next_lo = std::min(next_lo, col);
            next_hi = std::max(next_hi, col);
          };
          for (int32_t col = lo; col <= hi; ++col) {
            uint64_t& bits = sweep_bits[static_cast<size_t>(col)];
            while (bits != 0) {
              const int32_t row = __builtin_ctzll(bits);
              bits &= bits - 1;
              look_at(w.imin + 1 + col, w.jmin + 1 + row, further_on, next_one);
            }
          }
          sweep_bits.swap(next_bits);
          lo = next_lo;
          hi = next_hi;
        }
      } else {
        // Taller windows: the sweep under way as cells taken in the scan's order (a look at a
        // cell is the same the second time, so a cell listed twice is looked at once).
        if (!tall) tall.emplace(nbx, nby);
        next_sweep.clear();
        keep_pending();
        for (const uint32_t q : pending) {
          const auto ii = static_cast<int32_t>(q % static_cast<uint32_t>(nbx)) + 1;
          const auto jj = static_cast<int32_t>(q / static_cast<uint32_t>(nbx)) + 1;
          if (inside(ii, jj)) tall->add(ii, jj);
        }
        const auto further_on = [&](int32_t ni, int32_t nj) { tall->add(ni, nj); };
        const auto next_one = [&](int32_t ni, int32_t nj) { next_sweep.push_back(scan_key(ni, nj)); };
        while (!tall->empty()) {
          while (!tall->empty()) {
            const auto [ii, jj] = tall->take_first();
            look_at(ii, jj, further_on, next_one);
          }
          for (const uint64_t k : next_sweep) tall->add(static_cast<int32_t>(k >> 32), static_cast<int32_t>(k & 0xffffffffu));
          next_sweep.clear();
        }
      }
      // The zone's cells lie in the window: an edge of the window holds one where the zone's
      // box reaches it.
      if (w.enlarge_to(nbx, nby, box)) continue;
      if (!outlet) {
        int64_t edge_min = far_above;
        const auto edge = [&](int32_t ii, int32_t jj) {
          if (!is_masked_at(ii, jj)) edge_min = std::min(edge_min, zd[at(ii, jj)]);
        };
        for (int32_t ii = w.imin; ii <= w.imax; ++ii) {
          edge(ii, w.jmin);
          edge(ii, w.jmax);
        }
        for (int32_t jj = w.jmin; jj <= w.jmax; ++jj) {
          edge(w.imin, jj);
          edge(w.imax, jj);
        }
        if (w.enlarge(nbx, nby, [&](int32_t ii, int32_t jj) {
              return !is_masked_at(ii, jj) && zd[at(ii, jj)] == edge_min;
            })) {
          continue;
        }
        if (verbose) write_list() << "aucun exutoire trouve --> anormal !!";
        no_outlet = true;
        level = std::min(equal_rim, max_elevation);
      }
      if (treatment == 0 || level == lowest) break;

      // Breach: the spill cell whose cut is deepest, then shortest.
      int64_t best_depth = 0;
      float best_distance = 1e20f;
      int32_t spill_i = 0, spill_j = 0, inner_i = 0, inner_j = 0;
      for (int32_t si = w.imin; si <= w.imax; ++si) {
        for (int32_t sj = w.jmin; sj <= w.jmax; ++sj) {
          if (is_masked_at(si, sj) || !in_zone(si, sj) || z(si, sj) != level) continue;
          const int64_t zs = z(si, sj);
          int64_t drop_out = 0;
          float d1 = start_distance;
          for (int32_t e = 0; e < used; ++e) {
            const int32_t ni = clamp_i(si + neighbour_offsets[e][0]);
            const int32_t nj = clamp_j(sj + neighbour_offsets[e][1]);
            if (kind[at(ni, nj)] & skip[static_cast<size_t>(e)]) continue;
            const int64_t drop = zs - z(ni, nj);
            if (drop < drop_out) continue;
            if (drop > drop_out) {
              drop_out = drop;
              d1 = root2;
            }
            if (drop == drop_out && root2 - d1 < -eps) d1 = root2;
          }
          if (drop_out == 0) continue;
          int64_t drop_in = 0;
          float d2 = start_distance;
          int32_t ci = 0, cj = 0;
          // A deeper inner drop, or an equal one reached over a shorter distance.
          const auto deeper = [&](int64_t drop, float distance, int32_t ui, int32_t uj) {
            if (drop > drop_in) {
              drop_in = drop;
              d2 = distance;
              ci = ui;
              cj = uj;
            }
            if (drop == drop_in && distance - d2 < -eps) {
              d2 = distance;
              ci = ui;
              cj = uj;
            }
          };
          for (int32_t e = 0; e < used; ++e) {
            const int32_t ui = clamp_i(si + neighbour_offsets[e][0]);
            const int32_t uj = clamp_j(sj + neighbour_offsets[e][1]);
            if (is_masked_at(ui, uj) || !in_zone(ui, uj)) continue;
            const int64_t drop = zs - z(ui, uj);
            if (drop >= drop_in) deeper(drop, root2, ui, uj);
            if (treatment == 1 || drop < 0) continue;
            for (int32_t g = 0; g < used; ++g) {
              const int32_t wi = clamp_i(ui + neighbour_offsets[g][0]);
              const int32_t wj = clamp_j(uj + neighbour_offsets[g][1]);
              if (is_masked_at(wi, wj) || !in_zone(wi, wj) || zs - z(wi, wj) < drop_in) break;
              deeper(zs - z(wi, wj), root2_twice, ui, uj);
            }
          }
          const int64_t depth = std::min(drop_out, drop_in);
          const float distance = d1 + d2;
          if (depth > best_depth ||
              (depth == best_depth &&
               (distance - best_distance < -eps ||
                (std::fabs(distance - best_distance) < eps && drop_out > best_depth)))) {
            best_depth = depth;
            best_distance = distance;
            spill_i = si;
            spill_j = sj;
            inner_i = ci;
            inner_j = cj;
          }
        }
      }
      if (best_depth > 0) {
        level -= best_depth;
        z(spill_i, spill_j) = level;
        if (treatment == 2 && inner_i > 0) z(inner_i, inner_j) = level;
        break;
      }
      if (treatment == 2 && !retry) {
        w.imin = std::max(1, w.imin - 1);
        w.imax = std::min(w.imax + 1, nbx);
        w.jmin = std::max(1, w.jmin - 1);
        w.jmax = std::min(w.jmax + 1, nby);
        retry = true;
        continue;
      }
      break;
    }

    if (verbose) write_list() << "remplissage de la depression";
    // Each zone cell's outcome depends on its own elevation alone: the zone's list gives
    // what a scan of the window gives. Zone cells are never upstream cells of a pair.
    // Remembered: the cells it changes, or, where it changes none, the pit and its marks.
    const auto first = remember ? static_cast<uint32_t>(memory->next_marks.size()) : 0U;
    bool changes = false;
    for (const uint32_t q : zone) {
      if (!(kind[q] & in_zone_now)) continue;
      processed[q] = 0;
      if (zd[q] > level) {
        kind[q] = static_cast<uint8_t>(kind[q] & ~in_zone_now);
        continue;
      }
      if (remember && zd[q] != level) {
        memory->changed[q] = memory->clock;
        memory->raised.push_back(q);
        memory->block_changed[block_of(q)] = memory->clock;
        changes = true;
        raised_neighbours(q);
      }
      zd[q] = level;
      kind[q] = static_cast<uint8_t>((kind[q] & ~in_zone_now) | is_marked);
      marked_cells.push_back(q);
      if (remember) {
        memory->next_marks.push_back(q);
        candidate(q);
      }
    }
    if (!remember) return;
    if (changes) {
      memory->next_marks.resize(first);
    } else {
      memory->next_pits.push_back({static_cast<uint32_t>(c), memory->clock, w.imin, w.imax, w.jmin,
                                   w.jmax, first,
                                   static_cast<uint32_t>(memory->next_marks.size()) - first,
                                   no_outlet});
    }
  };
  const auto row_done = [&](int32_t i) {
    if (verbose) {
      write_list() << "ligne " << i << "/" << (nbx - 1);
    } else {
      progress.row_done(i);
    }
  };
  if (!sparse) {
    for (int32_t i = 2; i <= nbx - 1; ++i) {
      for (int32_t j = 2; j <= nby - 1; ++j) visit(i, j);
      row_done(i);
    }
  } else {
    // The candidates in the scan's order, merged with the cells that `ahead` gains on the way.
    // Given in storage order (j outer), as they are kept, they reach it by a count by column i,
    // which keeps the rows of a column ascending.
    const std::vector<uint32_t>& given = memory->candidates;
    const auto interior = [&](uint32_t q) {
      const auto qi = static_cast<int32_t>(q % static_cast<uint32_t>(nbx)) + 1;
      const auto qj = static_cast<int32_t>(q / static_cast<uint32_t>(nbx)) + 1;
      return qi >= 2 && qj >= 2 && qi <= nbx - 1 && qj <= nby - 1;
    };
    const auto key_of = [&](uint32_t q) {
      return scan_key(static_cast<int32_t>(q % static_cast<uint32_t>(nbx)) + 1,
                      static_cast<int32_t>(q / static_cast<uint32_t>(nbx)) + 1);
    };
    std::vector<uint64_t> listed;
    if (std::is_sorted(given.begin(), given.end())) {
      std::vector<uint32_t> start(static_cast<size_t>(nbx) + 1, 0);
      for (const uint32_t q : given) {
        if (interior(q)) ++start[q % static_cast<uint32_t>(nbx) + 1];
      }
      for (size_t c = 1; c < start.size(); ++c) start[c] += start[c - 1];
      listed.resize(start.back());
      for (const uint32_t q : given) {
        if (interior(q)) listed[start[q % static_cast<uint32_t>(nbx)]++] = key_of(q);
      }
    } else {
      for (const uint32_t q : given) {
        if (interior(q)) listed.push_back(key_of(q));
      }
      std::sort(listed.begin(), listed.end());
    }
    size_t next_listed = 0;
    int32_t row = 2;
    bool first = true;
    while (next_listed < listed.size() || !ahead->empty()) {
      uint64_t k = 0;
      if (!ahead->empty()) {
        const auto [ai, aj] = ahead->first();
        k = scan_key(ai, aj);
      }
      if (!ahead->empty() && (next_listed == listed.size() || k < listed[next_listed])) {
        ahead->take_first();
      } else {
        k = listed[next_listed++];
      }
      if (!first && k == scan_at) continue;
      first = false;
      scan_at = k;
      const auto i = static_cast<int32_t>(k >> 32);
      while (row < i) row_done(row++);
      visit(i, static_cast<int32_t>(k & 0xffffffffu));
    }
    while (row <= nbx - 1) row_done(row++);
  }
  if (remember) {
    correction_passes::sort_cells_once(next_candidates, cells, memory->candidate_bits);
    memory->candidates_known = gather && next_candidates.size() <= most;
    memory->candidates.swap(next_candidates);
    if (!memory->candidates_known) memory->candidates = {};
  }
  if (forced_exchanges) count += impose_forced_pairs(t, *forced_exchanges);
  if (memory != nullptr && forced_exchanges == nullptr) {
    memory->kind.swap(kind);
    memory->kind_size = used;
    memory->marked_cells.swap(marked_cells);
    memory->marked_known = true;
  } else if (memory != nullptr) {
    memory->marked_known = false;
  }
  if (memory != nullptr) memory->processed = std::move(processed);
  if (remember) {
    memory->pits.swap(memory->next_pits);
    memory->marks.swap(memory->next_marks);
  }
  return count;
}

// ---- flat zones ------------------------------------------------------------------------------

void TOPOGRAPHIC_CORRECTION::correct_flat_zones(const bool& verbose, std::optional<int32_t> size,
                                                const LIST_FORCED_EXCHANGE* forced_exchanges) {
  CorrectionFrame f(*this, size, forced_exchanges);
  const int32_t nbx = f.nbx;
  const int32_t nby = f.nby;
  if (nbx < 1 || nby < 1) return;
  Array2<uint8_t> processed(nbx, nby);
  Array2<int64_t> flat_state(nbx, nby);
  Array2<int64_t> upper_increment(nbx, nby);
  ScanProgress progress(verbose, nbx);
  const auto in_zone = [&](int32_t i, int32_t j) { return flat_state(i, j) >= 9999; };
  // No unmasked cell that water at (i, j) may take lies strictly lower.
  const auto no_lower = [&](int32_t i, int32_t j) {
    const int64_t zc = z(i, j);
    for (int32_t e = 0; e < f.size; ++e) {
      const int32_t ni = i + neighbour_offsets[e][0];
      const int32_t nj = j + neighbour_offsets[e][1];
      if (f.may_take(i, j, e) && !masked(ni, nj) && z(ni, nj) < zc) return false;
    }
    return true;
  };

  for (int32_t i = 2; i <= nbx - 1; ++i) {
    for (int32_t j = 2; j <= nby - 1; ++j) {
      if (flat_state(i, j) >= 1 || masked(i, j) || f.forced(i, j) > 0 || f.excluded(i, j)) continue;
      // Interior cells that are not excluded have no masked cell that water may take.
      if (!no_lower(i, j)) continue;
      flat_state(i, j) += 9999;
      SearchWindow w(i, j, nbx, nby);
      if (verbose) write_list() << "zone plate identifiee " << i << j;
      do {
        if (verbose) {
          write_list() << "   - selection de la zone par un filtre" << (w.imax - w.imin - 1) << "X"
                       << (w.jmax - w.jmin - 1);
        }
        for (bool added = true; added;) {
          added = false;
          for (int32_t ii = w.imin + 1; ii <= w.imax - 1; ++ii) {
            for (int32_t jj = w.jmin + 1; jj <= w.jmax - 1; ++jj) {
              if (!in_zone(ii, jj) || masked(ii, jj) || f.excluded(ii, jj) ||
                  f.forced(ii, jj) > 0 || processed(ii, jj)) {
                continue;
              }
              const int64_t zq = z(ii, jj);
              for (int32_t e = 0; e < f.size; ++e) {
                const int32_t ni = ii + neighbour_offsets[e][0];
                const int32_t nj = jj + neighbour_offsets[e][1];
                if (!f.may_take(ii, jj, e) || in_zone(ni, nj) || z(ni, nj) != zq || f.excluded(ni, nj) ||
                    f.forced(ni, nj) > 0 || !no_lower(ni, nj)) {
                  continue;
                }
                flat_state(ni, nj) += 9999;
                added = true;
              }
              processed(ii, jj) = 1;
            }
          }
        }
      } while (w.enlarge(nbx, nby, in_zone));

      for (int32_t ii = w.imin; ii <= w.imax; ++ii) {
        for (int32_t jj = w.jmin; jj <= w.jmax; ++jj) processed(ii, jj) = 0;
      }

      if (verbose) write_list() << "   - determination du contour";
      for (int32_t ii = w.imin; ii <= w.imax; ++ii) {
        for (int32_t jj = w.jmin; jj <= w.jmax; ++jj) {
          if (!in_zone(ii, jj) || masked(ii, jj)) continue;
          for (int32_t e = 0; e < f.size; ++e) {
            const int32_t ni = f.clamp_i(ii + neighbour_offsets[e][0]);
            const int32_t nj = f.clamp_j(jj + neighbour_offsets[e][1]);
            if (!masked(ni, nj) && z(ni, nj) > z(ii, jj)) {
              upper_increment(ii, jj) = -1;
              break;
            }
          }
        }
      }

      if (verbose) write_list() << "   - correction via topo superieure";
      int64_t front = -1;
      for (bool labelled = true; labelled; --front) {
        labelled = false;
        for (int32_t ii = w.imin; ii <= w.imax; ++ii) {
          for (int32_t jj = w.jmin; jj <= w.jmax; ++jj) {
            if (masked(ii, jj) || upper_increment(ii, jj) != front) continue;
            for (int32_t e = 0; e < f.size; ++e) {
              const int32_t ni = f.clamp_i(ii + neighbour_offsets[e][0]);
              const int32_t nj = f.clamp_j(jj + neighbour_offsets[e][1]);
              if (in_zone(ni, nj) && !masked(ni, nj) && upper_increment(ni, nj) >= 0) {
                upper_increment(ni, nj) = front - 1;
                labelled = true;
              }
            }
          }
        }
      }
      // The loop ends with front two below the last label level in use.
      const int64_t levels = -front - 1;
      for (int32_t ii = w.imin; ii <= w.imax; ++ii) {
        for (int32_t jj = w.jmin; jj <= w.jmax; ++jj) {
          if (upper_increment(ii, jj) < 0) {
            upper_increment(ii, jj) = 2 * levels + 2 * upper_increment(ii, jj);
          }
          if (in_zone(ii, jj)) flat_state(ii, jj) = 1;
        }
      }
    }
    if (verbose) {
      write_list() << "traitement de la ligne " << i << "/" << (nbx - 1);
    } else {
      progress.row_done(i);
    }
  }

  if (verbose) write_list() << "correction topo inferieure";
  // The snapshot takes the storage of flat_state, no longer needed.
  Array2<int64_t>& snapshot = flat_state;
  for (int32_t series = 1; series <= 2; ++series) {
    const int64_t increment = series == 1 ? 2 : 1;
    for (int32_t i = 1; i <= nbx; ++i) {
      for (int32_t j = 1; j <= nby; ++j) snapshot(i, j) = z(i, j);
    }
    int64_t previous = 1;
    for (;;) {
      if (verbose) {
        write_list() << "  - correction du(des) plat(s) sur un filtre " << (nbx - 2) << "X"
                     << (nby - 2);
      }
      int64_t raised = 0;
      for (int32_t i = 2; i <= nbx - 1; ++i) {
        for (int32_t j = 2; j <= nby - 1; ++j) {
          if (masked(i, j) || f.excluded(i, j) || f.forced(i, j) > 0) continue;
          const int64_t zc = z(i, j);
          const int64_t sc = snapshot(i, j);
          int32_t equal = 0;
          bool drains = false;
          for (int32_t e = 0; e < f.size; ++e) {
            const int32_t ni = i + neighbour_offsets[e][0];
            const int32_t nj = j + neighbour_offsets[e][1];
            if (masked(ni, nj)) continue;
            // A way down only along a step water may take; level ground all around.
            if (z(ni, nj) < zc && f.may_take(i, j, e)) {
              drains = true;
              break;
            }
            if (snapshot(ni, nj) == sc) ++equal;
          }
          if (drains || equal < 2) continue;
          z(i, j) += increment;
          ++raised;
        }
      }
      if (raised == 0 || raised == previous) break;
      previous = raised;
    }
    if (series == 1) {
      for (int32_t i = 1; i <= nbx; ++i) {
        for (int32_t j = 1; j <= nby; ++j) z(i, j) += upper_increment(i, j);
      }
    }
  }

  if (verbose) write_list() << "verification des corrections";
  note_raised_maximum(*this, verbose);
}

void note_raised_maximum(TOPOGRAPHIC_CORRECTION& c, bool verbose) {
  int64_t highest = std::numeric_limits<int64_t>::min();
  for (int32_t j = 1; j <= c.integer_dem.nby; ++j) {
    for (int32_t i = 1; i <= c.integer_dem.nbx; ++i) {
      if (!c.masked(i, j)) highest = std::max(highest, c.z(i, j));
    }
  }
  note_raised_maximum(c, verbose, highest);
}

void note_raised_maximum(TOPOGRAPHIC_CORRECTION& c, bool verbose, int64_t highest) {
  if (highest > c.max_elevation) {
    if (library_variant() != LibraryVariant::nolt_hydrology || verbose) {
      write_list() << "topo max * 100,000 a ete augmentee par la routine relief";
    }
    c.max_elevation = highest;
  }
}

}  // namespace nolt
