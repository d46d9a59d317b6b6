#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "core/console/console.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/basin/basin_test_support.hpp"
#include "hydrology/basin/subbasin/subbasin_test_support.hpp"

namespace nolt {
namespace {

using test::make_basin;
using test::node_at;
using test::read_text;
using test::route_by_dem;
using test::route_by_map;
using test::ScratchFolder;
using test::Valley;
using namespace test::valley;

TEST(OutletCatchment, ValleyRiverIsTheChannelAndItsLowestCellReceives) {
  Valley v;
  for (int32_t j = 2; j < valley_ny; ++j) {
    for (int32_t i = 2; i < valley_nx; ++i) {
      int32_t expected = 0;
      if (j == 2) {
        expected = i == valley_c ? 10 : 0;
      } else if (i == valley_c) {
        expected = j == valley_ny - 1 ? 2 : 3;
      } else {
        expected = 1;
      }
      EXPECT_EQ(v.at(i, j).codes()(1), expected) << "cell (" << i << ", " << j << ")";
    }
  }
  EXPECT_EQ(v.sub.river_nodes.count, valley_rows - 1);
  EXPECT_EQ(v.sub.basin_nodes.count, 2 * valley_w * (valley_rows - 1));
  ASSERT_EQ(v.sub.exit_nodes.count, 1);
  EXPECT_EQ(v.sub.exit_nodes.at(1), &v.at(valley_c, 2));
  EXPECT_EQ(v.sub.outlet, &v.at(valley_c, 3));
  // The bounding grid holds the receiving cell and a ring: cells 2..nx-1, 2..ny-1.
  EXPECT_EQ(v.sub.nx, valley_nx - 2 + 2);
  EXPECT_EQ(v.sub.ny, valley_ny - 2 + 2);
  EXPECT_DOUBLE_EQ(v.sub.origin_x, valley_cell);
  EXPECT_DOUBLE_EQ(v.sub.origin_y, valley_cell);
  // Lists in decreasing elevation.
  for (int32_t k = 2; k <= v.sub.river_nodes.count; ++k) {
    EXPECT_GE(v.sub.river_nodes.at(k - 1)->values(1), v.sub.river_nodes.at(k)->values(1));
  }
}

TEST(OutletCatchment, EdgeCases) {
  ConsoleCapture quiet;
  ScratchFolder folder;
  // A hillslope outlet takes every cell that sends it any share of its flow; a cell sending
  // flow out of the catchment is coded 10; one receiving nothing stays 0.
  //   row 4:  D D D
  //   row 3:  R R D
  //   row 2:  . L L
  DRAINAGE_BASIN basin;
  basin.set_simulation_paths(folder.dir(), "edge");
  route_by_map(basin, {"DDD", "RRD", ".LL"}, 10.0);
  SUB_BASIN sub;
  sub.delimit_outlet_catchment(*node_at(basin, 3, 3), 1e9, basin);
  // (3, 3) drains (2, 3) and (3, 4); it sends its flow to (4, 3), outside.
  const std::map<std::pair<int32_t, int32_t>, int32_t> codes = {
      {{2, 4}, 1},  {{3, 4}, 1}, {{4, 4}, 0}, {{2, 3}, 1}, {{3, 3}, 1},
      {{4, 3}, 10}, {{2, 2}, 0}, {{3, 2}, 0}, {{4, 2}, 0}};
  for (const auto& [cell, code] : codes) {
    EXPECT_EQ(node_at(basin, cell.first, cell.second)->codes()(1), code)
        << "cell (" << cell.first << ", " << cell.second << ")";
  }
  EXPECT_EQ(sub.basin_nodes.count, 4);
  EXPECT_EQ(sub.river_nodes.count, 0);
  EXPECT_EQ(sub.exit_nodes.count, 1);

  // An outlet with no upstream cell is its catchment alone; its bounding grid is 3 x 3 with
  // its origin at the cell's lower-left corner.
  sub.delimit_outlet_catchment(*node_at(basin, 4, 4), 1e9, basin);
  EXPECT_EQ(sub.basin_nodes.count, 1);
  EXPECT_EQ(sub.exit_nodes.count, 1);              // (4, 3), which its flow reaches
  EXPECT_EQ(node_at(basin, 3, 3)->codes()(1), 0);  // the earlier catchment is overwritten
  SUB_BASIN single;
  DRAINAGE_BASIN lone;
  lone.set_simulation_paths(folder.dir(), "lone");
  route_by_map(lone, {" . "}, 10.0);
  single.delimit_outlet_catchment(*node_at(lone, 3, 2), 1e9, lone);
  EXPECT_EQ(single.nx, 3);
  EXPECT_EQ(single.ny, 3);
  EXPECT_DOUBLE_EQ(single.origin_x, 20.0);
  EXPECT_DOUBLE_EQ(single.origin_y, 10.0);
}

TEST(LocalOutlets, ValleyHillslopesEndAtTheChannelCellOfTheirRow) {
  Valley v;
  v.sub.find_local_outlets();
  const int32_t n_river = v.sub.river_nodes.count;
  for (int32_t j = 3; j < valley_ny; ++j) {
    NODE_2D_FD_BASIN& r = v.at(valley_c, j);
    EXPECT_EQ(r.list_position, j - 2);  // decreasing drained area from the outlet
    ASSERT_EQ(r.n_local_sub_basins(), 2);
    const auto& lists = r.extras().local_sub_basins;
    for (int32_t k = 1; k <= 2; ++k) EXPECT_EQ(lists(k).count, valley_w);
    // One local sub-basin per side, each cell of a side carrying the code of its inflow cell.
    for (int32_t side : {-1, 1}) {
      const int32_t code = v.at(valley_c + side, j).codes()(1);
      EXPECT_TRUE(code == 11 || code == 12);
      for (int32_t d = 1; d <= valley_w; ++d) {
        NODE_2D_FD_BASIN& b = v.at(valley_c + side * d, j);
        EXPECT_EQ(v.sub.local_outlet(&b), &r);
        EXPECT_EQ(b.codes()(1), code);
      }
    }
    EXPECT_NE(v.at(valley_c - 1, j).codes()(1), v.at(valley_c + 1, j).codes()(1));
    // A river cell enters no river: it has no local outlet.
    EXPECT_EQ(v.sub.local_outlet(&r), nullptr);
    EXPECT_EQ(r.extras().upstream_list_1->count, valley_ny - 1 - j);
  }
  // Every map value decodes back to the river position and local sub-basin of its cell.
  NOLT_REAL_2D sub_map, encode_map;
  sub_map.read_array(v.folder.file("valley.sub"));
  encode_map.read_array(v.folder.file("valley_encode.sub"));
  int32_t checked = 0;
  for (int32_t p = 1; p <= v.basin.basin_node_count(); ++p) {
    NODE_2D_FD_BASIN& n = v.basin.node(p);
    const float s = sub_map.values(n.i, n.j);
    const float e = encode_map.values(n.i, n.j);
    const int32_t code = n.codes()(1);
    if (code > 1 && code < 10) {
      EXPECT_EQ(s, static_cast<float>(n.list_position));
      EXPECT_EQ(e, -static_cast<float>(n.list_position));
    } else if (code > 10) {
      const int32_t value = static_cast<int32_t>(e);
      EXPECT_EQ(s, static_cast<float>(v.sub.local_outlet(&n)->list_position));
      EXPECT_EQ((value - 1) / n_river + 1, v.sub.local_outlet(&n)->list_position);
      EXPECT_EQ((value - 1) % n_river + 1, code - 10);
      ++checked;
    } else {
      EXPECT_EQ(s, 0.0f);
      EXPECT_EQ(e, 0.0f);
    }
  }
  EXPECT_EQ(checked, v.sub.basin_nodes.count);
}

TEST(RiverReaches, ValleyChannelIsOneReachFromTheSource) {
  Valley v;
  v.sub.find_local_outlets();
  v.sub.determine_river_reaches();
  const int32_t n = v.sub.river_nodes.count;
  ASSERT_EQ(v.sub.reaches.size(), 1);
  EXPECT_EQ(v.sub.reaches(1).first_rank, 1);
  EXPECT_EQ(v.sub.reaches(1).last_rank, n);
  EXPECT_EQ(v.sub.reaches(1).upstream_end, &v.at(valley_c, valley_ny - 1));
  EXPECT_EQ(v.sub.reaches(1).downstream_end, &v.at(valley_c, 3));
  for (int32_t k = 0; k < n; ++k) {
    NODE_2D_FD_BASIN& r = v.at(valley_c, 3 + k);
    EXPECT_EQ(r.river_distance(), 1.0 + k * valley_cell) << k;
    EXPECT_EQ(r.reach_rank(), n - k);
    EXPECT_EQ(r.reach_number(), 1);
  }
}

TEST(LocalOutlets, CodesBeyondSinglePrecisionWarnOnce) {
  // A channel of 4100 cells with one hillslope cell on each side: the highest code,
  // 4099 x 4100 + 2, lies above 2^24.
  constexpr int32_t rows = 4101;
  ConsoleCapture console;
  ScratchFolder folder;
  DRAINAGE_BASIN basin;
  basin.set_simulation_paths(folder.dir(), "long");
  test::make_basin(
      basin, 5, rows + 2, 10.0,
      [](int32_t i, int32_t j) { return test::inner_cells(i, j, 5, rows + 2); },
      [](int32_t i, int32_t j) { return 0.1 * j + 0.5 * std::abs(i - 3); });
  route_by_dem(basin);
  SUB_BASIN sub;
  sub.delimit_outlet_catchment(*node_at(basin, 3, 3), 1.5e-4, basin);
  ASSERT_EQ(sub.river_nodes.count, rows - 1);
  sub.find_local_outlets();
  const std::string text = console.text();
  const std::string warning = "WARNING: codes above 16777216 of " + folder.dir() +
                              "long_encode.sub are not stored exactly in single precision";
  ASSERT_NE(text.find(warning), std::string::npos);
  EXPECT_EQ(text.find(warning, text.find(warning) + 1), std::string::npos);
}

// Hillslope cells whose downstream links close on themselves (as forced exchanges sending
// cells to each other leave them when the drained areas are not computed), taken into the
// catchment of the pit (2, 2) through the dispersed share of (3, 2): the walk to the local
// outlets stops on the cycle, naming its cells, instead of following it for ever.
TEST(LocalOutlets, DownstreamLinksClosingOnThemselvesStop) {
  struct Case {
    const char* name;
    std::vector<std::array<int32_t, 4>> links;  // (i, j) -> (i, j)
    const char* cells;
  };
  const Case cases[] = {
      {"a pair", {{3, 2, 3, 3}, {3, 3, 3, 2}, {2, 3, 2, 2}}, "2 cells: (3, 2), (3, 3)"},
      {"three cells",
       {{3, 2, 3, 3}, {3, 3, 2, 3}, {2, 3, 3, 2}},
       "3 cells: (3, 2), (3, 3), (2, 3)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleCapture quiet;
    ScratchFolder folder;
    DRAINAGE_BASIN basin;
    basin.set_simulation_paths(folder.dir(), "ring");
    make_basin(basin, 4, 4, 10.0,
               [](int32_t i, int32_t j) { return test::inner_cells(i, j, 4, 4); });
    for (const auto& l : c.links)
      node_at(basin, l[0], l[1])->downstream = node_at(basin, l[2], l[3]);
    node_at(basin, 3, 2)->values(3) = -1.0;
    node_at(basin, 2, 2)->values(5) = 1.0;
    basin.sort_nodes_drainage_basin();
    SUB_BASIN sub;
    sub.delimit_outlet_catchment(*node_at(basin, 2, 2), 0.5, basin);
    ASSERT_EQ(sub.basin_nodes.count, 3);
    const std::string message = test::stop_message([&] { sub.find_local_outlets(); });
    EXPECT_EQ(message,
              "The downstream links of " + folder.dir() + "ring form a cycle of " + c.cells)
        << message;
  }
}

// ---- the Y-shaped network ----------------------------------------------------------------------
//  j=8:  . . . D      the hillslope cells (3, 7), (5, 7) and (6, 8) feed the sources (2, 7)
//  j=7:  D L   R D    and (6, 7); the branches meet at (4, 5), the outlet is (4, 3) and
//  j=6:  D     D      (4, 2) receives its flow.
//  j=5:  R R D L L
//  j=4:      D
//  j=3:      D
//  j=2:      .
const std::vector<std::string> y_map = {"    D", "DL RD", "D   D", "RRDLL",
                                        "  D  ", "  D  ", "  .  "};

struct YNetwork {
  ScratchFolder folder;
  DRAINAGE_BASIN basin;
  SUB_BASIN sub;
  ConsoleCapture quiet;
  YNetwork() {
    basin.set_simulation_paths(folder.dir(), "y");
    route_by_map(basin, y_map, 10.0);
    sub.delimit_outlet_catchment(*node_at(basin, 4, 3), 1.5 * 1e-4, basin);
  }
  NODE_2D_FD_BASIN& at(int32_t i, int32_t j) { return *node_at(basin, i, j); }
};

TEST(OutletCatchment, YNetworkCodesSourcesStraightCellsAndConfluence) {
  YNetwork y;
  EXPECT_EQ(y.at(2, 7).codes()(1), 2);
  EXPECT_EQ(y.at(6, 7).codes()(1), 2);
  EXPECT_EQ(y.at(4, 5).codes()(1), 4);
  for (auto [i, j] : {std::pair{2, 6}, {2, 5}, {3, 5}, {6, 6}, {6, 5}, {5, 5}, {4, 4}, {4, 3}}) {
    EXPECT_EQ(y.at(i, j).codes()(1), 3) << i << ", " << j;
  }
  EXPECT_EQ(y.at(4, 2).codes()(1), 10);
  EXPECT_EQ(y.sub.river_nodes.count, 11);
  EXPECT_EQ(y.sub.basin_nodes.count, 3);
}

TEST(RiverReaches, YNetworkHasTwoBranchesAndTheReachBelowTheConfluence) {
  YNetwork y;
  y.sub.find_local_outlets();
  y.sub.determine_river_reaches();
  ASSERT_EQ(y.sub.reaches.size(), 3);
  // The branch of the smaller source first; each ends above the confluence cell, which
  // starts the reach down to the outlet.
  const std::vector<std::vector<std::pair<int32_t, int32_t>>> cells = {
      {{2, 7}, {2, 6}, {2, 5}, {3, 5}}, {{6, 7}, {6, 6}, {6, 5}, {5, 5}}, {{4, 5}, {4, 4}, {4, 3}}};
  int32_t rank = 0;
  for (int32_t m = 1; m <= 3; ++m) {
    const REACH& reach = y.sub.reaches(m);
    const auto& list = cells[static_cast<size_t>(m - 1)];
    EXPECT_EQ(reach.first_rank, rank + 1);
    EXPECT_EQ(reach.upstream_end, &y.at(list.front().first, list.front().second));
    EXPECT_EQ(reach.downstream_end, &y.at(list.back().first, list.back().second));
    for (auto [i, j] : list) {
      EXPECT_EQ(y.at(i, j).reach_number(), m);
      EXPECT_EQ(y.at(i, j).reach_rank(), ++rank);
      EXPECT_TRUE(y.at(i, j).reach_flag());
    }
    EXPECT_EQ(reach.last_rank, rank);
  }
  // Distances along the river: the outlet 1, every cell one side (10 m) further than the next.
  EXPECT_EQ(y.at(4, 3).river_distance(), 1.0);
  EXPECT_EQ(y.at(4, 5).river_distance(), 21.0);
  EXPECT_EQ(y.at(2, 7).river_distance(), 61.0);
  EXPECT_EQ(y.at(6, 7).river_distance(), 61.0);
  NOLT_REAL_2D map;
  map.read_array(y.folder.file("y.reachs"));
  EXPECT_EQ(map.values(2, 7), 1.0f);
  EXPECT_EQ(map.values(5, 5), 2.0f);
  EXPECT_EQ(map.values(4, 3), 3.0f);
  EXPECT_EQ(map.values(4, 2), 0.0f);
  EXPECT_EQ(map.values(3, 7), 0.0f);
}

TEST(LocalOutlets, YNetworkUpstreamListsAndGaugedChain) {
  YNetwork y;
  // Stations of kind 1 on (2, 6) (index 1) and (4, 4) (index 2).
  y.at(2, 6).has_station()[0] = true;
  y.at(2, 6).station_index()[0] = 1;
  y.at(4, 4).has_station()[0] = true;
  y.at(4, 4).station_index()[0] = 2;
  y.sub.n_stations_kind_1 = 2;
  y.sub.find_local_outlets();
  EXPECT_EQ(y.at(4, 3).extras().upstream_list_1->count, 10);
  EXPECT_EQ(y.at(2, 7).extras().upstream_list_1->count, 0);
  EXPECT_EQ(y.at(6, 7).extras().upstream_list_1->count, 0);
  EXPECT_EQ(y.at(4, 5).extras().upstream_list_1->count, 8);
  // Listed in decreasing drained area.
  const auto& above_outlet = *y.at(4, 3).extras().upstream_list_1;
  for (int32_t k = 2; k <= above_outlet.count; ++k) {
    EXPECT_GE(above_outlet.at(k - 1)->values(5), above_outlet.at(k)->values(5));
  }
  EXPECT_EQ(y.at(2, 6).downstream_gauged_node(), &y.at(4, 4));
  EXPECT_EQ(y.at(2, 7).downstream_gauged_node(), &y.at(2, 6));
  EXPECT_EQ(y.at(5, 5).downstream_gauged_node(), &y.at(4, 4));
  EXPECT_EQ(y.at(4, 4).downstream_gauged_node(), nullptr);
  EXPECT_EQ(y.at(2, 6).extras().upstream_list_2->count, 1);  // (2, 7)
  EXPECT_EQ(y.at(4, 4).extras().upstream_list_2->count, 7);  // (2, 5) (3, 5) B (4, 5)
  EXPECT_EQ(y.at(4, 4).n_upstream_gauged_nodes(), 1);
  EXPECT_EQ(y.at(4, 4).extras().upstream_gauged_nodes[0], &y.at(2, 6));
  EXPECT_EQ(y.sub.station_dependencies.codes(1, 2), 2);
  EXPECT_EQ(y.sub.station_dependencies.codes(2, 1), 1);
  EXPECT_EQ(y.sub.station_dependencies.codes(1, 1), 0);
  // The basin cells: (3, 7) enters the river at (2, 7), (5, 7) and (6, 8) at (6, 7).
  EXPECT_EQ(y.sub.local_outlet(&y.at(3, 7)), &y.at(2, 7));
  EXPECT_EQ(y.at(6, 7).n_local_sub_basins(), 2);
}

TEST(LocalOutlets, NearestOutletAndMissingRiver) {
  YNetwork y;
  y.sub.find_local_outlets();
  y.sub.determine_river_reaches();
  VERTEX point;
  point.x = 34.0;
  point.y = 46.0;  // beside the confluence (4, 5), centre (35, 45)
  EXPECT_EQ(y.sub.find_nearest_sub_basin_outlet(point, true, 100.0), &y.at(4, 5));
  for (int32_t k = 1; k <= y.at(4, 5).extras().upstream_list_1->count; ++k) {
    EXPECT_EQ(y.at(4, 5).extras().upstream_list_1->at(k)->river_flag, 0);
  }
  EXPECT_NE(y.at(4, 4).river_flag, 0);
  EXPECT_EQ(y.sub.find_nearest_sub_basin_outlet(point, false, 1.0), nullptr);
  EXPECT_EQ(y.sub.find_nearest_sub_basin_outlet(point, false, 100.0, 1), &y.at(3, 7));
  EXPECT_EQ(y.sub.find_nearest_sub_basin_outlet(point, false, 100.0, 2), nullptr);

  SUB_BASIN hill;
  hill.delimit_outlet_catchment(y.at(4, 3), 1e9, y.basin);
  EXPECT_NE(test::stop_message([&] { hill.find_local_outlets(); }).find("has no river cell"),
            std::string::npos);
}

TEST(LocalOutlets, AnEleventhGaugedBranchAboveACellStops) {
  ConsoleCapture quiet;
  ScratchFolder folder;
  DRAINAGE_BASIN basin;
  basin.set_simulation_paths(folder.dir(), "comb");
  // Eleven gauged sources on row 3 fall into a channel that runs west to the outlet (3, 2).
  route_by_map(basin, {" DDDDDDDDDDD", ".LLLLLLLLLLL"}, 10.0);
  SUB_BASIN sub;
  sub.delimit_outlet_catchment(*node_at(basin, 3, 2), 0.5e-4, basin);
  ASSERT_EQ(sub.river_nodes.count, 22);
  for (int32_t c = 3; c <= 13; ++c) {
    node_at(basin, c, 3)->has_station()[0] = true;
    node_at(basin, c, 3)->station_index()[0] = c - 2;
  }
  sub.n_stations_kind_1 = 11;
  EXPECT_NE(test::stop_message([&] { sub.find_local_outlets(); })
                .find("River cell (3, 2) of " + folder.dir() +
                      "comb has more than 10 gauged cells upstream"),
            std::string::npos);
  // Ten are kept.
  node_at(basin, 3, 3)->has_station()[0] = false;
  SUB_BASIN ten;
  ten.delimit_outlet_catchment(*node_at(basin, 3, 2), 0.5e-4, basin);
  for (int32_t c = 4; c <= 13; ++c) node_at(basin, c, 3)->has_station()[0] = true;
  ten.n_stations_kind_1 = 11;
  ten.find_local_outlets();
  EXPECT_EQ(node_at(basin, 3, 2)->n_upstream_gauged_nodes(), 10);
}

// ---- node tables byte for byte
// -------------------------------------------------------------------

TEST(RiverReaches, NodeCharacteristicFilesByteForByte) {
  ConsoleCapture quiet;
  ScratchFolder folder;
  DRAINAGE_BASIN basin;
  basin.set_simulation_paths(folder.dir(), "t");
  // Three river cells r1 (outlet) <- r2 <- r3; r2 has 18 one-cell local sub-basins, r1 one of
  // two cells, r3 none.
  std::vector<std::unique_ptr<NODE_2D_FD_BASIN>> nodes;
  const auto make = [&](int32_t i, int32_t j, double slope, double area, double fx, double fy) {
    nodes.push_back(std::make_unique<NODE_2D_FD_BASIN>());
    NODE_2D_FD_BASIN& n = *nodes.back();
    n.i = i;
    n.j = j;
    NODE_POSITION place = n.place();
    place.x = 10.0 * i - 5.0;
    place.y = 10.0 * j - 5.0;
    n.set_place(place);
    n.values = Array1<double>(10);
    n.int_values = Array1<int32_t>(4);
    n.values(2) = slope;
    n.values(5) = area;
    n.values(3) = fx;
    n.values(4) = fy;
    return &n;
  };
  SUB_BASIN sub;
  sub.basin = &basin;
  NODE_2D_FD_BASIN* r1 = make(2, 2, 0.0125, 0.0023, 0, -1);
  NODE_2D_FD_BASIN* r2 = make(2, 3, 0.25, 0.0021, 0, -1);
  NODE_2D_FD_BASIN* r3 = make(2, 4, 1.5, 0.0001, 0, -1);
  r1->int_values(1) = 3;
  r2->int_values(1) = 3;
  r3->int_values(1) = 2;
  r3->downstream = r2;
  r2->downstream = r1;
  r1->downstream = make(2, 1, 0, 0, 0, 0);  // the receiving cell, code 0 here
  r1->downstream->list_position = 77;
  sub.river_nodes.init_basin_node_list(3);
  for (NODE_2D_FD_BASIN* r : {r3, r1, r2}) sub.river_nodes.append_basin_node(*r);
  sub.river_order = Array1<int32_t>(3);
  sub.river_order(1) = 2;
  sub.river_order(2) = 3;
  sub.river_order(3) = 1;
  sub.sort_state = 2;
  int32_t rank = 0;
  for (NODE_2D_FD_BASIN* r : {r3, r2, r1}) r->reach_rank() = ++rank;
  r1->list_position = 1;
  r2->list_position = 2;
  r3->list_position = 3;
  sub.basin_nodes.init_basin_node_list();
  const auto local = [&](NODE_2D_FD_BASIN* r, int32_t lists, int32_t cells_each) {
    r->set_n_local_sub_basins(lists);
    r->extras().local_sub_basins = Array1<DYNAMIC_LIST_OF_NODES_2D_FD_BASIN>(lists);
    for (int32_t k = 1; k <= lists; ++k) {
      r->extras().local_sub_basins(k).init_basin_node_list();
      for (int32_t c = 0; c < cells_each; ++c) {
        NODE_2D_FD_BASIN* b = make(3 + k, 3 + c, 0.5, 1e-4, -0.5, -0.5);
        r->extras().local_sub_basins(k).append_basin_node(*b);
        if (sub.basin_nodes.count < 2) sub.basin_nodes.append_basin_node(*b);
      }
    }
  };
  local(r2, 18, 1);
  local(r1, 1, 2);
  sub.write_sub_basin_node_characteristics();

  const std::string f20 = "            ";  // pads an 8-character value to F20.5
  std::string river =
      "num\xC3\xA9ro\ti\tj\tX\tY\tPGP\tconvergence\tposition noeud aval\tnum\xC3\xA9ro du bras\t"
      "nb mailles sous-bassin\tnombre de sous-bassins\n";
  river += "      1\t      2\t      2\t" + f20 + "15.00000\t" + f20 + "15.00000\t" + f20 +
           " 0.01250\t" + f20 + " 0.00230\t      0\t      3\t      2\t      1\t      2\t\n";
  river += "      2\t      2\t      3\t" + f20 + "15.00000\t" + f20 + "25.00000\t" + f20 +
           " 0.25000\t" + f20 + " 0.00210\t      1\t      2\t     18\t     18\t";
  for (int32_t k = 1; k <= 16; ++k) river += "      1\t";
  river += "\n      1\t      1\t\n";
  river += "      3\t      2\t      4\t" + f20 + "15.00000\t" + f20 + "35.00000\t" + f20 +
           " 1.50000\t" + f20 + " 0.00010\t      2\t      1\t      0\t      0\t\n";
  EXPECT_EQ(read_text(folder.file("t.sub_char_river.txt")), river);

  const std::string basin_line_end =
      "\t" + f20 + " 0.50000\t" + f20 + " 0.00010\t" + f20 + "-0.50000\t" + f20 + "-0.50000\n";
  const std::string bv =
      "num\xC3\xA9ro\tX\tY\tPGP\tconvergence\tflux X\tflux Y\n"
      "      1\t" +
      f20 + "35.00000\t" + f20 + "25.00000" + basin_line_end + "      2\t" + f20 + "45.00000\t" +
      f20 + "25.00000" + basin_line_end;
  EXPECT_EQ(read_text(folder.file("t.sub_char_bv.txt")), bv);
}

// ---- characteristics ---------------------------------------------------------------------------

TEST(SubBasinCharacteristics, SquareCatchmentAreaPerimeterAndGravelius) {
  for (int32_t m : {1, 4, 9}) {
    SCOPED_TRACE(m);
    ConsoleCapture quiet;
    ScratchFolder folder;
    DRAINAGE_BASIN basin;
    basin.set_simulation_paths(folder.dir(), "sq");
    const double d = 12.5;
    // A plane tilted towards the corner (2, 2).
    make_basin(
        basin, m + 2, m + 2, d,
        [&](int32_t i, int32_t j) { return test::inner_cells(i, j, m + 2, m + 2); },
        [](int32_t i, int32_t j) { return 0.3 * i + 0.2 * j; });
    route_by_dem(basin);
    SUB_BASIN sub;
    sub.delimit_outlet_catchment(*node_at(basin, 2, 2), 1e9, basin);
    ASSERT_EQ(sub.basin_nodes.count, m * m);
    sub.write_sub_basin_characteristics();
    EXPECT_FLOAT_EQ(static_cast<float>(sub.area), static_cast<float>(m * m * d * d / 1e6));
    EXPECT_FLOAT_EQ(static_cast<float>(sub.perimeter), static_cast<float>(4 * m * d / 1000));
    EXPECT_FLOAT_EQ(sub.compactness, static_cast<float>(2.0 / std::sqrt(3.141592653589793)));
    const std::string text = read_text(folder.file("sq.avrg_caract"));
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
    EXPECT_EQ(text.substr(0, 4), "Area");
  }
}

TEST(SubBasinCharacteristics, SlopeExtremesAndPercentiles) {
  struct Case {
    int32_t n;
    int32_t low_rank, high_rank;
  };
  for (const Case c : {Case{10, 1, 10}, Case{20, 1, 19}, Case{21, 2, 20}, Case{1, 1, 1}}) {
    SCOPED_TRACE(c.n);
    std::vector<std::unique_ptr<NODE_2D_FD_BASIN>> nodes;
    SUB_BASIN sub;
    sub.basin_nodes.init_basin_node_list();
    sub.river_nodes.init_basin_node_list();
    // Slopes k / 100 for k = 1..n, listed in a scrambled order.
    for (int32_t k = 0; k < c.n; ++k) {
      nodes.push_back(std::make_unique<NODE_2D_FD_BASIN>());
      nodes.back()->values = Array1<double>(10);
      nodes.back()->values(2) = ((k * 11) % c.n + 1) / 100.0;
      sub.basin_nodes.append_basin_node(*nodes.back());
    }
    sub.compute_min_max_slopes();
    EXPECT_DOUBLE_EQ(sub.min_slope_basin, 0.01);
    EXPECT_DOUBLE_EQ(sub.max_slope_basin, c.n / 100.0);
    EXPECT_DOUBLE_EQ(sub.low_slope_basin, c.low_rank / 100.0);
    EXPECT_DOUBLE_EQ(sub.high_slope_basin, c.high_rank / 100.0);
    // An empty list gives 0 everywhere.
    EXPECT_EQ(sub.min_slope_river, 0.0);
    EXPECT_EQ(sub.high_slope_river, 0.0);
  }
}

// A sub-basin of two cells side by side, the first draining into the second, marked 1 and 2.
struct TwoMarkedCells {
  explicit TwoMarkedCells(const std::string& name) {
    basin.set_simulation_paths(folder.dir(), name);
    route_by_map(basin, {"R."}, 10.0);
    sub.delimit_outlet_catchment(*node_at(basin, 3, 2), 1e9, basin);
    a = node_at(basin, 2, 2);
    b = node_at(basin, 3, 2);
    a->membership_mark = 1;
    b->membership_mark = 2;
  }
  ConsoleCapture quiet;
  ScratchFolder folder;
  DRAINAGE_BASIN basin;
  SUB_BASIN sub;
  NODE_2D_FD_BASIN* a = nullptr;
  NODE_2D_FD_BASIN* b = nullptr;
};

// Every cell of the lists counts its edges towards cells coded outside (0 or below, or 10),
// even when its own code no longer says it is inside (another catchment delimited on the same
// basin resets the codes).
TEST(SubBasinCharacteristics, PerimeterWalksEveryListedCell) {
  const struct {
    int32_t code_a, code_b;
    double km;
  } cases[] = {
      {1, 2, 0.06}, {11, 3, 0.06}, {1, 0, 0.07}, {10, 2, 0.07}, {-1, 0, 0.08}, {0, 10, 0.08},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.code_a) + " " + std::to_string(c.code_b));
    TwoMarkedCells cells("pw");
    cells.a->codes()(1) = c.code_a;
    cells.b->codes()(1) = c.code_b;
    EXPECT_NEAR(cells.sub.compute_sub_basin_perimeter(), c.km, 1e-12);
    EXPECT_EQ(cells.sub.perimeter, cells.sub.compute_sub_basin_perimeter());
  }
}

TEST(SubBasinCharacteristics, MarkedFilesAndConcentrationTimes) {
  // Two cells side by side with marks 1 and 2: each counts the shared edge.
  TwoMarkedCells cells("mk");
  ScratchFolder& folder = cells.folder;
  SUB_BASIN& sub = cells.sub;
  NODE_2D_FD_BASIN& a = *cells.a;
  NODE_2D_FD_BASIN& b = *cells.b;
  a.values(1) = -3.0;
  a.values(7) = 120.0;
  EXPECT_DOUBLE_EQ(sub.compute_mark_perimeter(1), 0.04);
  EXPECT_DOUBLE_EQ(sub.compute_mark_perimeter(2), 0.04);
  b.membership_mark = 1;
  EXPECT_DOUBLE_EQ(sub.compute_mark_perimeter(1), 0.06);
  b.membership_mark = 2;
  sub.write_marked_sub_basin_characteristics(folder.dir(), "SubBasin", 1);
  const std::string text = read_text(folder.file("Subbasin_1/simul_subbasin.avrg_caractSubBasin"));
  EXPECT_EQ(
      text,
      "This file gathers all the mean information of the sub-basins as represented in .sub files\n"
      "Area        0.00010[km2]\n"
      "Perimeter        0.04000[km]\n"
      "Average slope        0.01000[-]\n"
      "Compactness coefficient (Gravelius)        1.12838\n"
      "Max lag time      120.00000[sec]\n"
      "Min lag time      120.00000[sec]\n"
      "Max altitude        0.00000[m]\n"
      "Min altitude       -3.00000[m]\n");

  // A folder that cannot be made stops.
  std::ofstream(folder.file("plain")) << "x";
  EXPECT_EQ(test::stop_message([&] {
              sub.write_marked_sub_basin_characteristics(folder.file("plain"), "SubBasin", 1);
            }),
            "Error: the directory was not created!");

  // Concentration times: sub-basin 1 holds 50 and 70; sub-basin 2 no cell.
  std::string second = folder.dir() + "Subbasin_2";
  std::filesystem::create_directories(second);
  std::ofstream(second + "/simul_subbasin.avrg_caractSubBasin") << "x\n";
  NOLT_REAL_2D times, numbers;
  const HEADER_NOLT_ARRAY h = test::grid_header(2, 1, 1.0, 1.0, 0.0, 0.0);
  times.init_from_header_real_2d(h);
  numbers.init_from_header_real_2d(h);
  times.values(1, 1) = 50.0f;
  times.values(2, 1) = 70.0f;
  numbers.values(1, 1) = 1.0f;
  numbers.values(2, 1) = 1.0f;
  sub.write_concentration_time_bounds(2, times, numbers, folder.dir());
  const std::string after = read_text(folder.file("Subbasin_1/simul_subbasin.avrg_caractSubBasin"));
  EXPECT_EQ(after.substr(text.size()),
            "Temps de concentration max       70.00000[sec]\n"
            "Temps de concentration min       50.00000[sec]\n");
  EXPECT_EQ(read_text(second + "/simul_subbasin.avrg_caractSubBasin"),
            "x\nTemps de concentration max        0.00000[sec]\n"
            "Temps de concentration min***************[sec]\n");
}

// With a land-use mapping, both files end with one line per class (its area in km2 over the
// sub-basin, or over the marked cells); the section names the per-mark file's header lines.
TEST(SubBasinCharacteristics, LandUseLinesAndSectionHeaders) {
  TwoMarkedCells cells("lu");
  // m2 of the two classes in each cell.
  const double areas[2][2] = {{3000.0, 1000.0}, {500.0, 4000.0}};
  for (int32_t c = 0; c < 2; ++c) {
    Array1<double>& a = (c == 0 ? cells.a : cells.b)->extras().landuse_areas;
    a = Array1<double>(2);
    for (int32_t k = 1; k <= 2; ++k) a(k) = areas[c][k - 1];
  }
  SUB_BASIN& sub = cells.sub;
  sub.landuse_mapping_read = true;
  sub.write_sub_basin_characteristics();
  const std::string whole = read_text(cells.folder.file("lu.avrg_caract"));
  size_t fifth = 0;
  for (int32_t k = 0; k < 4; ++k) fifth = whole.find('\n', fifth) + 1;
  EXPECT_EQ(whole.substr(fifth),
            "Fraction of landuse            1             0.00350[km2]\n"
            "Fraction of landuse            2             0.00500[km2]\n");

  const std::string marked_lines =
      "Fraction of landuse n            1             0.00300[km2]\n"
      "Fraction of landuse n            2             0.00100[km2]\n";
  const struct {
    const char* section;
    std::string header;
  } cases[] = {
      {"SubBasin",
       "This file gathers all the mean information of the sub-basins as represented in .sub "
       "files\n"},
      {"WholeHydroSubBasin",
       "This file gathers all the mean information of the sub-basins in the hydrological sense\n"
       "i.e. the internal is the outlet of the new partial catchment\n"},
      {"Other", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.section);
    sub.write_marked_sub_basin_characteristics(cells.folder.dir(), c.section, 1);
    const std::string text = read_text(
        cells.folder.file(std::string("Subbasin_1/simul_subbasin.avrg_caract") + c.section));
    EXPECT_EQ(text.substr(0, c.header.size() + 4), c.header + "Area");
    ASSERT_GE(text.size(), marked_lines.size());
    EXPECT_EQ(text.substr(text.size() - marked_lines.size()), marked_lines);
  }
}

}  // namespace
}  // namespace nolt
