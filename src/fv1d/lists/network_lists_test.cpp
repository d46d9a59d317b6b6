#include "fv1d/lists/network_lists.hpp"

#include <gtest/gtest.h>

#include "fv1d/network/network_test_support.hpp"

namespace nolt {
namespace {

using test::TestNetwork;

TEST(NetworkLists, GrowthKeepsTheEntriesInOrder) {
  TestNetwork network;
  auto a = network.new_node(), b = network.new_node(), c = network.new_node();
  DYNAMIC_LIST_OF_NODES_1D_FV_WITHOUT_COUNT list;
  list.init_list_of_nodes_1d_fv_with_step(2);
  EXPECT_EQ(list.capacity, 0);
  list.append_node_1d_fv(a.get());
  list.append_node_1d_fv(b.get());
  EXPECT_EQ(list.capacity, 2);
  list.append_node_1d_fv(c.get());
  EXPECT_EQ(list.capacity, 4);
  EXPECT_EQ(&list.at(1), a.get());
  EXPECT_EQ(&list.at(2), b.get());
  list.extend_list_of_nodes_1d_fv(5);
  EXPECT_EQ(list.capacity, 9);
  EXPECT_EQ(list.count, 8);
  EXPECT_EQ(&list.at(3), c.get());
  // A second initialisation empties the list and keeps its storage.
  list.init_list_of_nodes_1d_fv_with_step();
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.capacity, 9);
  EXPECT_EQ(list.increment, 100000);
  // The network's initialisers ignore the step they are given.
  init_list_of_nodes_1d_fv(list, 7);
  EXPECT_EQ(list.increment, 100000);
  DYNAMIC_LIST_OF_BORDERS_1D_FV_WITHOUT_COUNT borders;
  init_list_of_borders_1d_fv_default_step(borders, 7);
  EXPECT_EQ(borders.increment, 300000);
}

TEST(NetworkLists, CountedListsKeepPositionsInTheirElements) {
  TestNetwork network;
  auto a = network.new_node(), b = network.new_node(), c = network.new_node();
  DYNAMIC_LIST_OF_NODES_1D_FV_WITH_COUNT nodes;
  nodes.init_list_of_nodes_1d_fv_with_step(2);
  for (auto* n : {a.get(), b.get(), c.get()}) nodes.append_counted_node_1d_fv(n);
  EXPECT_TRUE(a->computed && a->wet);
  EXPECT_EQ(a->source_terms.size(), 3);
  nodes.swap_nodes_in_counted_list_1d_fv(2, 2);
  EXPECT_EQ(&nodes.at(2), b.get());
  nodes.swap_nodes_in_counted_list_1d_fv(1, 3);
  EXPECT_EQ(&nodes.at(1), c.get());
  EXPECT_EQ(&nodes.at(3), a.get());
  EXPECT_EQ(a->list_position, 3);
  EXPECT_EQ(c->list_position, 1);
  nodes.swap_listed_nodes_1d_fv(*a, *b);
  EXPECT_EQ(&nodes.at(3), b.get());
  EXPECT_EQ(&nodes.at(2), a.get());
  EXPECT_EQ(b->list_position, 3);

  BORDER_FV_1D x, y, z;
  for (BORDER_FV_1D* e : {&x, &y, &z}) e->initialise_border_1d(network, 1);
  DYNAMIC_LIST_OF_BORDERS_1D_FV_WITH_COUNT borders;
  borders.init_list_of_borders_1d_fv(2);
  borders.append_counted_border_1d_fv(&x);
  borders.append_counted_border_1d_fv(&y);
  EXPECT_EQ(x.work_values.size(), 5);
  for (int32_t p : {0, 4}) {
    borders.set_border_list_position_1d_fv(&z, p);
    EXPECT_EQ(z.list_position, 0) << p;
  }
  borders.put_border_at_last_position_1d_fv(&z);
  EXPECT_EQ(borders.count, 2);
  EXPECT_EQ(&borders.at(2), &z);
  EXPECT_EQ(z.list_position, 2);
  borders.swap_borders_in_counted_list_1d_fv(1, 2);
  EXPECT_EQ(x.list_position, 2);
  EXPECT_EQ(&borders.at(1), &z);
  DYNAMIC_LIST_OF_BORDERS_1D_FV_TEST tested;
  tested.init_list_of_borders_1d_fv();
  tested.append_border_1d_fv_test(&y);
  EXPECT_TRUE(y.tested);
}

TEST(NetworkLists, AveragingListRegistersOnceAndSkipsUnlistedBorders) {
  TestNetwork network;
  network.time_step = 1.0;
  BORDER_FV_1D a, b, c;
  for (BORDER_FV_1D* e : {&a, &b, &c}) {
    e->initialise_border_1d(network, 1);
    e->allocate_border_work_array_1d();
  }
  DYNAMIC_LIST_OF_AVERAGE_BORDERS_1D_FV list;
  list.init_list_of_borders_1d_fv();
  list.append_border_to_average_list_1d(&a, 3);
  list.append_border_to_average_list_1d(&a, 1);
  EXPECT_EQ(list.count, 1);
  EXPECT_EQ(a.averaging_mode, 3);
  list.append_border_to_average_list_1d(&b, 1);
  a.list_position = 1;  // b is in no counted list
  a.states(1).value = 2.0;
  a.work_values(1) = 10.0;
  b.states(1).value = 5.0;
  list.accumulate_border_averages_1d(0.5);
  EXPECT_EQ(a.value_accumulator(1), 1.0);
  EXPECT_EQ(a.flux_accumulator(1), 5.0);
  EXPECT_EQ(b.value_accumulator(1), 0.0);
  list.reset_border_averages_1d();
  EXPECT_EQ(a.value_accumulator(1), 0.0);
  EXPECT_EQ(a.flux_accumulator(1), 0.0);
  // c takes a's place and mode; a keeps its own position.
  list.replace_border_in_average_list_1d(a, c);
  EXPECT_EQ(&list.at(1), &c);
  EXPECT_EQ(c.average_position, 1);
  EXPECT_EQ(c.averaging_mode, 3);
  EXPECT_EQ(a.average_position, 1);
  // The same replacement under the name of the operation table: a takes c's entry back.
  a.averaging_mode = 2;
  list.get_average_border_value_1d(c, a);
  EXPECT_EQ(&list.at(1), &a);
  EXPECT_EQ(a.average_position, 1);
  EXPECT_EQ(a.averaging_mode, 3);
}

// Integrals of modes 4 and 5: made and zeroed by the allocation, left by the reset; the time
// loop's start zeroes them for borders in a counted list only.
TEST(NetworkLists, AveragingIntegralsOfModesFourAndFive) {
  TestNetwork network;
  BORDER_FV_1D four, five, sums, bare;
  for (BORDER_FV_1D* e : {&four, &five, &sums, &bare}) {
    e->initialise_border_1d(network, 1);
    e->allocate_border_work_array_1d();
  }
  bare.states.deallocate();
  DYNAMIC_LIST_OF_AVERAGE_BORDERS_1D_FV list;
  list.init_list_of_borders_1d_fv();
  list.append_border_to_average_list_1d(&four, 4);
  list.append_border_to_average_list_1d(&five, 5);
  list.append_border_to_average_list_1d(&sums, 2);
  list.append_border_to_average_list_1d(&bare, 4);  // no states: left alone
  four.first_scalar_accumulator.reset();
  five.first_scalar_accumulator = 3.0;
  bare.first_scalar_accumulator.reset();
  list.allocate_border_averages_1d();
  EXPECT_EQ(four.first_scalar_accumulator, 0.0);
  EXPECT_EQ(five.first_scalar_accumulator, 0.0);
  EXPECT_FALSE(bare.first_scalar_accumulator.has_value());
  four.first_scalar_accumulator = 2.0;
  sums.flux_accumulator(1) = 7.0;
  list.reset_border_averages_1d();
  EXPECT_EQ(four.first_scalar_accumulator, 2.0);
  EXPECT_EQ(sums.flux_accumulator(1), 0.0);
  five.first_scalar_accumulator = 4.0;
  five.list_position = 1;
  list.reset_counted_border_averages_1d();
  EXPECT_EQ(four.first_scalar_accumulator, 2.0);  // in no counted list
  EXPECT_EQ(five.first_scalar_accumulator, 0.0);
}

}  // namespace
}  // namespace nolt
