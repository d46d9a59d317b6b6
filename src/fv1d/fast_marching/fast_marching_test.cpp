#include "fv1d/fast_marching/fast_marching.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <tuple>
#include <typeinfo>
#include <random>
#include <vector>

#include "core/numerics/grid_geometry.hpp"
#include "core/variant/library_variant.hpp"
#include "vectors/model/vector_model.hpp"

#include "fv1d/fast_marching/fmm_test_support.hpp"
#include "mesh/grids/fd_grid_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::linked_grid;
using test::node_at;

TEST(FastMarching, SeedLineGivesTheDistanceToTheColumn) {
  const double h = 0.5;
  auto grid = linked_grid(21, 9, h, [](int, int) { return 1; });
  const int32_t i0 = 7;
  Array2<double> points(2, 9);
  for (int32_t j = 1; j <= 9; ++j) {
    points(1, j) = (i0 - 0.5) * h;
    points(2, j) = (j - 0.5) * h;
  }
  grid->set_fmm_seeds_from_points(points);
  grid->run_fast_marching();
  for (int32_t j = 1; j <= 9; ++j) {
    for (int32_t i = 1; i <= 21; ++i) {
      const double expected = 0.001 + std::abs(i - i0) * h;
      EXPECT_TRUE(test::close(std::fabs(node_at(*grid, i, j)->values(1)), expected, 0, 1e-12))
          << i << ", " << j;
    }
  }
}

}  // namespace
}  // namespace nolt
namespace nolt {
namespace {

// Largest error of |value 1| - 0.001 against the distance from a point seed at the centre of
// the domain [0, 10]^2, over the cells at least 10 cells from the seed.
double point_seed_error(int32_t cells, int32_t order) {
  const double h = 10.0 / cells;
  auto grid = linked_grid(cells, cells, h, [](int, int) { return 1; });
  grid->update_order = order;
  const int32_t c = cells / 2;
  Array2<double> point(2, 1);
  point(1, 1) = (c - 0.5) * h;
  point(2, 1) = (c - 0.5) * h;
  grid->set_fmm_seeds_from_points(point);
  grid->run_fast_marching();
  double error = 0.0;
  for (int32_t j = 1; j <= cells; ++j) {
    for (int32_t i = 1; i <= cells; ++i) {
      const double r = h * std::hypot(i - c, j - c);
      if (r < 10 * h) continue;
      error = std::max(error, std::fabs(std::fabs(node_at(*grid, i, j)->values(1)) - 0.001 - r));
    }
  }
  return error;
}

TEST(FastMarching, PointSeedErrorFallsWithRefinement) {
  // The point source limits both to first order; the second-order update still errs far less
  // and its error falls faster.
  std::vector<double> first;
  std::vector<double> second;
  for (int32_t cells : {40, 80, 160, 320}) {
    first.push_back(point_seed_error(cells, 1));
    second.push_back(point_seed_error(cells, 2));
  }
  for (size_t k = 1; k < first.size(); ++k) {
    EXPECT_LT(first[k], first[k - 1]) << "first order, refinement " << k;
    EXPECT_LT(second[k], second[k - 1]) << "second order, refinement " << k;
  }
  for (size_t k = 0; k < first.size(); ++k) EXPECT_LT(second[k], 0.5 * first[k]);
  EXPECT_GT(second.front() / second.back(), first.front() / first.back());
}

// Largest error against the geodesic distance (seed, corner, cell) over the cells of the upper
// arm of an L-shaped domain, [0, 2]^2 less the quadrant x > 1, y > 1, that the seed in the lower
// right arm cannot see.
double shadow_error(int32_t n) {
  const double h = 2.0 / n;
  auto grid = linked_grid(n, n, h, [n](int i, int j) { return (i > n / 2 && j > n / 2) ? 0 : 1; });
  const int32_t is = 3 * n / 4;
  const int32_t js = n / 8;
  const double xs = (is - 0.5) * h;
  const double ys = (js - 0.5) * h;
  Array2<double> point(2, 1);
  point(1, 1) = xs;
  point(2, 1) = ys;
  grid->set_fmm_seeds_from_points(point);
  grid->run_fast_marching();
  const double to_corner = std::hypot(1.0 - xs, 1.0 - ys);
  double error = 0.0;
  int32_t shadowed = 0;
  for (int32_t j = n / 2 + 1; j <= n; ++j) {
    for (int32_t i = 1; i <= n / 2; ++i) {
      const double x = (i - 0.5) * h;
      const double y = (j - 0.5) * h;
      // Height of the line of sight where it meets x = 1: hidden above 1.05.
      const double at_wall = ys + (y - ys) * (xs - 1.0) / (xs - x);
      if (at_wall < 1.05 || std::hypot(x - 1.0, y - 1.0) < 0.25) continue;
      ++shadowed;
      const double geodesic = to_corner + std::hypot(x - 1.0, y - 1.0);
      error = std::max(error, std::fabs(std::fabs(node_at(*grid, i, j)->values(1)) - 0.001 - geodesic));
    }
  }
  EXPECT_GT(shadowed, 0);
  return error;
}

TEST(FastMarching, ShadowOfAnLShapedDomainApproachesTheGeodesicDistance) {
  double previous = 1e30;
  for (int32_t n : {40, 80, 160, 320}) {
    const double e = shadow_error(n);
    EXPECT_LT(e, previous) << n << " cells";
    previous = e;
  }
  EXPECT_LT(previous, 0.05);
}

TEST(FastMarching, UnreachedCellsKeepTheUnknownValueAndNegativeCodesGoNegative) {
  // Columns 1-2 code 1; a corridor of code -1 along row 1 of columns 3-4; cells (5, 2) and
  // (6, 2) of code 1 whose every neighbour cell is empty.
  auto g = linked_grid(6, 2, 1.0, [](int i, int j) {
    if (i == 3 || i == 4) return j == 1 ? -1 : 0;
    if (i == 5 || i == 6) return j == 2 ? 1 : 0;
    return 1;
  });
  g->restart_fast_marching(*node_at(*g, 1, 1));
  g->run_fast_marching();
  EXPECT_EQ(node_at(*g, 5, 2)->values(1), -99999.0);
  EXPECT_EQ(node_at(*g, 6, 2)->values(1), -99999.0);
  EXPECT_TRUE(test::close(node_at(*g, 3, 1)->values(1), -2.0, 0, 1e-12));
  EXPECT_TRUE(test::close(node_at(*g, 4, 1)->values(1), -3.0, 0, 1e-12));
  EXPECT_FALSE(node_at(*g, 4, 1)->positive_side);
  EXPECT_GT(node_at(*g, 2, 2)->values(1), 0.0);
}

}  // namespace
}  // namespace nolt
namespace nolt {
namespace {

// A grid of n free nodes (one row) whose values the heap tests set by hand.
std::unique_ptr<FAST_MARCHING> heap_grid(int32_t n) {
  return linked_grid(n, 1, 1.0, [](int, int) { return 1; });
}

FMM_NODE& nth(FAST_MARCHING& grid, int32_t k) { return *grid.nodes_by_code(1)(k); }

// Every node in the band sits where its integer 1 says, under a parent of key at most its own.
::testing::AssertionResult heap_sound(FAST_MARCHING& grid) {
  DYNAMIC_LIST_OF_FMM_NODE& band = grid.narrow_bands(1);
  for (int32_t p = 1; p <= band.count; ++p) {
    if (band(p)->int_values(1) != p) {
      return ::testing::AssertionFailure() << "node at " << p << " says " << band(p)->int_values(1);
    }
    if (p > 1 && std::fabs(band(p / 2)->values(1)) > std::fabs(band(p)->values(1))) {
      return ::testing::AssertionFailure() << "order broken at " << p;
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(FastMarching, HeapKeysAreMagnitudesAndTiesFollowTheirRules) {
  auto grid = heap_grid(6);
  FAST_MARCHING& g = *grid;
  // -3 leaves before 4.
  nth(g, 1).values(1) = 4.0;
  nth(g, 2).values(1) = -3.0;
  g.insert_narrow_band_node(nth(g, 1));
  g.insert_narrow_band_node(nth(g, 2));
  EXPECT_EQ(g.narrow_bands(1)(1), &nth(g, 2));
  g.remove_narrow_band_top();
  EXPECT_EQ(g.narrow_bands(1)(1), &nth(g, 1));
  g.remove_narrow_band_top();
  EXPECT_EQ(g.narrow_bands(1).count, 0);

  // An inserted node equal to its parent stays below it.
  nth(g, 3).values(1) = 2.0;
  nth(g, 4).values(1) = -2.0;
  g.insert_narrow_band_node(nth(g, 3));
  g.insert_narrow_band_node(nth(g, 4));
  EXPECT_EQ(g.narrow_bands(1)(1), &nth(g, 3));
  EXPECT_EQ(nth(g, 4).int_values(1), 2);

  // Removing the top over two equal children moves the right one up.
  g.narrow_bands(1).count = 0;
  nth(g, 1).values(1) = 1.0;
  nth(g, 2).values(1) = 5.0;
  nth(g, 3).values(1) = 5.0;
  nth(g, 4).values(1) = 9.0;
  for (int32_t k : {1, 2, 3, 4}) g.insert_narrow_band_node(nth(g, k));
  // Band: 1 at 1, 2 at 2, 3 at 3, 4 at 4; removing 1 brings 4 up, then 3 (the right one) wins.
  g.remove_narrow_band_top();
  EXPECT_EQ(g.narrow_bands(1)(1), &nth(g, 3));
  EXPECT_TRUE(heap_sound(g));

  // Restoring over two equal children moves the left one up.
  g.narrow_bands(1).count = 0;
  nth(g, 1).values(1) = 1.0;
  nth(g, 2).values(1) = 5.0;
  nth(g, 3).values(1) = 5.0;
  for (int32_t k : {1, 2, 3}) g.insert_narrow_band_node(nth(g, k));
  nth(g, 1).values(1) = 7.0;
  g.restore_narrow_band_at(1);
  EXPECT_EQ(g.narrow_bands(1)(1), &nth(g, 2));
  EXPECT_EQ(g.narrow_bands(1)(2), &nth(g, 1));
  EXPECT_EQ(nth(g, 1).int_values(1), 2);
  EXPECT_TRUE(heap_sound(g));
}

TEST(FastMarching, RestorationOnSmallBandsAndAboveASingleChild) {
  auto grid = heap_grid(3);
  FAST_MARCHING& g = *grid;
  g.restore_narrow_band_at(1);  // an empty band: nothing moves
  EXPECT_EQ(g.narrow_bands(1).count, 0);
  nth(g, 1).values(1) = 1.0;
  g.insert_narrow_band_node(nth(g, 1));
  nth(g, 1).values(1) = 50.0;
  g.restore_narrow_band_at(1);
  EXPECT_EQ(g.narrow_bands(1)(1), &nth(g, 1));
  // The top with one (left) child whose key it now exceeds: they exchange places.
  nth(g, 2).values(1) = 60.0;
  g.insert_narrow_band_node(nth(g, 2));
  nth(g, 1).values(1) = 70.0;
  g.restore_narrow_band_at(1);
  EXPECT_EQ(g.narrow_bands(1)(1), &nth(g, 2));
  EXPECT_EQ(nth(g, 2).int_values(1), 1);
  EXPECT_EQ(nth(g, 1).int_values(1), 2);
}

TEST(FastMarching, RandomHeapSequencesKeepPositionsAndPopInOrder) {
  const int32_t n = 300;
  auto grid = heap_grid(n);
  FAST_MARCHING& g = *grid;
  std::mt19937 random(17);
  std::uniform_real_distribution<double> value(-100.0, 100.0);
  std::uniform_int_distribution<int> action(0, 5);
  std::vector<bool> in(static_cast<size_t>(n) + 1, false);
  for (int step = 0; step < 5000; ++step) {
    const int a = action(random);
    DYNAMIC_LIST_OF_FMM_NODE& band = g.narrow_bands(1);
    if (a <= 2) {
      const int32_t k = std::uniform_int_distribution<int32_t>(1, n)(random);
      if (in[static_cast<size_t>(k)]) continue;
      nth(g, k).values(1) = value(random);
      g.insert_narrow_band_node(nth(g, k));
      in[static_cast<size_t>(k)] = true;
    } else if (a == 3 && band.count > 0) {
      in[static_cast<size_t>(band(1)->number)] = false;
      g.remove_narrow_band_top();
    } else if (band.count > 0) {
      const int32_t p = std::uniform_int_distribution<int32_t>(1, band.count)(random);
      FMM_NODE* node = band(p);
      node->values(1) = value(random);
      g.restore_narrow_band_at(node->int_values(1));
    }
    ASSERT_TRUE(heap_sound(g)) << "after step " << step;
  }
  double last = -1.0;
  while (g.narrow_bands(1).count > 0) {
    const double key = std::fabs(g.narrow_bands(1)(1)->values(1));
    EXPECT_GE(key, last);
    last = key;
    g.remove_narrow_band_top();
  }
}

TEST(FastMarching, EmptyBandMarchChangesNothing) {
  auto grid = heap_grid(4);
  grid->run_fast_marching();
  EXPECT_EQ(nth(*grid, 1).values(1), -99999.0);
  EXPECT_TRUE(nth(*grid, 1).pending == false && nth(*grid, 1).in_band == false);
}

TEST(FastMarching, ValuesPerNodeFollowTheOptions) {
  struct Case {
    std::optional<bool> extension;
    std::optional<bool> threshold;
    LibraryVariant variant;
    int32_t values;
  };
  const std::vector<Case> cases{
      {std::nullopt, std::nullopt, LibraryVariant::nolt_tools, 5},
      {std::nullopt, true, LibraryVariant::nolt_tools, 5},
      {false, true, LibraryVariant::nolt_tools, 7},
      {true, std::nullopt, LibraryVariant::nolt_tools, 6},
      {false, std::nullopt, LibraryVariant::nolt_tools, 5},
      {true, true, LibraryVariant::nolt_dll, 6},  // that library keeps no threshold
      {false, true, LibraryVariant::nolt_dll, 5},
  };
  const LibraryVariant before = library_variant();
  for (const Case& c : cases) {
    set_library_variant(c.variant);
    auto grid = linked_grid(2, 2, 1.0, [](int, int) { return 1; }, c.extension, c.threshold);
    EXPECT_EQ(grid->nb_values_per_node, c.values);
    EXPECT_EQ(nth(*grid, 1).values.size(), c.values);
    if (c.values >= 6) {
      EXPECT_EQ(nth(*grid, 1).values(6), -99999.0);
    }
  }
  set_library_variant(before);
}

TEST(FastMarching, SetUpListsNumbersAndLinks) {
  // 3 x 2, all active: numbers column by column.
  auto grid = linked_grid(3, 2, 1.0, [](int, int) { return 1; });
  FAST_MARCHING& g = *grid;
  EXPECT_EQ(g.nb_nodes, 6);
  EXPECT_EQ(node_at(g, 1, 1)->number, 1);
  EXPECT_EQ(node_at(g, 1, 2)->number, 2);
  EXPECT_EQ(node_at(g, 2, 1)->number, 3);
  FMM_NODE& first = nth(g, 1);
  EXPECT_EQ(first.east, &nth(g, 3));
  EXPECT_EQ(first.north, &nth(g, 2));
  EXPECT_EQ(first.west, nullptr);
  EXPECT_EQ(first.south, nullptr);
  EXPECT_EQ(nth(g, 3).west, &first);
  EXPECT_EQ(first.values(1), -99999.0);
  EXPECT_EQ(first.values(2), 1.0);
  EXPECT_EQ(first.values(4), 99999.0);
  EXPECT_EQ(first.values(5), 99999.0);
  EXPECT_DOUBLE_EQ(nth(g, 3).place().x, 1.5);
  EXPECT_EQ(g.narrow_bands(1).growth_step, 1);  // 6 div 4
  EXPECT_EQ(g.nodes_by_code(1).growth_step, 6);
  EXPECT_FALSE(g.one_neighbour_per_axis == false);
  EXPECT_EQ(g.update_order, 1);

  // Adding a node: number 7, in node_numbers at its cell, nb_nodes unchanged.
  auto extra = std::make_unique<FMM_NODE>();
  extra->attach_fmm_node(&g);
  extra->i = 3;
  extra->j = 2;
  FMM_NODE* added = extra.get();
  g.add_fmm_node_to_grid(std::move(extra));
  EXPECT_EQ(added->number, 7);
  EXPECT_EQ(g.node_numbers.get_value_at_ij_nodes_mb_2d(3, 2), 7);
  EXPECT_EQ(g.nb_nodes, 6);
  EXPECT_EQ(added->west, nullptr);

  // A mask of codes -1, 0, 1, 2: lists -1..2, list 0 untouched; an empty west cell gives no
  // link and keeps number 0.
  auto coded = linked_grid(4, 1, 1.0, [](int i, int) { return std::array<int, 4>{-1, 0, 1, 2}[i - 1]; });
  EXPECT_EQ(coded->nodes_by_code.lbound(), -1);
  EXPECT_EQ(coded->nodes_by_code.ubound(), 2);
  EXPECT_EQ(coded->nodes_by_code(0).count, 0);
  EXPECT_FALSE(coded->nodes_by_code(0).references.is_allocated());
  EXPECT_EQ(coded->nodes_by_code(-1).count, 1);
  EXPECT_EQ(coded->nodes_by_code(2).count, 1);
  EXPECT_EQ(coded->nodes_by_code(1).count, 3);
  EXPECT_EQ(coded->node_numbers.get_value_at_ij_nodes_mb_2d(2, 1), 0);
  EXPECT_EQ(node_at(*coded, 3, 1)->west, nullptr);
  EXPECT_FALSE(node_at(*coded, 1, 1)->positive_side);
  EXPECT_EQ(coded->narrow_bands(1).growth_step, 0);  // fewer than 4 cells
  // A band of growth step 0 grows one place at each insertion.
  coded->insert_narrow_band_node(*node_at(*coded, 1, 1));
  EXPECT_EQ(coded->narrow_bands(1).capacity, 1);
  coded->insert_narrow_band_node(*node_at(*coded, 3, 1));
  EXPECT_EQ(coded->narrow_bands(1).capacity, 2);
}

// A digest of the places (their bits and counts) and cells of the nodes of list 1, in order.
uint64_t fmm_place_digest(FAST_MARCHING& g) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (int32_t k = 1; k <= g.nodes_by_code(1).count; ++k) {
    h = test::place_digest(h, *g.nodes_by_code(1)(k));
  }
  return h;
}

// The nodes lie at their cells' centres in the grid's arithmetic, z 0 and no coordinate
// counted, through a second linking after the grid moved, a reset of a node (which keeps its
// place), a node given another place and a new placing of them all: the digests are those of
// the grids whose nodes held their places themselves. A copy of a node lies where it lies.
TEST(FastMarching, PlacesOfTheNodesKeepTheirBits) {
  FAST_MARCHING g;
  g.initialise_fast_marching(test::code_array(
      9, 7, 0.3,
      [](int i, int j) {
        return (i * 7 + j * 3) % 11 == 0 ? 0 : (i + j) % 5 == 0 ? 2 : (i == 4 ? -1 : 1);
      },
      1000.1, -52.7));
  const auto expect_at_centres = [&g] {
    for (int32_t k = 1; k <= g.nb_nodes; ++k) {
      const FMM_NODE& n = *g.nodes_by_code(1)(k);
      const NODE_POSITION at = n.place();
      EXPECT_EQ(std::bit_cast<uint64_t>(at.x),
                std::bit_cast<uint64_t>(index_to_coordinate(n.i, g.origin.x, g.dx))) << k;
      EXPECT_EQ(std::bit_cast<uint64_t>(at.y),
                std::bit_cast<uint64_t>(index_to_coordinate(n.j, g.origin.y, g.dy))) << k;
      EXPECT_EQ(at.z, 0.0);
      EXPECT_EQ(at.nb_coordinates, 0);
    }
  };
  std::vector<uint64_t> digests;
  g.create_links();
  expect_at_centres();
  digests.push_back(fmm_place_digest(g));
  g.set_fmm_node_coordinates();
  digests.push_back(fmm_place_digest(g));
  g.origin.x = 2000.3;
  g.origin.y = 17.9;
  g.create_links();
  expect_at_centres();
  digests.push_back(fmm_place_digest(g));
  FMM_NODE& reset = *g.nodes_by_code(1)(3);
  const NODE_POSITION before_reset = reset.place();
  reset.clear_node_flags_fv(&g);
  EXPECT_EQ(std::bit_cast<uint64_t>(reset.place().x), std::bit_cast<uint64_t>(before_reset.x));
  EXPECT_EQ(std::bit_cast<uint64_t>(reset.place().y), std::bit_cast<uint64_t>(before_reset.y));
  g.nodes_by_code(1)(5)->set_place(VERTEX{});
  digests.push_back(fmm_place_digest(g));
  g.set_fmm_node_coordinates();
  digests.push_back(fmm_place_digest(g));
  EXPECT_EQ(digests, (std::vector<uint64_t>{0xcc6ba3fcb4875e86ULL, 0xcc6ba3fcb4875e86ULL,
                                            0xb523fffb3400738cULL, 0x61b30248b8c89529ULL,
                                            0x1e39e9bb3881ff4eULL}));
  const FMM_NODE& placed = *g.nodes_by_code(1)(7);
  const FMM_NODE copy = placed;
  EXPECT_FALSE(copy.placed_by_frame);
  EXPECT_EQ(std::bit_cast<uint64_t>(copy.place().x), std::bit_cast<uint64_t>(placed.place().x));
  EXPECT_EQ(std::bit_cast<uint64_t>(copy.place().y), std::bit_cast<uint64_t>(placed.place().y));
  EXPECT_EQ(copy.place().nb_coordinates, 0);
}

TEST(FastMarching, CrossingsOfAPolylineGoToTheWestAndSouthNodes) {
  // 6 x 6 cells of 1 m; centres at 0.5 .. 5.5.
  struct Case {
    double x;       // where a vertical line crosses row 3's centre line
    int32_t i;      // node that records it
    double value5;  // its distance east to the crossing
  };
  const std::vector<Case> cases{{3.5, 4, 0.0}, {3.8, 4, 0.3}, {3.3, 3, 0.8}};
  for (const Case& c : cases) {
    auto grid = linked_grid(6, 6, 1.0, [](int, int) { return 1; });
    VECTOR line;
    line.add_point_to_vector(c.x, 2.2);
    line.add_point_to_vector(c.x, 2.9);
    grid->record_fmm_crossings_along_vector(line);
    EXPECT_TRUE(test::close(node_at(*grid, c.i, 3)->values(5), c.value5, 1e-12, 0)) << c.x;
    EXPECT_EQ(node_at(*grid, c.i, 4)->values(5), 99999.0);
    EXPECT_EQ(node_at(*grid, c.i, 3)->values(1), -99999.0);  // nothing else changes
  }
  // A horizontal line crossing column 2's centre line at y = 2.75: value 4 of (2, 3) = 0.25.
  auto grid = linked_grid(6, 6, 1.0, [](int, int) { return 1; });
  VECTOR across;
  across.add_point_to_vector(1.2, 2.75);
  across.add_point_to_vector(2.9, 2.75);
  grid->record_fmm_crossings_along_vector(across);
  EXPECT_TRUE(test::close(node_at(*grid, 2, 3)->values(4), 0.25, 1e-12, 0));
  EXPECT_TRUE(test::close(node_at(*grid, 3, 3)->values(4), 0.25, 1e-12, 0));
  EXPECT_EQ(node_at(*grid, 4, 3)->values(4), 99999.0);
  // A crossing in the first or last column records nothing.
  auto edge = linked_grid(6, 6, 1.0, [](int, int) { return 1; });
  VECTOR near_border;
  near_border.add_point_to_vector(0.7, 2.2);
  near_border.add_point_to_vector(0.7, 2.9);
  edge->record_fmm_crossings_along_vector(near_border);
  for (int32_t i = 1; i <= 6; ++i) EXPECT_EQ(node_at(*edge, i, 3)->values(5), 99999.0);
  // A V crossing row 2's centre line twice between the centres of (3, 2) and (4, 2), at 2.675
  // and 2.825: the eastern crossing is the one kept, whichever way the V is drawn.
  for (const bool reversed : {false, true}) {
    auto v_grid = linked_grid(6, 3, 1.0, [](int, int) { return 1; });
    VECTOR v;
    const double xs[3] = {2.6, 2.75, 2.9}, ys[3] = {0.2, 2.8, 0.2};
    for (int k = 0; k < 3; ++k) v.add_point_to_vector(xs[reversed ? 2 - k : k], ys[reversed ? 2 - k : k]);
    v_grid->record_fmm_crossings_along_vector(v);
    EXPECT_TRUE(test::close(node_at(*v_grid, 3, 2)->values(5), 0.325, 1e-12, 0)) << reversed;
  }
}

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

// A node of its own class: the grid marches it node by node, as any node class that is not
// the plain isotropic one.
class NODE_BY_NODE : public FMM_NODE {};
class GRID_BY_NODE : public FAST_MARCHING {
 public:
  std::unique_ptr<FMM_NODE> new_fmm_node() const override { return std::make_unique<NODE_BY_NODE>(); }
};

// The march of plain nodes on flat arrays gives every node the value, state and band place of
// the march node by node: on a grid with holes and negative codes, at one slowness (keys tie
// all over the band) or varied ones, with both update options, from points and from a
// polyline, and marched again after links were cut.
TEST(FastMarching, FlatMarchMatchesTheNodeByNodeMarch) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> slow(0.5, 2.0);
  const auto code = [](int32_t i, int32_t j) {
    if ((i - 20) * (i - 20) + (j - 12) * (j - 12) < 16) return 0;  // a hole
    return j > 18 ? -1 : 1;
  };
  for (const int32_t variant : {0, 1, 2, 3}) {
    const bool per_axis = variant % 2 == 0;
    const bool uniform = variant < 2;
    FAST_MARCHING flat;
    GRID_BY_NODE by_node;
    for (FAST_MARCHING* g : {&flat, static_cast<FAST_MARCHING*>(&by_node)}) {
      g->initialise_fast_marching(test::code_array(40, 24, 0.5, code));
      g->create_links();
      g->one_neighbour_per_axis = per_axis;
    }
    for (int32_t k = 1; k <= flat.nb_nodes; ++k) {
      const double f = uniform ? 1.0 : slow(random);
      flat.nodes_by_code(1)(k)->values(2) = f;
      by_node.nodes_by_code(1)(k)->values(2) = f;
    }
    const auto same = [&](const char* what) {
      for (int32_t k = 1; k <= flat.nb_nodes; ++k) {
        const FMM_NODE& a = *flat.nodes_by_code(1)(k);
        const FMM_NODE& b = *by_node.nodes_by_code(1)(k);
        ASSERT_EQ(a.values(1), b.values(1)) << what << " node " << k;
        ASSERT_EQ(a.pending, b.pending) << what << " node " << k;
        ASSERT_EQ(a.in_band, b.in_band) << what << " node " << k;
        ASSERT_EQ(a.int_values(1), b.int_values(1)) << what << " node " << k;
      }
      EXPECT_EQ(flat.narrow_bands(1).count, 0);
    };
    Array2<double> points(2, 2);
    points(1, 1) = 3.1;
    points(2, 1) = 2.2;
    points(1, 2) = 15.3;
    points(2, 2) = 6.6;
    for (FAST_MARCHING* g : {&flat, static_cast<FAST_MARCHING*>(&by_node)}) {
      g->set_fmm_seeds_from_points(points);
      g->run_fast_marching();
    }
    same("points");
    // A wall cut between two columns after the first march: the next march sees it.
    for (FAST_MARCHING* g : {&flat, static_cast<FAST_MARCHING*>(&by_node)}) {
      for (int32_t j = 2; j <= 16; ++j) {
        FMM_NODE* a = node_at(*g, 10, j);
        if (a != nullptr && a->east != nullptr) g->nodes_by_code(1).clear_fmm_node_link(*a);
      }
    }
    ZONES zones;
    auto* zone = new ZONE;
    auto* line = new VECTOR;
    line->add_point_to_vector(1.3, 10.7);
    line->add_point_to_vector(18.9, 3.4);
    zone->vectors.add_vector_to_list(line);
    zones.zones.add_zone_to_list(zone);
    for (FAST_MARCHING* g : {&flat, static_cast<FAST_MARCHING*>(&by_node)}) {
      g->set_fmm_seeds_from_zones(zones);
      g->run_fast_marching();
    }
    same("polyline");
  }
}

// The nodes a grid makes lie in one block of its node class, their values laid out by value in
// the block (stride: the node count) as the grid's layout while the block lives: set to their
// first values on each kind of grid and count of values, laid out again when the grid is
// initialised again, apart once a node joins another grid, and the layout gone with the grid.
// A grid class that names only its single nodes' class makes them one by one.
TEST(FastMarching, NodesLieInOneBlockOfTheirClassWithTheirValuesLaidOutByTheGrid) {
  const auto expect_first_values = [](const FMM_NODE& p, int32_t nv, int32_t ni) {
    ASSERT_EQ(p.value_count(), nv);
    ASSERT_EQ(p.int_value_count(), ni);
    const std::array<double, 7> first{-99999.0, 1.0, 0.0, 99999.0, 99999.0, -99999.0, -99999.0};
    for (int32_t k = 1; k <= nv; ++k) EXPECT_EQ(p.values(k), first[static_cast<size_t>(k - 1)]) << k;
    for (int32_t k = 1; k <= ni; ++k) EXPECT_EQ(p.int_values(k), 0);
  };
  const auto mask = test::code_array(5, 3, 1.0, [](int i, int j) { return (i + j) % 4 == 0 ? 0 : 1; });
  struct Case {
    std::function<std::unique_ptr<FAST_MARCHING>()> make;
    const std::type_info& node_class;
    int32_t integers;
  };
  const std::vector<Case> cases{
      {[] { return std::make_unique<FAST_MARCHING>(); }, typeid(FMM_NODE), 1},
      {[] { return std::make_unique<FAST_MARCHING_ANISO>(); }, typeid(FMM_NODE_ANISO), 2},
      {[] { return std::make_unique<FAST_MARCHING_ANISO_V2>(); }, typeid(FMM_NODE_ANISO_V2), 2},
  };
  for (const Case& c : cases) {
    std::unique_ptr<FAST_MARCHING> grid = c.make();
    const uint16_t link = grid->link_number();
    for (const auto& [extension, threshold, nv] :
         {std::tuple{std::optional<bool>{}, std::optional<bool>{}, 5}, {false, true, 7}, {true, false, 6}}) {
      grid->initialise_fast_marching(mask, extension, threshold);
      grid->create_links();
      const int32_t n = grid->nb_nodes;
      ASSERT_EQ(n, 11);
      for (int32_t p = 1; p <= n; ++p) {
        const FMM_NODE& node = nth(*grid, p);
        EXPECT_TRUE(typeid(node) == c.node_class);
        EXPECT_EQ(node.values.stride(), n);
        EXPECT_EQ(node.int_values.stride(), n);
        expect_first_values(node, nv, c.integers);
      }
      EXPECT_EQ(fd_block_arrays_by_grid[link].value_count, nv);
    }
    // A node that joins another grid takes arrays of its own; the others keep theirs.
    FAST_MARCHING other;
    other.initialise_fast_marching(mask);
    FMM_NODE& moved = nth(*grid, 2);
    nth(*grid, 3).values(1) = 4.5;
    moved.values(1) = 2.5;
    moved.attach_fmm_node(&other);
    EXPECT_EQ(moved.values.stride(), 1);
    expect_first_values(moved, 5, 1);
    EXPECT_EQ(nth(*grid, 3).values(1), 4.5);
    expect_first_values(nth(*grid, 1), 6, c.integers);
    moved.attach_fmm_node(grid.get());
    expect_first_values(moved, 6, c.integers);
    // The grid's own node store (which a fast-marching grid leaves empty) let go leaves the
    // layout to the nodes of the march.
    grid->free_grid_nodes_2d_fd();
    EXPECT_EQ(nth(*grid, 3).values(1), 4.5);
    expect_first_values(nth(*grid, 1), 6, c.integers);
    grid.reset();
    EXPECT_EQ(fd_block_arrays_by_grid[link].values, nullptr);
    EXPECT_EQ(fd_block_arrays_by_grid[link].integers, nullptr);
  }
  GRID_BY_NODE by_node;
  by_node.initialise_fast_marching(mask);
  for (int32_t p = 1; p <= by_node.nb_nodes; ++p) {
    EXPECT_TRUE(typeid(nth(by_node, p)) == typeid(NODE_BY_NODE));
    EXPECT_EQ(nth(by_node, p).values.stride(), 1);
    expect_first_values(nth(by_node, p), 5, 1);
  }
}

}  // namespace
}  // namespace nolt
