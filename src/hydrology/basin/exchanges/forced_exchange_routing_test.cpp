// Forced exchanges as a pair file can write them, routed over two valleys: the links and the
// drained areas that follow, and the pairs no routing can use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "hydrology/basin/basin_test_support.hpp"

namespace nolt {
namespace {

// Two valleys on 14 x 12 cells, every cell active but the outer ring and the hole (2, 6): the
// channels in columns 4 and 11 fall by 1 % to the pits of row 2, the hillsides by 5 % across
// towards the nearer channel, with the ridge between columns 7 and 8. No cell has two
// steepest neighbours, and every hillside cell drains across under both neighbour rules.
constexpr int32_t nx = 14, ny = 12;
constexpr int32_t c1 = 4, c2 = 11;

double z_of(int32_t i, int32_t j, double d) {
  return 0.01 * d * j + 0.05 * d * std::min(std::abs(i - c1), std::abs(i - c2));
}
bool active(int32_t i, int32_t j) { return test::inner_cells(i, j, nx, ny) && !(i == 2 && j == 6); }

using Cell = std::array<int32_t, 2>;
using Pair = std::pair<Cell, Cell>;
constexpr Cell none{0, 0};

// The link the terrain gives a cell: one step towards its channel, down the channel, none in
// row 2.
Cell terrain_link(Cell c) {
  const int32_t i = c[0], j = c[1];
  const int32_t channel = std::abs(i - c1) <= std::abs(i - c2) ? c1 : c2;
  if (i != channel) return {i + (channel > i ? 1 : -1), j};
  return j == 2 ? none : Cell{i, j - 1};
}

std::string text(Cell c) { return "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ")"; }

struct Case {
  const char* name;
  std::vector<Pair> pairs;  // in file order
  const char* stop;         // a part of the stop's message; null: routed
  const char* file_part = "Coupled_pairs.txt";  // the pair file's name and what follows it
};

TEST(ForcedExchangeRouting, LinksAndDrainedAreasOfEveryWayToWritePairs) {
  const Case cases[] = {
      {"across the ridge, hillside to hillside", {{{6, 8}, {9, 8}}}, nullptr},
      {"across the ridge, channel to channel", {{{4, 8}, {11, 5}}}, nullptr},
      {"into the other valley's pit", {{{6, 9}, {11, 2}}}, nullptr},
      {"between two cells of one elevation", {{{11, 6}, {4, 6}}}, nullptr},
      {"one cell sent to two cells: the later pair", {{{6, 8}, {9, 8}}, {{6, 8}, {12, 5}}}, nullptr},
      // A chain goes on through its middle cell whichever of its pairs comes first.
      {"chain into a channel", {{{6, 8}, {9, 8}}, {{9, 8}, {11, 3}}}, nullptr},
      {"chain into a channel, later pair first", {{{9, 8}, {11, 3}}, {{6, 8}, {9, 8}}}, nullptr},
      {"chain onto a hillside", {{{6, 8}, {9, 8}}, {{9, 8}, {9, 4}}}, nullptr},
      {"chain onto a hillside, later pair first", {{{9, 8}, {9, 4}}, {{6, 8}, {9, 8}}}, nullptr},
      {"chain over a level link", {{{11, 6}, {4, 6}}, {{9, 9}, {11, 6}}}, nullptr},
      {"chain over a level link, later pair first", {{{9, 9}, {11, 6}}, {{11, 6}, {4, 6}}}, nullptr},
      {"to itself", {{{6, 8}, {6, 8}}}, "the cell (6, 8) sends its flow to itself, record 2"},
      {"a level cycle of two", {{{4, 6}, {11, 6}}, {{11, 6}, {4, 6}}},
       "form a cycle: records 2 (4, 6) -> (11, 6), 3 (11, 6) -> (4, 6)"},
      {"a sloped cycle of two", {{{4, 5}, {11, 7}}, {{11, 7}, {4, 5}}},
       "form a cycle: records 2 (4, 5) -> (11, 7), 3 (11, 7) -> (4, 5)"},
      {"a cycle of three", {{{4, 6}, {11, 6}}, {{11, 6}, {9, 9}}, {{9, 9}, {4, 6}}},
       "form a cycle: records 2 (4, 6) -> (11, 6), 3 (11, 6) -> (9, 9), 4 (9, 9) -> (4, 6)"},
      {"a cycle closed by the terrain", {{{5, 8}, {12, 9}}, {{8, 4}, {13, 6}}, {{4, 4}, {4, 9}}},
       "form a cycle of 6 cells: (4, 4), (4, 9), (4, 8), (4, 7), (4, 6), (4, 5); forced exchanges of ",
       "Coupled_pairs.txt, records 4 (4, 4) -> (4, 9)"},
      {"to an inactive cell", {{{3, 6}, {2, 6}}}, "cell (2, 6) without a basin node, record 2"},
      {"onto the frame", {{{6, 8}, {9, 8}}, {{3, 6}, {1, 6}}}, "cell (1, 6) without a basin node, record 3"},
      {"out of the DEM", {{{3, 6}, {15, 6}}}, "cell (15, 6) outside the basin grid, record 2"},
  };
  for (const Case& c : cases) {
    for (const int32_t rule : {4, 8}) {
      // Every cell a river cell, or hillside cells below 3.5 and 10 cells sharing their flow.
      for (const double threshold_cells : {0.0, 3.5, 10.0}) {
        for (const double d : {1.0, 25.0}) {
          SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(rule) + " neighbours, threshold " +
                       std::to_string(threshold_cells) + " cells of " + std::to_string(d) + " m");
          ConsoleCapture quiet;
          test::ScratchFolder folder;
          DRAINAGE_BASIN basin;
          basin.set_simulation_paths(folder.dir(), "two");
          test::make_basin(basin, nx, ny, d, active, [&](int32_t i, int32_t j) { return z_of(i, j, d); });
          basin.nb_neighbours = rule;
          const std::string file = folder.file("Coupled_pairs.txt");
          {
            std::ofstream f(file);
            f << "INDEX\n";
            for (const auto& [from, to] : c.pairs) {
              f << from[0] << " " << from[1] << " " << to[0] << " " << to[1] << "\n";
            }
          }
          const std::string message = test::stop_message([&] {
            basin.forced_exchanges.locate_forced_exchange_nodes(basin, file);
            basin.link_nodes_to_mesh();
            basin.route_flow_drainage_basin(rule, &basin.forced_exchanges, threshold_cells * d * d / 1e6);
          });
          if (c.stop != nullptr) {
            EXPECT_NE(message.find(c.stop), std::string::npos) << message;
            EXPECT_NE(message.find(c.file_part), std::string::npos) << message;
            continue;
          }
          ASSERT_EQ(message, "no stop");
          // The links: the terrain's, the last pair of each first cell replacing them.
          std::map<Cell, Cell> down;
          for (int32_t j = 1; j <= ny; ++j) {
            for (int32_t i = 1; i <= nx; ++i) {
              if (active(i, j)) down[{i, j}] = terrain_link({i, j});
            }
          }
          for (const auto& [from, to] : c.pairs) down[from] = to;
          // Every cell's whole flow goes down its link (the hillside links point across).
          std::map<Cell, int32_t> cells;
          for (const auto& [from, to] : down) {
            for (Cell k = from; k != none; k = down[k]) ++cells[k];
          }
          for (int32_t p = 1; p <= basin.basin_node_count(); ++p) {
            const NODE_2D_FD_BASIN& b = basin.node(p);
            const Cell at{b.i, b.j};
            const Cell got = b.downstream != nullptr ? Cell{b.downstream->i, b.downstream->j} : none;
            ASSERT_EQ(got, down[at]) << "link of " << text(at);
            ASSERT_NEAR(b.values(5) / (d * d / 1e6), cells[at], 1e-9 * cells[at]) << "area of " << text(at);
          }
          // The sub-basin of each valley's outlet: the cells whose links lead to it.
          for (const Cell outlet : {Cell{c1, 3}, Cell{c2, 3}}) {
            SUB_BASIN sub;
            sub.delimit_outlet_catchment(*test::node_at(basin, outlet[0], outlet[1]),
                                         std::max(threshold_cells, 0.5) * d * d / 1e6, basin);
            std::vector<Cell> inside;
            for (const auto* list : {&sub.river_nodes, &sub.basin_nodes}) {
              for (int32_t k = 1; k <= list->count; ++k) inside.push_back({list->at(k)->i, list->at(k)->j});
            }
            std::sort(inside.begin(), inside.end());
            std::vector<Cell> expected;
            for (const auto& [from, to] : down) {
              Cell k = from;
              while (k != none && k != outlet) k = down[k];
              if (k == outlet) expected.push_back(from);
            }
            ASSERT_EQ(inside, expected) << "sub-basin of " << text(outlet);
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace nolt
