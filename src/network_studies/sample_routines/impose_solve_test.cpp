// A stored sample imposed on a network that was moved away from it, then solved again by the
// network model, gives back the heads of the stored solve.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "network/run/network_run.hpp"
#include "network/run/run_fixtures.hpp"
#include "network_studies/sample_routines/sample_routines.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::NETWORK_CASE;
using test::NETWORK_HOLDER;

// Reservoir 1 feeds J1 (2), which feeds J2 (3) and J3 (4); J3's demand is the exchange table
// "D3", J1's and J2's are fixed.
NETWORK_CASE three_junction_case() {
  NETWORK_CASE c;
  c.stores = {{0.0, 80.0}};
  c.junctions = {{0.0, 0.010, 60.0}, {0.0, 0.015, 60.0}, {0.0, 0.0, 60.0}};
  c.links = {{1, 2, 0.30, 400.0, 0.006, 2, 0.040},
             {2, 3, 0.25, 300.0, 0.005, 2, 0.015},
             {2, 4, 0.20, 250.0, 0.004, 2, 0.020}};
  return c;
}

// The network with J3 drawing column 2 of row 1 of the table.
void attach_table_demand(NETWORK_HOLDER& h, TABULAR_VALUES& table) {
  CHAMBER& j3 = h.net.chamber(4);
  const int32_t e = ++j3.link_count;
  for (int32_t t = 1; t <= j3.link_values.size(2); ++t) j3.link_values(e, t) = &table.values(1, 2);
  j3.link_sign(e) = -1.0;
  j3.link_kind(e) = 0;
  j3.exchange_base(e) = 1.0;
  j3.exchange_count = 1;
  j3.exchange_factor.allocate(1);
  j3.exchange_factor.fill(1.0);
  j3.demand_coefficient = 1.0;
  h.net.exchange_series = Array1<TABULAR_VALUES*>(1);
  h.net.exchange_series(1) = &table;
  h.net.exchange_unknowns = Array1<int32_t>(1);
  h.net.exchange_count = 1;
}

std::vector<double> solve(NETWORK_HOLDER& h) {
  h.net.model_code = 402;
  h.net.end_time = h.net.time_step;
  h.net.current_time = 0.0;
  h.net.change_tolerance = 1e-14;
  for (PIPE& p : h.net.pipes) p.with_inertia = false;
  run_network_simulation(h.net);
  std::vector<double> heads;
  for (int32_t k = 1; k <= h.net.chamber_count; ++k) heads.push_back(h.net.chamber(k).head(1));
  return heads;
}

TEST(ImposeSample, SolvingTheImposedSampleGivesBackTheStoredHeads) {
  install_network_run_operations();
  const NETWORK_CASE c = three_junction_case();
  TABULAR_VALUES table;
  table.allocate_tabular_values(3, 2);
  table.name = "D3";

  // The stored sample: J3 draws 20 l/s on average over the day.
  Array3<double> exchanges(1, 24, 2);
  for (int32_t h = 1; h <= 24; ++h) {
    exchanges(1, h, 1) = 0.5;
    exchanges(1, h, 2) = 0.020 + 0.001 * (h - 12.5);
  }
  NETWORK_HOLDER stored;
  test::build_case(stored, c);
  attach_table_demand(stored, table);
  table.values.fill(0.020);
  const double volume = stored.net.chamber(1).volume(1);
  Array1<double> pressures(4), discharges(3);
  for (int32_t k = 1; k <= 4; ++k) pressures(k) = stored.net.chamber(k).head(1);
  for (int32_t p = 1; p <= 3; ++p) discharges(p) = stored.net.pipes(p).discharge(1);
  const std::vector<double> reference = solve(stored);

  // A copy moved to another demand and start state, then given the stored sample.
  NETWORK_HOLDER copy;
  test::build_case(copy, c);
  attach_table_demand(copy, table);
  table.values.fill(0.045);
  for (int32_t k = 2; k <= 4; ++k) copy.net.chamber(k).head.fill(30.0);
  for (int32_t p = 1; p <= 3; ++p) copy.net.pipes(p).discharge.fill(0.1);
  copy.net.chamber(1).volume.fill(0.5 * volume);
  Array2<double> volumes(1, 2);
  volumes(1, 1) = 0.0;
  volumes(1, 2) = volume;
  Array1<std::string> names(1);
  names(1) = "D3";
  impose_sample_on_network(copy.net, 2, pressures, volumes, discharges, names, exchanges);
  EXPECT_TRUE(test::close(table.values(1, 2), 0.020, 1e-17, 0.0));
  const std::vector<double> heads = solve(copy);
  EXPECT_TRUE(test::all_close(heads, reference, 1e-8, 0.0));
  // The demand matters: the reference differs from a solve at the moved demand.
  table.values.fill(0.045);
  EXPECT_FALSE(test::all_close(solve(copy), reference, 1e-3, 0.0));
}

}  // namespace
}  // namespace nolt
