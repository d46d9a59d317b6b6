#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <tuple>
#include <random>
#include <string>
#include <vector>

#include "core/console/stop.hpp"
#include "fv1d/network/network_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::add_zone;
using test::TestNetwork;

// Two zones: zone 1 with two reaches of 3 and 4 segments, zone 2 with one of 2 segments.
void two_zones(TestNetwork& network) {
  add_zone(network.skeleton, {{{0, 0, 9}, {1, 0, 8}, {2, 0, 7}, {3, 0, 6}},
                              {{10, 0, 9}, {11, 0, 8}, {12, 0, 7}, {13, 0, 6}, {14, 0, 5}}});
  add_zone(network.skeleton, {{{20, 0, 9}, {21, 0, 8}, {22, 0, 7}}});
  network.init_node_and_border_lists_1d_fv();
  network.mesh_network_1d_fv();
}

// The node at a skeleton address.
NODE_1D_FV& node_at(TestNetwork& network, int32_t zone, int32_t vector, int32_t position) {
  for (int32_t i = 1; i <= network.node_count; ++i) {
    NODE_1D_FV& node = *network.nodes(i);
    if (node.skeleton_zone == zone && node.skeleton_vector == vector &&
        node.skeleton_position == position)
      return node;
  }
  throw std::runtime_error("no node at the address");
}

struct Row {
  int32_t zone, vector, segment;
  double value;
};

void put_rows(TestNetwork& network, const std::vector<Row>& rows, int32_t index, int8_t kind) {
  Array2<int32_t> positions(static_cast<int64_t>(rows.size()), 3);
  Array1<double> values(static_cast<int64_t>(rows.size()));
  for (size_t r = 0; r < rows.size(); ++r) {
    positions(r + 1, 1) = rows[r].zone;
    positions(r + 1, 2) = rows[r].vector;
    positions(r + 1, 3) = rows[r].segment;
    values(r + 1) = rows[r].value;
  }
  network.put_values_from_vector_by_kind_1d(positions, values, index, kind);
}

std::vector<double> lengths(TestNetwork& network) {
  std::vector<double> out;
  for (int32_t i = 1; i <= network.node_count; ++i) out.push_back(network.nodes(i)->length);
  return out;
}

TEST(NetworkPositionValues, RowsInAnyOrderGiveTheSortedRowsValues) {
  // Every segment of every reach once; segment 0 addresses the first segment.
  std::vector<Row> rows;
  int32_t k = 0;
  for (const auto& [zone, vector, segments] :
       {std::tuple{1, 1, 3}, std::tuple{1, 2, 4}, std::tuple{2, 1, 2}}) {
    for (int32_t s = 1; s <= segments; ++s) rows.push_back({zone, vector, s == 1 ? 0 : s, 100.0 + k++});
  }
  TestNetwork sorted;
  two_zones(sorted);
  put_rows(sorted, rows, 0, 9);
  const std::vector<double> expected = lengths(sorted);
  // Node by node: the value of its own row.
  for (int32_t i = 1; i <= sorted.node_count; ++i) {
    const NODE_1D_FV& node = *sorted.nodes(i);
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const Row& r) {
      return r.zone == node.skeleton_zone && r.vector == node.skeleton_vector &&
             std::max(r.segment, 1) == node.skeleton_position;
    });
    ASSERT_NE(row, rows.end());
    EXPECT_EQ(node.length, row->value);
  }
  std::mt19937 random(7);
  for (int32_t trial = 0; trial < 5; ++trial) {
    std::shuffle(rows.begin(), rows.end(), random);
    TestNetwork shuffled;
    two_zones(shuffled);
    put_rows(shuffled, rows, 0, 9);
    EXPECT_EQ(lengths(shuffled), expected);
  }
  // One row alone; an empty list changes nothing.
  TestNetwork one;
  two_zones(one);
  put_rows(one, {{2, 1, 2, 7.5}}, 0, 9);
  put_rows(one, {}, 0, 9);
  EXPECT_EQ(node_at(one, 2, 1, 2).length, 7.5);
}

TEST(NetworkPositionValues, KindsWriteTheirNodeValues) {
  TestNetwork network;
  two_zones(network);
  NODE_1D_FV& node = node_at(network, 1, 2, 2);
  put_rows(network, {{1, 2, 2, 4.25}}, 2, 1);
  EXPECT_EQ(node.unknowns(2).start_value, 4.25);
  put_rows(network, {{1, 2, 2, 0.035}}, 1, 2);
  EXPECT_EQ(node.data_values(1), 0.035);
  put_rows(network, {{1, 2, 2, 1.75}}, 2, 5);
  EXPECT_EQ(*node.section_values(2), 1.75);
  // Kind 4 of put_values_1D_FV: the section kind.
  Array2<int32_t> positions(1, 3);
  positions(1, 1) = 1, positions(1, 2) = 2, positions(1, 3) = 2;
  Array1<double> values(1);
  network.put_values_1D_FV(positions, values, 3, 4);
  EXPECT_EQ(node.section_kind, 3);
  // The combined key stays in column 2: (vector - 1) M + zone.
  EXPECT_EQ(positions(1, 2), network.skeleton.index_stride + 1);
}

TEST(NetworkPositionValues, RelationsFromTheGenericTables) {
  TestNetwork network;
  two_zones(network);
  network.generic_tables.allocate(3);
  for (int32_t t = 1; t <= 3; ++t) {
    auto table = std::make_unique<TABULAR_VALUES>();
    table->init_tabular_values();
    table->allocate_tabular_values(2, t + 2);
    for (int32_t c = 1; c <= t + 2; ++c) table->values(1, c) = 0, table->values(2, c) = c;
    network.generic_tables(t) = std::move(table);
  }
  NODE_1D_FV& node = node_at(network, 2, 1, 1);
  node.section_kind = 1;
  put_rows(network, {{2, 1, 1, 2.9}}, -100, 2);
  ASSERT_TRUE(node.relation);
  EXPECT_EQ(node.relation->column_count, 4);
  EXPECT_EQ(node.section_kind, 3);
  EXPECT_EQ(node.relation->abscissa_column, 2);
  TABULAR_VALUES* kept = node.relation.get();
  put_rows(network, {{2, 1, 1, 1.0}}, -100, 2);
  EXPECT_EQ(node.relation.get(), kept);
  EXPECT_EQ(node.section_kind, 2);
  // The node's second coefficient is the relation's correction: row (0.5, 1, 1.5) at area 1,
  // perimeter times 1 + c h / h_max.
  for (const double c : {0.0, 0.5}) {
    node.data_values(2) = c;
    node.relation->interpolate_tabular_values(1.0);
    node.relation->modulate_tabular_column(3, 1);
    EXPECT_DOUBLE_EQ(node.relation->row(3), 1.5 * (1.0 + c * 0.5)) << c;
  }
  put_rows(network, {{2, 1, 1, 3.0}}, -100, 2);
  EXPECT_EQ(node.section_kind, 2);  // five columns leave it
  EXPECT_THROW(put_rows(network, {{2, 1, 1, 4.0}}, -100, 2), ProcessStop);
}

TEST(NetworkPositionValues, AddressesOutsideTheSkeletonStop) {
  for (const Row& bad : {Row{1, 1, 4, 0}, Row{2, 1, 3, 0}, Row{0, 1, 1, 0}, Row{1, 0, 1, 0},
                         Row{1, 3, 1, 0}, Row{9, 1, 1, 0}}) {
    TestNetwork network;
    two_zones(network);
    try {
      put_rows(network, {{1, 1, 1, 1.0}, bad}, 0, 9);
      FAIL() << "no stop for " << bad.zone << " " << bad.vector << " " << bad.segment;
    } catch (const ProcessStop& e) {
      if (bad.segment > 1 && bad.zone >= 1 && bad.vector >= 1 && bad.zone <= 2) {
        EXPECT_EQ(e.message(), "Error in put_values_1D_FV : bad segment in vector");
      }
    }
  }
}

TEST(NetworkPositionValues, NodeValuesOutAndAStoredStepIn) {
  TestNetwork network;
  network.output_directory = (test::temp_dir() / "load").string();
  std::filesystem::create_directories(network.output_directory);
  two_zones(network);
  network.find_computed_nodes_and_borders_1d();
  for (int32_t i = 1; i <= network.node_count; ++i) {
    NODE_1D_FV& node = *network.nodes(i);
    node.unknowns(2).start_value = 2.0 * i;
    node.unknowns(3).start_value = -1.0 * i;
    node.source_terms(1) = 0.5;
    node.rates(1) = 9.0;
  }
  Array1<float> out(network.node_count);
  network.get_node_values_by_kind_1d(out, 2, 1);
  EXPECT_EQ(out(3), 6.0f);
  network.get_node_values_by_kind_1d(out, -1, 1);
  EXPECT_EQ(out(3), 9.0f);
  network.get_node_values_by_kind_1d(out, 1, 11);
  EXPECT_EQ(out(1), static_cast<float>(0.5 * network.nodes(1)->length));
  network.get_node_values_by_kind_1d(out, 0, 6);
  EXPECT_EQ(out(1), static_cast<float>(network.nodes(1)->x));
  out(1) = -3.0f;
  network.get_node_values_by_kind_1d(out, 0, 3);
  EXPECT_EQ(out(1), -3.0f);
  // Nor is an array too short for the nodes grown by a kind that names no value.
  Array1<float> none;
  network.get_node_values_by_kind_1d(none, 0, 3);
  EXPECT_FALSE(none.is_allocated());

  network.create_network_result_files_1d();
  network.write_step_results_1d_fv();
  for (int32_t i = 1; i <= network.node_count; ++i) {
    NODE_1D_FV& node = *network.nodes(i);
    node.unknowns(2) = {};
    node.unknowns(3) = {};
  }
  network.load_step_results_into_nodes_1d(1);
  for (int32_t i = 1; i <= network.node_count; ++i) {
    const NODE_1D_FV& node = *network.nodes(i);
    EXPECT_EQ(node.unknowns(2).start_value, 2.0 * i);
    EXPECT_EQ(node.unknowns(2).current_value, 2.0 * i);
    EXPECT_EQ(node.unknowns(3).current_value, -1.0 * i);
    // The rectangular section follows the loaded area: depth = area / width.
    EXPECT_EQ(*node.section_values(2), i * 1.0);
  }
  network.load_step_results_into_nodes_1d(2);
  EXPECT_EQ(network.nodes(1)->unknowns(2).start_value, 0.0);
}

// Nodes that never took part in a step hold no balance rates nor sources: read out, they give 0
// (a rate or a source of nothing), beside the rates of the nodes computed since.
TEST(NetworkPositionValues, NodesNeverComputedGiveNoRateNorSource) {
  TestNetwork network;
  two_zones(network);
  Array1<float> out(network.node_count);
  const std::pair<int32_t, int8_t> reads[] = {{-1, 1}, {-2, 1}, {1, 11}};
  for (const auto& [index, kind] : reads) {
    out.fill(-3.0F);
    network.get_node_values_by_kind_1d(out, index, kind);
    for (int32_t i = 1; i <= network.node_count; ++i)
      EXPECT_EQ(out(i), 0.0F) << index << " " << int(kind) << " node " << i;
  }
  network.nodes(2)->allocate_node_work_arrays_1d();
  network.nodes(2)->rates(2) = 4.5;
  network.get_node_values_by_kind_1d(out, -2, 1);
  EXPECT_EQ(out(2), 4.5F);
  EXPECT_EQ(out(1), 0.0F);
}

}  // namespace
}  // namespace nolt
