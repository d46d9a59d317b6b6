#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/progress_bar.hpp"
#include "core/console/stop.hpp"
#include "hydrology/basin/basin_test_support.hpp"
#include "hydrology/basin/correction/correction_frame.hpp"
#include "hydrology/basin/exchanges/forced_exchanges.hpp"

namespace nolt {
namespace {

// ---- the pass as the window's sweeps run it, written plainly ---------------------------------
// Every zone growth sweeps the whole window interior again and again, and the fill scans the
// whole window: the reference that the pass's own zone lists must give cell for cell.

using correction_passes::CorrectionFrame;
using correction_passes::ScanProgress;
using correction_passes::SearchWindow;

int32_t fill_by_window_sweeps(TOPOGRAPHIC_CORRECTION& t, int32_t treatment, bool verbose,
                              int32_t size, const LIST_FORCED_EXCHANGE* forced_exchanges) {
  CorrectionFrame f(t, size, forced_exchanges);
  const int32_t nbx = f.nbx;
  const int32_t nby = f.nby;
  Array2<int8_t> zone_state;
  Array2<uint8_t> processed;
  if (nbx > 0 && nby > 0) {
    zone_state = Array2<int8_t>(nbx, nby);
    processed = Array2<uint8_t>(nbx, nby);
  }
  ScanProgress progress(verbose, nbx);
  if (forced_exchanges) impose_forced_pairs(t, *forced_exchanges);
  int32_t count = 0;
  const int64_t far_above = t.max_elevation + 10;
  const auto in_zone = [&](int32_t i, int32_t j) { return zone_state(i, j) >= 99; };
  const float root2 = 1.4142135f;
  const float root2_twice = 2.0f * root2;
  const float eps = 1e-5f;
  const float start_distance =
      std::sqrt(static_cast<float>(nbx) * static_cast<float>(nbx) +
                static_cast<float>(nby) * static_cast<float>(nby));

  for (int32_t i = 2; i <= nbx - 1; ++i) {
    for (int32_t j = 2; j <= nby - 1; ++j) {
      if (zone_state(i, j) > 0 || t.masked(i, j) || f.excluded(i, j) || f.forced(i, j) > 0) continue;
      const int64_t zc = t.z(i, j);
      bool lower = false;
      bool higher = false;
      for (int32_t e = 0; e < f.size; ++e) {
        if (!f.may_take(i, j, e)) continue;
        const int64_t zn = t.z(i + neighbour_offsets[e][0], j + neighbour_offsets[e][1]);
        if (zn < zc) {
          lower = true;
          break;
        }
        if (zn > zc) higher = true;
      }
      // A cell with a lower neighbour drains; one level with all of them is a flat.
      if (lower || !higher) continue;

      ++count;
      if (verbose) write_list() << "Zone de depression en (" << i << "," << j << ")";
      zone_state(i, j) = static_cast<int8_t>(zone_state(i, j) + 99);
      SearchWindow w(i, j, nbx, nby);
      bool retry = false;
      int64_t level = far_above;
      for (;;) {
        // Zone growth from the cells already in the zone.
        level = far_above;
        int64_t equal_rim = far_above;
        int64_t lowest = far_above;
        bool outlet = false;
        for (bool added = true; added;) {
          added = false;
          for (int32_t ii = w.imin + 1; ii <= w.imax - 1; ++ii) {
            for (int32_t jj = w.jmin + 1; jj <= w.jmax - 1; ++jj) {
              if (t.masked(ii, jj) || !in_zone(ii, jj) || processed(ii, jj)) continue;
              const int64_t zq = t.z(ii, jj);
              lowest = std::min(lowest, zq);
              if (zq >= level) continue;
              // Every neighbour is examined, and an outlet only lowers the spill level: a way
              // out found first, or found later at a higher level, must not overfill a
              // depression that has a lower one.
              bool spills = false;
              for (int32_t e = 0; e < f.size; ++e) {
                const int32_t ni = ii + neighbour_offsets[e][0];
                const int32_t nj = jj + neighbour_offsets[e][1];
                if (!f.may_take(ii, jj, e) || t.masked(ni, nj) || in_zone(ni, nj)) continue;
                const int64_t zn = t.z(ni, nj);
                if (zq > zn) {
                  spills = true;
                  level = std::min(level, zq);
                  continue;
                }
                if (f.forced(ni, nj) > 0 || f.excluded(ni, nj)) {
                  spills = true;
                  level = std::min(level, zn);
                  continue;
                }
                if (zn == zq) equal_rim = std::min(equal_rim, zq);
                zone_state(ni, nj) = static_cast<int8_t>(zone_state(ni, nj) + 99);
                added = true;
              }
              if (!spills) processed(ii, jj) = 1;
              else outlet = true;
            }
          }
        }
        if (w.enlarge(nbx, nby, in_zone)) continue;
        if (!outlet) {
          int64_t edge_min = far_above;
          const auto edge = [&](int32_t ii, int32_t jj) {
            if (!t.masked(ii, jj)) edge_min = std::min(edge_min, t.z(ii, jj));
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
                return !t.masked(ii, jj) && t.z(ii, jj) == edge_min;
              })) {
            continue;
          }
          if (verbose) write_list() << "aucun exutoire trouve --> anormal !!";
          level = std::min(equal_rim, t.max_elevation);
        }
        if (treatment == 0 || level == lowest) break;

        // Breach: the spill cell whose cut is deepest, then shortest.
        int64_t best_depth = 0;
        float best_distance = 1e20f;
        int32_t spill_i = 0, spill_j = 0, inner_i = 0, inner_j = 0;
        for (int32_t si = w.imin; si <= w.imax; ++si) {
          for (int32_t sj = w.jmin; sj <= w.jmax; ++sj) {
            if (t.masked(si, sj) || !in_zone(si, sj) || t.z(si, sj) != level) continue;
            const int64_t zs = t.z(si, sj);
            int64_t drop_out = 0;
            float d1 = start_distance;
            for (int32_t e = 0; e < f.size; ++e) {
              const int32_t ni = f.clamp_i(si + neighbour_offsets[e][0]);
              const int32_t nj = f.clamp_j(sj + neighbour_offsets[e][1]);
              if (!f.may_take(si, sj, e) || t.masked(ni, nj) || in_zone(ni, nj)) continue;
              const int64_t drop = zs - t.z(ni, nj);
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
            for (int32_t e = 0; e < f.size; ++e) {
              const int32_t ui = f.clamp_i(si + neighbour_offsets[e][0]);
              const int32_t uj = f.clamp_j(sj + neighbour_offsets[e][1]);
              if (t.masked(ui, uj) || !in_zone(ui, uj)) continue;
              const int64_t drop = zs - t.z(ui, uj);
              if (drop >= drop_in) deeper(drop, root2, ui, uj);
              if (treatment == 1 || drop < 0) continue;
              for (int32_t g = 0; g < f.size; ++g) {
                const int32_t wi = f.clamp_i(ui + neighbour_offsets[g][0]);
                const int32_t wj = f.clamp_j(uj + neighbour_offsets[g][1]);
                if (t.masked(wi, wj) || !in_zone(wi, wj) || zs - t.z(wi, wj) < drop_in) break;
                deeper(zs - t.z(wi, wj), root2_twice, ui, uj);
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
          t.z(spill_i, spill_j) = level;
          if (treatment == 2 && inner_i > 0) t.z(inner_i, inner_j) = level;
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
      for (int32_t ii = w.imin; ii <= w.imax; ++ii) {
        for (int32_t jj = w.jmin; jj <= w.jmax; ++jj) {
          if (t.masked(ii, jj) || !in_zone(ii, jj) || f.forced(ii, jj) > 0) continue;
          processed(ii, jj) = 0;
          if (t.z(ii, jj) > level) {
            zone_state(ii, jj) = static_cast<int8_t>(zone_state(ii, jj) - 99);
          } else {
            t.z(ii, jj) = level;
            zone_state(ii, jj) = 1;
          }
        }
      }
    }
    if (verbose) {
      write_list() << "ligne " << i << "/" << (nbx - 1);
    } else {
      progress.row_done(i);
    }
  }
  if (forced_exchanges) count += impose_forced_pairs(t, *forced_exchanges);
  return count;
}


// ---- DEMs of the kinds that make the passes' order matter ------------------------------------

struct Shape {
  int32_t nx, ny;
  uint32_t seed;
  bool mask_blob;    // a masked hole inside the grid
  bool forced;       // a forced pair across a ridge
  int64_t step;      // elevation quantum: coarse steps make many equal cells
};

// A tilted valley with cross slopes, a bowl, a hollow against the northern edge, a flat terrace
// with a pit in it, stepped roughness; the outer ring masked, and optionally a masked hole.
void set_shape(TOPOGRAPHIC_CORRECTION& t, const Shape& s, LIST_FORCED_EXCHANGE& pairs) {
  std::mt19937 random(s.seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const double centre = s.ny * (0.35 + 0.3 * u(random));
  const double bi = s.nx * (0.2 + 0.6 * u(random)), bj = s.ny * (0.2 + 0.6 * u(random));
  const double hi = s.nx * (0.2 + 0.6 * u(random)), hr = std::max(3.0, s.nx * 0.08);
  const int32_t ti = 2 + static_cast<int32_t>((s.nx - 14) * u(random));
  const int32_t tj = 2 + static_cast<int32_t>((s.ny - 10) * u(random));
  const double mi = s.nx * (0.2 + 0.6 * u(random)), mj = s.ny * (0.2 + 0.6 * u(random));
  std::uniform_int_distribution<int32_t> rough(0, 3);
  std::vector<int64_t> z(static_cast<size_t>(s.nx) * static_cast<size_t>(s.ny));
  std::vector<uint8_t> out(z.size());
  const auto at = [&](int32_t i, int32_t j) { return static_cast<size_t>((j - 1) * s.nx + (i - 1)); };
  for (int32_t j = 1; j <= s.ny; ++j) {
    for (int32_t i = 1; i <= s.nx; ++i) {
      double h = 100.0 + 0.3 * i + 1.5 * std::abs(j - centre) + 4.0 * std::sin(0.4 * i) * std::cos(0.3 * j);
      const double rb = std::hypot(i - bi, j - bj);
      if (rb < 6.0) h -= 8.0 * (1.0 - rb * rb / 36.0);
      const double rh = std::hypot(i - hi, j - s.ny);
      if (rh < hr) h -= 10.0 * (1.0 - rh * rh / (hr * hr));
      z[at(i, j)] = (std::llround(h) + rough(random)) * s.step;
      out[at(i, j)] = i == 1 || j == 1 || i == s.nx || j == s.ny ||
                      (s.mask_blob && std::hypot(i - mi, j - mj) < 2.5);
    }
  }
  const int64_t terrace = z[at(ti + 6, tj + 4)];
  for (int32_t j = tj; j < tj + 9; ++j) {
    for (int32_t i = ti; i < ti + 12; ++i) z[at(i, j)] = terrace;
  }
  z[at(ti + 3, tj + 3)] = terrace - 5 * s.step;
  test::set_integer_dem(
      t, s.nx, s.ny, [&](int32_t i, int32_t j) { return z[at(i, j)]; },
      [&](int32_t i, int32_t j) { return out[at(i, j)] != 0; });
  if (s.forced) {
    const int32_t fi = static_cast<int32_t>(bi), fj = static_cast<int32_t>(bj);
    test::one_pair(pairs, s.nx, s.ny, {fi, fj}, {std::min(fi + 4, s.nx - 1), fj});
  }
}

// Every pass of a series, one after the other from the same DEM, with its count, its console
// lines and the DEM it leaves: the pass against its window sweeps, treatments 0 to 3 (3 being
// a breach without retry), 4 and 8 neighbours, masked holes and forced pairs; and the passes of
// a series that remembers its pits from one pass to the next, as the correction loop runs it.
TEST(DepressionFilling, ZoneListsGiveWhatTheWindowSweepsGive) {
  const Shape shapes[] = {{40, 30, 1, false, false, 1}, {60, 45, 2, true, false, 1},
                          {50, 70, 3, false, true, 1},  {80, 60, 4, true, true, 1},
                          {45, 45, 5, false, false, 3}, {120, 90, 6, true, false, 1},
                          {30, 100, 7, false, true, 2}, {100, 30, 8, true, true, 1}};
  int64_t treated = 0, changed = 0, replayed = 0, grown_again = 0;
  for (const Shape& s : shapes) {
    for (const int32_t size : {5, 9}) {
      for (const int32_t treatment : {0, 1, 2, 3}) {
        SCOPED_TRACE("seed " + std::to_string(s.seed) + ", size " + std::to_string(size) +
                     ", treatment " + std::to_string(treatment));
        LIST_FORCED_EXCHANGE pairs;
        TOPOGRAPHIC_CORRECTION ours, remembering, plain;
        set_shape(ours, s, pairs);
        set_shape(remembering, s, pairs);
        set_shape(plain, s, pairs);
        const LIST_FORCED_EXCHANGE* forced = s.forced ? &pairs : nullptr;
        correction_passes::PitMemory memory;
        for (int32_t pass = 1; pass <= 4; ++pass) {
          SCOPED_TRACE("pass " + std::to_string(pass));
          const Array2<int64_t> before = plain.integer_dem.values;
          int32_t a = 0, b = 0, r = 0;
          std::string said_a, said_b, said_r;
          {
            ConsoleCapture quiet;
            a = ours.fill_depressions(treatment, true, size, forced);
            said_a = quiet.text();
          }
          {
            ConsoleCapture quiet;
            r = correction_passes::fill_pass(remembering, treatment, true, size, forced, &memory);
            said_r = quiet.text();
            replayed += memory.replayed;
            if (pass > 1) grown_again += memory.grown;
          }
          {
            ConsoleCapture quiet;
            b = fill_by_window_sweeps(plain, treatment, true, size, forced);
            said_b = quiet.text();
          }
          EXPECT_EQ(a, b);
          EXPECT_EQ(r, b);
          EXPECT_TRUE(said_a == said_b);
          EXPECT_TRUE(said_r == said_b);
          ASSERT_TRUE(std::equal(ours.integer_dem.values.data(),
                                 ours.integer_dem.values.data() + ours.integer_dem.values.size(),
                                 plain.integer_dem.values.data()));
          ASSERT_TRUE(std::equal(remembering.integer_dem.values.data(),
                                 remembering.integer_dem.values.data() + remembering.integer_dem.values.size(),
                                 plain.integer_dem.values.data()));
          treated += b;
          for (size_t c = 0; c < static_cast<size_t>(before.size()); ++c) changed += before.data()[c] != plain.integer_dem.values.data()[c];
        }
      }
    }
  }
  // The DEMs hold depressions that the passes treat and change, and pits that the remembering
  // passes replay as well as pits they grow again.
  EXPECT_GT(treated, 2000);
  EXPECT_GT(changed, 2000);
  EXPECT_GT(replayed, 200);
  EXPECT_GT(grown_again, 200);
}

// The same on terraced valleys of close bowls and terraces, in whole millimetres: zones of
// hundreds of cells in windows taller than 64 rows, enlarged many times, side by side.
TEST(DepressionFilling, ZoneListsGiveWhatTheWindowSweepsGiveOnTerracedValleys) {
  struct Valley {
    int32_t nx, ny;
    uint32_t seed;
  };
  const Valley valleys[] = {{90, 160, 41}, {160, 90, 42}, {120, 120, 43}};
  int64_t treated = 0, replayed = 0, grown_again = 0;
  for (const Valley& v : valleys) {
    const std::vector<int64_t> mm = test::terraced_valley_mm(v.nx, v.ny, v.seed, 300, 400);
    const auto set = [&](TOPOGRAPHIC_CORRECTION& t) {
      t.total_precision = 6;
      t.n_digits = 3;
      test::set_integer_dem(
          t, v.nx, v.ny, [&](int32_t i, int32_t j) { return mm[static_cast<size_t>((j - 1) * v.nx + (i - 1))]; },
          [&](int32_t i, int32_t j) { return !test::inner_cells(i, j, v.nx, v.ny); });
    };
    for (const int32_t size : {5, 9}) {
      for (const int32_t treatment : {0, 1, 2, 3}) {
        SCOPED_TRACE("seed " + std::to_string(v.seed) + ", size " + std::to_string(size) + ", treatment " +
                     std::to_string(treatment));
        TOPOGRAPHIC_CORRECTION remembering, plain;
        set(remembering);
        set(plain);
        correction_passes::PitMemory memory;
        for (int32_t pass = 1; pass <= 4; ++pass) {
          SCOPED_TRACE("pass " + std::to_string(pass));
          int32_t r = 0, b = 0;
          {
            ConsoleCapture quiet;
            r = correction_passes::fill_pass(remembering, treatment, false, size, nullptr, &memory);
            replayed += memory.replayed;
            if (pass > 1) grown_again += memory.grown;
          }
          {
            ConsoleCapture quiet;
            b = fill_by_window_sweeps(plain, treatment, false, size, nullptr);
          }
          EXPECT_EQ(r, b);
          ASSERT_TRUE(std::equal(remembering.integer_dem.values.data(),
                                 remembering.integer_dem.values.data() + remembering.integer_dem.values.size(),
                                 plain.integer_dem.values.data()));
          treated += b;
        }
      }
    }
  }
  EXPECT_GT(treated, 1000);
  EXPECT_GT(replayed, 100);
  EXPECT_GT(grown_again, 50);
}

}  // namespace
}  // namespace nolt
