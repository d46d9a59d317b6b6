#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/console/stop.hpp"
#include "fv2d/block/mesh_2d_fv.hpp"
#include "fv2d/kernels/kernels_test_support.hpp"

namespace nolt {
namespace {

// Computed cells c1, c2 and a cell c3 outside the computation; computed borders b1, b2 and a
// last group holding b3.
struct FirstStepFixture {
  FirstStepFixture() {
    b.reserve(3, 4);
    for (const char* n : {"c1", "c2"}) {
      TraceCell& c = b.add_cell(n);
      b.block_nodes.set(c.storage_slot, &c);
    }
    auto* outside = b.storage.create<TraceCell>(&b.trace, "c3");
    outside->block = &b;
    b.block_nodes.set(3, outside);
    for (const char* n : {"b1", "b2", "b3"}) b.add_border(n);
    b.nb_internal_borders = 2;
    b.nb_multiple_listed = 1;
    b.border_flux_code = 44;
  }
  TraceBlock b;
};

TEST(FirstStep, PassesByModelCode) {
  const Trace stage_values{"c1 stage values 0", "c2 stage values 0", "c3 stage values 0"};
  auto with = [&](Trace more) {
    Trace t = stage_values;
    t.insert(t.end(), more.begin(), more.end());
    return t;
  };
  struct Case {
    int32_t model;
    bool implicit_matrix;
    Trace expected;
  };
  const std::vector<Case> cases = {
      // The transport models take the states of code 4 whatever the block's flux code.
      {4, true,
       with({"b1 states 4/1", "b2 states 4/1", "b3 states 4/1", "assemble 1", "divergence files"})},
      {5, false, with({"b1 states 4/1", "b2 states 4/1", "b3 states 4/1"})},
      // Model 7: states, then fluxes, each before and then in the last group; the rates of the
      // first nb_computed_nodes cells only; then the divergence correction.
      {7, true,
       with({"b1 states 44/1", "b2 states 44/1", "b3 states 44/1", "b1 fluxes 44", "b2 fluxes 44",
             "b3 fluxes 44", "c1 friction 1", "c1 residual 11", "divergence correction 2",
             "divergence files"})},
      {6, true, stage_values},
      {20, true, stage_values},
  };
  for (const Case& c : cases) {
    FirstStepFixture f;
    f.b.simulation_type = c.model;
    f.b.first_step_implicit_matrix = c.implicit_matrix;
    f.b.nb_computed_nodes = 1;
    f.b.time_step = 0.25;
    // The block's own first step, under its name (the table's entry 30 is the same operation).
    f.b.initialise_firststep_mesh_2d_fv();
    EXPECT_EQ(f.b.trace, c.expected) << c.model;
    EXPECT_TRUE(f.b.first_step_ready);
    EXPECT_EQ(f.b.time_step, c.model == 7 ? 1.0 : 0.25) << c.model;
  }
}

// A cell or a border whose reconstruction fails (a stop, as on a cell without its slopes).
class FailingGradientCell : public TraceCell {
 public:
  using TraceCell::TraceCell;
  void reconstruct_node_gradients(int8_t limiter, double tolerance) override {
    TraceCell::reconstruct_node_gradients(limiter, tolerance);
    stop("no slopes for " + name);
  }
};
class FailingSidesBorder : public TraceBorder {
 public:
  using TraceBorder::TraceBorder;
  void reconstruct_border_states(bool zero_dry_side, bool clip_turbulence) override {
    TraceBorder::reconstruct_border_states(zero_dry_side, clip_turbulence);
    stop("no sides for " + name);
  }
};

// Model 7 with linear reconstruction: a failure in the reconstruction before the divergence
// correction reaches the caller, and nothing after it runs on the half-reconstructed state.
TEST(FirstStep, AFailedReconstructionOfModelSevenStops) {
  for (const bool in_cell : {true, false}) {
    TraceBlock b;
    b.reserve(2, 2);
    TraceCell* first = nullptr;
    if (in_cell) {
      first = b.storage.create<FailingGradientCell>(&b.trace, "c1");
      first->block = &b;
      first->storage_slot = 1;
      b.computed_nodes.add_node_to_list_2d_fv(*first);
    } else {
      first = &b.add_cell("c1");
    }
    b.block_nodes.set(1, first);
    TraceCell& second = b.add_cell("c2");
    b.block_nodes.set(2, &second);
    b.nb_computed_nodes = 2;
    auto* failing = b.storage.create<FailingSidesBorder>(&b.trace, "b1");
    failing->block = &b;
    if (in_cell) {
      b.add_border("b1");
    } else {
      b.computed_borders.add_border_to_list(*failing);
    }
    b.add_border("b2");
    b.nb_multiple_listed = 0;
    b.simulation_type = 7;
    b.reconstruction = 2;
    b.border_flux_code = 44;
    std::string message;
    try {
      b.initialise_firststep_mesh_2d_fv();
    } catch (const ProcessStop& e) {
      message = e.message();
    }
    EXPECT_EQ(message, in_cell ? "no slopes for c1" : "no sides for b1");
    EXPECT_FALSE(b.first_step_ready) << in_cell;
    EXPECT_EQ(std::count(b.trace.begin(), b.trace.end(), "divergence correction 2"), 0) << in_cell;
  }
}

TEST(FirstStep, TurbulenceFloorNeedsAModelAndTheSwitch) {
  for (int8_t model : {0, 4}) {
    for (bool floor : {false, true}) {
      FirstStepFixture f;
      f.b.simulation_type = 20;
      f.b.turbulence_model = model;
      f.b.turbulence_init_ke = floor;
      f.b.initialise_firststep();
      const bool expected = model != 0 && floor;
      // The computed cells only, before the stage values of the whole node table.
      const Trace floors{"c1 floor 0", "c2 floor 0", "c1 stage values 0"};
      ASSERT_GE(f.b.trace.size(), 3u);
      EXPECT_EQ(Trace(f.b.trace.begin(), f.b.trace.begin() + 3) == floors, expected)
          << int(model) << floor;
    }
  }
}

TEST(FirstStep, AveragedBordersStartFromTheInitialFluxes) {
  FirstStepFixture f;
  f.b.simulation_type = 20;
  f.b.state_count = 2;
  // b1 is computed; b4 is averaged but outside the computation.
  TraceBorder& b1 = static_cast<TraceBorder&>(f.b.computed_borders.at(1));
  auto* b4 = f.b.storage.create<TraceBorder>(&f.b.trace, "b4");
  b4->block = &f.b;
  for (BORDER_FV_2D* e : {static_cast<BORDER_FV_2D*>(&b1), static_cast<BORDER_FV_2D*>(b4)}) {
    f.b.averaged_borders.add_border_to_average_list(*e, 1);
    e->own_arrays().value_accumulator.fill(5.0);
  }
  f.b.initialise_firststep();
  const Trace expected{"c1 stage values 0", "c2 stage values 0", "c3 stage values 0",
                       "b1 states 44/1", "b1 fluxes 44"};
  EXPECT_EQ(f.b.trace, expected);
  EXPECT_EQ(b1.arrays().value_accumulator(1), 0.0);
  EXPECT_EQ(b4->arrays().value_accumulator(1), 5.0);
}

TEST(FirstStep, StepListsAreEmptiedWithTheBuildersSteps) {
  FirstStepFixture f;
  f.b.averaged_borders.add_border_to_average_list(f.b.computed_borders.at(1), 1);
  f.b.MESH_2D_FV::prepare_step_lists_2d_fv();
  EXPECT_EQ(f.b.computed_borders.count, 0);
  EXPECT_EQ(f.b.computed_borders.increment, 300000);
  EXPECT_EQ(f.b.computed_nodes.count, 0);
  EXPECT_EQ(f.b.computed_nodes.increment, 100000);
  EXPECT_EQ(f.b.averaged_borders.count, 0);
  EXPECT_EQ(f.b.averaged_borders.increment, 300000);
  // The wet-and-dry blocks also empty their list of cells turning negative.
  DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& negative = f.b.negative_depth_nodes;
  negative.init_list_of_nodes_2d_fv(7);
  negative.add_node_to_list_2d_fv(*f.b.block_nodes(1));
  f.b.computed_nodes.add_node_to_list_2d_fv(*f.b.block_nodes(1));
  f.b.prepare_step_lists_2d_fv();
  EXPECT_EQ(f.b.computed_nodes.count, 0);
  EXPECT_EQ(negative.count, 0);
  EXPECT_EQ(negative.increment, 100000);
}

}  // namespace
}  // namespace nolt
