#include "fv1d/records/network_records.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/units.hpp"
#include "fv1d/network/network_test_support.hpp"
#include "fv2d/conditions/border_lookup.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::TestNetwork;

TEST(NetworkRecords, FlowDirectionFromTheDischargesOnBothSides) {
  TestNetwork network;
  struct Case {
    double a, b;
    int8_t expected;
  };
  for (const Case& c : {Case{2, 3, 1}, Case{-2, -3, 2}, Case{2, -3, 2}, Case{3, -2, 1},
                        Case{2, -2, 3}, Case{-2, 3, 4}, Case{0, 0, 5}, Case{0, -1, 2},
                        Case{1e-200, 0, 5}}) {
    BORDER_FV_1D border;
    border.initialise_border_1d(network, 1);
    double a = c.a, b = c.b;
    border.states(3).left = &a;
    border.states(3).right = &b;
    border.get_border_flow_direction_1d();
    EXPECT_EQ(border.flow_direction, c.expected) << c.a << ", " << c.b;
  }
}

TEST(NetworkRecords, BordersLinkTheirNodesByType) {
  TestNetwork network;
  auto a = network.new_node();
  auto b = network.new_node();
  // Type 1 without a left node: both sides on B, whose left border it becomes; the states
  // designate B's current values.
  BORDER_FV_1D plain;
  plain.initialise_border_1d(network, 1);
  plain.set_border_condition_by_type_1d(nullptr, b.get());
  EXPECT_EQ(plain.first_node, b.get());
  EXPECT_EQ(plain.second_node, b.get());
  EXPECT_EQ(b->first_border, &plain);
  EXPECT_EQ(plain.states(3).left, &b->unknowns(3).current_value);
  EXPECT_EQ(plain.states(3).right, &b->unknowns(3).current_value);
  // Both nodes: A on the left, B on the right.
  BORDER_FV_1D inner;
  inner.initialise_border_1d(network, 2);
  inner.set_border_condition_by_type_1d(a.get(), b.get());
  EXPECT_EQ(a->second_border, &inner);
  EXPECT_EQ(inner.states(2).left, &a->unknowns(2).current_value);
  EXPECT_EQ(inner.states(2).right, &b->unknowns(2).current_value);
  // Type 3: the wet side; with both dry it keeps its value.
  BORDER_FV_1D free_border;
  free_border.border_type = 3;
  free_border.initialise_border_1d(network, 3);
  a->wet = true;
  b->wet = false;
  free_border.set_border_condition_by_type_1d(a.get(), b.get());
  EXPECT_EQ(free_border.wet_side, 1);
  a->wet = false;
  free_border.set_border_condition_by_type_1d(a.get(), b.get());
  EXPECT_EQ(free_border.wet_side, 1);
  EXPECT_EQ(free_border.first_node, nullptr);
  // Type 6: boundary values and kind 100.
  BORDER_FV_1D outer;
  outer.border_type = 6;
  outer.initialise_border_1d(network, 4);
  EXPECT_EQ(outer.extra_values.size(), 3);
  EXPECT_EQ(outer.control_code, 100);
  EXPECT_EQ(outer.states.size(), 3);
  EXPECT_EQ(outer.index, 4);
}

// A wall border links to the first node whose wet-for-borders flag is set, A before B; the wet
// flag alone does not count, and with neither flagged the border stays unlinked.
TEST(NetworkRecords, WallBorderLinksTheNodeWetForBorders) {
  struct Case {
    bool a_wet_for_borders, b_wet_for_borders, a_wet;
    int expected;  // 1 linked to A only, 2 to B only, 0 unlinked
  };
  for (const Case& c : {Case{true, true, false, 1}, Case{false, true, true, 2},
                        Case{false, false, true, 0}}) {
    TestNetwork network;
    auto a = network.new_node();
    auto b = network.new_node();
    a->wet_for_borders = c.a_wet_for_borders;
    a->wet = c.a_wet;
    b->wet_for_borders = c.b_wet_for_borders;
    BORDER_FV_1D wall;
    wall.border_type = 4;
    wall.initialise_border_1d(network, 1);
    wall.set_border_condition_by_type_1d(a.get(), b.get());
    NODE_1D_FV* linked = c.expected == 1 ? a.get() : c.expected == 2 ? b.get() : nullptr;
    EXPECT_EQ(wall.first_node, linked) << c.expected;
    EXPECT_EQ(wall.second_node, linked) << c.expected;
    EXPECT_EQ(a->second_border, c.expected == 1 ? &wall : nullptr);
    EXPECT_EQ(b->first_border, c.expected == 2 ? &wall : nullptr);
    if (linked != nullptr) { EXPECT_EQ(wall.states(3).left, &linked->unknowns(3).current_value); }
  }
}

TEST(NetworkRecords, FluxIntegralsOfModesFourAndFive) {
  TestNetwork network;
  network.time_step = 2.0;
  BORDER_FV_1D border;
  border.initialise_border_1d(network, 1);
  border.states(3).value = 4.0;
  EXPECT_FALSE(border.first_scalar_accumulator.has_value());
  border.accumulate_border_flux_1d(0.5);
  EXPECT_EQ(*border.first_scalar_accumulator, 4.0);
  EXPECT_FALSE(border.second_scalar_accumulator.has_value());
  border.update_border_flux_integral_1d(0.5);
  EXPECT_EQ(*border.first_scalar_accumulator, 8.0);
  EXPECT_EQ(*border.second_scalar_accumulator, 4.0);
}

// A table of two rows (x, y), read at the given column.
std::unique_ptr<TABULAR_VALUES> two_rows(double x1, double y1, double x2, double y2, int32_t column) {
  auto t = std::make_unique<TABULAR_VALUES>();
  t->init_tabular_values();
  t->allocate_tabular_values(2, 2);
  t->values(1, 1) = x1, t->values(1, 2) = y1;
  t->values(2, 1) = x2, t->values(2, 2) = y2;
  t->select_tabular_abscissa_column(column);
  return t;
}

TEST(NetworkRecords, ImposedValueReadsTheRelation) {
  TestNetwork network;
  auto node = network.new_node();
  node->relation = two_rows(0.0, 0.0, 10.0, 40.0, 2);  // made column 1 by the imposition
  node->unknowns(1).start_value = 100.0;
  struct Case {
    int8_t kind;
    double value, expected;
  };
  // Kind 2: the level minus the bed, 105 - 100 = 5, gives 20; kind 1 reads at the value.
  for (const Case& c : {Case{2, 105.0, 20.0}, Case{21, 102.5, 10.0}, Case{1, 5.0, 20.0},
                        Case{11, 2.5, 10.0}}) {
    node->boundary_kind = c.kind;
    node->imposed_value = c.value;
    node->apply_imposed_value_1d();
    EXPECT_TRUE(test::close(node->unknowns(2).current_value, c.expected, 1e-12, 1e-12)) << +c.kind;
    EXPECT_EQ(node->unknowns(2).stage_sum, node->unknowns(2).current_value);
  }
  node->boundary_kind = 3;
  node->unknowns(2).current_value = -1;
  node->apply_imposed_value_1d();
  EXPECT_EQ(node->unknowns(2).current_value, -1);
  // A level series: read at the step's start in the first stage, at its end in later ones;
  // the step starts at t = 40, not at 0.
  node->imposed_series = two_rows(0.0, 100.0, 100.0, 110.0, 1);
  network.current_time = 40.0;
  network.time_step = 10.0;
  for (const auto& [stage, level] : {std::pair{1, 104.0}, std::pair{2, 105.0}, std::pair{3, 105.0}}) {
    network.rk_stage = stage;
    node->boundary_kind = 21;
    node->apply_imposed_value_1d();
    EXPECT_TRUE(test::close(node->imposed_value, level, 1e-12, 1e-12)) << stage;
    EXPECT_TRUE(test::close(node->unknowns(2).stage_sum, 4.0 * (level - 100.0), 1e-12, 1e-12)) << stage;
  }
  // Another kind leaves the value and the area as they are.
  node->boundary_kind = 3;
  node->imposed_value = 7.0;
  node->apply_imposed_value_1d();
  EXPECT_EQ(node->imposed_value, 7.0);
}

// A level series at its ends, on a bed at 100: one record is held before and after its time
// (the lookup has no interval there and left the level 0), and a falling level carried on past
// its last record below the bed gives no wetted area rather than one below 0.
TEST(NetworkRecords, ImposedSeriesAtItsEndsGivesNoAreaBelowZero) {
  struct Case {
    std::vector<std::vector<double>> rows;
    double time, level, area;
  };
  for (const Case& c : {Case{{{50.0, 102.5}}, 0.0, 102.5, 10.0},
                        Case{{{50.0, 102.5}}, 900.0, 102.5, 10.0},
                        Case{{{0.0, 101.0}, {100.0, 100.5}}, 400.0, 99.0, 0.0}}) {
    SCOPED_TRACE(c.time);
    TestNetwork network;
    auto node = network.new_node();
    node->relation = two_rows(0.0, 0.0, 10.0, 40.0, 1);
    node->unknowns(1).start_value = 100.0;
    node->boundary_kind = 21;
    node->imposed_series = std::make_unique<TABULAR_VALUES>();
    node->imposed_series->init_tabular_values();
    node->imposed_series->allocate_tabular_values(static_cast<int32_t>(c.rows.size()), 2);
    for (size_t r = 0; r < c.rows.size(); ++r) {
      node->imposed_series->values(static_cast<int32_t>(r) + 1, 1) = c.rows[r][0];
      node->imposed_series->values(static_cast<int32_t>(r) + 1, 2) = c.rows[r][1];
    }
    node->imposed_series->select_tabular_abscissa_column(1);
    network.current_time = c.time;
    network.time_step = 10.0;
    network.rk_stage = 1;
    node->apply_imposed_value_1d();
    EXPECT_TRUE(test::close(node->imposed_value, c.level, 1e-12, 1e-12));
    EXPECT_TRUE(test::close(node->unknowns(2).current_value, c.area, 1e-12, 1e-12));
  }
}

TEST(NetworkRecords, ImposedValueWithoutARelationStopsNamingTheNode) {
  TestNetwork network;
  auto node = network.new_node();
  node->index = 7;
  ASSERT_EQ(node->relation, nullptr);
  node->imposed_series = two_rows(0.0, 100.0, 100.0, 110.0, 1);
  node->imposed_value = 3.0;
  node->unknowns(2).current_value = 1.5;
  for (int8_t kind : {1, 2, 11, 21}) {
    node->boundary_kind = kind;
    ConsoleCapture console;
    EXPECT_THROW(node->apply_imposed_value_1d(), ProcessStop) << +kind;
    EXPECT_NE(console.text().find("Node 7 imposes boundary kind " + std::to_string(kind) +
                                  " but has no section relation"),
              std::string::npos)
        << console.text();
    // Nothing of the node is changed before the stop.
    EXPECT_EQ(node->imposed_value, 3.0);
    EXPECT_EQ(node->unknowns(2).current_value, 1.5);
  }
  // A kind that imposes nothing needs no relation.
  node->boundary_kind = 5;
  EXPECT_NO_THROW(node->apply_imposed_value_1d());
}

TEST(NetworkRecords, SectionStorageIsMadeOnce) {
  NODE_1D_FV node;
  node.allocate_node_section_storage(0, 1, 3);
  ASSERT_TRUE(node.relation);
  EXPECT_EQ(node.relation->column_count, 3);
  EXPECT_FALSE(node.section_values.is_allocated());
  TABULAR_VALUES* first = node.relation.get();
  node.allocate_node_section_storage(4, 1, 5);
  EXPECT_EQ(node.relation.get(), first);
  EXPECT_EQ(node.section_values.size(), 4);
  node.allocate_node_section_storage(6, 1, 5);
  EXPECT_EQ(node.section_values.size(), 4);
}

// The records of a sequential unformatted file, in order.
std::vector<std::string> records_of(const std::string& path) {
  std::vector<std::string> records;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  std::string bytes;
  while (read_unformatted_record(file, bytes)) records.push_back(bytes);
  std::fclose(file);
  return records;
}

TEST(NetworkRecords, StateRecordsOfANodeAndABorder) {
  TestNetwork network;
  auto node = network.new_node();
  node->skeleton_zone = 2;
  node->skeleton_vector = 5;
  node->unknowns(3) = {1.5, 2.5, 3.5};
  node->data_values(2) = 0.03;
  BORDER_FV_1D border;
  border.initialise_border_1d(network, 1);
  border.set_border_condition_by_type_1d(node.get(), nullptr);
  border.states(3).value = 7.0;
  border.allocate_border_work_array_1d();

  const std::string path = (test::temp_dir() / "states.bin").string();
  const int32_t unit = get_free_unit();
  ASSERT_TRUE(open_unit(unit, path, "wb"));
  node->write_node_state_binary_1d(unit);
  border.write_border_state_binary_1d(unit);
  close_unit(unit);
  const std::vector<std::string> records = records_of(path);
  // 3 + 1 + 3 unknowns + 1 + 2 coefficients + 1 for the node; the border: 1 + 1 + 1 + 3
  // states + 1 + 1 value + 1 + 5 work values + 1.
  ASSERT_EQ(records.size(), 11u + 15u);
  auto int_at = [](const std::string& r, size_t o) {
    int32_t v;
    std::memcpy(&v, r.data() + o, 4);
    return v;
  };
  auto double_at = [](const std::string& r, size_t o) {
    double v;
    std::memcpy(&v, r.data() + o, 8);
    return v;
  };
  EXPECT_EQ(int_at(records[0], 0), 2);
  EXPECT_EQ(int_at(records[0], 4), 5);
  EXPECT_EQ(records[1].size(), 9u);  // two integers and a one-byte logical
  EXPECT_EQ(int_at(records[3], 0), 3);
  // Stage value, combined value, start value.
  EXPECT_EQ(double_at(records[6], 0), 3.5);
  EXPECT_EQ(double_at(records[6], 8), 1.5);
  EXPECT_EQ(double_at(records[6], 16), 2.5);
  EXPECT_EQ(double_at(records[9], 0), 0.03);
  EXPECT_EQ(int_at(records[10], 0), 4);
  // The border: position, the nodes' zones and vectors, then its states.
  EXPECT_EQ(int_at(records[12], 0), 2);
  EXPECT_EQ(int_at(records[12], 12), 5);
  EXPECT_EQ(int_at(records[13], 0), 3);
  EXPECT_EQ(double_at(records[16], 0), 7.0);
  EXPECT_EQ(double_at(records[16], 16), 3.5);
  EXPECT_EQ(int_at(records[25], 0), 0);
}

// A unit with no file open receives no record: the writers stop, naming the unit, where they
// would otherwise write through no file at all.
TEST(NetworkRecords, StateRecordsToAUnitWithoutFileStop) {
  TestNetwork network;
  auto node = network.new_node();
  BORDER_FV_1D border;
  border.initialise_border_1d(network, 1);
  border.set_border_condition_by_type_1d(node.get(), nullptr);
  const int32_t unit = get_free_unit();
  ASSERT_FALSE(unit_is_open(unit));
  const std::string expected =
      "Unit " + std::to_string(unit) + " has no file open for the network state records";
  const struct {
    const char* writer;
    std::function<void()> call;
  } cases[] = {
      {"node", [&] { node->write_node_state_binary_1d(unit); }},
      {"network", [&] { network.write_network_state_binary_1d(unit); }},
      {"border", [&] { border.write_border_state_binary_1d(unit); }},
  };
  for (const auto& c : cases) {
    ConsoleCapture console;
    EXPECT_THROW(c.call(), ProcessStop) << c.writer;
    EXPECT_NE(console.text().find(expected), std::string::npos) << c.writer << console.text();
  }
}

}  // namespace
}  // namespace nolt
