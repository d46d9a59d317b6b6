// The water of whole sub-basins under every stage count their scheme may have: what the rain
// brings equals what the outflow takes and the stores keep, to round-off (1e-12 of the rain),
// with one to four stages, on a storm and on the small basin's own rain, each followed by 6000
// dry hours. The stores stage by stage let out no more than they hold, and the outflow of a
// step is the water the stages let out, so no stage count makes or takes water that one stage
// does not (before, two stages of the default HBV made 15 % of the storm's rain). The lone
// reservoir of type 1 steps on its own two-stage scheme; under the bursts its second stage,
// negative after each burst at its default k = dt = 1 h, was cut to 0 and made 44 % more
// water than the rain.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "hydrology/models/production/gr4_production.hpp"
#include "hydrology/models/subbasin/hydro_model.hpp"
#include "hydrology/models/transfer/gr4_routing.hpp"
#include "hydrology/models/transfer/reservoir_transfer.hpp"
#include "hydrology/models/transfer/uh_transfer.hpp"
#include "hydrology_models/factory/subbasin_module_factory.hpp"
#include "hydrology_models/hbv/hbv_soil.hpp"
#include "hydrology_models/hbv/hbv_uz.hpp"
#include "hydrology_models/nam/nam_root_zone.hpp"
#include "hydrology_models/nam/nam_surface_storage.hpp"
#include "hydrology_models/sac_sma/sac_sma_assessment.hpp"
#include "hydrology_models/sac_sma/sac_sma_lz.hpp"
#include "hydrology_models/sac_sma/sac_sma_uz.hpp"
#include "hydrology_models/stages/module_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using module_test::VariantScope;

// The rain (mm/h) of the small basin's first gauge: its hourly record of January 2023.
std::vector<double> small_basin_rain() {
  std::ifstream in(NOLT_SMALL_BASIN_RAIN);
  std::string line;
  int32_t records = 0, gauges = 0;
  in >> records >> gauges;
  std::getline(in, line);
  std::getline(in, line);  // the gauges' codes
  std::vector<double> rain;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string date;
    int32_t hour = 0;
    double first = 0.0;
    if (fields >> date >> hour >> first) rain.push_back(first);
  }
  EXPECT_EQ(static_cast<int32_t>(rain.size()), records);
  return rain;
}

// 0.5 mm/h for 744 h.
std::vector<double> storm() { return std::vector<double>(744, 0.5); }

// 2000 h of bursts that fill the upper stores: 25 mm/h one hour in seven, else 1.5 mm/h one
// hour in five.
std::vector<double> bursts() {
  std::vector<double> rain(2000);
  for (int32_t k = 1; k <= 2000; ++k) rain[k - 1] = k % 7 == 0 ? 25.0 : k % 5 == 0 ? 1.5 : 0.0;
  return rain;
}

// The water a sub-basin keeps (mm): its production stores, its reservoirs and what its unit
// hydrographs have taken in and not yet let out.
struct KEPT {
  std::function<double()> stores;
  // The rates the last flux pass leaves to a next step's first stage (mm/h): the outlet has
  // counted them, with the first weight, and the stores still hold their water.
  std::function<double()> pending;
  std::function<void()> after_step;  // the unit hydrographs' and exchanges' water of a step
  double routed = 0.0;               // taken in by the unit hydrographs less let out (mm)
  double exchanged = 0.0;            // water the GR4 exchange brought (mm, negative: lost)
};

// The storage of a reservoir at outflow q: k q under the linear law, and dt q / (1 - exp(-dt /
// k)) on a step dt longer than k, whose exact solution moves the outflow by that part of
// I - Q0 while the step lets out Q0; under the NAM law, whose recession quickens from 0.4 on as
// (q / 0.4)^(2/5), 0.4 k (q / 0.4)^(3/5) above it.
double reservoir_storage(const RESERVOIR_TRANSFER_MODEL& r) {
  const double k = r.recession_constant;
  if (r.time_step > k && r.outflow_law != compute_nam_reservoir_outflow) {
    return r.time_step / -std::expm1(-r.time_step / k) * r.outflow_new;
  }
  if (r.outflow_law == compute_nam_reservoir_outflow && r.outflow_new > 0.4) {
    return 0.4 * k * std::pow(r.outflow_new / 0.4, 0.6);
  }
  return k * r.outflow_new;
}

KEPT watch(HYDRO_MODEL& s, double dt) {
  KEPT kept;
  switch (s.model_code) {
    case 9: {
      auto& soil = static_cast<HBV_SOIL_PRODUCTION_MODEL&>(s.module_at(1, 1));
      auto& uz = static_cast<HBV_UZ_PRODUCTION_MODEL&>(s.module_at(1, 2));
      auto& bf = static_cast<RESERVOIR_TRANSFER_MODEL&>(s.module_at(2, 1));
      kept.stores = [&soil, &uz, &bf] { return soil.u.x + uz.su.x + reservoir_storage(bf); };
      kept.pending = [&uz, &bf] { return uz.qr + uz.qif + bf.outflow_new; };
      kept.after_step = [] {};
      break;
    }
    case 10: {
      auto& uz = static_cast<SAC_SMA_UZ_PRODUCTION_MODEL&>(s.module_at(1, 1));
      auto& lz = static_cast<SAC_SMA_LZ_PRODUCTION_MODEL&>(s.module_at(1, 2));
      auto& out = static_cast<SAC_SMA_ASSESSMENT_MODEL&>(s.module_at(3, 1));
      kept.stores = [&uz, &lz] {
        return uz.C_tw.x + uz.C_fw.x + uz.C_adimp.x + lz.C_tw.x + lz.C_fp.x + lz.C_fs.x;
      };
      kept.pending = [&uz, &lz] { return uz.qif + uz.qsr + uz.qdr + lz.qbf; };
      // The deep recharge leaves the basin below its outlet.
      kept.after_step = [&kept, &out, dt] { kept.exchanged -= dt * out.Qsubbf; };
      break;
    }
    case 1: {  // the lone reservoir on its own scheme: the dry hours drain it
      auto& r = static_cast<RESERVOIR_TRANSFER_MODEL&>(s.module_at(2, 1));
      kept.stores = [&r] { return reservoir_storage(r); };
      kept.pending = [] { return 0.0; };
      kept.after_step = [] {};
      break;
    }
    case 12: {  // the surface runoff through a reservoir
      auto& uz = static_cast<SAC_SMA_UZ_PRODUCTION_MODEL&>(s.module_at(1, 1));
      auto& lz = static_cast<SAC_SMA_LZ_PRODUCTION_MODEL&>(s.module_at(1, 2));
      auto& of = static_cast<RESERVOIR_TRANSFER_MODEL&>(s.module_at(2, 1));
      auto& out = static_cast<SAC_SMA_ASSESSMENT_MODEL&>(s.module_at(3, 1));
      kept.stores = [&uz, &lz, &of] {
        return uz.C_tw.x + uz.C_fw.x + uz.C_adimp.x + lz.C_tw.x + lz.C_fp.x + lz.C_fs.x +
               reservoir_storage(of);
      };
      kept.pending = [&uz, &lz, &of] { return uz.qif + of.outflow_new + uz.qdr + lz.qbf; };
      kept.after_step = [&kept, &out, dt] { kept.exchanged -= dt * out.Qsubbf; };
      break;
    }
    case 11: {
      auto& ss = static_cast<NAM_SURFACE_STORAGE_PRODUCTION_MODEL&>(s.module_at(1, 1));
      auto& rz = static_cast<NAM_RZ_PRODUCTION_MODEL&>(s.module_at(1, 2));
      auto& of = static_cast<RESERVOIR_TRANSFER_MODEL&>(s.module_at(2, 1));
      auto& interflow = static_cast<UH_TRANSFER_MODEL&>(s.module_at(2, 2));
      auto& bf = static_cast<RESERVOIR_TRANSFER_MODEL&>(s.module_at(2, 3));
      kept.stores = [&ss, &rz, &of, &bf, &kept] {
        return ss.U.x + rz.L.x + reservoir_storage(of) + reservoir_storage(bf) + kept.routed;
      };
      // The interflow hydrograph has taken in the surface storage's pending interflow.
      kept.pending = [&ss, &of, &bf] { return ss.qif + of.outflow_new + bf.outflow_new; };
      kept.after_step = [&kept, &interflow, dt] {
        kept.routed += dt * (interflow.inflow_end - interflow.outflow_new);
      };
      break;
    }
    default: {  // 6
      auto& production = static_cast<GR4_PRODUCTION_MODEL&>(s.module_at(1, 1));
      auto& uh1 = static_cast<UH_TRANSFER_MODEL&>(s.module_at(2, 1));
      auto& uh2 = static_cast<UH_TRANSFER_MODEL&>(s.module_at(2, 2));
      auto& routing = static_cast<GR4_ROUTING_TRANSFER_MODEL&>(s.module_at(2, 3));
      kept.stores = [&production, &routing, &kept] {
        return production.production_store_new + routing.routing_store_new + kept.routed;
      };
      kept.pending = [] { return 0.0; };  // no stages: each step lets out its own water
      kept.after_step = [&kept, &uh1, &uh2, &routing, dt] {
        kept.routed += dt * (uh1.inflow_end - uh1.outflow_new + uh2.inflow_end - uh2.outflow_new);
        kept.exchanged += routing.exchanged;
      };
      break;
    }
  }
  return kept;
}

struct BALANCE {
  double rain = 0.0, outflow = 0.0, kept = 0.0, exchanged = 0.0, pending = 0.0;
  double residual() const { return rain - outflow + pending - kept + exchanged; }
};

// A sub-basin of `type` with its default module files, hourly steps, a scheme of m equal
// weights, no evaporation, under `rain` then 6000 dry hours.
// `module_order`, when not 0, is the "RK order" of every module's own file.
BALANCE run_subbasin(int32_t type, int32_t m, const std::vector<double>& rain,
                     double dt = 3600.0, int32_t tail = 6000, int32_t module_order = 0) {
  std::filesystem::remove_all(test::temp_dir());
  std::filesystem::create_directories(test::temp_dir());
  if (module_order != 0) {
    const std::string scheme = " Calculation method :\nTemporal scheme\t1\nRK order\t" +
                               std::to_string(module_order) + "\n";
    for (const char* suffix : {"_soil", "_UZ", "_bf", "_LZ", "_of", "_SS", "_RZ", "_OF", "_BF"}) {
      test::write_file(test::temp_dir() / (std::string("simul") + suffix + ".param"), scheme);
    }
  }
  if (type == 11) {
    test::write_file(test::temp_dir() / "simul_IF.param", " NAM parameters :\nLagtime\t3\t\n");
  }
  if (type == 6) test::write_file(test::temp_dir() / "simul_GR4.param", " Probe :\nId\t1\t\n");
  const int32_t steps = static_cast<int32_t>(rain.size()) + tail;
  const double h = dt / 3600.0;
  HYDRO_MODEL s;
  module_test::lay_out_subbasin(s, type, steps, dt, m);
  for (int32_t k = 1; k <= steps; ++k) {
    s.lumped_rain(k) = k <= static_cast<int32_t>(rain.size()) ? rain[k - 1] : 0.0;
  }
  s.initialise_model();
  s.set_initial_conditions_subbasin();
  KEPT kept = watch(s, h);
  const double start = kept.stores();
  BALANCE b;
  for (int32_t k = 1; k <= steps; ++k) {
    s.time_index = k;
    s.current_time = (k - 1) * dt;
    s.iterate_one_step_subbasin();
    kept.after_step();
    b.rain += h * s.lumped_rain(k);
    b.outflow += h * *s.output_references(s.output_references.size());
  }
  b.kept = kept.stores() - start;
  b.exchanged = kept.exchanged;
  // Modules on their own schemes (no weights of the sub-basin) let the rates of their one flux
  // pass out at all their stages.
  b.pending = h * (s.rk_coefficients.size() >= 1 ? s.rk_coefficients(1) : 1.0) * kept.pending();
  return b;
}

TEST(SubbasinBalances, EveryStageCountCloses) {
  VariantScope variant(LibraryVariant::nolt_hydrology);
  install_subbasin_module_factory();
  struct MODEL {
    const char* name;
    int32_t type;
  };
  const MODEL models[] = {
      {"HBV", 9}, {"SAC-SMA", 10}, {"NAM", 11}, {"GR4", 6}, {"SAC-SMA with a reservoir", 12},
      {"linear reservoir", 1}};
  const std::vector<std::pair<const char*, std::vector<double>>> rains = {
      {"744 h storm", storm()}, {"small basin's rain", small_basin_rain()}, {"bursts", bursts()}};
  for (const MODEL& model : models) {
    for (const auto& [what, rain] : rains) {
      for (int32_t m = 1; m <= 4; ++m) {
        SCOPED_TRACE(std::string(model.name) + ", " + what + ", " + std::to_string(m) +
                     " stages");
        ConsoleCapture console;
        const BALANCE b = run_subbasin(model.type, m, rain);
        std::printf("%-8s %-20s m=%d rain %.4f out %.4f kept %.4f exch %.4f residual %.3e\n",
                    model.name, what, m, b.rain, b.outflow, b.kept, b.exchanged,
                    b.residual() / b.rain);
        EXPECT_GT(b.outflow, 0.02 * b.rain);
        // A reservoir stage cut to its water says so with the warning of a negative stage;
        // the cut water is accounted all the same.
        EXPECT_LE(std::fabs(b.residual()), 1e-12 * b.rain);
      }
    }
  }
  install_subbasin_module_factory();
}

// The same on steps of three hours and of a day, longer than the reservoirs' own constant of
// one hour (GR4 only on its daily form): the bursts followed by 3000 dry steps close to
// round-off under one to four stages, the reservoirs holding what their exact step counts.
TEST(SubbasinBalances, LongStepsCloseForEveryStageCount) {
  VariantScope variant(LibraryVariant::nolt_hydrology);
  install_subbasin_module_factory();
  const std::pair<const char*, int32_t> models[] = {
      {"HBV", 9}, {"SAC-SMA", 10}, {"NAM", 11}, {"GR4", 6}, {"SAC-SMA with a reservoir", 12}};
  for (const auto& [name, type] : models) {
    for (const double dt : {10800.0, 86400.0}) {
      if (type == 6 && dt != 86400.0) continue;
      for (int32_t m = 1; m <= 4; ++m) {
        SCOPED_TRACE(std::string(name) + ", dt " + std::to_string(dt) + " s, " +
                     std::to_string(m) + " stages");
        ConsoleCapture console;
        const BALANCE b = run_subbasin(type, m, bursts(), dt, 3000);
        EXPECT_GT(b.outflow, 0.5 * b.rain);
        EXPECT_LE(std::fabs(b.residual()), 1e-12 * b.rain)
            << "rain " << b.rain << " outflow " << b.outflow << " kept " << b.kept;
      }
    }
  }
  install_subbasin_module_factory();
}

// A sub-basin of "RK order" 0, the default of the main parameter file: it runs one stage a
// step and every module its own scheme (the reservoirs and the HBV, SAC-SMA and NAM stores
// alike), of two stages by default, or of the order of its own file. The rain is what the
// outflow takes and the stores keep, to round-off, as under the sub-basin's stages. Before,
// the stores' outflows to the outlet were counted with the weight of one of their own two
// stages, half of them (HBV let out 7 to 19 % less than the rain and its stores kept, SAC-SMA
// 30 to 49 %), and the NAM surface storage, which ran one of its two stages, kept half its
// water at every step (97 to 100 % of the rain lost).
// On daily steps under days of 600 mm each followed by a dry day, the modules' own second
// stage, which takes the dry day's rain with the rates of the wet day's flux pass, lies below 0
// and is kept as the predictor it is. A step that still ends below 0 has the HBV soil's
// outgoing rates limited to its water and the rain its stages brought, and the NAM surface
// storage cut at 0. Cut at every stage, the HBV soil made 48 % more water than the rain (orders
// 2 and 4), the NAM surface storage 0.17 %. After a storm of 300 mm in a day the soil, so
// limited, recharges the upper zone less than its outflows had counted on: cut at 0, the upper
// zone made water (2.3 % of the rain); its outflows are now scaled to its water and the outlet
// is given back what it had counted of them.
TEST(SubbasinBalances, ModulesOnTheirOwnSchemesClose) {
  VariantScope variant(LibraryVariant::nolt_hydrology);
  install_subbasin_module_factory();
  const std::pair<const char*, int32_t> models[] = {
      {"HBV", 9}, {"SAC-SMA", 10}, {"NAM", 11}, {"SAC-SMA with a reservoir", 12}};
  // 25 mm/h for a day, one day in six, and 1 mm/h one day in four, over 300 days.
  std::vector<double> daily_bursts(300);
  for (int32_t k = 1; k <= 300; ++k) {
    daily_bursts[k - 1] = k % 6 == 0 ? 25.0 : k % 4 == 0 ? 1.0 : 0.0;
  }
  struct RAIN {
    const char* what;
    std::vector<double> rain;
    double dt;
    int32_t tail;  // dry steps after the rain
  };
  // Storms of 300 mm in a day, one day in 37, each followed by a dry day.
  std::vector<double> daily_storms(2000);
  for (int32_t k = 1; k <= 2000; ++k) {
    daily_storms[k - 1] = k % 37 == 0 ? 12.5 : k % 5 == 0 ? 1.0 : 0.0;
  }
  const RAIN rains[] = {{"744 h storm", storm(), 3600.0, 6000},
                        {"bursts", bursts(), 3600.0, 6000},
                        {"daily bursts", daily_bursts, 86400.0, 1000},
                        {"daily storms", daily_storms, 86400.0, 1000}};
  for (const auto& [name, type] : models) {
    for (const RAIN& r : rains) {
      for (const int32_t module_order : {0, 1, 4}) {  // 0: the modules' default of 2
        SCOPED_TRACE(std::string(name) + ", " + r.what + ", module order " +
                     std::to_string(module_order));
        ConsoleCapture console;
        const BALANCE b = run_subbasin(type, 0, r.rain, r.dt, r.tail, module_order);
        EXPECT_GT(b.outflow, 0.3 * b.rain);
        EXPECT_LE(std::fabs(b.residual()), 1e-12 * b.rain)
            << "rain " << b.rain << " outflow " << b.outflow << " kept " << b.kept;
      }
    }
  }
  install_subbasin_module_factory();
}

// The actual evaporation (mm/h) that a sub-basin's last flux pass leaves to the stages of its
// next step.
std::function<double()> evaporation_of(HYDRO_MODEL& s) {
  switch (s.model_code) {
    case 9: {
      auto& soil = static_cast<HBV_SOIL_PRODUCTION_MODEL&>(s.module_at(1, 1));
      return [&soil] { return soil.etr; };
    }
    case 10: {
      auto& uz = static_cast<SAC_SMA_UZ_PRODUCTION_MODEL&>(s.module_at(1, 1));
      auto& lz = static_cast<SAC_SMA_LZ_PRODUCTION_MODEL&>(s.module_at(1, 2));
      return [&uz, &lz] { return uz.e1 + uz.e2 + uz.e5 + lz.e3; };
    }
    default: {  // 11
      auto& ss = static_cast<NAM_SURFACE_STORAGE_PRODUCTION_MODEL&>(s.module_at(1, 1));
      auto& rz = static_cast<NAM_RZ_PRODUCTION_MODEL&>(s.module_at(1, 2));
      return [&ss, &rz] { return ss.ea + rz.erz; };
    }
  }
}

// The riparian evaporation (mm/h) of a SAC-SMA outlet in the step just made: its total
// evaporation less that of the zones over their areas; 0 for the other types.
std::function<double()> riparian_evaporation_of(HYDRO_MODEL& s) {
  if (s.model_code != 10) return [] { return 0.0; };
  auto& out = static_cast<SAC_SMA_ASSESSMENT_MODEL&>(s.module_at(3, 1));
  return [&out] {
    const double s_ad = *out.adimp_fraction_link, s_imp = *out.impervious_fraction_link;
    return out.total_evaporation -
           (*out.uz_evaporation_link + *out.lz_evaporation_link) * (1.0 - s_ad - s_imp) -
           *out.adimp_evaporation_link * s_ad;
  };
}

// Ten thousand hourly steps of one stage under showers and a daily evaporation cycle, the last
// 2000 dry: the rain less the outflow and the evaporation is what the stores, the reservoirs
// and the unit hydrographs keep, to 1e-12 of the rain, whole sub-basin. With one stage the
// rates a flux pass leaves move the stores in the next step: the evaporation is counted there.
// The same with "RK order" 0, each module on its own two stages under that one flux pass.
TEST(SubbasinBalances, OneStageClosesUnderEvaporationOverTenThousandSteps) {
  VariantScope variant(LibraryVariant::nolt_hydrology);
  install_subbasin_module_factory();
  // The riparian evaporation of the SAC-SMA outlet, Riva times what the zones leave of the
  // potential evaporation, is taken from the channel flows of the same step.
  const std::pair<const char*, int32_t> models[] = {
      {"HBV", 9}, {"SAC-SMA", 10}, {"NAM", 11}, {"SAC-SMA with riparian evaporation", -10}};
  constexpr int32_t steps = 10000, wet = 8000;
  const double dt = 3600.0;
  for (const auto& [name, model] : models) {
    const int32_t type = std::abs(model);
    for (const int32_t order : {1, 0}) {
      SCOPED_TRACE(std::string(name) + (order == 0 ? ", RK order 0" : ""));
      std::filesystem::remove_all(test::temp_dir());
      std::filesystem::create_directories(test::temp_dir());
      if (type == 11) {
        test::write_file(test::temp_dir() / "simul_IF.param", " NAM parameters :\nLagtime\t3\t\n");
      }
      if (model < 0) {
        test::write_file(test::temp_dir() / "simul_out.param", " Parameters :\nRiva\t0.3\n");
      }
      ConsoleCapture console;
      HYDRO_MODEL s;
      module_test::lay_out_subbasin(s, type, steps, dt, order);
      for (int32_t k = 1; k <= steps; ++k) {
        s.lumped_rain(k) = k > wet ? 0.0 : k % 7 == 0 ? 25.0 : k % 5 == 0 ? 1.5 : 0.0;
        s.lumped_evaporation(k) = 0.2 * (1.0 + std::sin(6.283185307179586 * k / 24.0));
      }
      s.initialise_model();
      s.set_initial_conditions_subbasin();
      KEPT kept = watch(s, 1.0);
      const std::function<double()> evaporation = evaporation_of(s);
      const std::function<double()> riparian = riparian_evaporation_of(s);
      const double start = kept.stores();
      double rain = 0.0, outflow = 0.0, evaporated = 0.0, left = 0.0, channel = 0.0;
      for (int32_t k = 1; k <= steps; ++k) {
        s.time_index = k;
        s.current_time = (k - 1) * dt;
        s.iterate_one_step_subbasin();
        kept.after_step();
        rain += s.lumped_rain(k);
        outflow += *s.output_references(s.output_references.size());
        evaporated += left;
        left = evaporation();
        channel += riparian();
      }
      if (model < 0) {
        EXPECT_GT(channel, 0.001 * rain);  // measured: 58 mm
      }
      const double residual = rain - outflow - evaporated - channel + kept.pending() -
                              (kept.stores() - start) + kept.exchanged;
      // Measured: 1740 to 1830 mm evaporated of 30600 mm of rain, 2000 mm asked.
      EXPECT_GT(evaporated, 0.05 * rain);
      EXPECT_GT(outflow, 0.1 * rain);
      EXPECT_LE(std::fabs(residual), 1e-12 * rain)
          << "rain " << rain << " outflow " << outflow << " evaporated " << evaporated;
    }
  }
  install_subbasin_module_factory();
}

// A SAC-SMA sub-basin with an additional impervious area (S_adimp 0.2 and 0.5, S_impv 0 and
// 0.1), hourly and daily, under one and two stages of its scheme and with the modules on their
// own two stages, over ten thousand steps of showers and storms under a daily evaporation
// cycle, the last 2000 dry: the rain is what the outlet, the evaporation and the deep recharge
// took and the stores of the three areas keep, each over its share of the sub-basin, to
// round-off. Before, the area's store took the tension water's overflow, which the free water
// takes as well, and not the rain on the area: the sub-basin let out 1.5 to 25 % more water
// than the rain. On the modules' own stages its second stage, which takes the next step's
// rain, fell below 0 after a storm day and was cut (1.2 % of the rain).
TEST(SubbasinBalances, AdditionalImperviousAreaClosesTheSacSmaBalance) {
  VariantScope variant(LibraryVariant::nolt_hydrology);
  install_subbasin_module_factory();
  constexpr int32_t steps = 10000, wet = 8000;
  const std::pair<double, double> areas[] = {{0.2, 0.0}, {0.5, 0.1}};
  for (const auto& [adimp, impervious] : areas) {
    for (const double dt : {3600.0, 86400.0}) {
      for (const int32_t m : {0, 1, 2}) {  // 0: the modules' own two stages
        SCOPED_TRACE("S_adimp " + std::to_string(adimp) + ", S_impv " + std::to_string(impervious) +
                     ", dt " + std::to_string(dt) + " s, " + std::to_string(m) + " stages");
        std::filesystem::remove_all(test::temp_dir());
        std::filesystem::create_directories(test::temp_dir());
        test::write_file(test::temp_dir() / "simul_UZ.param",
                         " Parameters :\nS_adimp\t" + std::to_string(adimp) + "\nS_impv\t" +
                             std::to_string(impervious) + "\n");
        ConsoleCapture console;
        const double h = dt / 3600.0;
        HYDRO_MODEL s;
        module_test::lay_out_subbasin(s, 10, steps, dt, m);
        for (int32_t k = 1; k <= steps; ++k) {
          s.lumped_rain(k) = k > wet       ? 0.0
                             : k % 37 == 0 ? 100.0 / h
                             : k % 7 == 0  ? 25.0
                             : k % 5 == 0  ? 1.5
                                           : 0.0;
          s.lumped_evaporation(k) =
              k > wet ? 0.0 : 0.2 * (1.0 + std::sin(6.283185307179586 * k / 24.0));
        }
        s.initialise_model();
        s.set_initial_conditions_subbasin();
        const auto& uz = static_cast<const SAC_SMA_UZ_PRODUCTION_MODEL&>(s.module_at(1, 1));
        const auto& lz = static_cast<const SAC_SMA_LZ_PRODUCTION_MODEL&>(s.module_at(1, 2));
        const auto& out = static_cast<const SAC_SMA_ASSESSMENT_MODEL&>(s.module_at(3, 1));
        const double pervious = 1.0 - adimp - impervious;
        const auto stores = [&] {
          return pervious * (uz.C_tw.x + uz.C_fw.x + lz.C_tw.x + lz.C_fp.x + lz.C_fs.x) +
                 adimp * uz.C_adimp.x;
        };
        const double start = stores();
        double rain = 0.0, outflow = 0.0, evaporated = 0.0, deep = 0.0;
        for (int32_t k = 1; k <= steps; ++k) {
          s.time_index = k;
          s.current_time = (k - 1) * dt;
          s.iterate_one_step_subbasin();
          rain += h * s.lumped_rain(k);
          outflow += h * *s.output_references(s.output_references.size());
          evaporated += h * out.total_evaporation;
          deep += h * out.Qsubbf;
        }
        // The runoff of the last flux pass, which the outlet counted with the first weight
        // and the stores still hold; the dry end leaves no rain or evaporation there.
        const double first_weight = s.rk_coefficients.size() >= 1 ? s.rk_coefficients(1) : 1.0;
        const double pending =
            h * first_weight * (pervious * (uz.qif + uz.qsr + lz.qbf) + adimp * uz.qdr);
        const double residual = rain - outflow - evaporated - deep + pending - (stores() - start);
        EXPECT_GT(outflow, 0.5 * rain);
        EXPECT_GT(evaporated, 0.01 * rain);
        EXPECT_LE(std::fabs(residual), 1e-12 * rain)
            << "rain " << rain << " outflow " << outflow << " evaporated " << evaporated;
      }
    }
  }
  install_subbasin_module_factory();
}

// The share of a step's old and new inputs that its stages take, by the weights of the scheme
// that moves the stores: the first stage the old input, the last the new, those between the
// mean; one stage the old input alone.
double new_input_share(const Array1<double>& w) {
  const int64_t m = w.size();
  if (m <= 1) return 0.0;
  double share = w(m);
  for (int64_t j = 2; j < m; ++j) share += 0.5 * w(j);
  return share;
}

// Step by step over 10^4 steps and more, hourly, quarter-hourly and daily, under every stage
// count of the sub-basin's scheme and with the modules on their own schemes: the rain the
// stages took less the outflow, the deep recharge and the change of the stores leaves the
// evaporation of the step, which lies between 0 and the potential evaporation the stages were
// given. Showers and storms alternate with long droughts under an evaporation far above what
// the stores hold, so that the limitation of the outgoing rates works in most dry steps.
// Before, the NAM root zone was left the step's end rate less the surface's evaporation at a
// stage's mean rate (three or four stages: up to 0.25 mm a day above the potential), and the
// NAM surface storage on its own stages, cut at 0 after a storm with its rates left whole,
// made up to 1.5 mm of water in a step.
TEST(SubbasinBalances, EveryStepLeavesAnEvaporationBetweenZeroAndThePotential) {
  VariantScope variant(LibraryVariant::nolt_hydrology);
  install_subbasin_module_factory();
  struct MODEL {
    const char* what;
    int32_t type;
    std::vector<std::pair<std::string, std::string>> files;
  };
  const std::string nam_if = " NAM parameters :\nLagtime\t3\t\n";
  const std::vector<MODEL> models = {
      {"HBV defaults", 9, {}},
      {"HBV-96 capillary rise, small soil",
       9,
       {{"_soil",
         " Parameters :\nFc\t20\nBeta\t6\nCFLUX\t2\n Model characteristics :\nHBV version\t1\n"
         "With Capillary\t1\n Initial conditions :\nU/FC\t0.5\n"},
        {"_UZ", " Model characteristics :\nHBV version\t1\n Parameters :\nAlpha\t1.5\n"}}},
      {"NAM defaults", 11, {{"_IF", nam_if}}},
      {"NAM small stores",
       11,
       {{"_SS", " Parameters :\nUmax\t2\nTOF\t0.2\nTIF\t0.1\nc_qof\t0.9\nc_kif\t20\n"},
        {"_RZ", " Parameters :\nL_max\t30\nTG\t0.3\nC_area\t1\n"},
        {"_IF", nam_if}}},
      {"SAC-SMA defaults", 10, {}},
      {"SAC-SMA small stores",
       10,
       {{"_UZ", " Parameters :\nM_UZ_TW\t10\nM_UZ_FW\t5\nK_if\t0.5\nZ_perc\t250\nR_exp\t3\n"},
        {"_LZ",
         " Parameters :\nM_LZ_TW\t20\nM_LZ_FP\t10\nM_LZ_FS\t5\nK_fp\t0.5\nK_fs\t0.9\n"
         "R_serv\t0.5\nPfree\t0.5\n"}}},
      {"SAC-SMA with a reservoir", 12, {}},
  };
  struct RUN {
    double dt;  // seconds
    int32_t steps;
  };
  const RUN runs[] = {{3600.0, 20000}, {900.0, 20000}, {86400.0, 10000}};
  for (const MODEL& model : models) {
    for (const RUN& r : runs) {
      for (const int32_t m : {0, 1, 2, 3, 4}) {  // 0: the modules' own schemes
        // On their own schemes the reservoirs count a step's outflow as their scheme lets it
        // out only on a step of their constant (1 h): on others their water moves between the
        // step's outflow and their store from one step to the next, which only the whole run
        // balances. The SAC-SMA sub-basin without a reservoir is checked on every step.
        if (m == 0 && r.dt != 3600.0 && model.type != 10) continue;
        SCOPED_TRACE(
            std::string(model.what) + ", dt " + std::to_string(r.dt) + " s, " +
            (m == 0 ? std::string("modules' own schemes") : std::to_string(m) + " stages"));
        std::filesystem::remove_all(test::temp_dir());
        std::filesystem::create_directories(test::temp_dir());
        for (const auto& [suffix, text] : model.files) {
          test::write_file(test::temp_dir() / ("simul" + suffix + ".param"), text);
        }
        ConsoleCapture console;
        HYDRO_MODEL s;
        module_test::lay_out_subbasin(s, model.type, r.steps, r.dt, m);
        // Unequal weights: three stages of the sub-basin file's own choosing, four of the
        // reader's defaults.
        if (m == 3) s.rk_coefficients = module_test::weights_of({0.2, 0.3, 0.5});
        if (m == 4) {
          s.rk_coefficients = module_test::weights_of({1.0 / 6, 1.0 / 3, 1.0 / 3, 1.0 / 6});
        }
        const double h = r.dt / 3600.0;
        // Rain in mm/h over a period of 400 steps: 300 of showers and storms, 100 dry.
        for (int32_t k = 1; k <= r.steps; ++k) {
          const int32_t phase = k % 400;
          uint64_t z = 0x9E3779B97F4A7C15ULL * static_cast<uint64_t>(k + 17);
          z = (z ^ (z >> 31)) * 0xBF58476D1CE4E5B9ULL;
          z ^= z >> 29;
          const double u = static_cast<double>(z >> 40) / 16777216.0;
          s.lumped_rain(k) = phase >= 300 ? 0.0 : u < 0.1 ? 40.0 * u : u > 0.995 ? 300.0 / h : 0.0;
          s.lumped_evaporation(k) = phase >= 300 ? 5.0 : 0.3 * (1.0 + std::sin(0.2618 * k));
        }
        s.initialise_model();
        s.set_initial_conditions_subbasin();
        KEPT kept = watch(s, h);
        // The weights of the scheme that moves the stores, and the share of the last flux
        // pass's outflow that the outlet has already counted.
        const Array1<double> weights =
            m == 0 ? s.module_at(1, 1).rk_coefficients : s.rk_coefficients;
        const double counted = m == 0 ? 1.0 : s.rk_coefficients(1);
        const double share = new_input_share(weights);
        // On their own schemes the reservoirs let out over a step what the outlet counts in it.
        std::function<double()> ahead = kept.pending;
        if (m == 0 && model.type == 9) {
          auto& uz = static_cast<HBV_UZ_PRODUCTION_MODEL&>(s.module_at(1, 2));
          ahead = [&uz] { return uz.qr + uz.qif; };
        } else if (m == 0 && model.type == 11) {
          auto& ss = static_cast<NAM_SURFACE_STORAGE_PRODUCTION_MODEL&>(s.module_at(1, 1));
          ahead = [&ss] { return ss.qif; };
        } else if (m == 0 && model.type == 12) {
          auto& uz = static_cast<SAC_SMA_UZ_PRODUCTION_MODEL&>(s.module_at(1, 1));
          auto& lz = static_cast<SAC_SMA_LZ_PRODUCTION_MODEL&>(s.module_at(1, 2));
          ahead = [&uz, &lz] { return uz.qif + uz.qdr + lz.qbf; };
        }
        double stored = kept.stores(), pending = 0.0, exchanged = 0.0, evaporated = 0.0;
        int32_t failures = 0;
        for (int32_t k = 1; k <= r.steps && failures < 4; ++k) {
          s.time_index = k;
          s.current_time = (k - 1) * r.dt;
          s.iterate_one_step_subbasin();
          kept.after_step();
          const auto taken = [&](const Array1<double>& series) {
            const double old = k > 1 ? series(k - 1) : 0.0;
            return h * ((1.0 - share) * old + share * series(k));
          };
          const double outflow = h * *s.output_references(s.output_references.size());
          const double now_pending = counted * h * ahead();
          const double now_stored = kept.stores();
          // What left the stores this step: the outlet's water less its share counted ahead.
          const double left = outflow - (now_pending - pending);
          const double evaporation =
              taken(s.lumped_rain) - left - (now_stored - stored) + (kept.exchanged - exchanged);
          // Own schemes evaporate at the rate of the step before's flux pass, reckoned with its
          // potential rate.
          const double potential = m == 0 ? (k > 1 ? h * s.lumped_evaporation(k - 1) : 0.0)
                                          : taken(s.lumped_evaporation);
          const double tolerance = 1e-12 * std::max({1.0, now_stored, taken(s.lumped_rain)});
          evaporated += evaporation;
          if (!(evaporation >= -tolerance && evaporation <= potential + tolerance)) {
            ADD_FAILURE() << "step " << k << ": evaporation " << evaporation << " of " << potential
                          << " (rain " << taken(s.lumped_rain) << ", left " << left << ", stores "
                          << stored << " -> " << now_stored << ")";
            ++failures;
          }
          stored = now_stored;
          pending = now_pending;
          exchanged = kept.exchanged;
        }
        EXPECT_GT(evaporated, 0.0);
      }
    }
  }
  install_subbasin_module_factory();
}

// The HBV upper zone of the defaults on its own stages, daily, hourly and quarter-hourly,
// under storms of 300 mm in a step each followed by dry steps and no evaporation, over ten
// thousand steps: the near-surface flow and interflow that the outlet counted at a step's flux
// pass are what the store lets out in the next step, step by step. After a storm the soil,
// limited to its own water, recharges the upper zone less than its flux pass said, and the
// store, short of water, lets out less than its rates. The percolation, which the baseflow
// reservoir takes only in that step, gives up its water first. Scaled with the two flows, the
// outlet had counted up to 21.7 mm a day that the store did not let out then, taken back from
// the flows of the next storm 37 days later, and never when a run ended within those days
// (15 mm).
TEST(SubbasinBalances, UpperZoneLetsOutWhatTheOutletCountedInTheNextStep) {
  VariantScope variant(LibraryVariant::nolt_hydrology);
  install_subbasin_module_factory();
  constexpr int32_t steps = 10000;
  for (const int32_t module_order : {0, 4}) {  // 0: the modules' default of 2
    for (const double dt_seconds : {86400.0, 3600.0, 900.0}) {
      SCOPED_TRACE("module order " + std::to_string(module_order) + ", dt " +
                   std::to_string(dt_seconds) + " s");
      std::filesystem::remove_all(test::temp_dir());
      std::filesystem::create_directories(test::temp_dir());
      if (module_order != 0) {
        const std::string scheme = " Calculation method :\nTemporal scheme\t1\nRK order\t" +
                                   std::to_string(module_order) + "\n";
        for (const char* suffix : {"_soil", "_UZ", "_bf"}) {
          test::write_file(test::temp_dir() / (std::string("simul") + suffix + ".param"), scheme);
        }
      }
      ConsoleCapture console;
      const double h = dt_seconds / 3600.0;
      HYDRO_MODEL s;
      module_test::lay_out_subbasin(s, 9, steps, dt_seconds, 0);
      for (int32_t k = 1; k <= steps; ++k) {
        s.lumped_rain(k) = k % 37 == 0 ? 300.0 / h : k % 5 == 0 ? 24.0 / h : 0.0;
      }
      s.initialise_model();
      s.set_initial_conditions_subbasin();
      auto& soil = static_cast<HBV_SOIL_PRODUCTION_MODEL&>(s.module_at(1, 1));
      auto& uz = static_cast<HBV_UZ_PRODUCTION_MODEL&>(s.module_at(1, 2));
      auto& bf = static_cast<RESERVOIR_TRANSFER_MODEL&>(s.module_at(2, 1));
      const double* near_surface = uz.get_step_outflow_pointer(8);
      const double* interflow = uz.get_step_outflow_pointer(7);
      const double share = new_input_share(soil.rk_coefficients);
      double stored = soil.u.x + uz.su.x, counted = 0.0;
      int32_t failures = 0;
      for (int32_t k = 1; k <= steps && failures < 4; ++k) {
        s.time_index = k;
        s.current_time = (k - 1) * dt_seconds;
        s.iterate_one_step_subbasin();
        const double rain = h * ((1.0 - share) * (k > 1 ? s.lumped_rain(k - 1) : 0.0) +
                                 share * s.lumped_rain(k));
        const double now_stored = soil.u.x + uz.su.x;
        // What the two stores let out this step other than to the baseflow reservoir.
        const double let_out = rain - h * bf.inflow_end - (now_stored - stored);
        if (!(std::fabs(let_out - counted) <= 1e-12 * std::max({1.0, rain, now_stored})) ||
            !(uz.su.x >= 0.0)) {
          ADD_FAILURE() << "step " << k << ": let out " << let_out << ", counted " << counted
                        << " (rain " << rain << ", Su " << uz.su.x << ")";
          ++failures;
        }
        stored = now_stored;
        counted = h * (*near_surface + *interflow);
      }
    }
  }
  install_subbasin_module_factory();
}

// The same where the upper zone's outflow is mostly interflow (HBV-96, or HBV-0 with little
// percolation), on the modules' own stages, daily and hourly, over 10^4 steps of storms of
// 300 mm and showers, the last storm nine steps before the end: each step lets out what the
// outlet counted at the flux pass before it, and over the run the rain is what the outflow
// takes and the stores keep, to round-off. After a storm followed by a dry step the soil,
// limited to its water and the share of the storm that step brings, passed on less than its
// flux pass said, and the percolation could not cover the shortfall: the outlet had counted
// interflow the store never let out, up to 217 mm in one step, given back from the next
// storm's flows only, and still owed when the run ended (water made).
TEST(SubbasinBalances, InterflowOfTheUpperZoneIsLetOutAsTheOutletCountedIt) {
  VariantScope variant(LibraryVariant::nolt_hydrology);
  install_subbasin_module_factory();
  struct CASE {
    const char* what;
    const char* soil;  // the soil's file, before its scheme
    const char* uz;    // the upper zone's
  };
  const CASE cases[] = {
      {"HBV-96, Alpha 2, Fc 250", " Model characteristics :\nHBV version\t1\n",
       " Parameters :\nAlpha\t2\n Model characteristics :\nHBV version\t1\n"},
      {"HBV-96, Alpha 0.5, Fc 20, capillary rise",
       " Parameters :\nFc\t20\nCFLUX\t0.3\n Model characteristics :\nHBV version\t1\n"
       "With Capillary\t1\n",
       " Parameters :\nAlpha\t0.5\nKperc\t0.1\n Model characteristics :\nHBV version\t1\n"},
      {"HBV-0, Kperc 0.001", "",
       " Parameters :\nKperc\t0.001\n"},
  };
  constexpr int32_t steps = 10000, last_storm = 37 * 270;
  for (const CASE& c : cases) {
    for (const int32_t module_order : {0, 4}) {  // 0: the modules' default of 2
      for (const double dt_seconds : {86400.0, 3600.0}) {
        SCOPED_TRACE(std::string(c.what) + ", module order " + std::to_string(module_order) +
                     ", dt " + std::to_string(dt_seconds) + " s");
        std::filesystem::remove_all(test::temp_dir());
        std::filesystem::create_directories(test::temp_dir());
        const std::string scheme =
            module_order == 0 ? std::string()
                              : " Calculation method :\nTemporal scheme\t1\nRK order\t" +
                                    std::to_string(module_order) + "\n";
        test::write_file(test::temp_dir() / "simul_soil.param", c.soil + scheme);
        test::write_file(test::temp_dir() / "simul_UZ.param", c.uz + scheme);
        test::write_file(test::temp_dir() / "simul_bf.param", scheme);
        ConsoleCapture console;
        const double h = dt_seconds / 3600.0;
        HYDRO_MODEL s;
        module_test::lay_out_subbasin(s, 9, steps, dt_seconds, 0);
        for (int32_t k = 1; k <= last_storm; ++k) {
          s.lumped_rain(k) = k % 37 == 0 ? 300.0 / h : k % 5 == 0 ? 24.0 / h : 0.0;
        }
        s.initialise_model();
        s.set_initial_conditions_subbasin();
        auto& soil = static_cast<HBV_SOIL_PRODUCTION_MODEL&>(s.module_at(1, 1));
        auto& uz = static_cast<HBV_UZ_PRODUCTION_MODEL&>(s.module_at(1, 2));
        auto& bf = static_cast<RESERVOIR_TRANSFER_MODEL&>(s.module_at(2, 1));
        const double* near_surface = uz.get_step_outflow_pointer(8);
        const double* interflow = uz.get_step_outflow_pointer(7);
        const double share = new_input_share(soil.rk_coefficients);
        KEPT kept = watch(s, h);
        const double start = kept.stores();
        double stored = soil.u.x + uz.su.x, counted = 0.0, rain_in = 0.0, outflow = 0.0;
        int32_t failures = 0;
        for (int32_t k = 1; k <= steps; ++k) {
          s.time_index = k;
          s.current_time = (k - 1) * dt_seconds;
          s.iterate_one_step_subbasin();
          const double rain = h * ((1.0 - share) * (k > 1 ? s.lumped_rain(k - 1) : 0.0) +
                                   share * s.lumped_rain(k));
          rain_in += rain;
          outflow += h * *s.output_references(s.output_references.size());
          const double now_stored = soil.u.x + uz.su.x;
          // What the two stores let out this step other than to the baseflow reservoir.
          const double let_out = rain - h * bf.inflow_end - (now_stored - stored);
          if (failures < 4 &&
              (!(std::fabs(let_out - counted) <= 1e-12 * std::max({1.0, rain, now_stored})) ||
               !(uz.su.x >= 0.0) || !(soil.u.x >= 0.0))) {
            ADD_FAILURE() << "step " << k << ": let out " << let_out << ", counted " << counted
                          << " (rain " << rain << ", Su " << uz.su.x << ")";
            ++failures;
          }
          stored = now_stored;
          counted = h * (*near_surface + *interflow);
        }
        // The outlet has counted the last flux pass's rates, which the stores still hold.
        const double residual = rain_in - outflow + h * kept.pending() - (kept.stores() - start);
        EXPECT_GT(outflow, 0.9 * rain_in);
        EXPECT_LE(std::fabs(residual), 1e-12 * rain_in)
            << "rain " << rain_in << ", outflow " << outflow << ", kept " << kept.stores();
      }
    }
  }
  install_subbasin_module_factory();
}

// A NAM sub-basin whose overland reservoir reads the file its defaults write ("Lagtime" 3600,
// "Type of model" -1: the NAM law on the overland flow), at 15 minutes, an hour and a day under
// one, two and four stages, over 10^4 steps of storms and dry spells: no step's outflow lies below 0, and the rain
// is what the outflow takes and the stores keep, to round-off. Under the NAM law a store at a
// high rate holds far less than a step's share of it; the outlet counted that share ahead all
// the same, then took it back from the next step: under one stage -577 mm/h at 15-minute steps,
// -198 mm/h hourly, -8.8 mm/h daily.
TEST(SubbasinBalances, NamLawReservoirLetsOutNoNegativeOutflow) {
  VariantScope variant(LibraryVariant::nolt_hydrology);
  install_subbasin_module_factory();
  constexpr int32_t steps = 10000, wet = 8000;
  for (const double dt_seconds : {900.0, 3600.0, 86400.0}) {
    for (const int32_t m : {1, 2, 4}) {
      SCOPED_TRACE("dt " + std::to_string(dt_seconds) + " s, " + std::to_string(m) + " stages");
      std::filesystem::remove_all(test::temp_dir());
      std::filesystem::create_directories(test::temp_dir());
      test::write_file(test::temp_dir() / "simul_IF.param", " NAM parameters :\nLagtime\t3\t\n");
      test::write_file(test::temp_dir() / "simul_OF.param",
                       " Time Parameters :\nLagtime\t3600\nType of model\t-1\n");
      ConsoleCapture console;
      const double h = dt_seconds / 3600.0;
      HYDRO_MODEL s;
      module_test::lay_out_subbasin(s, 11, steps, dt_seconds, m);
      for (int32_t k = 1; k <= wet; ++k) {
        s.lumped_rain(k) = k % 37 == 0 ? 300.0 / h : k % 5 == 0 ? 24.0 / h : k % 3 == 0 ? 0.5 : 0.0;
      }
      s.initialise_model();
      s.set_initial_conditions_subbasin();
      auto& ss = static_cast<NAM_SURFACE_STORAGE_PRODUCTION_MODEL&>(s.module_at(1, 1));
      auto& of = static_cast<RESERVOIR_TRANSFER_MODEL&>(s.module_at(2, 1));
      auto& bf = static_cast<RESERVOIR_TRANSFER_MODEL&>(s.module_at(2, 3));
      ASSERT_TRUE(of.outflow_law == compute_nam_reservoir_outflow);
      KEPT kept = watch(s, h);
      const double start = kept.stores();
      double rain = 0.0, outflow = 0.0, lowest = 0.0;
      int32_t lowest_step = 0;
      for (int32_t k = 1; k <= steps; ++k) {
        s.time_index = k;
        s.current_time = (k - 1) * dt_seconds;
        s.iterate_one_step_subbasin();
        kept.after_step();
        rain += h * s.lumped_rain(k);
        const double q = *s.output_references(s.output_references.size());
        outflow += h * q;
        if (q < lowest) {
          lowest = q;
          lowest_step = k;
        }
      }
      EXPECT_GE(lowest, -1e-12) << "step " << lowest_step << ": " << lowest << " mm/h";
      // What the outlet counted of the next step's first stage.
      const double w1 = s.rk_coefficients(1);
      const double ahead =
          w1 * ss.qif + w1 * bf.outflow_new +
          counted_ahead(of.outflow_new, w1, of.recession_constant, of.time_step, true);
      const double residual = rain - outflow + h * ahead - (kept.stores() - start);
      EXPECT_GT(outflow, 0.5 * rain);
      EXPECT_LE(std::fabs(residual), 1e-12 * rain)
          << "rain " << rain << ", outflow " << outflow << ", kept " << kept.stores();
    }
  }
  install_subbasin_module_factory();
}

// NAM sub-basins on their modules' own two stages, daily, over 10^4 days of seeded storms (50 to
// 300 mm) and showers followed by 4000 dry days, with a quick interflow and a shallow root zone:
// the rain is what the outflow takes and the stores keep, to round-off. After a shower followed
// by a dry day the surface storage's interflow, which its hydrograph took at the flux pass, and
// the root zone's evaporation and recharge, counted on the whole infiltration of the wet day,
// took more than the next day's stages held: both stores were cut at 0 and made water (up to
// 17 % of the rain).
TEST(SubbasinBalances, NamStoresOnTheirOwnStagesMakeNoWater) {
  VariantScope variant(LibraryVariant::nolt_hydrology);
  install_subbasin_module_factory();
  struct CASE {
    const char* surface;
    const char* root_zone;
  };
  const CASE cases[] = {
      {" Parameters :\nUmax\t31.973\nTOF\t0.668916\nTIF\t0.462525\nc_qof\t0.683914\n"
       "c_kif\t4.81847\n Initial conditions :\nU/Umax\t0.693361\n",
       " Parameters :\nL_max\t34.2505\nTG\t0.00518867\n Initial conditions :\nL/L_max\t0.94\n"},
      {" Parameters :\nUmax\t29.5813\nTOF\t0.657572\nTIF\t0.884774\nc_qof\t0.105569\n"
       "c_kif\t13.2164\n Initial conditions :\nU/Umax\t2.4937\n",
       " Parameters :\nL_max\t33.4343\nTG\t0.583735\n Initial conditions :\nL/L_max\t0.286\n"},
      {" Parameters :\nUmax\t17.7547\nTOF\t0.822095\nTIF\t0.46448\nc_qof\t0.640718\n"
       "c_kif\t11.6314\n Initial conditions :\nU/Umax\t0.411397\n",
       " Parameters :\nL_max\t371.965\nTG\t0.768467\n Initial conditions :\nL/L_max\t0.4\n"},
  };
  constexpr int32_t wet = 10000, steps = 14000;
  constexpr double dt_seconds = 86400.0, h = 24.0;
  for (const CASE& c : cases) {
    SCOPED_TRACE(std::string(c.surface) + c.root_zone);
    std::filesystem::remove_all(test::temp_dir());
    std::filesystem::create_directories(test::temp_dir());
    test::write_file(test::temp_dir() / "simul_SS.param", c.surface);
    test::write_file(test::temp_dir() / "simul_RZ.param", c.root_zone);
    test::write_file(test::temp_dir() / "simul_IF.param", " NAM parameters :\nLagtime\t3\t\n");
    ConsoleCapture console;
    HYDRO_MODEL s;
    module_test::lay_out_subbasin(s, 11, steps, dt_seconds, 0);
    std::mt19937_64 draws(20270104);
    const auto uniform = [&draws] { return static_cast<double>(draws() >> 11) * 0x1.0p-53; };
    for (int32_t k = 1; k <= wet; ++k) {
      const double u = uniform(), size = uniform();
      s.lumped_rain(k) = u < 0.03 ? (50.0 + 250.0 * size) / h : u < 0.23 ? 20.0 * size / h : 0.0;
    }
    s.initialise_model();
    s.set_initial_conditions_subbasin();
    KEPT kept = watch(s, h);
    const double start = kept.stores();
    double rain = 0.0, outflow = 0.0;
    for (int32_t k = 1; k <= steps; ++k) {
      s.time_index = k;
      s.current_time = (k - 1) * dt_seconds;
      s.iterate_one_step_subbasin();
      kept.after_step();
      rain += h * s.lumped_rain(k);
      outflow += h * *s.output_references(s.output_references.size());
      // The unit hydrograph's water in flight is a difference of sums: 0 to round-off.
      ASSERT_GE(kept.stores(), -1e-12 * std::max(1.0, rain)) << "step " << k;
    }
    const double residual =
        rain - outflow + h * kept.pending() - (kept.stores() - start);
    EXPECT_GT(outflow, 0.5 * rain);
    EXPECT_LE(std::fabs(residual), 1e-12 * rain)
        << "rain " << rain << ", outflow " << outflow << ", kept " << kept.stores();
  }
  install_subbasin_module_factory();
}

// The state of step k of a store's ".dat" result file: the value of its record k.
double written_state(const std::string& file, int32_t k) {
  const std::string bytes = test::read_file(test::temp_dir() / file);
  double value = 0.0;
  const size_t at = 8 + static_cast<size_t>(k - 1) * 15 + 7;
  if (bytes.size() >= at + 8) std::memcpy(&value, bytes.data() + at, 8);
  return value;
}

// A run restarts from the states it wrote: the HBV, SAC-SMA and NAM sub-basins save their
// stores through a storm of 300 mm in one hour, and a new run starts from the stores written
// at the end of the storm's second step, each given as its initial ratio to the store's
// capacity or threshold. The stores whose laws let out what lies above it end there above it
// (the HBV upper zone 1.4 times its threshold, the SAC-SMA tension and free water 3.5 and 3
// times their capacities, the NAM surface storage 12 times its own); before, any ratio above
// 1 stopped the new run. The new run starts from the written stores, keeps them at or above 0
// and lets out over 2000 dry hours what they held, to round-off. (The NAM root zone keeps
// its share between 0 and 1; the SAC-SMA lower zone's primary store, which this storm leaves
// below its capacity, restarts above it as well.)
TEST(SubbasinBalances, ARunRestartsFromTheStatesItWroteAboveCapacity) {
  VariantScope variant(LibraryVariant::nolt_hydrology);
  install_subbasin_module_factory();
  struct STORE_FILE {
    const char* module;  // file suffix of the module
    const char* state;   // suffix of its state file
    const char* key;     // its initial ratio
  };
  struct MODEL {
    const char* name;
    int32_t type;
    const char* saving;  // the key that saves the states
    std::vector<STORE_FILE> stores;
    const char* soil;  // the parameters of the first module, in both runs
  };
  const MODEL models[] = {
      {"HBV",
       9,
       "",
       {{"_soil", "_U", "U/FC"}, {"_UZ", "_Su", "Su/Su max"}},
       " Parameters :\nFc\t20\n"},
      {"SAC-SMA",
       10,
       "IV",
       {{"_UZ", "_Ctw", "C_tw/M_tw"},
        {"_UZ", "_Cfw", "C_fw/M_fw"},
        {"_LZ", "_Ctw", "C_tw/M_tw"},
        {"_LZ", "_Cfp", "C_fp/M_fp"},
        {"_LZ", "_Cfs", "C_fs/M_fs"}},
       ""},
      {"NAM", 11, "", {{"_SS", "_U", "U/Umax"}, {"_RZ", "_L", "L/L_max"}}, ""},
  };
  constexpr int32_t storm_steps = 12, restart_step = 11, dry_steps = 2000;
  for (const MODEL& model : models) {
    SCOPED_TRACE(model.name);
    std::filesystem::remove_all(test::temp_dir());
    std::filesystem::create_directories(test::temp_dir());
    const auto saving = [&](const STORE_FILE& f) {
      const std::string key = *model.saving != '\0' ? model.saving : std::string(f.state + 1);
      return " Internal variables to save :\n" + key + "\t1\n";
    };
    for (const STORE_FILE& f : model.stores) {
      const bool first_module = std::string(f.module) == model.stores[0].module;
      test::write_file(test::temp_dir() / ("simul" + std::string(f.module) + ".param"),
                       saving(f) + (first_module ? model.soil : ""));
    }
    const std::string nam_if = " NAM parameters :\nLagtime\t3\t\n";
    if (model.type == 11) test::write_file(test::temp_dir() / "simul_IF.param", nam_if);
    ConsoleCapture console;
    std::vector<double> capacities;
    {
      HYDRO_MODEL first;
      module_test::lay_out_subbasin(first, model.type, storm_steps, 3600.0, 2);
      first.lumped_rain(10) = 300.0;
      first.initialise_model();
      first.set_initial_conditions_subbasin();
      for (int32_t k = 1; k <= storm_steps; ++k) {
        first.time_index = k;
        first.current_time = (k - 1) * 3600;
        first.iterate_one_step_subbasin();
      }
      first.write_results_subbasin();
      switch (model.type) {
        case 9: {
          const auto& soil = static_cast<HBV_SOIL_PRODUCTION_MODEL&>(first.module_at(1, 1));
          const auto& uz = static_cast<HBV_UZ_PRODUCTION_MODEL&>(first.module_at(1, 2));
          capacities = {soil.fc, uz.su_max};
          break;
        }
        case 10: {
          const auto& uz = static_cast<SAC_SMA_UZ_PRODUCTION_MODEL&>(first.module_at(1, 1));
          const auto& lz = static_cast<SAC_SMA_LZ_PRODUCTION_MODEL&>(first.module_at(1, 2));
          capacities = {uz.M_UZ_TW, uz.M_UZ_FW, lz.M_LZ_TW, lz.M_LZ_FP, lz.M_LZ_FS};
          break;
        }
        default: {
          const auto& ss =
              static_cast<NAM_SURFACE_STORAGE_PRODUCTION_MODEL&>(first.module_at(1, 1));
          const auto& rz = static_cast<NAM_RZ_PRODUCTION_MODEL&>(first.module_at(1, 2));
          capacities = {ss.Umax, rz.L_max};
          break;
        }
      }
    }
    // The restart's files: each store's written state as its ratio.
    std::vector<double> written;
    std::map<std::string, std::string> files;
    double largest_ratio = 0.0;
    for (size_t i = 0; i < model.stores.size(); ++i) {
      const STORE_FILE& f = model.stores[i];
      written.push_back(
          written_state("simul" + std::string(f.module) + f.state + ".dat", restart_step));
      const double ratio = written.back() / capacities[i];
      largest_ratio = std::max(largest_ratio, ratio);
      char line[96];
      std::snprintf(line, sizeof line, "%s\t%.17g\n", f.key, ratio);
      std::string& text = files[f.module];
      if (text.empty()) text = std::string(i == 0 ? model.soil : "") + " Initial conditions :\n";
      text += line;
    }
    EXPECT_GT(largest_ratio, 1.2);
    std::filesystem::remove_all(test::temp_dir());
    std::filesystem::create_directories(test::temp_dir());
    for (const auto& [module, text] : files) {
      test::write_file(test::temp_dir() / ("simul" + module + ".param"), text);
    }
    if (model.type == 11) test::write_file(test::temp_dir() / "simul_IF.param", nam_if);
    HYDRO_MODEL restarted;
    module_test::lay_out_subbasin(restarted, model.type, dry_steps, 3600.0, 2);
    ASSERT_EQ(module_test::stop_of([&] { restarted.initialise_model(); }), "");
    restarted.set_initial_conditions_subbasin();
    KEPT kept = watch(restarted, 1.0);
    const double start = kept.stores();
    double total = 0.0;
    for (double w : written) total += w;
    EXPECT_NEAR(start, total, 1e-13 * total);
    double outflow = 0.0;
    for (int32_t k = 1; k <= dry_steps; ++k) {
      restarted.time_index = k;
      restarted.current_time = (k - 1) * 3600;
      restarted.iterate_one_step_subbasin();
      kept.after_step();
      outflow += *restarted.output_references(restarted.output_references.size());
      ASSERT_GE(kept.stores(), 0.0) << "step " << k;
    }
    // The outlet has counted the last flux pass's rates with the first weight.
    const double counted = restarted.rk_coefficients(1) * kept.pending();
    const double residual = outflow - counted + (kept.stores() - start) - kept.exchanged;
    EXPECT_GT(outflow, 0.2 * start);
    EXPECT_LE(std::fabs(residual), 1e-12 * start)
        << "held " << start << ", let out " << outflow << ", kept " << kept.stores();
  }
  install_subbasin_module_factory();
}

}  // namespace
}  // namespace nolt
