// The GR4 sub-basin (model type 6: production store, two unit hydrographs, routing store)
// against the equations of GR4J, Perrin, Michel and Andréassian (2003), "Improvement of a
// parsimonious model for streamflow simulation", Journal of Hydrology 279, 275-289, and of its
// hourly form GR4H (S-curve exponent 1.25, percolation constant 21/4):
//   Pn = max(P - E, 0), En = max(E - P, 0) (depths of the step),
//   Ps = X1 (1 - (S/X1)²) tanh(Pn/X1) / (1 + S/X1 tanh(Pn/X1)),
//   Es = S (2 - S/X1) tanh(En/X1) / (1 + (1 - S/X1) tanh(En/X1)),
//   Perc = S (1 - (1 + (c S/X1)^4)^(-1/4)) on S after Ps and Es, c = 4/9 daily, 4/21 hourly,
//   Pr = Perc + Pn - Ps, split 0.9 / 0.1 into the unit hydrographs of time base X4 and 2 X4
//   (differences of the S-curves (t/X4)^a and their symmetric pair),
//   F = X2 (R/X3)^3.5, R = max(0, R + Q9 + F), Qr = R (1 - (1 + (R/X3)^4)^(-1/4)),
//   Qd = max(0, Q1 + F), Q = Qr + Qd.
// The model takes rates in mm/h and works on depths of the step; the answer files beside this
// test (gr4_answers.py) were computed once from the equations above in double precision.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/models/production/gr4_production.hpp"
#include "hydrology/models/subbasin/hydro_model.hpp"
#include "hydrology/models/transfer/gr4_routing.hpp"
#include "hydrology/models/transfer/uh_transfer.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

struct Gr4Parameters {
  double x1 = 350.0;
  double x2 = 0.0;
  double x3 = 90.0;
  double x4 = 2.5;  // in the unit of the step: days for dt 24 h, hours for dt 1 h
};

// A type-6 sub-basin as the set-up builds it, with rain and evaporation series of `steps`
// values (mm per step) and its stores empty.
class Gr4Basin {
 public:
  Gr4Basin(double dt_hours, const Gr4Parameters& x, const std::vector<double>& rain,
           const std::vector<double>& evaporation)
      : dt(dt_hours) {
    const auto steps = static_cast<int32_t>(rain.size());
    model.model_code = 6;
    model.time_step = dt * 3600.0;
    model.simulation_start = 0;
    model.simulation_end = static_cast<int64_t>((steps - 1) * dt * 3600.0);
    model.nb_time_steps = steps;
    model.lumped_rain.allocate(steps);
    model.lumped_evaporation.allocate(steps);
    for (int32_t k = 1; k <= steps; ++k) {
      model.lumped_rain(k) = rain[k - 1] / dt;  // mm/h
      model.lumped_evaporation(k) = evaporation[k - 1] / dt;
    }
    auto p = std::make_unique<GR4_PRODUCTION_MODEL>();
    auto u1 = std::make_unique<UH_TRANSFER_MODEL>();
    auto u2 = std::make_unique<UH_TRANSFER_MODEL>();
    auto r = std::make_unique<GR4_ROUTING_TRANSFER_MODEL>();
    production = p.get();
    uh1 = u1.get();
    uh2 = u2.get();
    routing = r.get();
    const auto place = [&](MESH_GEN_HYDROLOGY& m, int32_t code) {
      m.model_code = code;
      m.time_step = dt;
      m.simulation_start = model.simulation_start;
      m.simulation_end = model.simulation_end;
    };
    place(*production, 6);
    place(*uh1, 7);
    place(*uh2, 8);
    place(*routing, 9);
    production->gr4_x1 = x.x1;
    routing->gr4_x2 = x.x2;
    routing->gr4_x3 = x.x3;
    uh1->uh_time_base = uh2->uh_time_base = x.x4 * (dt == 24.0 ? 24.0 : 1.0);  // X4 in hours
    for (MESH_GEN_HYDROLOGY* m :
         {static_cast<MESH_GEN_HYDROLOGY*>(production), static_cast<MESH_GEN_HYDROLOGY*>(uh1),
          static_cast<MESH_GEN_HYDROLOGY*>(uh2), static_cast<MESH_GEN_HYDROLOGY*>(routing)}) {
      m->impose_model_parameters();
      m->install_procedures();
    }
    production->extra_outputs_hook(&model, 1);
    production->extra_outputs_hook(&model, 3);
    uh1->extra_outputs_hook(production, 13);
    uh2->extra_outputs_hook(production, 14);
    routing->extra_outputs_hook(uh1, 12);
    routing->extra_outputs_hook(uh2, 11);
    model.production_models.allocate(1);
    model.production_models(1) = std::move(p);
    model.transfer_models.allocate(3);
    model.transfer_models(1) = std::move(u1);
    model.transfer_models(2) = std::move(u2);
    model.transfer_models(3) = std::move(r);
    model.nb_production_models = 1;
    model.nb_transfer_models = 3;
    model.prepare_simulation_start();
  }

  // Step k (1-based) of the run, as the driver advances it.
  void step(int32_t k) {
    model.time_index = k;
    model.current_time = (k - 1) * model.time_step;
    model.compute_one_time_step();
  }

  // Depth (mm) still held by a unit-hydrograph module after step t: each input times the part
  // of the ordinates not yet released.
  static double held_in(const UH_TRANSFER_MODEL& uh, int32_t t, double dt) {
    const Array1<double>& u = uh.unit_hydrograph.ordinates;
    double held = 0.0;
    for (int32_t k = 1; k <= t; ++k) {
      double released = 0.0;
      for (int32_t j = 1; j <= std::min<int64_t>(t - k + 1, u.size()); ++j) released += u(j);
      held += uh.inflow_series.values(k) * dt * (1.0 - released);
    }
    return held;
  }

  ConsoleCapture quiet;  // the release lines of the modules
  double dt;
  HYDRO_MODEL model;
  GR4_PRODUCTION_MODEL* production = nullptr;
  UH_TRANSFER_MODEL* uh1 = nullptr;
  UH_TRANSFER_MODEL* uh2 = nullptr;
  GR4_ROUTING_TRANSFER_MODEL* routing = nullptr;
};

// The two GR4 S-curves at t steps of a time base of x4 steps.
double sh1(double t, double x4, double a) {
  return t <= 0 ? 0.0 : t < x4 ? std::pow(t / x4, a) : 1.0;
}
double sh2(double t, double x4, double a) {
  if (t <= 0) return 0.0;
  if (t <= x4) return 0.5 * std::pow(t / x4, a);
  if (t < 2 * x4) return 1.0 - 0.5 * std::pow(2 - t / x4, a);
  return 1.0;
}

std::vector<double> differences(double (*curve)(double, double, double), int n, double x4,
                                double a) {
  std::vector<double> d;
  for (int j = 1; j <= n; ++j) d.push_back(curve(j, x4, a) - curve(j - 1, x4, a));
  return d;
}

std::vector<double> values_of(const Array1<double>& a) { return {a.begin(), a.end()}; }

TEST(Gr4Model, SubBasinStepsTheChainInOrderWithTheGr4UnitHydrographs) {
  struct Case {
    double dt;
    double x4;  // steps
    double exponent;
  };
  for (const Case& c : {Case{24.0, 2.5, 2.5}, Case{1.0, 20.0, 1.25}}) {
    const int n = static_cast<int>(std::ceil(c.x4));
    const int n2 = static_cast<int>(std::ceil(2 * c.x4));
    Gr4Parameters x;
    x.x4 = c.x4;
    std::vector<double> rain(10, 0.0);
    rain[0] = 30.0;
    Gr4Basin b(c.dt, x, rain, std::vector<double>(10, 0.0));
    EXPECT_TRUE(test::all_close(values_of(b.uh1->unit_hydrograph.ordinates),
                                differences(sh1, n, c.x4, c.exponent), 0, 1e-12))
        << "dt " << c.dt;
    EXPECT_TRUE(test::all_close(values_of(b.uh2->unit_hydrograph.ordinates),
                                differences(sh2, n2, c.x4, c.exponent), 0, 1e-12))
        << "dt " << c.dt;

    b.step(1);
    // Each module read, in this step, what the one before it gave in this step.
    ASSERT_GT(b.production->first_share, 0.0);
    EXPECT_EQ(b.uh1->inflow_end, b.production->first_share);
    EXPECT_EQ(b.uh2->inflow_end, b.production->second_share);
    EXPECT_DOUBLE_EQ(b.uh1->outflow_new, b.production->first_share * sh1(1, c.x4, c.exponent));
    EXPECT_EQ(b.routing->store_inflow_end, b.uh1->outflow_new);
    EXPECT_EQ(b.routing->direct_inflow_end, b.uh2->outflow_new);
    EXPECT_GT(b.routing->routing_store_new, 0.0);
    EXPECT_GT(b.routing->outflow_new, 0.0);
    EXPECT_EQ(b.routing->outflow_series(1), b.routing->outflow_new);
  }
}

TEST(Gr4Model, ConstantRainReachesTheSteadyStateOfBothStores) {
  // P = 5 mm/d, E = 0, X2 = 0: the outflow tends to the rain and S to the level where the
  // rain that enters the store is the percolation of the store it fills.
  const int32_t days = 3000;
  const double p = 5.0;
  Gr4Parameters x;
  Gr4Basin b(24.0, x, std::vector<double>(days, p), std::vector<double>(days, 0.0));
  for (int32_t k = 1; k <= days; ++k) b.step(k);
  EXPECT_TRUE(test::close(b.routing->outflow_new * 24.0, p, 0, 1e-9));

  // The tanh of the store formulas is the 32-bit one of the run-time library (kept from being
  // folded by the compiler, which would round it differently).
  volatile float ratio = static_cast<float>(p / x.x1);
  const float t = std::tanh(static_cast<float>(ratio));
  const auto ps = [&](double s) {
    return x.x1 * (1 - (s / x.x1) * (s / x.x1)) * t / (1 + s / x.x1 * t);
  };
  const auto perc = [&](double s) {
    return s * (1 - std::pow(1 + std::pow(4.0 / 9.0 * s / x.x1, 4), -0.25));
  };
  // g(S) = Ps(S) - Perc(S + Ps(S)) falls from positive at 0 to negative at X1.
  double lo = 0.0;
  double hi = x.x1;
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (lo + hi);
    (ps(mid) - perc(mid + ps(mid)) > 0 ? lo : hi) = mid;
  }
  EXPECT_TRUE(test::close(b.production->production_store_new, 0.5 * (lo + hi), 0, 1e-9));
}

TEST(Gr4Model, RandomRainAndDryDaysConserveTheWater) {
  const int32_t wet = 2000;
  const int32_t days = wet + 400;
  std::mt19937_64 random(20260517);
  std::uniform_real_distribution<double> rain_draw(0.0, 120.0);
  std::uniform_real_distribution<double> evaporation_draw(0.0, 6.0);
  std::vector<double> rain(days, 0.0);
  std::vector<double> evaporation(days, 0.0);
  for (int32_t k = 0; k < wet; ++k) {
    rain[k] = rain_draw(random);
    evaporation[k] = evaporation_draw(random);
  }
  Gr4Parameters x;
  x.x1 = 320.0;
  x.x3 = 70.0;
  x.x4 = 1.7;
  Gr4Basin b(24.0, x, rain, evaporation);
  double total_rain = 0.0;
  double rain_less_evaporation = 0.0;
  double outflow = 0.0;
  for (int32_t k = 1; k <= days; ++k) {
    b.step(k);
    const double p = rain[k - 1];
    const double e = evaporation[k - 1];
    total_rain += p;
    rain_less_evaporation += p - (b.production->es + std::min(p, e));
    outflow += b.routing->outflow_new * 24.0;
  }
  const double stored = b.production->production_store_new + b.routing->routing_store_new +
                        Gr4Basin::held_in(*b.uh1, days, 24.0) +
                        Gr4Basin::held_in(*b.uh2, days, 24.0);
  EXPECT_GT(outflow, 0.3 * total_rain);
  EXPECT_NEAR(rain_less_evaporation, outflow + stored, 1e-9 * total_rain);
}

// A year of hourly rain at the modules' own parameters (a groundwater loss, X2 < 0): no store
// falls below 0, the routing's exchange never gives more than X2's law asks nor turns a loss
// into a gain (where the stores hold less than the loss, the loss is cut to what they hold),
// and the rain less the evaporation and the exchange is the outflow and the water held, within
// 1e-9 of the rain.
TEST(StoreBalance, Gr4DefaultRatesKeepEveryStoreBalanced) {
  Gr4Parameters x;
  {
    ConsoleCapture quiet;  // the release lines of the modules
    x.x1 = GR4_PRODUCTION_MODEL().gr4_x1;
    const GR4_ROUTING_TRANSFER_MODEL routing;
    x.x2 = routing.gr4_x2;
    x.x3 = routing.gr4_x3;
    x.x4 = UH_TRANSFER_MODEL().uh_time_base;  // hours
  }
  ASSERT_LT(x.x2, 0.0);
  const int32_t hours = 365 * 24;
  std::mt19937_64 random(20261229);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<double> rain(hours, 0.0), evaporation(hours, 0.0);
  for (int32_t k = 0; k < hours; ++k) {
    // Storms one hour in eight, up to 12 mm in the hour; evaporation in the day's middle hours.
    if (unit(random) < 0.125) rain[k] = 12.0 * unit(random);
    const int32_t hour = k % 24;
    if (hour >= 8 && hour < 18) evaporation[k] = 0.4 * unit(random);
  }
  Gr4Basin b(1.0, x, rain, evaporation);
  double total_rain = 0.0, rain_less_evaporation = 0.0, outflow = 0.0, exchange = 0.0;
  double lowest = 0.0, largest_loss_overshoot = 0.0, largest_gain = 0.0;
  int32_t cut_steps = 0;  // steps whose loss the stores could not give whole
  for (int32_t k = 1; k <= hours; ++k) {
    const double r0 = b.routing->routing_store_new;
    b.step(k);
    const double p = rain[k - 1];
    const double e = evaporation[k - 1];
    total_rain += p;
    rain_less_evaporation += p - (b.production->es + std::min(p, e));
    const GR4_ROUTING_TRANSFER_MODEL& routing = *b.routing;
    outflow += routing.outflow_new;
    // What the exchange moved over the step (both branches, dt = 1 h): the routing store's
    // change and outflow beyond its two inflows.
    const double moved = routing.routing_store_new + routing.outflow_new - r0 -
                         (routing.store_inflow_end + routing.direct_inflow_end);
    exchange += moved;
    largest_loss_overshoot =
        std::max(largest_loss_overshoot, 2.0 * routing.groundwater_exchange - moved);
    largest_gain =
        std::max(largest_gain, moved - std::max(0.0, 2.0 * routing.groundwater_exchange));
    if (moved > 2.0 * routing.groundwater_exchange + 1e-9) ++cut_steps;
    lowest = std::min({lowest, b.production->production_store_new, routing.routing_store_new,
                       routing.outflow_new});
  }
  const double stored = b.production->production_store_new + b.routing->routing_store_new +
                        Gr4Basin::held_in(*b.uh1, hours, 1.0) +
                        Gr4Basin::held_in(*b.uh2, hours, 1.0);
  EXPECT_GT(total_rain, 1000.0);
  EXPECT_LT(exchange, 0.0);
  EXPECT_GE(lowest, 0.0);
  EXPECT_LE(largest_loss_overshoot, 1e-12);
  EXPECT_LE(largest_gain, 1e-12);
  EXPECT_GT(cut_steps, 0);  // the cut was reached
  EXPECT_NEAR(rain_less_evaporation + exchange, outflow + stored, 1e-9 * total_rain);
}

TEST(Gr4Model, StoresStayWithinTheirBoundsUnderHeavyRain) {
  for (const double dt : {24.0, 1.0}) {
    const int32_t steps = 1500;
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> rain_draw(0.0, 500.0 * dt / 24.0);
    std::uniform_real_distribution<double> evaporation_draw(0.0, 6.0 * dt / 24.0);
    std::bernoulli_distribution dry(0.4);
    std::vector<double> rain(steps);
    std::vector<double> evaporation(steps);
    for (int32_t k = 0; k < steps; ++k) {
      rain[k] = dry(random) ? 0.0 : rain_draw(random);
      evaporation[k] = evaporation_draw(random);
    }
    Gr4Parameters x;
    x.x1 = 200.0;
    x.x2 = -3.5;
    x.x3 = 50.0;
    x.x4 = dt == 24.0 ? 1.2 : 12.0;
    Gr4Basin b(dt, x, rain, evaporation);
    for (int32_t k = 1; k <= steps; ++k) {
      b.step(k);
      ASSERT_GE(b.production->production_store_new, 0.0) << "dt " << dt << " step " << k;
      ASSERT_LE(b.production->production_store_new, x.x1) << "dt " << dt << " step " << k;
      ASSERT_GE(b.routing->routing_store_new, 0.0) << "dt " << dt << " step " << k;
      ASSERT_GE(b.routing->outflow_new, 0.0) << "dt " << dt << " step " << k;
    }
  }
}

// A production store of capacity x1 stepped by itself, dt hours a step.
void ready_store(GR4_PRODUCTION_MODEL& p, double dt, double x1) {
  p.time_step = dt;
  p.gr4_x1 = x1;
  p.install_procedures();
}

TEST(Gr4Model, StoreStepsOnTheirEdgeCases) {
  ConsoleCapture quiet;
  GR4_PRODUCTION_MODEL p;
  ready_store(p, 24.0, 300.0);
  const auto store_step = [&](double s0, double rain, double evaporation) {
    p.production_store_start = s0;
    p.rain_end = rain / 24.0;
    p.evaporation_end = evaporation / 24.0;
    p.gr4_production_store_step();
  };
  // P = E: only percolation acts on the store.
  store_step(150.0, 4.0, 4.0);
  EXPECT_EQ(p.ps, 0.0);
  EXPECT_EQ(p.es, 0.0);
  EXPECT_DOUBLE_EQ(p.production_store_new, 150.0 - p.percolation);
  EXPECT_DOUBLE_EQ(p.effective_rainfall, p.percolation);
  // An empty store takes X1 tanh(Pn / X1) of the rain, less than the rain; tanh in 32 bits.
  store_step(0.0, 30.0, 0.0);
  const double t = static_cast<double>(std::tanh(static_cast<float>(0.1)));
  EXPECT_EQ(single_precision_tanh_ratio(30.0, 300.0), t);
  EXPECT_DOUBLE_EQ(p.ps, 300.0 * t);
  EXPECT_LT(p.ps, 30.0);
  EXPECT_DOUBLE_EQ((p.first_share + p.second_share) * 24.0, p.effective_rainfall);
  // A full store takes nothing: all the net rain leaves.
  store_step(300.0, 30.0, 0.0);
  EXPECT_EQ(p.ps, 0.0);
  EXPECT_DOUBLE_EQ(p.effective_rainfall, 30.0 + p.percolation);
  // Kinds other than 13 and 14 are not outputs of the production.
  EXPECT_EQ(p.get_value_pointer_by_kind(13, std::nullopt, std::nullopt, 0, 0, 0), &p.first_share);
  EXPECT_EQ(p.get_value_pointer_by_kind(14, std::nullopt, std::nullopt, 0, 0, 0), &p.second_share);
  EXPECT_EQ(p.get_value_pointer_by_kind(6, std::nullopt, std::nullopt, 0, 0, 0), nullptr);

  GR4_ROUTING_TRANSFER_MODEL r;
  r.time_step = 24.0;
  r.gr4_x3 = 80.0;
  const auto route = [&](double x2, double r0, double q9, double q1) {
    r.gr4_x2 = x2;
    r.routing_store_start = r0;
    r.store_inflow_end = q9 / 24.0;
    r.direct_inflow_end = q1 / 24.0;
    r.gr4_routing_store_step();
  };
  // No exchange with X2 = 0: the second branch passes as it is.
  route(0.0, 40.0, 5.0, 2.0);
  EXPECT_EQ(r.groundwater_exchange, 0.0);
  const double qr = 45.0 * (1 - std::pow(1 + std::pow(45.0 / 80.0, 4), -0.25));
  EXPECT_DOUBLE_EQ(r.outflow_new * 24.0, qr + 2.0);
  EXPECT_DOUBLE_EQ(r.routing_store_new, 45.0 - qr);
  // A loss larger than the store empties it: nothing is routed.
  route(-1000.0, 40.0, 1.0, 0.5);
  EXPECT_EQ(r.routing_store_new, 0.0);
  EXPECT_EQ(r.outflow_new, 0.0);
  // Connection kinds other than 11 and 12 bind nothing.
  r.extra_outputs_hook(&p, 13);
  EXPECT_EQ(r.store_inflow_link, nullptr);
  EXPECT_EQ(r.direct_inflow_link, nullptr);
}

// Imposing the parameters logs the module's entry and sets the counters to 1, 1, 0; the initial
// conditions empty both stores and every flow; the routing clears its series from a given step.
TEST(Gr4Model, ImposeLogsItsEntryAndInitialConditionsEmptyTheStores) {
  ConsoleCapture quiet;
  GR4_PRODUCTION_MODEL p;
  GR4_ROUTING_TRANSFER_MODEL r;
  const struct { MESH_GEN_HYDROLOGY* module; const char* name; const char* entry; } cases[] = {
      {&p, "production", "Impose Model Parameters for GR4 Production Model"},
      {&r, "routing", "Impose Model Parameters for GR4 Routing Transfer Model"},
  };
  for (const auto& c : cases) {
    const std::string name = (test::temp_dir() / c.name).string();
    c.module->log.open_log_file(name, 0);
    c.module->impose_model_parameters();
    c.module->log.close_log_file();
    EXPECT_NE(test::read_file(name + ".log").find(c.entry), std::string::npos) << c.name;
    EXPECT_EQ(c.module->counters, (std::array<int32_t, 3>{1, 1, 0})) << c.name;
  }
  p.rain_end = p.evaporation_start = p.production_store_new = p.production_store_start = 7.0;
  p.percolation = p.effective_rainfall = p.first_share = p.second_share = 7.0;
  p.set_initial_conditions_gr4_production();
  for (double v : {p.rain_end, p.evaporation_start, p.production_store_new,
                   p.production_store_start, p.percolation, p.effective_rainfall, p.first_share,
                   p.second_share}) {
    EXPECT_EQ(v, 0.0);
  }
  r.direct_inflow_end = r.store_inflow_start = r.outflow_new = r.routing_store_new = 7.0;
  r.routing_store_start = r.groundwater_exchange = 7.0;
  r.set_initial_conditions_gr4_routing_transfer();
  for (double v : {r.direct_inflow_end, r.store_inflow_start, r.outflow_new, r.routing_store_new,
                   r.routing_store_start, r.groundwater_exchange}) {
    EXPECT_EQ(v, 0.0);
  }
  r.outflow_series.allocate(4);
  r.outflow_series.fill(5.0);
  r.clear_results(3);
  EXPECT_TRUE(test::all_close(std::vector<double>(r.outflow_series.begin(), r.outflow_series.end()),
                              std::vector<double>{5, 5, 0, 0}, 0, 0));
}

// Showers of 0.01 to 10 mm on an empty or nearly empty store: the 32-bit tanh rounds X1 t1
// above the net rain for some of them, by up to 1.7e-7 of it; the store still takes no more
// than the net rain, so that the effective rain stays at or above the percolation and no
// outflow turns negative.
TEST(Gr4Model, ANearlyEmptyStoreTakesNoMoreThanTheNetRain) {
  ConsoleCapture quiet;
  GR4_PRODUCTION_MODEL p;
  ready_store(p, 1.0, 520.01);
  int32_t rounded_above = 0;
  for (const double s0 : {0.0, 0.01, 0.05}) {
    for (int32_t k = 1; k <= 1000; ++k) {
      const double pn = 0.01 * k;
      const double r = s0 / p.gr4_x1;
      const double t1 = single_precision_tanh_ratio(pn, p.gr4_x1);
      rounded_above += p.gr4_x1 * (1.0 - r * r) * t1 / (1.0 + r * t1) > pn;
      p.production_store_start = s0;
      p.rain_end = pn;
      p.evaporation_end = 0.0;
      p.gr4_production_store_step();
      ASSERT_LE(p.ps, pn) << s0 << " " << pn;
      ASSERT_GE(p.effective_rainfall, p.percolation) << s0 << " " << pn;
      ASSERT_GE(p.first_share, 0.0);
      ASSERT_GE(p.second_share, 0.0);
      // The store gains what entered it less its percolation.
      ASSERT_TRUE(test::close(p.production_store_new, s0 + p.ps - p.percolation, 1e-15, 1e-15));
    }
  }
  // The rounding does pass the net rain in these showers (27 of these 3000).
  EXPECT_GT(rounded_above, 0);
}

struct AnswerRow {
  double s, r, q;
};

std::vector<AnswerRow> read_answers(const std::string& name) {
  std::ifstream in(std::string(NOLT_GR4_ANSWERS) + "/" + name);
  std::vector<AnswerRow> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    int step = 0;
    AnswerRow row{};
    fields >> step >> row.s >> row.r >> row.q;
    rows.push_back(row);
  }
  return rows;
}

TEST(Gr4Model, DailyAndHourlySequencesFollowThePublishedEquations) {
  struct Case {
    const char* file;
    double dt;
    Gr4Parameters x;
    std::vector<double> rain;
    std::vector<double> evaporation;
  };
  std::vector<double> hourly_rain(48, 0.0);
  const std::pair<int, double> showers[] = {{3, 2.0}, {4, 6.5},  {5, 11.0}, {6, 4.0},
                                            {7, 1.5}, {20, 3.0}, {21, 8.0}, {22, 2.5}};
  for (const auto& [hour, depth] : showers) hourly_rain[hour] = depth;
  std::vector<double> hourly_evaporation;
  for (int h = 0; h < 48; ++h) {
    hourly_evaporation.push_back(0.05 + 0.15 * std::max(0.0, std::sin(M_PI * ((h % 24) - 6) / 12)));
  }
  const Case cases[] = {
      {"gr4_daily_answers.txt",
       24.0,
       {350.0, -1.5, 90.0, 2.5},
       {0, 12.5, 40, 3, 0, 0, 25, 8, 0, 0},
       {3, 2, 0.5, 1, 4, 5, 1.5, 2, 3.5, 4}},
      {"gr4_hourly_answers.txt", 1.0, {300.0, 0.4, 60.0, 20.0}, hourly_rain, hourly_evaporation},
  };
  for (const Case& c : cases) {
    const std::vector<AnswerRow> answers = read_answers(c.file);
    ASSERT_EQ(answers.size(), c.rain.size()) << c.file;
    Gr4Basin b(c.dt, c.x, c.rain, c.evaporation);
    // Single-precision tanh against the double one of the answers.
    for (size_t k = 1; k <= answers.size(); ++k) {
      b.step(static_cast<int32_t>(k));
      const AnswerRow& a = answers[k - 1];
      EXPECT_TRUE(test::close(b.production->production_store_new, a.s, 1e-4, 1e-6))
          << c.file << " S at " << k;
      EXPECT_TRUE(test::close(b.routing->routing_store_new, a.r, 1e-4, 1e-6))
          << c.file << " R at " << k;
      EXPECT_TRUE(test::close(b.routing->outflow_new * c.dt, a.q, 1e-4, 1e-6))
          << c.file << " Q at " << k;
    }
  }
}


// The forcing of gr4_long_answers.py, repeated bit for bit: a 64-bit linear congruential
// generator, rain on the steps whose first draw is below the wet share, and an evaporation
// that rises and falls linearly over the year (daily steps) or the day (hourly steps).
void long_run_forcing(const std::string& kind, double dt, int32_t steps, uint64_t seed,
                      std::vector<double>& rain, std::vector<double>& evaporation) {
  uint64_t state = seed;
  const auto draw = [&state] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  const bool daily = dt == 24.0;
  const int32_t period = daily ? 365 : 24;
  const double wet = daily ? 0.35 : 0.08;
  const double mean = daily ? 12.0 : 3.0;
  const double e_low = daily ? 0.5 : 0.0;
  const double e_high = daily ? 5.0 : 0.4;
  rain.assign(steps, 0.0);
  evaporation.assign(steps, 0.0);
  for (int32_t k = 0; k < steps; ++k) {
    const double u1 = draw();
    const double u2 = draw();
    double p = u1 < wet ? 4.0 * mean * u2 * u2 * u2 : 0.0;
    const double phase = static_cast<double>(k % period) / period;
    double e = e_low + (e_high - e_low) * (1.0 - std::fabs(2.0 * phase - 1.0));
    if (kind == "dry_spells" && k % 1500 >= 1100) {
      p = 0.0;
    } else if (kind == "zero_pe") {
      e = 0.0;
    } else if (kind == "storm") {
      p = k == 30 ? 1000.0 : 0.0;
    }
    rain[k] = p;
    evaporation[k] = e;
  }
}

struct LongCase {
  std::string name, forcing;
  double dt = 0.0;
  Gr4Parameters x;
  uint64_t seed = 0;
  int32_t steps = 0;
  double rain = 0.0, evaporation = 0.0, exchange = 0.0, outflow = 0.0;  // whole run, mm
  std::vector<std::pair<int32_t, AnswerRow>> rows;
};

std::vector<LongCase> read_long_cases() {
  std::ifstream in(std::string(NOLT_GR4_ANSWERS) + "/gr4_long_answers.txt");
  std::vector<LongCase> cases;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string tag;
    fields >> tag;
    if (tag == "case") {
      LongCase c;
      fields >> c.name >> c.dt >> c.x.x1 >> c.x.x2 >> c.x.x3 >> c.x.x4 >> c.forcing >> c.seed >>
          c.steps;
      cases.push_back(c);
    } else if (tag == "sums" && !cases.empty()) {
      fields >> cases.back().rain >> cases.back().evaporation >> cases.back().exchange >>
          cases.back().outflow;
    } else if (tag == "row" && !cases.empty()) {
      int32_t step = 0;
      AnswerRow row{};
      fields >> step >> row.s >> row.r >> row.q;
      cases.back().rows.emplace_back(step, row);
    }
  }
  return cases;
}

// Ten to a hundred years of daily steps and one or two years of hourly steps, parameters at
// the ends of their usual ranges (X1 100 to 1200 mm, X2 -5 to 3 mm, X3 20 to 300 mm), long dry
// spells, a 1000 mm storm and no evaporation, against the published equations: the stores and
// the outflow at every hundredth step, the whole-run sums, and on every step the bounds of the
// stores and the water balance of the chain (rain less actual evaporation plus the exchange is
// the outflow and the water held in the stores and the unit hydrographs).
TEST(Gr4Model, LongRunsFollowThePublishedEquationsAndKeepTheirBalance) {
  const std::vector<LongCase> cases = read_long_cases();
  ASSERT_EQ(cases.size(), 12u);
  for (const LongCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.rows.empty());
    std::vector<double> rain, evaporation;
    long_run_forcing(c.forcing, c.dt, c.steps, c.seed, rain, evaporation);
    Gr4Basin b(c.dt, c.x, rain, evaporation);
    double total_rain = 0.0, actual_evaporation = 0.0, exchange = 0.0, outflow = 0.0;
    double largest_deviation = 0.0;  // of S, R and Q from the answers, relative to X1 or X3
    size_t next_row = 0;
    int32_t failures = 0;
    for (int32_t k = 1; k <= c.steps && failures < 3; ++k) {
      const double r0 = b.routing->routing_store_new;
      b.step(k);
      const GR4_ROUTING_TRANSFER_MODEL& routing = *b.routing;
      const double s = b.production->production_store_new;
      const double q = routing.outflow_new * c.dt;
      total_rain += rain[k - 1];
      actual_evaporation += b.production->es + std::min(rain[k - 1], evaporation[k - 1]);
      exchange += routing.routing_store_new + q - r0 -
                  (routing.store_inflow_end + routing.direct_inflow_end) * c.dt;
      outflow += q;
      if (!(s >= 0.0 && s <= c.x.x1 && routing.routing_store_new >= 0.0 &&
            routing.routing_store_new < c.x.x3 && q >= 0.0)) {
        ADD_FAILURE() << "step " << k << ": S " << s << ", R " << routing.routing_store_new
                      << ", Q " << q;
        ++failures;
      }
      if (next_row < c.rows.size() && c.rows[next_row].first == k) {
        const AnswerRow& a = c.rows[next_row++].second;
        largest_deviation = std::max({largest_deviation, std::fabs(s - a.s) / c.x.x1,
                                      std::fabs(routing.routing_store_new - a.r) / c.x.x3,
                                      std::fabs(q - a.q) / c.x.x3});
      }
    }
    ASSERT_EQ(next_row, c.rows.size());
    EXPECT_LE(largest_deviation, 1e-12);  // the same 32-bit tanh on both sides
    EXPECT_NEAR(total_rain, c.rain, 1e-12 * c.rain);
    EXPECT_NEAR(actual_evaporation, c.evaporation, 1e-9 * c.rain);
    EXPECT_NEAR(exchange, c.exchange, 1e-9 * c.rain);
    EXPECT_NEAR(outflow, c.outflow, 1e-9 * c.rain);
    const double stored = b.production->production_store_new + b.routing->routing_store_new +
                          Gr4Basin::held_in(*b.uh1, c.steps, c.dt) +
                          Gr4Basin::held_in(*b.uh2, c.steps, c.dt);
    EXPECT_NEAR(total_rain - actual_evaporation + exchange, outflow + stored, 1e-9 * total_rain);
  }
}


// At hourly steps the libraries round the store updates in their own orders: Nolt_tools adds the
// store's two terms (and the routing store's inflow and exchange) one after the other,
// NoltHydrology and NoltDll their sum; each store follows its library's order to the last bit.
TEST(Gr4Model, HourlyStoresRoundInTheOrderOfTheirLibrary) {
  ConsoleCapture quiet;
  std::mt19937 random(19);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (const LibraryVariant variant :
       {LibraryVariant::nolt_tools, LibraryVariant::nolt_hydrology, LibraryVariant::nolt_dll}) {
    VariantScope scope(variant);
    const bool summed = variant != LibraryVariant::nolt_tools;
    GR4_PRODUCTION_MODEL p;
    ready_store(p, 1.0, 520.01);
    GR4_ROUTING_TRANSFER_MODEL r;
    r.time_step = 1.0;
    r.gr4_x3 = 78.75;
    int32_t orders_differ = 0;
    for (int32_t k = 0; k < 2000; ++k) {
      const double s0 = 520.01 * unit(random);
      const double rain = 8.0 * unit(random);
      const double evaporation = 0.6 * unit(random);
      p.production_store_start = s0;
      p.rain_end = rain;
      p.evaporation_end = evaporation;
      p.gr4_production_store_step();
      const double pn = std::max(rain - evaporation, 0.0);
      const double en = std::max(evaporation - rain, 0.0);
      const double x = s0 / 520.01;
      const double t1 = static_cast<double>(std::tanh(static_cast<float>(pn / 520.01)));
      const double t2 = static_cast<double>(std::tanh(static_cast<float>(en / 520.01)));
      const double ps = std::min(520.01 * (1.0 - x * x) * t1 / (1.0 + x * t1), pn);
      const double es = s0 * (2.0 - x) * t2 / (1.0 + (1.0 - x) * t2);
      double s = summed ? s0 + (ps - es) : s0 - es + ps;
      orders_differ += (s0 + (ps - es)) != (s0 - es + ps);
      const double perc = s * (1.0 - std::pow(1.0 + std::pow(4.0 / 21.0 * s / 520.01, 4.0), -0.25));
      s -= perc;
      ASSERT_EQ(p.production_store_new, s) << library_variant_name(variant) << " step " << k;
      ASSERT_EQ(p.effective_rainfall, perc + (pn - ps));

      const double r0 = 78.75 * unit(random);
      const double q9 = 5.0 * unit(random);
      const double q1 = 0.5 * unit(random);
      r.gr4_x2 = -3.526 + 4.0 * unit(random);
      r.routing_store_start = r0;
      r.store_inflow_end = q9;
      r.direct_inflow_end = q1;
      r.gr4_routing_store_step();
      const double f = r.gr4_x2 * std::pow(r0 / 78.75, 3.5);
      double level = std::max(0.0, summed ? r0 + (q9 + f) : r0 + q9 + f);
      orders_differ += (r0 + (q9 + f)) != (r0 + q9 + f);
      const double qr = level * (1.0 - std::pow(1.0 + std::pow(level / 78.75, 4.0), -0.25));
      level -= qr;
      ASSERT_EQ(r.routing_store_new, level) << library_variant_name(variant) << " step " << k;
      ASSERT_EQ(r.outflow_new, qr + std::max(0.0, q1 + f));
    }
    // The draw holds states where the two orders round apart.
    EXPECT_GT(orders_differ, 0);
  }
}

}  // namespace
}  // namespace nolt
