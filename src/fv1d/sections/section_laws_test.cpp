// The section laws of the network's nodes and borders against closed forms: rectangles,
// circular conduits, a trapezoid given as a table, and the depth correction of the perimeter.
#include "fv1d/sections/section_laws.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "fv1d/network/network_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::TestNetwork;
constexpr double pi = std::numbers::pi;

// A table of the given rows (depth, area, perimeter[, width]), its bounds set.
std::unique_ptr<TABULAR_VALUES> table_of(const std::vector<std::vector<double>>& rows) {
  auto t = std::make_unique<TABULAR_VALUES>();
  t->init_tabular_values();
  t->allocate_tabular_values(static_cast<int32_t>(rows.size()),
                             static_cast<int32_t>(rows[0].size()));
  for (size_t i = 0; i < rows.size(); ++i)
    for (size_t c = 0; c < rows[i].size(); ++c) t->values(i + 1, c + 1) = rows[i][c];
  t->select_tabular_abscissa_column(1);
  return t;
}

// A trapezoid of bottom 4 m and side slope 2 (width 4 + 4h, area (4 + 2h)h, perimeter
// 4 + 2 sqrt(5) h), tabulated every 0.5 m up to 3 m.
std::vector<std::vector<double>> trapezoid_rows(bool with_width) {
  std::vector<std::vector<double>> rows;
  for (int k = 0; k <= 6; ++k) {
    const double h = 0.5 * k;
    rows.push_back({h, (4.0 + 2.0 * h) * h, 4.0 + 2.0 * std::sqrt(5.0) * h});
    if (with_width) rows.back().push_back(4.0 + 4.0 * h);
  }
  return rows;
}

struct Section {
  double area, depth, perimeter, width;
};

Section section_of(const NODE_1D_FV& n) {
  return {*n.section_values(1), *n.section_values(2), *n.section_values(3), n.top_width};
}

// A node of the test network with the given law; b the width or diameter.
std::unique_ptr<test::TestNode> node_of(TestNetwork& network, int8_t kind, double b,
                                        std::unique_ptr<TABULAR_VALUES> relation = nullptr) {
  auto node = network.new_node();
  node->section_kind = kind;
  node->relation = std::move(relation);
  node->link_node_section_references_1d();
  *node->section_values(4) = b;
  return node;
}

TEST(NetworkSections, RectangleFromAreaAndFromDepth) {
  TestNetwork network;
  auto node = node_of(network, 1, 10.0);
  node->unknowns(2).current_value = 25.0;
  node->update_section_geometry_1d(2);
  const Section s = section_of(*node);
  EXPECT_EQ(s.area, 25.0);
  EXPECT_EQ(s.depth, 2.5);
  EXPECT_EQ(s.perimeter, 15.0);
  EXPECT_EQ(s.width, 10.0);
  // Level codes 1 and 3 read the start value and the stage sum; 4 changes nothing.
  node->unknowns(2).start_value = 5.0;
  node->unknowns(2).stage_sum = 40.0;
  node->update_section_geometry_1d(1);
  EXPECT_EQ(*node->section_values(2), 0.5);
  node->update_section_geometry_1d(3);
  EXPECT_EQ(*node->section_values(2), 4.0);
  node->unknowns(2).start_value = 99.0;
  node->update_section_geometry_1d(4);
  EXPECT_EQ(*node->section_values(2), 4.0);
  // From a depth: the area at the level asked for, the width; the perimeter is not written.
  node->evaluate_section_relation_by_kind_1d(2, 1.5, 1);
  EXPECT_EQ(node->unknowns(2).start_value, 15.0);
  EXPECT_EQ(node->unknowns(2).stage_sum, 40.0);
  node->evaluate_section_relation_by_kind_1d(1, 9.0, 1);  // only mode 2 acts
  EXPECT_EQ(node->unknowns(2).start_value, 15.0);
}

TEST(NetworkSections, CircularConduitHalfFullAndAtItsLimits) {
  TestNetwork network;
  auto node = node_of(network, 4, 2.0);
  node->evaluate_section_relation_by_kind_1d(2, 1.0, 2);
  EXPECT_TRUE(test::close(node->unknowns(2).current_value, pi / 2.0, 1e-15, 1e-14));
  EXPECT_TRUE(test::close(node->top_width, 2.0, 1e-15, 1e-14));
  EXPECT_TRUE(test::close(*node->section_values(3), pi, 1e-15, 1e-14));
  // Back from the area pi/2, from the radius (the depth reference is 0).
  *node->section_values(2) = 0.0;
  node->update_section_geometry_1d(2);
  EXPECT_TRUE(test::close(*node->section_values(2), 1.0, 1e-8, 0.0));
  EXPECT_TRUE(test::close(*node->section_values(3), pi, 1e-7, 0.0));
  EXPECT_TRUE(test::close(node->top_width, 2.0, 1e-7, 0.0));
  struct Case {
    double area, depth, width, perimeter;
  };
  for (const Case& c :
       {Case{0.0, 0.0, 0.0, 0.0}, Case{pi, 2.0, 0.0, 2.0 * pi}, Case{4.0, 2.0, 0.0, 2.0 * pi}}) {
    node->unknowns(2).current_value = c.area;
    node->update_section_geometry_1d(2);
    EXPECT_EQ(*node->section_values(2), c.depth) << c.area;
    EXPECT_EQ(node->top_width, c.width) << c.area;
    EXPECT_TRUE(test::close(*node->section_values(3), c.perimeter, 1e-15, 1e-14)) << c.area;
  }
}

TEST(NetworkSections, CircularConduitDepthsComeBackFromTheirAreas) {
  TestNetwork network;
  auto node = node_of(network, 4, 1.8);
  std::mt19937 random(62);
  std::uniform_real_distribution<double> depth(0.001, 1.799);
  for (int k = 0; k < 200; ++k) {
    const double h = depth(random);
    node->evaluate_section_relation_by_kind_1d(2, h, 2);
    // Alternately from the radius and from the last depth found.
    *node->section_values(2) = k % 2 == 0 ? 0.0 : *node->section_values(2);
    node->update_section_geometry_1d(2);
    EXPECT_TRUE(test::close(*node->section_values(2), h, 1e-8, 0.0)) << h;
  }
}

TEST(NetworkSections, TrapezoidTableWithWidthIsExactInsideAndWalledAbove) {
  TestNetwork network;
  auto node = node_of(network, 3, 0.0, table_of(trapezoid_rows(true)));
  for (const double h : {0.0, 0.1, 0.5, 0.77, 1.25, 2.0, 2.61, 2.999}) {
    node->evaluate_section_relation_by_kind_1d(2, h, 2);
    const double area = (4.0 + 2.0 * h) * h;
    EXPECT_TRUE(test::close(node->unknowns(2).current_value, area, 1e-15, 1e-12)) << h;
    EXPECT_TRUE(test::close(node->top_width, 4.0 + 4.0 * h, 1e-15, 1e-12)) << h;
    // From that area: the depth back, and the perimeter.
    node->update_section_geometry_1d(2);
    EXPECT_TRUE(test::close(*node->section_values(2), h, 1e-13, 1e-12)) << h;
    EXPECT_TRUE(test::close(*node->section_values(3), 4.0 + 2.0 * std::sqrt(5.0) * h, 1e-13, 1e-12))
        << h;
  }
  // Above the last row (3 m, width 16 m, area 30 m2): vertical walls.
  node->evaluate_section_relation_by_kind_1d(2, 4.0, 2);
  EXPECT_TRUE(test::close(node->unknowns(2).current_value, 30.0 + 16.0, 1e-12, 1e-12));
  EXPECT_TRUE(test::close(node->top_width, 16.0, 1e-12, 1e-12));
  node->unknowns(2).current_value = 30.0 + 8.0;
  node->update_section_geometry_1d(2);
  EXPECT_TRUE(test::close(*node->section_values(2), 3.5, 1e-12, 1e-12));
  EXPECT_TRUE(test::close(*node->section_values(3), 4.0 + 6.0 * std::sqrt(5.0) + 1.0, 1e-12, 1e-12));
}

TEST(NetworkSections, TabulatedSectionsAndTheirDepthCorrection) {
  TestNetwork network;
  // Without width column: linear between rows; the top width is the area step over the depth
  // step of the interval (from 1 to 1.5 m: (10.5 - 6) / 0.5 = 9 m).
  const auto rows = trapezoid_rows(false);
  auto plain = node_of(network, 2, 0.0, table_of(rows));
  plain->unknowns(2).current_value = 9.0;  // between 6 (h 1) and 10.5 (h 1.5)
  plain->update_section_geometry_1d(2);
  EXPECT_TRUE(test::close(*plain->section_values(2), 1.0 + 0.5 * 3.0 / 4.5, 1e-14, 1e-14));
  EXPECT_TRUE(test::close(plain->top_width, 4.5 / 0.5, 1e-14, 1e-14));
  plain->evaluate_section_relation_by_kind_1d(2, 1.25, 2);
  EXPECT_TRUE(test::close(plain->unknowns(2).current_value, 8.25, 1e-14, 1e-14));
  EXPECT_TRUE(test::close(plain->top_width, 9.0, 1e-14, 1e-14));
  // Kind -2: the perimeter times 1 + c h / h_max (h_max 3 m), through the node's second
  // coefficient; with c = 0 every value is kind 2's.
  for (const double c : {0.0, 0.6}) {
    auto corrected = node_of(network, -2, 0.0, table_of(rows));
    corrected->data_values(2) = c;
    corrected->relation->modulation_factor = &corrected->data_values(2);
    corrected->unknowns(2).current_value = 9.0;
    corrected->update_section_geometry_1d(2);
    plain->unknowns(2).current_value = 9.0;
    plain->update_section_geometry_1d(2);
    const double h = *plain->section_values(2);
    EXPECT_EQ(*corrected->section_values(2), h);
    EXPECT_EQ(corrected->top_width, plain->top_width);
    EXPECT_TRUE(test::close(*corrected->section_values(3),
                            *plain->section_values(3) * (1.0 + c * h / 3.0), 1e-14, 1e-14))
        << c;
  }
}

TEST(NetworkSections, BordersEvaluateTheirOwnSection) {
  TestNetwork network;
  auto left = node_of(network, 1, 10.0);
  auto right = node_of(network, 1, 10.0);
  BORDER_FV_1D border;
  border.initialise_border_1d(network, 1);
  border.first_node = left.get();
  border.second_node = right.get();
  border.link_border_section_views_1d();
  ASSERT_EQ(border.section_states.size(), 4);
  EXPECT_EQ(border.section_states(2).left, left->section_values(2));
  EXPECT_EQ(border.section_states(4).right, right->section_values(4));
  EXPECT_EQ(border.section_relations.size(), 0);  // no condition: no relation of its own
  border.set_border_section_from_value_1d(25.0);
  EXPECT_EQ(border.section_states(1).value, 25.0);
  EXPECT_EQ(border.section_states(2).value, 2.5);
  EXPECT_EQ(border.section_states(3).value, 15.0);
  EXPECT_EQ(border.top_width, 10.0);
  EXPECT_EQ(border.states(2).value, 25.0);
  border.set_border_section_from_value_1d(std::nullopt, 1.0);
  EXPECT_EQ(border.section_states(1).value, 10.0);
  EXPECT_EQ(border.states(2).value, 10.0);
  // Neither value: only the border's area copied into its area state.
  border.states(2).value = -1.0;
  border.section_states(2).value = 7.0;
  border.set_border_section_from_value_1d();
  EXPECT_EQ(border.states(2).value, 10.0);
  EXPECT_EQ(border.section_states(2).value, 7.0);

  // A border with a condition on a tabulated node gets its own copy of the relation.
  auto tabulated = node_of(network, 3, 0.0, table_of(trapezoid_rows(true)));
  BORDER_FV_1D outer;
  outer.border_type = 6;
  outer.initialise_border_1d(network, 2);
  outer.first_node = outer.second_node = tabulated.get();
  outer.link_border_section_views_1d();
  ASSERT_EQ(outer.section_relations.size(), 1);
  EXPECT_NE(outer.section_relations(1).get(), tabulated->relation.get());
  outer.set_border_section_from_value_1d(std::nullopt, 2.0);
  EXPECT_TRUE(test::close(outer.section_states(1).value, 16.0, 1e-14, 1e-14));
  EXPECT_TRUE(test::close(outer.top_width, 12.0, 1e-14, 1e-14));
  outer.update_border_section_1d(30.0 + 16.0);
  EXPECT_TRUE(test::close(outer.top_width, 16.0, 1e-12, 1e-12));
  outer.update_border_section_1d(std::nullopt, 0.5);
  EXPECT_TRUE(test::close(outer.top_width, 6.0, 1e-14, 1e-14));
  EXPECT_EQ(outer.section_states(1).value, 16.0);  // only the width changes
}

}  // namespace
}  // namespace nolt
