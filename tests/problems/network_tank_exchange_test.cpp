// The tank filled through a Hazen-Williams pipe from a fixed-head reservoir (the tank case of the
// time-loop tests), here also drawing a constant withdrawal and leaking through its walls, run
// 24 steps by the Newton time loop. After each step the chamber's exchange service gives the
// step's exchange and leakage volumes; with the pipe's inflow they make up the change of the
// stored volume, step by step and over the run.

#include <gtest/gtest.h>

#include <cmath>

#include "network/chamber_services/chamber_services.hpp"
#include "network/run/network_run.hpp"
#include "network/run/run_fixtures.hpp"
#include "network_exchange_fixture.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

TEST(NetworkTankExchanges, StepVolumesMakeUpTheStoredVolume) {
  install_network_run_operations();
  // Leaking and sealed tanks, on steps of 1 s and of 60 s: the chamber row takes the volume
  // its walls leak over the step, as the exported leakage volumes count it.
  struct Case {
    double dt;
    bool leaks;
  };
  for (const Case& k : {Case{1.0, true}, Case{60.0, true}, Case{60.0, false}}) {
    const double dt = k.dt;
    test::NETWORK_CASE c;
    c.stores = {{0.0, 20.0}, {0.0, 2.0, 50.0, 30.0, false}};
    c.links = {{1, 2, 0.2, 500.0, 120.0, 8, 0.05}};
    c.time_step = dt;
    test::NETWORK_HOLDER h;
    test::build_case(h, c);
    NETWORK_BERNOULLI& net = h.net;
    CHAMBER& tank = net.chamber(2);
    // A withdrawal of 5 l/s as the tank's exchange "Prise"; its leakage is the special exchange
    // "Fuite", with the walls' coefficient of the chamber row (1e-8 per metre of half pipe).
    TABULAR_VALUES prise, fuite;
    for (TABULAR_VALUES* s : {&prise, &fuite}) {
      s->init_tabular_values();
      s->allocate_tabular_values(1, 2);
    }
    prise.values(1, 2) = -5e-3;
    prise.name = "Prise";
    fuite.name = "Fuite";
    net.exchange_series.allocate(2);
    net.exchange_series(1) = &prise;
    net.exchange_series(2) = &fuite;
    ASSERT_LT(tank.link_count, tank.link_capacity);
    test::add_chamber_exchange(tank, &prise.values(1, 2), 1.0);
    tank.exchange_factor.allocate(2);
    tank.exchange_factor.fill(1.0);
    tank.exchange_name_count = 2;
    tank.exchange_names.allocate(2);
    tank.exchange_names(1) = "Prise";
    tank.exchange_names(2) = "Fuite";
    tank.special_exchange = 2;
    tank.demand_multipliers.allocate(tank.link_capacity, 1);
    tank.demand_multipliers.fill(0.0);
    tank.has_leakage = k.leaks;
    tank.leakage_coefficient = k.leaks ? 1e-8 : 0.0;
    tank.attached_half_length = 250.0;

    const double start = tank.volume(1);
    double sum = 0.0, t = 0.0, leaked = 0.0;
    for (int32_t n = 1; n <= 24; ++n) {
      const double before = tank.volume(1);
      net.start_time = t;
      net.end_time = t + dt / 2.0;
      iterate_network_time_steps(net);
      ASSERT_DOUBLE_EQ(net.current_time, t + dt);
      t = net.current_time;
      net.time_step = dt;  // the service reads the step just taken
      Array1<double> volumes(1);
      volumes.fill(0.0);
      accumulate_chamber_exchange_volumes(net, 2, volumes);
      const double step = volumes(1) + net.pipes(1).discharge(1) * dt;
      leaked += volumes(1) + 5e-3 * dt;
      EXPECT_TRUE(test::close(step, tank.volume(1) - before, 0.0, 1e-9)) << "dt " << dt << " step " << n;
      sum += step;
    }
    if (k.leaks) {
      EXPECT_LT(leaked, 0.0);  // the walls leak
    }
    EXPECT_TRUE(test::close(sum, tank.volume(1) - start, 0.0, 1e-9)) << "dt " << dt;
  }
}

}  // namespace
}  // namespace nolt
