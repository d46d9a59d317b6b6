#include "fv1d/physics/node_1d_pure_water.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "fv1d/network/network_test_support.hpp"
#include "numerics/friction/friction_factors.hpp"

namespace nolt {
namespace {

// A node of the test network's sizes with bed 10, area 2 and discharge 5 at the start of the
// step, current values 7 and stage sums 3.
NODE_1D_PURE_WATER node_of(test::TestNetwork& network) {
  NODE_1D_PURE_WATER node;
  node.owner = &network;
  node.allocate_node_unknowns_1d();
  const double start[3] = {10.0, 2.0, 5.0};
  for (int32_t k = 1; k <= 3; ++k) node.unknowns(k) = {3.0, start[k - 1], 7.0};
  return node;
}

TEST(NodeBookkeeping1d, ShiftClosesAndResetRestartsTheStep) {
  test::TestNetwork network;
  NODE_1D_PURE_WATER shifted = node_of(network);
  shifted.shift_unknown_time_levels_1d();
  for (int32_t k = 2; k <= 3; ++k) {
    EXPECT_EQ(shifted.unknowns(k).start_value, 3.0);
    EXPECT_EQ(shifted.unknowns(k).current_value, 3.0);
    EXPECT_EQ(shifted.unknowns(k).stage_sum, 0.0);
  }
  // The bed is unchanged.
  EXPECT_EQ(shifted.unknowns(1).start_value, 10.0);
  EXPECT_EQ(shifted.unknowns(1).current_value, 7.0);
  EXPECT_EQ(shifted.unknowns(1).stage_sum, 3.0);

  NODE_1D_PURE_WATER reset = node_of(network);
  reset.reset_unknown_time_levels_1d();
  EXPECT_EQ(reset.unknowns(1).stage_sum, 10.0);
  const double start[3] = {10.0, 2.0, 5.0};
  for (int32_t k = 1; k <= 3; ++k) {
    EXPECT_EQ(reset.unknowns(k).start_value, start[k - 1]);
    EXPECT_EQ(reset.unknowns(k).current_value, start[k - 1]);
    if (k > 1) {
      EXPECT_EQ(reset.unknowns(k).stage_sum, 0.0);
    }
  }
}

// The operation-table names of the stage accumulation, of the current-area reset and of the
// section storage do the same as the operations they name, on the same node.
TEST(NodeBookkeeping1d, TableNamesDoWhatTheyName) {
  test::TestNetwork network;
  network.rk_stage = 1;
  struct Case {
    const char* name;
    std::function<double(NODE_1D_PURE_WATER&)> named, existing;
  };
  const Case cases[] = {
      {"get_stage_value_1d", [](NODE_1D_PURE_WATER& n) { return n.get_stage_value_1d(); },
       [](NODE_1D_PURE_WATER& n) { return n.accumulate_stage_sum_1d(); }},
      {"clear_node_unknown_increment_1d",
       [](NODE_1D_PURE_WATER& n) {
         n.clear_node_unknown_increment_1d();
         return n.unknowns(2).current_value;
       },
       [](NODE_1D_PURE_WATER& n) {
         n.clear_node_current_area_1d();
         return n.unknowns(2).current_value;
       }},
      // A relation of 3 columns and 4 section references: 34.
      {"allocate_node_derivative_record",
       [](NODE_1D_PURE_WATER& n) {
         n.allocate_node_derivative_record(4, 1, 3);
         return 10.0 * (n.relation ? n.relation->column_count : -1) + n.section_values.size();
       },
       [](NODE_1D_PURE_WATER& n) {
         n.allocate_node_section_storage(4, 1, 3);
         return 10.0 * (n.relation ? n.relation->column_count : -1) + n.section_values.size();
       }},
  };
  for (const Case& c : cases) {
    NODE_1D_PURE_WATER a = node_of(network), b = node_of(network);
    EXPECT_EQ(c.named(a), c.existing(b)) << c.name;
    for (int32_t k = 1; k <= 3; ++k) {
      EXPECT_EQ(a.unknowns(k).stage_sum, b.unknowns(k).stage_sum) << c.name << " " << k;
      EXPECT_EQ(a.unknowns(k).current_value, b.unknowns(k).current_value) << c.name << " " << k;
    }
  }
}

TEST(NodeBookkeeping1d, ReleaseFreesTheArraysAndNotTheNeighbours) {
  test::TestNetwork network;
  NODE_1D_PURE_WATER node = node_of(network);
  node.allocate_node_work_arrays_1d();
  node.allocate_node_section_storage(4, 1, 3);
  node.link_node_section_references_1d();
  BORDER_FV_1D left, right;
  node.first_border = &left;
  node.second_border = &right;
  node.release_node_arrays_1d();
  EXPECT_EQ(node.owner, nullptr);
  EXPECT_EQ(node.first_border, nullptr);
  EXPECT_EQ(node.second_border, nullptr);
  EXPECT_FALSE(node.unknowns.is_allocated());
  EXPECT_FALSE(node.rates.is_allocated());
  EXPECT_FALSE(node.source_terms.is_allocated());
  EXPECT_FALSE(node.data_values.is_allocated());
  EXPECT_FALSE(node.relation);
  EXPECT_FALSE(node.section_values.is_allocated());
}

// A rectangular node 10 m long and `width` wide between two borders whose flux components the
// test sets; area 4 and discharge 6 at both levels, time step 0.5 s.
struct PhysicsNode {
  explicit PhysicsNode(double width = 2.0) {
    network.time_step = 0.5;
    network.max_froude = 1.0;
    node.owner = &network;
    node.allocate_node_unknowns_1d();
    node.allocate_node_section_storage(network.section_value_count, 0, 0);
    node.link_node_derivative_storage_1d();
    node.allocate_node_work_arrays_1d();
    *node.section_values(4) = width;
    node.length = 10.0;
    for (BORDER_FV_1D* b : {&left, &right}) {
      b->work_values.allocate(5);
      b->work_values.fill(0.0);
      b->states.allocate(3);
    }
    node.first_border = &left;
    node.second_border = &right;
    set_area(4.0, 6.0);
  }
  void set_area(double area, double discharge) {
    node.unknowns(2) = {0.0, area, area};
    node.unknowns(3) = {0.0, discharge, discharge};
    node.update_section_geometry_1d(2);
  }
  test::TestNetwork network;
  NODE_1D_PURE_WATER node;
  BORDER_FV_1D left, right;
};

double bisect(const std::function<double(double)>& f, double a, double b) {
  for (int i = 0; i < 200; ++i) {
    const double m = 0.5 * (a + b);
    if ((f(a) < 0.0) == (f(m) < 0.0)) a = m; else b = m;
  }
  return 0.5 * (a + b);
}

TEST(NodePhysics1d, RatesOfTheBalancesMatchHandValues) {
  PhysicsNode p;
  // Left: Q 3, Q^2/A 2.25, area 4, 16, level 11; right: Q 5, 6.25, area 6, 36, level 10.9.
  const double l[5] = {3.0, 2.25, 4.0, 16.0, 11.0}, r[5] = {5.0, 6.25, 6.0, 36.0, 10.9};
  for (int k = 1; k <= 5; ++k) { p.left.work_values(k) = l[k - 1]; p.right.work_values(k) = r[k - 1]; }
  p.node.source_terms(1) = 0.1;
  p.node.source_terms(2) = 0.01;
  p.node.source_terms(3) = -0.04;
  p.node.compute_node_rates_by_kind_1d(1);
  EXPECT_NEAR(p.node.rates(1), -0.2 + 0.1 - 0.04, 1e-15);
  // Mean area (36 - 16) / 2 / 2 = 5; velocity 1.5 carries both sources.
  EXPECT_NEAR(p.node.rates(2), -(4.0 + 9.81 * 5.0 * -0.1) / 10.0 + 1.5 * 0.1 + 1.5 * -0.04, 1e-14);
  EXPECT_NEAR(p.node.source_terms(2), 0.0981, 1e-17);
  // Equal border areas: the mean of the border area states.
  p.right.work_values(3) = p.left.work_values(3);
  p.left.states(2).value = 3.0;
  p.right.states(2).value = 7.0;
  p.node.source_terms = Array1<double>(3);
  p.node.compute_momentum_rate_1d();
  EXPECT_NEAR(p.node.rates(2), -(4.0 + 9.81 * 5.0 * -0.1) / 10.0, 1e-14);
  // Kind 5 keeps only the sources; kind 1 updates the area, then the discharge.
  p.node.source_terms(1) = 0.1;
  EXPECT_EQ(p.node.sum_node_mass_contributions_1d(), 0.1);
  p.node.rates(1) = 0.2;
  p.node.rates(2) = 1.0;
  p.node.source_terms(2) = 0.5;
  p.node.update_node_unknowns_by_kind_1d(1);
  EXPECT_NEAR(p.node.unknowns(2).current_value, 4.1, 1e-15);
  EXPECT_NEAR(p.node.unknowns(3).current_value, 6.5 / 1.25, 1e-15);
}

TEST(NodePhysics1d, MassIsConservedAcrossAReach) {
  // Three nodes sharing borders: the volume changes only by the outer discharges.
  test::TestNetwork network;
  network.time_step = 0.25;
  Array1<BORDER_FV_1D> borders(4);
  const double q[4] = {2.0, 3.7, -1.3, 0.4};
  for (int b = 1; b <= 4; ++b) { borders(b).work_values.allocate(5); borders(b).work_values.fill(0.0); borders(b).work_values(1) = q[b - 1]; }
  double before = 0.0, after = 0.0;
  for (int i = 1; i <= 3; ++i) {
    NODE_1D_PURE_WATER n;
    n.owner = &network;
    n.allocate_node_unknowns_1d();
    n.allocate_node_work_arrays_1d();
    n.length = 1.0 + 0.7 * i;
    n.unknowns(2).start_value = 1.0 + i;
    n.first_border = &borders(i);
    n.second_border = &borders(i + 1);
    n.compute_node_rates_by_kind_1d(2);
    n.update_node_unknowns_by_kind_1d(2);
    before += n.length * n.unknowns(2).start_value;
    after += n.length * n.unknowns(2).current_value;
  }
  EXPECT_NEAR(after - before, network.time_step * (2.0 - 0.4), 1e-14);
}

TEST(NodePhysics1d, FrictionOfTheFourLawsMatchesClosedForms) {
  PhysicsNode p;  // A 4, P 2 + 2 x 2 = 6, R 2/3, u 1.5
  const double R = 4.0 / 6.0, u = 1.5, D = 4.0 * R, Re = u * D / 1e-6;
  struct Case { int8_t law; double kappa; double expected; };
  const double ch = 87.0 / (1.0 + 0.3 / std::sqrt(R));
  const double k = 0.002;
  const double colebrook = bisect([&](double lam) {
    return 1.0 / std::sqrt(lam) + 2.0 * std::log10(k / D / 3.7 + 2.51 / (Re * std::sqrt(lam)));
  }, 1e-4, 1.0);
  const Case cases[] = {
      {1, 0.3, u / (ch * ch * R)},
      {1, 0.0, u / (87.0 * 87.0 * R)},
      {2, k, colebrook / D * u / 19.62},
      {3, 0.03, 0.03 * 0.03 * u / std::pow(R, 4.0 / 3.0)},
      {4, k, friction_factor_explicit(k / D, Re) / D * u / 19.62},
  };
  for (const Case& c : cases) {
    p.network.friction_law = c.law;
    p.node.data_values(1) = c.kappa;
    p.node.dispatch_friction_by_kind_1d(1);
    EXPECT_NEAR(p.node.source_terms(2) / c.expected, 1.0, 1e-9) << int(c.law);
    p.node.dispatch_friction_by_kind_1d(3);
    EXPECT_NEAR(p.node.source_terms(2) / (c.expected * u), 1.0, 1e-9) << int(c.law);
  }
  // The term carries the sign of the discharge; a dry node and an unknown law.
  p.node.unknowns(3).current_value = -6.0;
  p.node.compute_friction_term_1d();
  EXPECT_LT(p.node.source_terms(2), 0.0);
  p.node.unknowns(2).current_value = 0.0;
  p.node.compute_friction_coefficient_1d();
  EXPECT_EQ(p.node.source_terms(2), 0.0);
  p.node.source_terms(2) = 7.0;
  p.network.friction_law = 9;
  p.node.unknowns(2).current_value = 4.0;
  p.node.compute_friction_coefficient_1d();
  EXPECT_EQ(p.node.source_terms(2), 7.0);
  // Without water the coefficient and the slope are 0 under any law, an unknown one too.
  p.node.unknowns(2).current_value = 0.0;
  p.node.compute_friction_coefficient_1d();
  EXPECT_EQ(p.node.source_terms(2), 0.0);
  p.node.source_terms(2) = 7.0;
  p.node.compute_friction_term_1d();
  EXPECT_EQ(p.node.source_terms(2), 0.0);
}

// The steady-state friction term is the law's friction slope in its own form (u^2 over the
// law's divisor), not the semi-implicit coefficient times u, which rounds differently.
TEST(NodePhysics1d, FrictionSlopeOfTheFourLawsInTheirOwnForm) {
  PhysicsNode p;
  int32_t differs_from_coefficient_times_u = 0;
  for (const int8_t law : {1, 2, 3, 4}) {
    const double kappa = law == 1 ? 0.46 : (law == 3 ? 0.033 : 0.0017);
    for (const double area : {0.37, 1.9, 4.0, 13.3, 71.0}) {
      for (const double q : {0.011, 2.7, -6.3, 41.9}) {
        p.network.friction_law = law;
        p.node.data_values(1) = kappa;
        p.set_area(area, q);
        const double u = std::abs(q) / area;
        const double R = area / *p.node.section_values(3);
        double slope = 0.0;
        if (law == 1) {
          const double ch = 87.0 / (1.0 + kappa / std::pow(R * R, 0.25));
          slope = u * u / (ch * ch * R);
        } else if (law == 3) {
          slope = kappa * kappa * (u * u) / std::pow(R, 1.3333333333333333);
        } else {
          const double D = 4.0 * R, Re = u * D / 1e-6;
          const double lambda =
              law == 2 ? friction_factor_colebrook(kappa / D, Re) : friction_factor_explicit(kappa / D, Re);
          slope = lambda / D * (u * u) / 19.62;
        }
        if (q < 0.0) slope = -slope;
        p.node.dispatch_friction_by_kind_1d(3);
        EXPECT_EQ(p.node.source_terms(2), slope) << int(law) << " " << area << " " << q;
        p.node.dispatch_friction_by_kind_1d(1);
        const double coefficient_times_u = (q < 0.0 ? -1.0 : 1.0) * p.node.source_terms(2) * u;
        if (coefficient_times_u != slope) ++differs_from_coefficient_times_u;
      }
    }
  }
  // The table holds states where the two forms part.
  EXPECT_GT(differs_from_coefficient_times_u, 0);
}

TEST(NodePhysics1d, NormalDepthMatchesManning) {
  PhysicsNode p(10.0);
  p.network.friction_law = 3;
  p.node.data_values(1) = 0.03;
  p.left.states(1).value = 100.0;
  p.right.states(1).value = 100.0 - 0.001 * p.node.length;
  p.set_area(5.0, 20.0);
  const double h = bisect([](double y) {
    const double a = 10.0 * y, r = a / (10.0 + 2.0 * y);
    return a * std::pow(r, 2.0 / 3.0) * std::sqrt(0.001) / 0.03 - 20.0;
  }, 0.01, 10.0);
  EXPECT_NEAR(h, 1.645567, 1e-6);
  EXPECT_NEAR(p.node.find_normal_area_1d(), h, 1e-5);
  EXPECT_NEAR(p.node.unknowns(2).current_value, 10.0 * h, 1e-4);
}

TEST(NodePhysics1d, UniformFlowStaysUniform) {
  // At normal depth the steady update holds the area: the level drop balances friction.
  PhysicsNode p(10.0);
  p.network.friction_law = 3;
  p.node.data_values(1) = 0.03;
  p.left.states(1).value = 100.0;
  p.right.states(1).value = 99.99;
  p.set_area(5.0, 20.0);
  const double h = p.node.find_normal_area_1d();
  const double a = 10.0 * h;
  p.set_area(a, 20.0);
  for (BORDER_FV_1D* b : {&p.left, &p.right}) {
    b->work_values(1) = 20.0; b->work_values(2) = 400.0 / a; b->work_values(3) = a; b->work_values(4) = a * a;
    b->states(2).value = a;
  }
  p.left.work_values(5) = 100.0 + h;
  p.right.work_values(5) = 99.99 + h;
  for (int step = 0; step < 50; ++step) {
    p.node.dispatch_friction_by_kind_1d(3);
    p.node.compute_node_rates_by_kind_1d(6);
    p.node.update_node_unknowns_by_kind_1d(6);
    p.node.unknowns(2).start_value = p.node.unknowns(2).current_value;
  }
  EXPECT_NEAR(p.node.unknowns(2).current_value, a, 1e-4);
  EXPECT_EQ(p.node.unknowns(3).current_value, 20.0);
}

TEST(NodePhysics1d, CriticalDepthMatchesFormula) {
  PhysicsNode p(10.0);
  p.set_area(5.0, 20.0);
  EXPECT_NEAR(p.node.find_critical_area_1d(), std::cbrt(4.0 / 9.81), 1e-5);
  EXPECT_NEAR(std::cbrt(4.0 / 9.81), 0.741533, 1e-6);

  // A circular conduit of diameter 2 m carrying 3 m3/s: the root of Q^2 B = g A^3.
  PhysicsNode c(2.0);
  c.node.section_kind = 4;
  c.set_area(1.0, 3.0);
  const double r = 1.0;
  const double h = bisect([&](double y) {
    const double theta = 2.0 * std::acos(1.0 - y / r);
    const double a = 0.5 * r * r * (theta - std::sin(theta));
    const double b = 2.0 * std::sqrt(y * (2.0 * r - y));
    return 9.0 * b - 9.81 * a * a * a;
  }, 0.05, 1.95);
  EXPECT_NEAR(c.node.find_critical_area_1d(), h, 1e-5);
}

TEST(NodePhysics1d, FroudeLimitWaveSpeedAndDryTests) {
  PhysicsNode p;  // depth 2
  const double c = std::sqrt(9.81 * 2.0);
  p.set_area(4.0, 4.0 * c);  // Fr exactly 1
  p.node.limit_node_froude_1d(2);
  EXPECT_EQ(p.node.unknowns(3).current_value, 4.0 * c);
  p.node.unknowns(3).current_value = 8.0 * c;
  p.node.unknowns(3).start_value = 8.0 * c;
  p.node.limit_node_froude_1d(1);
  EXPECT_NEAR(p.node.unknowns(3).start_value, 4.0 * c, 1e-12);
  p.network.time_step_mode = -1;
  p.set_area(4.0, 4.0 * c);
  p.node.compute_wave_celerity_1d();
  EXPECT_NEAR(p.node.celerity, 2.0 * c, 1e-12);
  p.network.time_step_mode = 0;
  p.node.compute_wave_celerity_1d();
  EXPECT_NEAR(p.node.celerity, 0.0, 1e-12);
  p.set_area(0.0, 0.0);
  p.network.time_step_mode = -1;
  p.node.compute_wave_celerity_1d();
  EXPECT_EQ(p.node.celerity, std::sqrt(9.81 * 1e-200));

  // Dry below 1e-10 at the start of the step: cleared; at 1e-10 wet and registered.
  p.set_area(5e-11, 1.0);
  p.node.list_position = 3;
  EXPECT_TRUE(p.node.update_dry_status_1d());
  EXPECT_EQ(p.node.list_position, 0);
  EXPECT_EQ(p.node.unknowns(2).start_value, 0.0);
  EXPECT_EQ(p.node.unknowns(3).start_value, 0.0);
  EXPECT_EQ(*p.node.section_values(2), 0.0);
  EXPECT_EQ(*p.node.section_values(4), 2.0);
  p.set_area(1e-10, 1.0);
  EXPECT_FALSE(p.node.update_dry_status_1d());
  EXPECT_TRUE(p.node.update_wet_dry_status_1d());
  p.node.update_wet_status_and_register_1d();
  EXPECT_TRUE(p.node.wet && p.node.computed);
  EXPECT_EQ(p.network.computed_nodes.count, 1);
  EXPECT_EQ(p.node.list_position, 1);
  EXPECT_FALSE(p.node.reset_node_flags_1d());
  EXPECT_FALSE(p.node.wet || p.node.computed || p.node.registered);
}

// A wetted area that is no number holds no water at any level: the node is cleared as dry,
// never counted wet.
TEST(NodePhysics1d, AreaThatIsNoNumberIsDry) {
  PhysicsNode p;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  p.set_area(nan, 1.0);
  p.node.unknowns(2).current_value = nan;
  p.node.unknowns(2).stage_sum = nan;
  for (int8_t level = 1; level <= 3; ++level)
    EXPECT_TRUE(p.node.is_node_dry_1d(level)) << int(level);
  EXPECT_FALSE(p.node.update_wet_dry_status_1d());
  EXPECT_FALSE(p.node.wet || p.node.computed);
  EXPECT_EQ(p.node.unknowns(2).start_value, 0.0);
}

TEST(NodePhysics1d, PositivityFactor) {
  PhysicsNode p;
  p.network.time_step = 1.0;
  p.node.unknowns(2).current_value = -1.0;
  p.right.work_values(1) = 5.0;
  double theta = 0.0;
  EXPECT_TRUE(p.node.sum_node_outflows_1d(theta, false));
  EXPECT_DOUBLE_EQ(theta, -1.0);
  // Fed from both sides: nothing leaves.
  p.node.unknowns(2).current_value = 1.0;
  p.left.work_values(1) = 2.0;
  p.right.work_values(1) = -2.0;
  EXPECT_FALSE(p.node.sum_node_outflows_1d(theta, false));
  EXPECT_TRUE(std::isinf(theta));
  // The infiltration loss counts with the flag only.
  p.node.source_terms(3) = -0.5;
  p.node.unknowns(2).current_value = -1.0;
  EXPECT_TRUE(p.node.sum_node_outflows_1d(theta, true));
  EXPECT_DOUBLE_EQ(theta, 1.0 - 10.0 / 0.5);
}

}  // namespace
}  // namespace nolt
