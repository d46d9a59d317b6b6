#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "core/console/console.hpp"
#include "hydrology/basin/basin_test_support.hpp"
#include "mesh/grids/fd_grid_test_support.hpp"

namespace nolt {
namespace {

using test::make_basin;
using test::node_at;

// Active cells of a 7 x 6 grid, row j = 6 first:
//   .......
//   .###...
//   .####..
//   .#####.
//   .##.##.
//   .......
const std::vector<std::string> pattern = {".......", ".##.##.", ".#####.",
                                          ".####..", ".###...", "......."};

bool pattern_cell(int32_t i, int32_t j) {
  return pattern[static_cast<size_t>(j - 1)][static_cast<size_t>(i - 1)] == '#';
}

TEST(BasinMesher, InteriorNodesFirstBorderNodesFromTheBackInScanOrder) {
  DRAINAGE_BASIN basin;
  ConsoleCapture output;
  make_basin(basin, 7, 6, 25.0, pattern_cell);
  EXPECT_NE(output.text().find(" Mesher\n"), std::string::npos);
  const int32_t n = basin.basin_node_count();
  ASSERT_EQ(n, 16);
  // Interior cells (all four neighbours active) in scan order: (3, 3), (3, 4), (4, 4), (5, 3).
  EXPECT_EQ(basin.interior_cell_count, 4);
  EXPECT_EQ(node_at(basin, 3, 3)->number, 1);
  EXPECT_EQ(node_at(basin, 3, 4)->number, 2);
  EXPECT_EQ(node_at(basin, 4, 4)->number, 3);
  EXPECT_EQ(node_at(basin, 5, 3)->number, 4);
  EXPECT_EQ(node_at(basin, 2, 2)->number, n);  // first border cell in scan order
  EXPECT_EQ(node_at(basin, 2, 3)->number, n - 1);
  for (int32_t p = 1; p <= n; ++p) {
    NODE_2D_FD_BASIN& b = basin.node(p);
    EXPECT_EQ(b.number, p);
    EXPECT_EQ(b.kind(), p <= 4 ? 0 : 1);
    EXPECT_EQ(b.x(), (b.i - 0.5) * 25.0);
    EXPECT_EQ(b.y(), (b.j - 0.5) * 25.0);
    EXPECT_EQ(b.mesh(), &basin);
    EXPECT_EQ(b.values.size(), 10);
    EXPECT_EQ(b.codes().size(), 4);
  }
}

TEST(BasinMesher, CardinalAndDiagonalLinks) {
  DRAINAGE_BASIN basin;
  ConsoleCapture quiet;
  make_basin(basin, 7, 6, 25.0, pattern_cell);
  for (int32_t p = 1; p <= basin.basin_node_count(); ++p) basin.node(p).link_node_to_mesh();
  NODE_2D_FD_BASIN& inner = *node_at(basin, 4, 4);
  EXPECT_EQ(inner.west, node_at(basin, 3, 4));
  EXPECT_EQ(inner.east, node_at(basin, 5, 4));
  EXPECT_EQ(inner.south, node_at(basin, 4, 3));
  EXPECT_EQ(inner.north, node_at(basin, 4, 5));
  // Diagonals only towards interior cells: (3, 3) and (5, 3); (3, 5) is a border cell and
  // (5, 5) inactive.
  EXPECT_EQ(inner.neighbour_sw(), node_at(basin, 3, 3));
  EXPECT_EQ(inner.neighbour_se(), node_at(basin, 5, 3));
  EXPECT_EQ(inner.neighbour_nw(), nullptr);
  EXPECT_EQ(inner.neighbour_ne(), nullptr);
  // A border cell is linked to its active neighbours only.
  NODE_2D_FD_BASIN& corner = *node_at(basin, 2, 2);
  EXPECT_EQ(corner.south, nullptr);
  EXPECT_EQ(corner.west, nullptr);
  EXPECT_EQ(corner.east, node_at(basin, 3, 2));
  EXPECT_EQ(corner.north, node_at(basin, 2, 3));
  EXPECT_EQ(corner.neighbour_ne(), node_at(basin, 3, 3));
  EXPECT_EQ(node_at(basin, 3, 2)->neighbour_ne(), nullptr);  // (4, 3) is active but a border cell

  // The basin's links of all nodes at once are those of the nodes one by one.
  DRAINAGE_BASIN at_once;
  make_basin(at_once, 7, 6, 25.0, pattern_cell);
  at_once.link_nodes_to_mesh();
  for (int32_t p = 1; p <= basin.basin_node_count(); ++p) {
    const NODE_2D_FD_BASIN& a = basin.node(p);
    const NODE_2D_FD_BASIN& b = at_once.node(p);
    for (size_t k = 0; k < basin_diagonals.size(); ++k) {
      const NODE_2D_FD_BASIN* m = b.diagonal(k);
      EXPECT_EQ(m == nullptr ? nullptr : node_at(basin, m->i, m->j), a.diagonal(k)) << p << " " << k;
    }
  }

  // A diagonal link is kept as a mark and found again when read: through the cardinal links
  // while they stand, through the grid's numbering once they are cut, and never towards a
  // link that was not made.
  inner.west = nullptr;
  node_at(basin, 4, 3)->west = nullptr;
  EXPECT_EQ(inner.neighbour_sw(), node_at(basin, 3, 3));
  inner.east = nullptr;
  EXPECT_EQ(inner.neighbour_se(), node_at(basin, 5, 3));
  EXPECT_EQ(inner.neighbour_nw(), nullptr);
  NODE_2D_FD_BASIN& unlinked = *node_at(at_once, 4, 4);
  unlinked.diagonal_links = 0;
  for (size_t k = 0; k < basin_diagonals.size(); ++k) EXPECT_EQ(unlinked.diagonal(k), nullptr) << k;
  // What a node of a grid of millions carries.
  EXPECT_LE(sizeof(NODE_2D_FD_BASIN), 112U);
}

// A basin whose mesher leaves the diagonal links to the walk of link_nodes_to_mesh, as every
// grid whose nodes keep no such marks does.
class WALKED_BASIN : public DRAINAGE_BASIN {
 protected:
  uint8_t* diagonal_marks_of_block_nodes() const override { return nullptr; }
};

// Everything a basin node holds that the set-up and the routing write: indices, place, kinds,
// links (by number) and values, bit for bit.
void expect_same_nodes(DRAINAGE_BASIN& a, DRAINAGE_BASIN& b, const std::string& label) {
  ASSERT_EQ(a.basin_node_count(), b.basin_node_count()) << label;
  const auto number = [](const NODE_FD* m) { return m == nullptr ? 0 : m->number; };
  const auto bits = [](double v) { return std::bit_cast<uint64_t>(v); };
  for (int32_t p = 1; p <= a.basin_node_count(); ++p) {
    const NODE_2D_FD_BASIN& x = a.node(p);
    const NODE_2D_FD_BASIN& y = b.node(p);
    const std::string at = label + " node " + std::to_string(p);
    ASSERT_EQ(std::make_tuple(x.i, x.j, x.number, x.status, x.diagonal_links.get()),
              std::make_tuple(y.i, y.j, y.number, y.status, y.diagonal_links.get()))
        << at;
    EXPECT_EQ(bits(x.place().x), bits(y.place().x)) << at;
    EXPECT_EQ(bits(x.place().y), bits(y.place().y)) << at;
    EXPECT_EQ(x.place().nb_coordinates, y.place().nb_coordinates) << at;
    EXPECT_EQ(std::make_tuple(number(x.west), number(x.east), number(x.north), number(x.south),
                              number(x.downstream)),
              std::make_tuple(number(y.west), number(y.east), number(y.north), number(y.south),
                              number(y.downstream))) << at;
    for (size_t k = 0; k < basin_diagonals.size(); ++k) {
      EXPECT_EQ(number(x.diagonal(k)), number(y.diagonal(k))) << at << " diagonal " << k;
    }
    ASSERT_EQ(x.values.size(), y.values.size()) << at;
    for (int32_t v = 1; v <= x.values.size(); ++v) EXPECT_EQ(bits(x.values(v)), bits(y.values(v))) << at << " value " << v;
    ASSERT_EQ(x.int_values.size(), y.int_values.size()) << at;
    for (int32_t v = 1; v <= x.int_values.size(); ++v) EXPECT_EQ(x.int_values(v), y.int_values(v)) << at << " code " << v;
  }
}

// Holder e of the basin given a basin node made apart in place of the block's, with the same
// cell, number, kind and values.
void hold_a_node_made_apart(DRAINAGE_BASIN& basin, int32_t e) {
  const NODE_2D_FD& held = *basin.grid_nodes(e);
  auto* apart = new NODE_2D_FD_BASIN();
  apart->i = held.i;
  apart->j = held.j;
  apart->number = held.number;
  apart->status = held.status;
  apart->owner_grid = &basin;
  apart->init_node_2d_fd(10, 4);
  apart->values(1) = held.values(1);
  basin.grid_nodes(e) = GRID_NODE_HOLDER(apart);
}

TEST(BasinMesher, DiagonalLinksOfTheMesherAreThoseOfTheWalk) {
  struct Case {
    const char* label;
    int32_t nx, ny;
    uint32_t seed;
    double inactive, negative;  // shares of the inner cells
    bool change_mask;           // a cell's code changed between the mesher and the links
    bool replace_holder;        // the first holder given a node of its own in between
  };
  const Case cases[] = {
      {"all inner cells", 12, 9, 1, 0.0, 0.0, false, false},
      {"inactive cells", 31, 23, 2, 0.3, 0.0, false, false},
      {"negative codes", 23, 31, 3, 0.0, 0.3, false, false},
      {"both", 40, 40, 4, 0.2, 0.2, false, false},
      {"both, the mask changed after meshing", 40, 40, 5, 0.2, 0.2, true, false},
      {"all inner cells, a holder given a node of its own", 12, 9, 7, 0.0, 0.0, false, true},
      {"one column", 3, 12, 6, 0.0, 0.0, false, false},
  };
  for (const Case& c : cases) {
    std::mt19937 random(c.seed);
    std::uniform_real_distribution<double> share(0.0, 1.0);
    Array2<int8_t> codes(c.nx, c.ny);
    Array2<double> z(c.nx, c.ny);
    for (int32_t j = 1; j <= c.ny; ++j) {
      for (int32_t i = 1; i <= c.nx; ++i) {
        const double u = share(random);
        codes(i, j) = !test::inner_cells(i, j, c.nx, c.ny) ? 0 : u < c.inactive ? 0 : u < c.inactive + c.negative ? -1 : 1;
        z(i, j) = std::floor(share(random) * 8.0) + 0.01 * (i + j);  // plateaus and pits
      }
    }
    if (c.change_mask) {
      // Cells (5, 5) and (9, 7) of code 1 with their four neighbours: of the interior kind.
      for (const auto& [ci, cj] : {std::pair{5, 5}, std::pair{9, 7}}) {
        for (int32_t i = ci - 1; i <= ci + 1; ++i) {
          for (int32_t j = cj - 1; j <= cj + 1; ++j) codes(i, j) = 1;
        }
      }
    }
    const auto code = [&](int32_t i, int32_t j) { return codes(i, j); };
    const auto elevation = [&](int32_t i, int32_t j) { return z(i, j); };
    for (const int32_t neighbours : {4, 8}) {
      const std::string label = std::string(c.label) + ", " + std::to_string(neighbours) + " neighbours";
      DRAINAGE_BASIN marked;
      WALKED_BASIN walked;
      ConsoleCapture quiet;
      test::make_basin_of_codes(marked, c.nx, c.ny, 25.0, code, elevation, 100.0, 200.0);
      test::make_basin_of_codes(walked, c.nx, c.ny, 25.0, code, elevation, 100.0, 200.0);
      for (DRAINAGE_BASIN* basin : {static_cast<DRAINAGE_BASIN*>(&marked), static_cast<DRAINAGE_BASIN*>(&walked)}) {
        if (c.change_mask) {
          // An interior cell of code 1 with a node turned to a negative code, and another
          // made inactive: the kinds of the links' cells are no longer the mesher's.
          basin->MESH_2D::nap(5, 5) = -1;
          basin->MESH_2D::nap(9, 7) = 0;
        }
        // The node of the first holder is one of the basin's own, made apart; the block's
        // node stays linked to its neighbours.
        if (c.replace_holder) hold_a_node_made_apart(*basin, 1);
      }
      // The mesher's visit has left the links the walk gives (with the mask and holders unchanged).
      walked.link_nodes_to_mesh();
      if (!c.change_mask && !c.replace_holder) {
        for (int32_t p = 1; p <= marked.basin_node_count(); ++p) {
          ASSERT_EQ(marked.node(p).diagonal_links, walked.node(p).diagonal_links) << label << " node " << p;
        }
      }
      marked.link_nodes_to_mesh();
      expect_same_nodes(marked, walked, label + ", linked");
      // A second linking changes nothing.
      marked.link_nodes_to_mesh();
      expect_same_nodes(marked, walked, label + ", linked twice");
      if (c.replace_holder) {
        // The block's node that no holder holds any more keeps no link either.
        const auto first = [](DRAINAGE_BASIN& basin) {
          return static_cast<const NODE_2D_FD_BASIN*>(basin.grid_node_block->block_node(0));
        };
        EXPECT_EQ(first(marked)->diagonal_links, first(walked)->diagonal_links) << label;
      }
      marked.route_flow_drainage_basin(neighbours, nullptr, 0.0);
      walked.route_flow_drainage_basin(neighbours, nullptr, 0.0);
      expect_same_nodes(marked, walked, label + ", routed");
    }
  }
}

// The values a grid array gives the nodes are those of their cells, whether the fill finds each
// node's cell from the kinds the mesher numbered the nodes by or reads it off the node: masks
// with inactive cells and negative codes, widths on either side of 16 and of one column, reals
// and doubles, and a holder given a node of its own before the fill (the nodes' way then).
TEST(BasinMesher, FillFromAnArrayGivesEveryNodeItsCellsValue) {
  struct Case {
    const char* label;
    int32_t nx, ny;
    uint32_t seed;
    double inactive, negative;
    bool replace_holder;
  };
  const Case cases[] = {
      {"all inner cells", 12, 9, 11, 0.0, 0.0, false},
      {"inactive cells", 33, 23, 12, 0.3, 0.0, false},
      {"negative codes", 17, 40, 13, 0.0, 0.3, false},
      {"both", 47, 31, 14, 0.2, 0.2, false},
      {"one column", 3, 21, 15, 0.1, 0.1, false},
      {"a holder given a node of its own", 19, 18, 16, 0.2, 0.2, true},
  };
  for (const Case& c : cases) {
    std::mt19937 random(c.seed);
    std::uniform_real_distribution<double> share(0.0, 1.0);
    Array2<int8_t> codes(c.nx, c.ny);
    const HEADER_NOLT_ARRAY h = test::grid_header(c.nx, c.ny, 25.0, 25.0, 100.0, 200.0);
    NOLT_DOUBLE_2D doubles;
    doubles.init_from_header_double_2d(h);
    NOLT_REAL_2D reals;
    reals.init_from_header_real_2d(h);
    for (int32_t j = 1; j <= c.ny; ++j) {
      for (int32_t i = 1; i <= c.nx; ++i) {
        const double u = share(random);
        codes(i, j) = !test::inner_cells(i, j, c.nx, c.ny) ? 0
                      : u < c.inactive                     ? 0
                      : u < c.inactive + c.negative        ? -1
                                                           : 1;
        doubles.values(i, j) = 1000.0 * share(random) + 1e-9 * i;
        reals.values(i, j) = static_cast<float>(500.0 * share(random));
      }
    }
    const auto code = [&](int32_t i, int32_t j) { return codes(i, j); };
    for (const NOLT_ARRAY* array : {static_cast<const NOLT_ARRAY*>(&doubles), static_cast<const NOLT_ARRAY*>(&reals)}) {
      const bool real = array == &reals;
      const std::string label = std::string(c.label) + (real ? ", reals" : ", doubles");
      DRAINAGE_BASIN marked;
      WALKED_BASIN walked;
      ConsoleCapture quiet;
      test::make_basin_of_codes(marked, c.nx, c.ny, 25.0, code, {}, 100.0, 200.0);
      test::make_basin_of_codes(walked, c.nx, c.ny, 25.0, code, {}, 100.0, 200.0);
      if (c.replace_holder) {
        hold_a_node_made_apart(marked, 2);
        hold_a_node_made_apart(walked, 2);
      }
      marked.fill_nodes_from_array_2d_fd(*array, 1);
      walked.fill_nodes_from_array_2d_fd(*array, 1);
      // Linked, the two agree on the diagonal marks too.
      marked.link_nodes_to_mesh();
      walked.link_nodes_to_mesh();
      expect_same_nodes(marked, walked, label);
      for (int32_t p = 1; p <= marked.basin_node_count(); ++p) {
        const NODE_2D_FD_BASIN& b = marked.node(p);
        const double want = real ? static_cast<double>(reals.values(b.i, b.j)) : doubles.values(b.i, b.j);
        ASSERT_EQ(std::bit_cast<uint64_t>(b.values(1)), std::bit_cast<uint64_t>(want)) << label << " node " << p;
      }
    }
  }
}

// The nodes of basins on seeded masks with inactive cells, at origins and cell sizes whose
// sums round, keep the bits of their places: the digest is that of the nodes that held their
// places themselves. A node given another place, then reset, keeps it;
// one reset keeps its cell's centre; the grid's frame moved after meshing moves no node.
TEST(BasinMesher, PlacesOfTheNodesKeepTheirBits) {
  struct Case {
    int32_t nx, ny;
    double d, x0, y0;
    uint32_t seed;
    uint64_t digest;
  };
  const Case cases[] = {{37, 23, 0.1, 123456.789, -9876.54321, 7, 0x678cff93313cfbd4ULL},
                        {64, 64, 25.0, 0.0, 0.0, 11, 0x1c70b336d68eb3b0ULL},
                        {3, 40, 3.3, 1e7 + 0.3, 2e6 - 0.7, 3, 0xf0fa1e455cae497bULL}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed);
    std::mt19937 random(c.seed);
    std::vector<uint8_t> active(static_cast<size_t>(c.nx * c.ny));
    for (uint8_t& a : active) a = random() % 4 != 0 ? 1 : 0;
    DRAINAGE_BASIN basin;
    ConsoleCapture output;
    make_basin(
        basin, c.nx, c.ny, c.d,
        [&](int32_t i, int32_t j) {
          return test::inner_cells(i, j, c.nx, c.ny) && active[static_cast<size_t>((j - 1) * c.nx + (i - 1))] != 0;
        },
        {}, c.x0, c.y0);
    uint64_t h = 0xcbf29ce484222325ULL;
    for (int32_t p = 1; p <= basin.basin_node_count(); ++p) {
      const NODE_2D_FD_BASIN& b = basin.node(p);
      h = test::place_digest(h, b);
      EXPECT_EQ(std::bit_cast<uint64_t>(b.x()), std::bit_cast<uint64_t>(c.x0 + (b.i - 0.5) * c.d)) << p;
      EXPECT_EQ(std::bit_cast<uint64_t>(b.y()), std::bit_cast<uint64_t>(c.y0 + (b.j - 0.5) * c.d)) << p;
    }
    EXPECT_EQ(h, c.digest);
    if (basin.basin_node_count() < 3) continue;
    // The frame moved after meshing: the nodes stay where the mesher put them.
    const NODE_POSITION first = basin.node(1).place();
    basin.origin.x += 1000.0;
    basin.dx *= 2.0;
    EXPECT_EQ(std::bit_cast<uint64_t>(basin.node(1).place().x), std::bit_cast<uint64_t>(first.x));
    basin.origin.x -= 1000.0;
    basin.dx /= 2.0;
    // Moved, then reset: the place given stays.
    NODE_2D_FD_BASIN& moved = basin.node(2);
    moved.set_place(-1.25, 7.5, 3.0);
    moved.reset_node_flags_2d_fd();
    EXPECT_EQ(moved.place().x, -1.25);
    EXPECT_EQ(moved.place().z, 3.0);
    EXPECT_EQ(moved.place().nb_coordinates, 3);
    // Reset only: its cell's centre stays, though its indices go.
    NODE_2D_FD_BASIN& reset = basin.node(3);
    const NODE_POSITION centre = reset.place();
    reset.reset_node_flags_2d_fd();
    EXPECT_EQ(reset.i, 0);
    EXPECT_EQ(std::bit_cast<uint64_t>(reset.place().x), std::bit_cast<uint64_t>(centre.x));
    EXPECT_EQ(std::bit_cast<uint64_t>(reset.place().y), std::bit_cast<uint64_t>(centre.y));
    EXPECT_EQ(reset.place().nb_coordinates, 2);
  }
}

TEST(BasinMesher, EmptyGridsAndActiveCellsOnTheFrame) {
  DRAINAGE_BASIN empty;
  ConsoleCapture quiet;
  make_basin(empty, 4, 3, 1.0, [](int32_t, int32_t) { return false; });
  EXPECT_EQ(empty.basin_node_count(), 0);
  EXPECT_EQ(empty.interior_cell_count, 0);

  DRAINAGE_BASIN framed;
  const std::string message = test::stop_message(
      [&] { make_basin(framed, 5, 4, 1.0, [](int32_t i, int32_t j) { return i == 5 && j == 2; }); });
  EXPECT_NE(message.find("Active cell (5, 2) on the outer frame"), std::string::npos) << message;
}

// A node's downstream link and marks read back what was set, whether the node keeps them
// beside its block or in its record, and whatever block the downstream node lies in; a new
// block of the grid starts from none.
TEST(BasinMesher, LinksAndMarksReadBackWhereverTheNodesLie) {
  DRAINAGE_BASIN a, b;
  ConsoleCapture quiet;
  make_basin(a, 7, 6, 25.0, pattern_cell);
  make_basin(b, 7, 6, 25.0, pattern_cell);
  NODE_2D_FD_BASIN alone;
  NODE_2D_FD_BASIN& first = a.node(1);
  for (NODE_2D_FD_BASIN* to :
       {&a.node(2), &first, &b.node(3), &alone, static_cast<NODE_2D_FD_BASIN*>(nullptr)}) {
    first.downstream = to;
    EXPECT_EQ(first.downstream, to);
    alone.downstream = to;
    EXPECT_EQ(alone.downstream, to);
  }
  EXPECT_EQ(a.node(2).downstream, nullptr);
  first.list_position = 7;
  first.river_flag = 255;
  first.membership_mark |= 3;
  alone.list_position = 5;
  alone.second_status = 2;
  EXPECT_EQ(std::make_tuple(first.list_position.get(), first.river_flag.get(),
                            first.membership_mark.get()),
            std::make_tuple(7, uint8_t{255}, uint8_t{3}));
  EXPECT_EQ(std::make_tuple(alone.list_position.get(), alone.second_status.get()),
            std::make_tuple(5, uint8_t{2}));
  EXPECT_EQ(a.node(2).list_position, 0);
  EXPECT_EQ(b.node(1).river_flag, 0);
  a.node(4).downstream = &b.node(1);
  a.create_nodes_with_arrays_2d_fd(10, 4);
  for (int32_t p = 1; p <= a.basin_node_count(); ++p) {
    EXPECT_EQ(a.node(p).downstream, nullptr) << p;
    EXPECT_EQ(a.node(p).list_position, 0) << p;
  }
}

TEST(BasinMesher, NodeOfAPoint) {
  DRAINAGE_BASIN basin;
  ConsoleCapture quiet;
  make_basin(basin, 7, 6, 25.0, pattern_cell);
  // The left edge of cell 3 belongs to cell 3.
  EXPECT_EQ(basin.get_basin_node_at_coordinates(50.0, 60.0), node_at(basin, 3, 3));
  EXPECT_EQ(basin.get_basin_node_at_coordinates(49.9, 60.0), node_at(basin, 2, 3));
  EXPECT_EQ(basin.get_basin_node_at_coordinates(10.0, 10.0), nullptr);   // inactive cell
  EXPECT_EQ(basin.get_basin_node_at_coordinates(-500.0, 60.0), nullptr);  // outside the grid
}

TEST(BasinMesher, NodesAndPointsOfAGridAwayFromTheOrigin) {
  // The cell centres and the lookup both count from the grid's origin, here far from (0, 0)
  // and below it.
  DRAINAGE_BASIN basin;
  ConsoleCapture quiet;
  make_basin(basin, 7, 6, 25.0, pattern_cell, {}, 153000.0, -2250.0);
  const struct {
    int32_t i, j;
  } cells[] = {{2, 2}, {3, 3}, {5, 4}, {4, 5}};
  for (const auto& c : cells) {
    const NODE_2D_FD_BASIN* b = node_at(basin, c.i, c.j);
    ASSERT_NE(b, nullptr) << c.i << " " << c.j;
    EXPECT_EQ(b->x(), 153000.0 + (c.i - 0.5) * 25.0) << c.i;
    EXPECT_EQ(b->y(), -2250.0 + (c.j - 0.5) * 25.0) << c.j;
    // The lower left corner of the cell and its centre give its node.
    EXPECT_EQ(basin.get_basin_node_at_coordinates(153000.0 + (c.i - 1) * 25.0,
                                                  -2250.0 + (c.j - 1) * 25.0), b);
    EXPECT_EQ(basin.get_basin_node_at_coordinates(b->x(), b->y()), b);
  }
  // The same coordinates taken from (0, 0) lie outside the grid.
  EXPECT_EQ(basin.get_basin_node_at_coordinates(62.5, 62.5), nullptr);
}

TEST(BasinMesher, NodeListsGrowAndReferToTheNodes) {
  DRAINAGE_BASIN basin;
  ConsoleCapture quiet;
  make_basin(basin, 7, 6, 25.0, pattern_cell);
  NODE_2D_FD_BASIN& a = basin.node(1);
  DYNAMIC_LIST_OF_NODES_2D_FD_BASIN list;
  list.init_basin_node_list();
  EXPECT_EQ(list.increment, 100);
  list.append_basin_node(a);
  list.append_basin_node(a);
  EXPECT_EQ(list.count, 2);
  EXPECT_EQ(list.capacity, 100);
  EXPECT_EQ(list.at(1), &a);
  EXPECT_EQ(list.at(2), &a);
  list.grow_basin_node_list(120);
  EXPECT_EQ(list.count, 122);
  EXPECT_EQ(list.capacity, 220);
  EXPECT_EQ(list.at(1), &a);
  EXPECT_EQ(list.at(122), nullptr);
  list.init_basin_node_list(0);
  EXPECT_EQ(list.increment, 1);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.capacity, 220);  // storage kept
  // Places taken again in the kept storage are null, not the references they held before.
  list.grow_basin_node_list(2);
  EXPECT_EQ(list.at(1), nullptr);
  EXPECT_EQ(list.at(2), nullptr);
  list.init_basin_node_list(0);
  list.init_basin_node_list(-4);
  EXPECT_EQ(list.increment, 1);

  NODE_2D_FD plain;
  NODE_2D_FD_BASIN* target = &a;
  copy_basin_node_if_basin_type(&plain, target);
  EXPECT_EQ(target, &a);
  copy_basin_node_if_basin_type(&basin.node(2), target);
  EXPECT_EQ(target, &basin.node(2));
}

TEST(BasinMesher, LocalAreasMaximaAndRiverNodesNearAPoint) {
  DRAINAGE_BASIN basin;
  ConsoleCapture quiet;
  make_basin(basin, 7, 6, 25.0, pattern_cell);
  NODE_2D_FD_BASIN& outlet = *node_at(basin, 3, 3);
  EXPECT_EQ(outlet.max_upstream_node_value(7), 0.0);  // no local sub-basin
  outlet.set_n_local_sub_basins(2);
  BASIN_NODE_EXTRAS& e = outlet.extras();
  e.local_sub_basins = Array1<DYNAMIC_LIST_OF_NODES_2D_FD_BASIN>(2);
  for (int32_t k = 1; k <= 2; ++k) e.local_sub_basins(k).init_basin_node_list();
  EXPECT_EQ(outlet.max_upstream_node_value(7), -1e200);  // empty lists
  for (int32_t p = 2; p <= 4; ++p) {
    basin.node(p).values(7) = 100.0 * p;
    e.local_sub_basins(1).append_basin_node(basin.node(p));
  }
  outlet.allocate_node_upstream_values();
  EXPECT_NEAR(e.local_sub_basin_areas(1), 0.0025, 1e-15);  // (3 + 1) x 625 m2
  EXPECT_NEAR(e.local_sub_basin_areas(2), 0.000625, 1e-15);
  EXPECT_EQ(outlet.max_upstream_node_value(7), 400.0);
  EXPECT_EQ(outlet.max_upstream_node_value(7, 2), -1e200);
  outlet.sum_node_inflows();
  EXPECT_NEAR(outlet.upstream_area(), 0.003125, 1e-15);
  outlet.upstream_area() = 0.0;
  outlet.sum_node_upstream_areas();
  EXPECT_NEAR(outlet.upstream_area(), 0.003125, 1e-15);
  outlet.reset_basin_node();
  EXPECT_EQ(outlet.n_local_sub_basins(), 0);
  EXPECT_EQ(e.local_sub_basin_areas(1), 0.0);
  EXPECT_EQ(outlet.river_flag, 255);

  // River nodes: (2, 3) and (4, 3) at the same distance from (3, 3): the smaller offset wins.
  node_at(basin, 2, 3)->values(5) = 10.0;
  node_at(basin, 4, 3)->values(5) = 10.0;
  NODE_2D_FD_BASIN* found = nullptr;
  basin.find_nearest_river_node(62.5, 62.5, found, 5.0, 2);
  EXPECT_EQ(found, node_at(basin, 2, 3));
  basin.find_nearest_river_node(62.5, 62.5, found, 50.0, 2);
  EXPECT_EQ(found, nullptr);
  node_at(basin, 4, 5)->values(5) = 10.0;
  basin.find_nearest_river_node(137.5, 137.5, found, 5.0, 0);
  EXPECT_EQ(found, nullptr);  // (6, 6) holds no node
  // Points far off the grid, on either side, find nothing.
  for (const double far : {1e300, -1e300}) {
    found = &basin.node(1);
    basin.find_nearest_river_node(far, far, found, 5.0, 2);
    EXPECT_EQ(found, nullptr);
  }
}

TEST(BasinMesher, SubBasinOrders) {
  DRAINAGE_BASIN basin;
  ConsoleCapture quiet;
  make_basin(basin, 7, 6, 25.0, pattern_cell,
             [](int32_t i, int32_t j) { return static_cast<double>(3 * i - j); });
  SUB_BASIN sub;
  sub.basin_nodes.init_basin_node_list();
  sub.river_nodes.init_basin_node_list();
  for (int32_t p = 1; p <= 6; ++p) sub.basin_nodes.append_basin_node(basin.node(p));
  for (int32_t p = 7; p <= 9; ++p) {
    basin.node(p).values(5) = p % 3;
    basin.node(p).codes()(3) = 10 - p;
    sub.river_nodes.append_basin_node(basin.node(p));
  }
  sub.sort_nodes_by_elevation();
  EXPECT_EQ(sub.sort_state, 3);
  for (int32_t k = 2; k <= 6; ++k) {
    EXPECT_LE(sub.basin_nodes.at(sub.basin_order(k - 1))->values(1),
              sub.basin_nodes.at(sub.basin_order(k))->values(1));
  }
  sub.sort_nodes_by_flow_value();
  EXPECT_EQ(sub.sort_state, 2);
  EXPECT_EQ(sub.river_order(1), 2);  // node 8, drained area 2
  sub.sort_river_nodes_by_node_value();
  EXPECT_EQ(sub.sort_state, 1);
  EXPECT_EQ(sub.river_order(1), 3);  // node 9, delay 1
  EXPECT_EQ(sub.river_order(3), 1);
}

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

UNIT_HYDROGRAPH ordinates_of(std::vector<double> v, double area) {
  UNIT_HYDROGRAPH u;
  u.uh_type = 4;
  u.time_step = 3600;
  u.area = area;
  u.nb_ordinates = static_cast<int32_t>(v.size());
  u.ordinates = Array1<double>(u.nb_ordinates);
  for (size_t k = 0; k < v.size(); ++k) u.ordinates(static_cast<int64_t>(k) + 1) = v[k];
  return u;
}

TEST(BasinMesher, NormalisedUnitHydrographOfTheUnmeasuredPart) {
  // N (delay 0 steps) with a local unit hydrograph [0.5, 0.5] over 2 km2; the gauged node U
  // upstream (delay 1 step) adds [1] over 3 km2 when its station has no value at the lagged
  // date, else its value counts as measured inflow.
  DRAINAGE_BASIN basin;
  ConsoleCapture quiet;
  make_basin(basin, 7, 6, 25.0, pattern_cell);
  NODE_2D_FD_BASIN& n = basin.node(1);
  NODE_2D_FD_BASIN& u = basin.node(2);
  n.codes()(2) = 0;
  u.codes()(2) = 1;
  u.station_index()[0] = 1;
  n.n_upstream_gauged_nodes() = 1;
  n.extras().upstream_gauged_nodes[0] = &u;
  n.extras().upstream_unit_hydrograph_1 =
      std::make_unique<UNIT_HYDROGRAPH>(ordinates_of({0.25, 0.25, 0.25, 0.25}, 5.0));
  n.extras().upstream_unit_hydrograph_2 = std::make_unique<UNIT_HYDROGRAPH>(ordinates_of({0.5, 0.5}, 2.0));
  u.extras().upstream_unit_hydrograph_2 = std::make_unique<UNIT_HYDROGRAPH>(ordinates_of({1.0}, 3.0));
  DATE_TIME date;
  date.set_date_from_text("02/01/2024", "12:00");
  Array1<DISCRETE_VARIABLE> stations(1);
  stations(1).time_step = 3600;
  stations(1).start = date;
  stations(1).start.add_seconds_to_date(-3 * 3600);
  stations(1).count = 6;
  stations(1).values = Array1<double>(6);
  stations(1).values.fill(7.5);
  stations(1).end = stations(1).start;
  stations(1).end.add_seconds_to_date(6 * 3600);

  // Lagged date = date - 1 step: value 3 of the station.
  n.compute_node_unit_hydrograph_normalised(date, stations);
  const UNIT_HYDROGRAPH& net = *n.extras().normalised_unit_hydrograph;
  ASSERT_EQ(net.nb_ordinates, 2);
  EXPECT_DOUBLE_EQ(net.ordinates(1), 0.5);
  EXPECT_DOUBLE_EQ(net.area, 2.0);
  EXPECT_DOUBLE_EQ(n.extras().measured_inflow, 7.5);

  stations(1).values(3) = -99999.0;
  n.compute_node_unit_hydrograph_normalised(date, stations);
  ASSERT_EQ(net.nb_ordinates, 2);
  EXPECT_DOUBLE_EQ(net.ordinates(1), 0.2);  // [1, 1 + 3] normalised
  EXPECT_DOUBLE_EQ(net.ordinates(2), 0.8);
  EXPECT_DOUBLE_EQ(net.area, 5.0);
  EXPECT_DOUBLE_EQ(n.extras().measured_inflow, 0.0);

  n.extras().upstream_unit_hydrograph_2->nb_ordinates = 0;  // no local part: the total
  n.compute_node_unit_hydrograph_normalised(date, stations);
  EXPECT_EQ(net.nb_ordinates, 4);
  EXPECT_DOUBLE_EQ(net.area, 5.0);
  n.extras().upstream_unit_hydrograph_1->nb_ordinates = 0;
  n.compute_node_unit_hydrograph_normalised(date, stations);
  EXPECT_EQ(net.nb_ordinates, 0);
}

}  // namespace
}  // namespace nolt
