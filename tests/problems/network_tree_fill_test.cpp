// A pipe network built from a random tree of 200 polylines (GeoJSON through ogr2ogr and the
// shapefile reader), fed by two fixed-head reservoirs at two of its leaves, every junction
// drawing a demand, brought to its steady state by the Newton time loop. At steady state every
// junction's inflow equals its outflow plus its demand, and the reservoirs deliver the total
// demand; each pipe is as long as the polylines it was made of.

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <map>
#include <set>

#include "network/run/network_run.hpp"
#include "network/run/run_fixtures.hpp"
#include "network/tools/network_filling.hpp"
#include "network/tools/tree_layer_fixture.hpp"
#include "network_exchange_fixture.hpp"

namespace nolt {
namespace {

using test::LINE;
using test::XY;

TEST(NetworkFromTree, RandomTreeReachesABalancedSteadyState) {
  install_network_run_operations();
  const std::vector<LINE> lines = test::random_tree(200, 11);
  std::map<XY, int> degree;
  for (const LINE& l : lines) ++degree[l.xy.front()], ++degree[l.xy.back()];
  std::vector<XY> leaves;
  for (const auto& [p, d] : degree)
    if (d == 1) leaves.push_back(p);
  ASSERT_GE(leaves.size(), 2u);
  const std::vector<XY> reservoirs{leaves.front(), leaves.back()};

  TREE_ZONES set;
  if (!test::read_tree_layer(set, lines, "tree")) GTEST_SKIP() << "ogr2ogr did not run";
  ASSERT_TRUE(test::ogr2ogr(test::geojson_points({{reservoirs[0].first + 3e-6, reservoirs[0].second},
                                                  {reservoirs[1].first, reservoirs[1].second - 4e-6}}),
                            "reservoirs"));
  test::HELD_POINT_LIST points;
  read_vertices_with_values_from_shapefile(points, "reservoirs", true);
  test::TREE_BUILD b;
  test::build_link_table(set, points, b);
  const TREE_LINK_TABLE& t = b.table;
  int32_t given = t.given_counters[0] - 1;
  ASSERT_EQ(given, 2);
  const int32_t local = t.chamber_counter - 1;
  const int32_t chambers = given + local;
  ASSERT_EQ(chambers, b.node_count);

  NETWORK_BERNOULLI net;
  net.reset_network_lists();
  net.time_step = 60.0;
  net.step_count = net.used_step_count = 1;
  net.allocate_network_elements(chambers, 0, t.link_count, 0, 0, 0, 0);
  initialise_chambers_from_tree_nodes(set, net, t.given_mark_lists, t.links, given, false, {});
  int32_t offset = 2, length = local;
  initialise_chambers_from_tree_nodes(set, net, {}, t.links, offset, false, t.chamber_links, &length);
  // Every junction gets one more link position, for its demand.
  for (int32_t k = 3; k <= chambers; ++k) {
    CHAMBER& ch = net.chamber(k);
    const VERTEX at = ch.position;
    ch.initialise_chamber(ch.link_capacity + 1, at, false, 0.0);
  }
  EXPECT_EQ(net.chamber(1).position.x, reservoirs[0].first);
  EXPECT_EQ(net.chamber(2).position.y, reservoirs[1].second);
  int32_t pipes = 0, valves = 0;
  const int32_t d = find_element_by_name_in_list("Diameter", set);
  const int32_t m = find_element_by_name_in_list("Material", set);
  for (int32_t l = 1; l <= t.link_count; ++l)
    create_link_from_table(set, net, t.links, l, d, m, {"PVC"}, {1e-4}, 2, pipes, valves);
  ASSERT_EQ(pipes, t.link_count);
  std::vector<int32_t> positions;
  Array1<double> volumes;
  volumes.allocate(2);
  volumes(1) = 1e6;   // reservoirs: prisms 5 m high
  volumes(2) = 1.0;   // junctions: 10 m2 prisms, the level above their roof
  for (int32_t k = 1; k <= chambers; ++k) positions.push_back(k <= 2 ? 1 : 2);
  set_chamber_geometry_from_volumes(net, positions, &volumes, chambers);
  int32_t n = chambers;
  load_initial_state_of_chambers(net, n, 4.45);
  net.chamber(1).load_chamber_initial_state(4.5);
  net.chamber(2).load_chamber_initial_state(4.4);
  net.chamber(1).imposed_head = net.chamber(2).imposed_head = true;
  std::deque<double> demands;
  for (int32_t k = 3; k <= chambers; ++k) {
    CHAMBER& ch = net.chamber(k);
    demands.push_back(1e-5 * (1 + k % 7));  // 0.01 to 0.07 l/s
    test::add_chamber_exchange(ch, &demands.back(), -1.0);
  }
  net.partition_network();
  // Steps far longer than the junctions' storage time: the levels settle at the steady state,
  // where the storage term of every implicit step vanishes.
  net.time_step = 1e5;
  net.end_time = 40 * net.time_step - 1.0;
  iterate_network_time_steps(net);
  EXPECT_GT(net.current_time, 30 * 1e5);

  // Water balance of every junction, relative to the flows through it.
  std::vector<double> net_in(static_cast<size_t>(chambers) + 1, 0.0), through(net_in);
  for (int32_t l = 1; l <= t.link_count; ++l) {
    const double q = net.pipes(l).discharge(1);
    const int32_t up = t.links(1, l) + (t.links(3, l) == 0 ? 2 : 0);
    const int32_t down = t.links(2, l) + (t.links(4, l) == 0 ? 2 : 0);
    net_in[static_cast<size_t>(up)] -= q;
    net_in[static_cast<size_t>(down)] += q;
    through[static_cast<size_t>(up)] += std::fabs(q);
    through[static_cast<size_t>(down)] += std::fabs(q);
  }
  double total = 0.0;
  for (int32_t k = 3; k <= chambers; ++k) {
    const double demand = demands[static_cast<size_t>(k - 3)];
    total += demand;
    EXPECT_TRUE(test::close(net_in[static_cast<size_t>(k)], demand, 1e-10 * through[static_cast<size_t>(k)], 0.0))
        << "chamber " << k;
  }
  EXPECT_TRUE(test::close(-(net_in[1] + net_in[2]), total, 0.0, 1e-10));
  EXPECT_GT(-net_in[1], 0.0);  // the higher reservoir delivers
  for (int32_t k = 3; k <= chambers; ++k) {
    const double h = net.chamber(k).head(1) - test::atmospheric_head;
    EXPECT_GT(h, 4.0) << k;
    EXPECT_LT(h, 4.5) << k;
  }

  // Pipe lengths: each pipe is its branch's polylines end to end; together they are the layer.
  double layer = 0.0, made = 0.0;
  for (const LINE& l : lines) layer += test::line_length(l);
  for (int32_t l = 1; l <= t.link_count; ++l) made += net.pipes(l).length;
  EXPECT_TRUE(test::close(made, layer, 1e-9, 0.0));
  // A pipe of a polyline that was not merged has that polyline's length.
  int32_t single = 0;
  for (int32_t l = 1; l <= t.link_count; ++l) {
    const int32_t z = std::abs(t.links(5, l));
    const LINE& line = lines[static_cast<size_t>(z - 1)];
    if (tree_branch_vector(set, z).nb_vertices != static_cast<int32_t>(line.xy.size())) continue;
    ++single;
    EXPECT_TRUE(test::close(net.pipes(l).length, test::line_length(line), 1e-9, 0.0)) << l;
  }
  EXPECT_GT(single, 50);
}

}  // namespace
}  // namespace nolt
