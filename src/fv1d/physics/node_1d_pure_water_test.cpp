#include "fv1d/physics/node_1d_pure_water.hpp"

#include <gtest/gtest.h>

#include "fv1d/network/network_test_support.hpp"

namespace nolt {
namespace {

// A node of the test network's sizes with bed 10, area 2 and discharge 5 at the start of the
// step, current values 7 and stage sums 3.
NODE_1D_PURE_WATER node_of(test::TestNetwork& network) {
  NODE_1D_PURE_WATER node;
  node.owner_model = &network;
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

TEST(NodeBookkeeping1d, ReleaseFreesTheArraysAndNotTheNeighbours) {
  test::TestNetwork network;
  NODE_1D_PURE_WATER node = node_of(network);
  node.allocate_node_work_arrays_1d();
  node.allocate_node_section_storage(4, 1, 3);
  node.link_node_section_references_1d();
  BORDER_FV_1D left, right;
  node.left_border = &left;
  node.right_border = &right;
  node.release_node_arrays_1d();
  EXPECT_EQ(node.owner_model, nullptr);
  EXPECT_EQ(node.left_border, nullptr);
  EXPECT_EQ(node.right_border, nullptr);
  EXPECT_FALSE(node.unknowns.is_allocated());
  EXPECT_FALSE(node.rates.is_allocated());
  EXPECT_FALSE(node.sources.is_allocated());
  EXPECT_FALSE(node.coefficients.is_allocated());
  EXPECT_FALSE(node.relation);
  EXPECT_FALSE(node.section_refs.is_allocated());
}

}  // namespace
}  // namespace nolt
