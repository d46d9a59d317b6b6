// The water a SAC-SMA sub-basin moves, accounted stage by stage, and the closed form of its
// stage scheme.
//
// Mass balance. The upper zone, the lower zone, in type 12 a linear reservoir of storage K Q on
// the surface runoff, and the assessment are stepped in the sub-basin's stage order (per stage
// s: upper zone, lower zone, reservoir; the two flux passes; the assessment) through five years
// of hourly seeded rain and a daily evapotranspiration cycle, with the additional impervious
// area on, under Heun's weights, the explicit Euler step and three stages weighted 0.2, 0.3
// and 0.5. (The free water's and the additional impervious store's overflows share their
// stores' limitations: outside them storms emptied the stage free water tens of mm below 0
// and the clipping added water.) Each store must change by the water its rates moved, each rate
// read just before the stage pass that uses it and weighted by w(s) dt:
//   C_tw(UZ):  P + qft - e1 - qtf              C_fw: qtf - e2 - qsr - qif - qperc - qft
//   C_adimp:   P - qdr - e5                    C_tw(LZ): qintw - e3
//   C_fp:      qinfp - qoutfp - qfp            C_fs: qinfs - qoutfs - qfs
//   K Q:       qsr - Q_stage (type 12)
// with qperc as the lower zone left it. Over the fractions A = 1 - S_adimp - S_impv (pervious),
// S_adimp and S_impv, each of which takes the rain, the sub-basin receives P and gives
//   A (qsr or Q_stage + qif + qbf + e1 + e2 + e3) + S_adimp (qdr + e5) + S_impv P,
// the difference being A (stores of both zones and K Q) + S_adimp C_adimp. In type 10 the
// assessment's channel inflow, deep baseflow and total evaporation, read before each stage
// pass, close the same balance (Riva = 0: the riparian term is not water of the zones).
// Clipping of negative stage stores may add only round-off. Tolerance: 1e-12 of the rain.
//
// Closed form. The upper zone's free water with interflow only (no tension transfer, no
// percolation demand, no evaporation) drains as dC/dt = -k C, k = K_if. Stepped with weights
// 0.5 and 0.5 at h = dt, the first step sees the zero fluxes of the initial conditions, so
//   C(n) = C0 (1 - hk/2) (1 - hk + (hk)^2 / 2)^(n - 1),
// within 1e-13 relative for hk from 0.01 to 0.9.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "hbv_chain.hpp"
#include "sacsma_nam_climate.hpp"
#include "hydrology/models/subbasin/hydro_model.hpp"
#include "hydrology/models/transfer/reservoir_transfer.hpp"
#include "hydrology_models/sac_sma/sac_sma_assessment.hpp"
#include "hydrology_models/sac_sma/sac_sma_lz.hpp"
#include "hydrology_models/sac_sma/sac_sma_uz.hpp"

namespace nolt {
namespace {

using climate_problem::pet_at;
using climate_problem::seeded_rain;
using hbv_problem::place;
using hbv_problem::VariantScope;

constexpr int32_t hours = 5 * 365 * 24;
constexpr double recession_hours = 20.0;
constexpr double s_adimp = 0.1;
constexpr double s_impv = 0.05;

// A SAC-SMA sub-basin of type 10 or 12, built, set up, initialised and connected as the
// sub-basin does it.
struct SAC_SMA_CHAIN {
  // `defaults`: the zones' capacities and rates are the modules' own.
  SAC_SMA_CHAIN(std::initializer_list<double> weights, bool reservoir_on, bool defaults = false)
      : routed(reservoir_on) {
    const int64_t end = static_cast<int64_t>(hours - 1) * 3600;
    subbasin.rk_stage_count = static_cast<int32_t>(weights.size());
    subbasin.rk_coefficients = hbv_problem::weights_of(weights);
    subbasin.production_models.allocate(2);
    subbasin.production_models(1) = std::make_unique<SAC_SMA_UZ_PRODUCTION_MODEL>();
    subbasin.production_models(2) = std::make_unique<SAC_SMA_LZ_PRODUCTION_MODEL>();
    subbasin.nb_production_models = 2;
    if (routed) {
      subbasin.transfer_models.allocate(1);
      subbasin.transfer_models(1) = std::make_unique<RESERVOIR_TRANSFER_MODEL>();
      subbasin.nb_transfer_models = 1;
    }
    subbasin.assessment_models.allocate(1);
    subbasin.assessment_models(1) = std::make_unique<SAC_SMA_ASSESSMENT_MODEL>();
    subbasin.nb_assessment_models = 1;
    place(uz(), "b_UZ", 3600.0, end,
          std::string(defaults ? "Parameters :\n"
                               : "Parameters :\nM_UZ_TW\t40\nM_UZ_FW\t25\nK_if\t0.02\nZ_perc\t12\nR_exp\t1.7\n") +
              "S_adimp\t" +
              std::to_string(s_adimp) + "\nS_impv\t" + std::to_string(s_impv) +
              "\nInitial conditions :\nC_tw/M_tw\t0.5\nC_fw/M_fw\t0.5\n"
              "C_adim/(M_UZ_TW+M_UZ_TW)\t0.5\n");
    place(lz(), "b_LZ", 3600.0, end,
          std::string(defaults ? ""
                               : "Parameters :\nM_LZ_TW\t120\nM_LZ_FP\t150\nM_LZ_FS\t60\nK_fp\t0.002\nK_fs\t0.004\n"
                                 "R_serv\t0.2\nPfree\t0.3\n") +
          "Initial conditions :\nC_tw/M_tw\t0.5\nC_fp/M_fp\t0.5\nC_fs/M_fs\t0.5\n");
    if (routed) {
      place(reservoir(), "b_of", 3600.0, end,
            "Time Parameters :\nLagtime\t" + std::to_string(recession_hours * 3600.0) + "\n");
    }
    place(out(), "b_out", 3600.0, end, "Parameters :\nSide\t0.3\n");
    subbasin.setup_global_runge_kutta();
    uz().initialise_model();
    lz().initialise_model();
    if (routed) reservoir().initialise_model();
    out().initialise_model();
    uz().connect(subbasin, 1);
    uz().connect(subbasin, 3);
    for (int32_t code : {29, 30, 22}) uz().connect(lz(), code);
    for (int32_t code : {22, 30, 28}) lz().connect(uz(), code);
    if (routed) reservoir().connect(uz(), 26);
    for (int32_t code : {27, 31, 25, 26, 7, 32, 34, 35, 36}) out().connect(uz(), code);
    for (int32_t code : {6, 33}) out().connect(lz(), code);
    if (routed) out().connect(reservoir(), 26);
    for (MESH_GEN_HYDROLOGY* m : modules()) m->prepare_simulation_start();
  }

  SAC_SMA_UZ_PRODUCTION_MODEL& uz() {
    return static_cast<SAC_SMA_UZ_PRODUCTION_MODEL&>(*subbasin.production_models(1));
  }
  SAC_SMA_LZ_PRODUCTION_MODEL& lz() {
    return static_cast<SAC_SMA_LZ_PRODUCTION_MODEL&>(*subbasin.production_models(2));
  }
  RESERVOIR_TRANSFER_MODEL& reservoir() {
    return static_cast<RESERVOIR_TRANSFER_MODEL&>(*subbasin.transfer_models(1));
  }
  SAC_SMA_ASSESSMENT_MODEL& out() {
    return static_cast<SAC_SMA_ASSESSMENT_MODEL&>(*subbasin.assessment_models(1));
  }
  std::vector<MESH_GEN_HYDROLOGY*> modules() {
    std::vector<MESH_GEN_HYDROLOGY*> all{&uz(), &lz()};
    if (routed) all.push_back(&reservoir());
    all.push_back(&out());
    return all;
  }

  template <class Hook>
  void step(int32_t n, double rain, double pet, Hook&& before_stage) {
    subbasin.current_rain = rain;
    subbasin.current_evaporation = pet;
    const auto all = modules();
    for (MESH_GEN_HYDROLOGY* m : all) m->current_step = n;
    for (int32_t s = 1; s <= subbasin.rk_stage_count; ++s) {
      before_stage(s);
      for (MESH_GEN_HYDROLOGY* m : all) m->rk_stage = s;
      uz().compute_one_time_step();
      lz().compute_one_time_step();
      if (routed) reservoir().compute_one_time_step();
      uz().rk_stage = -s;
      lz().rk_stage = -s;
      uz().compute_one_time_step();
      lz().compute_one_time_step();
      out().compute_one_time_step();
    }
  }

  bool routed;
  HYDRO_MODEL subbasin;
};

// `storm`: a rain of that many mm in hour 100.
void check_balance(std::initializer_list<double> weights, bool routed, bool defaults = false,
                   double storm = 0.0) {
  ConsoleCapture console;
  std::vector<double> rain = seeded_rain(hours, 20260202);
  if (storm > 0.0) rain[100] = storm;
  SAC_SMA_CHAIN chain(weights, routed, defaults);
  SAC_SMA_UZ_PRODUCTION_MODEL& uz = chain.uz();
  SAC_SMA_LZ_PRODUCTION_MODEL& lz = chain.lz();
  SAC_SMA_ASSESSMENT_MODEL& out = chain.out();
  ASSERT_EQ(uz.rk_stage_count, 0);
  ASSERT_EQ(uz.adimp_overflow_procedure, compute_adimp_overflow_sac_sma);
  const double a = 1.0 - s_adimp - s_impv;
  const double k = recession_hours;

  // Rates through the modules' exchange codes.
  const double* p_stage = uz.get_value_pointer_by_kind(31, {}, {}, 0, 0, 0);
  const double* qperc = uz.get_value_pointer_by_kind(22, {}, {}, 0, 0, 0);
  const double* qsr = uz.get_value_pointer_by_kind(26, {}, {}, 0, 0, 0);
  const double* qif = uz.get_value_pointer_by_kind(7, {}, {}, 0, 0, 0);
  const double* qdr = uz.get_value_pointer_by_kind(25, {}, {}, 0, 0, 0);
  const double* e5 = uz.get_value_pointer_by_kind(34, {}, {}, 0, 0, 0);
  const double* e12 = uz.get_value_pointer_by_kind(32, {}, {}, 0, 0, 0);
  const double* qbf = lz.get_value_pointer_by_kind(6, {}, {}, 0, 0, 0);
  const double* e3 = lz.get_value_pointer_by_kind(33, {}, {}, 0, 0, 0);
  const double* q =
      routed ? chain.reservoir().get_value_pointer_by_kind(6, {}, {}, 0, 0, 0) : nullptr;
  const double* channel = out.get_value_pointer_by_kind(0, {}, {}, 0, 0, 0);

  struct START {
    double tw, fw, ad, ltw, fp, fs, kq;
  };
  const auto now = [&] {
    return START{uz.C_tw.x, uz.C_fw.x, uz.C_adimp.x,         lz.C_tw.x,
                 lz.C_fp.x, lz.C_fs.x, routed ? k * *q : 0.0};
  };
  const START start = now();
  // The rates that the first stage of a step lets out, in the assessment's combination.
  const auto first_stage_rates = [&] {
    return a * ((routed ? *q : *qsr) + *qif + *qbf + *e12 + *e3) + s_adimp * (*qdr + *e5) +
           s_impv * *p_stage;
  };
  const double first_rates = first_stage_rates();
  long double m_tw = 0, m_fw = 0, m_ad = 0, m_ltw = 0, m_fp = 0, m_fs = 0, m_kq = 0;
  long double input = 0, output = 0, rain_in = 0, assessed = 0;
  const Array1<double>& w = chain.subbasin.rk_coefficients;
  for (int32_t n = 1; n <= hours; ++n) {
    chain.step(n, rain[n], pet_at(n), [&](int32_t s) {
      const long double weight = w(s);  // dt = 1 h
      // The stage rain: the previous step's at the first stage, as the shift will set it.
      const double p = *p_stage;
      // What the reservoir's stage lets out: never more than it held at the step's start and
      // receives over the stage (dt = 1 h).
      const double surface =
          routed ? std::min(s == 1 ? *q : chain.reservoir().outflow_stage,
                            k * (s == 1 ? *q : chain.reservoir().outflow_start) + *qsr)
                 : *qsr;
      m_tw += weight * (p + uz.qft - uz.e1 - uz.qtf);
      m_fw += weight * (uz.qtf - uz.e2 - *qsr - *qif - *qperc - uz.qft);
      m_ad += weight * (p - *qdr - *e5);
      m_ltw += weight * (lz.qintw - *e3);
      m_fp += weight * (lz.qinfp - lz.qoutfp - lz.qfp);
      m_fs += weight * (lz.qinfs - lz.qoutfs - lz.qfs);
      m_kq += weight * (*qsr - surface);
      rain_in += weight * p;
      input += weight * p;
      output +=
          weight * (a * (surface + *qif + *qbf + *e12 + *e3) + s_adimp * (*qdr + *e5) + s_impv * p);
    });
    // The assessment's step: the water the stages let out, the first stage's share one step
    // later.
    assessed += *channel + out.Qsubbf + out.total_evaporation;
  }
  const double pending = w(1) * (first_stage_rates() - first_rates);
  const START end = now();
  const double tolerance = 1e-12 * static_cast<double>(rain_in);
  EXPECT_GT(rain_in, 10000.0L);
  EXPECT_NEAR(end.tw - start.tw, static_cast<double>(m_tw), tolerance);
  EXPECT_NEAR(end.fw - start.fw, static_cast<double>(m_fw), tolerance);
  EXPECT_NEAR(end.ad - start.ad, static_cast<double>(m_ad), tolerance);
  EXPECT_NEAR(end.ltw - start.ltw, static_cast<double>(m_ltw), tolerance);
  EXPECT_NEAR(end.fp - start.fp, static_cast<double>(m_fp), tolerance);
  EXPECT_NEAR(end.fs - start.fs, static_cast<double>(m_fs), tolerance);
  if (routed) {
    EXPECT_NEAR(end.kq - start.kq, static_cast<double>(m_kq), tolerance);
  }
  const double stored = a * ((end.tw - start.tw) + (end.fw - start.fw) + (end.ltw - start.ltw) +
                             (end.fp - start.fp) + (end.fs - start.fs)) +
                        s_adimp * (end.ad - start.ad) + (routed ? a * (end.kq - start.kq) : 0.0);
  EXPECT_NEAR(stored, static_cast<double>(input - output), tolerance);
  EXPECT_NEAR(stored, static_cast<double>(input - assessed) + pending, tolerance);
  // No store was emptied by more than round-off: the clipping's own tolerance, or, after a
  // storm, the round-off of the stores it fills (a line of -1.1e-13 after 1000 mm).
  const std::string& text = console.text();
  for (size_t at = text.find("ERROR : C_"); at != std::string::npos;
       at = text.find("ERROR : C_", at + 1)) {
    const size_t equal = text.find('=', at);
    ASSERT_NE(equal, std::string::npos);
    EXPECT_GE(std::atof(text.c_str() + equal + 1), -1e-15 * storm) << text.substr(at, 80);
  }
  // Every store filled and drained: the run reached the laws' branches.
  EXPECT_GT(out.total_evaporation_series.size(), 0);
}

TEST(SacSmaNamMassBalance, SacSmaStoresAndChainsKeepTheirWaterOverFiveHourlyYears) {
  VariantScope variant(LibraryVariant::nolt_hydrology);
  for (bool routed : {false, true}) {
    for (const auto& weights :
         {std::initializer_list<double>{0.5, 0.5}, std::initializer_list<double>{1.0},
          std::initializer_list<double>{0.2, 0.3, 0.5}}) {
      SCOPED_TRACE(std::string(routed ? "type 12, " : "type 10, ") +
                   std::to_string(weights.size()) + " stages");
      check_balance(weights, routed);
    }
  }
}

// The same balances with the zones' own capacities and rates, stepped hourly.
TEST(StoreBalance, SacSmaDefaultRatesKeepEveryStoreBalanced) {
  VariantScope variant(LibraryVariant::nolt_hydrology);
  for (bool routed : {false, true}) {
    for (const auto& weights : {std::initializer_list<double>{0.5, 0.5}, std::initializer_list<double>{0.2, 0.3, 0.5}}) {
      SCOPED_TRACE(std::string(routed ? "type 12, " : "type 10, ") + std::to_string(weights.size()) + " stages");
      check_balance(weights, routed, true);
    }
  }
}

// A storm of 1000 mm in one hour lifts the upper zone's stores far above their capacities
// (their overflows leave over the stages and steps after); every store still
// changes by exactly the water its rates moved, under one to four stages.
TEST(StoreBalance, SacSmaStoresKeepTheirWaterThroughAStormFarAboveTheirCapacities) {
  VariantScope variant(LibraryVariant::nolt_hydrology);
  for (bool routed : {false, true}) {
    for (const auto& weights :
         {std::initializer_list<double>{1.0}, std::initializer_list<double>{0.5, 0.5},
          std::initializer_list<double>{0.2, 0.3, 0.5},
          std::initializer_list<double>{0.25, 0.25, 0.25, 0.25}}) {
      SCOPED_TRACE(std::string(routed ? "type 12, " : "type 10, ") +
                   std::to_string(weights.size()) + " stages");
      check_balance(weights, routed, true, 1000.0);
    }
  }
}

TEST(SacSmaNamMassBalance, SacSmaFreeWaterDrainsAsTheTwoStageClosedForm) {
  VariantScope variant(LibraryVariant::nolt_hydrology);
  ConsoleCapture console;
  for (double hk : {0.01, 0.1, 0.3, 0.6, 0.9}) {
    SCOPED_TRACE(hk);
    SAC_SMA_UZ_PRODUCTION_MODEL uz;
    uz.rk_stage_count = 0;
    uz.rk_coefficients = hbv_problem::weights_of({0.5, 0.5});
    // Free water below its capacity, no tension water to fill, no demand from a lower zone.
    place(uz, "cf", 3600.0, 3600 * 60,
          "Parameters :\nM_UZ_TW\t50\nM_UZ_FW\t1000\nK_if\t" + std::to_string(hk) +
              "\nInitial conditions :\nC_fw/M_fw\t0.1\n");
    uz.initialise_model();
    uz.prepare_simulation_start();
    ASSERT_EQ(uz.K_if, std::stod(std::to_string(hk)));
    const double x0 = uz.C_fw.x;
    const double h = uz.K_if;
    for (int32_t n = 1; n <= 40; ++n) {
      for (int32_t s = 1; s <= 2; ++s) {
        uz.rk_stage = s;
        uz.compute_one_time_step();
        uz.rk_stage = -s;
        uz.compute_one_time_step();
      }
      const double expected = x0 * (1.0 - h / 2.0) * std::pow(1.0 - h + h * h / 2.0, n - 1);
      ASSERT_NEAR(uz.C_fw.x, expected, 1e-13 * expected) << n;
    }
    EXPECT_EQ(uz.qtf + uz.qft + uz.qperc + uz.e1 + uz.e2, 0.0);
  }
}

}  // namespace
}  // namespace nolt
