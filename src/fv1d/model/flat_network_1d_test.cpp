// The pure-water step on the flat arrays against the same step through the node, border and
// junction operations: the same bits on a Y network with flow both ways, slow flow, friction
// and boundary laws; and the placed arrays themselves.
#include "fv1d/model/flat_network_1d.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/console/console.hpp"
#include "fv1d/model/network_1d_fv_pw.hpp"
#include "fv1d/physics/node_1d_pure_water.hpp"
#include "fv1d/model/river_folder.hpp"
#include "fv1d/network/network_test_support.hpp"
#include "fv1d/records/placed_array.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// Two source reaches of 12 segments joining an outlet reach at (200, 0): Manning friction,
// two stages, widths, depths and discharges varying from node to node (the discharges of
// both signs and slow), discharge imposed upstream, depth at the outlet.
std::unique_ptr<NETWORK_1D_FV_PW> y_network(const std::string& name) {
  const auto reach = [](std::array<double, 3> a, std::array<double, 3> b) {
    test::Reach r;
    for (int k = 0; k <= 12; ++k) {
      const double s = k / 12.0;
      r.push_back({a[0] + s * (b[0] - a[0]), a[1] + s * (b[1] - a[1]), a[2] + s * (b[2] - a[2])});
    }
    return r;
  };
  auto n = std::make_unique<NETWORK_1D_FV_PW>();
  ConsoleCapture quiet;
  const auto folder = test::temp_dir() / name;
  std::filesystem::create_directories(folder);
  n->set_simulation_paths(folder.string() + "/", "y");
  n->impose_model_parameters();
  n->rk_stage_count = 2;
  n->rk_coefficients.allocate(3);
  n->rk_coefficients(1) = n->rk_coefficients(2) = 0.5;
  n->rk_coefficients(3) = 0.0;
  n->friction_law = 3;
  n->max_froude = 0.012;  // low enough that the limit acts at some nodes
  n->reconstruction = 1;
  test::add_zone(n->skeleton, {reach({0, 0, 0.2}, {100, 0, 0.1}), reach({100, 80, 0.3}, {100, 0, 0.1}),
                               reach({100, 0, 0.1}, {200, 0, 0.0})});
  n->init_node_and_border_lists_1d_fv();
  n->mesh_network_1d_fv();
  n->link_all_node_section_references_1d();
  for (int32_t i = 1; i <= n->node_count; ++i) {
    NODE_1D_FV& node = *n->nodes(i);
    const double width = 8.0 + i % 3;
    *node.section_values(4) = width;
    node.data_values(1) = 0.03;
    node.unknowns(2).start_value = width * (1.0 + 0.3 * std::sin(0.9 * i));
    node.unknowns(3).start_value = 0.6 * std::cos(0.7 * i);
  }
  n->link_all_border_section_views_1d();
  for (int32_t b = n->nb_inner_borders + 1; b <= n->nb_borders; ++b) {
    BORDER_FV_1D& border = *n->borders(b);
    if (border.extra_values.size() < 2) border.allocate_border_extra_array_1d();
    bool at_junction = false;
    for (int32_t k = 1; k <= n->junctions(1)->nb_connected_borders; ++k)
      at_junction = at_junction || n->junctions(1)->connected_borders(k) == &border;
    if (at_junction) continue;
    if (border.first_node->first_border == &border) {
      border.control_code = 3;
      border.extra_values(2) = 0.4;
    } else {
      border.control_code = 1;
      border.extra_values(1) = 1.1;
    }
  }
  n->find_computed_nodes_and_borders_1d();
  n->initialise_firststep();
  n->time_step = 0.5;
  return n;
}

// The pure-water step through the operations of the nodes, borders and junctions, one
// element after the other.
void step_through_objects(NETWORK_1D_FV_PW& n) {
  const int8_t border_code = n.step_kinds[5], node_code = n.step_kinds[0];
  n.averaged_borders.reset_border_averages_1d();
  for (n.rk_stage = 1; n.rk_stage <= n.rk_stage_count; ++n.rk_stage) {
    for (int32_t b = 1; b <= n.computed_borders.count; ++b)
      n.computed_borders.at(b).compute_border_flux_1d(border_code, n.border_preparation != 0);
    for (int32_t j = 1; j <= n.nb_junctions; ++j) n.junctions(j)->compute_junction();
    for (int32_t b = 1; b <= n.computed_borders.count; ++b)
      n.computed_borders.at(b).compute_border_flux_components_1d(border_code);
    for (int32_t i = 1; i <= n.computed_nodes.count; ++i) {
      NODE_1D_FV& node = n.computed_nodes.at(i);
      node.dispatch_friction_by_kind_1d(n.friction_kind);
      node.compute_node_rates_by_kind_1d(node_code);
      node.update_node_unknowns_by_kind_1d(node_code);
      node.update_section_geometry_1d(2);
      node.limit_node_froude_1d(2);
      node.accumulate_stage_sum_1d();
    }
    n.averaged_borders.accumulate_border_averages_1d(n.rk_coefficients(n.rk_stage));
  }
  for (int32_t i = 1; i <= n.computed_nodes.count; ++i) {
    NODE_1D_FV& node = n.computed_nodes.at(i);
    node.update_section_geometry_1d(3);
    node.limit_node_froude_1d(3);
    node.shift_unknown_time_levels_1d();
  }
}

// Every value the step writes, node by node and border by border, as bits.
std::vector<uint64_t> state_bits(const NETWORK_1D_FV_PW& n) {
  std::vector<uint64_t> bits;
  const auto add = [&](double v) {
    uint64_t b = 0;
    std::memcpy(&b, &v, sizeof b);
    bits.push_back(b);
  };
  for (int32_t i = 1; i <= n.node_count; ++i) {
    const NODE_1D_FV& node = *n.nodes(i);
    for (const UNKNOWN_1D& u : node.unknowns) {
      add(u.start_value);
      add(u.current_value);
      add(u.stage_sum);
    }
    for (int32_t k = 1; k <= 4; ++k) add(*node.section_values(k));
    for (double v : node.rates) add(v);
    add(node.source_terms(2));
    add(node.top_width);
  }
  for (int32_t b = 1; b <= n.nb_borders; ++b) {
    const BORDER_FV_1D& border = *n.borders(b);
    for (const STATE_1D& s : border.states) add(s.value);
    for (const STATE_1D& s : border.section_states) add(s.value);
    for (double v : border.work_values) add(v);
    add(border.momentum_area);
    add(border.top_width);
    add(border.flow_direction);
  }
  return bits;
}

TEST(FlatStep1d, TheFlatArraysGiveTheBitsOfTheStepThroughTheObjects) {
  // Without a criterion the nodes close the step in the last stage's loop; with one, in a
  // loop of their own after the criterion.
  for (int32_t stop_test : {0, 1}) {
    SCOPED_TRACE(stop_test);
    test::RiverThreads threads(3);
    std::unique_ptr<NETWORK_1D_FV_PW> flat = y_network("flat_step_flat");
    std::unique_ptr<NETWORK_1D_FV_PW> objects = y_network("flat_step_objects");
    flat->stop_test = stop_test;
    flat->tested_unknown = 2;
    ASSERT_EQ(flat->nb_junctions, 1);
    // The whole network sits in the flat arrays: every node's values and every border's.
    ASSERT_TRUE(flat->flat_arrays.usable);
    for (int32_t i = 1; i <= flat->node_count; ++i) ASSERT_TRUE(flat->nodes(i)->unknowns.placed()) << i;
    for (int32_t b = 1; b <= flat->nb_borders; ++b) ASSERT_TRUE(flat->borders(b)->work_values.placed()) << b;
    const std::vector<uint64_t> start = state_bits(*flat);
    ASSERT_EQ(start, state_bits(*objects));
    for (int step = 1; step <= 60; ++step) {
      flat->iterate_onlyone_step_1d_pw();
      step_through_objects(*objects);
      ASSERT_EQ(state_bits(*flat), state_bits(*objects)) << "step " << step;
    }
    // The water moved, and both ways through the junction's reaches.
    EXPECT_NE(state_bits(*flat), start);
    int forward = 0, backward = 0;
    for (int32_t b = 1; b <= flat->nb_inner_borders; ++b) {
      forward += flat->borders(b)->flow_direction == 1;
      backward += flat->borders(b)->flow_direction == 2;
    }
    EXPECT_GT(forward, 0);
    EXPECT_GT(backward, 0);
  }
}

// Abstractions on some nodes of the Y network, large enough to empty them within the run, and
// small ones that the nodes hold: the flat arrays give the bits of the step through the
// objects, and the same shares of the losses taken.
TEST(FlatStep1d, AbstractionsTakeTheSameWaterOnTheFlatArrays) {
  test::RiverThreads threads(3);
  std::unique_ptr<NETWORK_1D_FV_PW> flat = y_network("flat_abstraction_flat");
  std::unique_ptr<NETWORK_1D_FV_PW> objects = y_network("flat_abstraction_objects");
  ASSERT_TRUE(flat->flat_arrays.usable);
  for (NETWORK_1D_FV_PW* n : {flat.get(), objects.get()})
    for (int32_t i = 1; i <= n->node_count; ++i)
      n->nodes(i)->source_terms(1) = i % 5 == 0 ? -2.0 : (i % 7 == 0 ? -0.01 : 0.0);
  const auto shares = [](const NETWORK_1D_FV_PW& n) {
    std::vector<double> s;
    for (int32_t i = 1; i <= n.node_count; ++i) {
      const auto& node = static_cast<const NODE_1D_PURE_WATER&>(*n.nodes(i));
      s.push_back(node.lateral_loss_share);
      s.push_back(node.abstraction_untaken);
    }
    return s;
  };
  int32_t emptied = 0;
  for (int step = 1; step <= 60; ++step) {
    flat->iterate_onlyone_step_1d_pw();
    step_through_objects(*objects);
    ASSERT_EQ(state_bits(*flat), state_bits(*objects)) << "step " << step;
    ASSERT_EQ(shares(*flat), shares(*objects)) << "step " << step;
  }
  for (int32_t i = 1; i <= flat->node_count; ++i) {
    EXPECT_GE(flat->nodes(i)->unknowns(2).start_value, 0.0) << i;
    emptied += static_cast<const NODE_1D_PURE_WATER&>(*flat->nodes(i)).lateral_loss_share < 1.0;
  }
  EXPECT_GT(emptied, 0);
}

// A 64-bit FNV-1a digest of the bits of every value the step writes.
uint64_t state_digest(const NETWORK_1D_FV_PW& n) {
  uint64_t digest = 14695981039346656037ull;
  for (uint64_t bits : state_bits(n))
    for (int b = 0; b < 8; ++b) {
      digest ^= (bits >> (8 * b)) & 0xffu;
      digest *= 1099511628211ull;
    }
  return digest;
}

// The Y network after 3000 steps on 1 and on 4 threads: the digest of its state as the step
// made it when this test was written, so that a faster step that changes a single bit of any
// node or border value shows here.
TEST(FlatStep1d, ALongRunKeepsTheBitsOfItsState) {
  for (int threads : {1, 4}) {
    test::RiverThreads t(threads);
    std::unique_ptr<NETWORK_1D_FV_PW> n = y_network("flat_step_long" + std::to_string(threads));
    ASSERT_TRUE(n->flat_arrays.usable);
    for (int step = 1; step <= 3000; ++step) n->iterate_onlyone_step_1d_pw();
    EXPECT_EQ(state_digest(*n), 0x71d9320709611d11ull) << threads << " threads: 0x" << std::hex << state_digest(*n);
  }
}

TEST(FlatStep1d, PlacedArraysReadAndWriteWhereTheyArePlaced) {
  std::vector<double> run(12, -1.0);
  PlacedArray1<double> a;
  a.allocate(3);
  for (int32_t k = 1; k <= 3; ++k) a(k) = 10.0 * k;
  a.place(&run[1], 4);  // entries at 1, 5, 9
  EXPECT_TRUE(a.placed());
  EXPECT_EQ(run[1], 10.0);
  EXPECT_EQ(run[5], 20.0);
  EXPECT_EQ(run[9], 30.0);
  a(2) = 7.0;
  EXPECT_EQ(run[5], 7.0);
  double sum = 0.0;
  for (double v : a) sum += v;
  EXPECT_EQ(sum, 47.0);
  // A copy holds the values in storage of its own.
  PlacedArray1<double> copy = a;
  EXPECT_FALSE(copy.placed());
  copy(1) = 99.0;
  EXPECT_EQ(run[1], 10.0);
  // Allocated again with its size, the array is cleared where it sits; with another size it
  // leaves the run untouched.
  a.allocate(3);
  EXPECT_TRUE(a.placed());
  EXPECT_EQ(run[1] + run[5] + run[9], 0.0);
  run[5] = 4.0;
  a.allocate(2);
  EXPECT_FALSE(a.placed());
  EXPECT_EQ(run[5], 4.0);
  EXPECT_EQ(a(1) + a(2), 0.0);

  std::vector<int8_t> slot(1, 0);
  PlacedValue<int8_t> v = int8_t{3};
  v.place(&slot[0]);
  EXPECT_EQ(slot[0], 3);
  v = int8_t{5};
  EXPECT_EQ(slot[0], 5);
  PlacedValue<int8_t> w = v;
  w = int8_t{1};
  EXPECT_EQ(slot[0], 5);
  EXPECT_EQ(static_cast<int8_t>(v), 5);
}

}  // namespace
}  // namespace nolt
