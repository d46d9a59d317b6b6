// The water an HBV chain moves, accounted stage by stage. A soil module, an upper zone, a
// linear reservoir of storage K Q and a sum assessment are stepped in the sub-basin's stage
// order (per stage s: soil, upper zone, reservoir; then the soil's and the upper zone's flux
// passes and the sum) through five years of hourly seeded rain and a daily evapotranspiration
// cycle, HBV-96 with capillary rise, under Heun's weights, three equal ones and three unequal
// ones (0.2, 0.3, 0.5). Each store must change by the water its inflows and outflows moved,
// each rate read just before the stage pass that uses it and weighted by w(s) dt:
//   soil:        dU      = sum w dt (P + qcap - qrech - etr)
//   upper zone:  dSu     = sum w dt (qrech - qr - qif - qperc - qcap)
//   reservoir:   d(K Q)  = sum w dt (qperc - Q_stage)
// and the chain as a whole: rain - etr - (qr + qif + Q_stage) = dU + dSu + d(K Q). Clipping of
// negative stage stores may add only round-off. Tolerance: 1e-12 of the total rain.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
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

using climate_problem::pet_at;
using climate_problem::seeded_rain;
using hbv_problem::VariantScope;

constexpr int32_t five_years = 5 * 365 * 24;
constexpr double recession_hours = 50.0;

// The parameter files of a chain: soil, upper zone and reservoir.
struct CHAIN_FILES {
  std::string soil, uz, reservoir;
};

// The chain of the five years: HBV-96 with capillary rise, moderate rates.
CHAIN_FILES moderate_chain() {
  return {"Parameters :\nFc\t150\nBeta\t2\nPWP\t0.6\nCFLUX\t0.08\n"
          "Model characteristics :\nHBV version\t1\nWith Capillary\t1\n"
          "Initial conditions :\nU/FC\t0.3\n",
          "Parameters :\nSu max\t15\nKr\t0.4\nKif\t0.05\nKperc\t0.03\nAlpha\t0.3\n"
          "Model characteristics :\nHBV version\t1\n"
          "Initial conditions :\nSu/Su max\t0.5\n",
          "Time Parameters :\nLagtime\t" + std::to_string(recession_hours * 3600.0) +
              "\nInitial conditions :\nOutflow\t0.2\n"};
}

// One run under the sub-basin's weights; unequal weights show a reservoir stage accumulated
// with another stage's weight. Every store stays at or above 0 and changes by what its rates
// moved, within `relative` of the rain.
void check_balance(std::initializer_list<double> weights, const CHAIN_FILES& files = moderate_chain(),
                   int32_t hours = five_years, double relative = 1e-12) {
  ConsoleCapture console;
  const std::vector<double> rain = seeded_rain(hours, 20260101);
  const int64_t end = static_cast<int64_t>(hours - 1) * 3600;

  hbv_problem::HBV_CHAIN chain(weights, end, files.soil, files.uz, files.reservoir);
  HYDRO_MODEL& subbasin = chain.subbasin;
  HBV_SOIL_PRODUCTION_MODEL& soil = chain.soil();
  HBV_UZ_PRODUCTION_MODEL& uz = chain.uz();
  RESERVOIR_TRANSFER_MODEL& reservoir = chain.reservoir();
  SUM_ASSESSMENT_MODEL& sum = chain.sum();
  EXPECT_EQ(reservoir.rk_stage_count, 0);
  EXPECT_DOUBLE_EQ(reservoir.recession_constant, recession_hours);

  // Rates through the modules' exchange codes.
  const auto [qrech, qcap, qif, qr, qperc, outflow, total] = chain.rates();

  const double u0 = soil.u.x;
  const double su0 = uz.su.x;
  const double kq0 = recession_hours * *outflow;
  long double soil_moved = 0, uz_moved = 0, reservoir_moved = 0;
  long double rain_in = 0, etr_out = 0, outflow_out = 0;
  long double series_out = 0;
  double lowest_store = 0.0;
  const double dt = 1.0;
  const Array1<double>& w = subbasin.rk_coefficients;
  // The rates the first stage of the first step lets out.
  const double first_rates = *qr + *qif + *outflow;
  for (int32_t n = 1; n <= hours; ++n) {
    chain.step(n, rain[n], pet_at(n), [&](int32_t s) {
      // The rates the stage pass s uses: the previous step's rain at the first stage, the
      // current one at the last and their mean between; the fluxes of the latest flux pass; the
      // reservoir's outflow at the start of the step, then its stage value (its code-6 output is
      // then the partial accumulator).
      const int32_t m = subbasin.rk_stage_count;
      const double p = s == 1 ? rain[n - 1] : s >= m ? rain[n] : 0.5 * (rain[n - 1] + rain[n]);
      // What the stage lets out: never more than the reservoir held at the step's start and
      // receives over the stage.
      const double q0 = s == 1 ? *outflow : reservoir.outflow_start;
      const double q_stage =
          std::min(s == 1 ? *outflow : reservoir.outflow_stage, recession_hours * q0 / dt + *qperc);
      const long double weight = w(s) * dt;
      soil_moved += weight * (p + *qcap - *qrech - soil.etr);
      uz_moved += weight * (*qrech - *qr - *qif - *qperc - *qcap);
      reservoir_moved += weight * (*qperc - q_stage);
      rain_in += weight * p;
      etr_out += weight * soil.etr;
      outflow_out += weight * (*qr + *qif + q_stage);
    });
    series_out += dt * *total;
    lowest_store = std::min({lowest_store, soil.u.x, uz.su.x, *outflow});
  }
  const double tolerance = relative * static_cast<double>(rain_in);
  EXPECT_GT(rain_in, 2000.0L * hours / (365 * 24));  // a wet climate: every store fills and drains many times
  EXPECT_GT(etr_out, 100.0L * hours / (365 * 24));
  EXPECT_GE(lowest_store, 0.0);
  EXPECT_NEAR(soil.u.x - u0, static_cast<double>(soil_moved), tolerance);
  EXPECT_NEAR(uz.su.x - su0, static_cast<double>(uz_moved), tolerance);
  EXPECT_NEAR(recession_hours * *outflow - kq0, static_cast<double>(reservoir_moved), tolerance);
  const double stored = (soil.u.x - u0) + (uz.su.x - su0) + (recession_hours * *outflow - kq0);
  EXPECT_NEAR(stored, static_cast<double>(rain_in - etr_out - outflow_out), tolerance);
  // The sum holds the water the stages let out, the first stage's share one step later: over
  // the run the series lets out what the stages did, less the first share of the first step,
  // plus the one that the last step leaves to a next.
  const double pending = w(1) * dt * (*qr + *qif + *outflow - first_rates);
  EXPECT_NEAR(static_cast<double>(series_out), static_cast<double>(outflow_out) + pending, tolerance);
  EXPECT_EQ(sum.total_series(hours), *total);
}

TEST(HbvMassBalance, EveryStoreAndTheChainKeepTheirWaterOverFiveHourlyYears) {
  VariantScope variant(LibraryVariant::nolt_hydrology);
  for (const auto& weights : {std::initializer_list<double>{0.5, 0.5},
                              std::initializer_list<double>{1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0},
                              std::initializer_list<double>{0.2, 0.3, 0.5}}) {
    SCOPED_TRACE(std::to_string(weights.size()) + " stages");
    check_balance(weights);
  }
}

// The upper zone's default rates (Kr 7.2, Kif 2.4 and Kperc 3.6 per hour) drain more than
// the store holds over an hourly step: the outflows are cut to the water there, and no guard
// against a negative stage may add any. The soil and the reservoir at their defaults too.
TEST(StoreBalance, DefaultRatesKeepEveryModuleBalanced) {
  VariantScope variant(LibraryVariant::nolt_hydrology);
  const CHAIN_FILES defaults{"Initial conditions :\nU/FC\t0.3\n", "Initial conditions :\nSu/Su max\t0.5\n",
                             "Time Parameters :\nLagtime\t" + std::to_string(recession_hours * 3600.0) +
                                 "\nInitial conditions :\nOutflow\t0.2\n"};
  for (const auto& weights : {std::initializer_list<double>{0.5, 0.5}, std::initializer_list<double>{0.2, 0.3, 0.5}}) {
    SCOPED_TRACE(std::to_string(weights.size()) + " stages");
    check_balance(weights, defaults, 365 * 24, 1e-9);
  }
}

}  // namespace
}  // namespace nolt
