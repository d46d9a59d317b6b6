#include <gtest/gtest.h>

#include <cmath>
#include <queue>
#include <random>

#include "core/console/console.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/basin/basin_test_support.hpp"

namespace nolt {
namespace {

using test::ScratchFolder;
using test::set_integer_dem;

const auto no_mask = [](int32_t, int32_t) { return false; };

bool same_cells(const Array2<int64_t>& a, const Array2<int64_t>& b) {
  return a.size() == b.size() && std::equal(a.data(), a.data() + a.size(), b.data());
}

// A pit at 100 units in (5, 5) whose eight neighbours are at 105 but the corner rim cell (6, 6)
// at 103; the rim has an outside neighbour (7, 7) at 101 that drains to the corner, every other
// cell lies at 110.
int64_t rim_case(int32_t i, int32_t j) {
  if (i == 5 && j == 5) return 100;
  if (i == 6 && j == 6) return 103;
  if (i == 7 && j == 7) return 101;
  if (i == 8 && j == 8) return 95;
  if (i == 9 && j == 9) return 90;
  if (i >= 4 && i <= 6 && j >= 4 && j <= 6) return 105;
  return 110;
}

TEST(DepressionFilling, TreatmentsOfOnePitWithOneLowRimCell) {
  struct Case {
    int32_t treatment;
    int64_t pit, rim;
  };
  // Filling raises the pit to the rim; both breaches cut the rim to its outer neighbour's
  // drop (2 of the rim's 3 units above the pit) and fill the rest; other codes breach as 2.
  for (const Case& c : {Case{0, 103, 103}, Case{1, 101, 101}, Case{2, 101, 101}, Case{3, 101, 101}}) {
    SCOPED_TRACE(c.treatment);
    TOPOGRAPHIC_CORRECTION t;
    set_integer_dem(t, 9, 9, rim_case, no_mask);
    ConsoleCapture quiet;
    EXPECT_EQ(t.fill_depressions(c.treatment, true, 9), 1);
    EXPECT_EQ(t.z(5, 5), c.pit);
    EXPECT_EQ(t.z(6, 6), c.rim);
    EXPECT_EQ(t.z(4, 4), 105);  // higher zone cells leave the zone as they were
    EXPECT_EQ(t.z(7, 7), 101);
    EXPECT_NE(quiet.text().find("Zone de depression en (           5,           5)"),
              std::string::npos);
  }
}

TEST(DepressionFilling, ALowerOutletIsNotReplacedByAHigherOneFoundLater) {
  // 4 neighbours. The pit (5, 3) at 10 reaches first a way out at 50 through (6, 3) and then,
  // through (5, 2) at 45, the border cell (5, 1) at 70. The depression spills at 50.
  const auto z = [](int32_t i, int32_t j) -> int64_t {
    if (i == 5 && j == 3) return 10;
    if (i == 6 && j == 3) return 50;
    if (i == 7 && j == 3) return 40;
    if (i == 8 && j == 3) return 30;
    if (i == 9 && j == 3) return 20;
    if (i == 5 && j == 2) return 45;
    if (i == 5 && j == 1) return 70;
    return 100;
  };
  TOPOGRAPHIC_CORRECTION t;
  set_integer_dem(t, 9, 7, z, no_mask);
  EXPECT_EQ(t.fill_depressions(0, false, 5), 1);
  EXPECT_EQ(t.z(5, 3), 50);
  EXPECT_EQ(t.z(5, 2), 50);
  EXPECT_EQ(t.z(6, 3), 50);
  EXPECT_EQ(t.z(5, 1), 70);
}

TEST(DepressionFilling, CellsThatAreNeverPits) {
  // Flat cells, cells on the border or next to the mask, and grids without interior.
  TOPOGRAPHIC_CORRECTION flat;
  set_integer_dem(flat, 5, 5, [](int32_t, int32_t) { return int64_t{7}; }, no_mask);
  EXPECT_EQ(flat.fill_depressions(0, false, 9), 0);

  const auto pit = [](int32_t i, int32_t j) { return (i == 3 && j == 3) ? int64_t{1} : int64_t{9}; };
  TOPOGRAPHIC_CORRECTION small;
  set_integer_dem(small, 5, 5, pit, no_mask);
  EXPECT_EQ(small.fill_depressions(0, false, 1), 0);  // a neighbourhood of the cell alone
  EXPECT_EQ(small.z(3, 3), 1);
  EXPECT_EQ(small.fill_depressions(0, false, 5), 1);
  EXPECT_EQ(small.z(3, 3), 9);

  // Beside the mask along an edge the pit is where water leaves; at a corner of the mask it is
  // a pit like any other, since no water leaves a cell along a diagonal into the mask.
  TOPOGRAPHIC_CORRECTION beside_mask;
  set_integer_dem(beside_mask, 5, 5, pit, [](int32_t i, int32_t j) { return i == 4 && j == 3; });
  EXPECT_EQ(beside_mask.fill_depressions(0, false, 9), 0);
  EXPECT_EQ(beside_mask.z(3, 3), 1);
  TOPOGRAPHIC_CORRECTION at_corner;
  set_integer_dem(at_corner, 5, 5, pit, [](int32_t i, int32_t j) { return i == 4 && j == 4; });
  EXPECT_EQ(at_corner.fill_depressions(0, false, 9), 1);
  EXPECT_EQ(at_corner.z(3, 3), 9);

  TOPOGRAPHIC_CORRECTION narrow;
  set_integer_dem(narrow, 2, 6, [](int32_t, int32_t j) { return int64_t{j % 2}; }, no_mask);
  EXPECT_EQ(narrow.fill_depressions(0, false, 9), 0);
}

TEST(DepressionFilling, ForcedPairsAreImposedBeforeAndCountedAfter) {
  // The pair sends (2, 2) into the pit (5, 5): raised to 101 before the scan (not counted),
  // raised again above the filled pit (103) at the end (counted with the pit).
  const auto z = [](int32_t i, int32_t j) { return (i == 2 && j == 2) ? int64_t{100} : rim_case(i, j); };
  TOPOGRAPHIC_CORRECTION t;
  set_integer_dem(t, 9, 9, z, no_mask);
  LIST_FORCED_EXCHANGE pairs;
  test::one_pair(pairs, 9, 9, {2, 2}, {5, 5});
  EXPECT_EQ(t.fill_depressions(0, false, 9, &pairs), 2);
  EXPECT_EQ(t.z(5, 5), 103);
  EXPECT_EQ(t.z(2, 2), 104);
}

TEST(DepressionFilling, AGridWithoutInteriorOnlyImposesItsPairs) {
  // Two chained pairs (1, 1) -> (1, 2) -> (1, 3) on a grid two cells wide: before the scan
  // (1, 1) rises to 6 and then (1, 2) to 11, so that at the end (1, 1) must rise again, to 12;
  // only that second raise counts, and no cell is treated as a pit.
  TOPOGRAPHIC_CORRECTION t;
  set_integer_dem(t, 2, 6, [](int32_t, int32_t j) { return j == 3 ? int64_t{10} : int64_t{5}; }, no_mask);
  LIST_FORCED_EXCHANGE pairs;
  test::one_pair(pairs, 2, 6, {1, 1}, {1, 2});
  pairs.count = 2;
  pairs.pairs = Array1<FORCED_EXCHANGE>(2);
  pairs.pairs(1).first_cell = {1, 1};
  pairs.pairs(1).second_cell = {1, 2};
  pairs.pairs(2).first_cell = {1, 2};
  pairs.pairs(2).second_cell = {1, 3};
  pairs.cell_map(1, 2) = 2;
  pairs.cell_map(1, 3) = -2;
  EXPECT_EQ(t.fill_depressions(0, false, 9, &pairs), 1);
  EXPECT_EQ(t.z(1, 1), 12);
  EXPECT_EQ(t.z(1, 2), 11);
  EXPECT_EQ(t.z(1, 3), 10);
  EXPECT_EQ(t.z(2, 4), 5);
}

// ---- against Planchon and Darboux ------------------------------------------------------------

constexpr int32_t pd_nx = 120;
constexpr int32_t pd_ny = 90;

// Seeded integers 1 to 400 plus a tilt, in metres with 3 decimals.
double seeded_dem(int32_t i, int32_t j) {
  static const std::vector<int32_t> draws = [] {
    std::mt19937 random(20011);
    std::uniform_int_distribution<int32_t> pick(1, 400);
    std::vector<int32_t> v(static_cast<size_t>(pd_nx * pd_ny));
    for (int32_t& x : v) x = pick(random);
    return v;
  }();
  return draws[static_cast<size_t>((j - 1) * pd_nx + (i - 1))] + 0.125 * i + 0.25 * j;
}

bool outer_ring(int32_t i, int32_t j) { return i == 1 || j == 1 || i == pd_nx || j == pd_ny; }

void set_seeded_dem(TOPOGRAPHIC_CORRECTION& t) {
  t.total_precision = 6;
  set_integer_dem(t, pd_nx, pd_ny,
                  [](int32_t i, int32_t j) {
                    return static_cast<int64_t>(std::llround(seeded_dem(i, j) * 1000.0)) * 1000;
                  },
                  outer_ring);
}

// An unmasked cell with a masked edge neighbour, or a masked cell.
bool frame(const TOPOGRAPHIC_CORRECTION& t, int32_t i, int32_t j) {
  const int32_t nx = t.integer_dem.nbx, ny = t.integer_dem.nby;
  const auto out = [&](int32_t a, int32_t b) { return a >= 1 && b >= 1 && a <= nx && b <= ny && t.masked(a, b); };
  return out(i, j) || out(i - 1, j) || out(i + 1, j) || out(i, j - 1) || out(i, j + 1);
}

// The flat fill (no minimum slope) by a priority flood from the cells next to the mask, on
// 8 neighbours: the least level at which each cell can drain out. With `into_frame` water
// leaves along any step, as SAGA lets it; without, a cell next to the mask takes water along
// the edges only (the basin links no diagonal into it), and only such a cell is a way out.
Array2<int64_t> priority_flood(TOPOGRAPHIC_CORRECTION& t, bool into_frame = false) {
  const int32_t nx = t.integer_dem.nbx;
  const int32_t ny = t.integer_dem.nby;
  Array2<int64_t> filled(nx, ny);
  Array2<uint8_t> done(nx, ny);
  using Item = std::pair<int64_t, std::pair<int32_t, int32_t>>;
  std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
  for (int32_t i = 1; i <= nx; ++i) {
    for (int32_t j = 1; j <= ny; ++j) {
      if (t.masked(i, j)) continue;
      bool edge = false;
      for (int32_t e = 1; e < (into_frame ? 9 : 5); ++e) {
        const int32_t a = i + neighbour_offsets[e][0], b = j + neighbour_offsets[e][1];
        edge = edge || a < 1 || b < 1 || a > nx || b > ny || t.masked(a, b);
      }
      if (!edge) continue;
      filled(i, j) = t.z(i, j);
      done(i, j) = 1;
      open.push({filled(i, j), {i, j}});
    }
  }
  while (!open.empty()) {
    const auto [level, cell] = open.top();
    open.pop();
    for (int32_t e = 1; e < 9; ++e) {
      const int32_t a = cell.first + neighbour_offsets[e][0], b = cell.second + neighbour_offsets[e][1];
      if (a < 1 || b < 1 || a > nx || b > ny || t.masked(a, b) || done(a, b)) continue;
      if (e >= 5 && !into_frame && frame(t, cell.first, cell.second)) continue;
      done(a, b) = 1;
      filled(a, b) = std::max(t.z(a, b), level);
      open.push({filled(a, b), {a, b}});
    }
  }
  return filled;
}

TEST(DepressionFilling, FillingPassesGiveThePlanchonDarbouxFillOfSaga) {
  if (!test::saga_available()) GTEST_SKIP() << "saga_cmd is not installed";
  ScratchFolder folder;
  test::write_ascii_grid(folder.file("dem.asc"), pd_nx, pd_ny, seeded_dem,
                         [](int32_t i, int32_t j) { return !outer_ring(i, j); });
  ASSERT_EQ(run_command("saga_cmd", {"ta_preprocessor", "3", "-DEM", folder.file("dem.asc"),
                                     "-RESULT", folder.file("filled.sdat"), "-MINSLOPE", "0"}),
            0);
  const std::vector<float> saga = test::read_saga_grid(folder.file("filled.sdat"), pd_nx, pd_ny);
  ASSERT_EQ(saga.size(), static_cast<size_t>(pd_nx * pd_ny));

  TOPOGRAPHIC_CORRECTION t;
  set_seeded_dem(t);
  const int64_t input_sum = [&] {
    int64_t s = 0;
    for (int32_t i = 2; i < pd_nx; ++i) {
      for (int32_t j = 2; j < pd_ny; ++j) s += t.z(i, j);
    }
    return s;
  }();
  // SAGA lets water leave along a diagonal into the cells next to the mask; the passes do not.
  // The flood that lets it gives SAGA's fill, the one that does not the passes'.
  const Array2<int64_t> as_saga = priority_flood(t, true);
  const Array2<int64_t> by_edges = priority_flood(t, false);
  int32_t passes = 0;
  for (bool changed = true; changed && passes < 100; ++passes) {
    const Array2<int64_t> before = t.integer_dem.values;
    ConsoleCapture quiet;
    t.fill_depressions(0, true, 9);
    changed = !same_cells(before, t.integer_dem.values);
  }
  int32_t compared = 0;
  int32_t raised = 0;
  int64_t output_sum = 0;
  for (int32_t j = 2; j < pd_ny; ++j) {
    for (int32_t i = 2; i < pd_nx; ++i) {
      const double reference = static_cast<double>(as_saga(i, j)) / 1e6;
      const double theirs = saga[static_cast<size_t>((j - 1) * pd_nx + (i - 1))];
      ASSERT_EQ(t.z(i, j), by_edges(i, j)) << "cell (" << i << ", " << j << ")";
      ASSERT_EQ(std::llround(reference * 1000.0), std::llround(theirs * 1000.0))
          << "cell (" << i << ", " << j << ") input " << seeded_dem(i, j) << " saga edge "
          << saga[static_cast<size_t>((j - 2) * pd_nx + (i - 2))] << " input edge "
          << seeded_dem(i - 1, j - 1);
      ++compared;
      raised += t.z(i, j) != static_cast<int64_t>(std::llround(seeded_dem(i, j) * 1000.0)) * 1000;
      output_sum += t.z(i, j);
    }
  }
  EXPECT_EQ(compared, (pd_nx - 2) * (pd_ny - 2));
  EXPECT_GT(raised, 100);  // the case holds many depressions
  EXPECT_GT(output_sum, input_sum);
}

TEST(DepressionFilling, TheCorrectionLoopLeavesEveryInnerCellAWayDown) {
  for (const bool with_pair : {false, true}) {
    SCOPED_TRACE(with_pair);
    TOPOGRAPHIC_CORRECTION t;
    set_seeded_dem(t);
    t.neighbourhood_size = 9;
    const Array2<int64_t> fill = priority_flood(t);
    LIST_FORCED_EXCHANGE pairs;
    if (with_pair) test::one_pair(pairs, pd_nx, pd_ny, {40, 40}, {80, 60});
    int32_t treatment = 0;
    ConsoleCapture quiet;
    t.iterate_depression_filling(treatment, false, with_pair ? &pairs : nullptr);
    EXPECT_EQ(quiet.text().find("WARNING"), std::string::npos);
    for (int32_t i = 3; i <= pd_nx - 2; ++i) {
      for (int32_t j = 3; j <= pd_ny - 2; ++j) {
        if (with_pair && i == 40 && j == 40) {
          EXPECT_GT(t.z(40, 40), t.z(80, 60));
          continue;
        }
        bool lower = false;
        // Along a step the routing takes: a diagonal one leads only off the frame.
        for (int32_t e = 1; e < 9; ++e) {
          const int32_t a = i + neighbour_offsets[e][0], b = j + neighbour_offsets[e][1];
          lower = lower || (t.z(a, b) < t.z(i, j) && (e < 5 || !frame(t, a, b)));
        }
        ASSERT_TRUE(lower) << "cell (" << i << ", " << j << ")";
        ASSERT_GE(t.z(i, j), fill(i, j)) << "cell (" << i << ", " << j << ")";
      }
    }
  }
}

TEST(DepressionFilling, TheLoopBreachesInItsFirstCycleOnly) {
  TOPOGRAPHIC_CORRECTION t;
  set_integer_dem(t, 9, 9, rim_case, no_mask);
  t.neighbourhood_size = 9;
  int32_t treatment = 1;
  ConsoleCapture quiet;
  t.iterate_depression_filling(treatment, false);
  EXPECT_EQ(treatment, 0);
  bool lower = false;
  for (const auto& o : neighbour_offsets) lower = lower || t.z(5 + o[0], 5 + o[1]) < t.z(5, 5);
  EXPECT_TRUE(lower);
}

TEST(DepressionFilling, OutputFilesHoldTheCorrectedDemAndItsDifference) {
  set_library_variant(LibraryVariant::nolt_hydrology);
  ScratchFolder folder;
  TOPOGRAPHIC_CORRECTION t;
  t.base_name = folder.file("basin");
  t.total_precision = 4;
  set_integer_dem(t, 9, 9, rim_case, no_mask);
  HEADER_NOLT_ARRAY h = t.integer_dem.get_header();
  t.real_dem.init_from_header_double_2d(h);
  for (int32_t i = 1; i <= 9; ++i) {
    for (int32_t j = 1; j <= 9; ++j) t.real_dem.values(i, j) = static_cast<double>(rim_case(i, j)) / 1e4;
  }
  t.fill_depressions(0, false, 9);
  t.write_dem_corrections();
  NOLT_DOUBLE_2D corrected, difference;
  corrected.read_array(folder.file("basincorr.b"));
  difference.read_array(folder.file("basindiff.b"));
  EXPECT_DOUBLE_EQ(corrected.values(5, 5), 0.0103);
  EXPECT_NEAR(difference.values(5, 5), 0.0003, 1e-12);
  EXPECT_EQ(difference.values(4, 4), 0.0);
  EXPECT_FALSE(std::filesystem::exists(folder.file("basincorr.b.tif")));
}

// ---- flat zones ------------------------------------------------------------------------------

TEST(FlatCorrection, AFlatStripEndsSlopingTowardsItsOutlet) {
  // 4 neighbours. The strip (3..7, 3) at 100 between the outlet (2, 3) at 50 and ground that
  // rises along x away from the border.
  const auto z = [](int32_t i, int32_t j) -> int64_t {
    if (j == 3 && i >= 3 && i <= 7) return 100;
    if (j == 3 && i == 2) return 50;
    if (j == 3 && i == 1) return 40;
    return 200 + 10 * i;
  };
  TOPOGRAPHIC_CORRECTION t;
  set_integer_dem(t, 10, 5, z, no_mask);
  t.correct_flat_zones(false, 5);
  for (int32_t i = 3; i <= 7; ++i) EXPECT_GT(t.z(i, 3), t.z(i - 1, 3)) << i;
  EXPECT_EQ(t.z(2, 3), 50);
}

TEST(FlatCorrection, CellsThatAreNeverRaised) {
  // A lone pit, cells on the border or beside the mask, and the upstream cell of a pair keep
  // their elevation; a grid without interior is left alone.
  const auto z = [](int32_t i, int32_t j) -> int64_t {
    if (i == 4 && j == 4) return 50;
    return 300;
  };
  TOPOGRAPHIC_CORRECTION t;
  set_integer_dem(t, 8, 8, z, [](int32_t i, int32_t j) { return (i == 7 && j == 7) || (i == 7 && j == 4); });
  LIST_FORCED_EXCHANGE pairs;
  test::one_pair(pairs, 8, 8, {2, 5}, {4, 4});
  t.correct_flat_zones(false, 9, &pairs);
  EXPECT_EQ(t.z(4, 4), 50);
  EXPECT_EQ(t.z(1, 3), 300);
  EXPECT_EQ(t.z(6, 4), 300);  // next to the mask along an edge
  EXPECT_GT(t.z(6, 6), 300);  // at a corner of the mask: plateau like any other
  EXPECT_EQ(t.z(2, 5), 300);  // upstream cell of the pair
  EXPECT_GT(t.z(3, 6), 300);  // the plateau elsewhere is raised

  TOPOGRAPHIC_CORRECTION narrow;
  set_integer_dem(narrow, 2, 5, [](int32_t, int32_t) { return int64_t{5}; }, no_mask);
  ConsoleCapture quiet;
  narrow.correct_flat_zones(true, 9);
  EXPECT_EQ(quiet.text().find("zone plate identifiee"), std::string::npos);
  EXPECT_EQ(narrow.z(1, 3), 5);
}

// A 5 x 5 flat at 50 (cells 3..7) in ground that rises away from the western edge and lies
// above it everywhere, on a 9 x 9 grid: its contour (the 16 cells touching the ground) and the
// two rings inside make three label levels. The first series lifts the whole flat twice by 2,
// then the rings get 4, 2 and 0 above it; the second series then raises by 1 the cells still
// without a lower neighbour among level ones: none with 8 neighbours, the corners of the
// contour and of the inner ring with 4.
TEST(FlatCorrection, RingsInsideAFlatGiveTwiceTheirDepth) {
  const auto z = [](int32_t i, int32_t j) -> int64_t {
    return i >= 3 && i <= 7 && j >= 3 && j <= 7 ? 50 : 100 + 3 * i + 7 * j;
  };
  struct Case {
    int32_t size;
    int64_t contour_corner, contour_edge, ring_corner, ring_edge, centre;
  };
  for (const Case& c : {Case{9, 58, 58, 56, 56, 54}, Case{5, 59, 58, 57, 56, 54}}) {
    SCOPED_TRACE(c.size);
    TOPOGRAPHIC_CORRECTION t;
    set_integer_dem(t, 9, 9, z, no_mask);
    t.correct_flat_zones(false, c.size);
    for (const auto& [i, j] : {std::pair{3, 3}, {3, 7}, {7, 3}, {7, 7}}) EXPECT_EQ(t.z(i, j), c.contour_corner);
    for (const auto& [i, j] : {std::pair{3, 5}, {5, 3}, {7, 4}, {6, 7}}) EXPECT_EQ(t.z(i, j), c.contour_edge);
    for (const auto& [i, j] : {std::pair{4, 4}, {4, 6}, {6, 4}, {6, 6}}) EXPECT_EQ(t.z(i, j), c.ring_corner);
    for (const auto& [i, j] : {std::pair{4, 5}, {5, 4}, {6, 5}, {5, 6}}) EXPECT_EQ(t.z(i, j), c.ring_edge);
    EXPECT_EQ(t.z(5, 5), c.centre);
    EXPECT_EQ(t.z(2, 2), 100 + 6 + 14);
  }
}

TEST(FlatCorrection, ASeriesWhoseFirstPassRaisesOneCellEndsThere) {
  // 8 neighbours, ground 100 + 3i + 7j. A (4, 4) at 50 beside B (5, 4) at 50, which drains to
  // G (6, 4) at 40; D (3, 3) and E (3, 4) at 51 drain to A, E also to H (2, 5) at 45. The first
  // pass of the first series raises A alone (to 52), which ends that series; the first pass of
  // the second series raises D alone, by 1, which ends it too. A first series that went on
  // would have raised D by 2.
  const auto z = [](int32_t i, int32_t j) -> int64_t {
    if ((i == 4 || i == 5) && j == 4) return 50;
    if (i == 6 && j == 4) return 40;
    if (i == 3 && (j == 3 || j == 4)) return 51;
    if (i == 2 && j == 5) return 45;
    return 100 + 3 * i + 7 * j;
  };
  TOPOGRAPHIC_CORRECTION t;
  set_integer_dem(t, 8, 7, z, no_mask);
  t.correct_flat_zones(false, 9);
  EXPECT_EQ(t.z(4, 4), 52);
  EXPECT_EQ(t.z(3, 3), 52);
  for (const auto& [i, j] : {std::pair{5, 4}, {6, 4}, {3, 4}, {2, 5}}) EXPECT_EQ(t.z(i, j), z(i, j));
}

TEST(FlatCorrection, RaisingAboveTheHighestCellUpdatesItOnce) {
  // A flat top at 50 (columns 5 and 6) above ground falling to the border at i = 1.
  set_library_variant(LibraryVariant::nolt_tools);
  const auto z = [](int32_t i, int32_t) -> int64_t { return i >= 5 ? 50 : 10 * i; };
  TOPOGRAPHIC_CORRECTION t;
  set_integer_dem(t, 7, 5, z, no_mask);
  ConsoleCapture output;
  t.correct_flat_zones(false, 5);
  EXPECT_EQ(t.max_elevation, 52);
  EXPECT_EQ(t.z(6, 3), 52);
  const std::string text = output.text();
  const std::string line = "topo max * 100,000 a ete augmentee par la routine relief";
  ASSERT_NE(text.find(line), std::string::npos);
  EXPECT_EQ(text.find(line, text.find(line) + 1), std::string::npos);
  set_library_variant(LibraryVariant::unset);
}

}  // namespace
}  // namespace nolt
