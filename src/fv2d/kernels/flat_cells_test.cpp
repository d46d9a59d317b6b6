#include "fv2d/block/mesh_2d_fv.hpp"
#include "fv2d/kernels/flat_cells.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fv2d/kernels/kernels_test_support.hpp"
#include "fv2d/kernels/step_dispatch.hpp"
#include "fv2d/kernels/step_kernels.hpp"
#include "fv2d/kernels/step_plan.hpp"

namespace nolt {
namespace {

// A meshed wet-and-dry block (simulation type 20) with a dam-break state over a sloping bed:
// the left half deep and running at qx = left_discharge, the right half at right_depth (0:
// dry), Manning roughness 0.03, every cell and border listed; the borders' states and fluxes
// computed with flux code `flux_code`. With thin_depth the last deep column is a thin layer.
struct FlatFixture {
  FlatFixture(const std::string& name, double right_depth, double left_discharge,
              int32_t friction_law, int32_t flux_code, double max_froude, double mass_source,
              double thin_depth) {
    const std::vector<std::string> rows{"..........", ".11111111.", ".11111111.", ".11111111.",
                                        ".........."};
    mesh_kernel_block(b, name, rows, 20);
    b.time_step = 0.02;
    b.friction_law = static_cast<int8_t>(friction_law);
    b.max_froude = max_froude;
    b.rk_coefficients.allocate(3);
    b.rk_coefficients(1) = 0.5;
    list_whole_block(b);
    for (int32_t k = 1; k <= b.block_nodes.size(); ++k) {
      NODE_2D_PURE_WATER& c = *b.block_nodes(k);
      c.values().previous(unknown_bed) = 0.01 * c.i + 0.005 * c.j;
      c.values().previous(unknown_depth) = c.i < 5 ? 1.0 - 0.05 * c.j : right_depth;
      c.values().previous(unknown_qx) = c.i < 5 ? left_discharge : 0.0;
      c.values().previous(unknown_qy) = c.i < 5 ? 0.1 * left_discharge * c.j : 0.0;
      c.coefficients()(1) = 0.03;
      // A thin layer running into the dry half loses more than it holds in a long step.
      if (thin_depth > 0.0 && c.i == 4) {
        b.time_step = 0.1;
        c.values().previous(unknown_depth) = thin_depth;
        c.values().previous(unknown_qx) = 0.5;
      }
    }
    b.initialise_firststep();
    for (int32_t k = 1; k <= b.block_nodes.size(); ++k) {
      NODE_2D_PURE_WATER& c = *b.block_nodes(k);
      c.source()(1) = (c.j == 2 && c.i % 2 == 0) ? mass_source : 0.0;
      c.source()(4) = c.j == 3 ? -0.5 * mass_source : 0.0;
    }
    STEP_FAULT fault;
    const STEP_VIEW v = make_step_view(b, 1, fault);
    run_border_first_passes(v, v.border_count, b.border_flux_code, b.choice_method, false,
                            flux_code);
    fault.rethrow();
  }
  KERNEL_BLOCK b;
};

// The bits of every cell's unknowns, rates and sources, in cell-number order.
std::vector<uint64_t> cell_bits(const MESH_2D_FV& block) {
  std::vector<uint64_t> bits;
  for (int32_t k = 1; k <= block.block_nodes.size(); ++k) {
    const NODE_2D_PURE_WATER& c = *block.block_nodes(k);
    for (int32_t k = 1; k <= c.values().count(); ++k)
      for (int32_t slot = 1; slot <= 3; ++slot)
        bits.push_back(std::bit_cast<uint64_t>(c.values()(slot, k)));
    for (const VALUE_RUN& r : {c.rhs(), c.source(), c.coefficients()})
      for (double x : r) bits.push_back(std::bit_cast<uint64_t>(x));
  }
  return bits;
}

int32_t slot_of(const BORDER_FV_2D* b) { return border_values(*b).storage_slot; }

TEST(FlatCells, NodeWorkEqualsTheCellOperationsToTheBit) {
  // Each case runs one pass's work on every cell of a block, once through the cell operations
  // and once on the storage runs, from the same fluxes; the runs must agree bit for bit. The
  // fixtures hold dry cells (depth 0 and resets), Froude limits that scale, mass sources and
  // infiltration losses, and depths that turn negative.
  struct Case {
    const char* name;
    int32_t friction;  // friction code
    int32_t residual;  // residual, update and accumulation code
    int32_t flux_code;
    int32_t froude_level;  // 0: none
    bool accumulate;
    bool final_pass;  // the Froude limit of the next values and the level copy
    int32_t law = 3;
    double right_depth = 0.1;
    double left_discharge = 0.5;
    double max_froude = 1e6;
    double mass_source = 0.0;
    double thin_depth = 0.0;
  };
  const std::vector<Case> cases{
      {"predictor", 1, 2, 5, 0, false, false},
      {"predictor thin", 1, 2, 5, 0, false, false, 3, 0.0, 0.0, 1e6, 0.0, 1e-3},
      {"predictor colebrook", 1, 2, 5, 0, false, false, 4, 0.1, 0.8},
      {"predictor sources", 1, 2, 5, 0, false, false, 3, 0.0, 0.8, 1e6, 0.4},
      {"corrector", 0, 3, 6, level_estimation, true, false, 3, 0.0, 0.8, 0.3, 0.4},
      {"corrector thin", 0, 3, 6, level_estimation, true, true, 3, 0.0, 0.0, 1e6, 0.0, 1e-3},
      {"corrector wet", 0, 3, 6, level_estimation, true, true, 3, 0.1, 0.5, 1e6, 0.2},
      {"source cells", 0, 5, 6, 0, true, true, 3, 0.0, 0.8, 1e6, 0.4},
      {"pure water", 1, 1, 4, level_estimation, true, true, 3, 0.0, 0.8, 0.3, 0.4},
      {"pure water law 7", 1, 1, 4, level_estimation, true, true, 7, 0.1, 0.8, 1e6, 0.0},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    auto fixture = [&](const char* side) {
      return std::make_unique<FlatFixture>(std::string(t.name) + side, t.right_depth,
                                           t.left_discharge, t.law, t.flux_code, t.max_froude,
                                           t.mass_source, t.thin_depth);
    };
    auto objects = fixture(" objects");
    auto flat = fixture(" flat");
    ASSERT_EQ(cell_bits(objects->b), cell_bits(flat->b));
    const std::optional<FLAT_NODE_CODES> codes = flat_node_codes(t.friction, t.law, t.residual);
    ASSERT_TRUE(codes.has_value());
    const std::optional<FLAT_CELL_ARRAYS> arrays = flat_cell_arrays(flat->b);
    ASSERT_TRUE(arrays.has_value());
    int32_t negative = 0;
    for (int32_t k = 1; k <= objects->b.block_nodes.size(); ++k) {
      NODE_2D_PURE_WATER& c = *objects->b.block_nodes(k);
      c.compute_node_friction_pure_water(t.friction);
      c.compute_node_residual_pure_water(t.residual);
      c.update_node_unknowns_pure_water(t.residual);
      const bool object_negative = c.is_new_value_negative(unknown_depth);
      if (t.froude_level != 0) c.limit_node_froude_number(t.froude_level);
      if (t.accumulate) c.accumulate_rk_stage_by_code(t.residual);
      if (t.final_pass) {
        c.limit_node_froude_number(level_next);
        c.copy_node_levels_by_mode(objects->b.node_residual_code);
      }

      const NODE_2D_PURE_WATER& f = *flat->b.block_nodes(k);
      const int32_t s = f.storage_slot;
      const int32_t sides[4] = {slot_of(f.left_border()), slot_of(f.right_border()),
                                slot_of(f.down_border()), slot_of(f.up_border())};
      flat_node_rates_and_update(*arrays, *codes, s, sides);
      EXPECT_EQ(flat_new_depth_negative(*arrays, s), object_negative) << k;
      negative += object_negative;
      if (t.froude_level != 0) flat_limit_froude(*arrays, s, t.froude_level);
      if (t.accumulate) flat_accumulate_flow(*arrays, s, f.stage_weight());
      if (t.final_pass) {
        flat_limit_froude(*arrays, s, level_next);
        ASSERT_TRUE(flat_copy_mode(flat->b.node_residual_code));
        flat_copy_levels(*arrays, s);
      }
    }
    EXPECT_EQ(cell_bits(objects->b), cell_bits(flat->b));
    if (std::string(t.name) == "predictor thin") {
      EXPECT_GT(negative, 0);
    }
  }
}

// The quick bound of the Froude limit only spares the exact test where that test would not
// scale: the discharges come out as the exact test alone leaves them, for Froude numbers a
// hair below, at and above the limit, in every direction, on thin and deep water, and for
// limits of 0, below 0, NaN, tiny and infinite.
TEST(FlatCells, FroudeBoundLeavesTheExactLimitsChoice) {
  using flat_cell_detail::froude_scale;
  constexpr double g = pure_water_gravity;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  int32_t cases = 0;
  int32_t scaled = 0;
  auto check = [&](double h, double qx, double qy, double max_froude) {
    double fx = qx;
    double fy = qy;
    flat_scale_to_froude(h, fx, fy, max_froude);
    double ex = qx;
    double ey = qy;
    const flat_cell_detail::FROUDE_SCALE e = froude_scale(h, qx, qy, max_froude);
    if (e.scale) {
      ex *= e.factor;
      ey *= e.factor;
      ++scaled;
    }
    ++cases;
    EXPECT_EQ(std::bit_cast<uint64_t>(fx), std::bit_cast<uint64_t>(ex))
        << h << " " << qx << " " << qy << " " << max_froude;
    EXPECT_EQ(std::bit_cast<uint64_t>(fy), std::bit_cast<uint64_t>(ey))
        << h << " " << qx << " " << qy << " " << max_froude;
  };
  for (const double h : {1e-10, 1e-3, 0.7, 1.0, 35.0, 1e4})
    for (const double angle : {0.0, 0.3, 0.785398, 2.0, 3.9})
      for (const double max_froude : {0.3, 1.0, 2.5})
        for (const double off : {-1e-6, -1e-9, -3e-10, -1e-12, 0.0, 1e-12, 1e-9, 1e-6}) {
          // The unit discharge of Froude number max_froude (1 + off) along the angle.
          const double q = max_froude * (1.0 + off) * std::sqrt(g * h) * h;
          check(h, q * std::cos(angle), q * std::sin(angle), max_froude);
          check(h, -q * std::sin(angle), q * std::cos(angle), max_froude);
        }
  for (const double max_froude : {0.0, -1.0, nan, 1e-300, inf})
    for (const double q : {0.0, 1e-8, 0.4, 3.0}) check(0.5, q, -0.5 * q, max_froude);
  check(1.0, inf, 0.0, 1.0);
  check(1.0, 1e200, 1e200, 1.0);
  check(1e200, 1.0, 1.0, 1.0);
  EXPECT_GT(scaled, cases / 4);
  EXPECT_LT(scaled, cases);
}

// The end of a step in two parts (the new values into the previous level while the neighbours
// still read the estimation, then the limits and the level copy) leaves every level of the
// cell with the bits of the end of the step in one, and tells a cell left dry the same: dry
// depths, the threshold itself, signed zeros, discharges beyond the Froude limit, values that
// are no numbers and infinite ones.
TEST(FlatCells, EndOfStepInTwoPartsIsTheEndOfStep) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  constexpr double dry = pure_water_dry_depth;
  struct LEVELS {
    std::array<double, 12> unknowns{};  // next, previous, estimation: bed, depth, qx, qy
    std::array<double, 3> rhs{};
    std::array<double, 6> source{};
    std::array<double, 3> coefficients{};
    std::array<double, 6> fluxes{};
    PURE_WATER_CELL_WORK work() {
      FLAT_CELL_ARRAYS a;
      a.unknown_count = 4;
      a.unknowns = unknowns.data();
      a.level_stride = 4;
      a.rhs = rhs.data();
      a.rhs_width = 3;
      a.source = source.data();
      a.source_width = 6;
      a.coefficients = coefficients.data();
      a.coefficient_width = 3;
      a.fluxes = fluxes.data();
      a.flux_width = 6;
      a.area = 1.0;
      a.time_step = 0.1;
      a.dy = 1.0;
      a.max_froude = 1.5;
      return PURE_WATER_CELL_WORK(a);
    }
  };
  const std::vector<FLAT_LEVEL> values = {
      {0.5, 0.2, -0.1},     {0.5, 40.0, 3.0},          {1e-3, 5.0, -5.0}, {dry, 0.0, 0.0},
      {dry, 1e-12, 0.0},    {0.5 * dry, 0.3, 0.1},     {0.0, 0.0, 0.0},   {-0.0, -0.0, -0.0},
      {-1e-3, 0.2, 0.2},    {0.7, -0.0, 0.0},          {nan, 0.1, 0.1},   {0.7, nan, 0.0},
      {0.7, 0.0, nan},      {inf, 1.0, 1.0},           {0.7, inf, 0.0},   {1e200, 1e200, -1e200},
      {4.9e-324, 0.0, 0.0}, {0.7, 4.9e-324, -4.9e-324}};
  for (const FLAT_LEVEL& n : values) {
    SCOPED_TRACE(std::to_string(n.h) + " " + std::to_string(n.qx) + " " + std::to_string(n.qy));
    LEVELS one;
    one.unknowns = {0.25, 0.0, 0.0, 0.0, 0.25, 0.9, 0.4, -0.3, 0.25, 0.9, 0.4, -0.3};
    LEVELS two = one;
    const PURE_WATER_CELL_WORK w1 = one.work();
    const bool dry_in_one = w1.end_of_step<false>(w1.cell(1), n);
    const PURE_WATER_CELL_WORK w2 = two.work();
    PURE_WATER_CELL_WORK::store_previous(w2.cell(1), n);
    const bool dry_in_two = w2.end_of_step_from_previous(w2.cell(1));
    EXPECT_EQ(dry_in_two, dry_in_one);
    for (size_t k = 0; k < one.unknowns.size(); ++k)
      EXPECT_EQ(std::bit_cast<uint64_t>(two.unknowns[k]), std::bit_cast<uint64_t>(one.unknowns[k]))
          << "unknown " << k;
  }
}

// The slopes of the flat gradient pass are those of compute_limited_slope to the bit: for
// every limiter, with and without tolerance, on cell sizes that are powers of two and others
// (a tiny one among them), for monotone, extreme, flat and nearly flat values.
TEST(FlatCells, LimitedSlopesAreThoseOfTheLimiter) {
  const std::vector<std::array<double, 3>> values = {
      {0.0, 1.0, 2.0},   {2.0, 1.0, 0.0},     {0.0, 1.0, 1.5},    {1.0, 3.0, 2.0},
      {1.0, 1.0, 1.0},   {1.0, 1.0, 1.0 + 1e-110}, {0.3, 0.2999, 0.31}, {-4.0, 2.5, -1.0},
      {1e-3, 0.0, 5e-4}, {0.0, 0.0, 1e-90}};
  int32_t compared = 0;
  for (const int8_t limiter : {1, 2, 3, 4, 5, 6, 7})
    for (const double tolerance : {0.0, 0.5})
      for (const double size : {1.0, 0.25, 3.0, 0.7, 1e-200}) {
        const FLAT_SLOPE_LIMITER limited(limiter, tolerance, size);
        for (const auto& v : values) {
          const double expected =
              compute_limited_slope(limiter, v[0], v[1], v[2], size, size, tolerance);
          const double got = limited(v[0], v[1], v[2]);
          EXPECT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(expected))
              << int(limiter) << " " << tolerance << " " << size << " " << v[0] << " " << v[1]
              << " " << v[2];
          ++compared;
        }
      }
  EXPECT_EQ(compared, 7 * 2 * 5 * 10);
}

// The slope a cell keeps is the smaller of its centred slope and the limited slope, to the
// bit, wherever the limiter's factor is settled by products alone and wherever it is not: means
// of either sign on both sides of half the difference slope and of the limited slope, at and
// beside extrema, steep and nearly flat changes, and a zero, NaN and infinite mean.
TEST(FlatCells, KeptSlopesAreTheSmallerOfMeanAndLimitedSlope) {
  const std::vector<std::array<double, 3>> values = {
      {0.0, 1.0, 2.0},      {2.0, 1.0, 0.0},   {0.0, 1.0, 1.5},   {1.0, 3.0, 2.0},
      {1.0, 1.0, 1.0},      {0.0, 0.1, 2.0},   {0.0, 1.9, 2.0},   {0.3, 0.2999, 0.31},
      {-4.0, 2.5, -1.0},    {1e-3, 0.0, 5e-4}, {0.0, 0.0, 1e-90}, {1e-95, 2e-95, 3e-95},
      {1e200, 2e200, 3e200}, {0.0, 0.5, 1.0}};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  int32_t compared = 0;
  int32_t kept = 0;
  for (const int8_t limiter : {1, 7})
    for (const double tolerance : {0.0, 0.5})
      for (const double size : {1.0, 0.25, 0.7}) {
        const FLAT_SLOPE_LIMITER limited(limiter, tolerance, size);
        for (const auto& v : values) {
          const double slope = limited(v[0], v[1], v[2]);
          const double d = (v[2] - v[0]) / size;
          std::vector<double> means = {0.0, -0.0, nan, inf, -inf, slope, -slope};
          for (const double m : {0.5 * d, slope})
            for (const double f : {1.0 - 1e-9, 1.0 - 1e-15, 1.0, 1.0 + 1e-15, 1.0 + 1e-9, 1.5}) {
              means.push_back(m * f);
              means.push_back(-m * f);
            }
          for (const double mean : means) {
            const double expected = std::fabs(mean) > std::fabs(slope) ? slope : mean;
            const double got = limited.kept_slope(mean, v[0], v[1], v[2]);
            EXPECT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(expected))
                << int(limiter) << " " << tolerance << " " << size << " " << v[0] << " " << v[1]
                << " " << v[2] << " mean " << mean;
            ++compared;
            if (std::bit_cast<uint64_t>(got) == std::bit_cast<uint64_t>(mean)) ++kept;
          }
        }
      }
  EXPECT_EQ(compared, 2 * 2 * 3 * 14 * 31);
  EXPECT_GT(kept, compared / 4);
}

// The slopes kept along x and y together are those of kept_slope in each direction, to the
// bit: both directions keeping their means, only one of them, neither, for equal and unequal
// cell sizes (one size a power of two, the other not), the neighbours' values of either
// direction at an extremum, flat or not numbers.
TEST(FlatCells, SlopesKeptTogetherAreThoseKeptOneByOne) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<std::array<double, 2>> neighbours = {
      {0.0, 2.0}, {2.0, 0.0}, {0.9, 1.1}, {3.0, 2.0}, {1.0, 1.0}, {0.0, 1.9}, {nan, 2.0},
      {0.0, 1.0 + 1e-110}, {-0.0, 0.0}};
  const std::vector<std::array<double, 2>> sizes = {{1.0, 1.0}, {1.0, 0.25}, {0.25, 1.0},
                                                    {0.25, 0.7}, {0.7, 0.25}, {3.0, 0.7},
                                                    {0.7, 3.0}};
  int32_t compared = 0;
  int32_t both_kept = 0;
  int32_t one_kept = 0;
  for (const int8_t limiter : {1, 7})
    for (const double tolerance : {0.0, 0.5})
      for (const auto& size : sizes) {
        const FLAT_SLOPE_LIMITER x(limiter, tolerance, size[0]);
        const FLAT_SLOPE_LIMITER y(limiter, tolerance, size[1]);
        for (const auto& we : neighbours)
          for (const auto& sn : neighbours)
            for (const double share : {0.5, 0.4, 1.0, 0.0, -1.0, 2.0}) {
              // Shares of the centred difference slope, the last three a given mean: 0.3, a
              // negative zero and NaN (which flat values must keep as kept_slope keeps it).
              const double centre = 1.0;
              auto mean_of = [&](double change, double d) {
                if (share == 0.0) return 0.3;
                if (share == -1.0) return -0.0;
                if (share == 2.0) return nan;
                return share * change / d;
              };
              const double mean_x = mean_of(we[1] - we[0], size[0]);
              const double mean_y = mean_of(sn[1] - sn[0], size[1]);
              const double expected_x = x.kept_slope(mean_x, we[0], centre, we[1]);
              const double expected_y = y.kept_slope(mean_y, sn[0], centre, sn[1]);
              double got_x = mean_x;
              double got_y = mean_y;
              FLAT_SLOPE_LIMITER::kept_slopes(x, y, got_x, got_y, we[0], centre, we[1], sn[0],
                                              sn[1]);
              EXPECT_EQ(std::bit_cast<uint64_t>(got_x), std::bit_cast<uint64_t>(expected_x))
                  << int(limiter) << " " << tolerance << " " << size[0] << " " << we[0] << " "
                  << we[1] << " share " << share;
              EXPECT_EQ(std::bit_cast<uint64_t>(got_y), std::bit_cast<uint64_t>(expected_y))
                  << int(limiter) << " " << tolerance << " " << size[1] << " " << sn[0] << " "
                  << sn[1] << " share " << share;
              ++compared;
              const int32_t kept =
                  int32_t{std::bit_cast<uint64_t>(got_x) == std::bit_cast<uint64_t>(mean_x)} +
                  int32_t{std::bit_cast<uint64_t>(got_y) == std::bit_cast<uint64_t>(mean_y)};
              if (kept == 2) ++both_kept;
              if (kept == 1) ++one_kept;
            }
      }
  EXPECT_EQ(compared, 2 * 2 * 7 * 9 * 9 * 6);
  EXPECT_GT(both_kept, compared / 10);
  EXPECT_GT(one_kept, compared / 10);
}

// The slopes of four unknowns kept at once along one direction (Venkatakrishnan's limiter, one
// lane each, the lanes left finished by limited_where_smaller_of_four) are those of kept_slope
// lane by lane, to the bit: quads mixing lanes that keep their means, lanes flat across the
// cell, lanes at an extremum and lanes whose values or means are not numbers, on cell sizes
// that are powers of two and others.
TEST(FlatCells, SlopesOfFourUnknownsKeptAtOnceAreThoseKeptOneByOne) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Left and right values about a centre of 1, and a share of the centred difference slope
  // as the mean (0: a given mean of 0.3; -1: a negative zero; 2: NaN; 3: infinite).
  struct LANE {
    double left, right, share;
  };
  const std::vector<LANE> lanes = {
      {0.0, 2.0, 0.5}, {2.0, 0.0, 0.4}, {0.9, 1.1, 1.0}, {3.0, 2.0, 0.5}, {1.0, 1.0, 0.0},
      {0.0, 1.9, 0.5}, {nan, 2.0, 0.5}, {0.0, 1.0 + 1e-110, -1.0}, {-0.0, 0.0, 2.0},
      {0.99, 1.01, 0.5}, {1e-95, 3e-95, 0.5}, {1e200, 3e200, 0.4}, {0.5, 1.5, 3.0},
      {1.0, 1.0, 2.0}, {0.0, 2.0, 0.6}, {0.2, 0.3, 0.5}};
  int32_t compared = 0;
  int32_t left_to_the_limiter = 0;
  for (const double tolerance : {0.0, 0.5})
    for (const double size : {1.0, 0.25, 0.7, 3.0}) {
      const FLAT_SLOPE_LIMITER limited(7, tolerance, size);
      ASSERT_TRUE(limited.keeps_four_at_once());
      // Every quad of four lanes in turn, each starting one lane further on.
      for (size_t first = 0; first < lanes.size(); ++first) {
        double left[4], centre[4], right[4], mean[4], expected[4];
        for (int32_t k = 0; k < 4; ++k) {
          const LANE& l = lanes[(first + 3 * k) % lanes.size()];
          left[k] = l.left;
          centre[k] = 1.0;
          right[k] = l.right;
          mean[k] = l.share == 0.0    ? 0.3
                    : l.share == -1.0 ? -0.0
                    : l.share == 2.0  ? nan
                    : l.share == 3.0  ? inf
                                      : l.share * (l.right - l.left) / size;
          expected[k] = limited.kept_slope(mean[k], left[k], centre[k], right[k]);
        }
        const uint32_t left_lanes = limited.kept_slopes_of_four(mean, left, centre, right);
        if (left_lanes != 0) {
          ++left_to_the_limiter;
          FLAT_SLOPE_LIMITER::limited_where_smaller_of_four(limited, left_lanes, mean, left,
                                                            centre, right);
        }
        for (int32_t k = 0; k < 4; ++k) {
          EXPECT_EQ(std::bit_cast<uint64_t>(mean[k]), std::bit_cast<uint64_t>(expected[k]))
              << tolerance << " " << size << " quad " << first << " lane " << k;
          ++compared;
        }
      }
    }
  EXPECT_EQ(compared, 2 * 4 * 16 * 4);
  EXPECT_GT(left_to_the_limiter, 0);
  EXPECT_LT(left_to_the_limiter, 2 * 4 * 16);
}

TEST(FlatCells, CodesTheFlatWorkDoesNotDoGoThroughTheObjects) {
  // Drag, turbulence and bed-slope friction, the Bazin law (a stop) and residual codes other
  // than 1, 2, 3, 5 have no flat form; a law outside 2 to 7 leaves the factors alone.
  struct Case {
    int32_t friction, law, residual;
    bool flat, friction_factors;
  };
  for (const Case& t : std::vector<Case>{{1, 3, 2, true, true},
                                         {0, 3, 3, true, false},
                                         {1, 0, 1, true, false},
                                         {1, 1, 2, false, false},
                                         {2, 3, 2, false, false},
                                         {4, 3, 2, false, false},
                                         {5, 3, 2, false, false},
                                         {1, 3, 11, false, false},
                                         {1, 3, 13, false, false},
                                         {1, 3, 70, false, false}}) {
    const std::optional<FLAT_NODE_CODES> c = flat_node_codes(t.friction, t.law, t.residual);
    EXPECT_EQ(c.has_value(), t.flat) << t.friction << " " << t.law << " " << t.residual;
    if (c) {
      EXPECT_EQ(c->friction, t.friction_factors);
    }
  }
  EXPECT_FALSE(flat_copy_mode('F'));
  EXPECT_FALSE(flat_copy_mode(13));
  EXPECT_TRUE(flat_copy_mode(1));
}

// Manning friction (n = 0.03) on every cell.
void manning(MESH_2D_FV& b) {
  b.friction_law = 3;
  for (int32_t k = 1; k <= b.block_nodes.size(); ++k) b.block_nodes(k)->coefficients()(1) = 0.03;
}

TEST(FlatSteps, GiveTheStatesOfTheCellOperations) {
  // Both steps of one and two stages (with one, the flat cells end the step in the stage's
  // node pass), with the flat node passes and with every cell through its own operations, on
  // 1 and 4 threads: a wet dam break with friction, one running onto a dry bed under a Froude
  // limit that scales, thin layers whose outflow the wet-and-dry step limits, slow flow whose
  // borders damp its waves, cells switched on by a source after the others, and a front onto
  // the dry bed with the block's own lists rebuilt after every step, a cell the plan leaves to
  // its object among flat ones, and a block whose runs are all wider than its type's (the
  // loops that fix no width). The states must agree to the bit, and the cells marked as left
  // dry must be the same.
  struct Case {
    const char* name;
    double right_depth;
    double left_discharge;
    std::function<void(MESH_2D_FV&)> prepare;
    bool rebuild_lists = false;
    std::function<void(MESH_2D_FV&)> before_meshing = {};
  };
  const std::vector<Case> cases{
      {"flat wet", 0.1, 0.4, manning},
      {"flat froude", 0.0, 0.8,
       [](MESH_2D_FV& b) {
         manning(b);
         b.max_froude = 0.4;
       }},
      {"flat thin", 0.0, 0.0, thin_running_layers},
      // Slow flow: the borders damp its waves.
      {"flat slow", 0.98, 0.02, manning},
      {"flat sources", 0.0, 0.5,
       [](MESH_2D_FV& b) {
         // The last three listed cells were switched on by their source.
         b.end_strip_nodes = b.computed_nodes.count - 3;
         for (int32_t p = b.end_strip_nodes + 1; p <= b.computed_nodes.count; ++p) {
           auto& c = static_cast<NODE_2D_PURE_WATER&>(b.computed_nodes.at(p));
           c.source()(1) = 0.05;
           c.source()(4) = -0.01;
         }
       }},
      {"flat front", 0.0, 0.5, manning, true},
      // The halves flow apart under a choice method that sets no border value: the middle
      // borders keep their values and take a velocity depth of 1.
      {"flat apart, method 0", 0.5, -0.3,
       [](MESH_2D_FV& b) {
         manning(b);
         b.choice_method = 0;
         for (int32_t k = 1; k <= b.block_nodes.size(); ++k) {
           const UNKNOWN_TRIPLES v = b.block_nodes(k)->values();
           if (v.previous(unknown_qx) == 0.0)
             v.previous(unknown_qx) = v.estimation(unknown_qx) = 0.3;
         }
       }},
      {"flat mixed", 0.1, 0.4,
       [](MESH_2D_FV& b) {
         manning(b);
         // A cell of another area goes through its own operations.
         b.block_nodes(7)->set_area(b.block_nodes(7)->area() * 0.75);
       }},
      // Every run one value wider than the simulation type's: the flat loops of any width.
      {"flat wide runs", 0.0, 0.5, manning, false,
       [](MESH_2D_FV& b) {
         ++b.state_count;
         ++b.aux_count;
         ++b.residual_count;
         ++b.node_work_count;
         ++b.border_value_count;
         ++b.flux_count;
       }},
  };
  int32_t negative = 0;
  int32_t dried = 0;
  for (const Case& t : cases) {
    using STEP = void (*)(BLOCKS_2D_FV_PW_WETANDDRY&);
    for (auto [step, stages] : std::vector<std::pair<STEP, int32_t>>{
             {step_pw, 1}, {step_pw, 2}, {step_wd, 1}, {step_wd, 2}}) {
      SCOPED_TRACE(std::string(t.name) + (step == step_pw ? " pure water " : " wet and dry ") +
                   std::to_string(stages));
      auto run = [&](bool flat, int32_t threads) {
        THREADS n(threads);
        const bool saved = flat_step_kernels();
        flat_step_kernels() = flat;
        MeshedFixture f(t.name, channel, t.right_depth, stages, t.left_discharge, 1,
                        t.before_meshing);
        t.prepare(f.b);
        if (t.rebuild_lists) f.b.find_computed_nodes_and_borders();
        int32_t flat_cells = 0;
        for (int s = 0; s < 4; ++s) {
          step(f.b);
          if (step == step_wd) negative += f.b.negative_depth_nodes.count;
          if (flat) flat_cells = std::max(flat_cells, f.b.step_plan->flat_cells);
          if (t.rebuild_lists) f.b.find_computed_nodes_and_borders();
        }
        flat_step_kernels() = saved;
        if (flat) {
          EXPECT_GT(flat_cells, 0) << t.name;
          // The wide case runs the loops of no fixed width.
          if (t.before_meshing) {
            EXPECT_EQ(f.b.step_plan->flux_width, 7);
          }
        }
        // The cells the last step left dry, as the domain update reads them.
        std::vector<double> result = block_state(f.b);
        for (int32_t p : f.b.drying_marks.sorted_positions()) result.push_back(p);
        dried += static_cast<int32_t>(f.b.drying_marks.sorted_positions().size());
        return result;
      };
      const std::vector<double> objects = run(false, 1);
      EXPECT_EQ(run(true, 1), objects) << t.name;
      EXPECT_EQ(run(true, 4), objects) << t.name;
    }
  }
  EXPECT_GT(negative, 0);
  EXPECT_GT(dried, 0);
}

}  // namespace
}  // namespace nolt
