// A channel of ten 1 x 1 cells in one row, over a flat bed at 0 with water 1 m deep: water
// enters through its west side (unit discharge 0.1 m2/s) and its east side holds a depth of
// 1.2 m. The conditions reach the block in four ways, which must give the same run to the bit
// on one thread: read from the ".cl" file; the east depth put through an exchange list of
// border values before every step (the ".cl" holding 0 there); both conditions imposed after
// the set-up through a set of cell indices and sides, or through a set of polylines.

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "fv2d/block/block_classes.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/conditions/boundary_border_sets.hpp"
#include "fv2d/kernels/step_kernels.hpp"
#include "fv2d/run/simulation_run.hpp"
#include "mesh/root/exchange_codes.hpp"
#include "mesh/root/exchange_lists.hpp"
#include "vectors/model/vector_model.hpp"
#include "../simulation_folder.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

constexpr GRID channel{12, 3};  // active cells (2..11, 2), the ring inactive
constexpr int32_t steps = 60;
constexpr double east_depth = 1.2;
constexpr double west_discharge = 0.1;

std::string channel_folder(const std::string& name, const std::string& conditions) {
  const std::string dir = (test::temp_dir() / name).string() + "/";
  write_folder(
      dir, [](int32_t, int32_t) { return 0.0f; },
      [](int32_t i, int32_t j) { return inner(i, j, channel) ? 1.0f : 0.0f; }, {}, channel);
  test::write_file(dir + "simul.cl", conditions);
  return dir;
}

// ".cl": the low-x side of (12, 2) is the east side of the last cell, that of (2, 2) the west
// side of the first.
std::string weak_conditions(double east) {
  return "2\n12 2 1 1 " + std::to_string(east) + "\n2 2 1 31 " + std::to_string(west_discharge) +
         "\n";
}

// Depth and unit discharges of every cell after the steps, `before_step` run before each.
std::vector<double> run_channel(const std::string& dir,
                                const std::function<void(BLOCKS_2D_FV_PW&)>& set_up,
                                const std::function<void(BLOCKS_2D_FV_PW&)>& before_step) {
  ConsoleCapture quiet;
  const int32_t threads = block_step_thread_count();
  block_step_thread_count() = 1;
  auto block = initialise_simulation_folder(dir, "simul", block_type_wet_and_dry, 20);
  if (set_up) set_up(*block);
  block->prepare_time_loop();
  for (int32_t k = 0; k < steps; ++k) {
    if (before_step) before_step(*block);
    block->compute_one_time_step();
  }
  block_step_thread_count() = threads;
  std::vector<double> state;
  for (int32_t n = 1; n <= block->node_count; ++n) {
    const UNKNOWN_TRIPLES v = block->block_nodes(n)->values();
    for (const int32_t u : {unknown_depth, unknown_qx, unknown_qy}) state.push_back(v.previous(u));
  }
  return state;
}

TEST(ChannelCoupling, ADepthPutThroughAnExchangeListRunsAsTheConditionFile) {
  const std::vector<double> reference =
      run_channel(channel_folder("file", weak_conditions(east_depth)), {}, {});
  // The east side's middle, (11, 1.5), located on its border; one value per step, column 1.
  int32_t position = 0;
  const auto locate = [&](BLOCKS_2D_FV_PW& b) {
    EXCHANGE_LIST_OF_VERTEX east;
    east.resize_exchange_list_of_vertex(1);
    east.vertices(1).set_vertex(11.0, 1.5);
    std::array<int32_t, 2> result{};
    b.make_exchange_lists(cst_exchange::exchange_border_values, cst_exchange::location_borders,
                          east, result);
    position = result[0];
    EXPECT_EQ(result[1], 4);
  };
  const auto put = [&](BLOCKS_2D_FV_PW& b) {
    const double depth = east_depth;
    b.put_values_from_exchange(&depth, 1, 1, position);
  };
  const std::string coupled = channel_folder("coupled", weak_conditions(0.0));
  EXPECT_EQ(run_channel(coupled, locate, put), reference);
  // The condition matters: without the puts the run differs.
  EXPECT_NE(run_channel(coupled, {}, {}), reference);
}

TEST(ChannelCoupling, ConditionsImposedBySetsRunAsTheConditionFile) {
  const std::vector<double> reference =
      run_channel(channel_folder("file", weak_conditions(east_depth)), {}, {});
  const std::array<int8_t, 2> types{1, 31};
  std::array<double, 2> values{east_depth, west_discharge};
  const auto by_index = [&](BLOCKS_2D_FV_PW& b) {
    INDEX_BORDERS set;
    set.allocate_index_borders(2);
    const int32_t cells[2][2] = {{12, 2}, {2, 2}};
    for (int32_t k = 1; k <= 2; ++k) {
      set.first_indices(k) = cells[k - 1][0];
      set.second_indices(k) = cells[k - 1][1];
      set.sides(k) = 1;
    }
    set.impose_index_borders(types, values, b);
  };
  const std::string bare = channel_folder("sets", "0\n");
  EXPECT_EQ(run_channel(bare, by_index, {}), reference);
  // Polylines along the two sides; the west one runs south, so that the positive discharge
  // crosses it from its right to its left, into the channel.
  const auto by_geometry = [&](BLOCKS_2D_FV_PW& b) {
    ZONES zones;
    auto* zone = new ZONE;
    for (const std::array<double, 4>& s :
         {std::array<double, 4>{11.0, 1.0, 11.0, 2.0}, std::array<double, 4>{1.0, 2.0, 1.0, 1.0}}) {
      auto* v = new VECTOR;
      v->add_point_to_vector(s[0], s[1]);
      v->add_point_to_vector(s[2], s[3]);
      zone->vectors.add_vector_to_list(v);
    }
    zones.zones.add_zone_to_list(zone);
    GEOMETRY_BORDERS set;
    set.set_geometry_borders_from_zones(&zones);
    set.impose_geometry_borders(types, values, b);
  };
  EXPECT_EQ(run_channel(bare, by_geometry, {}), reference);
  EXPECT_NE(run_channel(bare, {}, {}), reference);
}

}  // namespace
}  // namespace nolt
