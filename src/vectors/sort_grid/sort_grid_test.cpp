#include "vectors/sort_grid/sort_grid.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "test_support.hpp"
#include "vectors/model/vector_test_support.hpp"

namespace nolt {
namespace {

using test::chain_is_sound;
using test::make_vector;
using test::records_of;

// A zone set of one zone per given vector.
void add_zone(ZONES& set, VECTOR* v) {
  auto* z = new ZONE;
  set.zones.add_zone_to_list(z);
  z->vectors.add_vector_to_list(v);
}

int32_t filed_entries(const SORT_GRID& g) {
  int32_t n = 0;
  for (int32_t i = 1; i <= g.cells.size(1); ++i)
    for (int32_t j = 1; j <= g.cells.size(2); ++j) n += g.cell_count(i, j);
  return n;
}

TEST(SortGrid, SetUpFromACellSizeCoversTheExtent) {
  ZONES line;
  add_zone(line, make_vector({{0, 0}, {10, 0}}));
  sort_zone_vertices_into_grid(line, nullptr, 5.0);
  ASSERT_TRUE(line.sort_grid);
  EXPECT_EQ(line.sort_grid->header.nbx, 3);
  EXPECT_EQ(line.sort_grid->header.nby, 1);
  EXPECT_EQ(line.sort_grid->cell_count(1, 1), 1);  // the only segment start

  ZONES box;
  add_zone(box, make_vector({{0, 0}, {10, 4}}));
  SORT_GRID g;
  g.init_sort_grid(box, nullptr, 1.0);
  EXPECT_EQ(g.header.nbx, 11);
  EXPECT_EQ(g.header.nby, 5);
  SEGMENT_PTR& first = *box.zones.zone(1).vectors.vector(1).first_segment;
  g.add_to_sort_grid(first);
  g.add_to_sort_grid(*first.next);  // the maximum corner lands in the last cell
  EXPECT_EQ(g.cell_count(1, 1), 1);
  EXPECT_EQ(g.cell_count(11, 5), 1);

  // From bounds, with a header copied first and then replaced by the cell size.
  struct Case {
    double d;
    int32_t nx, ny;
  };
  ZONES bounds;
  add_zone(bounds, make_vector({{0, 0}, {10, 5}}));
  HEADER_NOLT_ARRAY given;
  given.nbx = 99;
  given.translx = 7.0;
  for (const Case& c : {Case{2.0, 6, 3}, Case{2.5, 5, 3}}) {
    SORT_GRID b;
    b.init_sort_grid_from_bounds(bounds, &given, c.d);
    EXPECT_EQ(b.header.nbx, c.nx) << c.d;
    EXPECT_EQ(b.header.nby, c.ny) << c.d;
    EXPECT_EQ(b.header.dx, c.d);
    EXPECT_EQ(b.header.dy, c.d);
    EXPECT_EQ(b.header.origx, 0.0);
    EXPECT_EQ(b.header.translx, 7.0);
    EXPECT_EQ(b.cells.size(1), c.nx);
    EXPECT_EQ(b.source, &bounds);
  }
  // A header alone gives the grid.
  SORT_GRID h;
  h.init_sort_grid_from_bounds(bounds, &given);
  EXPECT_EQ(h.cells.size(1), 99);
  EXPECT_EQ(h.cells.size(2), 0);
}

TEST(SortGrid, SetUpOverTheSelectedZones) {
  ZONES set;
  add_zone(set, make_vector({{0, 0}, {1, 1}}));
  add_zone(set, make_vector({{5, 6}, {8, 9}}));
  const std::vector<int32_t> second{2};
  SORT_GRID g;
  g.init_sort_grid(set, nullptr, 1.0, false, second);
  EXPECT_EQ(g.header.origx, 5.0);
  EXPECT_EQ(g.header.origy, 6.0);
  EXPECT_EQ(g.header.nbx, 4);
  g.init_sort_grid_from_bounds(set, nullptr, 1.0);  // the whole set
  EXPECT_EQ(g.header.origx, 0.0);
  EXPECT_EQ(g.header.nbx, 9);
  EXPECT_EQ(g.header.nby, 10);
}

TEST(SortGrid, SetUpFromBoundsPassesOverSlotsWithoutGeometry) {
  // Each zone begins with a slot that holds nothing: a plain slot grown but not filled, or a
  // vector with values without geometry. The box is that of the geometry present.
  ZONES set;
  auto* plain = new ZONE;
  plain->vectors.grow_vector_list(1);
  plain->vectors.add_vector_to_list(make_vector({{2, 3}, {6, 4}}));
  set.zones.add_zone_to_list(plain);
  auto* empty_only = new ZONE;  // widens nothing
  empty_only->vectors.grow_vector_list(2);
  set.zones.add_zone_to_list(empty_only);
  add_zone(set, make_vector({{4, 1}, {5, 9}}));
  auto* valued = new ZONE;
  valued->vectors_with_values.add_vector_with_values_to_list(new VECTOR_WITH_VALUES);
  auto* geometry = new VECTOR_WITH_VALUES;
  geometry->init_vector_with_values(make_vector({{-1, 7}, {3, 8}}), true, true);
  valued->vectors_with_values.add_vector_with_values_to_list(geometry);
  set.zones.add_zone_to_list(valued);

  struct Case {
    bool with_values;
    double origx, origy;
    int32_t nx, ny;
  };
  for (const Case& c : {Case{false, 2, 1, 5, 9}, Case{true, -1, 7, 5, 2}}) {
    SORT_GRID g;
    g.init_sort_grid_from_bounds(set, nullptr, 1.0, c.with_values);
    EXPECT_EQ(g.header.origx, c.origx) << c.with_values;
    EXPECT_EQ(g.header.origy, c.origy) << c.with_values;
    EXPECT_EQ(g.header.nbx, c.nx) << c.with_values;
    EXPECT_EQ(g.header.nby, c.ny) << c.with_values;
  }
}

TEST(SortGrid, SetUpFromZonesMatchesTheWholeSetSetUp) {
  ZONES set;
  add_zone(set, make_vector({{0, 0}, {1, 1}}));
  add_zone(set, make_vector({{5, 6}, {8, 9}}));
  for (std::optional<double> size : {std::optional<double>{}, std::optional<double>{1.0},
                                     std::optional<double>{2.5}}) {
    HEADER_NOLT_ARRAY given;
    given.nbx = 3;
    given.nby = 2;
    given.dx = given.dy = 4.0;
    SORT_GRID a, b;
    a.init_sort_grid_from_zones(set, &given, size);
    b.init_sort_grid_from_bounds(set, &given, size);
    EXPECT_EQ(a.source, &set);
    EXPECT_EQ(a.header.nbx, b.header.nbx);
    EXPECT_EQ(a.header.nby, b.header.nby);
    EXPECT_EQ(a.header.dx, b.header.dx);
    EXPECT_EQ(a.header.origx, b.header.origx);
    EXPECT_EQ(a.header.origy, b.header.origy);
  }
}

TEST(SortGrid, FilingNumbersRecordsAndLeavesChainsIntact) {
  ZONES set;
  add_zone(set, make_vector({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}));
  add_zone(set, make_vector({{0, 1}, {4, 1}}));
  set.zones.zone(2).vectors.add_vector_to_list(make_vector({{0, 2}, {1, 2}, {0, 2.5}}, true));
  VECTOR& five = set.zones.zone(1).vectors.vector(1);
  VECTOR& ring = set.zones.zone(2).vectors.vector(2);
  const auto before = records_of(five);
  const auto ring_before = records_of(ring);
  const int32_t users = five.first_segment->vertex->use_count;

  sort_zone_vertices_into_grid(set, nullptr, 10.0);  // one cell holds everything
  EXPECT_EQ(filed_entries(*set.sort_grid), 4 + 1 + 3);
  EXPECT_EQ(records_of(five), before);
  EXPECT_EQ(records_of(ring), ring_before);
  EXPECT_TRUE(chain_is_sound(five));
  EXPECT_TRUE(chain_is_sound(ring));
  EXPECT_EQ(five.first_segment->vertex->use_count, users);
  EXPECT_EQ(ring.first_segment->vector_number, 2);
  EXPECT_EQ(ring.first_segment->zone_number, 2);
  EXPECT_EQ(five.first_segment->next->zone_number, 1);

  // Only the starts of the first and last segments; a second set-up drops the old entries.
  sort_zone_vertices_into_grid(set, nullptr, 10.0, false, true);
  EXPECT_EQ(filed_entries(*set.sort_grid), 2 + 1 + 2);
  EXPECT_EQ(set.sort_grid->find_in_sort_grid(0.5, 0.1, 0), five.first_segment);  // measured by its own segment
  EXPECT_EQ(set.sort_grid->find_in_sort_grid(3.5, 0.1, 0), before[3]);

  // A record outside the grid is not filed.
  std::unique_ptr<VECTOR> far(make_vector({{50, 50}, {51, 50}}));
  set.sort_grid->add_to_sort_grid(*far->first_segment);
  EXPECT_EQ(filed_entries(*set.sort_grid), 5);
}

TEST(SortGrid, SearchReachAndRefusals) {
  // One short vertical segment per column offset d from the query's cell.
  struct Case {
    int32_t n;
    int32_t reach;
  };
  for (const Case& c : {Case{-5, 0}, Case{-1, 0}, Case{0, 0}, Case{1, 0}, Case{2, 0}, Case{3, 2},
                        Case{7, 2}, Case{8, 3}, Case{14, 3}, Case{15, 4}}) {
    for (int32_t d : {c.reach, c.reach + 1}) {
      ZONES set;
      add_zone(set, make_vector({{0, 0}, {20, 20}}));  // spans the grid, never within below
      add_zone(set, make_vector({{10.5 + d, 10.2}, {10.5 + d, 10.8}}));
      HEADER_NOLT_ARRAY h;
      h.nbx = h.nby = 21;
      h.dx = h.dy = 1.0;
      sort_zone_vertices_into_grid(set, &h);
      const SEGMENT_PTR* found = set.sort_grid->find_in_sort_grid(10.5, 10.5, c.n);
      const SEGMENT_PTR* segment = set.zones.zone(2).vectors.vector(1).first_segment;
      if (d <= c.reach) {
        EXPECT_EQ(found, segment) << "n " << c.n << " d " << d;
      } else {
        EXPECT_NE(found, segment) << "n " << c.n << " d " << d;
      }
    }
  }

  ZONES set;
  add_zone(set, make_vector({{0, 0}, {1, 0}}));
  add_zone(set, make_vector({{2.1, -1}, {1.5, 3}}));  // starts in cell (2, 1), leans over (1, 1)
  sort_zone_vertices_into_grid(set, nullptr, 2.0);
  ASSERT_EQ(set.sort_grid->header.nbx, 2);
  ASSERT_EQ(set.sort_grid->header.nby, 3);
  const SEGMENT_PTR* leaning = set.zones.zone(2).vectors.vector(1).first_segment;
  // Near the border of cell (1, 1) with reach 0 the leaning segment is not seen.
  EXPECT_EQ(set.sort_grid->find_in_sort_grid(1.9, 0.5, 0), nullptr);
  EXPECT_EQ(set.sort_grid->find_in_sort_grid(1.9, 0.5, 3), leaning);
  // Feet beyond the end of every segment: nothing.
  EXPECT_EQ(set.sort_grid->find_in_sort_grid(1.2, 5.0, 8), nullptr);
  // One coordinate: y taken as 0.
  EXPECT_EQ(set.sort_grid->find_in_sort_grid(0.5, std::nullopt, 0),
            set.zones.zone(1).vectors.vector(1).first_segment);

  ConsoleCapture console;
  SORT_GRID g;
  EXPECT_THROW(g.init_sort_grid(set, nullptr, 0.0), ProcessStop);
  EXPECT_THROW(g.init_sort_grid(set, nullptr, -1.0), ProcessStop);
  ZONES empty;
  g.init_sort_grid(empty, nullptr, 1.0);
  EXPECT_EQ(g.cells.size(), 0);
  EXPECT_EQ(g.find_in_sort_grid(0.0, 0.0, 8), nullptr);
}

// A cell size far below the zones' extent, or a given header of counts that each fit 32 bits,
// making more cells than a grid may have stops before the cells are made, naming the cell
// size or the counts; it never wraps a count (3e9 columns) nor asks for the memory.
TEST(SortGrid, GridsOfMoreCellsThanAGridMayHaveStop) {
  ZONES box;
  add_zone(box, make_vector({{0, 0}, {1000, 500}}));
  struct Case {
    const char* what;
    double cell_size;  // 0: the given header alone
    int32_t nbx, nby;
    const char* message;
  };
  const Case cases[] = {
      {"cells of 1e-6 (10^9 x 5 10^8)", 1e-6, 0, 0, "the cell size 0.000001"},
      {"cells of 1e-9 (10^12 columns, past 32 bits)", 1e-9, 0, 0, "the cell size 0.000000"},
      {"cells of 0.01 (10^5 x 5 10^4)", 0.01, 0, 0, "the cell size 0.010000"},
      {"given header of 2^31 - 1 x 2 cells", 0.0, 2147483647, 2,
       "the grid of nbx = 2147483647, nby = 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HEADER_NOLT_ARRAY given;
    given.nbx = c.nbx;
    given.nby = c.nby;
    given.dx = given.dy = 1.0;
    SORT_GRID g;
    ConsoleCapture console;
    try {
      if (c.cell_size > 0.0) {
        g.init_sort_grid(box, nullptr, c.cell_size);
      } else {
        g.init_sort_grid(box, &given, std::nullopt);
      }
      ADD_FAILURE() << "made";
    } catch (const ProcessStop& s) {
      EXPECT_NE(s.message().find("ERROR in init_sort_grid: " + std::string(c.message)),
                std::string::npos)
          << s.message();
      EXPECT_NE(s.message().find("nothing is allocated"), std::string::npos) << s.message();
    }
    EXPECT_EQ(g.cells.size(), 0);
  }
  // A fine grid that a grid may have is made.
  SORT_GRID fine;
  fine.init_sort_grid(box, nullptr, 1.0);
  EXPECT_EQ(fine.cells.size(), 1001 * 501);
}

// The grid's answer equals a scan of every segment whose start lies in the searched cells.
TEST(SortGrid, MatchesABruteForceSearchOverTheSearchedCells) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(0.0, 100.0), step(-4.0, 4.0);
  ZONES set;
  for (int32_t z = 1; z <= 5; ++z) {
    auto* zone = new ZONE;
    set.zones.add_zone_to_list(zone);
    for (int32_t k = 0; k < 20; ++k) {
      auto* v = new VECTOR;
      double x = u(rng), y = u(rng);
      for (int32_t p = 0; p < 6; ++p, x += step(rng), y += step(rng)) v->add_point_to_vector(x, y);
      zone->vectors.add_vector_to_list(v);
    }
  }
  sort_zone_vertices_into_grid(set, nullptr, 3.0);
  const SORT_GRID& g = *set.sort_grid;
  int32_t hits = 0;
  for (int32_t q = 0; q < 400; ++q) {
    const double x = u(rng), y = u(rng);
    const int32_t n = q % 16;
    int32_t reach = static_cast<int32_t>(std::sqrt(static_cast<float>(n + 1)));
    if (reach == 1) reach = 0;
    const int32_t i0 = coordinate_to_index(x, g.header.origx, g.header.dx);
    const int32_t j0 = coordinate_to_index(y, g.header.origy, g.header.dy);
    VERTEX p;
    p.set_vertex(x, y);
    SEGMENT_PTR* best = nullptr;
    double best_d = 1e100;
    for (int32_t z = 1; z <= set.zones.count; ++z) {
      ZONE& zone = set.zones.zone(z);
      for (int32_t k = 1; k <= zone.vectors.count; ++k) {
        SEGMENT_PTR* r = zone.vectors.vector(k).first_segment;
        for (; r != nullptr && r->next != nullptr; r = r->next) {
          const int32_t i = coordinate_to_index(r->vertex->x, g.header.origx, g.header.dx);
          const int32_t j = coordinate_to_index(r->vertex->y, g.header.origy, g.header.dy);
          if (std::abs(i - i0) > reach || std::abs(j - j0) > reach) continue;
          bool within = false;
          const double d = distance_to_segment(p, *r, nullptr, 1, &within);
          if (within && d < best_d) {
            best_d = d;
            best = r;
          }
        }
      }
    }
    ASSERT_EQ(g.find_in_sort_grid(x, y, n), best) << q;
    if (best != nullptr) ++hits;
  }
  EXPECT_GT(hits, 100);
  for (int32_t z = 1; z <= set.zones.count; ++z)
    for (int32_t k = 1; k <= set.zones.zone(z).vectors.count; ++k)
      ASSERT_TRUE(chain_is_sound(set.zones.zone(z).vectors.vector(k)));
}

}  // namespace
}  // namespace nolt
