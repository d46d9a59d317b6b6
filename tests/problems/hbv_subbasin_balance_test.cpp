// The water of one HBV sub-basin over a year of hourly rain without evapotranspiration: soil,
// upper zone, reservoir of storage K Q and sum stepped in the sub-basin's stage order under
// Heun's weights (0.5, 0.5).
//
// Water taken and released. The stages see the rain of the previous step, then the rain of the
// current one, so over N steps the chain takes
//   R = sum_n dt (P(n-1) + P(n)) / 2 = dt (sum_n P(n) - P(N) / 2),   P(0) = 0,
// and releases O = sum_n sum_s w(s) dt (qr + qif + Q_stage), each rate read just before the
// stage pass that uses it. Each store changes by what its rates moved, and R = O + dU + dSu +
// K dQ, to round-off (1e-9 of R): the outflow limitation of the soil and the upper zone keeps
// their stage stores at or above 0, and the reservoir's stage lets out no more than it holds.
//
// What the sub-basin reports. Its outflow series holds, per step, the water the stages let out,
// the first stage's share taken one step later (the rates the last flux pass leaves to the next
// step's first stage): over the year it lets out the released water, less the first stage's
// share of the first step and plus the one the last step leaves, to round-off.
//
// The default coefficients of the upper zone (Kif + Kperc = 6 per hour, 13.2 above Su max) are
// far outside the stability of the explicit two-stage scheme at dt = 1 h (k dt < 2): the
// reservoir's limit of a stage's outflow to the water there then acts (see below), and the
// stages empty and refill the upper zone within each step.
//
// Linear chain (Beta = 0: the soil passes its rain to the upper zone; Su max out of reach):
//   dSu/dt = I(t) - (Kif + Kperc) Su,   dQ/dt = (Kperc Su - Q) / K,
// I(t) piecewise linear through the step rains, which is what the stages see. The reference is
// this system integrated by classical RK4 with 256 steps per hour (error below 1e-12 here).
// Heun's step must converge to it at second order; with the default coefficients it cannot.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "hbv_chain.hpp"
#include "sacsma_nam_climate.hpp"
#include "hydrology/models/subbasin/hydro_model.hpp"
#include "hydrology/models/transfer/reservoir_transfer.hpp"
#include "hydrology_models/assessment/sum_assessment.hpp"
#include "hydrology_models/hbv/hbv_soil.hpp"
#include "hydrology_models/hbv/hbv_uz.hpp"

namespace nolt {
namespace {

using hbv_problem::VariantScope;

constexpr int32_t hours = 365 * 24;

// The rain of the year, hourly (index 0, the step before the first, is 0).
const std::vector<double>& year_rain() {
  static const std::vector<double> rain = climate_problem::seeded_rain(hours, 20260328);
  return rain;
}

// The rain at time t (hours), linear between the hourly values.
double rain_at(double t) {
  const std::vector<double>& rain = year_rain();
  const auto h = static_cast<int32_t>(std::floor(t));
  if (h >= hours) return rain[hours];
  const double f = t - h;
  return (1.0 - f) * rain[h] + f * rain[h + 1];
}

struct FILES {
  std::string soil, uz, reservoir;  // empty: the module's defaults
};

struct YEAR {
  long double taken = 0, released = 0, reported = 0;
  // The outflows the last step leaves to a next one's first stage, less those the first step's
  // first stage let out, weighted by the first weight: the series counts them, the stages of
  // the run did not let them out.
  long double pending = 0;
  double stored = 0;
  // Per store: the change of its water and what its rates moved.
  double soil_change = 0, uz_change = 0, reservoir_change = 0;
  long double soil_moved = 0, uz_moved = 0, reservoir_moved = 0;
  double taken_from_series = 0;      // dt (sum P(n) - P(N) / 2)
  std::vector<double> su, q, total;  // at the end of each step (index 0: the start)
  int32_t reservoir_clippings = 0;   // warnings of a negative reservoir stage
  int32_t reservoir_limits = 0;      // stages whose outflow the reservoir's water limits
};

// The year with `steps_per_hour` steps per hour, the rain of each step taken at its end.
YEAR run_year(const FILES& files, int32_t steps_per_hour) {
  ConsoleCapture console;
  for (const char* name : {"b_soil.param", "b_UZ.param", "b_res.param"}) {
    std::filesystem::remove(test::temp_dir() / name);
  }
  const double dt = 1.0 / steps_per_hour;
  const int32_t steps = hours * steps_per_hour;
  hbv_problem::HBV_CHAIN chain({0.5, 0.5}, static_cast<int64_t>(steps - 1) * 3600 / steps_per_hour,
                               files.soil, files.uz, files.reservoir, 3600.0 * dt);
  HBV_SOIL_PRODUCTION_MODEL& soil = chain.soil();
  HBV_UZ_PRODUCTION_MODEL& uz = chain.uz();
  RESERVOIR_TRANSFER_MODEL& reservoir = chain.reservoir();
  SUM_ASSESSMENT_MODEL& sum = chain.sum();
  const double k = reservoir.recession_constant;
  const auto [qrech, qcap, qif, qr, qperc, outflow, total] = chain.rates();

  YEAR year;
  const double u0 = soil.u.x, su0 = uz.su.x, kq0 = k * *outflow;
  const double start = u0 + su0 + kq0;
  year.su.push_back(uz.su.x);
  year.q.push_back(*outflow);
  year.total.push_back(0.0);
  const double first_rates = *qr + *qif + *outflow;
  double previous = 0.0, rain = 0.0;
  long double series = 0;
  for (int32_t n = 1; n <= steps; ++n) {
    previous = rain;
    rain = rain_at(n * dt);
    series += rain;
    chain.step(n, rain, 0.0, [&](int32_t s) {
      const long double weight = 0.5L * dt;
      const double p = s == 1 ? previous : rain;
      // What the stage lets out: never more than the reservoir held at the step's start and
      // receives over the stage.
      const double q0 = s == 1 ? *outflow : reservoir.outflow_start;
      const double q_stage =
          std::min(s == 1 ? *outflow : reservoir.outflow_stage, k * q0 / dt + *qperc);
      year.reservoir_limits += (s == 1 ? *outflow : reservoir.outflow_stage) > k * q0 / dt + *qperc;
      year.taken += weight * p;
      year.released += weight * (*qr + *qif + q_stage);
      year.soil_moved += weight * (p + *qcap - *qrech);
      year.uz_moved += weight * (*qrech - *qr - *qif - *qperc - *qcap);
      year.reservoir_moved += weight * (*qperc - q_stage);
    });
    year.reported += dt * static_cast<long double>(sum.total_series(n));
    year.su.push_back(uz.su.x);
    year.q.push_back(*outflow);
    year.total.push_back(*total);
  }
  year.pending = 0.5L * dt * (*qr + *qif + *outflow - first_rates);
  year.stored = soil.u.x + uz.su.x + k * *outflow - start;
  year.soil_change = soil.u.x - u0;
  year.uz_change = uz.su.x - su0;
  year.reservoir_change = k * *outflow - kq0;
  year.taken_from_series = static_cast<double>(dt * (series - 0.5L * rain));
  const std::string out = console.text();
  for (size_t at = out.find("the flow in the reservoir is negative"); at != std::string::npos;
       at = out.find("the flow in the reservoir is negative", at + 1)) {
    ++year.reservoir_clippings;
  }
  return year;
}

// The linear chain by classical RK4 with `substeps` steps per hour, sampled every hour.
struct REFERENCE {
  std::vector<double> su, q;
};
REFERENCE linear_reference(double su0, double q0, double kif, double kperc, double k,
                           int32_t substeps) {
  REFERENCE r;
  r.su.push_back(su0);
  r.q.push_back(q0);
  const double h = 1.0 / substeps;
  const double a = kif + kperc;
  const auto f = [&](double t, double s, double q, double& ds, double& dq) {
    ds = rain_at(t) - a * s;
    dq = (kperc * s - q) / k;
  };
  double s = su0, q = q0;
  for (int32_t n = 0; n < hours; ++n) {
    for (int32_t j = 0; j < substeps; ++j) {
      const double t = n + j * h;
      double s1, q1, s2, q2, s3, q3, s4, q4;
      f(t, s, q, s1, q1);
      f(t + h / 2, s + h / 2 * s1, q + h / 2 * q1, s2, q2);
      f(t + h / 2, s + h / 2 * s2, q + h / 2 * q2, s3, q3);
      f(t + h, s + h * s3, q + h * q3, s4, q4);
      s += h / 6 * (s1 + 2 * s2 + 2 * s3 + s4);
      q += h / 6 * (q1 + 2 * q2 + 2 * q3 + q4);
    }
    r.su.push_back(s);
    r.q.push_back(q);
  }
  return r;
}

// The largest difference of the hourly samples of a run (every `stride`-th value) from the
// reference, relative to the reference's largest value.
double largest_relative_gap(const std::vector<double>& run, int32_t stride,
                            const std::vector<double>& reference) {
  double gap = 0.0, scale = 0.0;
  for (size_t n = 0; n < reference.size(); ++n) {
    gap = std::max(gap, std::fabs(run[n * stride] - reference[n]));
    scale = std::max(scale, std::fabs(reference[n]));
  }
  return gap / scale;
}

const std::string soil_stable =
    "Parameters :\nFc\t150\nBeta\t2\nPWP\t0.6\n"
    "Model characteristics :\nHBV version\t0\nWith Capillary\t0\n"
    "Initial conditions :\nU/FC\t0.3\n";
const std::string uz_stable =
    "Parameters :\nSu max\t15\nKr\t0.4\nKif\t0.05\nKperc\t0.03\n"
    "Model characteristics :\nHBV version\t0\nInitial conditions :\nSu/Su max\t0.5\n";
const std::string reservoir_stable =
    "Time Parameters :\nLagtime\t180000\nInitial conditions :\nOutflow\t0.2\n";

// The soil's and the upper zone's water against what their rates moved.
void expect_store_balances(const YEAR& year, double tolerance) {
  EXPECT_NEAR(year.soil_change, static_cast<double>(year.soil_moved), tolerance);
  EXPECT_NEAR(year.uz_change, static_cast<double>(year.uz_moved), tolerance);
}

TEST(HbvSubbasinBalance, InsideStabilityTheChainReleasesWhatItTakes) {
  VariantScope variant(LibraryVariant::nolt_hydrology);
  const FILES files{soil_stable, uz_stable, reservoir_stable};
  std::vector<double> series_gaps;
  for (int32_t steps_per_hour : {1, 2, 4}) {
    SCOPED_TRACE(std::to_string(steps_per_hour) + " steps per hour");
    const YEAR year = run_year(files, steps_per_hour);
    const double taken = static_cast<double>(year.taken);
    const double released = static_cast<double>(year.released);
    EXPECT_GT(taken, 3000.0);  // every store fills and drains many times
    EXPECT_NEAR(taken, year.taken_from_series, 1e-9 * taken);
    EXPECT_EQ(year.reservoir_clippings, 0);
    expect_store_balances(year, 1e-9 * taken);
    EXPECT_NEAR(year.reservoir_change, static_cast<double>(year.reservoir_moved), 1e-9 * taken);
    EXPECT_NEAR(taken, released + year.stored, 1e-9 * taken);
    // The series lets out the water released.
    EXPECT_NEAR(static_cast<double>(year.reported), static_cast<double>(year.released + year.pending),
                1e-9 * taken);
    series_gaps.push_back(std::fabs(static_cast<double>(year.reported / year.released) - 1.0));
    std::printf("%d per hour: taken %.6f mm, released %.6f mm, stored %.6f mm, series %.6f mm\n",
                steps_per_hour, taken, released, year.stored, static_cast<double>(year.reported));
  }
  // Only the pending share of the last step sets them apart: it goes as the step.
  EXPECT_LT(series_gaps[0], 1e-4);
  EXPECT_GT(series_gaps[0] / series_gaps[1], 1.8);
  EXPECT_GT(series_gaps[1] / series_gaps[2], 1.8);
}

// The default coefficients of the upper zone put it outside the scheme's stability: its first
// stage empties it, the second refills it from the recharge alone, so the reservoir's inflow
// falls within each step from the full percolation to none. Its second stage value then comes
// out negative: the stage would let out more than the reservoir held at the step's start and
// received, and its outflow is limited to the water there, which empties the stage store and
// adds nothing, with the warning of a negative stage each time. Every store and the chain keep their balances, and the
// series lets out the released water (before, it sampled stores that the stages empty and
// refill, and counted the released water once more by a sixth).
TEST(HbvSubbasinBalance, WithTheDefaultRatesTheReservoirsGuardTakesFromTheOutflow) {
  VariantScope variant(LibraryVariant::nolt_hydrology);
  const YEAR year = run_year({}, 1);
  const double taken = static_cast<double>(year.taken);
  const double added = year.reservoir_change - static_cast<double>(year.reservoir_moved);
  std::printf(
      "defaults: taken %.6f mm, released %.6f mm, stored %.6f mm, series %.6f mm, "
      "added by the reservoir %.6f mm in %d limited stages\n",
      taken, static_cast<double>(year.released), year.stored, static_cast<double>(year.reported),
      added, year.reservoir_limits);
  EXPECT_NEAR(taken, year.taken_from_series, 1e-9 * taken);
  expect_store_balances(year, 1e-9 * taken);
  EXPECT_GT(year.reservoir_limits, 500);
  EXPECT_EQ(year.reservoir_clippings, year.reservoir_limits);
  EXPECT_NEAR(added, 0.0, 1e-9 * taken);
  EXPECT_NEAR(taken, static_cast<double>(year.released) + year.stored, 1e-9 * taken);
  EXPECT_NEAR(static_cast<double>(year.reported), static_cast<double>(year.released + year.pending),
              1e-9 * taken);
}

TEST(HbvSubbasinBalance, LinearChainFollowsItsReferenceAtSecondOrderOnlyInsideStability) {
  VariantScope variant(LibraryVariant::nolt_hydrology);
  const std::string soil =
      "Parameters :\nFc\t150\nBeta\t0\nPWP\t0.6\n"
      "Model characteristics :\nHBV version\t0\nWith Capillary\t0\n"
      "Initial conditions :\nU/FC\t0.3\n";
  const auto uz = [](const char* kif, const char* kperc) {
    return std::string("Parameters :\nSu max\t1e9\nKr\t0.4\nKif\t") + kif + "\nKperc\t" + kperc +
           "\nModel characteristics :\nHBV version\t0\nInitial conditions :\nSu/Su max\t0\n";
  };
  {
    SCOPED_TRACE("Kif 0.05, Kperc 0.03, K 5 h");
    const FILES files{soil, uz("0.05", "0.03"), "Time Parameters :\nLagtime\t18000\n"};
    const REFERENCE r = linear_reference(0.0, 0.0, 0.05, 0.03, 5.0, 256);
    std::vector<double> series_reference(r.su.size());
    for (size_t n = 0; n < r.su.size(); ++n) series_reference[n] = 0.05 * r.su[n] + r.q[n];
    const YEAR hourly = run_year(files, 1);
    const YEAR half = run_year(files, 2);
    const double su1 = largest_relative_gap(hourly.su, 1, r.su);
    const double su2 = largest_relative_gap(half.su, 2, r.su);
    const double q1 = largest_relative_gap(hourly.q, 1, r.q);
    const double q2 = largest_relative_gap(half.q, 2, r.q);
    const double t1 = largest_relative_gap(hourly.total, 1, series_reference);
    const double t2 = largest_relative_gap(half.total, 2, series_reference);
    std::printf("stable: gaps Su %.3e, %.3e; Q %.3e, %.3e; series %.3e, %.3e\n", su1, su2, q1, q2,
                t1, t2);
    EXPECT_EQ(hourly.reservoir_clippings + half.reservoir_clippings, 0);
    // Measured at dt = 1 h: 7.3e-3, 2.4e-2 and 0.11 of the largest value; the storms' steep
    // fronts make the reservoir's and the series' the largest: the series is the water the
    // stages let out, whose first stage saw the rain of the step before, not a sample of the
    // rate at the end of the step.
    EXPECT_LT(su1, 1e-2);
    EXPECT_LT(q1, 3e-2);
    EXPECT_LT(t1, 0.15);
    EXPECT_NEAR(std::log2(su1 / su2), 2.0, 0.25);
    EXPECT_NEAR(std::log2(q1 / q2), 2.0, 0.25);
    EXPECT_NEAR(std::log2(t1 / t2), 2.0, 0.25);
  }
  {
    SCOPED_TRACE("default Kif 2.4, Kperc 3.6, K 1 h");
    const FILES files{soil, uz("2.4", "3.6"), "Time Parameters :\nLagtime\t3600\n"};
    const REFERENCE r = linear_reference(0.0, 0.0, 2.4, 3.6, 1.0, 256);
    const YEAR hourly = run_year(files, 1);
    const double su1 = largest_relative_gap(hourly.su, 1, r.su);
    std::printf("defaults: gap Su %.3e\n", su1);
    EXPECT_GT(su1, 0.5);
  }
}

}  // namespace
}  // namespace nolt
