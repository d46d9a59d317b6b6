// Cell operations of a step: friction, rates by residual code, updates, accumulation, the
// Froude limit, the outflow ratio, strong conditions, merging neighbours and dumps.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "fv2d/block/mesh_2d_fv.hpp"
#include "fv2d/cells/border_setup.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/cell_arithmetic.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/cells/cell_numbers.hpp"
#include "numerics/friction/friction_factors.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

class CellBlock : public MESH_2D_FV {
 public:
  void build_block_lists() override {}
};

constexpr double g = 9.81;

// One cell of 2 m by 1 m (area 2) with its four borders (1 left, 2 right, 3 down, 4 up),
// whose fluxes and border values the tests set.
struct CellFixture {
  explicit CellFixture(int8_t node_model = 21, int8_t unknowns = 4) {
    b.node_model = node_model;
    b.state_count = unknowns;
    b.aux_count = 8;
    b.residual_count = 5;
    b.node_work_count = 6;
    b.flux_count = 7;
    b.border_value_count = 2;
    b.reconstruction = 1;
    b.dx = 2.0;
    b.dy = 1.0;
    b.time_step = 0.5;
    b.rk_coefficients.allocate(3);
    b.rk_coefficients(1) = 0.5;
    b.rk_coefficients(2) = 0.25;
    b.rk_coefficients(3) = 0.25;
    b.rk_stage = 1;
    b.reserve_block_storage(1, 4);
    c = create_block_node(b, 1);
    c->allocate_node_unknowns_2d_fv();
    c->allocate_node_work_arrays_2d_fv();
    c->set_area(2.0);
    for (int32_t k = 1; k <= 4; ++k) {
      side[k - 1] = static_cast<BORDER_PURE_WATER*>(create_block_border(b, 1, k));
      side[k - 1]->init_border_fv_2d(k <= 2 ? 'x' : 'y', b, k);
    }
    c->set_left_border(side[0]);
    c->set_right_border(side[1]);
    c->set_down_border(side[2]);
    c->set_up_border(side[3]);
  }
  // Flux k of the four borders (left, right, down, up).
  void fluxes(int32_t k, double l, double r, double d, double u) {
    side[0]->flux_values()(k) = l;
    side[1]->flux_values()(k) = r;
    side[2]->flux_values()(k) = d;
    side[3]->flux_values()(k) = u;
  }
  void depths(double l, double r, double d, double u) {
    side[0]->state(2).value = l;
    side[1]->state(2).value = r;
    side[2]->state(2).value = d;
    side[3]->state(2).value = u;
  }
  CellBlock b;
  NODE_2D_PURE_WATER* c;
  std::array<BORDER_PURE_WATER*, 4> side{};
};

// ---- friction ----------------------------------------------------------------------------------

TEST(CellFriction, LawsGiveTheirFactors) {
  struct Case {
    int8_t law;
    double k, h, qm;
    double expected;
  };
  const double re = 1.0 / 1e-6 * 4.0;  // (qm / h) 4h / nu with qm 1
  const std::vector<Case> cases = {
      {3, 0.03, 1.0, 1.0, 0.0009},
      {3, 0.03, 0.0, 1.0, 0.0},
      {3, 0.03, 2.0, 3.0, 0.0009 * 3.0 / std::pow(2.0, 10.0 / 3.0)},
      {7, 0.03, 5.0, 1.0, 0.0009 / std::pow(1.0, 4.0 / 3.0)},
      {7, 0.03, 0.0, 1.0, 0.0},
      {5, 0.1, 1.0, 0.0, 0.0},
      // k/h = 0.2 takes the power form.
      {5, 0.2, 1.0, 1.0, 0.0156 * std::cbrt(0.2) / g},
      {5, 0.1, 1.0, 1.0,
       0.2044 / std::pow(std::log10(std::pow(0.1 / 14.8, 1.11) + 1.72 / re), 2) / g},
      {6, 0.1, 1.0, 1.0,
       0.25 / std::pow(std::log10(0.1 / 12.0 + 6.79 / std::pow(re, 0.9)), 2) / (8.0 * g)},
  };
  for (const Case& k : cases) {
    CellFixture f;
    f.b.friction_law = k.law;
    f.c->coefficients()(1) = k.k;
    f.c->values().estimation(2) = k.h;
    f.c->values().estimation(3) = 0.6 * k.qm;
    f.c->values().estimation(4) = 0.8 * k.qm;
    f.c->source()(2) = f.c->source()(3) = -1.0;
    f.c->compute_node_friction_pure_water(1);
    EXPECT_TRUE(test::close(f.c->source()(2), k.expected, 1e-18, 1e-12)) << int(k.law) << " " << k.h;
    EXPECT_EQ(f.c->source()(3), f.c->source()(2));
  }
}

TEST(CellFriction, ColebrookLawsAndUnknownLaws) {
  CellFixture f;
  f.c->coefficients()(1) = 0.004;
  f.c->values().estimation(2) = 0.5;
  f.c->values().estimation(3) = 1.0;
  f.b.friction_law = 2;
  f.c->compute_friction_coefficient();
  const double re = 2.0 * 2.0 / 1e-6;
  const double expected = friction_factor_colebrook(0.002, re) / (8.0 * g * 0.125);
  EXPECT_TRUE(test::close(f.c->source()(2), expected, 0.0, 1e-14));
  f.b.friction_law = 4;
  f.c->compute_friction_coefficient();
  EXPECT_TRUE(test::close(f.c->source()(2), friction_factor_explicit(0.002, re) / (8.0 * g * 0.125),
                          0.0, 1e-14));
  // A law outside 1 to 7 leaves the factors; Bazin stops.
  f.b.friction_law = 9;
  f.c->source()(2) = 42.0;
  f.c->compute_friction_coefficient();
  EXPECT_EQ(f.c->source()(2), 42.0);
  f.b.friction_law = 1;
  try {
    f.c->compute_friction_coefficient();
    ADD_FAILURE() << "no stop";
  } catch (const ProcessStop& e) {
    EXPECT_EQ(e.message(), "Bazin : to code !!");
  }
}

// The error of y as the cube root of x > 0, in units of the last place of y, from the residual
// y^3 - x: x and y are scaled exactly into [1, 8) and [1, 2] by 2^(-3q) and 2^(-q), y^2 and
// y^2 y are taken as exact sums of two doubles (products of halves split by Veltkamp's constant,
// no fused multiply-add needed), and (y - e)^3 = x gives e = (y^3 - x) / (3 y^2) to well below a
// thousandth of a unit. It reads no library root, so it judges the library's as well.
double cube_root_error_in_ulps(double x, double y) {
  int e = 0;
  std::frexp(x, &e);  // x = f 2^e, f in [0.5, 1)
  const int q = (e - 1 >= 0 ? e - 1 : e - 3) / 3;
  const double xs = std::ldexp(x, -3 * q);
  const double ys = std::ldexp(y, -q);
  auto split = [](double v, double& high, double& low) {
    const double c = 134217729.0 * v;  // 2^27 + 1
    high = c - (c - v);
    low = v - high;
  };
  auto exact_product = [&](double u, double v, double& product, double& error) {
    product = u * v;
    double uh = 0.0, ul = 0.0, vh = 0.0, vl = 0.0;
    split(u, uh, ul);
    split(v, vh, vl);
    error = ((uh * vh - product) + uh * vl + ul * vh) + ul * vl;
  };
  double square = 0.0, square_error = 0.0, cube = 0.0, cube_error = 0.0;
  exact_product(ys, ys, square, square_error);
  exact_product(square, ys, cube, cube_error);
  const double residual = ((cube - xs) + cube_error) + square_error * ys;
  const double ulp = std::ldexp(1.0, std::ilogb(ys) - 52);
  return residual / (3.0 * square) / ulp;
}

// Manning's factor takes its cube root inline, its own: within 0.52 units of the last place of
// the exact root (0.5 of the last rounding, 0.02 of the cut series; the largest measured is
// 0.509) on the depths of a model and on every exponent; the exact cubes give their roots
// exactly. Values that are not positive normal numbers give what the library's root gives,
// checked for its signs, zeros, infinities and NaN and, on subnormal and negative values, to
// within the 4 units the library's own root may be off (GNU libc's is off by up to 3.5).
// The celerities of rows of cells two and four at a time (and the form the processor takes) are
// the scalar rule's to the bit, cell by cell, and so is their maximum: on depths of every kind
// (dry, -0, negative, subnormal, huge, no number, infinite) with discharges of every kind, on
// rows 4 and 7 doubles apart, from every first row modulo 4 and for every count, leaving one to
// three last rows to the narrower forms.
TEST(CellCelerity, RowsTwoAndFourAtATimeGiveTheScalarRule) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<double> depths = {0.0,   -0.0,   1e-10, 0.3,    2.0,   -1e-3, 5e-324,
                                      1e300, inf,    nan,   1e-200, 7.25,  1e-16, 123.0};
  const std::vector<double> discharges = {0.0, -0.0, 0.4, -2.5, 1e-300, 1e200, nan, -inf, 3e-8};
  uint64_t state = 977;
  auto pick = [&state](const std::vector<double>& v) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return v[(state >> 33) % v.size()];
  };
  for (const int64_t width : {4, 7}) {
    const int32_t rows = 61;
    std::vector<double> values(static_cast<size_t>(rows * width), -99.0);
    for (int32_t p = 0; p < rows; ++p) {
      double* const e = values.data() + p * width;
      e[0] = pick(depths);
      e[1] = pick(discharges);
      e[2] = pick(discharges);
    }
    // Mostly wet rows between them, so that the largest is often a sound number.
    for (int32_t p = 0; p < rows; p += 5) values[static_cast<size_t>(p * width)] = 0.5 + p;
    for (int32_t begin = 0; begin <= 3; ++begin)
      for (int32_t end = begin; end <= rows; ++end) {
        std::vector<double> speeds(rows, -1.0), want(rows, -1.0);
        double largest = 0.0;
        for (int32_t p = begin; p < end; ++p) {
          const double* const e = values.data() + p * width;
          want[p] = plain_cell_celerity(plain_cell_speed(e[0], e[1], e[2]), e[0]);
          largest = std::max(largest, want[p]);
        }
        using FORM = double (*)(const double*, int64_t, double*, int32_t, int32_t);
        std::vector<std::pair<const char*, FORM>> forms = {
            {"taken", largest_plain_celerity_of_rows},
            {"pairs", largest_plain_celerity_of_row_pairs}};
        if (processor_runs_avx2()) forms.push_back({"quads", largest_plain_celerity_of_row_quads});
        for (const auto& [name, form] : forms) {
          std::fill(speeds.begin(), speeds.end(), -1.0);
          const double got = form(values.data(), width, speeds.data(), begin, end);
          ASSERT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(largest))
              << name << ", width " << width << ", rows " << begin << " to " << end;
          for (int32_t p = 0; p < rows; ++p)
            ASSERT_EQ(std::bit_cast<uint64_t>(speeds[p]), std::bit_cast<uint64_t>(want[p]))
                << name << ", width " << width << ", rows " << begin << " to " << end << ", row "
                << p;
        }
      }
  }
}

TEST(CellFriction, ManningFactorsFourAtATimeAreTheScalarRule) {
  // Exponents across the wet depths (each remainder by 3), the wet threshold's neighbours, and
  // the values that are not wet depths; discharges and roughnesses of every kind. Counts that
  // are not multiples of four leave cells to the scalar rule after the lanes. The form one cell
  // after another, and where the processor has AVX2 the form four at a time.
  using FORM =
      void (*)(const double*, const double*, const double*, const double*, double*, int32_t);
  std::vector<std::pair<const char*, FORM>> forms = {{"cells", manning_friction_factors}};
  if (processor_runs_avx2()) forms.push_back({"quads", manning_friction_factors_quads});
  constexpr double inf = std::numeric_limits<double>::infinity();
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  const double eps = friction_detail::wet_epsilon;
  std::vector<double> depths = {0.0,
                                -0.0,
                                eps,
                                std::nextafter(eps, 1.0),
                                std::nextafter(eps, 0.0),
                                -1.0,
                                5e-324,
                                1e-310,
                                inf,
                                -inf,
                                nan,
                                1e-3,
                                0.25,
                                7.0,
                                1e300,
                                0x1.fffffffffffffp+1023};
  for (int32_t e = -305; e <= 1023; e += 7)
    for (const double m : {1.0, 1.2599210498948732, 1.9999999999999998})
      depths.push_back(std::ldexp(m, e));
  const std::vector<double> discharges = {0.0, -0.0, 0.4, -2.5, 1e-300, 1e200, nan, -inf, 3e-8};
  const std::vector<double> roughnesses = {0.03, 0.0, 0.1, 1e-5, nan};
  uint64_t state = 4099;
  auto pick = [&state](const std::vector<double>& v) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return v[(state >> 33) % v.size()];
  };
  for (const int32_t n : {0, 3, 4, 5, 64, 1001}) {
    for (int32_t round = 0; round < 40; ++round) {
      std::vector<double> h(n), qx(n), qy(n), k(n), got(n, -1.0);
      for (int32_t i = 0; i < n; ++i) {
        // Every fifth depth wet and sound, the others of any kind.
        h[i] = i % 5 == 0 ? depths[(static_cast<size_t>(round) * 7 + i) % depths.size()]
                          : pick(depths);
        qx[i] = pick(discharges);
        qy[i] = pick(discharges);
        k[i] = pick(roughnesses);
      }
      for (const auto& [name, form] : forms) {
        std::fill(got.begin(), got.end(), -1.0);
        form(h.data(), qx.data(), qy.data(), k.data(), got.data(), n);
        for (int32_t i = 0; i < n; ++i) {
          const double want =
              manning_friction_factor(h[i], plain_discharge_norm(qx[i], qy[i]), k[i]);
          ASSERT_EQ(std::bit_cast<uint64_t>(got[i]), std::bit_cast<uint64_t>(want))
              << name << ", cell " << i << " of " << n << ": h " << h[i] << ", qx " << qx[i]
              << ", qy " << qy[i] << ", k " << k[i];
        }
      }
    }
  }
}

TEST(CellFriction, CubeRootIsWithinHalfAUnitOfTheExactRoot) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  uint64_t state = 12345;
  auto uniform = [&state] {  // in [0, 1)
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) * 0x1p-53;
  };
  struct DepthRange {
    double low, high;
  };
  // Wet depths of a model, log-uniform: 2 10^5 of each range.
  const std::vector<DepthRange> depths = {{1e-12, 1e-9}, {1e-9, 1e-6}, {1e-6, 1e-3},
                                          {1e-3, 1.0},   {1.0, 1e2},   {1e2, 1e3}};
  for (const DepthRange& range : depths) {
    double largest = 0.0;
    for (int32_t i = 0; i < 200000; ++i) {
      const double h = range.low * std::pow(range.high / range.low, uniform());
      largest =
          std::max(largest, std::fabs(cube_root_error_in_ulps(h, friction_detail::cube_root(h))));
    }
    EXPECT_LT(largest, 0.52) << range.low << " to " << range.high;
  }
  // Every exponent of the normal numbers, each remainder by 3: mantissas at both ends of the
  // binade and between, and 100 random ones.
  double largest = 0.0;
  for (int32_t e = -1022; e <= 1023; ++e) {
    std::vector<double> mantissas = {1.0,
                                     1.0000000000000002,
                                     1.2599210498948732,
                                     1.4142135623730951,
                                     1.5874010519681994,
                                     1.6180339887498949,
                                     1.9999999999999998};
    for (int32_t i = 0; i < 100; ++i) mantissas.push_back(1.0 + uniform());
    for (const double m : mantissas) {
      const double x = std::ldexp(m, e);
      largest =
          std::max(largest, std::fabs(cube_root_error_in_ulps(x, friction_detail::cube_root(x))));
    }
  }
  EXPECT_LT(largest, 0.52);
  // Exact cubes, k^3 2^(3j): the root k 2^j itself.
  int32_t inexact = 0;
  for (int64_t k = 1; k <= 200000; k += (k < 1000 ? 1 : 7))
    for (const int32_t j : {-300, -7, 0, 5, 200}) {
      const double kd = static_cast<double>(k);
      if (friction_detail::cube_root(std::ldexp(kd * kd * kd, 3 * j)) != std::ldexp(kd, j))
        ++inexact;
    }
  EXPECT_EQ(inexact, 0);
  // The values the library's root takes.
  EXPECT_EQ(friction_detail::cube_root(0.0), 0.0);
  EXPECT_FALSE(std::signbit(friction_detail::cube_root(0.0)));
  EXPECT_TRUE(std::signbit(friction_detail::cube_root(-0.0)));
  EXPECT_EQ(friction_detail::cube_root(inf), inf);
  EXPECT_EQ(friction_detail::cube_root(-inf), -inf);
  EXPECT_TRUE(std::isnan(friction_detail::cube_root(std::numeric_limits<double>::quiet_NaN())));
  for (const double x : {0x1p-1074, 0x1.8p-1060, 0x1.fffffffffffffp-1023, 1e-310, -1e-310, -27.0,
                         -0.001, -1e300, -0x1p-1022}) {
    const double y = friction_detail::cube_root(x);
    EXPECT_EQ(std::signbit(y), std::signbit(x)) << x;
    EXPECT_LE(std::fabs(cube_root_error_in_ulps(std::fabs(x), std::fabs(y))), 4.0) << x;
  }
}

TEST(CellFriction, DragOfMultipleSides) {
  // No multiple side: no drag with Schubert; Ozgen sees fully open sides.
  CellFixture f;
  f.b.drag_law = 1;
  f.c->coefficients()(4) = 2.0;
  f.c->values().estimation(2) = 1.0;
  f.c->values().estimation(3) = 3.0;
  f.c->values().estimation(4) = 4.0;
  f.c->compute_node_friction_pure_water(2);
  EXPECT_EQ(f.c->source()(5), 0.0);
  EXPECT_EQ(f.c->source()(6), 0.0);
  f.b.drag_law = 2;
  f.c->compute_drag_term();
  EXPECT_EQ(f.c->source()(5), 0.0);
  EXPECT_EQ(f.c->source()(6), 0.0);
  // A dry cell has none; another law writes nothing.
  f.c->values().estimation(2) = 0.0;
  f.c->source()(5) = 1.0;
  f.c->compute_drag_term();
  EXPECT_EQ(f.c->source()(5), 0.0);
  f.b.drag_law = 3;
  f.c->source()(5) = 1.0;
  f.c->compute_drag_term();
  EXPECT_EQ(f.c->source()(5), 1.0);
}

TEST(CellFriction, DragOfPartlyBlockedSides) {
  // The cell is 2 m along x and 1 m along y; its left, right and down sides are multiple
  // borders whose first sub-borders are open over 0.4, 0.25 and 0.5 m (a second sub-border of
  // the left side does not count); the up side is a plain border, fully open.
  // h = 1, qm = 5, C(4) = 2: qm / (2 g h^2) = 5 / (2 g).
  const double scale = 5.0 / (2.0 * g);
  // Schubert: blocked 0.6 + 0.75 + 1.5 over 4 dx dy, the same along both directions.
  const double schubert = 2.0 * ((0.6 + 0.75 + 1.5) / (4.0 * 2.0 * 1.0)) * scale;
  // Ozgen: along x the mean of the left and right open lengths, along y of the down and up.
  const double ozgen_x = 2.0 * ((1.0 - 0.5 * (0.4 + 0.25)) / 2.0) * scale;
  const double ozgen_y = 2.0 * ((2.0 - 0.5 * (0.5 + 2.0)) / 2.0) * scale;
  struct Case {
    int8_t law;
    double s5, s6;
  };
  for (const Case& k : {Case{1, schubert, schubert}, Case{2, ozgen_x, ozgen_y}}) {
    CellFixture f;
    f.b.drag_law = k.law;
    f.c->coefficients()(4) = 2.0;
    f.c->values().estimation(2) = 1.0;
    f.c->values().estimation(3) = 3.0;
    f.c->values().estimation(4) = 4.0;
    const auto multiple_side = [&](std::initializer_list<double> open) {
      auto* m = static_cast<MULTIPLE_BORDER_2D_FV*>(make_cutcell_border(f.b, 8));
      for (const double length : open) {
        auto* part = static_cast<BORDER_PURE_WATER*>(make_cutcell_border(f.b, 1));
        part->set_length_to_own_length();
        part->own_side_links().own_length = length;
        add_border_to_multiple_border(*m, *part);
      }
      return m;
    };
    f.c->set_left_border(multiple_side({0.4, 0.6}));
    f.c->set_right_border(multiple_side({0.25}));
    f.c->set_down_border(multiple_side({0.5}));
    f.c->compute_node_friction_pure_water(2);
    EXPECT_TRUE(test::close(f.c->source()(5), k.s5, 0.0, 1e-14)) << int(k.law);
    EXPECT_TRUE(test::close(f.c->source()(6), k.s6, 0.0, 1e-14)) << int(k.law);
  }
}

TEST(CellFriction, MacroCellsUseManning) {
  CellFixture f(22);
  double d = 2.0;
  f.c->own_side_values().macro_values.allocate(3);
  f.c->own_side_values().macro_values(3) = &d;
  f.c->coefficients()(1) = 0.05;
  f.c->values().estimation(3) = 0.3;
  f.c->values().estimation(4) = 0.4;
  f.b.friction_law = 2;  // not used by macro cells
  f.c->compute_friction_coefficient();
  EXPECT_TRUE(test::close(f.c->source()(2), g * 0.0025 * 0.5 / std::pow(2.0, 7.0 / 3.0), 0.0, 1e-14));
  d = 0.0;
  f.c->source()(5) = f.c->source()(6) = 1.0;
  f.c->compute_friction_coefficient();
  EXPECT_EQ(f.c->source()(2), 0.0);
  EXPECT_EQ(f.c->source()(6), 0.0);
}

// ---- residuals ---------------------------------------------------------------------------------

TEST(CellResiduals, ContinuityForms) {
  CellFixture f;
  f.fluxes(1, 1.0, 3.0, 0.5, 1.5);  // net outflow 3
  f.c->source()(1) = 0.25;
  f.c->source()(4) = -0.05;
  f.c->coefficients()(2) = 2.0 * g;
  struct Case {
    int32_t code;
    double expected;
  };
  for (const Case& k : std::vector<Case>{{1, 0.2 - 1.5},
                                         {2, 0.2 - 1.5},
                                         {200, 0.2 - 1.5},
                                         {202, -1.5},
                                         {201, -3.0},
                                         {5, 0.2},
                                         {21, 0.2 - 1.5}}) {
    f.c->rhs()(1) = 99.0;
    f.c->compute_node_residual_pure_water(k.code);
    EXPECT_TRUE(test::close(f.c->rhs()(1), k.expected, 1e-15, 0.0)) << k.code;
  }
  for (int32_t code : {20, 22, 23, 99}) {
    f.c->rhs()(1) = 99.0;
    f.c->compute_node_residual_pure_water(code);
    EXPECT_EQ(f.c->rhs()(1), 99.0) << code;
  }
}

TEST(CellResiduals, BorderStateFormKeepsTheMeanLevels) {
  CellFixture f;
  f.depths(1.0, 2.0, 3.0, 4.0);
  for (int32_t k = 0; k < 4; ++k) f.side[k]->state(1).value = 10.0 * (k + 1);
  f.c->compute_continuity_residual_border_states();
  EXPECT_EQ(f.c->coefficients()(2), 0.5 * (11.0 + 22.0));
  EXPECT_EQ(f.c->coefficients()(3), 0.5 * (33.0 + 44.0));
}

TEST(CellResiduals, GeneralMomentumFormWithBothHydrostaticBranches) {
  CellFixture f;
  f.fluxes(2, 1.0, 2.0, 0.0, 0.0);  // x-momentum across x borders
  f.fluxes(3, 0.0, 0.0, 0.5, 1.0);  // x-momentum across y borders
  f.fluxes(4, 1.0, 2.0, 3.0, 3.0);  // the y pair has no depth difference
  f.fluxes(5, 1.0, 4.0, 9.0, 9.0);
  f.fluxes(6, 0.0, 1.0, 2.0, 0.0);
  f.depths(1.0, 2.0, 3.0, 5.0);
  f.c->source()(2) = 0.1;
  f.c->source()(3) = 0.2;
  f.c->compute_node_residual_pure_water(3);
  // x: D4 = 1, D5 = 3, D6 = 1: Hx = 1.5, Px = 1.5. y: |D4| < 1e-14: Hy = 4, Py = 4 x (-2).
  EXPECT_TRUE(test::close(f.c->source()(2), g * 1.5 * 0.1, 1e-15, 0.0));
  EXPECT_TRUE(test::close(f.c->source()(3), g * 4.0 * 0.2, 1e-15, 0.0));
  EXPECT_TRUE(test::close(f.c->rhs()(2), -(1.0 + 0.5 + g * (1.5 + 1.5)) / 2.0, 1e-13, 0.0));
  EXPECT_TRUE(test::close(f.c->rhs()(3), -(0.0 + 0.0 + g * (0.0 - 8.0)) / 2.0, 1e-13, 0.0));
  // A mass source carries momentum on a wet cell only.
  f.c->source()(1) = 0.5;
  f.c->values().estimation(2) = 0.0;
  f.c->values().estimation(3) = 1.0;
  f.c->compute_momentum_residual();
  EXPECT_TRUE(test::close(f.c->rhs()(2), -(1.0 + 0.5 + g * 3.0) / 2.0, 1e-13, 0.0));
  f.c->values().estimation(2) = 2.0;
  f.c->compute_momentum_residual();
  EXPECT_TRUE(test::close(f.c->rhs()(2), -(1.0 + 0.5 + g * 3.0) / 2.0 + 0.25, 1e-13, 0.0));
}

// A cut cell's right side of an open part (1 m at 0.35 m) and a wall (1 m at the cell's 0.25 m
// and 1e-9 more) holds as much water as its left side (2 m at 0.3 m) within 1e-9, with other
// depths: D5 / (2 D4) is 2.5e6 m, no depth of the cell, and the pair takes the mean of the
// borders' depths as where D4 is 0. Beside it a pair within the sides' depths keeps the ratio.
TEST(CellResiduals, HydrostaticDepthOfACutSideStaysADepthOfTheCell) {
  CellFixture f;
  f.fluxes(2, 0.0, 0.0, 0.0, 0.0);
  f.fluxes(3, 0.0, 0.0, 0.0, 0.0);
  f.fluxes(4, 0.6, 0.6 + 1e-9, 0.6, 0.9);
  f.fluxes(5, 0.18, 0.35 * 0.35 + 0.25 * 0.25, 0.18, 0.45);
  f.fluxes(6, 0.2, 0.3, 0.0, 0.1);
  f.depths(0.3, 0.35, 0.3, 0.5);
  f.c->source()(2) = 1.0;
  f.c->source()(3) = 1.0;
  f.c->compute_node_residual_pure_water(3);
  const double d5x = 0.35 * 0.35 + 0.25 * 0.25 - 0.18;
  EXPECT_TRUE(test::close(f.c->source()(2), g * 0.325, 1e-15, 0.0));
  EXPECT_TRUE(test::close(f.c->rhs()(2), -g * (0.5 * d5x + 0.325 * 0.1) / 2.0, 1e-12, 0.0));
  // y: D4 = 0.3, D5 = 0.27: Hy = 0.45 within twice the deepest side (0.5).
  EXPECT_TRUE(test::close(f.c->source()(3), g * 0.45, 1e-14, 0.0));
  EXPECT_TRUE(test::close(f.c->rhs()(3), -g * (0.5 * 0.27 + 0.5 * 0.27 * 0.1 / 0.3) / 2.0, 1e-12, 0.0));
}

// Still water by cut cells: the pressure of a direction, 0.5 D5 + P, from the fluxes 4, 5
// and 6 of the low and high sides. Each side of a cut cell sums its open parts and walls, and
// at rest the sums leave a few roundings where the depth and bed terms cancel: at the cut
// step of a channel at 30 degrees (its right side open over 0.113 m at a depth of 1.5625 m over a
// bed at -0.0625 m and a wall at the cell's 1.5 m) D4 + D6 is 2e-16; at a cell closed on both
// x sides at 45 degrees F5 of the wall of two parts is 4.4e-16 below that of the one border
// across. Before, the cells moved at 1e-16 m/s from the first step, which friction does not
// damp and which drained a full cell beyond by a rounding of its depth a step. The same sides
// with one of them 1e-12 m higher, or a real difference of depths at D4 = 0, keep their
// pressure, and so does a cell with water through a side.
TEST(CellResiduals, PressureOfALevelFlatToRoundingIsZero) {
  struct CASE {
    const char* name;
    double low4, low5, low6, high4, high5, high6;
    double pressure;  // 0.5 D5 + P; NaN: not 0
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double raised = 1.5 + 1e-12;
  const CASE cases[] = {
      {"cut step", 1.5, 2.25, 0.0, 1.5070780356250002, 2.2716764841015626, -0.0070780356250000004,
       0.0},
      {"closed on both sides", 1.75, 3.0624999999999996, -0.25, 1.75, 3.0625, -0.25, 0.0},
      {"full cells at a step", 1.5, 2.25, 0.0, 1.625, 1.625 * 1.625, -0.125, 0.0},
      {"raised high side", 1.5, 2.25, 0.0, raised, raised * raised, 0.0, nan},
      {"raised cut step", 1.5, 2.25, 0.0, 1.5070780356250002 + 1e-12, 2.2716764841015626 + 3e-12,
       -0.0070780356250000004, nan},
      {"two depths at one sum", 1.5, 2.25, 0.0, 1.5, 0.5 * 1.0 + 0.5 * 4.0, 0.0, 0.125},
  };
  for (const CASE& c : cases) {
    double h = 0.0, p = 0.0;
    hydrostatic_pair(
        c.low4, c.low5, c.low6, c.high4, c.high5, c.high6, true, [] { return 1.5; }, h, p);
    const double pressure = 0.5 * (c.high5 - c.low5) + p;
    if (std::isnan(c.pressure))
      EXPECT_GT(std::fabs(pressure), 1e-13) << c.name;
    else
      EXPECT_EQ(pressure, c.pressure) << c.name;
    EXPECT_GT(h, 0.0) << c.name;
  }
  // Water through a side keeps its pressure to the last bit.
  const CASE& cut = cases[0];
  double h = 0.0, p = 0.0;
  hydrostatic_pair(
      cut.low4, cut.low5, cut.low6, cut.high4, cut.high5, cut.high6, false, [] { return 1.5; }, h, p);
  EXPECT_EQ(p, 0.5 * (cut.high5 - cut.low5) * (cut.high6 - cut.low6) / (cut.high4 - cut.low4));
  EXPECT_NE(0.5 * (cut.high5 - cut.low5) + p, 0.0);
}

TEST(CellResiduals, OtherMomentumForms) {
  CellFixture f;
  f.fluxes(2, 1.0, 2.0, 0.0, 0.0);
  f.fluxes(3, 0.0, 0.0, 0.5, 1.0);
  f.fluxes(4, 1.0, 2.0, 3.0, 4.0);
  f.fluxes(5, 1.0, 4.0, 9.0, 16.0);
  f.depths(1.0, 2.0, 3.0, 5.0);
  f.c->source()(2) = 0.1;
  f.c->source()(3) = 0.2;
  f.c->source()(5) = 0.3;
  f.c->source()(6) = 0.4;
  // Slope-source form: two-sided pressure terms.
  f.c->compute_node_residual_pure_water(36);
  EXPECT_TRUE(test::close(f.c->source()(2), 1.5 * g * 0.1, 1e-15, 0.0));
  EXPECT_TRUE(test::close(f.c->rhs()(2), -(1.0 + 0.5 + 0.5 * g * (2.0 - 1.0)) / 2.0, 1e-13, 0.0));
  EXPECT_TRUE(test::close(f.c->rhs()(3), -(0.0 + 0.0 + 0.5 * g * (4.0 - 9.0)) / 2.0, 1e-13, 0.0));
  // Two slopes: the drag factors join the friction.
  f.c->source()(2) = 0.1;
  f.c->compute_node_residual_pure_water(37);
  EXPECT_TRUE(test::close(f.c->source()(2), 1.5 * g * 0.4, 1e-15, 0.0));
  // Surface gradient: x with flux 4 only, y with fluxes 4 and 5.
  f.c->source()(2) = 0.1;
  f.c->compute_node_residual_pure_water(30);
  EXPECT_TRUE(test::close(f.c->source()(2), g * 0.1, 1e-15, 0.0));
  EXPECT_TRUE(test::close(f.c->rhs()(2), -(1.0 + 0.5 + g * 1.0) / 2.0, 1e-13, 0.0));
  EXPECT_TRUE(test::close(f.c->rhs()(3), -(0.0 + 0.0 + g * (1.0 + 7.0)) / 2.0, 1e-13, 0.0));
}

TEST(CellResiduals, CelerityFormAlongX) {
  CellFixture f;
  f.b.dx = 2.0;
  f.b.dy = 2.0;
  f.c->set_area(2.0);  // phi = 0.5
  for (int k = 0; k < 2; ++k) {
    f.side[k]->set_border_orientation_pointers();
    f.side[k]->coefficients()(1) = 1.0;
    f.side[k]->normal_state()->value = 0.5;  // subcritical on both sides
  }
  f.fluxes(4, 1.0, 3.0, 0.0, 0.0);
  f.fluxes(5, 1.0, 5.0, 0.0, 0.0);
  f.fluxes(6, 0.0, 2.0, 0.0, 0.0);
  f.fluxes(7, 0.0, 1.0, 0.0, 0.0);
  f.c->rhs()(3) = 5.0;
  f.c->compute_node_residual_pure_water(4);
  // P = 0.5 x 4 x 2 / 2 = 2.
  EXPECT_TRUE(
      test::close(f.c->rhs()(2), -(g * (2.0 + 0.5 * 2.0) + 0.25 * 2.0 * 1.0) / 2.0, 1e-13, 0.0));
  EXPECT_EQ(f.c->rhs()(3), 0.0);
  // Supercritical on the right only: the general form instead.
  f.side[1]->normal_state()->value = 10.0;
  f.c->compute_node_residual_pure_water(4);
  EXPECT_TRUE(test::close(f.c->rhs()(3), 0.0, 1e-15, 0.0));
  EXPECT_TRUE(
      test::close(f.c->rhs()(2), -(0.0 + g * (2.0 + 0.5 * 4.0 * 2.0 / 2.0)) / 2.0, 1e-13, 0.0));
}

TEST(CellResiduals, DiffusiveWaveConvectionAndSelectedComponent) {
  CellFixture w(24);
  w.fluxes(2, 5.0, 7.0, 0.0, 0.0);  // not used
  w.fluxes(4, 1.0, 2.0, 0.0, 0.0);
  w.fluxes(5, 1.0, 4.0, 0.0, 0.0);
  w.fluxes(6, 0.0, 1.0, 0.0, 0.0);
  w.c->set_area(1.0);  // the block's cell area (2) divides
  w.c->source()(1) = 3.0;
  w.c->values().estimation(2) = 1.0;
  w.c->compute_node_residual_pure_water(1);
  EXPECT_TRUE(test::close(w.c->rhs()(2), -g * (1.5 + 1.5) / 2.0, 1e-13, 0.0));

  CellFixture c(23, 5);
  c.fluxes(1, 1.0, 2.0, 0.0, 1.0);
  c.c->source()(1) = 4.0;
  c.c->compute_node_residual_pure_water(77);
  EXPECT_EQ(c.c->rhs()(1), 4.0 - 2.0 / 2.0);

  CellFixture t;
  t.b.transport_flux_a = 1;
  t.b.transport_flux_b = 2;
  t.b.transport_rhs_index = 1;
  t.fluxes(1, 1.0, 2.0, 0.0, 1.0);
  t.fluxes(2, 0.0, 0.5, 0.5, 0.0);
  t.c->source()(1) = 6.0;
  t.c->compute_node_residual_pure_water(70);
  EXPECT_EQ(t.c->rhs()(1), (6.0 - (1.0 + 1.0 + 0.5 - 0.5)) / 2.0);
}

TEST(CellResiduals, KEpsilonSourcesNeedTheSavedWetDepth) {
  // The pure-water cell adds no turbulence terms; the saved depth only gates them.
  CellFixture f(21, 6);
  f.c->coefficients()(8) = 0.0;
  f.c->compute_node_residual_pure_water(104);
  EXPECT_TRUE(std::isfinite(f.c->rhs()(2)));
}

// ---- at rest on a bumpy bed --------------------------------------------------------------------

// Two wet cells of a basin at rest: cell A (left) and B (right) share an inner border; the
// other sides are walls. Levels h + z equal 10 everywhere.
struct RestFixture {
  explicit RestFixture(int32_t choice_method) : method(choice_method) {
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
    b.reserve_block_storage(2, 7);
    for (int32_t k = 1; k <= 2; ++k) {
      cell[k - 1] = create_block_node(b, k);
      cell[k - 1]->allocate_node_unknowns_2d_fv();
      cell[k - 1]->allocate_node_work_arrays_2d_fv();
      cell[k - 1]->set_area(1.0);
    }
    const std::array<double, 2> bed{7.25, 9.125};
    for (int32_t k = 0; k < 2; ++k) {
      cell[k]->values().estimation(1) = bed[k];
      cell[k]->values().estimation(2) = 10.0 - bed[k];
    }
    NODE_2D_PURE_WATER& a = *cell[0];
    NODE_2D_PURE_WATER& c = *cell[1];
    a.set_left_border(border(1, 4, 'x', &a, &a));
    BORDER_FV_2D* const inner = border(2, 1, 'x', &a, &c);
    a.set_right_border(inner);
    c.set_left_border(inner);
    c.set_right_border(border(3, 4, 'x', &c, &c));
    a.set_down_border(border(4, 4, 'y', &a, &a));
    a.set_up_border(border(5, 4, 'y', &a, &a));
    c.set_down_border(border(6, 4, 'y', &c, &c));
    c.set_up_border(border(7, 4, 'y', &c, &c));
  }
  BORDER_PURE_WATER* border(int32_t number, int32_t code, char direction, NODE_2D_PURE_WATER* first,
                            NODE_2D_PURE_WATER* second) {
    auto* e = static_cast<BORDER_PURE_WATER*>(create_block_border(b, code, number));
    e->init_border_fv_2d(direction, b, number);
    e->set_first_node(first);  // the cells as given, no linking by kind
    e->set_second_node(second);
    e->link_border_to_node_unknowns(false, false);
    e->set_border_orientation_pointers();
    borders.push_back(e);
    return e;
  }
  void step() {
    for (BORDER_PURE_WATER* e : borders) {
      e->compute_border_flux_by_code(4, method);
      e->reconstruct_border_by_code(4);
    }
    for (NODE_2D_PURE_WATER* c : cell) c->compute_node_residual_pure_water(1);
  }
  CellBlock b;
  int32_t method;
  std::array<NODE_2D_PURE_WATER*, 2> cell{};
  std::vector<BORDER_PURE_WATER*> borders;
};

TEST(CellResiduals, LakeAtRestOnABumpyBedStaysAtRest) {
  for (int32_t method : {1, 4}) {
    RestFixture f(method);
    f.step();
    for (NODE_2D_PURE_WATER* c : f.cell) {
      EXPECT_TRUE(test::close(c->rhs()(1), 0.0, 1e-15, 0.0)) << method;
      EXPECT_TRUE(test::close(c->rhs()(2), 0.0, 1e-12, 0.0)) << method;
      EXPECT_TRUE(test::close(c->rhs()(3), 0.0, 1e-12, 0.0)) << method;
    }
  }
}

// ---- updates and accumulation ------------------------------------------------------------------

TEST(CellUpdates, UpdatesByResidualCode) {
  struct Case {
    int32_t code;
    bool depth, discharges;
  };
  const std::vector<Case> cases = {
      {1, true, true},    {11, true, true},   {12, true, true},   {101, true, true},
      {102, true, true},  {103, true, true},  {2, true, false},   {5, true, false},
      {21, true, false},  {201, true, false}, {202, true, false}, {200, true, false},
      {3, false, true},   {4, false, true},   {31, false, true},  {36, false, true},
      {37, false, true},  {13, true, true},   {30, false, true},  {20, false, false},
      {22, false, false}, {23, false, false}, {99, false, false},
  };
  for (const Case& k : cases) {
    CellFixture f;
    f.c->values().previous(2) = 1.0;
    f.c->values().previous(3) = 2.0;
    f.c->values().previous(4) = 3.0;
    for (int32_t u = 2; u <= 4; ++u) f.c->values().estimation(u) = -7.0;
    f.c->rhs()(1) = 0.4;
    f.c->rhs()(2) = 2.0;
    f.c->rhs()(3) = -2.0;
    f.c->source()(2) = 2.0;  // dt S = 1 halves the explicit discharge
    f.c->source()(3) = 0.0;
    f.c->update_node_unknowns_pure_water(k.code);
    EXPECT_EQ(f.c->values().estimation(2), k.depth ? 1.2 : -7.0) << k.code;
    EXPECT_EQ(f.c->values().estimation(3), k.discharges ? 1.5 : -7.0) << k.code;
    EXPECT_EQ(f.c->values().estimation(4), k.discharges ? 2.0 : -7.0) << k.code;
  }
}

TEST(CellUpdates, SavedDepthTurbulenceAndTheClip) {
  CellFixture f(21, 6);
  f.c->values().estimation(2) = 0.7;
  f.c->values().previous(2) = 1.0;
  f.c->update_node_unknowns_pure_water(200);
  EXPECT_EQ(f.c->coefficients()(8), 0.7);
  EXPECT_EQ(f.c->values().estimation(2), 1.0);
  struct Case {
    double k_rate, e_rate;
    double k, e;
  };
  // prev k = 1, prev e = 2, dt = 0.5.
  for (const Case& c : std::vector<Case>{{2.0, 2.0, 2.0, 3.0},
                                         {-4.0, 2.0, 0.0, 0.0},
                                         {2.0, -6.0, 2.0, 0.0},
                                         {-4.0, -6.0, 0.0, 0.0}}) {
    f.c->values().previous(5) = 1.0;
    f.c->values().previous(6) = 2.0;
    f.c->rhs()(4) = c.k_rate;
    f.c->rhs()(5) = c.e_rate;
    f.c->values().estimation(2) = 0.3;
    f.c->update_node_unknowns_pure_water(104);
    EXPECT_EQ(f.c->coefficients()(8), 0.3);
    EXPECT_EQ(f.c->values().estimation(5), c.k) << c.k_rate << " " << c.e_rate;
    EXPECT_EQ(f.c->values().estimation(6), c.e) << c.k_rate << " " << c.e_rate;
  }
}

TEST(CellUpdates, BorderDischargesAndSelectedUnknown) {
  CellFixture f(21, 5);
  for (int32_t k = 0; k < 4; ++k) f.side[k]->coefficients()(2) = k + 1.0;
  f.c->update_node_unknowns_pure_water(40);
  EXPECT_EQ(f.c->values().estimation(3), 1.5);
  EXPECT_EQ(f.c->values().estimation(4), 3.5);
  f.b.transport_rhs_index = 1;
  f.c->values().previous(5) = 1.0;
  f.c->rhs()(1) = 4.0;
  f.c->update_node_unknowns_pure_water(70);
  EXPECT_EQ(f.c->values().estimation(5), 3.0);
}

TEST(CellUpdates, AccumulationByCodeWithTheStageWeight) {
  struct Case {
    int32_t code;
    bool flow, turbulence, extra;
  };
  const std::vector<Case> cases = {
      {1, true, false, false},  {13, true, false, false},   {37, true, false, false},
      {34, true, true, false},  {104, true, true, false},   {70, false, false, true},
      {2, false, false, false}, {101, true, false, false},  {102, true, false, false},
      {103, true, false, false}, {200, false, false, false}};
  for (const Case& k : cases) {
    CellFixture f(21, 6);
    f.b.rk_stage = 2;  // weight 0.25
    for (int32_t u = 1; u <= 6; ++u) {
      f.c->values().next(u) = 1.0;
      f.c->values().estimation(u) = 4.0;
      f.c->values().previous(u) = 9.0;
    }
    f.c->accumulate_rk_stage_by_code(k.code);
    EXPECT_EQ(f.c->values().next(3), k.flow ? 2.0 : 1.0) << k.code;
    EXPECT_EQ(f.c->values().next(2), k.flow ? 2.0 : (k.extra ? 9.0 : 1.0)) << k.code;
    EXPECT_EQ(f.c->values().next(6), k.turbulence ? 2.0 : 1.0) << k.code;
    EXPECT_EQ(f.c->values().next(5), k.turbulence || k.extra ? 2.0 : 1.0) << k.code;
  }
}

TEST(CellUpdates, MacroCellsWeighVelocitiesByVolume) {
  CellFixture f(22);
  f.c->values().next(2) = 2.0;
  f.c->values().next(3) = 1.0;
  f.c->values().estimation(2) = 4.0;
  f.c->values().estimation(3) = 3.0;
  f.c->accumulate_rk_stage_flow();  // weight 0.5: V = 4
  EXPECT_EQ(f.c->values().next(2), 4.0);
  EXPECT_EQ(f.c->values().next(3), (2.0 + 0.5 * 12.0) / 4.0);
  f.c->values().estimation(2) = 0.0;
  f.c->values().previous(3) = 1.0;
  f.c->update_discharges_semi_implicit();
  EXPECT_EQ(f.c->values().estimation(3), 0.0);
}

// ---- limits ------------------------------------------------------------------------------------

TEST(CellLimits, FroudeLimit) {
  CellFixture f;
  f.b.max_froude = 1.0;
  const double c = std::sqrt(g);
  // Exactly at the limit: left alone; above: brought to it.
  f.c->values().estimation(2) = 1.0;
  f.c->values().estimation(3) = 0.6 * c;
  f.c->values().estimation(4) = 0.8 * c;
  f.c->limit_node_froude_number(level_estimation);
  EXPECT_EQ(f.c->values().estimation(3), 0.6 * c);
  f.c->values().estimation(3) = 1.2 * c;
  f.c->values().estimation(4) = 1.6 * c;
  f.c->limit_node_froude_number(level_estimation);
  double speed, depth;
  f.c->get_node_velocity_and_depth(level_estimation, speed, depth);
  EXPECT_TRUE(test::close(speed / std::sqrt(g * depth), 1.0, 0.0, 1e-14));
  // A dry cell at level 3 loses its next value and its estimation.
  f.c->values().next(2) = 1e-12;
  f.c->values().next(3) = 5.0;
  f.c->values().estimation(3) = 5.0;
  f.c->values().previous(3) = 5.0;
  f.c->limit_node_froude_number(level_next);
  EXPECT_EQ(f.c->values().next(3), 0.0);
  EXPECT_EQ(f.c->values().estimation(3), 0.0);
  EXPECT_EQ(f.c->values().previous(3), 5.0);
  // Vertical cells only reset when dry.
  CellFixture v(25);
  v.b.max_froude = 0.1;
  v.c->values().estimation(2) = 1.0;
  v.c->values().estimation(3) = 10.0;
  v.c->limit_node_froude_number(level_estimation);
  EXPECT_EQ(v.c->values().estimation(3), 10.0);
}

// A macro cell holding less than the dry volume (1e-10 times its 2 m2) keeps that water when the
// Froude limit or the domain's dry test finds it dry; only its velocities go. Cleared, these
// films left the dam breaks onto dry hills short of up to 4e-10 of their water in 10^4 steps.
TEST(CellLimits, DryMacroCellsKeepTheirWater) {
  const double film = 0.5e-10 * 2.0;
  for (const int32_t level : {level_estimation, level_next}) {
    CellFixture f(22);
    const int32_t slot = level == level_next ? slot_next : slot_estimation;
    for (int32_t s = 1; s <= 3; ++s) {
      f.c->values()(s, 2) = film;
      f.c->values()(s, 3) = 3.0;
      f.c->values()(s, 4) = -4.0;
    }
    f.c->limit_node_froude_number(level);
    for (int32_t s = 1; s <= 3; ++s) {
      EXPECT_EQ(f.c->values()(s, 2), film) << level << " slot " << s;
      EXPECT_EQ(f.c->values()(s, 3), s == slot ? 0.0 : 3.0) << level << " slot " << s;
      EXPECT_EQ(f.c->values()(s, 4), s == slot ? 0.0 : -4.0) << level << " slot " << s;
    }
  }
  // The dry test of the domain takes the cell out of the computation with its volume, as the
  // level copy leaves a cell: the estimation at the volume, the next values 0.
  CellFixture f(22);
  for (int32_t s = 1; s <= 3; ++s) {
    f.c->values()(s, 2) = 0.25 * film;
    f.c->values()(s, 3) = 3.0;
    f.c->values()(s, 4) = 3.0;
  }
  f.c->values().previous(2) = film;
  f.c->to_compute = true;
  EXPECT_TRUE(f.c->clear_node_if_dry());
  EXPECT_FALSE(f.c->to_compute);
  EXPECT_EQ(f.c->values().previous(2), film);
  EXPECT_EQ(f.c->values().estimation(2), film);
  EXPECT_EQ(f.c->values().next(2), 0.0);
  for (int32_t s = 1; s <= 3; ++s)
    for (int32_t u = 3; u <= 4; ++u) EXPECT_EQ(f.c->values()(s, u), 0.0) << "slot " << s;
  // A volume below 0, which the pure-water block does not correct, is cleared as before.
  CellFixture n(22);
  n.c->values().estimation(2) = -film;
  n.c->values().estimation(3) = 3.0;
  n.c->limit_node_froude_number(level_estimation);
  EXPECT_EQ(n.c->values().estimation(2), 0.0);
  EXPECT_EQ(n.c->values().estimation(3), 0.0);
  n.c->values().previous(2) = -film;
  EXPECT_TRUE(n.c->clear_node_if_dry());
  EXPECT_EQ(n.c->values().previous(2), 0.0);
}

TEST(CellLimits, OutflowRatio) {
  CellFixture f;
  f.b.simulation_type = 20;
  f.fluxes(1, -1.0, 1.0, 0.5, -0.5);  // out through left and right: Q = 2
  double ratio = 0.0;
  // dt 0.5, area 2: Q dt / A = 0.5.
  f.c->values().estimation(2) = 0.0;
  EXPECT_FALSE(f.c->compute_outflow_limiter_ratio(ratio, false));
  EXPECT_EQ(ratio, 1.0);
  f.c->values().estimation(2) = -0.25;
  EXPECT_TRUE(f.c->compute_outflow_limiter_ratio(ratio, false));
  EXPECT_EQ(ratio, 0.5);
  // The loss source counts as outflow with the flag: Q = 2 + 1 x 2.
  f.c->source()(4) = -1.0;
  EXPECT_TRUE(f.c->compute_outflow_limiter_ratio(ratio, true));
  EXPECT_EQ(ratio, 0.75);
  // A net withdrawal of source 1 counts as outflow too: Q = 4 + 2 x 2, Q dt / A = 2. An
  // inflow there counts for nothing.
  f.c->source()(1) = -2.0;
  EXPECT_TRUE(f.c->compute_outflow_limiter_ratio(ratio, true));
  EXPECT_EQ(ratio, 0.875);
  EXPECT_TRUE(f.c->compute_outflow_limiter_ratio(ratio, false));
  EXPECT_EQ(ratio, 0.5);
  f.c->source()(1) = 2.0;
  EXPECT_TRUE(f.c->compute_outflow_limiter_ratio(ratio, true));
  EXPECT_EQ(ratio, 0.75);
  f.c->source()(1) = 0.0;
  // Model 6 scales the outflow by coefficient 2 / g.
  f.b.simulation_type = 6;
  f.c->coefficients()(2) = 2.0 * g;
  EXPECT_TRUE(f.c->compute_outflow_limiter_ratio(ratio, false));
  EXPECT_EQ(ratio, 0.75);
  // No outflow: a warning block echoed on the console, ratio 1, false.
  CellFixture none;
  none.fluxes(1, 1.0, -1.0, 0.0, 0.0);
  none.c->values().estimation(2) = -1.0;
  std::string out;
  {
    ConsoleCapture capture;
    EXPECT_FALSE(none.c->compute_outflow_limiter_ratio(ratio, true));
    out = capture.text();
  }
  EXPECT_EQ(ratio, 1.0);
  EXPECT_NE(out.find(">>>> warning"), std::string::npos) << out;
  EXPECT_NE(out.find("No qout for flux and source limitation of continuity unknowns"), std::string::npos)
      << out;
}

// ---- strong conditions, merging and dumps ------------------------------------------------------

TEST(CellStrongConditions, ImposedValuesByCode) {
  struct Case {
    uint8_t code;
    int32_t unknown;
    double expected;
  };
  const std::vector<Case> cases = {{1, 2, 10.5}, {11, 2, 10.5}, {2, 2, 0.5}, {21, 2, 0.5},
                                   {3, 5, 10.5}, {4, 5, 10.5},  {5, 6, 10.5}};
  for (const Case& k : cases) {
    CellFixture f(21, 6);
    f.c->values().previous(1) = 10.0;
    f.c->strong_bc_type = k.code;
    f.c->own_side_values().strong_bc_value = 10.5;
    f.c->evaluate_node_strong_bc();
    EXPECT_EQ(f.c->values().estimation(k.unknown), k.expected) << int(k.code);
    EXPECT_EQ(f.c->values().next(k.unknown), k.expected) << int(k.code);
  }
  // A cell without the unknown its code imposes keeps every value: the places past its
  // unknowns hold its other levels.
  for (const uint8_t code : {3, 4, 5}) {
    CellFixture f(21, code == 5 ? 5 : 4);
    f.c->strong_bc_type = code;
    f.c->own_side_values().strong_bc_value = 10.5;
    f.c->evaluate_node_strong_bc();
    for (int32_t u = 1; u <= f.c->values().count(); ++u) {
      for (int32_t slot = 1; slot <= 3; ++slot) EXPECT_EQ(f.c->values()(slot, u), 0.0) << int(code);
    }
  }
  CellFixture none(21, 6);
  none.c->strong_bc_type = 9;
  none.c->own_side_values().strong_bc_value = 1.0;
  none.c->evaluate_node_strong_bc();
  for (int32_t u = 1; u <= 6; ++u) EXPECT_EQ(none.c->values().estimation(u), 0.0);
}

TEST(CellStrongConditions, SeriesAtTheStageTime) {
  CellFixture f;
  f.c->strong_bc_type = 1;
  f.c->strong_bc_tabulated = true;
  f.c->own_side_values().strong_bc_series = std::make_unique<TABULAR_VALUES>();
  TABULAR_VALUES& s = *f.c->side_values().strong_bc_series;
  s.init_tabular_values();
  s.allocate_tabular_values(2, 2);
  s.values(1, 1) = 0.0;
  s.values(2, 1) = 10.0;
  s.values(1, 2) = 1.0;
  s.values(2, 2) = 2.0;
  s.min_abscissa = 0.0;
  s.max_abscissa = 10.0;
  f.b.current_time = 4.0;
  f.b.time_step = 2.0;
  f.b.rk_stage = 1;
  f.c->evaluate_node_strong_bc();
  EXPECT_TRUE(test::close(f.c->values().estimation(2), 1.4, 1e-14, 0.0));
  f.b.rk_stage = 2;
  f.c->evaluate_node_strong_bc();
  EXPECT_TRUE(test::close(f.c->values().estimation(2), 1.6, 1e-14, 0.0));
  EXPECT_TRUE(test::close(f.c->values().next(2), 1.6, 1e-14, 0.0));
}

// A series at its ends at the stage time: one record is held (the lookup has no interval and
// left 0), and a falling depth carried on past its last record gives no water, not a depth
// below 0.
TEST(CellStrongConditions, SeriesAtItsEndsImposesADepthNotBelowZero) {
  struct Case {
    std::vector<std::vector<double>> rows;
    double depth;
  };
  for (const Case& k : {Case{{{100.0, 1.5}}, 1.5}, Case{{{0.0, 1.0}, {2.0, 0.5}}, 0.0}}) {
    CellFixture f;
    f.c->strong_bc_type = 1;
    f.c->strong_bc_tabulated = true;
    f.c->own_side_values().strong_bc_series = std::make_unique<TABULAR_VALUES>();
    TABULAR_VALUES& s = *f.c->side_values().strong_bc_series;
    s.init_tabular_values();
    s.allocate_tabular_values(static_cast<int32_t>(k.rows.size()), 2);
    for (size_t r = 0; r < k.rows.size(); ++r) {
      s.values(static_cast<int32_t>(r) + 1, 1) = k.rows[r][0];
      s.values(static_cast<int32_t>(r) + 1, 2) = k.rows[r][1];
    }
    s.sort_tabular_values();
    f.b.current_time = 8.0;
    f.b.time_step = 2.0;
    for (const int32_t stage : {1, 2}) {
      f.b.rk_stage = stage;
      f.c->evaluate_node_strong_bc();
      EXPECT_EQ(f.c->values().estimation(2), k.depth) << stage;
      EXPECT_EQ(f.c->values().next(2), k.depth) << stage;
    }
  }
}

// A 3 x 3 block whose centre cell (2, 2) looks for a merging neighbour.
struct MergeFixture {
  MergeFixture() {
    b.node_model = 21;
    b.state_count = 4;
    b.border_value_count = 1;
    b.flux_count = 1;
    b.nbx = 3;
    b.nby = 3;
    b.dx = 1.0;
    b.dy = 1.0;
    b.allocate_mask_storages();
    b.reserve_block_storage(5, 4);
    CELL_NUMBERS numbers(b.node_numbers, b);
    centre = create_block_node(b, 1);
    const std::array<std::pair<int32_t, int32_t>, 4> at{{{1, 2}, {3, 2}, {2, 1}, {2, 3}}};
    b.nap(2, 2) = 1;
    numbers.set(2, 2, 1);
    for (int32_t k = 0; k < 4; ++k) {
      NODE_2D_PURE_WATER* n = create_block_node(b, k + 2);
      n->set_area(1.0);
      n->used = true;
      b.nap(at[k].first, at[k].second) = 1;
      numbers.set(at[k].first, at[k].second, k + 2);
      side[k] = static_cast<BORDER_PURE_WATER*>(create_block_border(b, 1, k + 1));
      side[k]->init_border_fv_2d(k < 2 ? 'x' : 'y', b, k + 1);
      side[k]->own_side_links().own_length = 1.0;
      side[k]->set_length_to_own_length();
      neighbour[k] = n;
    }
    // The neighbour's side shared with the centre.
    neighbour[0]->set_right_border(side[0]);
    neighbour[1]->set_left_border(side[1]);
    neighbour[2]->set_up_border(side[2]);
    neighbour[3]->set_down_border(side[3]);
  }
  CellBlock b;
  NODE_2D_PURE_WATER* centre;
  std::array<NODE_2D_PURE_WATER*, 4> neighbour{};
  std::array<BORDER_PURE_WATER*, 4> side{};
};

TEST(CellMerging, LongestOpenSideThenSmallestAreaTiesKeepAll) {
  MergeFixture all;
  EXPECT_EQ(all.centre->choose_merge_neighbour(all.b, 2, 2),
            (std::array<bool, 4>{true, true, true, true}));
  MergeFixture longer;
  longer.side[2]->own_side_links().own_length = 1.5;
  EXPECT_EQ(longer.centre->choose_merge_neighbour(longer.b, 2, 2),
            (std::array<bool, 4>{false, false, true, false}));
  MergeFixture smaller;
  smaller.neighbour[1]->set_area(0.5);
  smaller.neighbour[3]->set_area(0.5);
  EXPECT_EQ(smaller.centre->choose_merge_neighbour(smaller.b, 2, 2),
            (std::array<bool, 4>{false, true, false, true}));
  // A neighbour left out of the computation (no open area, or a small cut cell itself) is
  // skipped, however long the side it shares.
  MergeFixture unused;
  unused.side[0]->own_side_links().own_length = 1.5;
  unused.neighbour[0]->used = false;
  EXPECT_EQ(unused.centre->choose_merge_neighbour(unused.b, 2, 2),
            (std::array<bool, 4>{false, true, true, true}));
  // A side with boundary values or status 14, 15 never counts; outside the mask is skipped.
  MergeFixture closed;
  closed.side[0]->allocate_border_bc_values();
  closed.neighbour[1]->set_area(0.1);
  closed.side[1]->status = 14;
  closed.side[2]->status = 15;
  closed.b.nap(2, 3) = 0;
  EXPECT_EQ(closed.centre->choose_merge_neighbour(closed.b, 2, 2),
            (std::array<bool, 4>{false, false, false, false}));
}

// The gutters read the same choice as one-byte flags through the cell's own block: exactly 1
// on the chosen sides, and whatever the flags held before cleared.
TEST(CellMerging, NeighbourGeometryFlagsOneOnTheChosenSides) {
  struct Case {
    int32_t longer;  // side 0..3 made 1.5 long, -1 for none
    std::array<int8_t, 4> want;
  };
  const Case cases[] = {{-1, {1, 1, 1, 1}}, {2, {0, 0, 1, 0}}, {1, {0, 1, 0, 0}}};
  for (const Case& c : cases) {
    MergeFixture f;
    if (c.longer >= 0) f.side[static_cast<size_t>(c.longer)]->own_side_links().own_length = 1.5;
    std::array<int8_t, 4> flags{7, 7, 7, 7};
    f.centre->compute_node_neighbour_geometry(flags, 2, 2);
    EXPECT_EQ(flags, c.want) << c.longer;
  }
}

TEST(CellDumps, GroupsNamesAndTheCounter) {
  CellFixture f;
  f.c->values().estimation(2) = 1.5;
  f.c->taken_runs &= static_cast<uint8_t>(~CELL_RUN_MAXIMA);
  DYNAMIC_LIST_OF_GROUP set;
  set.init_parameter_groups();
  f.c->dump_node_fv_2d(set);
  const std::string first = set.groups(set.current_group).name;
  f.c->dump_node_with_borders(set);
  const std::string second = set.groups(set.current_group - 4).name;
  ASSERT_EQ(first.substr(0, 4), "node");
  const int32_t n = std::stoi(first.substr(4));
  EXPECT_EQ(second, "node" + std::to_string(n + 1));
  EXPECT_EQ(set.groups(set.current_group - 3).name, "left border" + std::to_string(n + 1));
  EXPECT_EQ(set.groups(set.current_group).name, "down border" + std::to_string(n + 1));
  const DYNAMIC_LIST_OF_PARAM& g1 = set.groups(1);
  std::vector<std::string> names;
  for (int32_t k = 1; k <= g1.count; ++k) names.push_back(g1.params(k).name);
  const std::vector<std::string> head = {"computed position",
                                         "celerity",
                                         "position number",
                                         "rcm position",
                                         "celerity conc",
                                         "status",
                                         "type of strong bc",
                                         "cut cell",
                                         "has source",
                                         "in strip",
                                         "locked",
                                         "merged",
                                         "nb borders",
                                         "to compute",
                                         "used",
                                         "wet",
                                         "which_update_prop",
                                         "estimation unk1",
                                         "next value unk1",
                                         "previous value unk1"};
  ASSERT_GE(names.size(), head.size());
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + head.size()), head);
  EXPECT_EQ(set.get_double_value("estimation unk2", first), 1.5);
  EXPECT_NE(set.find_parameter("source6", first), 0);
  EXPECT_NE(set.find_parameter("rhs5", first), 0);
  EXPECT_EQ(set.find_parameter("risk values1", first), 0);
  EXPECT_EQ(set.find_parameter("derivative value x1", first), 0);
  // Unnumbered: the group "node".
  f.c->dump_node_fv_2d(set, false);
  EXPECT_EQ(set.groups(set.current_group).name, "node");
}

TEST(CellDumps, BlockDumpOfTheCellAtAGridCell) {
  CellFixture f;
  f.b.nbx = 3;
  f.b.nby = 2;
  f.b.allocate_mask_storages();
  CELL_NUMBERS(f.b.node_numbers, f.b).set(2, 1, 1);
  f.b.time_step = 0.25;
  f.b.iteration = 7;
  f.b.current_time = 3.5;
  DYNAMIC_LIST_OF_GROUP set;
  set.init_parameter_groups();
  f.b.dump_mesh_2d_fv(set, 2, 1);
  f.b.time_step = 0.5;
  f.b.dump_mesh_2d_fv(set, 3, 2);  // no cell there: the mesh values only
  EXPECT_EQ(set.get_double_value("timestep", "mesh"), 0.5);
  EXPECT_EQ(set.get_integer_value("iterate", "mesh"), 7);
  EXPECT_EQ(set.get_double_value("current time", "mesh"), 3.5);
  EXPECT_EQ(set.groups(set.find_group("mesh")).count, 3);
  // mesh, the cell and its four borders.
  EXPECT_EQ(set.count, 6);
  EXPECT_EQ(set.groups(2).name.substr(0, 4), "node");
}

TEST(CellRelease, ResetForgetsLinksAndRuns) {
  CellFixture f;
  f.c->reset_node_fv_2d();
  EXPECT_EQ(f.c->block, nullptr);
  EXPECT_EQ(f.c->left_border(), nullptr);
  EXPECT_FALSE(f.c->values().is_allocated());
  EXPECT_FALSE(f.c->rhs().is_allocated());
  EXPECT_FALSE(f.c->coefficients().is_allocated());
}

TEST(CellRelease, TheFinaliserIsTheReset) {
  CellFixture f;
  f.c->finalize_node_2d_pure_water();
  EXPECT_EQ(f.c->block, nullptr);
  EXPECT_EQ(f.c->left_border(), nullptr);
  EXPECT_EQ(f.c->up_border(), nullptr);
  EXPECT_FALSE(f.c->values().is_allocated());
  EXPECT_FALSE(f.c->source().is_allocated());
}

// ---- the variants' operations under their own names -------------------------------------------

// Every value of a cell and its sides that the variants' operations read, the same in each
// fixture: unknowns at three levels, rates, sources, coefficients, the sides' fluxes, depths
// and linked states, and the macro values.
struct VariantFixture : CellFixture {
  VariantFixture(int8_t model, int8_t unknowns) : CellFixture(model, unknowns) {
    b.courant_number = 0.5;
    b.max_froude = 0.1;
    const UNKNOWN_TRIPLES v = c->values();
    for (int32_t k = 1; k <= v.count(); ++k)
      for (int32_t s = 1; s <= 3; ++s) v(s, k) = 0.5 + 0.25 * k + 0.125 * s;
    for (int32_t i = 1; i <= c->rhs().size(); ++i) c->rhs()(i) = 0.1 * i;
    for (int32_t i = 1; i <= c->source().size(); ++i) c->source()(i) = 0.01 * i;
    for (int32_t i = 1; i <= c->coefficients().size(); ++i) c->coefficients()(i) = 0.03 * i;
    for (int32_t k = 1; k <= 7; ++k) fluxes(k, -0.2 * k, 0.3 * k, -0.1 * k, 0.05 * k);
    for (BORDER_PURE_WATER* e : side) {
      e->set_first_node(c);
      e->set_second_node(c);
      e->link_border_to_node_unknowns(false, false);
      e->set_border_orientation_pointers();
    }
    depths(1.0, 1.5, 0.75, 1.25);
    c->own_side_values().macro_values.allocate(3);
    c->own_side_values().macro_values(2) = &macro[1];
    c->own_side_values().macro_values(3) = &macro[2];
  }
  // Everything an operation may write, and its result.
  std::vector<double> snapshot(double result) const {
    std::vector<double> out{result, c->wave_speed()};
    const UNKNOWN_TRIPLES v = c->values();
    for (int32_t k = 1; k <= v.count(); ++k)
      for (int32_t s = 1; s <= 3; ++s) out.push_back(v(s, k));
    for (const VALUE_RUN& r : {c->rhs(), c->source(), c->coefficients()})
      for (int32_t i = 1; i <= r.size(); ++i) out.push_back(r(i));
    return out;
  }
  std::array<double, 3> macro{0.0, 3.0, 1.5};
};

TEST(CellVariants, OperationsUnderTheirOwnNamesGiveTheTablePlaces) {
  using OP = std::function<double(NODE_2D_PURE_WATER&)>;
  struct Case {
    const char* name;
    int8_t model;
    OP own;    // the operation under its own name
    OP table;  // the place of the cell's operation table
  };
  auto macro = [](NODE_2D_PURE_WATER& n) -> NODE_2D_FV_MACRO& {
    return dynamic_cast<NODE_2D_FV_MACRO&>(n);
  };
  auto conv = [](NODE_2D_PURE_WATER& n) -> NODE_2D_CONVECTION& {
    return dynamic_cast<NODE_2D_CONVECTION&>(n);
  };
  auto wave = [](NODE_2D_PURE_WATER& n) -> NODE_2D_DIFFUSIVE_WAVE& {
    return dynamic_cast<NODE_2D_DIFFUSIVE_WAVE&>(n);
  };
  auto vert = [](NODE_2D_PURE_WATER& n) -> NODE_2D_VERTICAL& {
    return dynamic_cast<NODE_2D_VERTICAL&>(n);
  };
  auto speed_depth = [](double s, double d) { return 1000.0 * s + d; };
  const std::vector<Case> cases = {
      {"compute_node_wave_speed_macro", 22,
       [&](auto& n) {
         macro(n).compute_node_wave_speed_macro();
         return 0.0;
       },
       [](auto& n) {
         n.compute_node_wave_speed();
         return 0.0;
       }},
      {"is_new_value_negative_macro", 22,
       [&](auto& n) {
         n.values().estimation(3) = -1.0;
         return double(macro(n).is_new_value_negative_macro(3));
       },
       [](auto& n) {
         n.values().estimation(3) = -1.0;
         return double(n.is_new_value_negative(3));
       }},
      {"is_node_dry_macro", 22,
       [&](auto& n) {
         n.values().previous(2) = 1e-10;
         return double(macro(n).is_node_dry_macro(level_previous));
       },
       [](auto& n) {
         n.values().previous(2) = 1e-10;
         return double(n.is_node_dry(level_previous));
       }},
      {"reset_node_unknowns_level_macro", 22,
       [&](auto& n) {
         macro(n).reset_node_unknowns_level_macro(level_next);
         return 0.0;
       },
       [](auto& n) {
         n.reset_node_unknowns_level(level_next);
         return 0.0;
       }},
      {"reset_node_new_values_macro", 22,
       [&](auto& n) {
         macro(n).reset_node_new_values_macro();
         return 0.0;
       },
       [](auto& n) {
         n.reset_node_new_values();
         return 0.0;
       }},
      {"get_node_velocity_and_depth_macro", 22,
       [&](auto& n) {
         double s = 0, d = 0;
         macro(n).get_node_velocity_and_depth_macro(level_previous, s, d);
         return speed_depth(s, d);
       },
       [&](auto& n) {
         double s = 0, d = 0;
         n.get_node_velocity_and_depth(level_previous, s, d);
         return speed_depth(s, d);
       }},
      {"scale_macro_node_discharges", 22,
       [&](auto& n) {
         macro(n).scale_macro_node_discharges(level_estimation, 0.5);
         return 0.0;
       },
       [](auto& n) {
         n.scale_node_discharges(level_estimation, 0.5);
         return 0.0;
       }},
      {"compute_friction_coefficient_macro", 22,
       [&](auto& n) {
         macro(n).compute_friction_coefficient_macro();
         return 0.0;
       },
       [](auto& n) {
         n.compute_friction_coefficient();
         return 0.0;
       }},
      {"compute_continuity_residual_macro", 22,
       [&](auto& n) {
         macro(n).compute_continuity_residual_macro();
         return 0.0;
       },
       [](auto& n) {
         n.compute_continuity_residual();
         return 0.0;
       }},
      {"update_depth_explicit_macro", 22,
       [&](auto& n) {
         macro(n).update_depth_explicit_macro();
         return 0.0;
       },
       [](auto& n) {
         n.update_depth_explicit();
         return 0.0;
       }},
      {"update_discharges_semi_implicit_macro", 22,
       [&](auto& n) {
         macro(n).update_discharges_semi_implicit_macro();
         return 0.0;
       },
       [](auto& n) {
         n.update_discharges_semi_implicit();
         return 0.0;
       }},
      {"accumulate_rk_stage_flow_macro", 22,
       [&](auto& n) {
         macro(n).accumulate_rk_stage_flow_macro();
         return 0.0;
       },
       [](auto& n) {
         n.accumulate_rk_stage_flow();
         return 0.0;
       }},
      {"compute_outflow_limiter_ratio_macro", 22,
       [&](auto& n) {
         double r = 0;
         const bool l = macro(n).compute_outflow_limiter_ratio_macro(r, true);
         return r + 10.0 * l;
       },
       [](auto& n) {
         double r = 0;
         const bool l = n.compute_outflow_limiter_ratio(r, true);
         return r + 10.0 * l;
       }},
      {"compute_node_wave_speed_diffusive_wave", 24,
       [&](auto& n) {
         wave(n).compute_node_wave_speed_diffusive_wave();
         return 0.0;
       },
       [](auto& n) {
         n.compute_node_wave_speed();
         return 0.0;
       }},
      {"compute_momentum_residual_diffusive_wave", 24,
       [&](auto& n) {
         wave(n).compute_momentum_residual_diffusive_wave();
         return 0.0;
       },
       [](auto& n) {
         n.compute_momentum_residual();
         return 0.0;
       }},
      {"compute_node_wave_speed_convection", 23,
       [&](auto& n) {
         conv(n).compute_node_wave_speed_convection();
         return 0.0;
       },
       [](auto& n) {
         n.compute_node_wave_speed();
         return 0.0;
       }},
      {"compute_node_friction_convection", 23,
       [&](auto& n) {
         conv(n).compute_node_friction_convection(1);
         return 0.0;
       },
       [](auto& n) {
         n.compute_node_friction_pure_water(1);
         return 0.0;
       }},
      {"compute_node_residual_convection", 23,
       [&](auto& n) {
         conv(n).compute_node_residual_convection(1);
         return 0.0;
       },
       [](auto& n) {
         n.compute_node_residual_pure_water(1);
         return 0.0;
       }},
      {"update_node_unknowns_convection", 23,
       [&](auto& n) {
         conv(n).update_node_unknowns_convection(1);
         return 0.0;
       },
       [](auto& n) {
         n.update_node_unknowns_pure_water(1);
         return 0.0;
       }},
      {"accumulate_rk_stage_flow_convection", 23,
       [&](auto& n) {
         conv(n).accumulate_rk_stage_flow_convection();
         return 0.0;
       },
       [](auto& n) {
         n.accumulate_rk_stage_flow();
         return 0.0;
       }},
      {"reset_node_unknowns_level_convection", 23,
       [&](auto& n) {
         conv(n).reset_node_unknowns_level_convection(level_estimation);
         return 0.0;
       },
       [](auto& n) {
         n.reset_node_unknowns_level(level_estimation);
         return 0.0;
       }},
      {"copy_node_levels_by_mode_convection", 23,
       [&](auto& n) {
         conv(n).copy_node_levels_by_mode_convection(0);
         return 0.0;
       },
       [](auto& n) {
         n.copy_node_levels_by_mode(0);
         return 0.0;
       }},
      {"limit_node_froude_number_convection", 23,
       [&](auto& n) {
         n.values().previous(2) = 0.0;
         conv(n).limit_node_froude_number_convection(level_estimation);
         return 0.0;
       },
       [](auto& n) {
         n.values().previous(2) = 0.0;
         n.limit_node_froude_number(level_estimation);
         return 0.0;
       }},
      {"is_node_dry_vertical", 25,
       [&](auto& n) {
         n.values().previous(2) = 0.0005;
         return double(vert(n).is_node_dry_vertical(level_previous));
       },
       [](auto& n) {
         n.values().previous(2) = 0.0005;
         return double(n.is_node_dry(level_previous));
       }},
      {"limit_node_froude_number_vertical", 25,
       [&](auto& n) {
         n.values().estimation(2) = 0.0005;
         vert(n).limit_node_froude_number_vertical(level_estimation);
         return 0.0;
       },
       [](auto& n) {
         n.values().estimation(2) = 0.0005;
         n.limit_node_froude_number(level_estimation);
         return 0.0;
       }},
  };
  for (const Case& k : cases) {
    VariantFixture own(k.model, 5);
    VariantFixture table(k.model, 5);
    const std::vector<double> before = own.snapshot(0.0);
    const std::vector<double> a = own.snapshot(k.own(*own.c));
    const std::vector<double> b = table.snapshot(k.table(*table.c));
    EXPECT_EQ(a, b) << k.name;
    // Each operation acts on this fixture (a result, or a value it writes).
    EXPECT_NE(a, before) << k.name;
  }
}

}  // namespace
}  // namespace nolt
