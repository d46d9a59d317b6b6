// Junctions of reaches: the mass balance of the connected borders' discharges and the Newton
// iteration that gives them one level, against hand values and closed forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/console/console.hpp"
#include "fv1d/network/network_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::TestNetwork;

// One connection: a reach-end border (with a boundary condition, so that a tabulated node
// lends it its own relation) on a node of the given law.
struct Connection {
  double sign;
  int8_t kind;  // 1 rectangular of width `width`, 3 the trapezoid, 2 the kinked table below
  double width, bed, area, discharge;
};

// A trapezoid of bottom 2 m and side slope 1, tabulated every 0.5 m up to 4 m.
std::unique_ptr<TABULAR_VALUES> trapezoid() {
  auto t = std::make_unique<TABULAR_VALUES>();
  t->init_tabular_values();
  t->allocate_tabular_values(9, 4);
  for (int32_t i = 1; i <= 9; ++i) {
    const double h = 0.5 * (i - 1);
    t->values(i, 1) = h;
    t->values(i, 2) = (2.0 + h) * h;
    t->values(i, 3) = 2.0 + 2.0 * std::sqrt(2.0) * h;
    t->values(i, 4) = 2.0 + 2.0 * h;
  }
  t->select_tabular_abscissa_column(1);
  return t;
}

// Width 10 m up to 1.9 m and above 2.1 m, 1 m between: Newton's steps towards a level of 2 m
// from an area of 20 m2 jump over the narrow part, to 18.2 m2 and back to 20 m2.
std::unique_ptr<TABULAR_VALUES> kinked() {
  auto t = std::make_unique<TABULAR_VALUES>();
  t->init_tabular_values();
  t->allocate_tabular_values(4, 3);
  const double rows[4][3] = {{0, 0, 10}, {1.9, 19, 13.8}, {2.1, 19.2, 14.2}, {4, 38.2, 18}};
  for (int32_t i = 1; i <= 4; ++i)
    for (int32_t c = 1; c <= 3; ++c) t->values(i, c) = rows[i - 1][c - 1];
  t->select_tabular_abscissa_column(1);
  return t;
}

struct Confluence {
  explicit Confluence(const std::vector<Connection>& connections) {
    const auto n = static_cast<int32_t>(connections.size());
    junction.initialise_junction_1d(n, 7, network);
    for (int32_t k = 1; k <= n; ++k) {
      const Connection& c = connections[k - 1];
      auto node = network.new_node();
      node->section_kind = c.kind;
      if (c.kind == 3) node->relation = trapezoid();
      if (c.kind == 2) node->relation = kinked();
      node->link_node_section_references_1d();
      *node->section_values(4) = c.width;
      auto border = std::make_unique<BORDER_FV_1D>();
      border->border_type = 6;
      border->initialise_border_1d(network, k);
      border->first_node = border->second_node = node.get();
      border->link_border_section_views_1d();
      border->states(1).value = c.bed;
      border->states(3).value = c.discharge;
      border->set_border_section_from_value_1d(c.area);
      junction.connected_borders(k) = border.get();
      junction.border_signs(k) = c.sign;
      nodes.push_back(std::move(node));
      borders.push_back(std::move(border));
    }
  }
  BORDER_FV_1D& border(size_t k) { return *borders[k - 1]; }
  double level(size_t k) { return border(k).states(1).value + border(k).section_states(2).value; }
  double net_inflow() {
    double sum = 0.0;
    for (size_t k = 1; k <= borders.size(); ++k)
      sum += junction.border_signs(k) * border(k).states(3).value;
    return sum;
  }

  TestNetwork network;
  JUNCTION_1D_FV junction;
  std::vector<std::unique_ptr<test::TestNode>> nodes;
  std::vector<std::unique_ptr<BORDER_FV_1D>> borders;
};

TEST(NetworkJunctions, MassBalanceSharesTheImbalanceEqually) {
  struct Case {
    std::vector<double> signs, discharges, expected;
  };
  for (const Case& c : {Case{{1, -1}, {3, 1}, {2, 2}}, Case{{1, 1, -1}, {1, 2, 6}, {2, 3, 5}},
                        Case{{1}, {4}, {0}}, Case{{-1}, {-2.5}, {0}}}) {
    std::vector<Connection> connections;
    for (size_t k = 0; k < c.signs.size(); ++k)
      connections.push_back({c.signs[k], 1, 2.0, 0.0, 3.0, c.discharges[k]});
    Confluence j(connections);
    j.junction.solve_junction_linear_system();
    for (size_t k = 1; k <= c.signs.size(); ++k) {
      EXPECT_TRUE(test::close(j.border(k).states(3).value, c.expected[k - 1], 1e-14, 1e-14));
      EXPECT_EQ(j.border(k).states(2).value, 3.0);  // areas unchanged
    }
  }
}

// A node that the flow enters from the junction takes its lateral sources (per metre, times
// its length) between the junction's face and its own downstream face: the balance counts
// the face's discharge, its node's less those sources, and writes it back to the border.
TEST(NetworkJunctions, TheLateralSourcesOfANodeBelowTheConfluenceAreNoImbalance) {
  struct Case {
    std::vector<double> signs, discharges;
    size_t fed;  // the connection whose node has the sources
    double inflow, infiltration;
    std::vector<double> expected;
  };
  const double third = 1.0 / 3.0;
  for (const Case& c : {
           // 2 m3/s on 100 m below the confluence of 5 and 0: the face carries 5, balanced.
           Case{{1, 1, -1}, {5, 0, 7}, 3, 0.02, 0.0, {5, 0, 5}},
           // Losses count too: 1 m3/s net, the face 6, 1 m3/s shared.
           Case{{1, 1, -1}, {5, 0, 7}, 3, 0.02, -0.01, {5 + third, third, 6 - third}},
           // Flowing toward the junction the node's discharge is the face's: 12 shared.
           Case{{1, 1, -1}, {5, 0, -7}, 3, 0.02, 0.0, {1, -4, -3}},
           // A reach ending at the junction, its flow leaving it upstream: the face -3 + 1.
           Case{{1, -1}, {-3, -1}, 1, 0.01, 0.0, {-1.5, -1.5}},
       }) {
    std::vector<Connection> connections;
    for (size_t k = 0; k < c.signs.size(); ++k)
      connections.push_back({c.signs[k], 1, 2.0, 0.0, 3.0, c.discharges[k]});
    Confluence j(connections);
    NODE_1D_FV& node = *j.nodes[c.fed - 1];
    node.length = 100.0;
    if (node.source_terms.size() < 3) node.source_terms.allocate(3);
    node.source_terms(1) = c.inflow;
    node.source_terms(3) = c.infiltration;
    j.junction.solve_junction_linear_system();
    for (size_t k = 1; k <= c.signs.size(); ++k)
      EXPECT_TRUE(test::close(j.border(k).states(3).value, c.expected[k - 1], 1e-14, 1e-14))
          << k << " " << j.border(k).states(3).value;
    EXPECT_TRUE(test::close(j.net_inflow(), 0.0, 1e-14, 0.0));
  }
}

TEST(NetworkJunctions, ADryBorderTakesPartWithNoDischarge) {
  Confluence j({{1, 1, 2.0, 0.0, 5e-7, 3.0}, {-1, 1, 2.0, 0.0, 2.0, 1.0}});
  j.junction.solve_junction_linear_system();
  EXPECT_EQ(j.border(1).states(2).value, 1e-6);
  EXPECT_EQ(j.border(1).section_states(2).value, 1e-3);
  // Its discharge 0 joins the balance: 0 - 1 shared, 0.5 through both.
  EXPECT_TRUE(test::close(j.border(1).states(3).value, 0.5, 1e-15, 1e-14));
  EXPECT_TRUE(test::close(j.border(2).states(3).value, 0.5, 1e-15, 1e-14));
}

TEST(NetworkJunctions, TwoRectanglesMeetHalfWayInOneStep) {
  // Width 4, bed 0, depths 1 and 2: the first step moves (h2 - h1) B / 2 = 2 m2 from the
  // second to the first, the second step finds nothing to correct.
  Confluence j({{1, 1, 4.0, 0.0, 4.0, 1.5}, {-1, 1, 4.0, 0.0, 8.0, 1.5}});
  j.junction.iterate_junction();
  EXPECT_EQ(j.junction.newton_iterations, 2);
  for (size_t k = 1; k <= 2; ++k) {
    EXPECT_EQ(j.border(k).states(2).value, 6.0);
    EXPECT_EQ(j.border(k).section_states(2).value, 1.5);
    EXPECT_EQ(j.border(k).momentum_area, 6.0);
    EXPECT_EQ(j.border(k).states(3).value, 1.5);  // discharges unchanged
  }
  // A dead end has nothing to equalise.
  Confluence end({{1, 1, 4.0, 2.0, 5.0, 1.0}});
  end.junction.compute_junction();
  EXPECT_EQ(end.border(1).states(2).value, 5.0);
  EXPECT_EQ(end.border(1).states(3).value, 0.0);
}

TEST(NetworkJunctions, FiveReachesOfMixedSectionsBalanceAndLevel) {
  Confluence j({{1, 1, 5.0, 10.0, 6.0, 4.0},
                {1, 3, 0.0, 10.4, 3.0, 2.5},
                {-1, 1, 8.0, 9.8, 20.0, 9.0},
                {1, 3, 0.0, 10.1, 8.0, 1.0},
                {-1, 1, 2.5, 10.2, 1.0, -0.5}});
  const double before = [&] {
    double s = 0.0;
    for (size_t k = 1; k <= 5; ++k) s += j.border(k).states(2).value;
    return s;
  }();
  ConsoleCapture capture;
  j.junction.compute_junction();
  EXPECT_TRUE(test::close(j.net_inflow(), 0.0, 1e-12, 0.0));
  for (size_t k = 2; k <= 5; ++k) EXPECT_TRUE(test::close(j.level(k), j.level(1), 1e-8, 0.0)) << k;
  EXPECT_LT(j.junction.newton_iterations, 100);
  EXPECT_EQ(capture.text().find("warning"), std::string::npos);
  // The levels lie between the lowest and highest before, and the water moved is finite.
  double after = 0.0;
  for (size_t k = 1; k <= 5; ++k) after += j.border(k).states(2).value;
  EXPECT_TRUE(std::isfinite(after));
  EXPECT_GT(after, 0.0);
  EXPECT_NE(after, before);  // the widths differ: equal levels do not keep the sum
}

TEST(NetworkJunctions, AnIterationThatCannotSettleWarnsOnce) {
  // The kinked section against a very wide one at level 2 m.
  Confluence j({{1, 2, 0.0, 0.0, 20.0, 0.0}, {-1, 1, 1e6, 0.0, 2e6, 0.0}});
  j.network.verbose = true;
  ConsoleCapture capture;
  j.junction.iterate_junction();
  EXPECT_EQ(j.junction.newton_iterations, 100);
  const std::string text = capture.text();
  const size_t first = text.find("Max iteration in junction");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(text.find("Max iteration in junction", first + 1), std::string::npos);
}

TEST(NetworkJunctions, ASingularSystemWarnsOnceAndLeavesNoNaN) {
  // A zero top width: no level slope to solve with.
  Confluence j({{1, 1, 0.0, 0.0, 2.0, 1.0}, {-1, 1, 4.0, 0.0, 8.0, 1.0}});
  j.network.verbose = true;
  ConsoleCapture capture;
  for (int call = 0; call < 3; ++call) j.junction.compute_junction();
  const std::string text = capture.text();
  const size_t first = text.find("Singular system in junction 7");
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_EQ(text.find("Singular system", first + 1), std::string::npos);
  for (size_t k = 1; k <= 2; ++k) {
    EXPECT_EQ(j.border(k).states(2).value, k == 1 ? 2.0 : 8.0);
    for (const STATE_1D& s : j.border(k).section_states) EXPECT_FALSE(std::isnan(s.value));
    EXPECT_FALSE(std::isnan(j.border(k).states(3).value));
  }
}

// Seeded confluences of two to four rectangular reach ends at several beds, widths, depths and
// subcritical discharges, against the closed forms of their conditions.
// - Level form: the levels z + A/B are linear in the areas, so one Newton step reaches the
//   smallest correction sum dA^2 under equal levels, A_p = B_p (L - z_p) with
//   L = sum B_p (A_p + B_p z_p) / sum B_p^2, and the second step confirms it.
// - Energy form: every head z + A/B + Q^2/(2 g A^2) the same and the discharges untouched.
//   Started at areas off a point of equal heads by a relative eps, the areas land on the
//   point of the equal-head curve nearest the start (found here by the head H, each area
//   solved from its own head on the subcritical branch) but for the second order of the
//   correction, which the linearised steps leave: the gap falls as eps^2.
// - Both forms after the mass balance: the net inflow 0 to round-off.
TEST(NetworkJunctions, SeededConfluencesMeetTheirLevelAndHeadConditions) {
  constexpr double g = 9.81;
  uint64_t state = 0x6a756e6374696f6eULL;
  const auto uniform = [&](double lo, double hi) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return lo + (hi - lo) * static_cast<double>(state >> 11) * 0x1.0p-53;
  };
  double worst_ratio[2] = {0.0, 0.0};
  for (int seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE(seed);
    const int n = 2 + seed % 3;
    std::vector<Connection> c;
    for (int k = 0; k < n; ++k) {
      const double b = uniform(2.0, 20.0), h = uniform(0.6, 3.0);
      const double q = uniform(-0.5, 0.5) * std::sqrt(g * h) * b * h;  // |Fr| below 0.5
      c.push_back({k == 0 || uniform(0, 1) < 0.5 ? 1.0 : -1.0, 1, b, uniform(9.8, 10.2), b * h, q});
    }
    // Level form.
    {
      Confluence j(c);
      double top = 0.0, bottom = 0.0;
      for (const Connection& k : c) {
        top += k.width * (k.area + k.width * k.bed);
        bottom += k.width * k.width;
      }
      const double level = top / bottom;
      j.junction.iterate_junction();
      EXPECT_LE(j.junction.newton_iterations, 3);
      for (int k = 1; k <= n; ++k) {
        const Connection& ck = c[k - 1];
        EXPECT_TRUE(test::close(j.border(k).states(2).value, ck.width * (level - ck.bed), 1e-11, 1e-11)) << k;
        EXPECT_TRUE(test::close(j.level(k), level, 1e-11, 0.0)) << k;
        EXPECT_EQ(j.border(k).states(3).value, ck.discharge);
      }
    }
    // Energy form, from uneven heads and from near a point of equal heads.
    const auto head = [&](const std::vector<Connection>& cs, int k, double a) {
      const Connection& ck = cs[k - 1];
      return ck.bed + a / ck.width + ck.discharge * ck.discharge / (2.0 * g * a * a);
    };
    const auto least_area = [&](const Connection& ck) {
      return std::cbrt(ck.discharge * ck.discharge * ck.width / g);
    };
    // The area of head H on the subcritical branch, above the area of least head.
    const auto area_of = [&](const std::vector<Connection>& cs, int k, double target) {
      double lo = least_area(cs[k - 1]), hi = 1e3;
      for (int it = 0; it < 200; ++it) {
        const double a = 0.5 * (lo + hi);
        (head(cs, k, a) > target ? hi : lo) = a;
      }
      return 0.5 * (lo + hi);
    };
    {
      Confluence j(c);
      j.junction.iterate_junction(true);
      EXPECT_LT(j.junction.newton_iterations, 100);
      const double h1 = head(c, 1, j.border(1).states(2).value);
      for (int k = 2; k <= n; ++k)
        EXPECT_TRUE(test::close(head(c, k, j.border(k).states(2).value), h1, 1e-9, 0.0)) << k;
      for (int k = 1; k <= n; ++k) EXPECT_EQ(j.border(k).states(3).value, c[k - 1].discharge);
    }
    double top = 0.0;
    for (int k = 1; k <= n; ++k) top = std::max(top, head(c, k, least_area(c[k - 1])));
    const double common = top + uniform(0.5, 2.0);
    for (const int e : {0, 1}) {
      const double eps = e == 0 ? 1e-2 : 1e-3;
      std::vector<Connection> near = c;
      for (int k = 1; k <= n; ++k) near[k - 1].area = area_of(c, k, common) * (1.0 + eps * uniform(-1.0, 1.0));
      Confluence j(near);
      j.junction.iterate_junction(true);
      const auto distance = [&](double target) {
        double d = 0.0;
        for (int k = 1; k <= n; ++k) d += std::pow(area_of(near, k, target) - near[k - 1].area, 2);
        return d;
      };
      double lo = 1e300, hi = 0.0, moved = 0.0;
      for (int k = 1; k <= n; ++k) {
        lo = std::min(lo, head(near, k, near[k - 1].area));
        hi = std::max(hi, head(near, k, near[k - 1].area));
        moved = std::max(moved, std::abs(j.border(k).states(2).value - near[k - 1].area) / near[k - 1].area);
      }
      for (int it = 0; it < 200; ++it) {
        const double m1 = lo + (hi - lo) / 3.0, m2 = hi - (hi - lo) / 3.0;
        if (distance(m1) < distance(m2)) hi = m2; else lo = m1;
      }
      const double nearest = 0.5 * (lo + hi);
      for (int k = 1; k <= n; ++k) {
        const double a = near[k - 1].area;
        const double gap = std::abs(j.border(k).states(2).value - area_of(near, k, nearest)) / a;
        worst_ratio[e] = std::max(worst_ratio[e], gap / (eps * eps));
        EXPECT_LE(gap, 0.5 * eps * eps) << k << " eps " << eps << " moved " << moved;
      }
    }
    // The mass balance before either form.
    for (const bool energy : {false, true}) {
      Confluence j(c);
      double scale = 0.0;
      for (const Connection& k : c) scale += std::abs(k.discharge);
      j.junction.solve_junction_linear_system();
      j.junction.iterate_junction(energy);
      EXPECT_TRUE(test::close(j.net_inflow(), 0.0, 1e-14 * scale, 0.0));
    }
  }
  std::printf("Energy form: the largest relative gap to the nearest equal-head point over eps^2, %.3g at eps 1e-2, "
              "%.3g at 1e-3\n",
              worst_ratio[0], worst_ratio[1]);
}
}  // namespace
}  // namespace nolt
