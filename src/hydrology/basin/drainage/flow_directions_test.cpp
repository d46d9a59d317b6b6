#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/console/console.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/basin/basin_test_support.hpp"

namespace nolt {
namespace {

using test::make_basin;

std::string file_bytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using test::node_at;
using test::ScratchFolder;

// A 7 x 7 grid with its 5 x 5 inner block active: the centre (4, 4) at 10, its eight
// neighbours (interior cells) as given, every other cell at 20.
struct Neighbourhood {
  double sw = 20, s = 20, se = 20, w = 20, e = 20, nw = 20, n = 20, ne = 20;
};

void centre_basin(DRAINAGE_BASIN& basin, const Neighbourhood& h) {
  make_basin(basin, 7, 7, 2.0, [](int32_t i, int32_t j) { return test::inner_cells(i, j, 7, 7); },
             [&](int32_t i, int32_t j) {
               const int32_t di = i - 4, dj = j - 4;
               if (std::abs(di) > 1 || std::abs(dj) > 1) return 20.0;
               if (di == 0 && dj == 0) return 10.0;
               if (dj == -1) return di == -1 ? h.sw : di == 0 ? h.s : h.se;
               if (dj == 1) return di == -1 ? h.nw : di == 0 ? h.n : h.ne;
               return di == -1 ? h.w : h.e;
             });
  for (int32_t p = 1; p <= basin.basin_node_count(); ++p) basin.node(p).link_node_to_mesh();
}

TEST(FlowDirections, SteepestNeighbourSlopeAndDirection) {
  struct Case {
    const char* name;
    Neighbourhood h;
    int32_t count;
    int32_t di, dj;  // downstream offset; (0, 0) none
    double cx, cy, slope;
  };
  const double d = std::sqrt(8.0);
  const Case cases[] = {
      {"diagonal", {.ne = 0}, 8, 1, 1, 0.5, 0.5, 10.0 / d},
      {"4 neighbours skip the diagonal", {.w = 8, .ne = 0}, 4, -1, 0, -1.0, 0.0, 1.0},
      {"all higher", {}, 8, 0, 0, 0.0, 0.0, 0.0},
      {"barely higher", {.sw = 10.5, .s = 10.5}, 8, 0, 0, 0.0, 0.0, 0.0},
      {"level neighbour", {.n = 10}, 8, 0, 1, 0.0, 1.0, 0.0},
      {"first diagonal wins a tie", {.se = 0, .nw = 0}, 8, 1, -1, 0.5, -0.5, 10.0 / d},
      {"cardinal wins an equal diagonal", {.sw = 10 - d, .s = 8}, 8, 0, -1, 0.0, -1.0, 1.0},
      {"last cardinal wins a tie", {.s = 6, .e = 6}, 8, 1, 0, 1.0, 0.0, 2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DRAINAGE_BASIN basin;
    centre_basin(basin, c.h);
    NODE_2D_FD_BASIN& centre = *node_at(basin, 4, 4);
    centre.find_steepest_downstream_neighbour(c.count);
    if (c.di == 0 && c.dj == 0) {
      EXPECT_EQ(centre.downstream, nullptr);
    } else {
      EXPECT_EQ(centre.downstream, node_at(basin, 4 + c.di, 4 + c.dj));
    }
    EXPECT_EQ(centre.values(3), c.cx);
    EXPECT_EQ(centre.values(4), c.cy);
    EXPECT_NEAR(centre.values(2), c.slope, 1e-12);
  }
}

TEST(FlowDirections, AForcedExchangeKeepsItsDownstreamNodeAndSetsTheSlopeByType) {
  for (const int8_t type : {0, 1, 2}) {
    SCOPED_TRACE(type);
    DRAINAGE_BASIN basin;
    centre_basin(basin, {.ne = 0});
    NODE_2D_FD_BASIN& centre = *node_at(basin, 4, 4);
    LIST_FORCED_EXCHANGE pairs;
    test::one_pair(pairs, 7, 7, {4, 4}, {3, 4}, type);
    centre.downstream = node_at(basin, 3, 4);  // west, at 20
    centre.values(2) = 7.0;
    centre.find_steepest_downstream_neighbour(8, &pairs);
    EXPECT_EQ(centre.downstream, node_at(basin, 3, 4));
    EXPECT_EQ(centre.values(2), type == 0 ? 0.0 : type == 1 ? -10.0 / 2.0 : 7.0);
    EXPECT_EQ(centre.values(3), 0.0);
  }
}

// A 12 x 9 basin on a mask with holes and border cells, of seeded elevations with many level
// neighbours and pits; with `forced` a pair from (3, 3) into (6, 6), with `replaced` node 7
// made again outside the node block and its neighbours linked to the new one. The others
// leave the nodes off the layout the mesher gives: `swapped` exchanges the nodes of positions
// 5 and 20 in the node array (renumbered), `cut` removes the link between (6, 5) and (7, 5),
// `unlinked` leaves the diagonal links unmade; `basin_neighbours` is the basin's own count
// (the routing's when 0); `no_number` gives the node of (6, 5) an elevation of no number;
// `apart` gives the node of (4, 3) a copy of its values of its own, off the block's runs;
// `after_links` changes one field of a node once the links are made (`broken` names it).
struct RoutingCase {
  int32_t neighbours;
  bool forced;
  bool replaced;
  std::optional<double> threshold;
  bool swapped = false;
  bool cut = false;
  bool unlinked = false;
  int32_t basin_neighbours = 0;
  bool no_number = false;
  bool apart = false;
  void (*after_links)(DRAINAGE_BASIN&) = nullptr;
  const char* broken = "";
};

constexpr int32_t routing_nx = 12, routing_ny = 9;

void routing_basin(DRAINAGE_BASIN& b, const RoutingCase& c, LIST_FORCED_EXCHANGE& pairs) {
  constexpr int32_t nx = routing_nx, ny = routing_ny;
  const auto active = [](int32_t i, int32_t j) {
    return test::inner_cells(i, j, nx, ny) && !(i == 5 && j == 4) && !(i == 8 && j > 5);
  };
  std::mt19937 random(146);
  std::vector<double> dem(static_cast<size_t>(nx * ny));
  for (double& z : dem) z = static_cast<double>(random() % 4);
  const auto elevation = [&](int32_t i, int32_t j) {
    return dem[static_cast<size_t>((i - 1) + nx * (j - 1))] + 0.5 * j;
  };
  b.nb_neighbours = c.basin_neighbours != 0 ? c.basin_neighbours : c.neighbours;
  make_basin(b, nx, ny, 2.0, active, elevation);
  if (c.swapped) {
    std::swap(b.grid_nodes(5), b.grid_nodes(20));
    for (const int32_t p : {5, 20}) {
      b.node(p).number = p;
      b.node_numbers.set_value_at_ij_nodes_mb_2d(b.node(p).i, b.node(p).j, p);
    }
  }
  if (c.no_number) node_at(b, 6, 5)->values(1) = std::numeric_limits<double>::quiet_NaN();
  if (c.apart) {
    NODE_2D_FD_BASIN& m = *node_at(b, 4, 3);
    const SmallArray1<double> in_place = m.values.view();
    m.values = in_place;  // (an owned copy of the elements the view refers to)
  }
  if (c.cut) {
    node_at(b, 6, 5)->east = nullptr;
    node_at(b, 7, 5)->west = nullptr;
  }
  if (c.replaced) {
    NODE_2D_FD_BASIN& old = b.node(7);
    auto fresh = std::make_unique<NODE_2D_FD_BASIN>();
    fresh->i = old.i;
    fresh->j = old.j;
    fresh->number = old.number;
    fresh->status = old.status;
    fresh->owner_grid = &b;
    fresh->set_place(old.place());
    fresh->init_node_2d_fd(10, 4);
    fresh->values(1) = old.values(1);
    for (NODE_FD* NODE_FD::*side : {&NODE_FD::west, &NODE_FD::east, &NODE_FD::north, &NODE_FD::south}) {
      fresh.get()->*side = old.*side;
    }
    if (old.west) old.west->east = fresh.get();
    if (old.east) old.east->west = fresh.get();
    if (old.north) old.north->south = fresh.get();
    if (old.south) old.south->north = fresh.get();
    b.grid_nodes(7) = std::move(fresh);
  }
  if (c.forced) {
    test::one_pair(pairs, nx, ny, {3, 3}, {6, 6}, 1);
    node_at(b, 3, 3)->downstream = node_at(b, 6, 6);
    node_at(b, 3, 3)->status = 100;
  }
}

// The first node whose steepest descent under the rule of 8 goes toward one neighbour,
// strictly steeper than toward any other, where `wanted` holds for that neighbour's place (0
// to 3 the diagonals of basin_diagonals; 4 south, 5 north, 6 west, 7 east), and the place.
std::pair<NODE_2D_FD_BASIN*, int32_t> steepest_descent(DRAINAGE_BASIN& b, bool (*wanted)(int32_t)) {
  for (int32_t p = 1; p <= b.basin_node_count(); ++p) {
    NODE_2D_FD_BASIN& m = b.node(p);
    double best = 0.0;
    int32_t at = -1;
    bool tie = false;
    const auto consider = [&](const NODE_FD* to, double distance, int32_t place) {
      if (to == nullptr) return;
      const double g = (to->values(1) - m.values(1)) / distance;
      if (g < best) {
        best = g;
        at = place;
        tie = false;
      } else if (g == best && at >= 0) {
        tie = true;
      }
    };
    for (size_t d = 0; d < basin_diagonals.size(); ++d) {
      consider(m.diagonal(d), std::hypot(b.dx, b.dy), static_cast<int32_t>(d));
    }
    consider(m.south, b.dy, 4);
    consider(m.north, b.dy, 5);
    consider(m.west, b.dx, 6);
    consider(m.east, b.dx, 7);
    if (at >= 0 && !tie && wanted(at)) return {&m, at};
  }
  ADD_FAILURE() << "no node drains that way";
  return {&b.node(1), 0};
}

// The link toward the neighbour of its steepest descent cut, one way, on the first node that
// drains so toward `side` (4 south, 5 north, 6 west, 7 east).
template <int32_t side>
void cut_steepest_link(DRAINAGE_BASIN& b) {
  NODE_2D_FD_BASIN& m = *steepest_descent(b, [](int32_t at) { return at == side; }).first;
  (side == 4 ? m.south : side == 5 ? m.north : side == 6 ? m.west : m.east) = nullptr;
}

// The first node that drains toward a diagonal neighbour, and that neighbour's place.
std::pair<NODE_2D_FD_BASIN*, int32_t> diagonal_descent(DRAINAGE_BASIN& b) {
  return steepest_descent(b, [](int32_t at) { return at < 4; });
}

// The whole-basin passes read the nodes through their block and an elevation array, and the
// routing pass hands its steps one state: the nodes must end as the node operations and the
// steps one by one leave them.
TEST(FlowDirections, WholeBasinPassesLeaveTheNodesAsTheNodeOperations) {
  // The routing goes over the grid's cells where no node is of a forced exchange, replaced,
  // swapped, cut off, without its diagonal links or of an elevation of no number; over the
  // nodes in those cases.
  for (const RoutingCase c :
       {RoutingCase{8, false, false, 0.0}, RoutingCase{4, false, false, 0.0},
        RoutingCase{8, true, false, 0.0}, RoutingCase{8, false, true, 0.0},
        RoutingCase{4, true, true, 0.0}, RoutingCase{8, false, false, 1e9},
        RoutingCase{8, true, true, 1e-4}, RoutingCase{8, false, false, 0.0, true},
        RoutingCase{8, false, false, 1e9, false, true},
        RoutingCase{4, false, false, 0.0, false, true},
        RoutingCase{8, false, false, 0.0, false, false, true},
        RoutingCase{4, false, false, 0.0, false, false, false, 8},
        RoutingCase{4, false, false, 1e9, false, false, false, 8},
        RoutingCase{8, false, false, 0.004}, RoutingCase{8, false, false, std::nullopt},
        RoutingCase{8, false, false, 1e9, false, false, false, 0, true},
        RoutingCase{8, false, false, 0.0, false, false, false, 0, false, true},
        // One field of one node alone, the only sign that the node left the layout: the
        // link of its steepest descent (one way), or a status of a forced exchange.
        RoutingCase{8, false, false, 0.0, false, false, false, 0, false, false,
                    cut_steepest_link<4>, "south link"},
        RoutingCase{8, false, false, 0.0, false, false, false, 0, false, false,
                    cut_steepest_link<5>, "north link"},
        RoutingCase{8, false, false, 0.0, false, false, false, 0, false, false,
                    cut_steepest_link<6>, "west link"},
        RoutingCase{8, false, false, 0.0, false, false, false, 0, false, false,
                    cut_steepest_link<7>, "east link"},
        RoutingCase{8, false, false, 0.0, false, false, false, 0, false, false,
                    [](DRAINAGE_BASIN& b) {
                      const auto [m, k] = diagonal_descent(b);
                      m->diagonal_links &= static_cast<uint8_t>(~(1U << k));
                    },
                    "diagonal link"},
        RoutingCase{8, false, false, 1e9, false, false, false, 0, false, false,
                    [](DRAINAGE_BASIN& b) { diagonal_descent(b).first->status = 100; },
                    "status"}}) {
    SCOPED_TRACE(std::to_string(c.neighbours) + (c.forced ? " forced" : "") +
                 (c.replaced ? " replaced" : "") + (c.swapped ? " swapped" : "") +
                 (c.cut ? " cut" : "") + (c.unlinked ? " unlinked" : "") +
                 (c.no_number ? " no number" : "") + (c.apart ? " apart" : "") + " " + c.broken +
                 " basin " +
                 std::to_string(c.basin_neighbours) + " threshold " +
                 (c.threshold ? std::to_string(*c.threshold) : "none"));
    DRAINAGE_BASIN by_node, by_pass;
    LIST_FORCED_EXCHANGE pairs_node, pairs_pass;
    routing_basin(by_node, c, pairs_node);
    routing_basin(by_pass, c, pairs_pass);
    const int32_t n = by_node.basin_node_count();
    ScratchFolder folder;
    by_node.set_simulation_paths(folder.dir(), "by_node");
    by_pass.set_simulation_paths(folder.dir(), "by_pass");
    {
      ConsoleCapture quiet;
      if (!c.unlinked) {
        for (int32_t p = 1; p <= n; ++p) by_node.node(p).link_node_to_mesh();
      }
      if (c.after_links) c.after_links(by_node);
      for (int32_t p = 1; p <= n; ++p) by_node.node(p).find_steepest_downstream_neighbour(c.neighbours, &pairs_node);
      by_node.limit_local_exchanges();
      by_node.sort_nodes_drainage_basin();
      if (c.threshold) by_node.compute_flux_drainage_basin(*c.threshold);
      if (!c.unlinked) by_pass.link_nodes_to_mesh();
      if (c.after_links) c.after_links(by_pass);
      by_pass.route_flow_drainage_basin(c.neighbours, &pairs_pass, c.threshold);
    }
    // The same node of the other basin.
    const auto same = [&](const NODE_FD* a) -> const NODE_FD* {
      return a == nullptr ? nullptr : node_at(by_pass, a->i, a->j);
    };
    int32_t with_downstream = 0;
    for (int32_t p = 1; p <= n; ++p) {
      const NODE_2D_FD_BASIN& a = by_node.node(p);
      const NODE_2D_FD_BASIN& b = by_pass.node(p);
      SCOPED_TRACE("(" + std::to_string(a.i) + ", " + std::to_string(a.j) + ")");
      EXPECT_EQ(same(a.neighbour_sw()), b.neighbour_sw());
      EXPECT_EQ(same(a.neighbour_se()), b.neighbour_se());
      EXPECT_EQ(same(a.neighbour_nw()), b.neighbour_nw());
      EXPECT_EQ(same(a.neighbour_ne()), b.neighbour_ne());
      EXPECT_EQ(same(a.downstream), b.downstream);
      for (int32_t k = 2; k <= 5; ++k) EXPECT_EQ(a.values(k), b.values(k)) << k;
      EXPECT_EQ(by_node.node_order(p), by_pass.node_order(p));
      with_downstream += a.downstream != nullptr;
    }
    // The case has both pits and cells that drain.
    EXPECT_GT(with_downstream, n / 2);
    EXPECT_LT(with_downstream, n);
    // And the same files: every file of the node operations, byte for byte, under the other
    // basin's name.
    int32_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.dir())) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("by_node", 0) != 0) continue;
      SCOPED_TRACE(name);
      const std::string twin = folder.file("by_pass" + name.substr(7));
      ASSERT_TRUE(std::filesystem::exists(twin));
      EXPECT_EQ(file_bytes(entry.path().string()), file_bytes(twin));
      ++files;
    }
    // The "cnv" map, ".tmp_flux" and ".tmp_cnv".
    if (c.threshold) {
      EXPECT_GE(files, 3);
    }
  }
}

TEST(FlowDirections, OpposedExchangesAreLimitedAndRenormalised) {
  struct Case {
    double own_x, west_x, own_y;
    double own_x_after, west_x_after, own_y_after;
  };
  // The node (3, 3) sends flow west while its west neighbour sends it east.
  const Case cases[] = {{-0.5, 1.0, 0.5, 0.0, 1.0, 1.0},
                        {-1.0, 0.5, 0.0, -1.0, 0.0, 0.0},
                        {-0.5, 0.5, -0.5, 0.0, 0.0, -1.0},
                        {0.5, 0.5, 0.5, 0.5, 1.0, 0.5}};
  for (const Case& c : cases) {
    DRAINAGE_BASIN basin;
    make_basin(basin, 6, 5, 1.0, [](int32_t i, int32_t j) { return test::inner_cells(i, j, 6, 5); },
               [](int32_t, int32_t) { return 0.0; });
    NODE_2D_FD_BASIN& own = *node_at(basin, 3, 3);
    NODE_2D_FD_BASIN& west = *node_at(basin, 2, 3);
    own.values(3) = c.own_x;
    own.values(4) = c.own_y;
    west.values(3) = c.west_x;
    ConsoleCapture quiet;
    basin.limit_local_exchanges();
    EXPECT_EQ(own.values(3), c.own_x_after);
    EXPECT_EQ(west.values(3), c.west_x_after);
    EXPECT_EQ(own.values(4), c.own_y_after);
    EXPECT_NE(quiet.text().find("Limitation of local exchanges"), std::string::npos);
  }
}

TEST(FlowDirections, NodesAreOrderedFromTheHighest) {
  DRAINAGE_BASIN basin;
  make_basin(basin, 6, 5, 1.0, [](int32_t i, int32_t j) { return test::inner_cells(i, j, 6, 5); },
             [](int32_t i, int32_t j) { return std::fmod(7.0 * i + 3.0 * j, 11.0); });
  basin.sort_nodes_drainage_basin();
  EXPECT_EQ(basin.node_order_state, 4);
  ASSERT_EQ(basin.node_order.size(), basin.basin_node_count());
  for (int32_t r = 2; r <= basin.basin_node_count(); ++r) {
    EXPECT_GE(basin.node(basin.node_order(r - 1)).values(1), basin.node(basin.node_order(r)).values(1));
  }
}

// ---- accumulation ----------------------------------------------------------------------------

constexpr int32_t d8_nx = 200;
constexpr int32_t d8_ny = 150;
constexpr double wall = 4000.0;

// Interior 10 (i + j) plus a seeded term in [0, 8) in steps that single precision holds
// exactly; a border ring of wall above it. Redrawn where two descents would tie.
Array2<double> d8_dem() {
  Array2<double> z(d8_nx, d8_ny);
  std::mt19937 random(8);
  std::uniform_int_distribution<int32_t> step(0, 8 * 4096 - 1);
  const auto interior = [](int32_t i, int32_t j) { return i >= 3 && j >= 3 && i <= d8_nx - 2 && j <= d8_ny - 2; };
  for (int32_t i = 1; i <= d8_nx; ++i) {
    for (int32_t j = 1; j <= d8_ny; ++j) {
      z(i, j) = interior(i, j) ? 10.0 * (i + j) + step(random) / 4096.0 : wall;
    }
  }
  for (bool tied = true; tied;) {
    tied = false;
    for (int32_t i = 3; i <= d8_nx - 2; ++i) {
      for (int32_t j = 3; j <= d8_ny - 2; ++j) {
        std::vector<double> g;
        for (const auto& o : neighbour_offsets) {
          if (o[0] == 0 && o[1] == 0) continue;
          const double s = (o[0] != 0 && o[1] != 0) ? std::sqrt(2.0) : 1.0;
          g.push_back((z(i + o[0], j + o[1]) - z(i, j)) / s);
        }
        std::sort(g.begin(), g.end());
        if (g[0] < 0.0 && g[1] - g[0] < 1e-6) {
          z(i, j) = 10.0 * (i + j) + step(random) / 4096.0;
          tied = true;
        }
      }
    }
  }
  return z;
}

void d8_basin(DRAINAGE_BASIN& basin, const Array2<double>& z, int32_t neighbours = 8) {
  make_basin(basin, d8_nx, d8_ny, 1.0,
             [](int32_t i, int32_t j) { return test::inner_cells(i, j, d8_nx, d8_ny); },
             [&](int32_t i, int32_t j) { return z(i, j); });
  for (int32_t p = 1; p <= basin.basin_node_count(); ++p) basin.node(p).link_node_to_mesh();
  for (int32_t p = 1; p <= basin.basin_node_count(); ++p) {
    basin.node(p).find_steepest_downstream_neighbour(neighbours);
  }
  ConsoleCapture quiet;
  basin.limit_local_exchanges();
  basin.sort_nodes_drainage_basin();
}

TEST(FlowAccumulation, DrainedAreasAreTheD8CellCountsOfSaga) {
  if (!test::saga_available()) GTEST_SKIP() << "saga_cmd is not installed";
  set_library_variant(LibraryVariant::nolt_hydrology);
  ScratchFolder folder;
  const Array2<double> z = d8_dem();
  // SAGA routes nothing out of the cells of its grid's edge: the inactive ring is raised above
  // everything there, so that the wall cells drain inwards as they do here.
  test::write_ascii_grid(folder.file("dem.asc"), d8_nx, d8_ny,
                         [&](int32_t i, int32_t j) {
                           return test::inner_cells(i, j, d8_nx, d8_ny) ? z(i, j) : 2.0 * wall;
                         },
                         [](int32_t, int32_t) { return true; });
  ASSERT_EQ(run_command("saga_cmd", {"ta_hydrology", "0", "-ELEVATION", folder.file("dem.asc"),
                                     "-FLOW", folder.file("flow.sdat"), "-METHOD", "0",
                                     "-FLOW_UNIT", "0"}),
            0);
  const std::vector<float> saga = test::read_saga_grid(folder.file("flow.sdat"), d8_nx, d8_ny);
  ASSERT_EQ(saga.size(), static_cast<size_t>(d8_nx * d8_ny));

  DRAINAGE_BASIN basin;
  basin.set_simulation_paths(folder.dir(), "basin");
  d8_basin(basin, z);
  ConsoleCapture quiet;
  basin.compute_flux_drainage_basin(0.0);
  const double cell_area = 1.0 / 1e6;
  int32_t pits = 0;
  for (int32_t p = 1; p <= basin.basin_node_count(); ++p) {
    const NODE_2D_FD_BASIN& n = basin.node(p);
    const double count = saga[static_cast<size_t>((n.j - 1) * d8_nx + (n.i - 1))];
    ASSERT_NEAR(n.values(5) / cell_area, count, 1e-6) << "cell (" << n.i << ", " << n.j << ")";
    pits += n.downstream == nullptr;
  }
  EXPECT_EQ(pits, 1);
  EXPECT_NEAR(node_at(basin, 3, 3)->values(5) / cell_area, basin.basin_node_count(), 1e-6);
  set_library_variant(LibraryVariant::unset);
}

TEST(FlowAccumulation, DispersedFlowStillEndsInTheSinks) {
  set_library_variant(LibraryVariant::nolt_hydrology);
  ScratchFolder folder;
  DRAINAGE_BASIN basin;
  basin.set_simulation_paths(folder.dir(), "basin");
  d8_basin(basin, d8_dem());
  ConsoleCapture quiet;
  basin.compute_flux_drainage_basin(1e9);
  const double cell_area = 1.0 / 1e6;
  double in_sinks = 0.0;
  for (int32_t p = 1; p <= basin.basin_node_count(); ++p) {
    const NODE_2D_FD_BASIN& n = basin.node(p);
    if (n.values(3) == 0.0 && n.values(4) == 0.0) in_sinks += n.values(5) / cell_area;
    EXPECT_GE(n.values(5), cell_area * (1 - 1e-12));
  }
  EXPECT_NEAR(in_sinks, basin.basin_node_count(), 0.01 * basin.basin_node_count());
  set_library_variant(LibraryVariant::unset);
}

// Up to one cell every node passes its whole flow on: the drained areas and the printed
// changes of the passes are those of the sweeps, which nodes forced to route downstream
// follow under a threshold above the basin.
TEST(FlowAccumulation, AThresholdOfAtMostOneCellGivesTheSweepsOfConcentratedFlow) {
  set_library_variant(LibraryVariant::nolt_dll);
  ScratchFolder folder;
  const Array2<double> z = d8_dem();
  const double cell_area = 1.0 / 1e6;
  for (const double threshold : {0.0, cell_area}) {
    SCOPED_TRACE("threshold " + std::to_string(threshold / cell_area) + " cells");
    DRAINAGE_BASIN at_threshold, swept;
    at_threshold.set_simulation_paths(folder.dir(), "at_threshold");
    swept.set_simulation_paths(folder.dir(), "swept");
    d8_basin(at_threshold, z);
    d8_basin(swept, z);
    for (int32_t p = 1; p <= swept.basin_node_count(); ++p) swept.node(p).kind() = 100;
    std::string unchanged;
    {
      ConsoleCapture zero;
      write_list() << 0.0;
      unchanged = zero.text();
    }
    ConsoleCapture by_threshold;
    at_threshold.compute_flux_drainage_basin(threshold);
    const std::string threshold_text = by_threshold.text();
    ConsoleCapture by_sweeps;
    swept.compute_flux_drainage_basin(1e9);
    EXPECT_EQ(threshold_text, by_sweeps.text());
    // Two passes: the second changes nothing.
    EXPECT_NE(threshold_text.find(unchanged), std::string::npos);
    for (int32_t p = 1; p <= swept.basin_node_count(); ++p) {
      ASSERT_EQ(at_threshold.node(p).values(5), swept.node(p).values(5)) << p;
    }
    EXPECT_EQ(node_at(at_threshold, 3, 3)->values(5), swept.basin_node_count() * cell_area);
  }
  set_library_variant(LibraryVariant::unset);
}

TEST(FlowAccumulation, AForcedNodeRoutesDownstreamWhateverItsArea) {
  // A slope along x of 6 x 3 active cells; with a threshold above the basin every node
  // disperses, but the forced node (3, 3) sends everything to (5, 3).
  set_library_variant(LibraryVariant::nolt_hydrology);
  ScratchFolder folder;
  for (const bool forced : {false, true}) {
    DRAINAGE_BASIN basin;
    basin.set_simulation_paths(folder.dir(), "basin");
    make_basin(basin, 8, 5, 1000.0, [](int32_t i, int32_t j) { return test::inner_cells(i, j, 8, 5); },
               [](int32_t i, int32_t j) { return 10.0 * i + 0.1 * j; });
    NODE_2D_FD_BASIN& from = *node_at(basin, 5, 3);
    if (forced) {
      from.kind() = 100;
      from.downstream = node_at(basin, 3, 3);
    }
    for (int32_t p = 1; p <= basin.basin_node_count(); ++p) {
      basin.node(p).find_steepest_downstream_neighbour(4);
    }
    ConsoleCapture quiet;
    basin.limit_local_exchanges();
    basin.sort_nodes_drainage_basin();
    basin.compute_flux_drainage_basin(1e9);
    // Cells along a row pass everything west; the forced one skips (4, 3).
    EXPECT_NEAR(node_at(basin, 4, 3)->values(5), forced ? 1.0 : 4.0, 1e-9);
    EXPECT_NEAR(node_at(basin, 3, 3)->values(5), 5.0, 1e-9);
    EXPECT_NE(quiet.text().find("number of nodes"), std::string::npos);
  }
  set_library_variant(LibraryVariant::unset);
}

TEST(FlowAccumulation, AnEmptyBasinAccumulatesNothing) {
  set_library_variant(LibraryVariant::nolt_hydrology);
  ScratchFolder folder;
  DRAINAGE_BASIN basin;
  basin.set_simulation_paths(folder.dir(), "basin");
  make_basin(basin, 4, 4, 1.0, [](int32_t, int32_t) { return false; });
  ConsoleCapture output;
  basin.compute_flux_drainage_basin(0.0);
  EXPECT_EQ(basin.basin_node_count(), 0);
  EXPECT_EQ(std::filesystem::file_size(folder.file("basin.tmp_flux")), 0u);
  set_library_variant(LibraryVariant::unset);
}

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

TEST(FlowAccumulation, DirectionsThatMultiplyTheFlowStop) {
  set_library_variant(LibraryVariant::nolt_hydrology);
  test::ScratchFolder folder;
  for (const double share : {std::nan(""), 3.0}) {
    DRAINAGE_BASIN basin;
    basin.set_simulation_paths(folder.dir(), "basin");
    test::make_basin(basin, 6, 5, 100.0, [](int32_t i, int32_t j) { return test::inner_cells(i, j, 6, 5); },
                     [](int32_t i, int32_t) { return 1.0 * i; });
    for (int32_t p = 1; p <= basin.basin_node_count(); ++p) {
      NODE_2D_FD_BASIN& n = basin.node(p);
      n.values(3) = n.i % 2 ? share : -share;  // back and forth along x
    }
    ConsoleCapture quiet;
    basin.sort_nodes_drainage_basin();
    const std::string message = test::stop_message([&] { basin.compute_flux_drainage_basin(1e9); });
    EXPECT_NE(message.find("do not converge"), std::string::npos) << message;
  }
  set_library_variant(LibraryVariant::unset);
}

}  // namespace
}  // namespace nolt
