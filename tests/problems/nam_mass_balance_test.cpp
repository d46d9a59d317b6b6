// The water a NAM sub-basin moves, accounted stage by stage, and the closed form of its
// groundwater store.
//
// Mass balance. The surface storage, the root zone, linear reservoirs (storage K Q) of overland
// flow, interflow and baseflow, and the sum are stepped in the sub-basin's stage order (per
// stage s: surface storage, root zone, overland-flow and baseflow reservoirs; the two flux
// passes; the interflow reservoir and the sum) through five years of hourly seeded rain and a
// daily evapotranspiration cycle, under Heun's weights and the explicit Euler step. (Under
// three stages the spill (U - Umax) / dt, at the scheme's stability limit, swings between
// stages; the overland-flow reservoir's stage value then falls below 0 and the reservoir's
// guard replaces it, which does not keep the reservoir's water.) Each store must change by the
// water its rates moved, each rate read just before the stage pass that uses it and weighted by
// w(s) dt:
//   U:      P - qinfil - qof - qif - ea          L:      qinfil - erz - qg
//   K Q_of: qof - Q_of,stage                      K Q_bf: qg C_area - Q_bf,stage
//   K Q_if: qif - Q_if,stage, with the qif of the flux pass of the same stage
// and the chain: rain - ea - erz - (1 - C_area) qg - (Q_of + Q_if + Q_bf) equals the change of
// U + L + K (Q_of + Q_if + Q_bf) and the water in transit T = sum w (qif_s - qif_(s-1)): the
// interflow reservoir takes the interflow of the flux pass that precedes it, while the surface
// storage gave the one of the pass before. With equal weights T telescopes to qif at the end
// over the number of stages. Clipping may add only round-off. Tolerance: 1e-12 of the rain.
//
// Closed form. The groundwater store with the linear baseflow qbf = GWL / ck_bf and no
// recharge drains as dGWL/dt = -k GWL, k = 1 / ck_bf. Stepped with weights 0.5 and 0.5 at
// h = dt, the first step sees the zero fluxes of the initial conditions, so
//   GWL(n) = GWL0 (1 - hk/2) (1 - hk + (hk)^2 / 2)^(n - 1),
// within 1e-13 relative for hk from 0.01 to 0.9.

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
#include "hydrology_models/nam/nam_groundwater.hpp"
#include "hydrology_models/nam/nam_root_zone.hpp"
#include "hydrology_models/nam/nam_surface_storage.hpp"

namespace nolt {
namespace {

using climate_problem::pet_at;
using climate_problem::seeded_rain;
using hbv_problem::place;
using hbv_problem::VariantScope;

constexpr int32_t hours = 5 * 365 * 24;
constexpr double k_of = 5.0, k_if = 30.0, k_bf = 400.0;  // recession constants (h)
constexpr double c_area = 0.8;

std::string lagtime(double k) {
  return "Time Parameters :\nLagtime\t" + std::to_string(k * 3600.0) + "\n";
}

// A NAM sub-basin of type 11, built, set up, initialised and connected as the sub-basin does it.
struct NAM_CHAIN {
  // `defaults`: the surface storage's and the root zone's capacities and rates are the
  // modules' own.
  explicit NAM_CHAIN(std::initializer_list<double> weights, bool defaults = false) {
    const int64_t end = static_cast<int64_t>(hours - 1) * 3600;
    subbasin.rk_stage_count = static_cast<int32_t>(weights.size());
    subbasin.rk_coefficients = hbv_problem::weights_of(weights);
    subbasin.production_models.allocate(2);
    subbasin.production_models(1) = std::make_unique<NAM_SURFACE_STORAGE_PRODUCTION_MODEL>();
    subbasin.production_models(2) = std::make_unique<NAM_RZ_PRODUCTION_MODEL>();
    subbasin.nb_production_models = 2;
    subbasin.transfer_models.allocate(3);
    for (int32_t i = 1; i <= 3; ++i) {
      subbasin.transfer_models(i) = std::make_unique<RESERVOIR_TRANSFER_MODEL>();
    }
    subbasin.nb_transfer_models = 3;
    subbasin.assessment_models.allocate(1);
    subbasin.assessment_models(1) = std::make_unique<SUM_ASSESSMENT_MODEL>();
    subbasin.nb_assessment_models = 1;
    place(ss(), "b_SS", 3600.0, end,
          std::string(defaults ? "" : "Parameters :\nUmax\t15\nTOF\t0.3\nTIF\t0.4\nc_qof\t0.6\nc_kif\t40\n") +
              "Initial conditions :\nU/Umax\t0.5\n");
    place(rz(), "b_RZ", 3600.0, end,
          std::string(defaults ? "Parameters :\n" : "Parameters :\nL_max\t120\nTG\t0.5\n") + "C_area\t" +
              std::to_string(c_area) +
              "\nInitial conditions :\nL/L_max\t0.6\n");
    place(of(), "b_OF", 3600.0, end, lagtime(k_of));
    place(inter(), "b_IF", 3600.0, end, lagtime(k_if));
    place(bf(), "b_BF", 3600.0, end, lagtime(k_bf) + "Initial conditions :\nOutflow\t0.05\n");
    place(sum(), "b_out", 3600.0, end, "");
    subbasin.setup_global_runge_kutta();
    for (MESH_GEN_HYDROLOGY* m : modules()) m->initialise_model();
    ss().connect(subbasin, 1);
    ss().connect(subbasin, 3);
    ss().connect(rz(), 37);
    rz().connect(ss(), 22);
    rz().connect(ss(), 27);
    of().connect(ss(), 8);
    inter().connect(ss(), 7);
    bf().connect(rz(), 20);
    sum().connect(of(), 8);
    sum().connect(inter(), 7);
    sum().connect(bf(), 6);
    for (MESH_GEN_HYDROLOGY* m : modules()) m->prepare_simulation_start();
  }

  NAM_SURFACE_STORAGE_PRODUCTION_MODEL& ss() {
    return static_cast<NAM_SURFACE_STORAGE_PRODUCTION_MODEL&>(*subbasin.production_models(1));
  }
  NAM_RZ_PRODUCTION_MODEL& rz() {
    return static_cast<NAM_RZ_PRODUCTION_MODEL&>(*subbasin.production_models(2));
  }
  RESERVOIR_TRANSFER_MODEL& of() { return reservoir(1); }
  RESERVOIR_TRANSFER_MODEL& inter() { return reservoir(2); }
  RESERVOIR_TRANSFER_MODEL& bf() { return reservoir(3); }
  RESERVOIR_TRANSFER_MODEL& reservoir(int32_t i) {
    return static_cast<RESERVOIR_TRANSFER_MODEL&>(*subbasin.transfer_models(i));
  }
  SUM_ASSESSMENT_MODEL& sum() {
    return static_cast<SUM_ASSESSMENT_MODEL&>(*subbasin.assessment_models(1));
  }
  std::vector<MESH_GEN_HYDROLOGY*> modules() {
    return {&ss(), &rz(), &of(), &inter(), &bf(), &sum()};
  }

  template <class Hook, class InterflowHook>
  void step(int32_t n, double rain, double pet, Hook&& before_stage,
            InterflowHook&& before_interflow) {
    subbasin.current_rain = rain;
    subbasin.current_evaporation = pet;
    const auto all = modules();
    for (MESH_GEN_HYDROLOGY* m : all) m->current_step = n;
    for (int32_t s = 1; s <= subbasin.rk_stage_count; ++s) {
      before_stage(s);
      for (MESH_GEN_HYDROLOGY* m : all) m->rk_stage = s;
      ss().compute_one_time_step();
      rz().compute_one_time_step();
      of().compute_one_time_step();
      bf().compute_one_time_step();
      ss().rk_stage = -s;
      rz().rk_stage = -s;
      ss().compute_one_time_step();
      rz().compute_one_time_step();
      before_interflow(s);
      inter().compute_one_time_step();
      sum().compute_one_time_step();
    }
  }

  HYDRO_MODEL subbasin;
};

// `storm`: a rain of that many mm in hour 100.
void check_balance(std::initializer_list<double> weights, bool defaults = false,
                   double storm = 0.0) {
  ConsoleCapture console;
  std::vector<double> rain = seeded_rain(hours, 20260303);
  if (storm > 0.0) rain[100] = storm;
  NAM_CHAIN chain(weights, defaults);
  NAM_SURFACE_STORAGE_PRODUCTION_MODEL& ss = chain.ss();
  NAM_RZ_PRODUCTION_MODEL& rz = chain.rz();
  ASSERT_EQ(ss.rk_stage_count, 0);
  const double* p_stage = &ss.rain.stage;
  const double* qinfil = ss.get_value_pointer_by_kind(22, {}, {}, 0, 0, 0);
  const double* qof = ss.get_value_pointer_by_kind(8, {}, {}, 0, 0, 0);
  const double* qif = ss.get_value_pointer_by_kind(7, {}, {}, 0, 0, 0);
  const double* recharge = rz.get_value_pointer_by_kind(20, {}, {}, 0, 0, 0);
  const double* total = chain.sum().get_value_pointer_by_kind(0, {}, {}, 0, 0, 0);
  // A reservoir's outflow at the start of a stage: its start value at the first stage, then
  // its previous stage value; never more than the reservoir of recession k held at the step's
  // start and receives over the stage (dt = 1 h), to which its guard cuts it.
  const auto stage_outflow = [](RESERVOIR_TRANSFER_MODEL& r, int32_t s, double k, double inflow) {
    return std::min(s == 1 ? r.outflow_new : r.outflow_stage,
                    k * (s == 1 ? r.outflow_new : r.outflow_start) + inflow);
  };
  const auto kq = [&] {
    return k_of * chain.of().outflow_new + k_if * chain.inter().outflow_new +
           k_bf * chain.bf().outflow_new;
  };
  const double u0 = ss.U.x, l0 = rz.L.x;
  const double kq_of0 = k_of * chain.of().outflow_new, kq_if0 = k_if * chain.inter().outflow_new,
               kq_bf0 = k_bf * chain.bf().outflow_new;
  const double stored0 = u0 + l0 + kq();
  long double m_u = 0, m_l = 0, m_of = 0, m_if = 0, m_bf = 0;
  long double rain_in = 0, output = 0, transit = 0;
  double qif_given = 0.0;  // the interflow the surface storage's latest stage gave
  // The reservoirs' outflows the stages let out, and those the sum's series lets out.
  long double let_out = 0, series_out = 0;
  const auto outlet_rates = [&] {
    return chain.of().outflow_new + chain.inter().outflow_new + chain.bf().outflow_new;
  };
  const double first_rates = outlet_rates();
  double lowest_store = 0.0;  // the lowest store (and reservoir outflow) at a step's end
  const Array1<double>& w = chain.subbasin.rk_coefficients;
  for (int32_t n = 1; n <= hours; ++n) {
    chain.step(
        n, rain[n], pet_at(n),
        [&](int32_t s) {
          const long double weight = w(s);  // dt = 1 h
          const double p = *p_stage;
          const double q_of = stage_outflow(chain.of(), s, k_of, *qof);
          const double q_bf = stage_outflow(chain.bf(), s, k_bf, *recharge);
          m_u += weight * (p - *qinfil - *qof - *qif - ss.ea);
          m_l += weight * (*qinfil - rz.erz - rz.qg);
          m_of += weight * (*qof - q_of);
          m_bf += weight * (*recharge - q_bf);
          rain_in += weight * p;
          output += weight * (ss.ea + rz.erz + (1.0 - c_area) * rz.qg + q_of + q_bf);
          let_out += weight * (q_of + q_bf);
          qif_given = *qif;
        },
        [&](int32_t s) {
          const long double weight = w(s);
          const double q_if = stage_outflow(chain.inter(), s, k_if, *qif);
          m_if += weight * (*qif - q_if);
          output += weight * q_if;
          let_out += weight * q_if;
          transit += weight * (*qif - qif_given);
        });
    series_out += *total;
    lowest_store = std::min({lowest_store, ss.U.x, rz.L.x, chain.of().outflow_new,
                             chain.inter().outflow_new, chain.bf().outflow_new});
  }
  EXPECT_GE(lowest_store, 0.0);
  const double tolerance = 1e-12 * static_cast<double>(rain_in);
  EXPECT_GT(rain_in, 10000.0L);
  EXPECT_NEAR(ss.U.x - u0, static_cast<double>(m_u), tolerance);
  EXPECT_NEAR(rz.L.x - l0, static_cast<double>(m_l), tolerance);
  EXPECT_NEAR(k_of * chain.of().outflow_new - kq_of0, static_cast<double>(m_of), tolerance);
  EXPECT_NEAR(k_if * chain.inter().outflow_new - kq_if0, static_cast<double>(m_if), tolerance);
  EXPECT_NEAR(k_bf * chain.bf().outflow_new - kq_bf0, static_cast<double>(m_bf), tolerance);
  const double stored = ss.U.x + rz.L.x + kq() - stored0;
  EXPECT_NEAR(stored, static_cast<double>(rain_in - output + transit), tolerance);
  bool equal = true;
  for (int64_t s = 2; s <= w.size(); ++s) equal = equal && w(s) == w(1);
  if (equal) {
    EXPECT_NEAR(static_cast<double>(transit), *qif / static_cast<double>(w.size()), tolerance);
  }
  // The sum lets out what the reservoirs' stages did, the first stage's share one step later.
  EXPECT_NEAR(static_cast<double>(series_out),
              static_cast<double>(let_out) + w(1) * (outlet_rates() - first_rates), tolerance);
  // At the chosen rates no guard acts; at the modules' own the reservoirs' guards may, and
  // say so.
  if (!defaults) {
    EXPECT_EQ(console.text().find("WARNING"), std::string::npos) << console.text().substr(0, 300);
  }
}

TEST(SacSmaNamMassBalance, NamStoresAndChainKeepTheirWaterOverFiveHourlyYears) {
  VariantScope variant(LibraryVariant::nolt_hydrology);
  for (const auto& weights :
       {std::initializer_list<double>{0.5, 0.5}, std::initializer_list<double>{1.0}}) {
    SCOPED_TRACE(std::to_string(weights.size()) + " stages");
    check_balance(weights);
  }
}

// The same balances with the surface storage's and root zone's own capacities and rates.
TEST(StoreBalance, NamDefaultRatesKeepEveryStoreBalanced) {
  VariantScope variant(LibraryVariant::nolt_hydrology);
  for (const auto& weights :
       {std::initializer_list<double>{0.5, 0.5}, std::initializer_list<double>{0.2, 0.3, 0.5}}) {
    SCOPED_TRACE(std::to_string(weights.size()) + " stages");
    check_balance(weights, true);
  }
}

// A storm of 1000 mm in one hour lifts the surface storage far above its capacity (its spill
// leaves over the stages and steps after); every store and the chain still keep their water,
// under one to four stages.
TEST(StoreBalance, NamStoresKeepTheirWaterThroughAStormFarAboveTheirCapacity) {
  VariantScope variant(LibraryVariant::nolt_hydrology);
  for (const auto& weights :
       {std::initializer_list<double>{1.0}, std::initializer_list<double>{0.5, 0.5},
        std::initializer_list<double>{0.2, 0.3, 0.5},
        std::initializer_list<double>{0.25, 0.25, 0.25, 0.25}}) {
    SCOPED_TRACE(std::to_string(weights.size()) + " stages");
    check_balance(weights, true, 1000.0);
  }
}

TEST(SacSmaNamMassBalance, NamGroundwaterDrainsAsTheTwoStageClosedForm) {
  VariantScope variant(LibraryVariant::nolt_hydrology);
  ConsoleCapture console;
  for (double hk : {0.01, 0.1, 0.3, 0.6, 0.9}) {
    SCOPED_TRACE(hk);
    NAM_GROUNDWATER_PRODUCTION_MODEL gw;
    gw.rk_stage_count = 0;
    gw.rk_coefficients = hbv_problem::weights_of({0.5, 0.5});
    place(
        gw, "cf_GW", 3600.0, 3600 * 60,
        "Parameters :\nck_bf\t" + std::to_string(1.0 / hk) + "\nInitial conditions :\nQ_bf\t0.3\n");
    gw.initialise_model();
    gw.prepare_simulation_start();
    const double h = 1.0 / gw.ck_bf;
    const double x0 = gw.GWL.x;
    const double recharge = 0.0;
    gw.recharge_link = &recharge;
    for (int32_t n = 1; n <= 40; ++n) {
      gw.current_step = n;
      for (int32_t s = 1; s <= 2; ++s) {
        gw.rk_stage = s;
        gw.compute_one_time_step();
        gw.rk_stage = -s;
        gw.compute_one_time_step();
      }
      const double expected = x0 * (1.0 - h / 2.0) * std::pow(1.0 - h + h * h / 2.0, n - 1);
      ASSERT_NEAR(gw.GWL.x, expected, 1e-13 * expected) << n;
    }
  }
}

}  // namespace
}  // namespace nolt
