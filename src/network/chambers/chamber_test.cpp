#include "network/chambers/chamber.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// A chamber at bottom level zb holding `steps` steps, open to the atmosphere.
template <class C = CHAMBER>
C open_chamber(double zb, int32_t steps = 1) {
  C c;
  VERTEX p;
  p.set_vertex(0.0, 0.0, zb);
  c.initialise_chamber(4, p, false, 0.0);
  for (Array1<double>* s : {&c.volume_start, &c.volume, &c.height, &c.level, &c.head,
                            &c.air_volume, &c.air_mass, &c.air_pressure, &c.previous_air_volume,
                            &c.previous_air_mass, &c.previous_air_pressure}) {
    s->allocate(steps);
    s->fill(0.0);
  }
  c.air_pressure.fill(network_atmospheric_pressure);
  return c;
}

TEST(ChamberLevel, PrismaticChambersDivideTheVolumeByTheArea) {
  // Kind 4 (closed prismatic) behaves as kind 0.
  struct Case {
    int32_t kind;
    double area, volume, height;
  };
  for (const Case& c : std::vector<Case>{{0, 12.5, 50.0, 4.0}, {4, 3.0, 1.5, 0.5},
                                         {0, 2.0, 0.0, 0.0}, {0, 2.0, -3.0, 0.0}}) {
    CHAMBER ch = open_chamber(7.25);
    ch.build_chamber_volume_relation(c.area, 10.0, c.kind);
    ch.volume(1) = c.volume;
    ch.compute_chamber_level(1);
    EXPECT_TRUE(test::close(ch.height(1), c.height, 1e-9, 0.0)) << c.kind << " " << c.volume;
    EXPECT_TRUE(test::close(ch.level(1), 7.25 + c.height, 1e-9, 0.0));
    // An open chamber's head adds the atmospheric head.
    EXPECT_TRUE(test::close(ch.head(1), 7.25 + c.height + 10.326197757390418, 1e-12, 0.0));
  }
}

TEST(ChamberLevel, ExtremesAccumulateAndADryChamberReachesZero) {
  CHAMBER ch = open_chamber(1.0);
  ch.build_chamber_volume_relation(2.0, 10.0);
  for (double v : {6.0, 2.0, 8.0}) {
    ch.volume(1) = v;
    ch.compute_chamber_level(1);
  }
  EXPECT_EQ(ch.head_extremes(1), 1.0);
  EXPECT_EQ(ch.head_extremes(2), 4.0);
  ch.volume(1) = 0.0;
  ch.compute_chamber_level(1);
  EXPECT_EQ(ch.head_extremes(1), 0.0);
  EXPECT_EQ(ch.level(1), 1.0);
}

TEST(ChamberLevel, TabulatedRelationsInvertTheirTable) {
  // Heights 0, 1, 3 m over volumes 0, 10, 50 m3 (kind 2 reads column 1), and a second height
  // column (kind 3) twice the first.
  TABULAR_VALUES t;
  t.init_tabular_values();
  t.allocate_tabular_values(3, 3);
  const double h[] = {0.0, 1.0, 3.0};
  const double v[] = {0.0, 10.0, 50.0};
  for (int32_t i = 1; i <= 3; ++i) {
    t.values(i, 1) = h[i - 1];
    t.values(i, 2) = 2.0 * h[i - 1];
    t.values(i, 3) = v[i - 1];
  }
  t.select_tabular_abscissa_column(3);
  for (int32_t kind : {2, 3}) {
    CHAMBER ch = open_chamber(0.0);
    ch.build_chamber_volume_relation(1.0, 5.0, kind);
    ch.relation_table = t;
    const double scale = kind == 2 ? 1.0 : 2.0;
    for (double height : {0.25, 1.0, 2.2, 3.0}) {
      const double volume = height <= 1.0 ? 10.0 * height : 10.0 + 20.0 * (height - 1.0);
      ch.volume(1) = volume;
      ch.compute_chamber_level(1);
      EXPECT_TRUE(test::close(ch.height(1), scale * height, 1e-9, 0.0)) << kind << " " << height;
    }
  }
}

TEST(ChamberLevel, LogisticRelationInvertsItsIntegral) {
  CHAMBER ch = open_chamber(2.0);
  ch.build_chamber_volume_relation(0.0, 30.0, 1);
  ch.inverse_tolerance = 1e-13;
  ch.relation_curve.logistic5_initialise(10.0, 50.0, 1.0, 2.0, 3.0);
  for (double height : {0.5, 2.0, 5.0, 14.0, 20.0}) {
    ch.volume(1) = ch.relation_curve.logistic5_integral(0.0, height);
    ch.compute_chamber_level(1);
    EXPECT_TRUE(test::close(ch.height(1), height, 1e-9, 0.0)) << height;
  }
}

// A closed chamber of the smoothed relation, below its roof or filled into its slot: its level
// searches the height to the chamber's own tolerance (1e-6 m for a new chamber); searched
// further, the iteration meets the rounding of the volume integral and ends unconverged, with
// a WARNING, though it has the height. Each case starts from its height and reads it back.
TEST(ChamberLevel, LogisticRelationFindsItsInitialHeightWithoutWarning) {
  struct Case {
    double area, roof, slot, height;
  };
  for (const Case& c : std::vector<Case>{
           {55.919578188567158, 3.3927423990800505, 0.30891931352479413, 3.3325505685420542},
           {14.624943124740634, 3.6349845905413751, 0.77701165606929068, 4.5876433224625233},
           {61.99427197909359, 2.6865313598016769, 0.80291233866836598, 3.4409886681936208}}) {
    CHAMBER ch = open_chamber(0.0);
    ch.build_chamber_volume_relation(c.area, c.roof, 1, true, c.slot);
    ch.load_chamber_initial_state(c.height);
    ConsoleCapture capture;
    ch.compute_chamber_level(1);
    EXPECT_EQ(capture.text().find("WARNING"), std::string::npos) << capture.text();
    EXPECT_TRUE(test::close(ch.height(1), c.height, 1e-6, 0.0)) << c.height << " " << ch.height(1);
  }
}

// A large plan area over a narrow slot: from the roof to 10 m above it the volume grows by
// the plan area per metre while the Newton step divides by the smoothed area, down to the
// slot's there, so the steps overshoot and never settle; the height kept was off by up to
// 9 m, below the bottom in the first case. Chambers filled into their slot and one just below
// its roof; each reads back the height it started from.
TEST(ChamberLevel, LogisticRelationOverANarrowSlotFindsTheHeightOfItsVolume) {
  struct Case {
    double area, roof, slot, height;
  };
  for (const Case& c : std::vector<Case>{
           {11.652433241510852, 2.5119262832730067, 0.10525442314046471, 3.189206599262846},
           {3.4697548981045685, 13.089622556874598, 0.17658302993912098, 13.93806070764288},
           {154.54603144483733, 16.732775649881724, 0.0011024744102301131, 17.374467572860326},
           {1242.6523530991954, 1.5665727764806849, 0.01050270321521367, 2.2288517136691421},
           {328.00213135384956, 4.177674229746982, 0.016894326662323184, 4.1675941709884219}}) {
    CHAMBER ch = open_chamber(0.0);
    ch.build_chamber_volume_relation(c.area, c.roof, 1, true, c.slot);
    ch.load_chamber_initial_state(c.height);
    // The volume under the height: the plan area up to it (the tail sets in 10 m above the roof).
    ASSERT_TRUE(test::close(ch.volume(1), c.area * c.height, 0.0, 1e-15)) << c.height;
    ConsoleCapture capture;
    ch.compute_chamber_level(1);
    EXPECT_EQ(capture.text().find("WARNING"), std::string::npos) << capture.text();
    EXPECT_TRUE(test::close(ch.height(1), c.height, 1e-6, 0.0)) << c.height << " " << ch.height(1);
  }
}

TEST(ChamberLevel, UnknownKindKeepsTheStoredHeight) {
  CHAMBER ch = open_chamber(3.0);
  ch.build_chamber_volume_relation(1.0, 5.0, 7);
  ch.height(1) = 0.8;
  ch.volume(1) = 100.0;
  ch.compute_chamber_level(1);
  EXPECT_EQ(ch.height(1), 0.8);
  EXPECT_TRUE(test::close(ch.head(1), 3.8 + network_atmospheric_head, 1e-12, 0.0));
}

TEST(ChamberLevel, JunctionHoldsItsDepthWithoutAreaOrDryTest) {
  INCOMPRESSIBLE_JUNCTION j = open_chamber<INCOMPRESSIBLE_JUNCTION>(5.0);
  j.build_chamber_volume_relation(4.0, 1.0, 0);
  CHAMBER& as_chamber = j;
  for (double v : {2.5, -0.5}) {
    j.volume(1) = v;
    as_chamber.compute_chamber_level(1);
    EXPECT_EQ(j.height(1), v);
    EXPECT_TRUE(test::close(j.head(1), 5.0 + v + network_atmospheric_head, 1e-12, 0.0));
  }
}

TEST(ChamberLevel, AirHeadDensityFollowsTheStepsTheChamberKeeps) {
  // A chamber keeping every step takes the network's water density; one keeping a single
  // step takes 1000 kg/m3; a junction always takes the network's.
  struct Settings : NETWORK_SETTINGS {
    double network_time_step() const override { return 1.0; }
  } settings;
  settings.fluid.density = 500.0;
  const double at_500 = network_atmospheric_pressure / network_gravity / 500.0;
  struct Case {
    bool junction, all_periods;
    double air_head;
  };
  for (const Case& c : std::vector<Case>{{false, false, network_atmospheric_head},
                                         {false, true, at_500},
                                         {true, false, at_500},
                                         {true, true, at_500}}) {
    INCOMPRESSIBLE_JUNCTION j = open_chamber<INCOMPRESSIBLE_JUNCTION>(2.0);
    CHAMBER plain = open_chamber(2.0);
    CHAMBER& ch = c.junction ? static_cast<CHAMBER&>(j) : plain;
    ch.build_chamber_volume_relation(4.0, 1.0, 0);
    ch.network = &settings;
    ch.all_periods = c.all_periods;
    ch.volume(1) = 1.0;
    ch.compute_chamber_level(1);
    EXPECT_TRUE(test::close(ch.head(1) - ch.level(1), c.air_head, 1e-12, 0.0))
        << c.junction << c.all_periods;
  }
}

TEST(ChamberAir, CushionFollowsThePolytropicLaw) {
  CHAMBER_UNDER_PRESSURE c = open_chamber<CHAMBER_UNDER_PRESSURE>(0.0);
  c.has_air_cushion = true;
  c.air_volume(1) = 3.0;
  c.air_pressure(1) = 250000.0;
  const double m = c.compute_chamber_air_mass(1);
  // rho0 (p / 101300)^(1/1.4) per cubic metre.
  EXPECT_TRUE(test::close(m, 3.0 * 1.2 * std::pow(250000.0 / 101300.0, 1.0 / 1.4), 0.0, 1e-14));
  EXPECT_EQ(c.air_mass(1), m);
  c.air_volume(1) = 1.5;
  c.compute_chamber_air_pressure(1);
  EXPECT_TRUE(test::close(c.air_pressure(1) / 250000.0, std::pow(2.0, 1.4), 0.0, 1e-12));
  EXPECT_TRUE(test::close(std::pow(2.0, 1.4), 2.6390, 0.0, 2e-5));
  // The head adds p / (9.81 rho) to the level.
  c.volume(1) = 0.0;
  c.compute_chamber_level(1);
  EXPECT_TRUE(test::close(c.head(1), c.air_pressure(1) / (9.81 * 1000.0), 0.0, 1e-14));
}

TEST(ChamberAir, EmptyCushionIsAtmosphericAndImposedPressureHolds) {
  CHAMBER c = open_chamber(0.0);
  for (auto [v, m] : {std::pair{0.0, 1.0}, std::pair{2.0, 0.0}, std::pair{-1.0, 3.0}}) {
    c.air_volume(1) = v;
    c.air_mass(1) = m;
    c.air_pressure(1) = 1.0;
    c.compute_chamber_air_pressure(1);
    EXPECT_EQ(c.air_pressure(1), 101300.0) << v << " " << m;
  }
  // A held pressure stays at the start-of-step pressure of its period, whatever the gas law
  // would give for the cushion's mass and volume.
  CHAMBER h = open_chamber(0.0, 2);
  h.air_pressure_imposed = true;
  h.previous_air_pressure(1) = 180000.0;
  h.previous_air_pressure(2) = 150000.0;
  for (const int32_t q : {1, 2}) {
    h.air_volume(q) = 1.0;
    h.air_mass(q) = 5.0;
    h.compute_chamber_air_pressure(q);
  }
  EXPECT_EQ(h.get_chamber_air_pressure(1), 180000.0);
  EXPECT_EQ(h.get_chamber_air_pressure(2), 150000.0);
  c.air_pressure(1) = 180000.0;
  // The pressure head uses the density of the record it is given.
  EXPECT_TRUE(test::close(c.get_chamber_air_pressure_head(FLUID_PROPERTIES{1e-6, 1025.0, 1.0}, 1),
                          180000.0 / 9.81 / 1025.0, 0.0, 1e-15));
  c.air_pressure(1) = network_atmospheric_pressure;
  EXPECT_TRUE(test::close(c.get_chamber_air_pressure_head(network_water, 1),
                          10.326197757390418, 0.0, 1e-15));
}

TEST(ChamberHistory, StepOneRestoresTheStartAndLaterStepsFollowTheirPredecessor) {
  CHAMBER c = open_chamber(1.0, 3);
  c.build_chamber_volume_relation(2.0, 10.0);
  c.volume_start(1) = 4.0;
  c.previous_air_volume(1) = 0.5;
  c.previous_air_mass(1) = 0.6;
  c.previous_air_pressure(1) = 101300.0;
  c.volume.fill(9.0);
  c.air_volume.fill(9.0);
  c.advance_chamber_history(1);
  EXPECT_EQ(c.volume(1), 4.0);
  EXPECT_EQ(c.air_volume(1), 0.5);
  EXPECT_EQ(c.air_mass(1), 0.6);
  EXPECT_EQ(c.height(1), 2.0);
  c.volume(2) = 6.0;
  c.air_mass(2) = 0.7;
  c.air_pressure(2) = 120000.0;
  c.advance_chamber_history(3);
  EXPECT_EQ(c.volume(3), 6.0);
  EXPECT_EQ(c.air_mass(3), 0.7);
  EXPECT_EQ(c.height(3), 3.0);
  EXPECT_TRUE(test::close(c.head(3), 1.0 + 3.0 + 120000.0 / 9810.0, 1e-12, 0.0));
}

TEST(ChamberLeakage, LawAboveAndBelowTheAtmosphericHead) {
  struct Case {
    double head, bottom, pressure_head;
  };
  for (const Case& c : std::vector<Case>{{40.0, 5.0, 40.0 - 5.0 - 10.326197757390418},
                                         {12.0, 5.0, 7.0},
                                         {5.0, 5.0, 0.0},
                                         {3.0, 5.0, -2.0}}) {
    const double p = leakage_pressure_head(c.head, c.bottom);
    EXPECT_TRUE(test::close(p, c.pressure_head, 1e-12, 0.0)) << c.head;
    const double k = 2e-8;
    // A head below the bottom leaks nothing (the power of a negative base has no value).
    const double rate = p > 0.0 ? k * std::pow(p, 1.18) : 0.0;
    EXPECT_TRUE(test::close(leakage_rate(k, p), rate, 0.0, 1e-14)) << c.head;
    if (p > 0.0) {
      const double dp = 1e-6 * p;
      EXPECT_TRUE(test::close(leakage_rate_derivative(k, p),
                              (leakage_rate(k, p + dp) - leakage_rate(k, p - dp)) / (2.0 * dp), 0.0,
                              1e-8));
    } else {
      EXPECT_EQ(leakage_rate_derivative(k, p), 0.0);
    }
  }
}

TEST(ChamberLifeCycle, CopyHoldsEverySeriesInStorageOfItsOwn) {
  Array1<double> CHAMBER::*const series[] = {
      &CHAMBER::volume_start,         &CHAMBER::volume,          &CHAMBER::imposed_values,
      &CHAMBER::air_volume,           &CHAMBER::air_mass,        &CHAMBER::air_pressure,
      &CHAMBER::initial_air_mass,     &CHAMBER::imposed_air_pressure,
      &CHAMBER::height,               &CHAMBER::level,           &CHAMBER::head,
      &CHAMBER::head_extremes,        &CHAMBER::link_sign,       &CHAMBER::exchange_base,
      &CHAMBER::exchange_factor,      &CHAMBER::exchange_volume, &CHAMBER::special_exchange_values,
      &CHAMBER::fixed_values,         &CHAMBER::second_derivative_terms,
      &CHAMBER::objective_target,     &CHAMBER::previous_air_volume,
      &CHAMBER::previous_air_mass,    &CHAMBER::previous_air_pressure,
      &CHAMBER::connected_discharges};
  CHAMBER_UNDER_PRESSURE c;
  double v = 1.0;
  for (auto m : series) {
    (c.*m).allocate(3);
    for (double& x : c.*m) x = v++;
  }
  c.relation_curve.logistic5_initialise(1.0, 4.0, 2.0, 3.0, 0.5);
  c.demand_multipliers.allocate(2, 3);
  c.demand_multipliers.fill(0.25);
  c.exchange_names.allocate(2);
  c.exchange_names(2) = "demand";

  const CHAMBER_UNDER_PRESSURE d = c;
  for (auto m : series) {
    ASSERT_EQ((d.*m).size(), 3);
    EXPECT_NE((d.*m).data(), (c.*m).data());
    for (int32_t i = 1; i <= 3; ++i) EXPECT_EQ((d.*m)(i), (c.*m)(i));
  }
  EXPECT_EQ(d.relation_curve.x95, c.relation_curve.x95);
  EXPECT_EQ(d.demand_multipliers(2, 3), 0.25);
  EXPECT_EQ(d.exchange_names(2), "demand");
}

TEST(ChamberLifeCycle, NameCopyAndRelease) {
  CHAMBER c;
  c.chamber_number = 17;
  c.initialise_chamber(3, VERTEX{}, true, 0.5);
  EXPECT_EQ(c.name, "17");
  EXPECT_EQ(c.link_capacity, 3);
  EXPECT_EQ(c.volume.size(), 1);
  c.relation_kind = 2;
  c.relation_table.init_tabular_values();
  c.relation_table.allocate_tabular_values(2, 2);
  c.relation_table.values(2, 2) = 8.0;
  c.volume(1) = 3.0;
  c.supply_chambers.init_list_of_integer(4);
  c.supply_chambers.add_to_list_of_integer(5);

  // A copy holds the same values in storage of its own.
  CHAMBER d = c;
  EXPECT_EQ(d.name, c.name);
  EXPECT_EQ(d.has_leakage, c.has_leakage);
  EXPECT_EQ(d.minimum_value, 0.5);
  EXPECT_EQ(d.volume(1), 3.0);
  EXPECT_NE(d.volume.data(), c.volume.data());
  EXPECT_EQ(d.relation_table.values(2, 2), 8.0);
  EXPECT_NE(d.relation_table.values.data(), c.relation_table.values.data());
  EXPECT_EQ(d.supply_chambers.values(1), 5);
  d.volume(1) = 4.0;
  EXPECT_EQ(c.volume(1), 3.0);

  // Releasing twice frees once; the copy keeps its own storage.
  c.free_chamber_components();
  c.free_chamber_components();
  EXPECT_FALSE(c.volume.is_allocated());
  EXPECT_EQ(c.link_count, 0);
  EXPECT_EQ(d.volume(1), 4.0);
}

}  // namespace
}  // namespace nolt
