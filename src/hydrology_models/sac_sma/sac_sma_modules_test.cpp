// The SAC-SMA modules on the worked cases of their laws: the flux passes and limitations of
// both zones, clipping, the assessment's branches, parameter columns, exchange codes,
// activated variables, result files and destruction.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "core/console/console.hpp"
#include "hydrology/models/base/result_files.hpp"
#include "hydrology_models/sac_sma/sac_sma_assessment.hpp"
#include "hydrology_models/sac_sma/sac_sma_lz.hpp"
#include "hydrology_models/sac_sma/sac_sma_uz.hpp"
#include "hydrology_models/stages/module_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using module_test::data_file;
using module_test::give_global_scheme;
using module_test::place;
using module_test::text_file;
using module_test::VariantScope;

// Both zones read with `uz_file` and `lz_file` and linked to each other as the sub-basin links
// them; the time step in hours.
struct ZONES {
  ZONES(const std::string& uz_file = "", const std::string& lz_file = "", double dt = 3600.0,
        int64_t end = 86400) {
    place(uz, "z_UZ", dt, end, uz_file);
    place(lz, "z_LZ", dt, end, lz_file);
    give_global_scheme(uz, {0.5, 0.5});
    give_global_scheme(lz, {0.5, 0.5});
    uz.initialise_model();
    lz.initialise_model();
    for (int32_t code : {29, 30, 22}) uz.connect(lz, code);
    for (int32_t code : {22, 30, 28}) lz.connect(uz, code);
    uz.prepare_simulation_start();
    lz.prepare_simulation_start();
  }
  ConsoleCapture console;
  SAC_SMA_UZ_PRODUCTION_MODEL uz;
  SAC_SMA_LZ_PRODUCTION_MODEL lz;
};

TEST(SacSmaModules, UpperZoneInitialStoresAndDefaults) {
  VariantScope variant;
  ZONES z("Initial conditions :\nC_tw/M_tw\t0.5\nC_fw/M_fw\t0.5\nC_adim/(M_UZ_TW+M_UZ_TW)\t0.5\n");
  EXPECT_EQ(z.uz.C_tw.x, 25.0);
  EXPECT_EQ(z.uz.C_fw.x, 15.0);
  EXPECT_EQ(z.uz.C_adimp.x, 25.0);  // on M_UZ_TW alone
  // The reset takes the capacity of both zones computed at reading, before the lower zone
  // was linked: M_UZ_TW again.
  z.uz.rk_stage = 2;
  z.uz.reset_initial_conditions_sac_sma_uz();
  EXPECT_EQ(z.uz.C_adimp.x, 25.0);
  EXPECT_EQ(z.uz.rk_stage, 2);  // kept
}

// The upper zone's flux pass at given stage and start stores, stage inputs and lower zone.
struct UZ_CASE {
  const char* name;
  double ctw, cfw, cad;     // stage stores
  double ctw0, cfw0, cad0;  // start stores
  double p, pet;
  double dt;
  double e1, e2, qtf, qft, qsr, qif, qperc, qdr;  // expected
};

TEST(SacSmaModules, UpperZoneFluxPassOnTheWorkedCases) {
  VariantScope variant;
  const double base = 6.1 / 24.0;  // the default lower zone's demand
  const double deficit = 1.0;      // an empty lower zone
  const double kif = 0.2 / 24.0;
  // Percolation at a free-water fill c / 30 and the empty lower zone: base (1 + 10 x 1).
  const auto perc = [&](double c) {
    return base * std::min(c / 30.0, 1.0) * (1.0 + 10.0 * deficit);
  };
  const std::vector<UZ_CASE> cases{
      // Tension water at half its capacity: e1 = PET x 25 / 50; nothing overflows or moves.
      {"half full", 25, 10, 0, 25, 10, 0, 0, 0.2, 1, 0.1, 0.1, 0, 0, 0, kif * 10, perc(10), 0},
      // Above its capacity the tension water evaporates at the full rate and overflows.
      {"tension above", 60, 10, 0, 60, 10, 0, 0, 0.2, 1, 0.2, 0, 10, 0, 0, kif * 10, perc(10), 0},
      // Free water of 33 mm over tension water of 20 mm: 3 mm/h overflow, and
      // (33 x 50 - 50 x 30) / 80 = 1.875 mm/h to the tension water.
      {"free above", 20, 33, 0, 20, 33, 0, 0, 0, 1, 0, 0, 0, 1.875, 3, kif * 33, perc(33), 0},
      // The same at two hours: the rates halve.
      {"two hours", 20, 33, 0, 20, 33, 0, 0, 0, 2, 0, 0, 0, 0.9375, 1.5, kif * 33, perc(33), 0},
  };
  for (const UZ_CASE& c : cases) {
    SCOPED_TRACE(c.name);
    ZONES z;
    SAC_SMA_UZ_PRODUCTION_MODEL& uz = z.uz;
    uz.time_step = c.dt;
    z.lz.lz_deficit_ratio = deficit;
    uz.C_tw.xs = c.ctw;
    uz.C_fw.xs = c.cfw;
    uz.C_adimp.xs = c.cad;
    uz.C_tw.x0 = c.ctw0;
    uz.C_fw.x0 = c.cfw0;
    uz.C_adimp.x0 = c.cad0;
    uz.rain.stage = c.p;
    uz.pet.stage = c.pet;
    uz.compute_fluxes_sac_sma_uz();
    EXPECT_NEAR(uz.e1, c.e1, 1e-15);
    EXPECT_NEAR(uz.e2, c.e2, 1e-15);
    EXPECT_NEAR(uz.qtf, c.qtf, 1e-14);
    EXPECT_NEAR(uz.qft, c.qft, 1e-14);
    EXPECT_NEAR(uz.qsr, c.qsr, 1e-14);
    EXPECT_NEAR(uz.qif, c.qif, 1e-15);
    EXPECT_NEAR(uz.qperc, c.qperc, 1e-15);
    EXPECT_EQ(uz.qdr, c.qdr);
    EXPECT_EQ(uz.e5 + uz.qinadimp, 0.0);  // no additional impervious area
    EXPECT_NEAR(uz.residual_demand, c.pet - c.e1 - c.e2, 1e-15);
    EXPECT_EQ(uz.uz_evaporation, uz.e1 + uz.e2);
  }
}

TEST(SacSmaModules, UpperZoneLimitationsScaleTheOutflowsOfEachStore) {
  VariantScope variant;
  ZONES z;
  SAC_SMA_UZ_PRODUCTION_MODEL& uz = z.uz;
  // Tension water: e1 = 2 and qtf = 10 against 0 + 1 + 0 = 1 mm/h: both scaled by 1 / 12, and
  // e2 is the demand left by the scaled e1.
  uz.C_tw.xs = 60.0;
  uz.C_tw.x0 = 0.0;
  uz.rain.stage = 1.0;
  uz.pet.stage = 2.0;
  uz.C_fw.xs = uz.C_fw.x0 = 10.0;
  uz.compute_fluxes_sac_sma_uz();
  EXPECT_NEAR(uz.e1, 2.0 / 12.0, 1e-15);
  EXPECT_NEAR(uz.qtf, 10.0 / 12.0, 1e-15);
  EXPECT_NEAR(uz.e2, 2.0 - 2.0 / 12.0, 1e-15);
  // Free water: its outflows, overflow included, within C_fw0 / dt + qtf.
  uz.C_tw.xs = uz.C_tw.x0 = 20.0;
  uz.C_fw.xs = 40.0;
  uz.C_fw.x0 = 1.0;
  uz.pet.stage = 0.0;
  uz.compute_fluxes_sac_sma_uz();
  EXPECT_NEAR(uz.qif + uz.e2 + uz.qperc + uz.qft + uz.qsr, 1.0, 1e-15);
  EXPECT_NEAR(uz.qsr / uz.qif, 10.0 / (0.2 / 24.0 * 40.0), 1e-12);  // one factor for all
  // A total equal to the water available is not scaled.
  uz.C_fw.xs = uz.C_fw.x0 = 10.0;
  uz.pet.stage = 0.0;
  uz.compute_fluxes_sac_sma_uz();
  const double exact = uz.qif + uz.qperc;
  uz.C_fw.x0 = exact;
  uz.compute_fluxes_sac_sma_uz();
  EXPECT_EQ(uz.qif + uz.qperc, exact);
}

TEST(SacSmaModules, BothUpperStoresEmptyTogetherWhenTheFreeWaterLowersItsTransfer) {
  // The tension water counted on a transfer qft from the free water that the free water's
  // limitation then lowered: each store must give exactly what it holds and gets from the
  // other, or the tension water ends below 0.
  struct Case {
    const char* what;
    double held_tw, held_fw, e1, qtf, qft, other;  // other: the free water's other outflows
    bool changed;
  };
  const std::vector<Case> cases{
      {"enough water", 1.0, 2.0, 1.0, 0.0, 0.5, 1.5, false},
      {"no transfer back", 1.0, 2.0, 1.5, 0.0, 0.25, 1.75, true},
      {"transfers both ways", 1.0, 1.0, 1.0, 1.0, 0.5, 1.5, true},
      {"empty stores that only exchange water", 0.0, 0.0, 0.0, 0.3, 0.2, 0.0, true},
  };
  for (const Case& c : cases) {
    double e1 = c.e1, qtf = c.qtf, qft = c.qft, other = c.other;
    empty_both_free_and_tension_water(c.held_tw, c.held_fw, e1, qtf, qft, {&other});
    if (!c.changed) {
      EXPECT_EQ(e1, c.e1) << c.what;
      EXPECT_EQ(qft, c.qft) << c.what;
      continue;
    }
    EXPECT_NEAR(e1 + qtf, c.held_tw + qft, 1e-15) << c.what;
    EXPECT_NEAR(qft + other, c.held_fw + qtf, 1e-15) << c.what;
    EXPECT_GE(e1, 0.0) << c.what;
    EXPECT_LE(e1, c.e1) << c.what;
    EXPECT_LE(qft, c.qft) << c.what;
  }
}

TEST(SacSmaModules, AdditionalImperviousAreaLawsAndItsOverflowRate) {
  VariantScope variant;
  ZONES z("Parameters :\nS_adimp\t0.1\n");
  SAC_SMA_UZ_PRODUCTION_MODEL& uz = z.uz;
  // The laws of an exactly empty inflow give 0.
  EXPECT_EQ(compute_adimp_direct_runoff_sac_sma(uz, 80.0, 20.0, 0.0), 0.0);
  EXPECT_EQ(compute_adimp_inflow_sac_sma(uz, 0.0, 1.0, 3.0), 0.0);
  // I ((Cad - Ctw) / M_LZ_TW)^2 and (1 - d / I) s.
  EXPECT_NEAR(compute_adimp_direct_runoff_sac_sma(uz, 80.0, 30.0, 2.0), 2.0 * 0.25, 1e-15);
  // A store that differs from the tension water by more than M_LZ_TW sends the whole inflow,
  // never more: the surface runoff (1 - d / I) s stays at or above 0.
  EXPECT_EQ(compute_adimp_direct_runoff_sac_sma(uz, 130.0, 10.0, 2.0), 2.0);
  EXPECT_EQ(compute_adimp_direct_runoff_sac_sma(uz, 0.0, 120.0, 2.0), 2.0);
  EXPECT_NEAR(compute_adimp_inflow_sac_sma(uz, 2.0, 0.5, 3.0), 0.75 * 3.0, 1e-15);
  // The depth above M_UZ_TW + M_LZ_TW = 150 mm leaves as a rate over the step: 10 mm in two
  // hours is 5 mm/h in qdr.
  uz.time_step = 2.0;
  uz.C_adimp.xs = uz.C_adimp.x0 = 160.0;
  uz.C_tw.xs = uz.C_tw.x0 = 20.0;
  uz.C_fw.xs = uz.C_fw.x0 = 10.0;
  uz.compute_fluxes_sac_sma_uz();
  EXPECT_EQ(uz.qinadimp, 0.0);
  EXPECT_EQ(uz.qdr, 5.0);
  // e1 + (R + e2) (Cad - e1 - Ctw) / 150 with PET = 0.3 and Ctw = 20: e1 = 0.12.
  uz.time_step = 1.0;
  uz.pet.stage = 0.3;
  uz.C_adimp.xs = uz.C_adimp.x0 = 50.0;
  uz.compute_fluxes_sac_sma_uz();
  EXPECT_NEAR(uz.e5, 0.12 + 0.18 * (50.0 - 0.12 - 20.0) / 150.0, 1e-15);
  // The evaporation e1 is a rate: over a step of dt hours it takes e1 dt mm from the area's
  // tension water, (R + e2) sharing what is left.
  for (const double dt : {24.0, 0.25}) {
    uz.time_step = dt;
    EXPECT_NEAR(compute_adimp_evaporation_sac_sma(uz, 0.12, 0.0, 0.18, 50.0, 20.0),
                0.12 + 0.18 * (50.0 - 0.12 * dt - 20.0) / 150.0, 1e-15);
  }
  uz.time_step = 1.0;
  // A store holding less than the tension water gives no negative evaporation; one that holds
  // more than its capacity of 150 mm above the tension water evaporates the whole demand
  // e1 + R + e2 = 0.3 and no more (Cad 400: the share was 2.5, 0.12 + 0.18 x 2.5 = 0.57).
  EXPECT_EQ(compute_adimp_evaporation_sac_sma(uz, 0.12, 0.0, 0.18, 5.0, 120.0), 0.0);
  EXPECT_NEAR(compute_adimp_evaporation_sac_sma(uz, 0.12, 0.0, 0.18, 400.0, 20.0), 0.3, 1e-15);
  EXPECT_NEAR(compute_adimp_evaporation_sac_sma(uz, 0.12, 0.0, 0.18, 170.12, 20.0), 0.3, 1e-15);
  // A value set later through the parameter column does not switch the laws.
  std::filesystem::remove(test::temp_dir() / "z_UZ.param");
  ZONES off;
  std::vector<double> column(8);
  off.uz.get_parameters_column_sac_sma_uz(column.data(), 1);
  column[5] = 0.1;
  off.uz.set_parameters_from_column_sac_sma_uz(column.data(), 1);
  EXPECT_EQ(off.uz.S_adimp, 0.1);
  EXPECT_EQ(off.uz.adimp_overflow_procedure, compute_no_adimp_overflow_sac_sma);
}

TEST(SacSmaModules, PercolationFollowsTheLowerZoneDeficit) {
  VariantScope variant;
  ZONES z;
  const double base = z.lz.lz_base_demand;
  struct Case {
    double deficit, cfw, expected;
  };
  for (const Case& c :
       {Case{0.5, 15.0, base * 0.5 * (1.0 + 10.0 * std::pow(0.5, 1.5))}, Case{0.0, 45.0, base},
        // Stores above capacity: the deficit enters the power as 0.
        Case{-0.2, 30.0, base}}) {
    z.lz.lz_deficit_ratio = c.deficit;
    EXPECT_NEAR(compute_percolation_sac_sma(z.uz, c.cfw), c.expected, 1e-15) << c.deficit;
  }
}

TEST(SacSmaModules, NegativeStageStoresAreClippedByEachZonesRule) {
  VariantScope variant;
  struct Case {
    double value;
    double uz_after, lz_after;
    bool reported;
  };
  for (const Case& c : {Case{-5e-14, 0.0, -5e-14, false}, Case{-2e-13, 0.0, 0.0, true}}) {
    ZONES z;
    z.console.clear();
    z.uz.C_tw = STORE{0.0, c.value, 0.0, 0.0};
    z.uz.stage_value_sac_sma_uz();
    EXPECT_EQ(z.uz.C_tw.xs, c.uz_after);
    z.lz.C_fs = STORE{0.0, c.value, 0.0, 0.0};
    z.lz.stage_value_sac_sma_lz();
    EXPECT_EQ(z.lz.C_fs.xs, c.lz_after);
    EXPECT_EQ(z.console.text(), c.reported ? " ERROR : C_tw < 0 s.t C_tw= -2e-13\n"
                                             " WARNING : C_fs_lz < 0 s.t C_fs= -2e-13\n"
                                           : "");
  }
}

TEST(SacSmaModules, LowerZoneDerivedValuesAndPrimaryFraction) {
  VariantScope variant;
  ZONES z("", "Initial conditions :\nC_tw/M_tw\t0.5\nC_fp/M_fp\t0.5\nC_fs/M_fs\t0.5\n");
  SAC_SMA_LZ_PRODUCTION_MODEL& lz = z.lz;
  EXPECT_EQ(lz.C_tw.x, 50.0);
  EXPECT_EQ(lz.C_fp.x, 75.0);
  EXPECT_EQ(lz.C_fs.x, 40.0);
  const double share = 150.0 / 230.0;
  // Both free-water stores full: the limit of the formula, the primary share.
  EXPECT_EQ(lz.compute_primary_percolation_fraction_sac_sma(150.0, 80.0), share);
  // An empty primary and a full supplementary store: the formula's 2 x share, above 1, is held
  // at all of the free percolation; a primary store above its capacity takes none.
  EXPECT_EQ(lz.compute_primary_percolation_fraction_sac_sma(0.0, 80.0), 1.0);
  EXPECT_EQ(lz.compute_primary_percolation_fraction_sac_sma(160.0, 40.0), 0.0);
  EXPECT_NEAR(lz.compute_primary_percolation_fraction_sac_sma(75.0, 40.0), share, 1e-15);
  EXPECT_NEAR(lz.compute_lz_deficit_of_contents_sac_sma(50.0, 75.0, 40.0), 0.5, 1e-15);
  EXPECT_NEAR(lz.compute_lz_fill_ratio_sac_sma(50.0, 75.0, 40.0), 0.5, 1e-15);
  // The reset keeps the stage counter.
  lz.rk_stage = 2;
  lz.reset_initial_conditions_sac_sma_lz();
  EXPECT_EQ(lz.rk_stage, 2);
}

TEST(SacSmaModules, LowerZoneFluxPassLimitsPercolationRefillAndEvaporation) {
  VariantScope variant;
  {
    // No percolation and no demand, tension water drier than the zone: the refill comes from
    // the supplementary store, and the zone's content changes only by the baseflow.
    ZONES z;
    SAC_SMA_LZ_PRODUCTION_MODEL& lz = z.lz;
    lz.C_tw.xs = lz.C_tw.x0 = 10.0;
    lz.C_fp.xs = lz.C_fp.x0 = 90.0;
    lz.C_fs.xs = lz.C_fs.x0 = 40.0;
    lz.compute_fluxes_sac_sma_lz();
    const double r = (10.0 + 90.0 + 40.0) / 330.0;
    EXPECT_NEAR(lz.qintw, (r * 100.0 - 10.0), 1e-13);
    EXPECT_NEAR(lz.qoutfs, lz.qintw, 1e-13);
    EXPECT_EQ(lz.qoutfp, 0.0);
    EXPECT_NEAR(lz.qbf, 90.0 * 0.03 / 24.0 + 40.0 * 0.02 / 24.0, 1e-15);
    const double change =
        (lz.qintw - lz.e3) + (lz.qinfp - lz.qoutfp - lz.qfp) + (lz.qinfs - lz.qoutfs - lz.qfs);
    EXPECT_NEAR(change, -lz.qbf, 1e-13);
  }
  {
    // A percolation above the room left at the step's start is lowered in the upper zone; a
    // zone above its capacities takes none, and gives no water back up.
    ZONES z;
    z.uz.qperc = 500.0;
    z.lz.C_tw.x0 = 100.0;
    z.lz.C_fp.x0 = 150.0;
    z.lz.C_fs.x0 = 70.0;
    z.lz.compute_fluxes_sac_sma_lz();
    EXPECT_EQ(z.uz.qperc, 10.0);
    z.lz.C_fs.x0 = 90.0;
    z.lz.compute_fluxes_sac_sma_lz();
    EXPECT_EQ(z.uz.qperc, 0.0);
  }
  {
    // The evaporation stays within the start content / dt.
    ZONES z;
    z.uz.residual_demand = 10.0;
    z.lz.C_tw.xs = 100.0;
    z.lz.C_tw.x0 = 0.5;
    z.lz.compute_fluxes_sac_sma_lz();
    EXPECT_EQ(z.lz.e3, 0.5);
  }
  {
    // Neither free-water store can give the refill: the supplementary store's baseflow and
    // refill scale together, the primary's as well, and the tension water receives only what
    // they supply.
    ZONES z;
    SAC_SMA_LZ_PRODUCTION_MODEL& lz = z.lz;
    lz.C_tw.xs = lz.C_tw.x0 = 0.0;
    lz.C_fp.xs = 150.0;
    lz.C_fp.x0 = 0.1;
    lz.C_fs.xs = 80.0;
    lz.C_fs.x0 = 0.2;
    lz.compute_fluxes_sac_sma_lz();
    EXPECT_NEAR(lz.qfs + lz.qoutfs, 0.2, 1e-15);
    EXPECT_NEAR(lz.qfp + lz.qoutfp, 0.1, 1e-15);
    EXPECT_NEAR(lz.qintw, lz.qoutfp + lz.qoutfs, 1e-15);
    EXPECT_EQ(z.console.text().find("Hello!"), std::string::npos);
  }
}

// The assessment over links to given values.
struct ASSESSED {
  double s_ad = 0, s_imp = 0, p = 0, r_ad = 0, r_sur = 0, i = 0, b = 0, e_uz = 0, e_lz = 0,
         e_ad = 0, pet = 0;
};

SAC_SMA_ASSESSMENT_MODEL& assess(SAC_SMA_ASSESSMENT_MODEL& out, const ASSESSED& v) {
  out.adimp_fraction_link = &v.s_ad;
  out.impervious_fraction_link = &v.s_imp;
  out.rain_link = &v.p;
  out.adimp_runoff_link = &v.r_ad;
  out.surface_runoff_link = &v.r_sur;
  out.interflow_link = &v.i;
  out.baseflow_link = &v.b;
  out.uz_evaporation_link = &v.e_uz;
  out.lz_evaporation_link = &v.e_lz;
  out.adimp_evaporation_link = &v.e_ad;
  out.potential_evaporation_link = &v.pet;
  out.current_step = 1;
  out.compute_one_time_step();
  return out;
}

TEST(SacSmaModules, AssessmentSharesAndTotals) {
  VariantScope variant;
  ConsoleCapture console;
  struct Case {
    const char* name;
    double riva, side;
    ASSESSED v;
    double qof, qbf, qsubbf, qsurf, qbase, etot;
  };
  const std::vector<Case> cases{
      // Defaults: A = 0.7; Qof = 2 x 0.7 + 1 x 0.2 + 3 x 0.1; no riparian term.
      {"defaults",
       0,
       0,
       {0.2, 0.1, 3, 1, 2, 1, 0.5, 0.3, 0.1, 0.2, 1},
       1.9,
       0.35,
       0,
       2.6,
       0.35,
       0.4 * 0.7 + 0.2 * 0.2},
      // No impervious fractions: the rain and the additional area do not count.
      {"pervious", 0, 1, {0, 0, 3, 1, 2, 1, 0.5, 0.3, 0.1, 0.2, 1}, 2, 0.25, 0.25, 3, 0.25, 0.4},
      // E4 = (1 - 0.4) x 0.5 = 0.3, half from each share.
      {"riparian", 0.5, 0, {0, 0, 0, 0, 2, 1, 0.5, 0.3, 0.1, 0, 1}, 2, 0.5, 0, 2.85, 0.35, 0.7},
      // The base share below 0 moves into the surface share.
      {"base short", 0.5, 0, {0, 0, 0, 0, 2, 1, 0.1, 0.3, 0.1, 0, 1}, 2, 0.1, 0, 2.8, 0, 0.7},
      // The surface share below 0 moves into the base share.
      {"surface short", 0.5, 0, {0, 0, 0, 0, 0.1, 0, 2, 0.3, 0.1, 0, 1}, 0.1, 2, 0, 0, 1.8, 0.7},
      // Between E4 and 2 E4 in all: E4 evaporates, the rest flows (both evaporated before).
      {"low", 0.5, 0, {0, 0, 0, 0, 0.3, 0, 0.1, 0.3, 0.1, 0, 1}, 0.3, 0.1, 0, 0.1, 0, 0.7},
      // Less than E4 in all: no outflow, the flows evaporate (before, a negative 0.2 - 0.3).
      {"dry", 0.5, 0, {0, 0, 0, 0, 0.1, 0, 0.1, 0.3, 0.1, 0, 1}, 0.1, 0.1, 0, 0, 0, 0.4 + 0.2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SAC_SMA_ASSESSMENT_MODEL out;
    place(out, "a_out");
    out.initialise_model();
    out.Riva = c.riva;
    out.Side = c.side;
    assess(out, c.v);
    EXPECT_NEAR(out.Qof, c.qof, 1e-15);
    EXPECT_NEAR(out.Qbf, c.qbf, 1e-15);
    EXPECT_NEAR(out.Qsubbf, c.qsubbf, 1e-15);
    EXPECT_NEAR(out.Qsurf, c.qsurf, 1e-15);
    EXPECT_NEAR(out.Qbase, c.qbase, 1e-15);
    EXPECT_NEAR(out.total_evaporation, c.etot, 1e-15);
    // The channel's water is what flows out and what the riparian evaporation takes, E4 or
    // all of it when it holds less.
    const double e4 = (c.v.pet - c.v.e_uz - c.v.e_lz) * c.riva;
    const double channel = out.Qof + out.Qif + out.Qbf;
    const double riparian = out.total_evaporation -
                            (c.v.e_uz + c.v.e_lz) * (1.0 - c.v.s_ad - c.v.s_imp) -
                            c.v.e_ad * c.v.s_ad;
    EXPECT_NEAR(riparian, std::min(e4, channel), 1e-15);
    EXPECT_NEAR(out.outflow, std::max(channel - e4, 0.0), 1e-15);
    EXPECT_EQ(out.outflow_series(1), out.outflow);
    EXPECT_EQ(out.Qbase_series(1), out.Qbase);
  }
}

TEST(SacSmaModules, AssessmentClearsOnlyItsOutflowAndEvaporation) {
  VariantScope variant;
  ConsoleCapture console;
  SAC_SMA_ASSESSMENT_MODEL out;
  place(out, "c_out");
  out.initialise_model();
  for (Array1<double>* s : {&out.outflow_series, &out.total_evaporation_series, &out.Qof_series}) {
    for (int64_t t = 1; t <= s->size(); ++t) (*s)(t) = 1.0;
  }
  out.clear_results(5);
  EXPECT_EQ(out.outflow_series(4), 1.0);
  EXPECT_EQ(out.outflow_series(5), 0.0);
  EXPECT_EQ(out.total_evaporation_series(25), 0.0);
  EXPECT_EQ(out.Qof_series(25), 1.0);
}

TEST(SacSmaModules, ClearingZeroesEverySavedSeriesOfBothZonesFromAStep) {
  VariantScope variant;
  const std::string save = "Internal variables to save :\nIV\t1\nQ out\t1\n";
  ZONES z(save, save);
  SAC_SMA_UZ_PRODUCTION_MODEL& u = z.uz;
  SAC_SMA_LZ_PRODUCTION_MODEL& l = z.lz;
  const std::vector<Array1<double>*> uz_series{
      &u.C_tw_series, &u.C_fw_series,     &u.C_adimp_series, &u.e1_series,  &u.e2_series,
      &u.e5_series,   &u.qtf_series,      &u.qft_series,     &u.qif_series, &u.qperc_series,
      &u.qsr_series,  &u.qinadimp_series, &u.qdr_series};
  const std::vector<Array1<double>*> lz_series{
      &l.C_tw_series,  &l.C_fp_series,   &l.C_fs_series,   &l.e3_series,
      &l.qfp_series,   &l.qfs_series,    &l.qintw_series,  &l.qinfp_series,
      &l.qinfs_series, &l.qouttw_series, &l.qoutfp_series, &l.qoutfs_series};
  for (const auto* group : {&uz_series, &lz_series}) {
    for (Array1<double>* s : *group) {
      ASSERT_EQ(s->size(), 25);
      s->fill(1.0);
    }
  }
  u.clear_results(5);
  l.clear_results(5);
  for (const auto* group : {&uz_series, &lz_series}) {
    for (const Array1<double>* s : *group) {
      EXPECT_EQ((*s)(4), 1.0);
      EXPECT_EQ((*s)(5), 0.0);
      EXPECT_EQ((*s)(25), 0.0);
    }
  }
  u.clear_results();
  EXPECT_EQ(u.qdr_series(1), 0.0);
  EXPECT_EQ(l.qoutfs_series(1), 1.0);
}

TEST(SacSmaModules, ParameterColumnsReachAcrossTheZones) {
  VariantScope variant;
  ZONES z;
  Array1<int32_t> ids;
  int32_t sets = 0, count = 0;
  z.uz.list_parameters(ids, sets, count);
  EXPECT_EQ(std::vector<int32_t>(ids.data(), ids.data() + count),
            (std::vector<int32_t>{60, 61, 65, 68, 69, 78, 79, 62}));
  EXPECT_EQ(sets, 1);
  z.lz.list_parameters(ids, sets, count);
  EXPECT_EQ(std::vector<int32_t>(ids.data(), ids.data() + count),
            (std::vector<int32_t>{62, 63, 64, 66, 67, 74, 75, 60}));
  // Every other value: the stride.
  std::vector<double> column(16, -1.0);
  z.uz.get_parameters_column_sac_sma_uz(column.data(), 2, 16);
  EXPECT_EQ(column[0], 50.0);
  EXPECT_EQ(column[14], 100.0);  // the lower zone's M_LZ_TW
  EXPECT_EQ(column[1], -1.0);
  // The eighth value sets the lower zone's capacity, and the lower zone's the upper one's.
  column[14] = 120.0;
  z.uz.rk_stage = 2;
  z.uz.set_parameters_from_column_sac_sma_uz(column.data(), 2, 16);
  EXPECT_EQ(z.lz.M_LZ_TW, 120.0);
  EXPECT_EQ(z.uz.rk_stage, 2);  // unlike the HBV modules, the counter is kept
  std::vector<double> lower(8);
  z.lz.get_parameters_column_sac_sma_lz(lower.data(), 1);
  EXPECT_EQ(lower[0], 120.0);
  EXPECT_EQ(lower[7], 50.0);
  lower[1] = 200.0;
  lower[2] = 50.0;
  lower[7] = 40.0;
  z.lz.set_parameters_from_column_sac_sma_lz(lower.data(), 1);
  EXPECT_EQ(z.uz.M_UZ_TW, 40.0);
  EXPECT_NEAR(z.lz.lz_primary_fraction, 0.8, 1e-16);  // recomputed
  SAC_SMA_ASSESSMENT_MODEL out;
  out.list_parameters(ids, sets, count);
  EXPECT_EQ(std::vector<int32_t>(ids.data(), ids.data() + count), (std::vector<int32_t>{77, 76}));
  const double riva_side[2] = {0.1, 0.4};
  out.set_parameters_from_column_sac_sma_assessment(riva_side, 1);
  EXPECT_EQ(out.Riva, 0.1);
  EXPECT_EQ(out.Side, 0.4);
}

TEST(SacSmaModules, ExchangeCodesNameTheFluxesAndInputs) {
  VariantScope variant;
  ZONES z;
  SAC_SMA_UZ_PRODUCTION_MODEL& uz = z.uz;
  SAC_SMA_LZ_PRODUCTION_MODEL& lz = z.lz;
  const auto at = [](MESH_GEN& m, int32_t code) {
    return m.get_value_pointer_by_kind(code, {}, {}, 0, 0, 0);
  };
  const std::vector<std::pair<int32_t, const double*>> upper{
      {7, &uz.qif},      {22, &uz.qperc},      {25, &uz.qdr},
      {26, &uz.qsr},     {27, &uz.pet.stage},  {28, &uz.residual_demand},
      {30, &uz.M_UZ_TW}, {31, &uz.rain.stage}, {32, &uz.uz_evaporation},
      {34, &uz.e5},      {35, &uz.S_adimp},    {36, &uz.S_impv},
      {1, nullptr},      {6, nullptr},         {33, nullptr}};
  for (const auto& [code, address] : upper) EXPECT_EQ(at(uz, code), address) << code;
  const std::vector<std::pair<int32_t, const double*>> lower{{6, &lz.qbf},
                                                             {22, &lz.lz_base_demand},
                                                             {29, &lz.lz_deficit_ratio},
                                                             {30, &lz.M_LZ_TW},
                                                             {33, &lz.e3},
                                                             {7, nullptr},
                                                             {1, nullptr}};
  for (const auto& [code, address] : lower) EXPECT_EQ(at(lz, code), address) << code;
  EXPECT_EQ(uz.lz_deficit_ratio_link, &lz.lz_deficit_ratio);
  EXPECT_EQ(lz.percolation_link, &uz.qperc);
  EXPECT_EQ(lz.evaporation_demand_link, &uz.residual_demand);
  // Codes the lower zone does not take leave it as it was.
  lz.connect(uz, 1);
  lz.connect(uz, 3);
  EXPECT_EQ(lz.percolation_link, &uz.qperc);
  SAC_SMA_ASSESSMENT_MODEL out;
  EXPECT_EQ(at(out, 0), &out.outflow);
  EXPECT_EQ(at(out, 17), &out.outflow);
  // Nor does the assessment lose a link to a partner without an output of the code: the
  // baseflow (6) and the lower zone's evaporation (33) come from the lower zone only.
  out.connect(lz, 6);
  out.connect(lz, 33);
  const double* baseflow = out.baseflow_link;
  const double* lz_evaporation = out.lz_evaporation_link;
  ASSERT_NE(baseflow, nullptr);
  ASSERT_NE(lz_evaporation, nullptr);
  out.connect(uz, 6);
  out.connect(uz, 33);
  EXPECT_EQ(out.baseflow_link, baseflow);
  EXPECT_EQ(out.lz_evaporation_link, lz_evaporation);
  // Nor does the lower zone lose its evaporation demand to a partner without a code 28 (the
  // lower zone itself publishes none): the demand left by the upper zone stays its demand.
  ASSERT_EQ(at(lz, 28), nullptr);
  lz.connect(lz, 28);
  EXPECT_EQ(lz.evaporation_demand_link, &uz.residual_demand);
}

TEST(SacSmaModules, ActivatedVariablesListAndCopyTheSavedSeries) {
  VariantScope variant;
  ZONES z("Internal variables to save :\nIV\t1\nQ out\t1\n",
          "Internal variables to save :\nQ out\t1\n");
  Array1<int32_t> list;
  z.uz.list_activated_variables_sac_sma_uz(list);
  EXPECT_EQ(std::vector<int32_t>(list.data(), list.data() + list.size()),
            (std::vector<int32_t>{1014, 1015, 1016, 1008, 1009, 1010}));
  z.lz.list_activated_variables_sac_sma_lz(list);
  EXPECT_EQ(std::vector<int32_t>(list.data(), list.data() + list.size()),
            (std::vector<int32_t>{1020}));
  z.lz.e3_series(3) = 2.5;
  Array2<double> matrix;
  z.lz.copy_activated_variables_sac_sma_lz(matrix);
  EXPECT_EQ(matrix.size(2), 1);
  EXPECT_EQ(matrix(3, 1), 2.5);
  SAC_SMA_ASSESSMENT_MODEL out;
  place(out, "v_out");
  out.initialise_model();
  out.list_activated_variables_sac_sma_assessment(list);
  EXPECT_EQ(std::vector<int32_t>(list.data(), list.data() + list.size()),
            (std::vector<int32_t>{1007, 1001, 1002, 1003, 1004, 1005, 1006}));
  out.Qsubbf_series(2) = 4.0;
  out.copy_activated_variables_sac_sma_assessment(matrix);
  EXPECT_EQ(matrix.size(2), 7);
  EXPECT_EQ(matrix(2, 5), 4.0);
}

TEST(SacSmaModules, ResultFilesOfAThreeStepSeries) {
  VariantScope variant;
  const std::string save = "Internal variables to save :\nIV\t1\nQ out\t1\n";
  ZONES z("Parameters :\nS_adimp\t0.1\n" + save +
              "Initial conditions :\nC_tw/M_tw\t0.9\nC_fw/M_fw\t0.9\n",
          save + "Initial conditions :\nC_fp/M_fp\t0.5\n", 1800.0, 3600);
  SAC_SMA_ASSESSMENT_MODEL out;
  place(out, "z_out", 1800.0, 3600);
  out.initialise_model();
  for (int32_t code : {27, 31, 25, 26, 7, 32, 34, 35, 36}) out.connect(z.uz, code);
  for (int32_t code : {6, 33}) out.connect(z.lz, code);
  double rain = 2.0, pet = 0.3;
  z.uz.rain.link = &rain;
  z.uz.pet.link = &pet;
  std::vector<std::vector<double>> uz_series(13), lz_series(12), out_series(8);
  for (int32_t n = 1; n <= 3; ++n) {
    for (MESH_GEN_HYDROLOGY* m : std::initializer_list<MESH_GEN_HYDROLOGY*>{&z.uz, &z.lz, &out})
      m->current_step = n;
    for (int32_t s = 1; s <= 2; ++s) {
      z.uz.rk_stage = z.lz.rk_stage = s;
      z.uz.compute_one_time_step();
      z.lz.compute_one_time_step();
      z.uz.rk_stage = z.lz.rk_stage = -s;
      z.uz.compute_one_time_step();
      z.lz.compute_one_time_step();
      out.compute_one_time_step();
    }
    const SAC_SMA_UZ_PRODUCTION_MODEL& u = z.uz;
    const SAC_SMA_LZ_PRODUCTION_MODEL& l = z.lz;
    const double uz_now[] = {u.C_tw.x, u.C_fw.x, u.C_adimp.x, u.e1,  u.e2,       u.e5, u.qft,
                             u.qtf,    u.qif,    u.qperc,     u.qsr, u.qinadimp, u.qdr};
    const double lz_now[] = {l.C_tw.x, l.C_fp.x, l.C_fs.x, l.e3,     l.qfp,    l.qfs,
                             l.qintw,  l.qinfp,  l.qinfs,  l.qouttw, l.qoutfp, l.qoutfs};
    const double out_now[] = {
        out.outflow, out.total_evaporation, out.Qof, out.Qif, out.Qbf, out.Qsubbf, out.Qsurf,
        out.Qbase};
    for (int i = 0; i < 13; ++i) uz_series[i].push_back(uz_now[i]);
    for (int i = 0; i < 12; ++i) lz_series[i].push_back(lz_now[i]);
    for (int i = 0; i < 8; ++i) out_series[i].push_back(out_now[i]);
  }
  // The percolation saved is the upper zone's own, before the lower zone lowers it: here the
  // lower zone has room, so both agree.
  z.uz.close_results();
  z.lz.close_results();
  out.close_results();
  const auto file = [](const std::string& name) {
    return test::read_file(test::temp_dir() / name);
  };
  const char* uz_suffixes[] = {"_Ctw", "_Cfw", "_Cadimp", "_e1",  "_e2",       "_e5", "_qft",
                               "_qtf", "_qif", "_qperc",  "_qsr", "_qinadimp", "_qdr"};
  for (int i = 0; i < 13; ++i) {
    SCOPED_TRACE(uz_suffixes[i]);
    EXPECT_EQ(file(std::string("z_UZ") + uz_suffixes[i] + ".txt"), text_file(uz_series[i]));
    EXPECT_EQ(file(std::string("z_UZ") + uz_suffixes[i] + ".dat"), data_file(uz_series[i]));
  }
  const char* lz_suffixes[] = {"_Ctw",   "_Cfp",   "_Cfs",   "_e3",     "_qfp",    "_qfs",
                               "_qintw", "_qinfp", "_qinfs", "_qouttw", "_qoutfp", "_qoutfs"};
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(lz_suffixes[i]);
    EXPECT_EQ(file(std::string("z_LZ") + lz_suffixes[i] + ".txt"), text_file(lz_series[i]));
    EXPECT_EQ(file(std::string("z_LZ") + lz_suffixes[i] + ".dat"), data_file(lz_series[i]));
  }
  const char* out_suffixes[] = {"", "_Etot", "_Qof", "_Qif", "_Qbf", "_Qsubbf", "_Qsurf", "_Qbase"};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(out_suffixes[i]);
    EXPECT_EQ(file(std::string("z_out") + out_suffixes[i] + ".txt"), text_file(out_series[i]));
    EXPECT_EQ(file(std::string("z_out") + out_suffixes[i] + ".dat"), data_file(out_series[i]));
  }
  EXPECT_GT(out_series[0][2], 0.0);                         // water reached the channel
  EXPECT_EQ(lz_series[9], (std::vector<double>{0, 0, 0}));  // qouttw is never set
}

// The primary free water takes what the supplementary store cannot and has no capacity of its
// own: 100 mm/h of percolation over an empty tension water beside full free-water stores fills
// it above M_LZ_FP. A new run starts from the states the first one wrote, each given as its
// ratio to its capacity (before, a share above 1 stopped it), and over dry hours lets out what
// it holds without taking more.
TEST(SacSmaModules, LowerZoneRestartsFromTheStatesItWroteAbovePrimaryCapacity) {
  VariantScope variant;
  ConsoleCapture console;
  double percolation = 0.0, demand = 0.0, upper_capacity = 50.0;
  const auto run = [&](SAC_SMA_LZ_PRODUCTION_MODEL& lz, int32_t steps, double rate) {
    lz.percolation_link = &percolation;
    lz.evaporation_demand_link = &demand;
    lz.uz_tension_capacity_link = &upper_capacity;
    lz.prepare_simulation_start();
    for (int32_t k = 1; k <= steps; ++k) {
      lz.current_step = k;
      for (int32_t s = 1; s <= 2; ++s) {
        percolation = rate;  // the upper zone's flux pass sets it anew at every stage
        module_test::run_stage(lz, s);
      }
    }
  };
  SAC_SMA_LZ_PRODUCTION_MODEL first;
  place(first, "w_LZ", 3600.0, 2 * 3600,
        "Internal variables to save :\nIV\t1\nInitial conditions :\nC_tw/M_tw\t0\n"
        "C_fp/M_fp\t1\nC_fs/M_fs\t1\n");
  give_global_scheme(first, {0.5, 0.5});
  first.initialise_model();
  run(first, 2, 100.0);
  first.close_results();
  std::string restart = "Initial conditions :\n";
  std::vector<double> written;
  for (const auto& [suffix, key, capacity] : {std::tuple{"_Ctw", "C_tw/M_tw", first.M_LZ_TW},
                                              std::tuple{"_Cfp", "C_fp/M_fp", first.M_LZ_FP},
                                              std::tuple{"_Cfs", "C_fs/M_fs", first.M_LZ_FS}}) {
    DATED_SERIES series;
    ASSERT_TRUE(read_dated_series_stream(
        test::read_file(test::temp_dir() / ("w_LZ" + std::string(suffix) + ".dat")), series));
    ASSERT_EQ(series.record_count, 3);
    written.push_back(series.values[1]);
    char line[96];
    std::snprintf(line, sizeof line, "%s\t%.17g\n", key, written.back() / capacity);
    restart += line;
  }
  EXPECT_GT(written[1], 1.3 * first.M_LZ_FP) << restart;

  SAC_SMA_LZ_PRODUCTION_MODEL second;
  place(second, "r_LZ", 3600.0, 2000 * 3600, restart);
  give_global_scheme(second, {0.5, 0.5});
  ASSERT_EQ(module_test::stop_of([&] { second.initialise_model(); }), "");
  second.prepare_simulation_start();
  EXPECT_NEAR(second.C_tw.x, written[0], 1e-13 * written[0]);
  EXPECT_NEAR(second.C_fp.x, written[1], 1e-13 * written[1]);
  EXPECT_NEAR(second.C_fs.x, written[2], 1e-13 * written[2]);
  const double held = second.C_tw.x + second.C_fp.x + second.C_fs.x;
  double kept = held;
  for (int32_t k = 1; k <= 2000; ++k) {
    second.current_step = k;
    for (int32_t s = 1; s <= 2; ++s) {
      percolation = 0.0;
      module_test::run_stage(second, s);
    }
    const double now = second.C_tw.x + second.C_fp.x + second.C_fs.x;
    ASSERT_LE(now, kept) << "step " << k;
    ASSERT_GE(std::min({second.C_tw.x, second.C_fp.x, second.C_fs.x}), 0.0) << "step " << k;
    kept = now;
  }
  // The primary store drains below its capacity; the tension water keeps what it took.
  EXPECT_LT(second.C_fp.x, second.M_LZ_FP);
  EXPECT_GE(second.C_tw.x, written[0]);
}

TEST(SacSmaModules, DestructionIsAnnouncedAndReleasesTheLinks) {
  VariantScope variant;
  ConsoleCapture console;
  {
    SAC_SMA_UZ_PRODUCTION_MODEL uz;
    SAC_SMA_LZ_PRODUCTION_MODEL lz;
    SAC_SMA_ASSESSMENT_MODEL out;
    uz.connect(lz, 29);
    uz.destroy_sac_sma_uz();
    EXPECT_EQ(uz.lz_deficit_ratio_link, nullptr);
    EXPECT_EQ(uz.flux_saver, nullptr);
    console.clear();
  }
  EXPECT_EQ(console.text(),
            " Destructing the SAC_SMA_assessment_model object ...\n"
            " Destructing the SAC_SMA_LZ_production_model object ...\n"
            " Destructing the SAC_SMA_UZ_production_model object ...\n");
}

}  // namespace
}  // namespace nolt
