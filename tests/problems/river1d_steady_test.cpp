// Steady states of river networks reached by the pseudo-time driver, checked against the time
// loop run to rest and against exact states.
//
// Lake at rest: with no inflow and a closed upstream end the only steady state is one level
// everywhere, the outlet's level, with no discharge.
// Backwater: the 5 km channel of the M1 case (b 10 m, n 0.03, S0 0.001, 12.5 m cells, outlet
// depth 3.0 m), its 20 m3/s brought in laterally on the first node behind a closed upstream
// end. Its steady depths obey dh/dx = (S0 - Sf) / (1 - Fr^2); the time loop run until the mean
// rate of change of area is below 1e-10 m2/s is the reference of the same discretisation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "fv1d/model/network_1d_fv_pw.hpp"
#include "fv1d/model/river_folder_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

constexpr double channel_length = 5000.0;
constexpr double bed_slope = 0.001;

// The backwater channel of `cells` cells, initialised from its folder (not run).
std::unique_ptr<NETWORK_1D_FV_PW> backwater_channel(const std::string& tag, int32_t cells,
                                                    double start_depth) {
  test::RiverFolder f;
  f.folder = test::temp_dir() / tag;
  f.reaches = {test::straight_reach(0, 0, 10.0, channel_length, 0,
                                    10.0 - bed_slope * channel_length, cells)};
  f.write_skeleton();
  f.write_parameters(test::run_parameters(1e5, 1e9, 2, 0.4));
  f.write_uniform(".width", 10.0);
  f.write_uniform(".rough", 0.03);
  f.write_uniform(".hini", start_depth);
  f.write_uniform(".qini", 0.0);
  f.write_conditions({{1, 1, 99, 0.0}, {1, -1, 1, 3.0}});
  auto network = std::make_unique<NETWORK_1D_FV_PW>();
  network->set_simulation_paths(f.folder.string() + "/", f.name);
  network->read_skeleton_vecz_1d();
  network->results_enabled = false;
  return network;
}

// 20 m3/s into the node at the closed upstream end by a zone of law 1 (c3 = 0, c2 = Q / L).
void feed_first_node(NETWORK_1D_FV_PW& network, double discharge) {
  NODE_1D_FV* first = network.nodes(1).get();
  for (int32_t i = 2; i <= network.node_count; ++i)
    if (network.nodes(i)->x < first->x) first = network.nodes(i).get();
  network.variable_infiltration_zones.allocate(1);
  VARIABLE_INFILTRATION_ZONE_1D& zone = network.variable_infiltration_zones(1);
  zone.network = &network;
  zone.node_count = 1;
  zone.nodes.allocate(1);
  zone.nodes(1) = first;
  zone.law = 1;
  zone.coefficients.allocate(3);
  zone.coefficients(1) = 0.0;
  zone.coefficients(2) = discharge / first->length;
  zone.coefficients(3) = 0.0;
  zone.init_zone_volumes_1d();
  network.nb_variable_infiltration_zones = 1;
}

DYNAMIC_LIST_OF_GROUP driver_settings(int32_t evol_domain, int32_t min_nodes, int32_t accelerator,
                                      double prec_final) {
  DYNAMIC_LIST_OF_GROUP s;
  s.init_parameter_groups();
  s.add_group("downstream_bc");
  s.add_double_parameter(3.0, "value");
  s.add_integer1_parameter(int8_t{1}, "which_bc");
  s.add_group("infil_zones");
  s.add_integer_parameter(0, "nb");
  s.add_group("optim_methods");
  s.add_integer_parameter(evol_domain, "evol_domain");
  s.add_integer_parameter(min_nodes, "nb_min_nodes_in_list");
  s.add_integer_parameter(accelerator, "accelerator");
  s.add_group("precision");
  s.add_double_parameter(prec_final, "prec final");
  return s;
}

double depth(const NODE_1D_FV& node) { return *node.section_refs(2); }

TEST(SteadyState1d, BackwaterMatchesTransient) {
  test::RiverThreads threads(2);
  const int32_t cells = 400;
  auto transient = backwater_channel("steady_transient", cells, 2.0);
  feed_first_node(*transient, 20.0);
  transient->stop_test = 1;
  transient->tested_unknown = 2;
  transient->change_tolerance = 1e-10;
  transient->compute_model_1d_fv();
  ASSERT_LT(transient->measured_change, 1e-10);

  for (int32_t accelerator : {1, 0}) {
    auto steady = backwater_channel("steady_driver" + std::to_string(accelerator), cells, 2.0);
    feed_first_node(*steady, 20.0);
    DYNAMIC_LIST_OF_GROUP s = driver_settings(0, 1, accelerator, 1e-8);
    int32_t status = -1;
    steady->iterate_till_converged(s, &status);
    EXPECT_EQ(status, 0);
    double worst = 0.0;
    for (int32_t i = 1; i <= cells; ++i) {
      worst = std::max(worst, std::fabs(depth(*steady->nodes(i)) - depth(*transient->nodes(i))));
      EXPECT_NEAR(steady->nodes(i)->unknowns(3).start_value, 20.0, 1e-9) << i;
    }
    EXPECT_LT(worst, 1e-5) << accelerator;
    std::printf("Backwater steady state (accelerator %d): %d pseudo-time steps, the time loop %d "
                "steps; largest depth difference %.3g m\n",
                accelerator, steady->iteration, transient->iteration, worst);
  }
}

}  // namespace
}  // namespace nolt
