#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "hydrology/basin/delays/delays_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::all_close;
using test::node_at;
using test::Valley;
using namespace test::valley;

constexpr int32_t dt = 600;

std::vector<int32_t> counts_of(const UNIT_HYDROGRAPH& uh) {
  return std::vector<int32_t>(uh.delay_counts.begin(), uh.delay_counts.end());
}

// ---- the valley: hillsides draining to a straight channel ---------------------------------------
// Every channel cell (6, j), j = 3..10, is a river node a = j - 3 whole steps from the outlet
// (plus 0.5 s); each hillside cell q cells from the channel arrives 0.75 q steps later. Its
// cells fall in the band max(floor(0.75 q), 1) of their row's node.
struct TimedValley : Valley {
  TimedValley() {
    sub.find_local_outlets();
    test::set_valley_delays(*this, dt);
  }
};

// The closed form of one row: both hillsides' cells by band, and the extra cell of each of
// the two local sub-basins in band 1.
std::vector<int32_t> row_histogram() {
  std::vector<int32_t> bands;
  for (int32_t q = 1; q <= valley_w; ++q) {
    const auto band = static_cast<size_t>(std::max(static_cast<int32_t>(std::floor(0.75 * q)), 1));
    if (bands.size() < band) bands.resize(band, 0);
    bands[band - 1] += 2;
  }
  bands[0] += 2;
  return bands;
}

TEST(SubBasinUnitHydrographs, ValleyBandsComposeAlongTheChannel) {
  TimedValley v;
  ASSERT_EQ(v.sub.river_nodes.count, valley_rows - 1);
  v.sub.compute_sub_basin_area();
  ConsoleCapture console;
  v.sub.build_unit_hydrographs(false, v.folder.dir());
  const std::vector<int32_t> own = row_histogram();
  ASSERT_EQ(own, (std::vector<int32_t>{6, 2, 2}));
  for (int32_t j = 3; j <= valley_rows + 1; ++j) {
    SCOPED_TRACE(j);
    NODE_2D_FD_BASIN& r = v.at(valley_c, j);
    EXPECT_EQ(r.codes()(3), (j - 3) * dt);
    EXPECT_EQ(r.codes()(2), j - 3);
    EXPECT_EQ(r.codes()(4), 3 * dt);
    EXPECT_EQ(counts_of(*r.extras().unit_hydrograph), own);
    ASSERT_EQ(r.n_local_sub_basins(), 2);
    // One hillside: its cells by band and the extra cell in band 1.
    EXPECT_EQ(counts_of(r.extras().local_unit_hydrographs(1)), (std::vector<int32_t>{3, 1, 1}));
    EXPECT_TRUE(test::close(r.extras().local_sub_basin_areas(1), 5 * valley_cell_area, 1e-15, 1e-12));
    // The composed histogram: the node's rows and those above, each u - j steps later.
    const int32_t above = valley_rows + 1 - j;
    std::vector<int32_t> composed(own.size() + static_cast<size_t>(above), 0);
    for (int32_t s = 0; s <= above; ++s) {
      for (size_t k = 0; k < own.size(); ++k) composed[static_cast<size_t>(s) + k] += own[k];
    }
    EXPECT_EQ(counts_of(*r.extras().upstream_unit_hydrograph_1), composed);
    EXPECT_TRUE(test::close(r.upstream_area(), (above + 1) * 10 * valley_cell_area, 1e-15, 1e-12));
    EXPECT_TRUE(test::close(r.extras().upstream_unit_hydrograph_1->area, r.upstream_area(), 0, 0));
  }
  // Without stations no partial-catchment histogram is made.
  EXPECT_FALSE(v.at(valley_c, 3).extras().upstream_unit_hydrograph_2);
  // The six bounds.
  EXPECT_EQ(v.sub.min_concentration_time, 3 * dt);
  EXPECT_EQ(v.sub.max_concentration_time, 3 * dt);
  EXPECT_EQ(v.sub.min_river_delay, 0);
  EXPECT_EQ(v.sub.max_river_delay, 7 * dt);
  EXPECT_EQ(v.sub.min_useful_rain, 0);
  EXPECT_EQ(v.sub.max_useful_rain, 10 * dt);
  // Without print: no summary and no concentration-time files, but the UH files.
  EXPECT_EQ(console.text().find("Surface totale"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(v.folder.file("sb.ctime")));
  // The files hold the composed UH of the river node in the last list position.
  const UNIT_HYDROGRAPH& last =
      *v.sub.river_nodes.at(v.sub.river_nodes.count)->extras().upstream_unit_hydrograph_1;
  UNIT_HYDROGRAPH back;
  back.read_unit_hydrograph(v.folder.dir());
  EXPECT_EQ(back.uh_type, 4);
  EXPECT_EQ(back.time_step, dt);
  EXPECT_EQ(back.nb_ordinates, last.nb_ordinates);
  EXPECT_TRUE(test::close(back.area, last.area, 1e-12, 1e-12));
  EXPECT_TRUE(all_close(back.ordinates, last.ordinates, 1e-15, 1e-12));
}

TEST(SubBasinUnitHydrographs, SummaryAndConcentrationTimeFiles) {
  TimedValley v;
  v.sub.compute_sub_basin_area();
  v.sub.file_prefix = v.folder.file("sb");
  v.basin.base_name = v.folder.file("valley");
  v.basin.unit_hydrograph_directory = v.folder.dir();
  ConsoleCapture console;
  v.sub.build_unit_hydrographs();
  const std::string text = console.text();
  const std::string summary = " Surface totale " + list_directed_double(v.sub.area) + "\n" +
                              " Temps de concentration min" + format_integer(1800, 22) + "\n" +
                              " Temps de concentration max" + format_integer(1800, 22) + "\n" +
                              " Déphasage en rivière min" + format_integer(0, 22) + "\n" +
                              " Déphasage en rivière max" + format_integer(4200, 22) + "\n" +
                              " Pluie utile min" + format_integer(0, 22) + "\n" +
                              " Pluie utile max" + format_integer(6000, 22) + "\n";
  ASSERT_GE(text.size(), summary.size());
  EXPECT_EQ(text.substr(text.size() - summary.size()), summary);

  // ".ctime": one line per river node in list position order.
  std::string table = "temps de concentration\tdéphasage rivière\tsurface drainée\n";
  for (int32_t k = 1; k <= v.sub.river_nodes.count; ++k) {
    NODE_2D_FD_BASIN& r = *v.sub.river_nodes.at(k);
    table += "   1800\t" + format_integer(r.codes()(3), 7) + "\t" +
             format_fixed(r.upstream_area(), 10, 5) + "\n";
  }
  EXPECT_EQ(test::read_text(v.folder.file("sb.ctime")), table);
  EXPECT_TRUE(test::fits_layout(table.substr(table.find('\n') + 1, 27), "   1800\t~~~~~~~\t~~~~.#####\n"));

  // "_ctime.map": the delays of the sub-basin's nodes; 0 elsewhere.
  NOLT_REAL_2D map;
  map.read_array(v.folder.file("valley_ctime.map"));
  ASSERT_EQ(map.nbx, valley_nx);
  for (int32_t j = 1; j <= valley_ny; ++j) {
    for (int32_t i = 1; i <= valley_nx; ++i) {
      const bool inside = j >= 3 && j <= valley_rows + 1 && std::abs(i - valley_c) <= valley_w;
      const float expected = inside ? static_cast<float>(v.at(i, j).values(7)) : 0.0f;
      EXPECT_EQ(map.values(i, j), expected) << i << " " << j;
    }
  }
}

// ---- hand-made nodes for the edge cases -----------------------------------------------------------

// Nodes that live as long as the test, each with its delay in values(7).
struct Nodes {
  std::deque<NODE_2D_FD_BASIN> nodes;
  NODE_2D_FD_BASIN& make(double delay) {
    NODE_2D_FD_BASIN& n = nodes.emplace_back();
    n.values = Array1<double>(10);
    n.values.fill(0.0);
    n.values(7) = delay;
    n.int_values = Array1<int32_t>(4);
    n.int_values.fill(0);
    return n;
  }
  // A river node with local sub-basins of the given cell delays (areas: cells + 1, in km2).
  NODE_2D_FD_BASIN& river(double delay, const std::vector<std::vector<double>>& local) {
    NODE_2D_FD_BASIN& r = make(delay);
    r.set_n_local_sub_basins(static_cast<int32_t>(local.size()));
    BASIN_NODE_EXTRAS& e = r.extras();
    e.local_sub_basins = Array1<DYNAMIC_LIST_OF_NODES_2D_FD_BASIN>(r.n_local_sub_basins());
    e.local_sub_basin_areas = Array1<double>(r.n_local_sub_basins());
    for (int32_t g = 1; g <= r.n_local_sub_basins(); ++g) {
      e.local_sub_basins(g).init_basin_node_list();
      for (double d : local[static_cast<size_t>(g - 1)]) e.local_sub_basins(g).append_basin_node(make(d));
      e.local_sub_basin_areas(g) = static_cast<double>(local[static_cast<size_t>(g - 1)].size() + 1);
    }
    return r;
  }
};

TEST(SubBasinUnitHydrographs, NodeEdgeCases) {
  Nodes n;
  // 0.1 s short of three steps: the delay truncated to whole seconds, two whole steps.
  NODE_2D_FD_BASIN& short_of_three = n.river(3 * dt - 0.1, {{3 * dt + 2.0 * dt}});
  short_of_three.compute_node_unit_hydrograph(dt);
  EXPECT_EQ(short_of_three.codes()(3), 1799);
  EXPECT_EQ(short_of_three.codes()(2), 2);
  // T = 5 steps: D = 5 - 2 = 3 steps of concentration.
  EXPECT_EQ(short_of_three.codes()(4), 3 * dt);
  EXPECT_EQ(counts_of(*short_of_three.extras().unit_hydrograph), (std::vector<int32_t>{1, 0, 1}));

  // No local sub-basin: T = 0 and D = -a: no ordinates, codes(4) as it was.
  NODE_2D_FD_BASIN& bare = n.river(2 * dt + 5.0, {});
  bare.codes()(4) = 777;
  bare.compute_node_unit_hydrograph(dt);
  EXPECT_EQ(bare.extras().unit_hydrograph->nb_ordinates, 0);
  EXPECT_EQ(bare.codes()(4), 777);
  EXPECT_EQ(bare.codes()(2), 2);

  // A local sub-basin within the node's own step, beside one that reaches two steps further:
  // the first has L = 1 and the single count 1 + its cells.
  NODE_2D_FD_BASIN& own_step = n.river(dt + 10.0, {{dt + 20.0, dt + 30.0, dt + 599.0},
                                                   {dt + 100.0, 3 * dt + 1.0}});
  own_step.compute_node_unit_hydrograph(dt);
  EXPECT_EQ(counts_of(own_step.extras().local_unit_hydrographs(1)), (std::vector<int32_t>{4}));
  EXPECT_EQ(counts_of(own_step.extras().local_unit_hydrographs(2)), (std::vector<int32_t>{2, 1}));
  EXPECT_EQ(counts_of(*own_step.extras().unit_hydrograph), (std::vector<int32_t>{6, 1}));
  EXPECT_EQ(own_step.codes()(4), 2 * dt);
  EXPECT_DOUBLE_EQ(own_step.extras().unit_hydrograph->area, 4.0 + 3.0);
  EXPECT_DOUBLE_EQ(own_step.extras().local_unit_hydrographs(2).area, 3.0);
  // A second run keeps the local array and overwrites its histograms.
  own_step.extras().local_sub_basins(2).at(2)->values(7) = 2 * dt + 1.0;
  own_step.compute_node_unit_hydrograph(dt);
  EXPECT_EQ(own_step.extras().local_unit_hydrographs.size(), 2);
  EXPECT_EQ(counts_of(*own_step.extras().unit_hydrograph), (std::vector<int32_t>{7}));
}

// Nodes whose water all arrives within their own step: one step holding every cell (and the
// extra cell of each local sub-basin), ordinates summing to 1; a node without a local
// sub-basin still has none.
TEST(SubBasinUnitHydrographs, WaterWithinTheNodesOwnStep) {
  struct Case {
    double delay;
    std::vector<std::vector<double>> local;
    std::vector<int32_t> counts;
  };
  for (const Case& c : std::vector<Case>{{0.0, {{}}, {1}},                           // one cell
                                         {10.0, {{20.0}}, {2}},                      // two cells
                                         {dt + 1.0, {{dt + 2.0}, {dt + 599.0, dt + 5.0}}, {5}},
                                         {3 * dt + 100.0, {{3 * dt + 100.0}}, {2}},  // level
                                         {2 * dt, {}, {}}}) {
    SCOPED_TRACE(c.delay);
    Nodes n;
    NODE_2D_FD_BASIN& r = n.river(c.delay, c.local);
    r.compute_node_unit_hydrograph(dt);
    const UNIT_HYDROGRAPH& uh = *r.extras().unit_hydrograph;
    EXPECT_EQ(uh.nb_ordinates, static_cast<int32_t>(c.counts.size()));
    if (c.counts.empty()) continue;
    EXPECT_EQ(counts_of(uh), c.counts);
    EXPECT_EQ(r.codes()(4), dt);
    double sum = 0.0;
    for (int32_t k = 1; k <= uh.nb_ordinates; ++k) sum += uh.ordinates(k);
    EXPECT_NEAR(sum, 1.0, 1e-15);
  }
}

// Delays and concentration times are held in whole seconds of 32 bits: a node delay, or a
// cell delay of its local sub-basins, that no such count holds (or no number) stops naming
// the node and the value instead of wrapping into a negative delay or a giant histogram.
TEST(SubBasinUnitHydrographs, DelaysBeyondThirtyTwoBitSecondsStop) {
  struct Case {
    double delay;
    double cell;
    const char* value;
  };
  for (const Case& c : std::vector<Case>{{3.0e9, 3.0e9 + 10.0, "time delay 3e+09 s"},
                                         {std::nan(""), 10.0, "time delay nan s"},
                                         {10.0, 2.5e9, "cell delay 2.5e+09 s"},
                                         {10.0, std::nan(""), "cell delay nan s"},
                                         {10.0, 1.0e12, "cell delay 1e+12 s"}}) {
    SCOPED_TRACE(c.value);
    Nodes n;
    NODE_2D_FD_BASIN& r = n.river(c.delay, {{c.cell}});
    r.i = 4;
    r.j = 7;
    try {
      r.compute_node_unit_hydrograph(dt);
      ADD_FAILURE() << "no stop";
    } catch (const ProcessStop& e) {
      const std::string text = e.what();
      EXPECT_NE(text.find("(4, 7)"), std::string::npos) << text;
      EXPECT_NE(text.find(c.value), std::string::npos) << text;
    }
  }
  // The largest delays that fit still count.
  Nodes n;
  NODE_2D_FD_BASIN& r = n.river(2.0e9, {{2.0e9 + dt}});
  r.compute_node_unit_hydrograph(dt);
  EXPECT_EQ(r.codes()(3), 2000000000);
  EXPECT_EQ(r.codes()(4), dt);
}

TEST(SubBasinUnitHydrographs, UpstreamNodeTwoStepsLater) {
  Nodes n;
  NODE_2D_FD_BASIN& down = n.river(0.0, {{dt + 1.0}});
  NODE_2D_FD_BASIN& up = n.river(2 * dt, {{3 * dt, 3 * dt, 4 * dt + 1.0, 5 * dt + 1.0}});
  down.compute_node_unit_hydrograph(dt);
  up.compute_node_unit_hydrograph(dt);
  ASSERT_EQ(counts_of(*up.extras().unit_hydrograph), (std::vector<int32_t>{3, 1, 1}));
  ASSERT_EQ(up.extras().unit_hydrograph->nb_ordinates, 3);
  BASIN_NODE_EXTRAS& e = down.extras();
  e.upstream_list_1 = std::make_unique<DYNAMIC_LIST_OF_NODES_2D_FD_BASIN>();
  e.upstream_list_1->init_basin_node_list();
  e.upstream_list_1->append_basin_node(up);
  e.upstream_list_2 = std::make_unique<DYNAMIC_LIST_OF_NODES_2D_FD_BASIN>();
  e.upstream_list_2->init_basin_node_list();
  down.upstream_area() = 42.0;
  down.compute_node_unit_hydrograph_variant(dt);
  // The upstream counts land in positions 3 to 5, after the node's own count.
  EXPECT_EQ(counts_of(*e.upstream_unit_hydrograph_1), (std::vector<int32_t>{2, 0, 3, 1, 1}));
  EXPECT_EQ(e.upstream_unit_hydrograph_1->area, 42.0);
  EXPECT_EQ(e.upstream_unit_hydrograph_1->uh_type, 4);
  // The partial list is empty: the node's own histogram and areas alone.
  EXPECT_EQ(counts_of(*e.upstream_unit_hydrograph_2), (std::vector<int32_t>{2}));
  EXPECT_EQ(e.upstream_unit_hydrograph_2->area, 2.0);
}

// The valley's delays (of 600 s steps) under other time steps: a step of 0 or below stops
// naming the outlet and the value; every other step gives composed histograms whose
// ordinates sum to 1, all the cells in them.
TEST(SubBasinUnitHydrographs, TimeStepsOfTheValley) {
  for (const int32_t step : {-600, 0, 7, 450, 600, 1800, 3600, 100000}) {
    SCOPED_TRACE(step);
    TimedValley v;
    v.sub.compute_sub_basin_area();
    v.sub.time_step = step;
    ConsoleCapture console;
    const std::string message = test::stop_message([&] { v.sub.build_unit_hydrographs(false, v.folder.dir()); });
    if (step <= 0) {
      EXPECT_NE(message.find("The time step " + std::to_string(step) + " s of the sub-basin of outlet (" +
                             std::to_string(v.sub.outlet->i) + ", " + std::to_string(v.sub.outlet->j) + ")"),
                std::string::npos)
          << message;
      continue;
    }
    ASSERT_EQ(message, "no stop");
    NODE_2D_FD_BASIN& outlet = *v.sub.river_nodes.at(v.sub.river_nodes.count);
    const UNIT_HYDROGRAPH& uh = *outlet.extras().upstream_unit_hydrograph_1;
    int64_t cells = 0;
    for (const int32_t c : uh.delay_counts) cells += c;
    // Every cell of the valley's hillsides and one extra cell of each local sub-basin.
    EXPECT_EQ(cells, (valley_rows - 1) * 2 * (valley_w + 1));
    double sum = 0.0;
    for (int32_t k = 1; k <= uh.nb_ordinates; ++k) {
      EXPECT_TRUE(std::isfinite(uh.ordinates(k)) && uh.ordinates(k) >= 0.0);
      sum += uh.ordinates(k);
    }
    EXPECT_NEAR(sum, 1.0, 1e-12);
  }
}

// Steps so short that the outlet's histogram runs past the 1000 ordinates a unit hydrograph
// holds: the water of the later cells is not lost unnoticed. The console names the cells left
// out of the last steps, the histogram keeps every cell, and the ordinates kept still carry the
// whole volume: a pulse of rain comes out whole.
TEST(SubBasinUnitHydrographs, HistogramsLongerThanAThousandStepsKeepTheirVolume) {
  for (const int32_t step : {2, 3, 5}) {
    SCOPED_TRACE(step);
    TimedValley v;
    v.sub.compute_sub_basin_area();
    v.sub.time_step = step;
    ConsoleCapture console;
    v.sub.build_unit_hydrographs(false, v.folder.dir());
    NODE_2D_FD_BASIN& outlet = *v.sub.river_nodes.at(v.sub.river_nodes.count);
    const UNIT_HYDROGRAPH& uh = *outlet.extras().upstream_unit_hydrograph_1;
    const std::vector<int32_t> counts = counts_of(uh);
    ASSERT_GT(counts.size(), 1000u);
    int64_t cells = 0, beyond = 0;
    for (size_t k = 0; k < counts.size(); ++k) {
      cells += counts[k];
      if (k >= 1000) beyond += counts[k];
    }
    EXPECT_EQ(cells, (valley_rows - 1) * 2 * (valley_w + 1));
    EXPECT_GT(beyond, 0);
    const std::string text = console.text();
    EXPECT_NE(text.find(" WARNING : the number of elements in the UH is" +
                        format_integer(static_cast<int32_t>(counts.size()), 12) +
                        ", which is above 1000 elements!\n"),
              std::string::npos)
        << text;
    EXPECT_NE(
        text.find(" This represents a loss of " + format_integer(static_cast<int32_t>(beyond), 12) +
                  " elements out of " + format_integer(static_cast<int32_t>(cells), 12)),
        std::string::npos)
        << text;
    ASSERT_GT(uh.nb_ordinates, 0);
    EXPECT_LE(uh.nb_ordinates, 1000);
    DISCRETE_VARIABLE pulse;
    pulse.values = Array1<double>(1);
    pulse.values(1) = 1.0;
    pulse.count = 1;
    UNIT_HYDROGRAPH routed = uh;
    double volume = 0.0;
    for (int32_t t = 1; t <= routed.nb_ordinates; ++t) {
      const double q = routed.convolve_unit_hydrograph_at_step(t, pulse);
      EXPECT_TRUE(q >= 0.0 && std::isfinite(q));
      volume += q;
    }
    EXPECT_NEAR(volume, 1.0, 1e-12);
  }
}

TEST(SubBasinUnitHydrographs, NoRiverNodeWritesNothing) {
  test::ScratchFolder folder;
  SUB_BASIN sub;
  sub.time_step = dt;
  sub.river_nodes.init_basin_node_list();
  ConsoleCapture console;
  sub.build_unit_hydrographs(false, folder.dir());
  EXPECT_NE(console.text().find("WARNING : the sub-basin has no river node: no unit hydrograph is written"),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(folder.file("unit_hydro.hdr")));
  EXPECT_EQ(sub.min_river_delay, 1000000000);
  EXPECT_EQ(sub.max_river_delay, 0);
}

// A river threshold of one cell or less makes every cell of the valley a river cell: no
// hillslope cell drains into the river, the histograms stay empty and the unit hydrograph
// written holds no ordinate. The run goes on (the files are written) but says that the
// sub-basin's rain gives no discharge; the valley's own threshold gives no such warning.
TEST(SubBasinUnitHydrographs, EveryCellARiverCellWarnsOfAnEmptyUnitHydrograph) {
  for (const double threshold_cells : {0.0, 1.0, valley_w + 0.5}) {
    SCOPED_TRACE(threshold_cells);
    Valley v;
    v.sub.delimit_outlet_catchment(v.at(valley_c, 3), threshold_cells * valley_cell_area, v.basin);
    const bool all_river = threshold_cells <= 1.0;
    ASSERT_EQ(v.sub.basin_nodes.count == 0, all_river);
    v.sub.find_local_outlets();
    test::set_valley_delays(v, dt);
    ConsoleCapture console;
    v.sub.build_unit_hydrographs(false, v.folder.dir());
    const UNIT_HYDROGRAPH& last = *v.sub.river_nodes.at(v.sub.river_nodes.count)->extras().upstream_unit_hydrograph_1;
    EXPECT_EQ(last.nb_ordinates == 0, all_river);
    EXPECT_TRUE(std::filesystem::exists(v.folder.file("unit_hydro.hdr")));
    const std::string warning = " WARNING : every cell of the sub-basin of outlet (6, 3) is a river cell: its unit "
                                "hydrograph written into " + v.folder.dir() +
                                " holds no ordinate and turns rain into no discharge; raise the river threshold "
                                "above the area of one cell (" + clean_text(list_directed_double(valley_cell_area)) +
                                " km2)\n";
    EXPECT_EQ(console.text().find(warning) != std::string::npos, all_river) << console.text();
  }
}

}  // namespace
}  // namespace nolt
