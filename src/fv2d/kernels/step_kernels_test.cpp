#include <map>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "fv2d/block/mesh_2d_fv.hpp"
#include "fv2d/domain/inner_boundaries.hpp"
#include "fv2d/kernels/kernels_test_support.hpp"
#include "fv2d/kernels/step_kernels.hpp"
#include "mesh/root/infiltration_zones.hpp"

namespace nolt {
namespace {

// Replaces the stage weight in every line of a stage's trace.
Trace with_weight(Trace t, const std::string& from, const std::string& to) {
  for (std::string& s : t) {
    const size_t at = s.find(from);
    if (at != std::string::npos) s.replace(at, from.size(), to);
  }
  return t;
}

TEST(PureWaterStep, PassesRunInOrderWithTheirCodesAndWeights) {
  THREADS one(1);
  TraceBlock b;
  b.reserve(2, 2);
  TraceCell& c1 = b.add_cell("c1");
  TraceCell& c2 = b.add_cell("c2");
  b.add_border("b1");
  b.add_border("b2");
  // b1 is an inner border, b2 an outer one: with the k-epsilon model only b2 is prepared.
  b.nb_internal_borders = 1;
  b.nb_external_bc_borders = 1;
  b.turbulence_model = 4;
  b.strong_bc_nodes.add_node_to_list_2d_fv(c2);
  b.rk_stage_count = 2;
  b.rk_coefficients(1) = 0.5;
  b.rk_coefficients(2) = 0.25;
  (void)c1;
  step_pw(b);
  const Trace stage{"b1 states 4/1",
                    "b2 states 4/1",
                    "b2 prepare",
                    "b1 fluxes 4",
                    "b2 fluxes 4",
                    "c1 friction 1",
                    "c1 residual 11",
                    "c1 update 11",
                    "c1 froude 2",
                    "c1 accumulate 11 w0.500000",
                    "c2 friction 1",
                    "c2 residual 11",
                    "c2 update 11",
                    "c2 froude 2",
                    "c2 accumulate 11 w0.500000"};
  Trace expected = stage;
  expected.push_back("c2 strong 1");
  for (const std::string& s : with_weight(stage, "0.500000", "0.250000")) expected.push_back(s);
  expected.push_back("c2 strong 2");
  for (const char* s : {"c1 froude 3", "c1 copy 11", "c2 froude 3", "c2 copy 11"})
    expected.push_back(s);
  EXPECT_EQ(b.trace, expected);
  EXPECT_EQ(b.rk_stage, 3);
}

TEST(PureWaterStep, MacroCellsFollowTheirVolumeThroughTheirRelations) {
  // A macro-cell block evaluates each cell's relation after its update, before the Froude
  // limit, in every stage and at the end of the step: a cell that kept the level, section and
  // depth of the start state went on emptying at its start level. Other blocks evaluate none.
  THREADS one(1);
  for (bool macro : {false, true}) {
    TraceBlock b;
    b.reserve(1, 1);
    b.add_cell("c1");
    b.add_border("b1");
    b.macro_cells = macro;
    step_pw(b);
    Trace expected{"b1 states 4/1", "b1 fluxes 4", "c1 friction 1", "c1 residual 11",
                   "c1 update 11"};
    if (macro) expected.push_back("c1 relation 2");
    for (const char* line : {"c1 froude 2", "c1 accumulate 11 w1.000000"})
      expected.push_back(line);
    if (macro) expected.push_back("c1 relation 3");
    for (const char* line : {"c1 froude 3", "c1 copy 11"}) expected.push_back(line);
    EXPECT_EQ(b.trace, expected) << macro;
  }
}

TEST(StepKernels, KEpsilonPreparationSkipsTheInnerAndOpenStripBorders) {
  // Groups: b1 inner, b2 open strip, b3 inner boundary, b4 outer boundary. Only the last two
  // are prepared, and only under the k-epsilon model.
  THREADS one(1);
  for (auto step : {step_pw, step_wd}) {
    for (int8_t turbulence : {0, 4}) {
      TraceBlock b;
      b.reserve(1, 4);
      b.add_cell("c1");
      for (const char* n : {"b1", "b2", "b3", "b4"}) b.add_border(n);
      b.nb_internal_borders = b.nb_open_strip_borders = 1;
      b.nb_internal_bc_borders = b.nb_external_bc_borders = 1;
      b.turbulence_model = turbulence;
      step(b);
      Trace prepared;
      for (const std::string& line : b.trace)
        if (line.find("prepare") != std::string::npos) prepared.push_back(line);
      const Trace expected = turbulence == 4 ? Trace{"b3 prepare", "b4 prepare"} : Trace{};
      EXPECT_EQ(prepared, expected) << int(turbulence);
    }
  }
}

TEST(StepKernels, SteadyStateRecordFollowsTheLastStage) {
  // With a stop test the step records its convergence after the last stage, before the
  // final Froude limit and level copy; without one it records nothing.
  THREADS one(1);
  for (auto step : {step_pw, step_wd}) {
    for (int32_t test : {0, 2}) {
      TraceBlock b;
      b.reserve(1, 0);
      b.add_cell("c1");
      b.stop_test = test;
      b.rk_stage_count = 2;
      step(b);
      const auto at = std::find(b.trace.begin(), b.trace.end(), "step convergence");
      ASSERT_EQ(at != b.trace.end(), test != 0);
      if (test == 0) continue;
      ASSERT_TRUE(at != b.trace.begin() && at + 1 != b.trace.end());
      EXPECT_NE((at - 1)->find("accumulate"), std::string::npos);
      EXPECT_EQ(*(at + 1), step == step_pw ? "c1 froude 3" : "c1 relation 3");
    }
  }
}

TEST(StepKernels, LinearReconstructionPassesItsArguments) {
  // Every cell's slopes with the limiter and its tolerance, then the states of the borders
  // before the last group, with k and epsilon under the k-epsilon model; nothing with
  // constant reconstruction.
  THREADS one(1);
  for (auto step : {step_pw, step_wd}) {
    for (int8_t reconstruction : {1, 2}) {
      for (int8_t turbulence : {0, 4}) {
        TraceBlock b;
        b.reserve(2, 2);
        b.add_cell("c1");
        b.add_cell("c2");
        b.add_border("b1");
        b.add_border("m");
        b.nb_internal_borders = 1;
        b.nb_multiple_listed = 1;  // m is the last group
        b.reconstruction = reconstruction;
        b.turbulence_model = turbulence;
        b.limiter = 3;
        b.limiter_tolerance = 0.125;
        step(b);
        Trace expected;
        if (reconstruction == 2) {
          expected = {"c1 gradients 3 0.125000", "c2 gradients 3 0.125000",
                      turbulence == 4 ? "b1 reconstruct 1/1" : "b1 reconstruct 1/0"};
        }
        Trace got;
        for (const std::string& line : b.trace)
          if (line.find("gradients") != std::string::npos ||
              line.find("reconstruct") != std::string::npos)
            got.push_back(line);
        EXPECT_EQ(got, expected) << int(reconstruction) << " " << int(turbulence);
        // The reconstruction opens the stage.
        if (reconstruction == 2) {
          EXPECT_EQ(b.trace.front(), "c1 gradients 3 0.125000");
        }
      }
    }
  }
}

TEST(WetAndDryStep, PredictorCorrectorAndSourceCellsRunWithTheirCodes) {
  THREADS one(1);
  TraceBlock b;
  b.reserve(3, 1);
  b.add_cell("c1");
  b.add_cell("c2");
  b.add_cell("s1");
  b.end_strip_nodes = 2;  // s1 was switched on by a source
  b.add_border("b1");
  step_wd(b);
  const Trace expected{"b1 states 4/1", "b1 fluxes 5",
                       // predictor
                       "c1 friction 1", "c1 residual 2", "c1 update 2", "c2 friction 1",
                       "c2 residual 2", "c2 update 2",
                       // follow-up fluxes and corrector
                       "b1 fluxes 6", "c1 residual 3", "c1 update 3", "c1 relation 2",
                       "c1 froude 2", "c1 accumulate 3 w1.000000", "c2 residual 3", "c2 update 3",
                       "c2 relation 2", "c2 froude 2", "c2 accumulate 3 w1.000000",
                       // the source cell never goes through the predictor
                       "s1 residual 5", "s1 update 5", "s1 accumulate 5 w1.000000",
                       // end of the step
                       "c1 relation 3", "c1 froude 3", "c1 copy 11", "c2 relation 3", "c2 froude 3",
                       "c2 copy 11", "s1 relation 3", "s1 froude 3", "s1 copy 11"};
  EXPECT_EQ(b.trace, expected);
  EXPECT_EQ(b.negative_depth_nodes.count, 0);
}

TEST(WetAndDryStep, CorrectionSpreadsUntilNoNeighbourTurnsNegative) {
  // A | B | C in a row. A turns negative in the predictor (ratio 0.5) and its right border
  // limits, so B is recomputed; B then turns negative (ratio 0.25) and its right border limits,
  // so C is recomputed, which stays positive.
  THREADS one(1);
  TraceBlock b;
  b.reserve(3, 2);
  TraceCell& a = b.add_cell("A");
  TraceCell& m = b.add_cell("B");
  TraceCell& c = b.add_cell("C");
  TraceBorder& ab = b.add_border("AB", &a, &m);
  TraceBorder& bc = b.add_border("BC", &m, &c);
  a.set_right_border(&ab);
  m.set_left_border(&ab);
  m.set_right_border(&bc);
  c.set_left_border(&bc);
  ab.flow = 1.0;
  bc.flow = 1.0;
  a.script = {{true, 0.5}};
  m.script = {{false, 1.0}, {true, 0.25}};
  a.source().fill(0.0);
  a.source()(4) = -2.0;  // an infiltration loss shrinks with the outflow
  a.source()(1) = -4.0;  // so does a net withdrawal of source 1, but not an inflow there
  m.source().fill(0.0);
  m.source()(1) = 3.0;
  step_wd(b);
  const auto from = std::find(b.trace.begin(), b.trace.end(), "C update 2");
  const auto to = std::find(b.trace.begin(), b.trace.end(), "AB fluxes 6");
  ASSERT_TRUE(from != b.trace.end() && to != b.trace.end());
  const Trace correction(from + 1, to);
  const Trace expected{"AB limit 5 0.500000 1.000000",  // A's right side, outgoing +x
                       "B residual 2",
                       "B update 2",
                       "B ratio with source 0",
                       "B reset new 0",
                       "AB limit 5 0.250000 -1.000000",  // B's left side, outgoing -x
                       "BC limit 5 0.250000 1.000000",
                       "C residual 2",
                       "C update 2"};
  EXPECT_EQ(correction, expected);
  EXPECT_EQ(a.source()(4), -1.0);
  EXPECT_EQ(a.source()(1), -2.0);
  EXPECT_EQ(m.source()(1), 3.0);
  // A, B as A's neighbour, B with its ratio, C.
  const DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& listed_cells = b.negative_depth_nodes;
  ASSERT_EQ(listed_cells.count, 4);
  const std::vector<NODE_2D_FV*> listed{&listed_cells.at(1), &listed_cells.at(2),
                                        &listed_cells.at(3), &listed_cells.at(4)};
  EXPECT_EQ(listed, (std::vector<NODE_2D_FV*>{&a, &m, &m, &c}));
}

TEST(StepKernels, EmptyListsStillRunTheSequentialWork) {
  // No computed cell or border; a strong-condition cell outside the lists is still evaluated
  // after every stage.
  for (auto step : {step_pw, step_wd}) {
    TraceBlock b;
    b.reserve(1, 0);
    auto* c = b.storage.create<TraceCell>(&b.trace, "c");
    c->block = &b;
    b.strong_bc_nodes.add_node_to_list_2d_fv(*c);
    b.rk_stage_count = 3;
    step(b);
    EXPECT_EQ(b.trace, (Trace{"c strong 1", "c strong 2", "c strong 3"}));
    EXPECT_EQ(b.rk_stage, 4);
  }
}

TEST(StepKernels, OneStageIsAnExplicitEulerStep) {
  // With one stage of weight 1 the new depth is the old one minus dt / area times the net
  // outflow of the fluxes computed from the old state.
  for (auto step : {step_pw, step_wd}) {
    MeshedFixture f("euler", channel, 0.25, 1, 0.5);
    const std::vector<double> before = block_state(f.b);
    step(f.b);
    auto mass = [](BORDER_FV_2D* e) { return static_cast<BORDER_PURE_WATER*>(e)->flux_values()(1); };
    int32_t moved = 0;
    for (int32_t k = 1; k <= f.b.block_nodes.size(); ++k) {
      NODE_2D_PURE_WATER& c = *f.b.block_nodes(k);
      const double h0 = before[static_cast<size_t>(k - 1) * 12 + 3 + slot_previous - 1];
      const double out =
          mass(c.right_border()) - mass(c.left_border()) + mass(c.up_border()) - mass(c.down_border());
      const double h1 = h0 - f.b.time_step / c.area() * out;
      EXPECT_TRUE(test::close(c.values().previous(unknown_depth), h1, 1e-15, 1e-14)) << k;
      if (h1 != h0) ++moved;
      EXPECT_EQ(c.values().next(unknown_depth), 0.0);
      EXPECT_EQ(c.values().estimation(unknown_depth), c.values().previous(unknown_depth));
    }
    EXPECT_GT(moved, 0);
  }
}

TEST(StepKernels, ThreadCountAndDirectCallsGiveIdenticalStates) {
  // A wet dam break, one that runs onto a dry bed, thin layers whose outflow the wet-and-dry
  // step limits, slow flow whose borders damp its waves, and blocks of fewer cells than threads.
  using Case = STEP_CASE;
  const std::vector<Case> cases = {
      {"wet", channel, 0.1},
      {"running", channel, 0.0, 0.8},
      {"linear", channel, 0.1, 0.4, [](MESH_2D_FV&) {}, 2},
      {"thin", channel, 0.0, 0.0, thin_running_layers},
      {"slow", channel, 0.98, 0.02},
      {"two", {"....", ".11.", "...."}, 0.0, 0.3},
      {"one", {"...", ".1.", "..."}, 0.0},
  };
  int32_t limited = 0;  // cells whose outflow the wet-and-dry runs limited
  std::vector<double> initial;
  for (const Case& c : cases) {
    for (auto step : {step_pw, step_wd}) {
      auto run = [&](int32_t threads, bool direct) {
        THREADS t(threads);
        MeshedFixture f(c.name, c.rows, c.right_depth, 2, c.left_discharge, c.reconstruction);
        c.prepare(f.b);
        // Node model 0 names no class: every call goes through the tables.
        if (!direct) f.b.node_model = 0;
        initial = block_state(f.b);
        for (int s = 0; s < 3; ++s) {
          step(f.b);
          if (step == step_wd) limited += f.b.negative_depth_nodes.count;
        }
        return block_state(f.b);
      };
      const std::vector<double> reference = run(1, true);
      if (c.rows.size() > 3) {
        EXPECT_NE(reference, initial) << c.name;  // the water moved
      }
      EXPECT_EQ(run(4, true), reference) << c.name;
      EXPECT_EQ(run(1, false), reference) << c.name;
      EXPECT_EQ(run(4, false), reference) << c.name;
    }
  }
  EXPECT_GT(limited, 0);
}

TEST(StepKernels, BuiltListsGiveIdenticalStatesOnAnyThreadCount) {
  // The lists of the block's own builder (wet cells, the strip, open and boundary borders),
  // built again after every step as the front runs onto the dry bed.
  auto run = [](auto step, int32_t threads, bool direct) {
    THREADS t(threads);
    MeshedFixture f("front", channel, 0.0, 2, 0.5);
    f.b.find_computed_nodes_and_borders();
    if (!direct) f.b.node_model = 0;
    const int32_t first = f.b.computed_nodes.count;
    int32_t listed = 0;
    for (int s = 0; s < 6; ++s) {
      step(f.b);
      f.b.find_computed_nodes_and_borders();
      listed = std::max(listed, f.b.computed_nodes.count);
    }
    EXPECT_GT(listed, first);  // the front entered the dry half
    return block_state(f.b);
  };
  for (auto step : {step_pw, step_wd}) {
    const std::vector<double> reference = run(step, 1, true);
    EXPECT_EQ(run(step, 4, true), reference);
    EXPECT_EQ(run(step, 4, false), reference);
  }
}

TEST(StepKernels, PlainBlockBuildsTheSameLists) {
  // The plain block's own operation (slot 105) lists the computed domain as the block types
  // do: the same cells and borders in the same order, the same segment counts.
  auto lists = [](bool plain) {
    MeshedFixture f(plain ? "plain_lists" : "typed_lists", channel, 0.0, 2, 0.5);
    if (plain) {
      f.b.MESH_2D_FV::find_computed_nodes_and_borders();
    } else {
      f.b.find_computed_nodes_and_borders();
    }
    std::vector<int64_t> out{f.b.computed_nodes.count, f.b.nb_wet_nodes,
                             f.b.computed_borders.count, f.b.borders_to_test.count};
    std::map<const void*, int64_t> place;
    for (int32_t k = 1; k <= static_cast<int32_t>(f.b.block_nodes.size()); ++k)
      place[static_cast<const NODE_2D_FV*>(f.b.block_nodes(k))] = k;
    for (int32_t k = 1; k <= f.b.computed_nodes.count; ++k)
      out.push_back(place.at(f.b.computed_nodes.items(k)));
    // A border by its two cells (0 for an outer side).
    auto at = [&](const NODE_2D_FV* c) { return c == nullptr ? 0 : place.at(c); };
    for (int32_t k = 1; k <= f.b.computed_borders.count; ++k) {
      const BORDER_FV_2D& b = *f.b.computed_borders.items(k);
      out.push_back(at(b.first_node()) * 1000000 + at(b.second_node()));
    }
    return out;
  };
  const std::vector<int64_t> typed = lists(false);
  EXPECT_GT(typed[0], 0);
  EXPECT_GT(typed[2], 0);
  EXPECT_EQ(lists(true), typed);
}

TEST(WetAndDryStep, LimitedOutflowKeepsDepthsAndWater) {
  // The wet-and-dry step limits the outflow of the thin layers: no depth turns negative and
  // the water is kept. The pure-water step resets the negative depths and so makes water.
  int32_t listed_negative = 0;
  auto run = [&](auto step, double& volume_before) {
    MeshedFixture f("thin", channel, 0.0, 1);
    thin_running_layers(f.b);
    volume_before = block_volume(f.b);
    step(f.b);
    listed_negative = f.b.negative_depth_nodes.count;
    double lowest = 1.0;
    for (int32_t k = 1; k <= f.b.block_nodes.size(); ++k)
      lowest = std::min(lowest, f.b.block_nodes(k)->values().previous(unknown_depth));
    return std::pair{block_volume(f.b), lowest};
  };
  double v0 = 0.0;
  const auto [wd_volume, wd_lowest] = run(step_wd, v0);
  EXPECT_GT(listed_negative, 0);
  EXPECT_GE(wd_lowest, 0.0);
  EXPECT_TRUE(test::close(wd_volume, v0, 1e-9, 1e-13));
  const auto [pw_volume, pw_lowest] = run(step_pw, v0);
  EXPECT_GE(pw_lowest, 0.0);
  EXPECT_GT(pw_volume - v0, 1e-5);
}

TEST(StepKernels, AStopInsideTheLoopsEndsTheStepAsAStop) {
  // The Bazin law stops in every cell's friction; the step raises one stop on the caller's
  // thread instead of ending the process from inside a parallel loop.
  for (auto step : {step_pw, step_wd}) {
    THREADS four(4);
    MeshedFixture f("bazin", channel, 0.1, 1);
    f.b.friction_law = 1;
    EXPECT_THROW(step(f.b), ProcessStop);
  }
}

// Every listed border once, at the place it knows; how many entries break that.
int32_t misplaced_borders(const MESH_2D_FV& b) {
  std::map<const BORDER_FV_2D*, int32_t> seen;
  int32_t bad = 0;
  for (int32_t k = 1; k <= b.computed_borders.count; ++k) {
    const BORDER_FV_2D* e = b.computed_borders.items(k);
    if (!seen.emplace(e, k).second || e->list_position != k) ++bad;
  }
  return bad;
}

// The channel of the dam break with the square obstacle of the tests below, cutting the sides
// of two wet cells and of two cells of the strip the front opens.
std::function<void(MESH_2D_FV&)> with_cut_obstacle(int32_t model) {
  return [model](MESH_2D_FV& b) {
    b.model_code = model;
    b.minimum_conveyance_porosity = 0.1;
    b.impervious_treatment = 1.0;
    b.set_cutcell_options(1, 0);
    ZONES set;
    auto* zone = new ZONE;
    set.zones.add_zone_to_list(zone);
    zone->vectors.add_vector_to_list(new_rectangle_vector(1.0, 1.0, 9.0, 4.0));
    auto* v = new VECTOR;  // clockwise: an obstacle
    for (const auto& [x, y] : {std::pair{4.5, 2.5}, {4.5, 3.5}, {5.5, 3.5}, {5.5, 2.5}, {4.5, 2.5}})
      v->add_point_to_vector(x, y);
    v->closed = true;
    zone->vectors.add_vector_to_list(v);
    set.write_zones_file(b.directory + "cutcell.vec");
  };
}

TEST(StepKernels, FlowPastTheWallsOfACutObstacleListsEachWallOnce) {
  // The channel's dam break runs past a square obstacle that cuts the sides of two wet cells
  // and of two cells of the strip the front opens: the closed part of each cut side is a wall
  // on each of its cells. The strip cells' walls come with those cells' other borders, the wet
  // cells' walls as outer sub-borders; every wall is listed once, in the lists' build and in
  // every update as the front moves, and the water in the closed channel is kept.
  for (const int32_t model : {6, 20}) {
    SCOPED_TRACE(model);
    auto run = [model](int32_t threads) {
      THREADS t(threads);
      MeshedFixture f("cut_obstacle", channel, 0.0, 2, 0.5, 1, with_cut_obstacle(model));
      EXPECT_EQ(f.b.multiple_borders.count, 8);
      f.b.find_computed_nodes_and_borders();
      EXPECT_EQ(misplaced_borders(f.b), 0);
      EXPECT_EQ(f.b.nb_multiple_outer_borders, 4);
      int32_t walls = 0;
      const int32_t bc = f.b.nb_internal_borders + f.b.nb_open_strip_borders;
      for (int32_t k = bc + 1; k <= bc + f.b.nb_internal_bc_borders; ++k)
        if (border_values(f.b.computed_borders.at(k)).status == 42) ++walls;
      EXPECT_EQ(walls, 4);
      const double volume = block_volume(f.b);
      for (int32_t s = 1; s <= 20; ++s) {
        step_wd(f.b);
        f.b.update_computed_domain();
        EXPECT_EQ(misplaced_borders(f.b), 0) << "step " << s;
      }
      EXPECT_TRUE(test::close(block_volume(f.b), volume, 1e-13, 0.0));
      return block_state(f.b);
    };
    const std::vector<double> reference = run(1);
    EXPECT_EQ(run(4), reference);
  }
}

// The lists segment by segment: the counts, then each listed border by its number, status and
// cells (a multiple border by its place among the block's multiple borders).
std::vector<std::multiset<std::string>> listed_segments(MESH_2D_FV& b) {
  const int32_t sizes[] = {b.nb_wet_nodes,           b.nb_strip_nodes,
                           b.nb_source_nodes,        b.nb_internal_borders,
                           b.nb_open_strip_borders,  b.nb_internal_bc_borders,
                           b.nb_external_bc_borders, b.nb_multiple_outer_borders,
                           b.nb_multiple_listed};
  std::vector<std::multiset<std::string>> segments(1);
  for (int32_t n : sizes) segments[0].insert(std::to_string(segments[0].size()) + ":" + std::to_string(n));
  auto number = [](const NODE_2D_FV* n) {
    return n != nullptr ? static_cast<const NODE_2D_PURE_WATER*>(n)->position_number() : 0;
  };
  int32_t from = 1;
  for (int32_t s = 3; s < 9; ++s) {
    std::multiset<std::string> listed;
    for (int32_t q = from; q < from + sizes[s]; ++q) {
      const BORDER_FV_2D& e = b.computed_borders.at(q);
      if (e.multiple) {
        listed.insert("multiple " +
                      std::to_string(static_cast<const MULTIPLE_BORDER_2D_FV&>(e).multiple_list_position));
        continue;
      }
      const BORDER_VALUES_2D& v = border_values(e);
      listed.insert(std::to_string(v.position_number()) + " status " + std::to_string(v.status) +
                    " cells " + std::to_string(number(e.first_node())) + "-" +
                    std::to_string(number(e.second_node())));
    }
    segments.push_back(listed);
    from += sizes[s];
  }
  return segments;
}

// What the block's multiple borders hold, sub-border by sub-border: the border of the mesher
// it is or stands for, and its status.
std::vector<std::pair<const BORDER_FV_2D*, int32_t>> multiple_border_parts(const MESH_2D_FV& b) {
  std::vector<std::pair<const BORDER_FV_2D*, int32_t>> parts;
  for (int32_t p = 1; p <= b.multiple_borders.count; ++p) {
    const MULTIPLE_BORDER_2D_FV& m = *b.multiple_borders.items(p);
    for (int32_t k = 1; k <= m.component_count; ++k) {
      const BORDER_FV_2D* part = m.components(k);
      const BORDER_FV_2D* mesher = part;
      while (border_values(*mesher).side_links().replaced_border != nullptr)
        mesher = border_values(*mesher).side_links().replaced_border;
      parts.emplace_back(mesher, border_values(*part).status);
    }
  }
  return parts;
}

int64_t held_replacements(const MESH_2D_FV& b) {
  return b.replacement_borders ? b.replacement_borders->size() : 0;
}

// The console menu's key L answered "no lock, free every cell": the lists are built again.
void rebuild_from_menu(KERNEL_BLOCK& b) {
  constexpr int32_t key_l = 108;
  std::istringstream answers("0\n1\n");
  b.console_script = &answers;
  ConsoleCapture console;
  b.interactive_menu(key_l);
  b.console_script = nullptr;
}

// The front of the dam break stands before the obstacle: its strip cells hold walls of their
// cut sides and free borders towards the dry cells beyond. Builds from scratch after updates
// (the console menu's key L, or the build itself) find the walls, free and complex borders
// that the updates made standing in the cells: they give the first build's lists again,
// with as many inner-boundary borders held (none left over from an earlier build), and every
// multiple border keeps its open border and its wall.
TEST(StepKernels, ListsBuiltAgainBesideACutObstacleAreThoseOfTheFirstBuild) {
  for (const int32_t model : {6, 20}) {
    SCOPED_TRACE(model);
    MeshedFixture f("cut_rebuilds", channel, 0.0, 2, 0.5, 1, with_cut_obstacle(model));
    f.b.find_computed_nodes_and_borders();
    const auto first = listed_segments(f.b);
    const auto parts = multiple_border_parts(f.b);
    const int64_t held = held_replacements(f.b);
    ASSERT_GT(held, 0);
    ASSERT_GT(f.b.nb_strip_nodes, 0);
    const std::vector<std::pair<const char*, std::function<void()>>> actions = {
        {"domain update", [&] { f.b.update_computed_domain(); }},
        {"menu key L", [&] { rebuild_from_menu(f.b); }},
        {"build", [&] { f.b.find_computed_nodes_and_borders(); }},
    };
    for (int32_t round = 1; round <= 3; ++round) {
      for (const auto& [what, action] : actions) {
        SCOPED_TRACE(std::string(what) + ", round " + std::to_string(round));
        action();
        EXPECT_EQ(misplaced_borders(f.b), 0);
        EXPECT_EQ(listed_segments(f.b), first);
        EXPECT_EQ(multiple_border_parts(f.b), parts);
        EXPECT_EQ(held_replacements(f.b), held);
        if (::testing::Test::HasFailure()) return;
      }
    }
    // While the dam break runs, a rebuild from the menu lists what a block of the same cell
    // values builds, with as many borders held.
    for (int32_t s = 1; s <= 400; ++s) {
      step_wd(f.b);
      f.b.update_computed_domain();
      if (s % 100 != 0) continue;
      SCOPED_TRACE("step " + std::to_string(s));
      rebuild_from_menu(f.b);
      MeshedFixture fresh("cut_rebuilds_fresh", channel, 0.0, 2, 0.5, 1, with_cut_obstacle(model));
      for (int32_t k = 1; k <= f.b.block_nodes.size(); ++k)
        for (int32_t u = unknown_bed; u <= unknown_qy; ++u)
          fresh.b.block_nodes(k)->values().previous(u) = f.b.block_nodes(k)->values().previous(u);
      fresh.b.find_computed_nodes_and_borders();
      EXPECT_EQ(listed_segments(f.b), listed_segments(fresh.b));
      EXPECT_EQ(held_replacements(f.b), held_replacements(fresh.b));
    }
  }
}

// A start kept after a domain update holds lists that name inner-boundary borders the update
// freed (the borders to test among them). Put back at that start after more steps, the block
// builds its lists from its kept values alone, as a block holding those values builds them.
TEST(StepKernels, AStartKeptAfterDomainUpdatesComesBackWithTheListsOfItsValues) {
  for (const int32_t model : {6, 20}) {
    SCOPED_TRACE(model);
    MeshedFixture f("cut_start", channel, 0.0, 2, 0.5, 1, with_cut_obstacle(model));
    f.b.find_computed_nodes_and_borders();
    step_wd(f.b);
    f.b.update_computed_domain();
    // The borders to test name borders that are no longer: neither the mesher's nor held.
    std::set<const BORDER_FV_2D*> live;
    for (int32_t k = 1; k <= f.b.block_borders.size(); ++k) live.insert(f.b.block_borders(k));
    for (int32_t p = 1; p <= f.b.multiple_borders.count; ++p) {
      const MULTIPLE_BORDER_2D_FV& m = *f.b.multiple_borders.items(p);
      live.insert(&m);
      for (int32_t k = 1; k <= m.component_count; ++k) live.insert(m.components(k));
    }
    for (const BORDER_FV_2D* b : f.b.replacement_borders->borders()) live.insert(b);
    int32_t freed = 0;
    for (int32_t p = 1; p <= f.b.borders_to_test.count; ++p)
      freed += live.count(f.b.borders_to_test.items(p)) == 0;
    ASSERT_GT(freed, 0);
    MeshedFixture fresh("cut_start_fresh", channel, 0.0, 2, 0.5, 1, with_cut_obstacle(model));
    for (int32_t k = 1; k <= f.b.block_nodes.size(); ++k)
      for (int32_t u = unknown_bed; u <= unknown_qy; ++u)
        fresh.b.block_nodes(k)->values().previous(u) = f.b.block_nodes(k)->values().previous(u);
    fresh.b.find_computed_nodes_and_borders();
    f.b.keep_start_state_2d_fv();
    for (int32_t s = 1; s <= 150; ++s) {
      step_wd(f.b);
      f.b.update_computed_domain();
    }
    f.b.restore_start_state_2d_fv();
    EXPECT_EQ(misplaced_borders(f.b), 0);
    EXPECT_EQ(listed_segments(f.b), listed_segments(fresh.b));
    EXPECT_EQ(held_replacements(f.b), held_replacements(fresh.b));
    for (int32_t k = 1; k <= f.b.block_nodes.size(); ++k)
      for (int32_t u = unknown_bed; u <= unknown_qy; ++u)
        EXPECT_EQ(f.b.block_nodes(k)->values().previous(u), fresh.b.block_nodes(k)->values().previous(u))
            << "cell " << k << ", unknown " << u;
  }
}

// A cell that an infiltration zone and an exfiltration zone share (its source 1) takes both in
// the second stage: the infiltration's end-of-step share replaces its start share without
// losing the withdrawal. The source after a two-stage wet-and-dry step is the infiltration's
// alone plus the exfiltration's alone, each from a block holding only that zone; a cell of the
// exfiltration zone alone keeps its withdrawal as well. Cell 1 holds a strong depth.
TEST(StepKernels, CellsSharedByTwoZonesKeepBothInTheSecondStage) {
  const std::vector<std::string> rows = {"......", ".1111.", ".1111.", "......"};
  struct RUN {
    bool infiltration, exfiltration;
    std::vector<double> sources;
  };
  std::vector<RUN> runs = {{true, true, {}}, {true, false, {}}, {false, true, {}}};
  for (RUN& r : runs) {
    KERNEL_BLOCK b;
    mesh_kernel_block(b, "shared_zones", rows, 20);
    const std::string dir = b.directory;
    b.time_step = 0.25;
    b.rk_stage_count = 2;
    b.rk_coefficients.allocate(3);
    b.rk_coefficients(1) = b.rk_coefficients(2) = 0.5;
    for (int32_t k = 1; k <= b.block_nodes.size(); ++k)
      b.block_nodes(k)->values().previous(unknown_depth) = 0.5;
    // The infiltration on cells (2, 2) and (3, 2), rising from 0.3 to 2 m3/s over the step;
    // the exfiltration (law 1) on those and on (2, 3).
    test::write_file(dir + "zone.fil", "1\n0 0.3\n0.25 2\n1000 2\n");
    test::write_file(dir + "b.exfil", "1\n1\n2\n0.2\n0.0\n");
    NOLT_INTEGER_2D fed;
    fed.init_from_header_integer_2d(b.get_mesh_header());
    NOLT_REAL_2D drained;
    drained.init_from_header_real_2d(b.get_mesh_header());
    for (int32_t j = 1; j <= fed.nby; ++j) {
      for (int32_t i = 1; i <= fed.nbx; ++i) {
        fed.values(i, j) = j == 2 && (i == 2 || i == 3) ? 1 : 0;
        drained.values(i, j) = fed.values(i, j) == 1 || (i == 2 && j == 3) ? 1.0f : 0.0f;
      }
    }
    fed.write_array_within_size(dir + "zone.inf");
    drained.write_array_within_size(dir + "b.exf");
    b.current_time = 0.0;
    if (r.infiltration)
      b.infiltration_zones.read_infiltration_zones(dir + "zone.fil", dir + "zone.inf", b,
                                                   zone_quantity_source);
    if (r.exfiltration)
      b.exfiltration_zones.read_exfiltration_zones(dir + "b.exfil", dir + "b.exf", b);
    b.register_zone_cells_2d_fv();
    NODE_2D_PURE_WATER& strong = *b.block_nodes(1);
    strong.strong_bc_type = 1;
    strong.own_side_values().strong_bc_value = 0.5;
    b.strong_bc_nodes.add_node_to_list_2d_fv(strong);
    b.find_computed_nodes_and_borders();
    b.initialise_firststep();
    b.iterate_onlyone_step_pw_wetanddry();
    for (int32_t k = 1; k <= b.block_nodes.size(); ++k) {
      const VALUE_RUN s = b.block_nodes(k)->source();
      r.sources.push_back(s.size() >= 1 ? s(1) : 0.0);
    }
  }
  ASSERT_EQ(runs[0].sources.size(), runs[1].sources.size());
  int32_t shared = 0;
  for (size_t k = 0; k < runs[0].sources.size(); ++k) {
    EXPECT_EQ(runs[0].sources[k], runs[1].sources[k] + runs[2].sources[k]) << "cell " << k + 1;
    if (runs[1].sources[k] != 0.0 && runs[2].sources[k] != 0.0) ++shared;
  }
  EXPECT_EQ(shared, 2);
}

}  // namespace
}  // namespace nolt
