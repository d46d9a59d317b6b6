#include <gtest/gtest.h>

#include <cmath>

#include "network/chambers/chamber.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

constexpr double h_atm = 10.326197757390418;

template <class C>
C prismatic(double area, double height, bool closed = false, double pressure = 101300.0) {
  C c;
  c.initialise_chamber(2, VERTEX{0.0, 0.0, 1.0}, false, 0.0);
  c.build_chamber_volume_relation(area, 5.0, closed ? 4 : 0, closed);
  c.load_chamber_initial_state(height, pressure);
  c.compute_chamber_level(1);
  return c;
}

TEST(ChamberUpdates, HeadDerivatives) {
  INCOMPRESSIBLE_JUNCTION j;
  j.initialise_chamber(2, VERTEX{}, false, 0.0);
  j.volume(1) = 123.0;
  EXPECT_EQ(j.chamber_head_volume_derivative(), 1.0);
  CHAMBER open = prismatic<CHAMBER>(50.0, 2.0);
  EXPECT_EQ(open.chamber_head_volume_derivative(), 0.02);
  EXPECT_EQ(open.air_pressure_volume_derivative(), 0.0);
  EXPECT_EQ(open.air_pressure_mass_derivative(), 0.0);
}

TEST(ChamberUpdates, CushionDerivativesAgreeWithCentralDifferences) {
  for (const double height : {0.5, 2.0, 4.0}) {
    CHAMBER c = prismatic<CHAMBER>(10.0, height, true, 2e5);
    const double v = c.volume(1);
    const double m = c.air_mass(1);
    const auto head = [&](double volume, double mass) {
      c.volume(1) = volume;
      c.air_mass(1) = mass;
      c.air_volume(1) = c.total_volume - volume;
      c.compute_chamber_air_pressure(1);
      c.compute_chamber_level(1);
      const double h = c.head(1);
      c.volume(1) = v;
      c.air_mass(1) = m;
      c.air_volume(1) = c.total_volume - v;
      c.compute_chamber_air_pressure(1);
      c.compute_chamber_level(1);
      return h;
    };
    const double dv = 1e-4 * v, dm = 1e-4 * m;
    const double by_volume = (head(v + dv, m) - head(v - dv, m)) / (2.0 * dv);
    const double by_mass = (head(v, m + dm) - head(v, m - dm)) / (2.0 * dm);
    EXPECT_TRUE(test::close(c.chamber_head_volume_derivative(), by_volume, 0.0, 1e-6)) << height;
    EXPECT_TRUE(test::close(c.air_pressure_mass_derivative(), by_mass, 0.0, 1e-6)) << height;
    // Per unit of air volume, which falls as the water rises.
    EXPECT_TRUE(test::close(-c.air_pressure_volume_derivative(), by_volume - 0.1, 0.0, 1e-6));
  }
}

TEST(ChamberUpdates, NewtonCorrectionMovesVolumeLevelAndHead) {
  CHAMBER c = prismatic<CHAMBER>(20.0, 2.0);
  c.unknown_number = 2;
  Array1<double> dx(2);
  dx(1) = 99.0;
  dx(2) = 10.0;
  c.apply_chamber_newton_update(dx, 1);
  EXPECT_EQ(c.volume(1), 50.0);
  EXPECT_EQ(c.height(1), 2.5);
  EXPECT_EQ(c.level(1), 3.5);
  EXPECT_TRUE(test::close(c.head(1), 3.5 + h_atm, 0.0, 1e-15));
  // Level form: the unknown is the level.
  c.evaluation_mode = 2;
  dx(2) = -0.5;
  c.apply_chamber_newton_update(dx, 1);
  EXPECT_EQ(c.volume(1), 40.0);
  // Kind 4: the unknown is the head, and its correction entry becomes the new volume.
  CHAMBER k4 = prismatic<CHAMBER>(10.0, 2.0, true, 101300.0);
  k4.unknown_number = 1;
  k4.air_unknown_number = 2;
  Array1<double> dh(2);
  dh(1) = 0.0;  // the head stays: the volume under it stays 20 m3
  dh(2) = 0.0;
  k4.apply_chamber_newton_update(dh, 1);
  EXPECT_TRUE(test::close(dh(1), 20.0, 0.0, 1e-12));
  EXPECT_TRUE(test::close(k4.volume(1), 20.0, 0.0, 1e-12));
  // A junction's correction is added to its head.
  INCOMPRESSIBLE_JUNCTION j;
  j.initialise_chamber(2, VERTEX{}, false, 0.0);
  j.unknown_number = 1;
  j.head(1) = 20.0;
  Array1<double> dj(1);
  dj(1) = 0.25;
  j.apply_chamber_newton_update(dj, 1);
  EXPECT_EQ(j.head(1), 20.25);
}

TEST(ChamberUpdates, ExplicitUpdatesFromTheLinkDischarges) {
  CHAMBER c = prismatic<CHAMBER>(10.0, 1.0);
  double in = 0.5, out = -0.2;  // values of the positions: an inflow and a reversed outflow
  c.link_count = 2;
  c.link_values(1, 1) = &in;
  c.link_sign(1) = 1.0;
  c.link_values(2, 1) = &out;
  c.link_sign(2) = -1.0;
  // The sign of each position counts its value once: 10 + 2 (0.5 - (-0.2)) = 11.4 m3.
  c.compute_chamber_net_inflow(2.0, 0, 0);
  EXPECT_TRUE(test::close(c.volume(1), 11.4, 0.0, 1e-14));
  EXPECT_TRUE(test::close(c.level(1), 2.14, 0.0, 1e-14));
  EXPECT_EQ(c.volume_start(1), 10.0);
  c.compute_chamber_net_inflow(2.0, 2, 2);
  EXPECT_TRUE(test::close(c.volume_start(1), 11.4, 0.0, 1e-14));

  // A closed chamber with exponent 0 keeps its pressure; without commit its extremes stay.
  CHAMBER_UNDER_PRESSURE p = prismatic<CHAMBER_UNDER_PRESSURE>(10.0, 2.0, true, 2e5);
  p.air_law_exponent = 0.0;
  p.link_count = 1;
  p.link_values(1, 1) = &in;
  p.link_sign(1) = 1.0;
  const double low = p.head_extremes(1), high = p.head_extremes(2);
  p.compute_chamber_net_inflow(2.0, 0, 0);
  EXPECT_EQ(p.air_pressure(1), 2e5);
  EXPECT_TRUE(test::close(p.volume(1), 21.0, 0.0, 1e-14));
    // The head of a closed chamber's explicit step is its height plus the cushion's head.
  EXPECT_TRUE(test::close(p.head(1), 2.1 + 2e5 / 9810.0, 0.0, 1e-12));
  EXPECT_EQ(p.head_extremes(1), low);
  EXPECT_EQ(p.head_extremes(2), high);
  p.compute_chamber_net_inflow(2.0, 1, 0);
  EXPECT_TRUE(test::close(p.head_extremes(2), 2.1, 0.0, 1e-12));  // 21 m3 over 10 m2, committed
}

TEST(ChamberUpdates, HeldAirMassStaysThroughTheNewtonUpdate) {
  // A closed chamber whose air mass is held has no air unknown: the correction moves its
  // water alone, its air volume and pressure follow, its mass stays.
  CHAMBER c = prismatic<CHAMBER>(10.0, 2.0, true, 2e5);
  ASSERT_TRUE(c.has_air_cushion);
  c.air_mass_imposed = true;
  c.relation_kind = 0;  // the unknown is the water volume
  c.unknown_number = 1;
  c.air_unknown_number = 0;
  const double mass = c.air_mass(1);
  const double v = c.volume(1);
  Array1<double> dx(1);
  dx(1) = 0.5;
  c.apply_chamber_newton_update(dx, 1);
  EXPECT_EQ(c.air_mass(1), mass);
  EXPECT_EQ(c.volume(1), v + 0.5);
  EXPECT_EQ(c.air_volume(1), c.total_volume - (v + 0.5));
}

}  // namespace
}  // namespace nolt
