#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "fv2d/block/mesh_2d_fv.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using Trace = std::vector<std::string>;

class StepBlock : public MESH_2D_FV {
 public:
  void build_block_lists() override {}
};

// A cell recording the operations and codes that reach it.
class TraceCell : public NODE_2D_PURE_WATER {
 public:
  TraceCell(Trace* t, std::string n) : trace(t), name(std::move(n)) {}
  void compute_node_friction_pure_water(int32_t code) override { log("friction", code); }
  void compute_node_residual_pure_water(int32_t code) override { log("residual", code); }
  void update_node_unknowns_pure_water(int32_t code) override { log("update", code); }
  void skip_node_hook_2d() override { log("hook", 0); }
  void limit_node_froude_number(int32_t level) override { log("froude", level); }
  void accumulate_rk_stage_flow() override {
    trace->push_back(name + " accumulate " + std::to_string(stage_weight()));
  }
  void copy_node_levels_by_mode(int32_t mode) override { log("copy", mode); }
  void log(const char* what, int32_t code) {
    trace->push_back(name + " " + what + " " + std::to_string(code));
  }
  Trace* trace;
  std::string name;
};

class TraceBorder : public BORDER_PURE_WATER {
 public:
  TraceBorder(Trace* t, std::string n) : trace(t), name(std::move(n)) {}
  void compute_border_flux_by_code(int32_t code, int32_t method) override {
    trace->push_back(name + " choice " + std::to_string(code) + "/" + std::to_string(method));
  }
  void prepare_border_step() override { trace->push_back(name + " prepare"); }
  void reconstruct_border_by_code(int32_t code) override {
    trace->push_back(name + " flux " + std::to_string(code));
  }
  Trace* trace;
  std::string name;
};

// Two computed cells, of which the first has its rates computed, and two flux borders.
struct StepFixture {
  explicit StepFixture(int8_t turbulence = 0) {
    b.state_count = 4;
    b.flux_count = 2;
    b.rk_stage_count = 2;
    b.rk_coefficients.allocate(2);
    b.rk_coefficients(1) = 0.5;
    b.rk_coefficients(2) = 0.25;
    b.border_flux_code = 4;
    b.choice_method = 1;
    b.node_friction_code = 1;
    b.node_residual_code = 13;
    b.turbulence_model = turbulence;
    b.reserve_block_storage(2, 2);
    b.computed_nodes.init_list_of_nodes_2d_fv();
    int32_t slot = 0;
    for (const char* n : {"c1", "c2"}) {
      auto* c = b.storage.create<TraceCell>(&trace, n);
      c->block = &b;
      c->storage_slot = ++slot;
      b.computed_nodes.add_node_to_list_2d_fv(*c);
    }
    b.nb_computed_nodes = 2;
    b.nb_listed_nodes = 1;
    b.flux_borders.init_list_of_borders_2d_fv();
    for (const char* n : {"b1", "b2"}) {
      auto* e = b.storage.create<TraceBorder>(&trace, n);
      e->block = &b;
      b.flux_borders.add_border_to_list(*e);
    }
    b.nb_flux_borders = 2;
    b.nb_first_flux_borders = 2;
    b.averaged_borders.init_list_of_borders_2d_fv();
  }
  StepBlock b;
  Trace trace;
};

TEST(RungeKuttaStep, PassesRunInTheirOrderWithTheStageWeights) {
  StepFixture f;
  f.b.iterate_onlyone_step_2d_fv();
  Trace stage = [](const std::string& w) {
    return Trace{"b1 choice 4/1", "b2 choice 4/1",      "b1 flux 4",    "b2 flux 4",
                 "c1 friction 1", "c1 residual 13",     "c1 update 13", "c1 hook 0",
                 "c1 froude 2",   "c1 accumulate " + w, "c2 update 13", "c2 hook 0",
                 "c2 froude 2",   "c2 accumulate " + w};
  }("0.500000");
  Trace expected = stage;
  for (std::string s : stage) {
    const size_t at = s.find("0.500000");
    if (at != std::string::npos) s.replace(at, 8, "0.250000");
    expected.push_back(s);
  }
  for (const char* c : {"c1", "c2"})
    for (const char* op : {" hook 0", " froude 3", " copy 13"})
      expected.push_back(c + std::string(op));
  EXPECT_EQ(f.trace, expected);
  EXPECT_EQ(f.b.rk_stage, 3);
}

TEST(RungeKuttaStep, TurbulenceAddsThePreparationOfTheSecondGroup) {
  StepFixture f(4);
  f.b.rk_stage_count = 1;
  f.b.iterate_onlyone_step_2d_fv();
  ASSERT_GE(f.trace.size(), 4u);
  EXPECT_EQ(f.trace[2], "b2 prepare");  // from position nb_first_flux_borders on
  EXPECT_EQ(f.trace[3], "b1 flux 4");
  // No stage: only the end of the step.
  StepFixture none;
  none.b.rk_stage_count = 0;
  none.b.iterate_onlyone_step_2d_fv();
  EXPECT_EQ(none.trace.size(), 6u);
  EXPECT_EQ(none.trace.front(), "c1 hook 0");
}

// A multiple border recording its own operations in place of the pure-water ones.
class TraceMultiple : public MULTIPLE_BORDER_PURE_WATER {
 public:
  TraceMultiple(Trace* t, std::string n) : trace(t), name(std::move(n)) {}
  void skip_border_update_fv_2d() override { trace->push_back(name + " links"); }
  void gather_states_multiple_border() override { trace->push_back(name + " gather"); }
  void compute_multiple_border_flux_components(int32_t code) override {
    trace->push_back(name + " components " + std::to_string(code));
  }
  Trace* trace;
  std::string name;
};

TEST(RungeKuttaStep, MultipleBordersTakeTheirOwnFluxOperations) {
  // A multiple border listed for its fluxes gathers its states and sums its sub-borders'
  // components where a plain border chooses its states and computes its fluxes; a plain
  // border counted among the multiple borders of the computed list has no links to update.
  StepFixture f;
  f.b.rk_stage_count = 1;
  f.b.derivative_count = 4;
  f.b.computed_nodes.count = 0;
  f.b.nb_computed_nodes = f.b.nb_listed_nodes = 0;
  auto* plain = f.b.storage.create<TraceBorder>(&f.trace, "p");
  auto* m = f.b.storage.create<TraceMultiple>(&f.trace, "m");
  f.b.computed_borders.init_list_of_borders_2d_fv();
  for (BORDER_FV_2D* x : std::initializer_list<BORDER_FV_2D*>{plain, m}) {
    x->block = &f.b;
    f.b.computed_borders.add_border_to_list(*x);
  }
  f.b.nb_computed_borders = 2;
  f.b.nb_multiple_borders = 2;
  f.b.flux_borders.add_border_to_list(*m);
  f.b.nb_flux_borders = 3;
  f.b.iterate_onlyone_step_2d_fv();
  EXPECT_EQ(f.trace, (Trace{"m links", "b1 choice 4/1", "b2 choice 4/1", "m gather", "b1 flux 4",
                            "b2 flux 4", "m components 4"}));
}

TEST(RungeKuttaStep, AveragedBordersAccumulateByMode) {
  // Mode 1 values, 2 fluxes, 3 both, 4 and 5 nothing here; a border outside the computed
  // lists (position 0) is skipped.
  for (int8_t mode : {1, 2, 3, 4, 5, 0}) {
    StepFixture f;
    f.b.rk_stage_count = 1;
    f.b.rk_coefficients(1) = 1.0;
    f.b.reserve_block_storage(0, 2);
    f.b.flux_borders.count = 0;
    f.b.nb_flux_borders = 0;
    f.b.computed_nodes.count = 0;
    f.b.nb_computed_nodes = f.b.nb_listed_nodes = 0;
    auto* e = static_cast<BORDER_PURE_WATER*>(create_block_border(f.b, 1, 1));
    auto* skipped = static_cast<BORDER_PURE_WATER*>(create_block_border(f.b, 1, 2));
    for (BORDER_PURE_WATER* x : {e, skipped}) {
      for (int32_t k = 1; k <= 4; ++k) x->state(k).value = k;
      x->flux_values()(1) = 10.0;
      x->flux_values()(2) = 20.0;
      f.b.averaged_borders.add_border_to_average_list(*x, mode);
    }
    e->list_position = 3;
    skipped->list_position = 0;
    f.b.iterate_onlyone_step_2d_fv();
    const bool values = mode == 1 || mode == 3;
    const bool fluxes = mode == 2 || mode == 3;
    if (values) {
      EXPECT_EQ(e->arrays().value_accumulator(4), 4.0) << int(mode);
      EXPECT_EQ(skipped->arrays().value_accumulator(4), 0.0);
    }
    if (fluxes) {
      EXPECT_EQ(e->arrays().flux_accumulator(2), 20.0) << int(mode);
      EXPECT_EQ(skipped->arrays().flux_accumulator(2), 0.0);
    }
    if (e->own_arrays().flux_accumulator.is_allocated() && !fluxes) {
      EXPECT_EQ(e->arrays().flux_accumulator(1), 0.0);
    }
  }
}

TEST(RungeKuttaStep, DerivativesAcrossABorderByMode) {
  StepBlock b;
  b.node_model = 21;
  b.state_count = 6;
  b.dx = 2.0;
  b.dy = 4.0;
  b.reserve_block_storage(2, 1);
  NODE_2D_PURE_WATER* l = create_block_node(b, 1);
  NODE_2D_PURE_WATER* r = create_block_node(b, 2);
  for (NODE_2D_PURE_WATER* c : {l, r}) c->allocate_node_unknowns_2d_fv();
  auto* e = static_cast<BORDER_PURE_WATER*>(create_block_border(b, 1, 1));
  e->init_border_fv_2d('x', b, 1);
  e->set_first_node(l);  // the cells as given, no linking by kind
  e->set_second_node(r);
  // Left dry (depth 0), right depth 2; stage values, previous values for mode 11.
  for (int32_t k = 1; k <= 6; ++k) {
    l->values().estimation(k) = k == 2 ? 0.0 : 1.0;
    r->values().estimation(k) = k == 2 ? 2.0 : 3.0;
    l->values().previous(k) = 0.0;
    r->values().previous(k) = 8.0;
  }
  struct Case {
    int32_t mode;
    std::vector<double> values;  // 10 entries; -1 untouched
  };
  const std::vector<Case> cases = {
      {1, {1, 1, 1, 1, -1, -1, -1, -1, -1, -1}},      {3, {1, 1, 1, 1, 0.75, 0.75, -1, -1, -1, -1}},
      {4, {1, 1, 1, 1, 1, 1, 0.75, 0.75, 3, 3}},      {5, {-1, -1, -1, -1, 1, -1, -1, -1, -1, -1}},
      {6, {-1, -1, -1, -1, 1, 0.75, -1, -1, -1, -1}}, {11, {4, 4, 4, 4, -1, -1, -1, -1, -1, -1}},
      {7, {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
  };
  for (const Case& c : cases) {
    DERIVATIVES_BORDER& d = e->derivatives();
    d.init_derivatives_border(10, c.mode);
    d.values.fill(-1.0);
    d.border = e;
    compute_border_derivatives(d);
    EXPECT_EQ(std::vector<double>(d.values.begin(), d.values.end()), c.values) << c.mode;
  }
}

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

// Two wet cells of a closed basin, cell A left of cell B, with real pure-water cells and
// borders: one inner border between them and walls on every other side. Every cell is listed
// for its rates and every border computes its fluxes.
struct BasinFixture {
  BasinFixture(std::array<double, 2> bed, std::array<double, 2> depth, std::vector<double> w) {
    b.node_model = 21;
    b.state_count = 4;
    b.aux_count = 3;
    b.residual_count = 3;
    b.node_work_count = 6;
    b.flux_count = 6;
    b.border_value_count = 1;
    b.reconstruction = 1;
    b.dx = 1.0;
    b.dy = 1.0;
    b.time_step = 0.05;
    b.max_froude = 10.0;
    b.border_flux_code = 4;
    b.choice_method = 1;
    b.node_friction_code = 0;
    b.node_residual_code = 1;
    b.rk_stage_count = static_cast<int32_t>(w.size());
    b.rk_coefficients.allocate(std::max<int64_t>(1, static_cast<int64_t>(w.size())));
    for (size_t s = 0; s < w.size(); ++s) b.rk_coefficients(static_cast<int64_t>(s) + 1) = w[s];
    b.reserve_block_storage(2, 7);
    b.computed_nodes.init_list_of_nodes_2d_fv();
    for (int32_t k = 0; k < 2; ++k) {
      cell[k] = create_block_node(b, k + 1);
      cell[k]->allocate_node_unknowns_2d_fv();
      cell[k]->allocate_node_work_arrays_2d_fv();
      cell[k]->set_area(1.0);
      const UNKNOWN_TRIPLES v = cell[k]->values();
      v.previous(1) = v.estimation(1) = bed[k];
      v.previous(2) = v.estimation(2) = depth[k];
      b.computed_nodes.add_node_to_list_2d_fv(*cell[k]);
    }
    b.nb_computed_nodes = b.nb_listed_nodes = 2;
    b.flux_borders.init_list_of_borders_2d_fv();
    b.computed_borders.init_list_of_borders_2d_fv();
    b.averaged_borders.init_list_of_borders_2d_fv();
    NODE_2D_PURE_WATER& a = *cell[0];
    NODE_2D_PURE_WATER& c = *cell[1];
    a.set_left_border(border(1, 4, 'x', &a, &a));
    inner = border(2, 1, 'x', &a, &c);
    a.set_right_border(inner);
    c.set_left_border(inner);
    c.set_right_border(border(3, 4, 'x', &c, &c));
    a.set_down_border(border(4, 4, 'y', &a, &a));
    a.set_up_border(border(5, 4, 'y', &a, &a));
    c.set_down_border(border(6, 4, 'y', &c, &c));
    c.set_up_border(border(7, 4, 'y', &c, &c));
    b.nb_flux_borders = b.flux_borders.count;
    b.nb_first_flux_borders = b.nb_flux_borders + 1;
    b.nb_computed_borders = b.computed_borders.count;
  }
  BORDER_PURE_WATER* border(int32_t number, int32_t code, char direction, NODE_2D_PURE_WATER* first,
                            NODE_2D_PURE_WATER* second) {
    auto* e = static_cast<BORDER_PURE_WATER*>(create_block_border(b, code, number));
    e->init_border_fv_2d(direction, b, number);
    e->set_first_node(first);  // the cells as given, no linking by kind
    e->set_second_node(second);
    e->link_border_to_node_unknowns(false, false);
    e->set_border_orientation_pointers();
    b.flux_borders.add_border_to_list(*e);
    b.computed_borders.add_border_to_list(*e);
    return e;
  }
  // Depth and the two discharges of both cells after the step.
  std::vector<double> state() const {
    std::vector<double> s;
    for (const NODE_2D_PURE_WATER* c : cell)
      for (int32_t k = 2; k <= 4; ++k) s.push_back(c->values().previous(k));
    return s;
  }
  StepBlock b;
  std::array<NODE_2D_PURE_WATER*, 2> cell{};
  BORDER_PURE_WATER* inner = nullptr;
};

TEST(RungeKuttaStep, LakeAtRestOverTwoStagesStaysAtRestAndAveragesItsBorder) {
  BasinFixture f({7.25, 9.125}, {2.75, 0.875}, {0.5, 0.5});
  f.b.averaged_borders.add_border_to_average_list(*f.inner, 3);
  f.b.iterate_onlyone_step_2d_fv();
  EXPECT_EQ(f.b.rk_stage, 3);
  const std::vector<double> s = f.state();
  EXPECT_TRUE(test::close(s[0], 2.75, 1e-12, 0.0));
  EXPECT_TRUE(test::close(s[3], 0.875, 1e-12, 0.0));
  for (size_t i : {1, 2, 4, 5}) EXPECT_TRUE(test::close(s[i], 0.0, 1e-12, 0.0)) << i;
  // Both stages see the same state, so the weights 1/2 and 1/2 give back the stage's own
  // fluxes and centre values.
  for (int32_t i = 1; i <= f.inner->own_arrays().flux_accumulator.size(); ++i)
    EXPECT_TRUE(test::close(f.inner->arrays().flux_accumulator(i), f.inner->flux_values()(i), 1e-12, 0.0))
        << i;
  for (int32_t k = 1; k <= f.inner->own_arrays().value_accumulator.size(); ++k)
    EXPECT_TRUE(test::close(f.inner->arrays().value_accumulator(k), f.inner->state(k).value, 1e-12, 0.0))
        << k;
  EXPECT_NE(f.inner->arrays().flux_accumulator(5), 0.0);  // the pressure term
}

TEST(RungeKuttaStep, StageWeightsCombineTheStageEstimations) {
  // Water runs from the deeper cell A to B; the stage estimations do not depend on the
  // weights, so the step is linear in them, and the weights (1, 0) give the one-stage step.
  auto run = [](std::vector<double> w) {
    BasinFixture f({0.0, 0.0}, {2.0, 1.0}, std::move(w));
    f.b.iterate_onlyone_step_2d_fv();
    return f.state();
  };
  const std::vector<double> first = run({1.0, 0.0});
  const std::vector<double> second = run({0.0, 1.0});
  const std::vector<double> mixed = run({0.25, 0.75});
  const std::vector<double> single = run({1.0});
  ASSERT_EQ(mixed.size(), 6u);
  // The first stage starts from still water: only the discharge moves; the second stage
  // moves the water itself.
  EXPECT_EQ(first[0], 2.0);
  EXPECT_GT(first[1], 0.0);
  EXPECT_LT(second[0], 2.0);
  EXPECT_GT(second[3], 1.0);
  EXPECT_NE(first, second);
  EXPECT_TRUE(test::all_close(first, single, 1e-15, 0.0));
  for (size_t i = 0; i < mixed.size(); ++i)
    EXPECT_TRUE(test::close(mixed[i], 0.25 * first[i] + 0.75 * second[i], 1e-12, 0.0)) << i;
  // The walls keep the water: weights summing to 1 keep the volume.
  EXPECT_TRUE(test::close(mixed[0] + mixed[3], 3.0, 1e-12, 0.0));
}

TEST(RungeKuttaStep, DerivativesRunOnlyWhenTheBlockKeepsThem) {
  for (int8_t count : {0, 4}) {
    BasinFixture f({7.25, 9.125}, {2.75, 0.875}, {1.0});
    f.b.derivative_count = count;
    DERIVATIVES_BORDER& d = f.inner->derivatives();
    d.init_derivatives_border(4, 1);
    d.border = f.inner;
    d.values.fill(-1.0);
    f.b.iterate_onlyone_step_2d_fv();
    EXPECT_EQ(d.values(1), count ? 1.875 : -1.0) << int(count);
    EXPECT_EQ(d.values(2), count ? -1.875 : -1.0) << int(count);
  }
}

}  // namespace
}  // namespace nolt
