#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "network/chamber_services/chamber_services.hpp"
#include "network/nlp/nlp_fixture.hpp"
#include "network/nlp/nlp_positions.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// The closed chamber C2 of the program network (air mass unknown 15, air constraint 14, no
// air-carrying link): at a state whose air mass holds from step to step every air-mass
// constraint is zero; moving the air mass of step 2 shows in the constraints of steps 2 and 3;
// the Jacobian values fill the places the structure recorded for those rows (+1 for the step's
// own air mass, -1 for the previous step's).
TEST(ChamberServices, AirMassRowsOfAClosedChamber) {
  test::NLP_NETWORK f(3);
  IPOPT_PROBLEM& p = *f.net.optimisation_problem;
  p.setup_optimisation_problem();
  CHAMBER& c = f.net.chamber(2);
  ASSERT_TRUE(c.has_air_cushion);
  Array1<double> g(p.m), jac(p.nele_jac);
  g.fill(7.0);
  jac.fill(7.0);
  c.is_dry = true;
  fill_air_mass_constraint_rows(c, f.net, g, jac, f.net.time_step, p.jac_row_start, 2);
  EXPECT_FALSE(c.is_dry);
  for (int32_t k = 1; k <= 3; ++k) {
    const int32_t q = global_constraint_index(f.net, c.air_constraint_number, k);
    EXPECT_EQ(g(q), 0.0) << "step " << k;
    ASSERT_EQ(p.jac_row_start(q + 1) - p.jac_row_start(q), k == 1 ? 1 : 2) << k;
    const int32_t s = p.jac_row_start(q);
    EXPECT_EQ(jac(s), 1.0);
    EXPECT_EQ(p.jac_index(s, 1), global_unknown_index(f.net, c.air_unknown_number, k));
    if (k > 1) {
      EXPECT_EQ(jac(s + 1), -1.0);
      EXPECT_EQ(p.jac_index(s + 1, 1), global_unknown_index(f.net, c.air_unknown_number, k - 1));
    }
  }
  c.air_mass(2) += 0.5;
  fill_air_mass_constraint_rows(c, f.net, g, jac, f.net.time_step, p.jac_row_start, 2);
  EXPECT_EQ(g(global_constraint_index(f.net, c.air_constraint_number, 2)), 0.5);
  EXPECT_EQ(g(global_constraint_index(f.net, c.air_constraint_number, 3)), -0.5);
  // With its air mass imposed the chamber writes nothing.
  Array1<double> untouched(p.m);
  untouched.fill(7.0);
  c.air_mass_imposed = true;
  c.is_dry = true;
  fill_air_mass_constraint_rows(c, f.net, untouched, jac, f.net.time_step, p.jac_row_start, 2);
  EXPECT_FALSE(c.is_dry);
  for (int32_t q = 1; q <= p.m; ++q) EXPECT_EQ(untouched(q), 7.0);
}

TABULAR_VALUES series_of(const std::string& name, const std::vector<double>& column2) {
  TABULAR_VALUES t;
  t.init_tabular_values();
  t.allocate_tabular_values(static_cast<int32_t>(column2.size()), 2);
  for (size_t i = 0; i < column2.size(); ++i) {
    t.values(static_cast<int32_t>(i) + 1, 1) = 10.0 * static_cast<double>(i);
    t.values(static_cast<int32_t>(i) + 1, 2) = column2[i];
  }
  t.name = name;
  return t;
}

// Exchange volumes over four steps of 10 s: two network series named "Pluie" feed two
// consecutive exchange positions, "Fuite" is the special exchange (the leakage), "Absent" names
// no series.
TEST(ChamberServices, ExchangeAndLeakageVolumesStepByStep) {
  NETWORK_BERNOULLI net;
  net.reset_network_lists();
  net.step_count = net.used_step_count = 4;
  net.time_step = 10.0;
  net.allocate_network_elements(1, 0, 0, 0, 0, 0, 0);
  CHAMBER& c = net.chamber(1);
  c.initialise_chamber(4, VERTEX{0.0, 0.0, 2.0}, true, 0.0);
  c.link_count = 4;
  c.link_kind(1) = 1;  // a pipe first: the exchanges start at position 2
  c.link_kind(2) = c.link_kind(3) = c.link_kind(4) = 0;
  c.exchange_base.fill(0.0);
  c.exchange_base(2) = 2.0;
  c.exchange_base(3) = 3.0;
  c.exchange_name_count = 3;
  c.exchange_names.allocate(3);
  c.exchange_names(1) = "Pluie";
  c.exchange_names(2) = "Fuite   ";
  c.exchange_names(3) = "Absent";
  c.exchange_factor.allocate(3);
  c.exchange_factor(1) = 0.5;
  c.exchange_factor(2) = c.exchange_factor(3) = 1.0;
  c.special_exchange = 2;
  c.demand_multipliers.allocate(4, 4);
  c.demand_multipliers.fill(0.0);
  for (int32_t i = 1; i <= 4; ++i) c.demand_multipliers(3, i) = 0.1 * i;
  c.leakage_coefficient = 1e-4;
  c.attached_half_length = 50.0;
  const double pressure[4] = {3.0, 2.5, -1.0, 0.5};  // m above the bottom, above atmosphere
  for (int32_t i = 1; i <= 4; ++i) c.head(i) = 2.0 + network_atmospheric_head + pressure[i - 1];
  TABULAR_VALUES a = series_of("Pluie", {1e-3, 2e-3, 3e-3, 4e-3});
  TABULAR_VALUES b = series_of("Pluie", {-1e-3, 0.0, 1e-3, 5e-3});
  TABULAR_VALUES leak = series_of("Fuite", {9.0, 9.0, 9.0, 9.0});
  net.exchange_series.allocate(3);
  net.exchange_series(1) = &a;
  net.exchange_series(2) = &b;
  net.exchange_series(3) = &leak;
  Array1<double> volumes(4);
  volumes.fill(1.0);
  accumulate_chamber_exchange_volumes(net, 1, volumes);
  for (int32_t i = 1; i <= 4; ++i) {
    const double p = pressure[i - 1];
    // Below the atmosphere the pressure head is measured from the bottom: H - z_b.
    const double head_above_bottom = p > 0.0 ? p : p + network_atmospheric_head;
    const double leaked = head_above_bottom > 0.0 ? 5e-3 * std::pow(head_above_bottom, 1.18) * 10.0 : 0.0;
    const double expected = 1.0 + a.values(i, 2) * 0.5 * 2.0 * 10.0 +
                            b.values(i, 2) * 0.5 * 3.0 * 10.0 * (1.0 + 0.1 * i) - leaked;
    EXPECT_TRUE(test::close(volumes(i), expected, 1e-15, 1e-13)) << "step " << i;
  }
}

TEST(ChamberServices, ExportedSeriesAndOutputTableNames) {
  CHAMBER c;
  c.initialise_chamber(2, VERTEX{}, false, 0.0, std::nullopt, std::nullopt, std::nullopt,
                       std::string("R1"));
  c.chamber_number = 7;
  const TABULAR_VALUES s = series_of("levels", {1.0, 2.0, 3.0});
  for (int32_t kind : {4, 5, 6}) export_chamber_series(c, s, kind);
  EXPECT_TRUE(c.has_exported_series);
  ASSERT_EQ(c.exported_series_count, 3);
  const char* names[3] = {"R11", "R12", "R13"};
  for (int32_t i = 1; i <= 3; ++i) {
    EXPECT_EQ(c.exported_series(i).name, names[i - 1]);
    EXPECT_EQ(c.exported_series(i).user_code, 3 + i);
    EXPECT_EQ(c.exported_series(i).values(3, 2), 3.0);
  }
  export_chamber_tabular(c, s);
  export_chamber_tabular(c, series_of("other", {5.0}));
  EXPECT_TRUE(c.has_output_table);
  ASSERT_EQ(c.output_table.size(), 1);
  EXPECT_EQ(c.output_table(1).name, "R17");
  EXPECT_EQ(c.output_table(1).row_count, 1);
  EXPECT_EQ(c.output_table(1).values(1, 2), 5.0);
}

}  // namespace
}  // namespace nolt
