// A 2D block initialised from a description held in memory: which source gives the computed
// area, what each model code takes into the cells, the two border sets sharing one list of
// conditions, the marked cells, the Runge-Kutta list, and the descriptions that are refused.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "arrays/polygons/polygon_test_support.hpp"
#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "fv2d/block/block_classes.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/cell_numbers.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/conditions/border_conditions.hpp"
#include "fv2d/convergence/convergence_nodes.hpp"
#include "fv2d/run/simulation_run.hpp"
#include "fv2d/run/simulation_setup_test_support.hpp"
#include "test_support.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {
namespace {

using CELLS = std::set<std::pair<int32_t, int32_t>>;

std::string case_dir(const std::string& name) {
  return (test::temp_dir() / name).string() + "/";
}

// The block of the type code with the model code, initialised from the description.
std::unique_ptr<BLOCKS_2D_FV_PW> initialised(SIMULATION_SETUP_2D_FV& s, int32_t model_code = 20,
                                             int32_t type = block_type_wet_and_dry) {
  std::unique_ptr<BLOCKS_2D_FV_PW> block = create_block_by_type_code(type);
  set_block_model_code(*block, model_code);
  ConsoleCapture quiet;
  block->initialise_simulation_2d_fv(s);
  return block;
}

CELLS cells_with_nodes(BLOCKS_2D_FV_PW& b) {
  CELLS cells;
  for (int32_t k = 1; k <= b.block_nodes.size(); ++k) cells.insert({b.block_nodes(k)->i, b.block_nodes(k)->j});
  return cells;
}

NODE_2D_PURE_WATER& cell_at(BLOCKS_2D_FV_PW& b, int32_t i, int32_t j) {
  return *b.block_nodes(CELL_NUMBERS(b.node_numbers, b).get(i, j));
}

ZONE* zone_of(const std::vector<test::Ring>& rings) {
  auto* zone = new ZONE;
  for (const test::Ring& r : rings) zone->vectors.add_vector_to_list(test::polygon_of({r}).release());
  return zone;
}

// Cells whose centre the even-odd rule puts inside one of the rings.
CELLS centres_inside(const std::vector<test::Ring>& rings, int32_t nbx, int32_t nby) {
  CELLS cells;
  for (int32_t i = 1; i <= nbx; ++i)
    for (int32_t j = 1; j <= nby; ++j)
      for (const test::Ring& r : rings)
        if (test::inside_rings({r}, i - 0.5, j - 0.5)) cells.insert({i, j});
  return cells;
}

TEST(SimulationSetup, ComputedAreaComesFromTheFirstSourceGiven) {
  constexpr int32_t nbx = 20, nby = 12;
  const test::Ring a = test::star_ring(1, 9, 6.0, 6.0, 2.0, 4.2);
  const test::Ring b = test::star_ring(2, 7, 14.5, 6.5, 1.5, 3.6);
  const test::Ring c = test::star_ring(3, 11, 10.0, 6.0, 2.5, 4.8);
  const test::Ring d = test::star_ring(4, 5, 16.0, 5.0, 1.0, 2.0);
  std::unique_ptr<ZONE> zone(zone_of({a, b}));
  // The set: its first zone holds c then d, a second zone holds a.
  ZONES polygons;
  polygons.zones.add_zone_to_list(zone_of({c, d}));
  polygons.zones.add_zone_to_list(zone_of({a}));

  test::DESCRIBED_CASE base;
  const auto flat = [](int32_t, int32_t) { return 0.0f; };
  test::describe(base, case_dir("area"), nbx, nby, flat, [](int32_t, int32_t) { return 1.0f; });
  CELLS inner;
  for (int32_t i = 2; i < nbx; ++i)
    for (int32_t j = 2; j < nby; ++j) inner.insert({i, j});
  // The selection of the zone (every polygon adds its cells) and of the set's first polygon.
  const CELLS by_zone = centres_inside({a, b}, nbx, nby);
  const CELLS by_set = centres_inside({c}, nbx, nby);
  ASSERT_GT(by_zone.size(), 20u);
  ASSERT_GT(by_set.size(), 20u);
  // The block's mask before the description: a 2 x 2 square.
  const CELLS square = {{3, 3}, {3, 4}, {4, 3}, {4, 4}};
  const NOLT_REAL_2D before = test::cell_array(nbx, nby, [&](int32_t i, int32_t j) {
    return square.count({i, j}) ? 1.0f : 0.0f;
  });

  struct CASE {
    bool array, zone, set;
    const CELLS* cells;
  };
  for (const CASE& k : {CASE{true, false, false, &inner}, CASE{true, true, true, &inner},
                        CASE{true, false, true, &inner}, CASE{false, true, false, &by_zone},
                        CASE{false, true, true, &by_zone}, CASE{false, false, true, &by_set},
                        CASE{false, false, false, &square}}) {
    SCOPED_TRACE(std::to_string(k.array) + std::to_string(k.zone) + std::to_string(k.set));
    base.setup.mask_array = k.array ? &base.mask : nullptr;
    base.setup.mask_zone = k.zone ? zone.get() : nullptr;
    base.setup.mask_polygons = k.set ? &polygons : nullptr;
    std::unique_ptr<BLOCKS_2D_FV_PW> block = create_block_by_type_code(block_type_wet_and_dry);
    set_block_model_code(*block, 20);
    block->set_mesh_from_header(before.get_header());
    block->fill_nap_from_array(before);
    {
      ConsoleCapture quiet;
      block->initialise_simulation_2d_fv(base.setup);
    }
    EXPECT_EQ(cells_with_nodes(*block), *k.cells);
    // Only the polygon source lends the whole set to the cut cells.
    EXPECT_EQ(block->cutcell_zones, k.cells == &by_set ? &polygons : nullptr);
    EXPECT_EQ(block->computed_nodes.count, int32_t(k.cells->size()));
  }
}

TEST(SimulationSetup, CellsTakeTheCoefficientsAndUnknownsOfTheirModelCode) {
  constexpr int32_t nbx = 7, nby = 5;
  test::DESCRIBED_CASE c;
  test::describe(c, case_dir("codes"), nbx, nby, [](int32_t i, int32_t) { return 0.1f * i; },
                 [](int32_t, int32_t) { return 1.5f; });
  const auto varying = [](float base) {
    return [base](int32_t i, int32_t j) { return base + 0.01f * float(i) + 0.001f * float(j); };
  };
  const NOLT_REAL_2D roughness = test::cell_array(nbx, nby, varying(0.02f));
  const NOLT_REAL_2D second = test::cell_array(nbx, nby, varying(2.0f));
  const NOLT_REAL_2D fourth = test::cell_array(nbx, nby, varying(0.5f));
  const NOLT_REAL_2D fifth = test::cell_array(nbx, nby, varying(7.0f));
  const NOLT_REAL_2D source = test::cell_array(nbx, nby, varying(-3.0f));
  c.setup.fifth_unknown_real = &fifth;
  c.setup.source_real = &source;
  c.setup.uniform_roughness = 0.04;
  c.setup.uniform_fourth_coefficient = 0.25;
  // The roughness a node of the transport models has before any is given.
  double class_roughness = 0.0;
  {
    c.setup.roughness_real = nullptr;
    c.setup.roughness_array_given = false;
    c.setup.initial_state_mode = 1;
    c.setup.initial_depth = 0.75;
    std::unique_ptr<BLOCKS_2D_FV_PW> b = initialised(c.setup, 4);
    class_roughness = cell_at(*b, 2, 2).coefficients()(1);
    EXPECT_NE(class_roughness, 0.04);
  }

  struct CASE {
    int32_t model;
    bool arrays;   // roughness or coefficient 4 from arrays
    bool second;   // coefficient 2 of model 6 given
    bool uniform;  // initial state mode 1
  };
  for (const CASE& k : {CASE{20, false, false, false}, CASE{20, true, false, true},
                        CASE{6, false, false, false}, CASE{6, true, true, false},
                        CASE{4, false, false, true}, CASE{4, true, false, false},
                        CASE{5, true, false, true}}) {
    SCOPED_TRACE("model " + std::to_string(k.model) + " arrays " + std::to_string(k.arrays) +
                 " second " + std::to_string(k.second) + " uniform " + std::to_string(k.uniform));
    c.setup.roughness_array_given = k.arrays;
    c.setup.roughness_real = &roughness;
    c.setup.fourth_coefficient_array_given = k.arrays;
    c.setup.fourth_coefficient_real = &fourth;
    c.setup.second_coefficient_real = k.second ? &second : nullptr;
    c.setup.initial_state_mode = k.uniform ? 1 : 0;
    std::unique_ptr<BLOCKS_2D_FV_PW> b = initialised(c.setup, k.model);
    ASSERT_EQ(b->node_count, (nbx - 2) * (nby - 2));
    const bool transport = k.model == 4 || k.model == 5;
    for (int32_t n = 1; n <= b->node_count; ++n) {
      const NODE_2D_PURE_WATER& cell = *b->block_nodes(n);
      const int32_t i = cell.i, j = cell.j;
      const VALUE_RUN coefficient = cell.coefficients();
      EXPECT_EQ(cell.values().previous(1), double(0.1f * i));
      EXPECT_EQ(cell.values().previous(2), k.uniform ? 0.75 : 1.5);
      if (transport) {
        EXPECT_EQ(coefficient(1), class_roughness);
        EXPECT_EQ(coefficient(4), k.arrays ? double(varying(0.5f)(i, j)) : 0.25);
        // Unknown 5 from its array in either initial state.
        EXPECT_EQ(cell.values().previous(5), double(varying(7.0f)(i, j)));
      } else {
        EXPECT_EQ(coefficient(1), k.arrays ? double(varying(0.02f)(i, j)) : 0.04);
      }
      if (k.model == 6) {
        EXPECT_EQ(coefficient(2), k.second ? double(varying(2.0f)(i, j)) : 1.0);
        EXPECT_EQ(coefficient(3), 0.0);
      }
      if (k.model == 5) {
        EXPECT_EQ(cell.source()(1), double(varying(-3.0f)(i, j)));
      }
    }
  }
}

TEST(SimulationSetup, BothBorderSetsTakeTheirConditionsFromTheStartOfTheLists) {
  constexpr int32_t nbx = 8, nby = 5;
  test::DESCRIBED_CASE c;
  test::describe(c, case_dir("borders"), nbx, nby, [](int32_t, int32_t) { return 0.0f; },
                 [](int32_t, int32_t) { return 1.0f; });
  // The west edge x = 1 from y = 1 to y = 4: the west sides of cells (2, 2..4).
  ZONES lines;
  auto* zone = new ZONE;
  auto* west = new VECTOR;
  west->add_point_to_vector(1.0, 1.0);
  west->add_point_to_vector(1.0, 4.0);
  zone->vectors.add_vector_to_list(west);
  lines.zones.add_zone_to_list(zone);
  c.setup.geometry_borders.set_geometry_borders_from_zones(&lines);
  ASSERT_EQ(c.setup.geometry_borders.count, 1);
  // The east side of cell (7, 3), named as the west side of (8, 3).
  c.setup.index_borders.allocate_index_borders(1);
  c.setup.index_borders.first_indices(1) = 8;
  c.setup.index_borders.second_indices(1) = 3;
  c.setup.index_borders.sides(1) = 1;

  struct CASE {
    std::vector<int8_t> types;
    std::vector<double> values;
    int8_t kind;       // the condition kind both sets' borders take
    int32_t position;  // where the value lands
    double west_value;  // on each west border (a discharge spread over three)
  };
  for (const CASE& k : {CASE{{1, 2}, {2.5, 1.7}, 1, 1, 2.5},
                        CASE{{3, 1}, {6.0, 0.5}, 3, 2, 2.0}}) {
    SCOPED_TRACE(int(k.kind));
    c.setup.border_condition_types = k.types;
    c.setup.border_condition_values = k.values;
    std::unique_ptr<BLOCKS_2D_FV_PW> b = initialised(c.setup);
    for (int32_t j = 2; j <= 4; ++j) {
      const BORDER_PURE_WATER* border = condition_border(*b, 2, j, 1);
      ASSERT_NE(border, nullptr);
      EXPECT_EQ(border->type_of_bc, k.kind) << j;
      EXPECT_EQ(std::abs(border->bc_values()(k.position)), k.west_value) << j;
    }
    const BORDER_PURE_WATER* east = condition_border(*b, 8, 3, 1);
    ASSERT_NE(east, nullptr);
    EXPECT_EQ(east->type_of_bc, k.kind);
    // The description's value, not the one the polyline's spreading wrote.
    EXPECT_EQ(east->bc_values()(k.position), k.values[0]);
    EXPECT_EQ(c.setup.border_condition_values, k.values);
    // No other side of the row got a condition.
    EXPECT_EQ(condition_border(*b, 5, 3, 1)->type_of_bc, 0);
  }
}

TEST(SimulationSetup, MarkedCellsTakeTheImposedValueOnce) {
  constexpr int32_t nbx = 8, nby = 5;
  test::DESCRIBED_CASE c;
  test::describe(c, case_dir("marked"), nbx, nby, [](int32_t, int32_t) { return 0.25f; },
                 [](int32_t, int32_t) { return 1.0f; });
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // NaN marks, 0.0 and -0.0 do not.
  const NOLT_REAL_2D marker = test::cell_array(nbx, nby, [&](int32_t i, int32_t j) {
    if (i == 5 && j == 2) return 1.0f;
    if (i == 3 && j == 4) return nan;
    if (i == 4 && j == 3) return -0.0f;
    return 0.0f;
  });
  TABULAR_VALUES series;
  series.init_tabular_values();
  series.allocate_tabular_values(2, 2);
  series.min_abscissa = 0.0;
  series.max_abscissa = 100.0;
  series.values(1, 1) = 0.0;
  series.values(1, 2) = 1.25;
  series.values(2, 1) = 100.0;
  series.values(2, 2) = 2.0;
  c.setup.imposed_marker_real = &marker;
  c.setup.imposed_value = 0.7;

  struct CASE {
    int8_t type;
    const TABULAR_VALUES* series;
    double depth;  // of the marked cells after the set-up
  };
  for (const CASE& k : {CASE{1, nullptr, 0.7}, CASE{2, nullptr, 0.7 - 0.25},
                        CASE{1, &series, 1.25}}) {
    SCOPED_TRACE(std::to_string(k.type) + (k.series ? " series" : ""));
    c.setup.imposed_condition_type = k.type;
    c.setup.imposed_series = k.series;
    std::unique_ptr<BLOCKS_2D_FV_PW> b = initialised(c.setup);
    // Column after column: (3, 4) before (5, 2).
    ASSERT_EQ(b->strong_bc_nodes.count, 2);
    EXPECT_EQ(&b->strong_bc_nodes.at(1), &cell_at(*b, 3, 4));
    EXPECT_EQ(&b->strong_bc_nodes.at(2), &cell_at(*b, 5, 2));
    for (auto [i, j] : {std::pair{3, 4}, std::pair{5, 2}}) {
      const NODE_2D_PURE_WATER& cell = cell_at(*b, i, j);
      EXPECT_EQ(cell.strong_bc_type, uint8_t(k.type));
      EXPECT_EQ(cell.values().previous(2), k.depth);
      EXPECT_EQ(cell.side_values().strong_bc_series != nullptr, k.series != nullptr);
    }
    EXPECT_EQ(cell_at(*b, 4, 3).values().previous(2), 1.0);
    EXPECT_EQ(cell_at(*b, 4, 3).strong_bc_type, 0);
  }
}

TEST(SimulationSetup, RungeKuttaListHoldsTheStagesGiven) {
  test::DESCRIBED_CASE c;
  test::describe(c, case_dir("stages"), 6, 4, [](int32_t, int32_t) { return 0.0f; },
                 [](int32_t, int32_t) { return 1.0f; });
  c.setup.runge_kutta_coefficients = {0.3, 0.2, 0.5};
  for (const auto& [stages, list] :
       std::vector<std::pair<int32_t, std::vector<double>>>{
           {0, {}}, {-2, {}}, {1, {0.3}}, {3, {0.3, 0.2, 0.5}}}) {
    c.setup.runge_kutta_stages = stages;
    std::unique_ptr<BLOCKS_2D_FV_PW> b = initialised(c.setup);
    EXPECT_EQ(b->rk_stage_count, stages);
    EXPECT_EQ(std::vector<double>(b->rk_coefficients.begin(), b->rk_coefficients.end()), list)
        << stages;
  }
}

// The block's own parameter file may put the start later than 0: the described run starts
// there, its result set begun at that time (before, its first loop found no result set open
// and stopped), the file's own end, or its default when it has none, is not held against that
// start (before, a file giving only its start stopped on the default end 10 s), and an end of
// the description before that start is refused before the block changes (before, it was
// measured against 0 and the run made no step without a word).
TEST(SimulationSetup, ARunStartsAtTheStartTimeOfItsParameterFile) {
  struct CASE {
    const char* file;
    double end;
    const char* stop;
  };
  const CASE cases[] = {
      {" Time :\nStart Time\t100.0\nMaximum time\t1000.0\n", 130.0, ""},
      {" Time :\nStart Time\t100.0\n", 130.0, ""},
      {" Time :\nStart Time\t100.0\nMaximum time\t1000.0\n", 50.0,
       "Simulation description: maximum_time is 50: the run ends when its time reaches it, "
       "which must not lie before its start time 100 s"},
  };
  int32_t n = 0;
  for (const CASE& k : cases) {
    SCOPED_TRACE(std::string(k.file) + " to " + std::to_string(k.end));
    const std::string dir = case_dir("later_start_" + std::to_string(++n));
    std::filesystem::create_directories(dir);
    test::write_file(dir + "simul.param", k.file);
    test::DESCRIBED_CASE c;
    test::describe(c, dir, 6, 5, [](int32_t, int32_t) { return 0.0f; },
                   [&](int32_t i, int32_t j) { return c.inner(i, j) ? 0.5f : 0.0f; });
    c.setup.maximum_time = k.end;
    c.setup.maximum_iterations = 100000;
    std::unique_ptr<BLOCKS_2D_FV_PW> b = create_block_by_type_code(block_type_wet_and_dry);
    set_block_model_code(*b, 20);
    std::string message;
    {
      ConsoleCapture quiet;
      try {
        b->initialise_simulation_2d_fv(c.setup);
        b->compute_model();
      } catch (const ProcessStop& e) {
        message = e.message();
      }
    }
    EXPECT_EQ(message, k.stop);
    if (*k.stop != 0) {
      EXPECT_TRUE(b->simulation_path.empty());
      continue;
    }
    EXPECT_NEAR(b->current_time, k.end, 1e-9);
    EXPECT_GT(b->iteration, 0);
    EXPECT_GE(b->result_set.count_result_steps(), 1);
    // Still water stays as it was.
    for (int32_t i = 1; i <= b->block_nodes.size(); ++i)
      EXPECT_NEAR(b->block_nodes(i)->values().previous(2), 0.5, 1e-12) << i;
  }
}

// A described run stopped at 2 s and set up again from its state there, its parameter file
// starting it at 2 s, goes on bit for bit as the run from 0 to 4 s (fixed steps of 1/16 s,
// one and two stages, a dam break over a sloping bed with a dry strip).
TEST(SimulationSetup, ARunSetUpAgainFromItsStateGoesOnAsTheWholeRun) {
  constexpr int32_t nbx = 24, nby = 6;
  const auto on_grid = [&](const std::function<double(int32_t, int32_t)>& f) {
    NOLT_DOUBLE_2D a;
    a.init_from_header_double_2d(test::cell_array(nbx, nby, [](int32_t, int32_t) { return 0.0f; })
                                     .get_header());
    for (int32_t j = 1; j <= nby; ++j)
      for (int32_t i = 1; i <= nbx; ++i) a.values(i, j) = f(i, j);
    return a;
  };
  const NOLT_DOUBLE_2D bed = on_grid([](int32_t i, int32_t) { return 0.01 * i; });
  const NOLT_DOUBLE_2D still = on_grid([](int32_t, int32_t) { return 0.0; });
  const NOLT_DOUBLE_2D dam_break =
      on_grid([](int32_t i, int32_t j) { return i < 10 ? 1.0 : i < 16 && j == 3 ? 0.0 : 0.2; });
  for (const int32_t stages : {1, 2}) {
    SCOPED_TRACE(stages);
    // The run from `start` to `end` of the state h, qx, qy.
    const auto run = [&](const std::string& name, double start, double end,
                         const NOLT_DOUBLE_2D& h, const NOLT_DOUBLE_2D& qx,
                         const NOLT_DOUBLE_2D& qy) {
      const std::string dir = case_dir(name + std::to_string(stages));
      std::filesystem::create_directories(dir);
      if (start != 0.0) {
        test::write_file(dir + "simul.param", " Time :\nStart Time\t" + format_shortest(start) +
                                                  "\nMaximum time\t1000.0\n");
      }
      test::DESCRIBED_CASE c;
      test::describe(c, dir, nbx, nby, [](int32_t, int32_t) { return 0.0f; },
                     [](int32_t, int32_t) { return 0.0f; });
      SIMULATION_SETUP_2D_FV& s = c.setup;
      s.double_precision_inputs = true;
      s.topography_double = &bed;
      s.initial_depth_double = &h;
      s.initial_qx_double = &qx;
      s.initial_qy_double = &qy;
      s.maximum_time = end;
      s.maximum_iterations = 100000;
      s.variable_time_step = 0;
      s.time_step = 0.0625;
      s.write_frequency = 1e9;
      s.runge_kutta_stages = stages;
      s.runge_kutta_coefficients = {stages == 1 ? 1.0 : 0.5, stages == 1 ? 0.0 : 0.5, 0.0};
      std::unique_ptr<BLOCKS_2D_FV_PW> b = initialised(s);
      ConsoleCapture quiet;
      b->compute_model();
      return b;
    };
    std::unique_ptr<BLOCKS_2D_FV_PW> whole = run("whole_run_", 0.0, 4.0, dam_break, still, still);
    std::unique_ptr<BLOCKS_2D_FV_PW> first = run("first_half_", 0.0, 2.0, dam_break, still, still);
    const auto state = [&](int32_t k) {
      return on_grid([&](int32_t i, int32_t j) {
        const int32_t n = CELL_NUMBERS(first->node_numbers, *first).get(i, j);
        return n > 0 ? first->block_nodes(n)->values().previous(k) : 0.0;
      });
    };
    const NOLT_DOUBLE_2D h = state(2), qx = state(3), qy = state(4);
    std::unique_ptr<BLOCKS_2D_FV_PW> second = run("second_half_", 2.0, 4.0, h, qx, qy);
    EXPECT_EQ(second->current_time, whole->current_time);
    EXPECT_EQ(first->iteration + second->iteration, whole->iteration);
    ASSERT_EQ(second->block_nodes.size(), whole->block_nodes.size());
    for (int32_t k = 1; k <= whole->block_nodes.size(); ++k)
      for (int32_t u = 2; u <= 4; ++u)
        EXPECT_EQ(second->block_nodes(k)->values().previous(u),
                  whole->block_nodes(k)->values().previous(u))
            << k << " " << u;
  }
}

// A block set up and run, then set up again from a description: the new simulation starts at
// its own start (0 here), not at the end the earlier run reached, and an end before that
// earlier end is no fault (before, it was refused as lying before the start).
TEST(SimulationSetup, ABlockSetUpAgainStartsItsNewSimulationAtItsStart) {
  const std::string dir = case_dir("set_up_again");
  test::DESCRIBED_CASE c;
  test::describe(c, dir, 6, 5, [](int32_t, int32_t) { return 0.0f; },
                 [&](int32_t i, int32_t j) { return c.inner(i, j) ? 0.5f : 0.0f; });
  c.setup.maximum_iterations = 100000;
  c.setup.maximum_time = 20.0;
  std::unique_ptr<BLOCKS_2D_FV_PW> b = initialised(c.setup);
  {
    ConsoleCapture quiet;
    b->compute_model();
  }
  ASSERT_NEAR(b->current_time, 20.0, 1e-9);
  c.setup.maximum_time = 10.0;
  std::string message;
  {
    ConsoleCapture quiet;
    try {
      b->initialise_simulation_2d_fv(c.setup);
      EXPECT_EQ(b->current_time, 0.0);
      b->compute_model();
    } catch (const ProcessStop& e) {
      message = e.message();
    }
  }
  EXPECT_EQ(message, "");
  EXPECT_NEAR(b->current_time, 10.0, 1e-9);
}

// The set-up declares the whole vocabulary with the values it set into the set of the file
// read; the declared defaults stay as they were. The default file carries the values set.
TEST(SimulationSetup, TheReadSetTakesTheVocabularyWithTheValuesSet) {
  test::DESCRIBED_CASE c;
  const std::string dir = case_dir("vocabulary");
  test::describe(c, dir, 6, 4, [](int32_t, int32_t) { return 0.0f; },
                 [](int32_t, int32_t) { return 1.0f; });
  std::unique_ptr<BLOCKS_2D_FV_PW> b = initialised(c.setup);
  ASSERT_EQ(b->read_parameter_set.count, 15);
  ASSERT_EQ(b->default_parameter_set.count, 15);
  int32_t read = 0, declared = 0;
  b->read_parameter_set.get_integer_parameter("Maximum iteration", "Time", read);
  b->default_parameter_set.get_integer_parameter("Maximum iteration", "Time", declared);
  EXPECT_EQ(read, 20);
  EXPECT_EQ(declared, 10);
  EXPECT_NE(test::read_file(std::filesystem::path(dir) / "simul.param.default")
                .find("Maximum iteration\t20\t"),
            std::string::npos);
}

// The water of a closed basin of still water fed by two infiltration zones: the zone number
// array puts zone 1 on the western half of the active cells and zone 2 on the eastern half; the
// description's series gives zone 1 a discharge rising linearly from 0.2 to 0.6 m3/s over the
// run's 20 s and zone 2 one falling from 0.5 to 0.3. Two stages of weights 1/2 take each
// step's discharge by the trapezoid rule, exact on a linear series: the basin holds its first
// 0.5 m over 32 m2 plus 20 x (0.4 + 0.4) m3 at the end.
TEST(DescriptionZones, TwoZonesTakeTheirColumnsOfTheSeriesAndTheBasinTakesInTheirVolume) {
  constexpr int32_t nbx = 10, nby = 6;
  constexpr double end = 20.0;
  const std::string dir = case_dir("described_zones");
  test::DESCRIBED_CASE c;
  test::describe(c, dir, nbx, nby, [](int32_t, int32_t) { return 0.0f; },
                 [&](int32_t i, int32_t j) { return c.inner(i, j) ? 0.5f : 0.0f; });
  std::filesystem::create_directories(dir);
  test::cell_array(nbx, nby, [&](int32_t i, int32_t j) {
    return !c.inner(i, j) ? 0.0f : i <= 5 ? 1.0f : 2.0f;
  }).write_array_within_size(dir + "zones.inf");
  SIMULATION_SETUP_2D_FV& s = c.setup;
  s.infiltration_geometry.infiltration_zone_count = 2;
  s.infiltration_geometry.zone_evaluation_type = 1;
  s.infiltration_geometry.geometry_file_name = dir + "zones.inf";
  TABULAR_VALUES& q = s.zone_discharges;
  q.init_tabular_values();
  q.allocate_tabular_values(2, 3);
  q.values(1, 1) = 0.0;
  q.values(1, 2) = 0.2;
  q.values(1, 3) = 0.5;
  q.values(2, 1) = end;
  q.values(2, 2) = 0.6;
  q.values(2, 3) = 0.3;
  q.select_tabular_abscissa_column(1);
  s.maximum_time = end;
  s.maximum_iterations = 100000;
  s.write_frequency = 1e9;
  s.runge_kutta_stages = 2;
  s.runge_kutta_coefficients = {0.5, 0.5, 0.0};
  std::unique_ptr<BLOCKS_2D_FV_PW> b = initialised(s);
  ASSERT_EQ(b->infiltration_zones.nb_zones, 2);
  for (int32_t z = 1; z <= 2; ++z) {
    const INFILTRATION_ZONE& zone = b->infiltration_zones.zone(z);
    EXPECT_EQ(zone.nb_cells, 16) << z;
    EXPECT_EQ(zone.evaluation_type, 1) << z;
    ASSERT_EQ(zone.column_count, 2) << z;
    EXPECT_EQ(zone.values(2, 2), z == 1 ? 0.6 : 0.3) << z;
  }
  // The description is left as it was given.
  EXPECT_EQ(s.zone_discharges.column_count, 3);
  ConsoleCapture quiet;
  b->compute_model();
  EXPECT_NEAR(b->current_time, end, 1e-9);
  EXPECT_GT(b->iteration, 20);
  double volume = 0.0;
  for (int32_t k = 1; k <= b->block_nodes.size(); ++k)
    volume += b->block_nodes(k)->values().previous(2) * b->cell_measure;
  EXPECT_NEAR(volume, 0.5 * 32.0 + end * (0.4 + 0.4), 1e-9);
}

// A zone of the description's series that its geometry gives no cell of the block would bring
// its water into none: the set-up stops naming the zone. So does a zone whose cells all lie out
// of the mask (the western ring): before, such a zone counted its cells off the mask and its
// water entered none without a word.
TEST(DescriptionZones, AZoneOfDischargeOnNoCellOfTheBlockStops) {
  constexpr int32_t nbx = 10, nby = 6;
  struct CASE {
    const char* folder;
    int32_t ring_zone;  // the zone of the cells out of the mask on the west, 0 for none
  };
  for (const CASE& k : {CASE{"described_zone_off_grid", 0}, CASE{"described_zone_off_mask", 2}}) {
    const std::string dir = case_dir(k.folder);
    test::DESCRIBED_CASE c;
    test::describe(
        c, dir, nbx, nby, [](int32_t, int32_t) { return 0.0f; },
        [&](int32_t i, int32_t j) { return c.inner(i, j) ? 0.5f : 0.0f; });
    std::filesystem::create_directories(dir);
    // Zone 1 on the western half; zone 2 only where the case puts it.
    test::cell_array(nbx, nby, [&](int32_t i, int32_t j) {
      return i == 1 && k.ring_zone > 0 ? static_cast<float>(k.ring_zone)
             : c.inner(i, j) && i <= 5 ? 1.0f
                                       : 0.0f;
    }).write_array_within_size(dir + "zones.inf");
    SIMULATION_SETUP_2D_FV& s = c.setup;
    s.infiltration_geometry.infiltration_zone_count = 2;
    s.infiltration_geometry.geometry_file_name = dir + "zones.inf";
    TABULAR_VALUES& q = s.zone_discharges;
    q.init_tabular_values();
    q.allocate_tabular_values(2, 3);
    q.values(1, 1) = 0.0;
    q.values(1, 2) = 0.2;
    q.values(1, 3) = 0.5;
    q.values(2, 1) = 20.0;
    q.values(2, 2) = 0.6;
    q.values(2, 3) = 0.3;
    q.select_tabular_abscissa_column(1);
    ConsoleCapture quiet;
    try {
      initialised(s);
      ADD_FAILURE() << "no stop: " << k.folder;
    } catch (const ProcessStop& e) {
      EXPECT_EQ(e.message(),
                "Simulation description: infiltration_geometry gives no cell of the "
                "block to the infiltration zone 2, whose discharge would enter no cell")
          << k.folder;
    }
  }
}

// The watched cells of a convergence zone: its polygon holds the centres of cells (3..5, 3..4)
// of a basin whose water starts with a hump of 1 cm in one cell; friction damps the waves until
// the mean of every watched level over a test period changes by less than the threshold
// between two tests, and the run stops there, long before its iteration limit.
TEST(DescriptionZones, AConvergenceZoneWatchesTheCellsInsideItAndStopsAtSteadyState) {
  constexpr int32_t nbx = 10, nby = 6;
  const std::string dir = case_dir("described_convergence");
  test::DESCRIBED_CASE c;
  test::describe(c, dir, nbx, nby, [](int32_t, int32_t) { return 0.0f; },
                 [&](int32_t i, int32_t j) {
                   return !c.inner(i, j) ? 0.0f : i == 7 && j == 3 ? 0.51f : 0.5f;
                 },
                 0.1f);
  const std::vector<test::Ring> rings = {{{2.2, 2.2}, {4.8, 2.2}, {4.8, 3.8}, {2.2, 3.8}}};
  const std::unique_ptr<ZONE> zone(zone_of(rings));
  SIMULATION_SETUP_2D_FV& s = c.setup;
  s.convergence_mode = 2;
  s.convergence_zone = zone.get();
  const CELLS inside = centres_inside(rings, nbx, nby);
  ASSERT_EQ(inside.size(), 6u);
  // As many codes as watched cells, the polygon's own read at its position.
  s.convergence_variable_codes.assign(inside.size(), 1);
  s.convergence_thresholds.assign(inside.size(), 1e-4);
  s.convergence_option = 10;
  s.maximum_iterations = 500;
  s.write_frequency = 1e9;
  std::unique_ptr<BLOCKS_2D_FV_PW> b = initialised(s);
  ASSERT_NE(b->local_convergence_nodes, nullptr);
  const CONVERGENCE_NODES_LOCAL_2D& watched = *b->local_convergence_nodes;
  CELLS cells;
  for (int32_t k = 1; k <= watched.node_count; ++k) {
    const auto* cell = static_cast<const NODE_2D_PURE_WATER*>(watched.cells(k));
    cells.insert({cell->i, cell->j});
  }
  EXPECT_EQ(cells, inside);
  EXPECT_EQ(b->stop_test, 2);
  EXPECT_EQ(b->change_tolerance, -1.0);
  ConsoleCapture quiet;
  b->compute_model();
  EXPECT_TRUE(watched.converged);
  EXPECT_GT(b->iteration, 3 * s.convergence_option);
  EXPECT_LT(b->iteration, s.maximum_iterations);
  // Steady: the watched levels agree with the basin's mean level, 0.5 + 0.05 / 32 m.
  for (int32_t k = 1; k <= watched.node_count; ++k) {
    const auto* cell = static_cast<const NODE_2D_PURE_WATER*>(watched.cells(k));
    EXPECT_NEAR(cell->values().previous(2), 0.5 + 0.01 / 32.0, 1e-3) << k;
  }
  // Without the zone the same run goes on to its iteration limit.
  s.convergence_mode = 0;
  std::unique_ptr<BLOCKS_2D_FV_PW> unwatched = initialised(s);
  EXPECT_EQ(unwatched->local_convergence_nodes, nullptr);
  unwatched->compute_model();
  EXPECT_EQ(unwatched->iteration, s.maximum_iterations);
}

// A host that asks a described block for stop test 1 gets a step before the test can pass: no
// change is measured before the first step. Still water changes by nothing in that step, and
// the run ends after it.
TEST(DescriptionZones, StopTestOneEndsTheRunOnlyAfterAStepHasMeasuredTheChange) {
  constexpr int32_t nbx = 10, nby = 6;
  const std::string dir = case_dir("described_stop_test");
  test::DESCRIBED_CASE c;
  test::describe(c, dir, nbx, nby, [](int32_t, int32_t) { return 0.0f; },
                 [&](int32_t i, int32_t j) { return c.inner(i, j) ? 0.5f : 0.0f; }, 0.1f);
  SIMULATION_SETUP_2D_FV& s = c.setup;
  s.maximum_iterations = 500;
  s.write_frequency = 1e9;
  std::unique_ptr<BLOCKS_2D_FV_PW> b = initialised(s);
  b->stop_test = 1;
  b->tested_unknown = 2;  // the water depth
  b->change_tolerance = 1e-7;
  ConsoleCapture quiet;
  b->compute_model();
  EXPECT_EQ(b->iteration, 1);
  EXPECT_EQ(b->measured_change, 0.0);
}

// A block that watches convergence sets records them after each step in place of the mean
// change, which stays at the -1 the sets put there: stop test 1 would end the run before its
// first step. A host that asks for it on such a block is refused before the loop, the block
// left at its start.
TEST(DescriptionZones, StopTestOneOnABlockThatWatchesConvergenceSetsStopsNamingTheField) {
  constexpr int32_t nbx = 10, nby = 6;
  const std::string dir = case_dir("described_stop_test_sets");
  test::DESCRIBED_CASE c;
  test::describe(c, dir, nbx, nby, [](int32_t, int32_t) { return 0.0f; },
                 [&](int32_t i, int32_t j) {
                   return !c.inner(i, j) ? 0.0f : i == 7 && j == 3 ? 0.51f : 0.5f;
                 },
                 0.1f);
  const std::vector<test::Ring> rings = {{{2.2, 2.2}, {4.8, 2.2}, {4.8, 3.8}, {2.2, 3.8}}};
  const std::unique_ptr<ZONE> zone(zone_of(rings));
  SIMULATION_SETUP_2D_FV& s = c.setup;
  s.convergence_zone = zone.get();
  s.convergence_variable_codes.assign(6, 1);
  s.convergence_thresholds.assign(6, 1e-4);
  s.convergence_option = 10;
  s.maximum_iterations = 50;
  s.write_frequency = 1e9;
  struct CASE {
    const char* sets;
    int32_t convergence_mode;
    bool global;
  };
  for (const CASE& k : {CASE{"local", 2, false}, CASE{"global", 0, true},
                        CASE{"local and global", 2, true}}) {
    SCOPED_TRACE(k.sets);
    s.convergence_mode = k.convergence_mode;
    std::unique_ptr<BLOCKS_2D_FV_PW> b = initialised(s);
    if (k.global) {
      b->global_convergence_nodes = std::make_unique<CONVERGENCE_NODES_GLOBAL_2D>();
      b->global_convergence_nodes->point_source = std::make_unique<VECTOR>();
      b->global_convergence_nodes->point_source->add_point_to_vector(4.5, 3.5);
      b->global_convergence_nodes->initialise_nodes(0.5, watched_water_level, 1e-6, *b);
    }
    ASSERT_EQ(b->measured_change, -1.0);
    b->stop_test = 1;
    b->tested_unknown = 2;
    b->change_tolerance = 1e-7;
    ConsoleCapture quiet;
    try {
      b->compute_model();
      ADD_FAILURE() << "no stop; iterations " << b->iteration;
    } catch (const ProcessStop& e) {
      EXPECT_EQ(e.message(),
                "The 2D block's stop_test is 1 (mean change of tested_unknown below "
                "change_tolerance), but the block watches convergence sets, whose recording "
                "after each step replaces that mean change: stop_test 2 or 3 tests the sets");
    }
    EXPECT_EQ(b->iteration, 0);
    EXPECT_EQ(b->current_time, 0.0);
    EXPECT_EQ(cell_at(*b, 7, 3).values().previous(unknown_depth), 0.51f);
  }
}

TEST(SimulationSetup, RefusedDescriptionsNameTheFieldAndLeaveTheBlockAsCreated) {
  constexpr int32_t nbx = 8, nby = 5;
  const NOLT_REAL_2D small = test::cell_array(nbx - 1, nby, [](int32_t, int32_t) { return 0.03f; });
  const NOLT_REAL_2D ring_marker =
      test::cell_array(nbx, nby, [](int32_t i, int32_t j) { return i == 1 && j == 3 ? 1.0f : 0.0f; });
  NOLT_DOUBLE_2D bed_double;
  bed_double.init_from_header_double_2d(ring_marker.get_header());
  ZONES empty_set;
  empty_set.zones.add_zone_to_list(new ZONE);
  const NOLT_REAL_2D no_cell = test::cell_array(nbx, nby, [](int32_t, int32_t) { return 0.0f; });
  const std::unique_ptr<ZONE> far_zone_owner(zone_of({{{20.0, 1.0}, {21.0, 1.0}, {21.0, 2.0}}}));
  ZONE& far_zone = *far_zone_owner;
  const std::unique_ptr<ZONE> near_zone_owner(zone_of({{{2.2, 2.2}, {4.8, 2.2}, {4.8, 3.8}}}));
  ZONE& near_zone = *near_zone_owner;
  const NOLT_REAL_2D inner_marker = test::cell_array(
      nbx, nby, [](int32_t i, int32_t j) { return i == 4 && j == 3 ? 1.0f : 0.0f; });
  TABULAR_VALUES repeated_time;  // two rows at the time 10
  repeated_time.init_tabular_values();
  repeated_time.allocate_tabular_values(2, 2);
  repeated_time.values(1, 1) = 10.0;
  repeated_time.values(2, 1) = 10.0;
  struct CASE {
    const char* message;
    std::function<void(SIMULATION_SETUP_2D_FV&)> spoil;
    int32_t model = 20;
  };
  const CASE cases[] = {
      {"topography_real is missing", [](auto& s) { s.topography_real = nullptr; }},
      {"topography_real is missing",
       [](auto& s) {
         s.mask_array = nullptr;
         s.mask_zone = new ZONE;  // kept by the test's end
         s.topography_real = nullptr;
       }},
      {"topography_double is missing", [](auto& s) { s.double_precision_inputs = true; }},
      {"roughness_real is missing", [](auto& s) { s.roughness_real = nullptr; }},
      {"roughness_real does not lie on the block's grid of 8 x 5 cells",
       [&](auto& s) { s.roughness_real = &small; }},
      {"initial_depth_real is missing", [](auto& s) { s.initial_depth_real = nullptr; }},
      {"initial_depth_double is missing",
       [&](auto& s) {
         s.double_precision_inputs = true;
         s.topography_double = &bed_double;
       }},
      {"initial_k_real is missing", [](auto& s) { s.turbulence_model = 4; }},
      {"fifth_unknown_real is missing", [](auto& s) { s.initial_state_mode = 1; }, 4},
      {"mask_polygons holds no polygon",
       [&](auto& s) {
         s.mask_array = nullptr;
         s.mask_polygons = &empty_set;
       }},
      // Before, an area of no cell gave a block of no cell, whose run computed nothing
      // without a word.
      {"mask_array gives no active cell of the grid of 8 x 5 cells: the block would compute "
       "nothing",
       [&](auto& s) { s.mask_array = &no_cell; }},
      {"mask_zone gives no active cell of the grid of 8 x 5 cells: the block would compute "
       "nothing",
       [](auto& s) {
         // A strip thinner than a cell, between two rows of cell centres.
         s.mask_array = nullptr;
         s.mask_zone = zone_of({{{1.2, 2.6}, {6.7, 2.6}, {6.7, 2.9}, {1.2, 2.9}}});
       }},
      // Before, an end before the start ran fixed steps past it to the iteration limit, and
      // one of no number ran no step, without a word.
      {"maximum_time is -5: the run ends when its time reaches it, which must not lie before "
       "its start time 0 s",
       [](auto& s) {
         s.maximum_time = -5.0;
         s.variable_time_step = 0;
         s.time_step = 0.1;
       }},
      {"maximum_time is nan: the run ends", [](auto& s) { s.maximum_time = std::nan(""); }},
      // Before, a reconstruction other than 1 and 2 ended the process in the first step, and
      // the other settings ran without a word.
      {"reconstruction is 5: it is 1 (constant in each cell) or 2 (linear)",
       [](auto& s) { s.reconstruction = 5; }},
      {"maximum_iterations is -3: the run makes at most",
       [](auto& s) { s.maximum_iterations = -3; }},
      {"courant_number is 5: the time step is", [](auto& s) { s.courant_number = 5.0; }},
      {"courant_number is 0: the time step is", [](auto& s) { s.courant_number = 0.0; }},
      {"maximum_froude is 0: the velocities", [](auto& s) { s.maximum_froude = 0.0; }},
      {"write_type is 7: it is 1", [](auto& s) { s.write_type = 7; }},
      {"write_frequency is -1: results are written", [](auto& s) { s.write_frequency = -1.0; }},
      {"runge_kutta_stages is 4: the description holds 3 coefficients",
       [](auto& s) { s.runge_kutta_stages = 4; }},
      {"imposed_marker_real marks cell (1, 3), which has no node",
       [&](auto& s) { s.imposed_marker_real = &ring_marker; }},
      {"zone_discharges holds 0 rows of 0 columns: the 1 infiltration zones need a time column "
       "and one discharge column each, over one row at least",
       [](auto& s) { s.infiltration_geometry.infiltration_zone_count = 1; }},
      // Condition values no border or cell can take.
      {"border_condition_values holds at 2 the value 0 for the code 4, a Froude number, which "
       "must be above 0",
       [](auto& s) {
         s.index_borders.allocate_index_borders(2);
         s.border_condition_types = {1, 4};
         s.border_condition_values = {0.5, 0.0};
       }},
      {"border_condition_values holds at 1 the value -0.5 for the code 1, a water depth below 0",
       [](auto& s) {
         s.index_borders.allocate_index_borders(1);
         s.border_condition_types = {1};
         s.border_condition_values = {-0.5};
       }},
      {"imposed_value is -1 for the type 11, a water depth below 0",
       [&](auto& s) {
         s.imposed_marker_real = &inner_marker;
         s.imposed_condition_type = 11;
         s.imposed_value = -1.0;
       }},
      {"imposed_series for the type 2: row 2, the time 10 must exceed the time 10 of the row "
       "before",
       [&](auto& s) {
         s.imposed_marker_real = &inner_marker;
         s.imposed_condition_type = 2;
         s.imposed_series = &repeated_time;
       }},
      {"convergence_zone holds no polygon", [](auto& s) { s.convergence_mode = 2; }},
      {"convergence_zone polygon 1 (x 20 to 21, y 1 to 2) lies outside the block's grid (x 0 "
       "to 8, y 0 to 5)",
       [&](auto& s) {
         s.convergence_mode = 2;
         s.convergence_zone = &far_zone;
       }},
      {"convergence_variable_codes holds 3 at place 2: a watched variable is 1 (water level) or "
       "2 (unit-discharge norm)",
       [&](auto& s) {
         s.convergence_mode = 2;
         s.convergence_zone = &near_zone;
         s.convergence_variable_codes = {1, 3};
         s.convergence_thresholds = {1e-4, 1e-4};
       }},
      {"convergence_option is 0: the watched cells are tested every convergence_option "
       "recordings, 1 at least",
       [&](auto& s) {
         s.convergence_mode = 2;
         s.convergence_zone = &near_zone;
         s.convergence_variable_codes = {1, 1, 1};
         s.convergence_thresholds = {1e-4, 1e-4, 1e-4};
         s.convergence_option = 0;
       }},
      {"convergence_option is -3: the watched cells",
       [&](auto& s) {
         s.convergence_mode = 2;
         s.convergence_zone = &near_zone;
         s.convergence_variable_codes = {1, 1, 1};
         s.convergence_thresholds = {1e-4, 1e-4, 1e-4};
         s.convergence_option = -3;
       }},
      // Model codes without a scheme of the 2D block.
      {"no scheme for the model code 8: the model codes are 4, 5, 6, 7, 20, 21, 22, 23, 26, 27, "
       "28, 201, 202 and 270",
       [](auto&) {}, 8},
      {"no scheme for the model code 0", [](auto&) {}, 0},
      {"no scheme for the model code 24", [](auto&) {}, 24},
      {"model_code is 21: its macro cells take their storage and conveyance relations from the "
       "data files of a simulation folder",
       [](auto&) {}, 21},
  };
  int32_t n = 0;
  std::vector<std::unique_ptr<ZONE>> zones;
  for (const CASE& k : cases) {
    SCOPED_TRACE(k.message);
    const std::string dir = case_dir("refused_" + std::to_string(++n));
    test::DESCRIBED_CASE c;
    test::describe(c, dir, nbx, nby, [](int32_t, int32_t) { return 0.0f; },
                   [](int32_t, int32_t) { return 1.0f; });
    c.setup.output_directory = dir + "out/";
    k.spoil(c.setup);
    if (c.setup.mask_zone) zones.emplace_back(c.setup.mask_zone);
    std::unique_ptr<BLOCKS_2D_FV_PW> block = create_block_by_type_code(block_type_wet_and_dry);
    set_block_model_code(*block, k.model);
    std::string message;
    ConsoleCapture console;
    try {
      block->initialise_simulation_2d_fv(c.setup);
    } catch (const ProcessStop& stop) {
      message = stop.message();
    }
    EXPECT_NE(message.find(k.message), std::string::npos) << message;
    // Nothing of the block changed: no paths, no log, no mask, no cells; no folder made.
    EXPECT_TRUE(block->simulation_path.empty());
    EXPECT_EQ(block->nbx, 0);
    EXPECT_EQ(block->node_count, 0);
    EXPECT_EQ(block->block_nodes.size(), 0);
    EXPECT_FALSE(std::filesystem::exists(dir + "out"));
  }
}

}  // namespace
}  // namespace nolt
