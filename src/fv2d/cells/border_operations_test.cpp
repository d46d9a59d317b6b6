// Border operations of a step: flow direction, state choice, flux components, boundary
// variants and outflow limitation.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "fv2d/block/mesh_2d_fv.hpp"
#include "fv2d/cells/cell_arithmetic.hpp"
#include "fv2d/cells/border_setup.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

class CellBlock : public MESH_2D_FV {
 public:
  void build_block_lists() override {}
};

constexpr double g = 9.81;

// A border of a type code between a left cell L and a right cell R (orientation 1, length 1,
// block of 6 unknowns so that the turbulence and transported states exist).
struct PairFixture {
  explicit PairFixture(int32_t type_code = 1, char direction = 'x') {
    b.node_model = 21;
    b.simulation_type = 4;  // keeps the derivative values of the transport fluxes
    b.state_count = 6;
    b.aux_count = 4;
    b.residual_count = 3;
    b.node_work_count = 6;
    b.flux_count = 8;
    b.border_value_count = 2;
    b.derivative_count = 6;
    b.reconstruction = 1;
    b.dx = 2.0;
    b.dy = 1.0;
    b.transport_flux_a = 1;
    b.transport_flux_b = 2;
    b.reserve_block_storage(2, 3);
    left = create_block_node(b, 1);
    right = create_block_node(b, 2);
    for (NODE_2D_PURE_WATER* c : {left, right}) {
      c->allocate_node_unknowns_2d_fv();
      c->allocate_node_work_arrays_2d_fv();
    }
    border = static_cast<BORDER_PURE_WATER*>(create_block_border(b, type_code, 1));
    border->init_border_fv_2d(direction, b, 1);
    border->set_first_node(left);  // the cells as given, no linking by kind
    border->set_second_node(right);
    border->link_border_to_node_unknowns(false, false);
    border->set_border_orientation_pointers();
    border->allocate_border_arrays_fv_2d();
  }
  // Bed, depth and the two discharges of a cell's estimation.
  static void set(NODE_2D_PURE_WATER* c, double z, double h, double qx, double qy) {
    c->values().estimation(1) = z;
    c->values().estimation(2) = h;
    c->values().estimation(3) = qx;
    c->values().estimation(4) = qy;
  }
  double value(int32_t k) const { return border->state(k).value; }
  double flux(int32_t k) const { return border->flux_values()(k); }
  CellBlock b;
  NODE_2D_PURE_WATER* left;
  NODE_2D_PURE_WATER* right;
  BORDER_PURE_WATER* border;
};

// ---- state choice ------------------------------------------------------------------------------

TEST(BorderStates, UpwindChoiceBySplittingIndexAndMethod) {
  // Left: z 1, h 2, qx 3, qy 4; right: z 5, h 6, qx 7, qy 8 (values unknown 1..4).
  struct Case {
    uint8_t s;
    int32_t method;
    std::array<double, 4> b;  // bed, depth, qx, qy at the border
    double c1;
  };
  const double a_l = 1.5 + std::sqrt(g * 2.0);
  const double a_r = 7.0 / 6.0 + std::sqrt(g * 6.0);
  auto kp = [&](double l, double r) { return (l * a_r + r * a_l) / (a_l + a_r); };
  const std::vector<Case> cases = {
      {1, 1, {5.0, 6.0, 3.0, 4.0}, 2.0},
      {2, 1, {1.0, 2.0, 7.0, 8.0}, 6.0},
      {3, 1, {3.0, 4.0, 5.0, 6.0}, 4.0},
      {4, 1, {3.0, 4.0, 5.0, 6.0}, 4.0},
      {4, 4, {kp(1, 5), kp(2, 6), kp(3, 7), kp(4, 8)}, kp(2, 6)},
      {5, 4, {kp(1, 5), kp(2, 6), kp(3, 7), kp(4, 8)}, kp(2, 6)},
      {4, 2, {-1.0, -1.0, -1.0, -1.0}, -1.0},  // another method changes nothing
      {255, 1, {-1.0, -1.0, -1.0, -1.0}, -1.0},
  };
  for (const Case& c : cases) {
    PairFixture f;
    PairFixture::set(f.left, 1.0, 2.0, 3.0, 4.0);
    PairFixture::set(f.right, 5.0, 6.0, 7.0, 8.0);
    for (int32_t k = 1; k <= 4; ++k) f.border->state(k).value = -1.0;
    f.border->coefficients()(1) = -1.0;
    f.border->splitting_index() = c.s;
    f.border->compute_border_upwind_states(c.method);
    for (int32_t k = 1; k <= 4; ++k)
      EXPECT_TRUE(test::close(f.value(k), c.b[static_cast<size_t>(k - 1)], 1e-14, 0.0))
          << int(c.s) << "/" << c.method << " unknown " << k;
    EXPECT_TRUE(test::close(f.border->coefficients()(1), c.c1, 1e-14, 0.0))
        << int(c.s) << "/" << c.method;
  }
}

TEST(BorderStates, StagnantAndMethodFiveCases) {
  // Splitting index 4, Kurganov-Petrova, both depths 0: the centred means.
  PairFixture dry;
  PairFixture::set(dry.left, 1.0, 0.0, -1.0, 0.0);
  PairFixture::set(dry.right, 3.0, 0.0, 1.0, 0.0);
  dry.border->splitting_index() = 4;
  dry.border->compute_border_upwind_states(4);
  EXPECT_EQ(dry.value(1), 2.0);
  EXPECT_EQ(dry.value(3), 0.0);
  EXPECT_EQ(dry.border->coefficients()(1), 0.0);
  // Splitting index 5 with both depths 0: no normal discharge and a velocity depth of 1.
  PairFixture stagnant;
  PairFixture::set(stagnant.left, 1.0, 0.0, 0.0, 2.0);
  PairFixture::set(stagnant.right, 1.0, 0.0, 0.0, 2.0);
  stagnant.border->classify_border_flow_direction();
  ASSERT_EQ(stagnant.border->splitting_index(), 5);
  stagnant.border->compute_border_upwind_states(4);
  EXPECT_EQ(stagnant.value(3), 0.0);
  EXPECT_EQ(stagnant.border->coefficients()(1), 1.0);
  // Method 5 weighs by the cells' coefficient 2.
  PairFixture five;
  PairFixture::set(five.left, 0.0, 1.0, -1.0, 0.0);
  PairFixture::set(five.right, 0.0, 3.0, 2.0, 0.0);
  five.left->coefficients()(2) = 3.0;
  five.right->coefficients()(2) = 0.0;
  five.border->splitting_index() = 4;
  five.border->compute_border_upwind_states(5);
  const double b_l = 1.0 + 2.0 * 2.0, b_r = 2.0 + 2.0 * 2.0;
  EXPECT_TRUE(test::close(five.value(2), (1.0 * b_r + 3.0 * b_l) / (b_l + b_r), 1e-14, 0.0));
  // A forward choice from a dry upstream side keeps a velocity depth of 1.
  PairFixture forward;
  PairFixture::set(forward.left, 0.0, 0.0, 1.0, 0.0);
  PairFixture::set(forward.right, 0.0, 1.0, 1.0, 0.0);
  forward.border->splitting_index() = 1;
  forward.border->compute_border_upwind_states(1);
  EXPECT_EQ(forward.border->coefficients()(1), 1.0);
}

TEST(BorderStates, SlowFlowLowersTheDepthByTheDischargeDifference) {
  // Both sides wet and slower than a tenth of their wave speed: the chosen depth loses
  // w (qR - qL) / (2 sqrt(g (hL + hR) / 2)), w = 1 - (larger Froude number) / 0.1. Left
  // h 1, right h 0.8 (bed 0.2: the same level).
  const double hl = 1.0, hr = 0.8;
  auto lowered = [&](double chosen, double ql, double qr) {
    const double froude = std::max(std::fabs(ql) / (hl * std::sqrt(g * hl)),
                                   std::fabs(qr) / (hr * std::sqrt(g * hr)));
    const double w = 1.0 - froude / 0.1;
    return chosen - w * (qr - ql) / (2.0 * std::sqrt(g * 0.5 * (hl + hr)));
  };
  struct Case {
    const char* name;
    double ql, qr;
    int32_t method;
    int32_t code;        // the block's first-pass code
    double right_depth;  // 0: a dry right side
    double depth;        // the border's depth
  };
  const std::vector<Case> cases = {
      // Forward and backward choices keep their sides' depths less the damping.
      {"forward", 0.05, 0.02, 1, 4, hr, lowered(hr, 0.05, 0.02)},
      {"backward", -0.01, -0.04, 1, 4, hr, lowered(hl, -0.01, -0.04)},
      // Diverging flow centred (method 1), with weights by the speeds (method 4).
      {"diverging centred", -0.02, 0.03, 1, 4, hr, lowered(0.9, -0.02, 0.03)},
      // Round-off discharges of a lake at rest: damped as well.
      {"round-off", 3e-17, -2e-17, 1, 13, hr, lowered(hr, 3e-17, -2e-17)},
      // At rest the depth is the stagnant choice's.
      {"at rest", 0.0, 0.0, 1, 4, hr, 0.5 * (hl + hr)},
      // Left Froude number 0.12: the flow's own upwinding.
      {"fast", 0.12 * std::sqrt(g), 0.02, 1, 4, hr, hr},
      // A dry side, another choice method, the velocity form of code 44: nothing added.
      {"dry side", 0.0, 0.0, 1, 4, 0.0, 0.5 * hl},
      {"method 2", 0.05, 0.02, 2, 4, hr, hr},
      {"code 44", 0.05, 0.02, 1, 44, hr, hr},
  };
  for (const Case& c : cases) {
    PairFixture f;
    f.b.border_flux_code = c.code;
    PairFixture::set(f.left, 0.0, hl, c.ql, 0.3);
    PairFixture::set(f.right, 0.2, c.right_depth, c.qr, 0.1);
    if (c.code == 13) {
      f.border->classify_border_flow_direction();
    }
    f.border->compute_border_flux_by_code(c.code == 44 ? 4 : c.code, c.method);
    EXPECT_TRUE(test::close(f.value(2), c.depth, 1e-15, 0.0)) << c.name;
  }
  // With Kurganov-Petrova weights the damping starts from the weighted depth.
  PairFixture kp;
  PairFixture::set(kp.left, 0.0, hl, -0.02, 0.0);
  PairFixture::set(kp.right, 0.2, hr, 0.03, 0.0);
  kp.border->compute_border_flux_by_code(4, 4);
  const double a_l = 0.02 / hl + std::sqrt(g * hl), a_r = 0.03 / hr + std::sqrt(g * hr);
  EXPECT_TRUE(test::close(kp.value(2), lowered((hl * a_r + hr * a_l) / (a_l + a_r), -0.02, 0.03),
                          1e-15, 0.0));
  EXPECT_TRUE(
      test::close(kp.border->coefficients()(1), (hl * a_r + hr * a_l) / (a_l + a_r), 1e-15, 0.0));
}

TEST(BorderStates, SlowFlowInPartsGivesTheSameBits) {
  // The damping from each side's value (slow_side_froude) and the border's change: the bits
  // of slow_border_depth, over sides on both sides of the Froude threshold, at rest, dry,
  // of equal Froude numbers, tiny and huge depths, not numbers, and chosen depths of -0.0 and
  // NaN.
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double k = 0.01 * g;
  // The discharge of depth h at Froude number 0.1 (the test's qn^2 < k h^3 on its edge).
  auto edge = [&](double h) { return std::sqrt(k * h * h * h); };
  struct Side {
    double h, qn;
  };
  const std::vector<Side> sides = {
      {1.0, 0.0},          {1.0, -0.0},           {1.0, 0.2},
      {1.0, -0.2},         {0.8, 0.05},           {1.0, edge(1.0)},
      {1.0, -edge(1.0)},   {1.0, std::nextafter(edge(1.0), 0.0)},
      {1.0, std::nextafter(edge(1.0), 1.0)},      {2.5, 0.3 * std::sqrt(g * 2.5)},
      {0.0, 0.0},          {-0.1, 0.0},           {1e-120, 0.0},
      {1e-100, 1e-160},    {1e-5, 1e-9},          {1e150, 1.0},
      {inf, 1.0},          {nan, 0.0},            {1.0, nan},
      {1.0, inf},          {3e-17, 3e-17},        {0.25, 0.03125},
  };
  for (const Side& l : sides) {
    for (const Side& r : sides) {
      for (const double depth : {0.9, -0.0, 0.0, nan}) {
        for (const double strength : {1.0, 2.0}) {
          const double whole = slow_border_depth(depth, l.h, l.qn, r.h, r.qn, strength);
          const double parts =
              depth - slow_border_change(l.h, l.qn, slow_side_froude(l.h, l.qn), r.h, r.qn,
                                         slow_side_froude(r.h, r.qn), strength);
          EXPECT_EQ(std::bit_cast<uint64_t>(parts), std::bit_cast<uint64_t>(whole))
              << "left " << l.h << " " << l.qn << ", right " << r.h << " " << r.qn << ", depth "
              << depth << ", strength " << strength;
        }
      }
    }
  }
  // Near the threshold and at random Froude numbers below it, both sides of mixed magnitudes.
  uint64_t state = 12345;
  auto uniform = [&] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return double(state >> 11) * 0x1p-53;
  };
  int32_t differing = 0;
  for (int32_t i = 0; i < 100000; ++i) {
    const double hl = std::ldexp(0.5 + uniform(), int(uniform() * 40) - 20);
    const double hr = std::ldexp(0.5 + uniform(), int(uniform() * 40) - 20);
    const double ql = (uniform() - 0.5) * 2.2 * edge(hl);
    const double qr = (uniform() - 0.5) * 2.2 * edge(hr);
    const double whole = slow_border_depth(hr, hl, ql, hr, qr, 1.0);
    const double parts = hr - slow_border_change(hl, ql, slow_side_froude(hl, ql), hr, qr,
                                                 slow_side_froude(hr, qr), 1.0);
    if (std::bit_cast<uint64_t>(parts) != std::bit_cast<uint64_t>(whole)) ++differing;
  }
  EXPECT_EQ(differing, 0);
  // The side's value: infinite unless wet and slow.
  EXPECT_EQ(slow_side_froude(1.0, 0.2), std::sqrt(0.2 * 0.2 / g) / 0.1);
  EXPECT_EQ(slow_side_froude(1.0, 0.5), inf);
  EXPECT_EQ(slow_side_froude(0.0, 0.0), inf);
  EXPECT_EQ(slow_side_froude(1e-120, 0.0), inf);  // h^3 underflows: not slow
}

TEST(BorderStates, SchemeCodesAndDirection) {
  // Code 13 keeps the splitting index of the previous call.
  PairFixture f;
  PairFixture::set(f.left, 0.0, 1.0, 1.0, 0.0);
  PairFixture::set(f.right, 0.0, 2.0, 1.0, 0.0);
  f.border->compute_border_flux_by_code(4, 1);
  EXPECT_EQ(f.border->splitting_index(), 1);
  EXPECT_EQ(f.value(2), 2.0);
  PairFixture::set(f.left, 0.0, 1.0, -1.0, 0.0);
  PairFixture::set(f.right, 0.0, 2.0, -1.0, 0.0);
  f.border->compute_border_flux_by_code(13, 1);
  EXPECT_EQ(f.border->splitting_index(), 1);
  EXPECT_EQ(f.value(3), -1.0);  // still the left discharge
  f.border->compute_border_flux_by_code(4, 1);
  EXPECT_EQ(f.border->splitting_index(), 2);
  // A code outside the table changes nothing.
  f.border->state(2).value = -5.0;
  f.border->compute_border_flux_by_code(7, 1);
  EXPECT_EQ(f.value(2), -5.0);
}

TEST(BorderStates, LargerDischargeDecides) {
  struct Case {
    double ql, qr;
    double depth;  // border depth (left 1, right 3)
    double c1;
  };
  const std::vector<Case> cases = {{2.0, 1.0, 3.0, 1.0},    // left larger, positive: forward
                                   {-2.0, 1.0, 1.0, 3.0},   // left larger, negative: backward
                                   {1.0, 2.0, 3.0, 1.0},    // right larger, positive: forward
                                   {1.0, -2.0, 1.0, 3.0},   // right larger, negative: backward
                                   {2.0, -2.0, 2.0, 2.0}};  // equal: centred
  for (const Case& c : cases) {
    PairFixture f;
    PairFixture::set(f.left, 0.0, 1.0, c.ql, 5.0);
    PairFixture::set(f.right, 0.0, 3.0, c.qr, 7.0);
    f.border->compute_border_flux_by_code(40, 1);
    EXPECT_EQ(f.value(2), c.depth) << c.ql << " " << c.qr;
    EXPECT_EQ(f.border->coefficients()(1), c.c1) << c.ql << " " << c.qr;
  }
  PairFixture zero;
  PairFixture::set(zero.left, 0.0, 0.0, 1.0, 0.0);
  PairFixture::set(zero.right, 0.0, 0.0, -1.0, 0.0);
  zero.border->compute_border_flux_by_code(40, 1);
  EXPECT_EQ(zero.border->coefficients()(1), 1.0);
}

TEST(BorderStates, TurbulenceConcentrationAndScalarStates) {
  PairFixture f;
  f.left->values().estimation(5) = 1.0;
  f.left->values().estimation(6) = 2.0;
  f.right->values().estimation(5) = 3.0;
  f.right->values().estimation(6) = 4.0;
  f.left->coefficients()(4) = 0.2;
  f.right->coefficients()(4) = 0.4;
  f.border->splitting_index() = 1;
  f.border->compute_border_turbulence_states(1);
  EXPECT_EQ(f.value(5), 1.0);
  EXPECT_EQ(f.value(6), 2.0);
  EXPECT_EQ(f.border->coefficients()(2), 3.0);  // the downstream k
  f.border->splitting_index() = 2;
  f.border->compute_border_turbulence_states(1);
  EXPECT_EQ(f.border->coefficients()(2), 1.0);
  f.border->splitting_index() = 4;
  f.border->compute_border_turbulence_states(1);
  EXPECT_EQ(f.value(5), 2.0);
  EXPECT_EQ(f.border->coefficients()(2), 2.0);
  for (uint8_t s : {1, 2, 3}) {
    f.border->splitting_index() = s;
    f.border->compute_border_flux_by_code(120, 1);
    EXPECT_EQ(f.value(5), s == 1 ? 1.0 : (s == 2 ? 3.0 : 2.0));
    EXPECT_TRUE(test::close(f.border->coefficients()(2), 0.3, 1e-15, 0.0));
  }
  f.border->splitting_index() = 255;
  f.border->state(5).value = -1.0;
  f.border->choose_border_scalar_state();
  EXPECT_EQ(f.value(5), -1.0);
}

TEST(BorderStates, RiemannChoiceOnConvergingAndDivergingFlow) {
  PairFixture f;
  f.b.time_step = 0.1;
  f.b.courant_number = 0.5;
  PairFixture::set(f.left, 0.0, 1.0, 1.0, 0.0);
  PairFixture::set(f.right, 0.0, 1.0, 0.5, 0.0);
  f.border->compute_border_riemann_flux(0);
  EXPECT_EQ(f.value(3), 1.0);  // forward
  EXPECT_EQ(f.value(2), 1.0);
  // Diverging flow with mode 1: centred over every unknown.
  PairFixture::set(f.left, 0.0, 1.0, -1.0, 0.0);
  PairFixture::set(f.right, 0.0, 3.0, 1.0, 0.0);
  f.left->values().estimation(5) = 2.0;
  f.border->compute_border_riemann_flux(1);
  EXPECT_EQ(f.value(2), 2.0);
  EXPECT_EQ(f.value(5), 1.0);
  // Diverging with a predictor (mode 0): no choice with both predicted discharges of
  // opposite signs falls back to the centred one.
  f.border->compute_border_riemann_flux(0);
  EXPECT_TRUE(std::isfinite(f.value(2)));
}

// The tolerance of the direction test is 10^(integer part of log10 |q|) / 10^11, |q| the
// larger side's sqrt(qn^2 + qt^2) in double. Left (qn, qt) below has the magnitude
// 0.10000000000000001 (log10 exactly -1, tolerance 1e-12), and the sum of the normal
// discharges is 5e-12 above it: converging flow taken forward, the depth from the right. A
// magnitude rounded up to 0.10000000000000002 would take the tolerance 1e-11 and centre it.
TEST(BorderStates, RiemannToleranceFromTheMagnitudeAsWritten) {
  const double qn = 0.07994561467142508, qt = 0.060072445387282396;
  ASSERT_EQ(std::log10(std::sqrt(qn * qn + qt * qt)), -1.0);
  PairFixture f;
  PairFixture::set(f.left, 0.0, 1.0, qn, qt);
  PairFixture::set(f.right, 0.0, 3.0, 5e-12 - qn, 0.0);
  ASSERT_GT(f.left->values().estimation(3) + f.right->values().estimation(3), 1e-12);
  for (int8_t mode : {2, 3}) {
    f.border->compute_border_riemann_flux(mode);
    EXPECT_EQ(f.value(2), 3.0) << int(mode);
    EXPECT_EQ(f.value(3), qn) << int(mode);
    EXPECT_EQ(f.border->coefficients()(1), 1.0) << int(mode);
  }
}

// Diverging flow under the characteristic predictor (mode 0, time step 0.1, Courant 0.5,
// length 1, flat bed): both predicted discharges of one sign choose that side, with the
// predicted discharge and depth at the border. The values are the predictor's formulas worked
// out apart; the second case is the first one mirrored.
TEST(BorderStates, RiemannPredictorChoosesTheSideOfThePredictedDischarges) {
  struct Case {
    double ql, qr, hl, hr;
    double qn, depth;  // at the border; the velocity depth is the depth
    double qy;         // the tangential discharge of the chosen side
  };
  const Case cases[] = {
      {-0.1, 1.0, 2.0, 0.5, 1.9464536054565444, 1.9910054692434995, 5.0},
      {-1.0, 0.1, 0.5, 2.0, -1.9464536054565444, 1.9910054692434995, 7.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ql);
    PairFixture f;
    f.b.time_step = 0.1;
    f.b.courant_number = 0.5;
    PairFixture::set(f.left, 0.0, c.hl, c.ql, 5.0);
    PairFixture::set(f.right, 0.0, c.hr, c.qr, 7.0);
    f.border->compute_border_riemann_flux(0);
    EXPECT_TRUE(test::close(f.value(3), c.qn, 1e-13, 1e-13));
    EXPECT_TRUE(test::close(f.value(2), c.depth, 1e-13, 1e-13));
    EXPECT_TRUE(test::close(f.border->coefficients()(1), c.depth, 1e-13, 1e-13));
    EXPECT_EQ(f.value(4), c.qy);
  }
}

// ---- fluxes ------------------------------------------------------------------------------------

TEST(BorderFluxes, FluxCodesWriteTheirPositions) {
  PairFixture f;
  f.left->coefficients()(2) = 3.5;
  f.right->coefficients()(2) = 1.5;
  f.b.dy = 2.0;  // border length 2
  auto prepare = [&] {
    // Both cells wet: a dry one takes no diffusion (below).
    PairFixture::set(f.left, 0.0, 1.0, 0.0, 0.0);
    PairFixture::set(f.right, 0.0, 1.0, 0.0, 0.0);
    for (int32_t k = 1; k <= 8; ++k) f.border->flux_values()(k) = -1.0;
    f.border->state(1).value = 1.0;  // bed
    f.border->state(2).value = 2.0;  // depth
    f.border->state(3).value = 3.0;  // normal discharge
    f.border->state(4).value = 4.0;  // tangential
    f.border->state(5).value = 8.0;
    f.border->coefficients()(1) = 0.5;
    f.border->coefficients()(2) = 0.25;
    f.border->derivative_values()(5) = 2.0;
    f.border->derivative_values()(6) = 4.0;
  };
  const double l = 2.0;
  const double f2 = 9.0 / 0.5 * l, f3 = 12.0 / 0.5 * l;
  const double x = -1.0;  // untouched
  struct Case {
    int32_t code;
    std::array<double, 7> flux;
  };
  const std::vector<Case> cases = {
      {4, {3.0 * l, f2, f3, 2.0 * l, 4.0 * l, 1.0 * l, x}},
      {13, {3.0 * l, f2, f3, 2.0 * l, 4.0 * l, 1.0 * l, x}},
      {5, {3.0 * l, x, x, x, x, x, x}},
      {6, {x, f2, f3, 2.0 * l, 4.0 * l, 1.0 * l, x}},
      {8, {3.0 * l, f2, f3, 2.0 * l, 4.0 * l, 1.0 * l, 36.0 * l}},
      {9, {x, f2, f3, 2.0 * l, 4.0 * l, 1.0 * l, 36.0 * l}},
      {10, {3.0 * l, f2, f3, (4.0 - 6.25) * l, (4.0 - 0.25) * l, x, x}},
      {11, {x, f2, f3, (4.0 - 6.25) * l, (4.0 - 0.25) * l, x, x}},
      {44, {3.0 * l, 9.0 * l, 12.0 * l, 2.0 * l, 1.0 * l, x, x}},
      {64, {x, 9.0 * l, 12.0 * l, 2.0 * l, 1.0 * l, x, x}},
      {103,
       {3.0 * l, 4.0 * 9.0 / 0.5 * l, 4.0 * 12.0 / 0.5 * l, (4.0 - 6.25) * l, (4.0 - 0.25) * l, x,
        x}},
      {113,
       {x, 4.0 * 9.0 / 0.5 * l, 4.0 * 12.0 / 0.5 * l, (4.0 - 6.25) * l, (4.0 - 0.25) * l, x, x}},
      {120, {3.0 / 0.5 * 8.0 * l, -0.25 * 2.0 * l, x, x, x, x, x}},
      {121, {3.0 / 0.5 * 8.0 * l, -0.5 * 0.25 * 4.0 * l, x, x, x, x, x}},
      {7, {x, x, x, x, x, x, x}},
      {12, {x, x, x, x, x, x, x}},
      {50, {x, x, x, x, x, x, x}},
  };
  for (const Case& c : cases) {
    prepare();
    f.border->reconstruct_border_by_code(c.code);
    for (int32_t k = 1; k <= 7; ++k)
      EXPECT_TRUE(test::close(f.flux(k), c.flux[static_cast<size_t>(k - 1)], 1e-13, 0.0))
          << "code " << c.code << " flux " << k;
  }
  // A side with a dry cell on it (either one, by its estimation) takes no diffusion; the
  // quantity the flow carries is the same.
  for (const bool left_dry : {true, false})
    for (const int32_t code : {120, 121}) {
      prepare();
      (left_dry ? f.left : f.right)->values().estimation(2) = 0.0;
      f.border->reconstruct_border_by_code(code);
      EXPECT_EQ(f.flux(1), 3.0 / 0.5 * 8.0 * l) << code << " " << left_dry;
      EXPECT_EQ(f.flux(2), 0.0) << code << " " << left_dry;
    }
  // The scalar flux is B(5) B(qn) / length, and 0 on a border of no length.
  prepare();
  f.border->compute_border_scalar_flux();
  EXPECT_EQ(f.flux(1), 8.0 * 3.0 / l);
  f.b.dy = 0.0;
  f.border->compute_border_scalar_flux();
  EXPECT_EQ(f.flux(1), 0.0);
}

TEST(BorderFluxes, DiffusiveWaveBordersLeaveTheAdvection) {
  PairFixture f(21);
  f.border->flux_values()(2) = -1.0;
  f.border->flux_values()(3) = -1.0;
  f.border->state(2).value = 2.0;
  f.border->state(1).value = 1.0;
  f.border->state(3).value = 3.0;
  f.border->reconstruct_border_by_code(4);
  EXPECT_EQ(f.flux(1), 3.0);
  EXPECT_EQ(f.flux(2), -1.0);
  EXPECT_EQ(f.flux(3), -1.0);
  EXPECT_EQ(f.flux(4), 2.0);
  EXPECT_EQ(f.flux(5), 4.0);
  EXPECT_EQ(f.flux(6), 1.0);
}

// ---- boundary variants -------------------------------------------------------------------------

// An outer border on the right (outgoing) or left (incoming) side of its computed cell.
struct OuterFixture : PairFixture {
  OuterFixture(uint8_t kind, bool outgoing) : PairFixture(6) {
    border->type_of_bc = kind;
    border->allocate_border_bc_values();
    // The computed cell is the first one; the border is its right or its left side.
    left->set_side_border(outgoing ? cell_side_right : cell_side_left, border);
    set(left, 1.0, 2.0, 0.0, 0.5);
  }
};

TEST(BorderVariants, OuterBordersByKindAndSide) {
  struct Case {
    uint8_t kind;
    bool outgoing;
    double qn;  // cell discharge
    std::array<double, 4> bc;
    double depth, discharge, c1;
  };
  const double froude_depth = std::pow(3.0 / 2.0 / 2.0, 2) / g;
  const std::vector<Case> cases = {
      {1, true, 1.0, {0.7, 0, 0, 0}, 0.7, 1.0, 2.0},     // outflow: imposed depth
      {1, true, -1.0, {0.7, 0, 0, 0}, 2.0, 0.0, 1.0},    // inflow: closed
      {1, false, 1.0, {0.7, 0, 0, 0}, 2.0, 0.0, 1.0},    // inflow on the incoming side
      {1, false, -1.0, {0.7, 0, 0, 0}, 0.7, -1.0, 2.0},  // outflow on the incoming side
      {2, true, 1.0, {2.5, 0, 0, 0}, 1.5, 1.0, 2.0},
      {2, false, 1.0, {2.5, 0, 0, 0}, 2.0, 0.0, 1.0},
      {3, true, 1.0, {0, -0.3, 0.2, 0}, 2.0, -0.3, 2.0},
      {4, true, 3.0, {2.0, 0, 0, 0}, froude_depth, 3.0, 2.0},
      {4, true, -3.0, {2.0, 0, 0, 0}, 2.0, 0.0, 1.0},
      {5, true, 1.0, {0, 0, 0, 0}, 2.0, 1.0, 2.0},
      {12, true, 2.0, {5.0, 0, 0, 0}, 5.0 - 2.0 / g - 1.0, 2.0, 3.25},
      {12, false, 2.0, {5.0, 0, 0, 0}, 5.0 - 2.0 / g - 1.0, 2.0, 3.25},
      {12, true, 2.0, {0.5, 0, 0, 0}, 0.0, 2.0, 3.25},
      {61, true, 1.0, {0.4, 0.6, 0.7, 0}, 2.0, 0.6, 0.4},
      {62, false, 1.0, {0.4, 0.6, 0.7, 0}, 2.0, 0.6, 0.4},
      {63, true, 1.0, {0.0, 0.6, 0.7, 0}, 2.0, 0.6, 1.0},
      {99, true, 1.0, {0, 0, 0, 0}, 2.0, 0.0, 2.0},
      {9, true, 1.0, {0, 0, 0, 0}, 2.0, 1.0, 3.25},  // not handled: the inner values
  };
  for (const Case& c : cases) {
    OuterFixture f(c.kind, c.outgoing);
    f.left->values().estimation(3) = c.qn;
    for (int32_t k = 1; k <= 4; ++k) f.border->bc_values()(k) = c.bc[static_cast<size_t>(k - 1)];
    f.border->list_position = 1;
    if (c.outgoing) f.left->right_border()->list_position = 1;
    f.border->coefficients()(1) = 3.25;
    f.border->compute_border_flux_by_code(4, 1);
    EXPECT_EQ(f.border->splitting_index(), 255);
    EXPECT_TRUE(test::close(f.value(2), c.depth, 1e-14, 0.0)) << int(c.kind) << " " << c.outgoing;
    EXPECT_TRUE(test::close(f.value(3), c.discharge, 1e-14, 0.0))
        << int(c.kind) << " " << c.outgoing;
    EXPECT_TRUE(test::close(f.border->coefficients()(1), c.c1, 1e-14, 0.0)) << int(c.kind);
    if (c.kind == 3 || (c.kind >= 61 && c.kind <= 63)) {
      EXPECT_EQ(f.value(4), c.bc[2]) << int(c.kind);  // the imposed tangential discharge
    }
  }
}

// A part of a cell's multiple side, with a number and a list place of its own (a merged cut
// cell's side holds the parts of the small cells' sides it took over): on the right side its
// outflow is an outflow. Before, only the side's own number (its linked border's) was taken
// for that side, the part's outflow counted as an inflow and the part was closed: the
// condition let nothing out there.
TEST(BorderVariants, OuterBorderInAMultipleSideTakesThatSide) {
  struct Case {
    uint8_t kind;
    bool outgoing;
    double qn, bc, depth, discharge;
  };
  const double froude_depth = std::pow(3.0 / 2.0 / 2.0, 2) / g;
  const std::vector<Case> cases = {
      {1, true, 1.0, 0.7, 0.7, 1.0},   {1, true, -1.0, 0.7, 2.0, 0.0},
      {1, false, 1.0, 0.7, 2.0, 0.0},  {1, false, -1.0, 0.7, 0.7, -1.0},
      {2, true, 1.0, 2.5, 1.5, 1.0},   {4, true, 3.0, 2.0, froude_depth, 3.0},
      {4, false, 3.0, 2.0, 2.0, 0.0},
  };
  for (const Case& c : cases) {
    OuterFixture f(c.kind, c.outgoing);
    auto* m = static_cast<MULTIPLE_BORDER_2D_FV*>(create_block_border(f.b, 8, 2));
    ASSERT_NE(m, nullptr);
    add_border_to_multiple_border(*m, *f.border);
    f.left->set_side_border(c.outgoing ? cell_side_right : cell_side_left, m);
    f.left->set_side_border(c.outgoing ? cell_side_left : cell_side_right, nullptr);
    ASSERT_NE(border_values(*m).position_number(), border_values(*f.border).position_number());
    f.border->list_position = 1;
    m->list_position = 2;
    f.left->values().estimation(3) = c.qn;
    f.border->bc_values()(1) = c.bc;
    f.border->coefficients()(1) = 3.25;
    f.border->compute_border_flux_by_code(4, 1);
    EXPECT_TRUE(test::close(f.value(2), c.depth, 1e-14, 0.0)) << int(c.kind) << " " << c.outgoing << " " << c.qn;
    EXPECT_TRUE(test::close(f.value(3), c.discharge, 1e-14, 0.0)) << int(c.kind) << " " << c.outgoing << " " << c.qn;
  }
}

TEST(BorderVariants, OuterLevelOnADryCellAndTransportKinds) {
  OuterFixture dry(2, true);
  PairFixture::set(dry.left, 1.0, 0.0, 0.5, 0.0);
  dry.border->bc_values()(1) = 1.0;
  dry.border->compute_border_flux_by_code(4, 1);
  EXPECT_EQ(dry.value(3), 0.0);
  EXPECT_EQ(dry.border->coefficients()(1), 1.0);
  // An imposed Froude number on a dry cell: closed, its depth stays the cell's (no number
  // before: the velocity 0 / 0 made the depth and every flux of the side no number).
  OuterFixture froude(4, true);
  PairFixture::set(froude.left, 1.0, 0.0, 0.0, 0.0);
  froude.border->list_position = 1;
  froude.left->right_border()->list_position = 1;
  froude.border->bc_values()(1) = 2.0;
  froude.border->compute_border_flux_by_code(4, 1);
  EXPECT_EQ(froude.value(2), 0.0);
  EXPECT_EQ(froude.value(3), 0.0);
  EXPECT_EQ(froude.border->coefficients()(1), 1.0);
  for (uint8_t kind : {7, 71}) {
    OuterFixture t(kind, true);
    t.left->values().estimation(5) = 9.0;
    t.left->coefficients()(4) = 0.3;
    t.border->bc_values()(4) = 0.5;
    t.border->compute_border_flux_by_code(4, 1);
    EXPECT_EQ(t.value(5), kind == 7 ? 0.5 : 1.0) << int(kind);
    EXPECT_EQ(t.border->coefficients()(2), 0.3);
    t.border->state(5).value = 0.0;
    t.border->compute_border_flux_by_code(120, 1);
    EXPECT_EQ(t.value(5), kind == 7 ? 0.5 : 1.0) << int(kind);
  }
  OuterFixture wall(99, true);
  wall.left->values().estimation(5) = 9.0;
  wall.border->choose_border_scalar_state();
  EXPECT_EQ(wall.value(5), 9.0);
}

// The transported quantity of code 120 on an outer side of a kind that imposes none: the
// water that leaves carries the cell's value, the water that enters carries none, whatever the
// side held before (it kept the first step's value, so an outlet let no tracer out).
TEST(BorderVariants, OuterKindsWithoutConcentrationTakeTheUpwindValue) {
  struct Case {
    uint8_t kind;
    bool outgoing;
    double qn;  // border discharge
    double expected;
  };
  const std::vector<Case> cases = {
      {1, true, 1.0, 9.0},   {1, true, -1.0, 0.0},  {1, false, 1.0, 0.0}, {1, false, -1.0, 9.0},
      {2, true, 1.0, 9.0},   {3, false, 0.5, 0.0},  {3, true, 0.5, 9.0},  {3, false, -0.5, 9.0},
      {4, true, 2.0, 9.0},   {12, false, 1.0, 0.0}, {61, true, 1.0, 9.0}, {1, true, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    OuterFixture f(c.kind, c.outgoing);
    f.border->list_position = 1;
    if (c.outgoing) f.left->right_border()->list_position = 1;
    f.left->values().estimation(5) = 9.0;
    f.left->coefficients()(4) = 0.3;
    f.border->normal_state()->value = c.qn;
    f.border->state(5).value = 4.0;
    f.border->coefficients()(2) = 0.7;
    f.border->choose_border_concentration_state();
    EXPECT_EQ(f.value(5), c.expected) << int(c.kind) << " " << c.outgoing << " " << c.qn;
    // The diffusivity of the side stays as it was.
    EXPECT_EQ(f.border->coefficients()(2), 0.7) << int(c.kind);
  }
}

TEST(BorderVariants, FreeBorders) {
  struct Case {
    int8_t inner;
    double ql, qr;
    uint8_t s;
  };
  for (const Case& c : std::vector<Case>{{1, 1.0, -5.0, 1},
                                         {1, -1.0, 5.0, 2},
                                         {1, 0.0, 5.0, 3},
                                         {2, 5.0, -1.0, 2},
                                         {2, -5.0, 1.0, 1},
                                         {2, 5.0, 0.0, 3},
                                         {0, 2.0, -2.0, 3},
                                         {0, 2.0, -1.0, 1},
                                         {0, 1.0, -2.0, 2}}) {
    PairFixture f(3);
    f.border->inner_node = c.inner;
    PairFixture::set(f.left, 1.0, 2.0, c.ql, 0.0);
    PairFixture::set(f.right, 3.0, 4.0, c.qr, 0.0);
    f.border->state(3).value = -9.0;
    f.border->coefficients()(1) = -9.0;
    f.border->compute_border_flux_by_code(4, 1);
    f.border->reconstruct_border_by_code(4);
    EXPECT_EQ(f.border->splitting_index(), c.s) << int(c.inner) << " " << c.ql << " " << c.qr;
    const double depth = c.s == 1 ? 4.0 : (c.s == 2 ? 2.0 : 3.0);
    EXPECT_EQ(f.value(2), depth);
    EXPECT_EQ(f.value(1), depth - 1.0);
    EXPECT_EQ(f.value(3), -9.0);  // discharges and velocity depth untouched
    EXPECT_EQ(f.border->coefficients()(1), -9.0);
    // Fluxes: no mass, no advection, the pressure of the chosen depth.
    EXPECT_EQ(f.flux(1), 0.0);
    EXPECT_EQ(f.flux(2), 0.0);
    EXPECT_EQ(f.flux(5), depth * depth);
    // Code 40 by the sign of the inner discharge.
    f.border->compute_border_flux_by_code(40, 1);
    EXPECT_EQ(f.value(2), depth);
  }
}

TEST(BorderVariants, ImperviousBordersCarryNoMass) {
  PairFixture f(4);
  PairFixture::set(f.left, 1.0, 2.0, 3.0, 4.0);
  PairFixture::set(f.right, 5.0, 6.0, 7.0, 8.0);
  f.left->values().estimation(5) = 0.5;
  f.left->coefficients()(4) = 0.1;
  f.border->compute_border_flux_by_code(4, 4);
  f.border->reconstruct_border_by_code(4);
  EXPECT_EQ(f.border->splitting_index(), 255);
  EXPECT_EQ(f.value(2), 2.0);
  EXPECT_EQ(f.value(4), 4.0);
  EXPECT_EQ(f.value(3), 0.0);
  EXPECT_EQ(f.border->coefficients()(1), 1.0);
  EXPECT_EQ(f.flux(1), 0.0);
  EXPECT_EQ(f.flux(2), 0.0);
  EXPECT_EQ(f.flux(3), 0.0);
  EXPECT_EQ(f.flux(5), 4.0);
  f.border->choose_border_concentration_state();
  EXPECT_EQ(f.value(5), 0.5);
  EXPECT_EQ(f.border->coefficients()(2), 0.1);
}

// Records the scheme codes that reach it.
class RecordingBorder : public BORDER_PURE_WATER {
 public:
  void compute_border_flux_by_code(int32_t code, int32_t method) override {
    trace->push_back(name + " choice " + std::to_string(code) + "/" + std::to_string(method));
  }
  void reconstruct_border_by_code(int32_t code) override {
    trace->push_back(name + " flux " + std::to_string(code));
  }
  std::string name;
  std::vector<std::string>* trace = nullptr;
};

TEST(BorderVariants, ComplexBordersForwardToTheirAuxiliaries) {
  PairFixture f(5);
  f.b.border_flux_code = 44;
  std::vector<std::string> trace;
  RecordingBorder one, two;
  one.name = "1";
  two.name = "2";
  one.trace = two.trace = &trace;
  f.border->own_side_links().auxiliary_borders = {&one, &two};
  f.border->compute_border_flux_by_code(4, 4);
  f.border->reconstruct_border_by_code(4);
  f.border->reconstruct_border_by_code(103);
  EXPECT_EQ(f.border->splitting_index(), 255);
  EXPECT_EQ(trace, (std::vector<std::string>{"1 choice 44/4", "2 choice 44/4", "1 flux 5",
                                             "2 flux 5", "1 flux 6", "2 flux 6", "1 flux 5",
                                             "2 flux 5", "1 flux 113", "2 flux 113"}));
}

// ---- outflow limitation ------------------------------------------------------------------------

TEST(BorderLimits, OnlyOutgoingFluxesAreScaled) {
  struct Case {
    int32_t code;
    double f1, v;
    bool limited;
  };
  const std::vector<Case> cases = {
      {4, 2.0, 1.0, true},   {5, -2.0, -1.0, true},  {8, 2.0, -1.0, false},
      {10, 0.0, 1.0, false}, {13, 2.0, 1.0, true},   {41, 2.0, 1.0, false},
      {44, 2.0, 1.0, false}, {120, 2.0, 1.0, false}, {121, 2.0, 1.0, false}};
  for (const Case& c : cases) {
    PairFixture f;
    f.border->state(3).value = c.f1;  // length 1: flux 1 = B(qn)
    f.border->flux_values()(1) = c.f1;
    EXPECT_EQ(f.border->limit_border_outflow_by_code(c.code, 0.25, c.v), c.limited) << c.code;
    EXPECT_EQ(f.flux(1), c.limited ? 0.25 * c.f1 : c.f1) << c.code;
  }
  // Code 103 recomputes flux 1 by the scalar formula.
  PairFixture s;
  s.border->state(3).value = 2.0;
  s.border->state(5).value = 3.0;
  s.border->flux_values()(1) = 2.0;
  EXPECT_TRUE(s.border->limit_border_outflow_by_code(103, 0.5, 1.0));
  EXPECT_EQ(s.flux(1), 3.0 * 1.0 / 1.0);
}

TEST(BorderLimits, ComplexBordersCutTheMassFluxTheCellsRead) {
  // A complex border at the front computes the fluxes of its side borders only: its own mass
  // flux, which the cells beside it read, is cut with its discharge, else the cell behind it
  // takes the whole outflow that the limited cell no longer gives.
  struct Case {
    double f1, v;
    bool limited;
  };
  const std::vector<Case> cases = {{2.0, 1.0, true}, {-2.0, -1.0, true}, {2.0, -1.0, false}};
  for (const Case& c : cases) {
    PairFixture f(5);
    ASSERT_NE(dynamic_cast<BORDER_COMPLEX_BC_PURE_WATER*>(f.border), nullptr);
    f.border->state(3).value = c.f1;
    f.border->flux_values()(1) = c.f1;
    EXPECT_EQ(f.border->limit_border_outflow_by_code(5, 0.25, c.v), c.limited) << c.f1;
    EXPECT_EQ(f.flux(1), c.limited ? 0.25 * c.f1 : c.f1) << c.f1;
    EXPECT_EQ(double(f.border->state(3).value), c.limited ? 0.25 * c.f1 : c.f1) << c.f1;
  }
}

TEST(BorderLimits, OuterBordersScaleByTheirDischargeAndAnswerFalse) {
  OuterFixture f(4, true);
  f.border->state(3).value = 2.0;
  f.border->coefficients()(1) = 1.0;
  f.border->bc_values()(1) = 1.0;
  f.border->state(2).value = 4.0 / g;  // (2 / 1 / 1)^2 / g
  f.border->flux_values()(1) = -5.0;     // the test reads the discharge, not the flux
  EXPECT_FALSE(f.border->limit_border_outflow_by_code(4, 0.5, 1.0));
  EXPECT_EQ(f.value(3), 1.0);
  EXPECT_EQ(f.flux(1), 1.0);
  EXPECT_TRUE(test::close(f.value(2), 1.0 / g, 1e-15, 0.0));  // a quarter of the depth
  EXPECT_FALSE(f.border->limit_border_outflow_by_code(4, 0.5, -1.0));
  EXPECT_EQ(f.value(3), 1.0);
}

// ---- the variants' operations under their own names -------------------------------------------

// A border of a type code between two cells holding the same values in every fixture.
struct NamedFixture : PairFixture {
  NamedFixture(int32_t type_code, uint8_t kind) : PairFixture(type_code) {
    border->type_of_bc = kind;
    border->allocate_border_bc_values();
    for (int32_t i = 1; i <= border->bc_values().size(); ++i) border->bc_values()(i) = 0.5 * i;
    set(left, 1.0, 2.0, 0.5, -0.25);
    set(right, 1.25, 1.5, 0.75, 0.5);
    for (NODE_2D_PURE_WATER* c : {left, right}) {
      c->values().estimation(5) = c == left ? 0.3 : 0.6;
      c->values().estimation(6) = 0.1;
      for (int32_t i = 1; i <= c->coefficients().size(); ++i) c->coefficients()(i) = 0.2 * i;
    }
    for (int32_t k = 1; k <= 6; ++k) border->state(k).value = 0.4 + 0.1 * k;
    for (int32_t i = 1; i <= border->coefficients().size(); ++i)
      border->coefficients()(i) = 0.7 * i;
    for (int32_t i = 1; i <= border->derivative_values().size(); ++i)
      border->derivative_values()(i) = 0.05 * i;
    for (int32_t i = 1; i <= 8; ++i) border->flux_values()(i) = -0.3 * i;
    border->splitting_index() = 1;
  }
  std::vector<double> snapshot(double result) const {
    std::vector<double> out{result, double(border->splitting_index()),
                            double(border->list_position)};
    for (int32_t k = 1; k <= 6; ++k) out.push_back(value(k));
    for (int32_t i = 1; i <= 8; ++i) out.push_back(flux(i));
    for (int32_t i = 1; i <= border->coefficients().size(); ++i)
      out.push_back(border->coefficients()(i));
    return out;
  }
};

TEST(BorderVariants, OperationsUnderTheirOwnNamesGiveTheTablePlaces) {
  using OP = std::function<double(BORDER_PURE_WATER&)>;
  struct Case {
    const char* name;
    int32_t type_code;
    uint8_t kind;  // type of bc
    OP own;        // the operation under its own name
    OP table;      // the place of the border's operation table
  };
  auto free = [](BORDER_PURE_WATER& e) -> BORDER_FREE_BC_PURE_WATER& {
    return dynamic_cast<BORDER_FREE_BC_PURE_WATER&>(e);
  };
  auto wall = [](BORDER_PURE_WATER& e) -> BORDER_IMPERVIOUS_INNER_BC_PURE_WATER& {
    return dynamic_cast<BORDER_IMPERVIOUS_INNER_BC_PURE_WATER&>(e);
  };
  auto complex = [](BORDER_PURE_WATER& e) -> BORDER_COMPLEX_BC_PURE_WATER& {
    return dynamic_cast<BORDER_COMPLEX_BC_PURE_WATER&>(e);
  };
  auto outer = [](BORDER_PURE_WATER& e) -> BORDER_OUTER_BC_PURE_WATER& {
    return dynamic_cast<BORDER_OUTER_BC_PURE_WATER&>(e);
  };
  auto wave = [](BORDER_PURE_WATER& e) -> BORDER_DIFFUSIVE_WAVE& {
    return dynamic_cast<BORDER_DIFFUSIVE_WAVE&>(e);
  };
  const std::vector<Case> cases = {
      {"set_free_border_upwind_states", 3, 0,
       [&](auto& e) {
         free(e).set_free_border_upwind_states();
         return 0.0;
       },
       [](auto& e) {
         e.compute_border_upwind_states(4);
         return 0.0;
       }},
      {"compute_free_border_flux_components", 3, 0,
       [&](auto& e) {
         free(e).compute_free_border_flux_components();
         return 0.0;
       },
       [](auto& e) {
         e.compute_border_flux_components();
         return 0.0;
       }},
      {"compute_free_border_flux_components_alt", 3, 0,
       [&](auto& e) {
         free(e).compute_free_border_flux_components_alt();
         return 0.0;
       },
       [](auto& e) {
         e.compute_border_flux_components_alt();
         return 0.0;
       }},
      {"compute_free_border_diffusion_flux", 3, 0,
       [&](auto& e) {
         free(e).compute_free_border_diffusion_flux();
         return 0.0;
       },
       [](auto& e) {
         e.compute_border_convection_diffusion_flux();
         return 0.0;
       }},
      {"compute_free_border_diffusion_flux_h", 3, 0,
       [&](auto& e) {
         free(e).compute_free_border_diffusion_flux_h();
         return 0.0;
       },
       [](auto& e) {
         e.compute_border_convection_diffusion_flux_h();
         return 0.0;
       }},
      {"set_no_flow_direction_impervious", 4, 0,
       [&](auto& e) {
         wall(e).set_no_flow_direction_impervious();
         return 0.0;
       },
       [](auto& e) {
         e.classify_border_flow_direction();
         return 0.0;
       }},
      {"set_impervious_border_states", 4, 0,
       [&](auto& e) {
         wall(e).set_impervious_border_states();
         return 0.0;
       },
       [](auto& e) {
         e.compute_border_upwind_states(4);
         return 0.0;
       }},
      {"set_impervious_border_states (larger discharge)", 4, 0,
       [&](auto& e) {
         wall(e).set_impervious_border_states();
         return 0.0;
       },
       [](auto& e) {
         e.compute_border_states_by_larger_discharge();
         return 0.0;
       }},
      {"copy_impervious_concentration_state", 4, 0,
       [&](auto& e) {
         wall(e).copy_impervious_concentration_state();
         return 0.0;
       },
       [](auto& e) {
         e.choose_border_concentration_state();
         return 0.0;
       }},
      {"copy_impervious_scalar_state", 4, 0,
       [&](auto& e) {
         wall(e).copy_impervious_scalar_state();
         return 0.0;
       },
       [](auto& e) {
         e.choose_border_scalar_state();
         return 0.0;
       }},
      {"set_no_flow_direction_complex_bc", 5, 0,
       [&](auto& e) {
         complex(e).set_no_flow_direction_complex_bc();
         return 0.0;
       },
       [](auto& e) {
         e.classify_border_flow_direction();
         return 0.0;
       }},
      {"set_no_flow_direction_outer_bc", 6, 0,
       [&](auto& e) {
         outer(e).set_no_flow_direction_outer_bc();
         return 0.0;
       },
       [](auto& e) {
         e.classify_border_flow_direction();
         return 0.0;
       }},
      {"set_outer_border_concentration_state", 6, 71,
       [&](auto& e) {
         outer(e).set_outer_border_concentration_state();
         return 0.0;
       },
       [](auto& e) {
         e.choose_border_concentration_state();
         return 0.0;
       }},
      {"copy_outer_border_scalar_state", 6, 99,
       [&](auto& e) {
         outer(e).copy_outer_border_scalar_state();
         return 0.0;
       },
       [](auto& e) {
         e.choose_border_scalar_state();
         return 0.0;
       }},
      {"limit_outer_border_mass_outflow", 6, 4,
       [&](auto& e) { return double(outer(e).limit_outer_border_mass_outflow(0.5, 1.0)); },
       [](auto& e) { return double(e.limit_border_mass_outflow(0.5, 1.0)); }},
      {"limit_outer_border_scalar_outflow", 6, 4,
       [&](auto& e) { return double(outer(e).limit_outer_border_scalar_outflow(0.5, 1.0)); },
       [](auto& e) { return double(e.limit_border_scalar_outflow(0.5, 1.0)); }},
      {"compute_diffusive_wave_flux_components", 21, 0,
       [&](auto& e) {
         wave(e).compute_diffusive_wave_flux_components();
         return 0.0;
       },
       [](auto& e) {
         e.compute_border_flux_components();
         return 0.0;
       }},
      {"set_border_computed_position", 1, 0,
       [](auto& e) {
         e.set_border_computed_position(7);
         return 0.0;
       },
       [](auto& e) {
         e.set_border_list_position(7);
         return 0.0;
       }},
      {"set_complex_border_computed_position", 5, 0,
       [&](auto& e) {
         complex(e).set_complex_border_computed_position(7);
         return 0.0;
       },
       [](auto& e) {
         e.set_border_list_position(7);
         return 0.0;
       }},
  };
  for (const Case& c : cases) {
    NamedFixture own(c.type_code, c.kind);
    NamedFixture table(c.type_code, c.kind);
    const std::vector<double> before = own.snapshot(0.0);
    const std::vector<double> a = own.snapshot(c.own(*own.border));
    const std::vector<double> b = table.snapshot(c.table(*table.border));
    EXPECT_EQ(a, b) << c.name;
    EXPECT_NE(a, before) << c.name;  // each acts on this fixture
  }

  // The complex border's flux operations run the side borders' by their flux codes.
  using COMPLEX_OP = void (BORDER_COMPLEX_BC_PURE_WATER::*)();
  const std::vector<std::pair<COMPLEX_OP, int32_t>> complex_cases = {
      {&BORDER_COMPLEX_BC_PURE_WATER::apply_complex_bc_mass_flux, 5},
      {&BORDER_COMPLEX_BC_PURE_WATER::apply_complex_bc_flux_components, 6},
      {&BORDER_COMPLEX_BC_PURE_WATER::apply_complex_bc_normal_momentum, 11},
      {&BORDER_COMPLEX_BC_PURE_WATER::apply_complex_bc_flux_components_alt, 64},
      {&BORDER_COMPLEX_BC_PURE_WATER::apply_complex_bc_pressure_flux, 113},
      {&BORDER_COMPLEX_BC_PURE_WATER::apply_complex_bc_turbulent_flux, 114},
      {&BORDER_COMPLEX_BC_PURE_WATER::apply_complex_bc_component_diffusion, 115},
      {&BORDER_COMPLEX_BC_PURE_WATER::apply_complex_bc_turbulence_advection, 116},
  };
  for (const auto& [op, code] : complex_cases) {
    PairFixture f(5);
    std::vector<std::string> trace;
    RecordingBorder one, two;
    one.name = "1";
    two.name = "2";
    one.trace = two.trace = &trace;
    f.border->own_side_links().auxiliary_borders = {&one, &two};
    (complex(*f.border).*op)();
    const std::string flux = " flux " + std::to_string(code);
    EXPECT_EQ(trace, (std::vector<std::string>{"1" + flux, "2" + flux})) << code;
  }
}

}  // namespace
}  // namespace nolt
