// The drainage basin's initialisation from its files with forced pairs that drain pits: the
// depression filling leaves a pit whose water leaves through a pair, also the middle cell of a
// chain of pairs whatever the order of their records, and the routing follows the pairs; pairs
// into flats, out of them and to the grid's edge route every cell's water to the frame.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>

#include "core/console/console.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/basin/basin_test_support.hpp"

namespace nolt {
namespace {

using Cell = std::array<int32_t, 2>;
using Pair = std::pair<Cell, Cell>;
// Two valleys of 25 m cells at (1000, 2000): channels in columns 4 and 11 falling by 1 % to
// row 2, hillsides of 5 % across, the ridge between columns 7 and 8; pits 3 m deep.
constexpr int32_t nx = 14, ny = 12, c1 = 4, c2 = 11;
constexpr Cell none{0, 0};

TEST(ForcedPairsInitialisation, PitsDrainedThroughPairsAreKeptAndRouted) {
  set_library_variant(LibraryVariant::nolt_hydrology);
  struct Case {
    const char* name;
    std::vector<Pair> pairs;  // in file order
    std::vector<Cell> pits;
    // Rows of the first valley (columns 2 to 7) laid flat at the channel's elevation of the
    // lowest one; none when the first is 0.
    std::array<int32_t, 2> flat{0, 0};
    // Whether the correction leaves the DEM as it is but for the raised first cells: not so
    // where flats get their slopes, or where a raised first cell dams the cells above it.
    bool keeps_dem = true;
  };
  const Case cases[] = {
      {"across the ridge", {{{6, 8}, {9, 8}}}, {}},
      {"a channel pit below the cell it drains to", {{{4, 7}, {11, 6}}}, {{4, 7}}},
      {"a hillside pit", {{{6, 8}, {9, 8}}}, {{6, 8}}},
      {"a pit in the middle of a chain", {{{6, 8}, {9, 8}}, {{9, 8}, {11, 3}}}, {{9, 8}}},
      {"a pit in the middle of a chain, later pair first", {{{9, 8}, {11, 3}}, {{6, 8}, {9, 8}}}, {{9, 8}}},
      {"into the other valley's pit", {{{6, 9}, {11, 2}}}, {}},
      {"a channel pit up the other channel", {{{4, 5}, {11, 9}}}, {{4, 5}}, {0, 0}, false},
      {"to the edge of the grid", {{{6, 8}, {13, 6}}}, {}},
      {"a pit to the edge of the grid", {{{9, 8}, {2, 11}}}, {{9, 8}}},
      {"from a flat across the ridge", {{{6, 9}, {9, 9}}}, {}, {8, 10}, false},
      {"into a flat", {{{9, 9}, {6, 9}}}, {}, {8, 10}, false},
      {"a pit in a flat", {{{5, 9}, {11, 4}}}, {{5, 9}}, {8, 10}, false},
      {"a flat at the top to the other valley", {{{3, 11}, {12, 11}}}, {}, {9, 11}, false},
  };
  for (const Case& c : cases) {
    for (int rule : {4, 8}) {
      for (int corr : {0, 1}) {
        SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(rule) + " neighbours, correction type " +
                     std::to_string(corr));
        test::ScratchFolder folder;
        const double d = 25.0;
        const auto z = [&](int32_t i, int32_t j) {
          const bool flat = c.flat[0] > 0 && i <= 7 && j >= c.flat[0] && j <= c.flat[1];
          double v = 100.0 + 0.01 * d * (flat ? c.flat[0] : j) +
                     (flat ? 0.0 : 0.05 * d * std::min(std::abs(i - c1), std::abs(i - c2)));
          for (const Cell& p : c.pits) if (p == Cell{i, j}) v -= 3.0;
          return v;
        };
        const HEADER_NOLT_ARRAY h = test::grid_header(nx, ny, d, d, 1000.0, 2000.0);
        NOLT_REAL_2D dem;
        dem.init_from_header_real_2d(h);
        for (int32_t i = 1; i <= nx; ++i) for (int32_t j = 1; j <= ny; ++j) dem.values(i, j) = static_cast<float>(z(i, j));
        dem.write_array_within_size(folder.file("basin.b"));
        DYNAMIC_LIST_OF_GROUP set;
        set.init_parameter_groups();
        for (const auto& [g, k, v] : std::vector<std::tuple<std::string, std::string, std::string>>{
                 {"Preprocessing DEM", "nb Neighbors", std::to_string(rule)},
                 {"Preprocessing DEM", "type of DEM correction", std::to_string(corr)},
                 {"Preprocessing Flux", "threshold convergence", "0.0"}}) {
          set.add_group(g);
          set.add_parameter_to_group(v, k, "", g);
        }
        set.write_parameters_to_file(folder.file("basin.param"));
        {
          std::ofstream f(folder.file("Coupled_pairs.txt"));
          f << "INDEX\n";
          for (const auto& [a, b] : c.pairs) f << a[0] << " " << a[1] << " " << b[0] << " " << b[1] << "\n";
        }
        DRAINAGE_BASIN basin;
        basin.set_simulation_paths(folder.dir(), "basin");
        basin.forced_exchanges.path = folder.file("Coupled_pairs.txt");
        ConsoleCapture quiet;
        const std::string msg = test::stop_message([&] { basin.initialise_drainage_basin(); });
        ASSERT_EQ(msg, "no stop");
        // Whatever the correction did: every number finite, every pair's link kept, water
        // stopping only on the cells along the frame (where it leaves the basin), and every
        // cell's drained area the count of the cells its links bring to it.
        std::map<Cell, double> zc;
        for (int32_t p = 1; p <= basin.basin_node_count(); ++p) zc[{basin.node(p).i, basin.node(p).j}] = basin.node(p).values(1);
        std::map<Cell, Cell> link;
        for (int32_t p = 1; p <= basin.basin_node_count(); ++p) {
          const NODE_2D_FD_BASIN& b = basin.node(p);
          link[{b.i, b.j}] = b.downstream ? Cell{b.downstream->i, b.downstream->j} : none;
        }
        for (const auto& [a, b] : c.pairs) ASSERT_EQ(link[a], b) << "link of (" << a[0] << ", " << a[1] << ")";
        std::map<Cell, int> reached;
        for (const auto& [from, to] : link) {
          int steps = 0;
          for (Cell k = from; k != none && steps <= nx * ny; k = link[k], ++steps) ++reached[k];
          ASSERT_LE(steps, nx * ny) << "a cycle through (" << from[0] << ", " << from[1] << ")";
        }
        int wrong = 0;
        for (int32_t p = 1; p <= basin.basin_node_count(); ++p) {
          const NODE_2D_FD_BASIN& b = basin.node(p);
          const Cell at{b.i, b.j};
          const bool finite = std::isfinite(b.values(1)) && std::isfinite(b.values(2)) && std::isfinite(b.values(5));
          const bool stops_inside = link[at] == none && b.i > 2 && b.i < nx - 1 && b.j > 2 && b.j < ny - 1;
          if ((!finite || stops_inside || std::fabs(b.values(5) / (d * d / 1e6) - reached[at]) > 1e-6) &&
              wrong++ < 5) {
            ADD_FAILURE() << "(" << b.i << ", " << b.j << ") at " << b.values(1) << ", slope " << b.values(2)
                          << " -> (" << link[at][0] << ", " << link[at][1] << "), drained cells "
                          << b.values(5) / (d * d / 1e6) << " instead of " << reached[at];
          }
        }
        if (!c.keeps_dem) continue;
        // The links: steepest descent on the corrected DEM, the pairs replacing the links of
        // their first cells; every cell's whole flow goes down its link.
        std::map<Cell, Cell> down;
        for (int32_t j = 2; j < ny; ++j) {
          for (int32_t i = 2; i < nx; ++i) {
            Cell best = none;
            double g = 0.0;
            for (int di = -1; di <= 1; ++di) for (int dj = -1; dj <= 1; ++dj) {
              if ((di == 0 && dj == 0) || (rule == 4 && di != 0 && dj != 0)) continue;
              const int32_t a = i + di, b = j + dj;
              if (a < 2 || b < 2 || a >= nx || b >= ny) continue;
              const double s = (zc[{a, b}] - zc[{i, j}]) / (di != 0 && dj != 0 ? d * std::sqrt(2.0) : d);
              if (s < g) { g = s; best = {a, b}; }
            }
            down[{i, j}] = best;
          }
        }
        for (const auto& [a, b] : c.pairs) down[a] = b;
        std::map<Cell, int> cells;
        for (const auto& [from, to] : down) for (Cell k = from; k != none; k = down[k]) ++cells[k];
        int bad = 0;
        // Nothing to fill: every pit drains through its pair. Only a first cell not above its
        // second one is raised above it.
        for (int32_t p = 1; p <= basin.basin_node_count(); ++p) {
          const NODE_2D_FD_BASIN& b = basin.node(p);
          bool raised = false;
          for (const auto& [a, t] : c.pairs) {
            if (a == Cell{b.i, b.j} && z(a[0], a[1]) <= z(t[0], t[1])) raised = true;
          }
          if (raised) continue;
          if (std::fabs(b.values(1) - static_cast<float>(z(b.i, b.j))) > 1e-4 && bad++ < 5) {
            ADD_FAILURE() << "(" << b.i << "," << b.j << ") corrected to " << b.values(1) << " from " << z(b.i, b.j);
          }
        }
        for (int32_t p = 1; p <= basin.basin_node_count(); ++p) {
          const NODE_2D_FD_BASIN& b = basin.node(p);
          const Cell at{b.i, b.j};
          const Cell got = b.downstream ? Cell{b.downstream->i, b.downstream->j} : none;
          if ((got != down[at] || std::fabs(b.values(5) / (d * d / 1e6) - cells[at]) > 1e-6) && bad++ < 5) {
            ADD_FAILURE() << "(" << b.i << ", " << b.j << ") -> (" << got[0] << ", " << got[1] << ") instead of ("
                          << down[at][0] << ", " << down[at][1] << "), drained cells " << b.values(5) / (d * d / 1e6)
                          << " instead of " << cells[at];
          }
        }
      }
    }
  }
  set_library_variant(LibraryVariant::unset);
}

}  // namespace
}  // namespace nolt
