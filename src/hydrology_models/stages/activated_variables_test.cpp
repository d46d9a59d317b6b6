// The activated internal variables of the modules, gathered by the sub-basin and by the
// distributed model: the codes in their fixed order, the matrix widths, the transfers' codes by
// type code and the sub-basin selector.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/console/console.hpp"
#include "hydrology/models/distributed/distributed_production.hpp"
#include "hydrology/models/distributed/distributed_transfer.hpp"
#include "hydrology/models/distributed_model/distributed_hydro_model.hpp"
#include "hydrology/models/production/gr4_production.hpp"
#include "hydrology/models/production/soil_moisture.hpp"
#include "hydrology/models/subbasin/hydro_model.hpp"
#include "hydrology/models/transfer/gr4_routing.hpp"
#include "hydrology/models/transfer/reservoir_transfer.hpp"
#include "hydrology/models/transfer/uh_transfer.hpp"
#include "hydrology_models/assessment/sum_assessment.hpp"
#include "hydrology_models/hbv/hbv_soil.hpp"
#include "hydrology_models/hbv/hbv_uz.hpp"
#include "hydrology_models/nam/nam_root_zone.hpp"
#include "hydrology_models/nam/nam_surface_storage.hpp"
#include "hydrology_models/sac_sma/sac_sma_assessment.hpp"
#include "hydrology_models/sac_sma/sac_sma_lz.hpp"
#include "hydrology_models/sac_sma/sac_sma_uz.hpp"

namespace nolt {
namespace {

constexpr int32_t steps = 4;

Array1<double> series(double first) {
  Array1<double> s(steps);
  for (int32_t t = 1; t <= steps; ++t) s(t) = first + t;
  return s;
}

std::vector<int32_t> codes_of(MESH_GEN_HYDROLOGY& module) {
  Array1<int32_t> list;
  module.list_activated_variables(list);
  std::vector<int32_t> v;
  for (int64_t k = 1; k <= list.size(); ++k) v.push_back(list(k));
  return v;
}

std::vector<int32_t> to_vector(const Array1<int32_t>& list) {
  std::vector<int32_t> v;
  for (int64_t k = 1; k <= list.size(); ++k) v.push_back(list(k));
  return v;
}

// A VHM production keeping U (first value 100) and, with `ratios`, its four ratios.
std::unique_ptr<VHM_PRODUCTION_MODEL> vhm(bool u, bool ratios) {
  auto m = std::make_unique<VHM_PRODUCTION_MODEL>();
  if (u) m->u_series = series(100.0);
  if (ratios) {
    m->xu = series(200.0);
    m->xof = series(300.0);
    m->xif = series(400.0);
    m->xbf = series(500.0);
  }
  return m;
}

std::unique_ptr<RESERVOIR_TRANSFER_MODEL> reservoir(int32_t type_code, double first) {
  auto m = std::make_unique<RESERVOIR_TRANSFER_MODEL>();
  m->model_code = type_code;
  m->outflow_series = series(first);
  return m;
}

TEST(ActivatedInternalVariables, EachModuleClassListsItsCodesInItsOrder) {
  ConsoleCapture console;
  auto hbv_soil = std::make_unique<HBV_SOIL_PRODUCTION_MODEL>();
  hbv_soil->fluxes_saved = true;
  auto hbv_uz = std::make_unique<HBV_UZ_PRODUCTION_MODEL>();
  hbv_uz->state_saved = hbv_uz->fluxes_saved = true;
  auto distributed = std::make_unique<DISTRIBUTED_PRODUCTION_MODEL>();
  distributed->soil_moisture_series = series(0.0);
  distributed->reservoir_level_series = series(0.0);
  distributed->reservoir_outflow_ratio_series = series(0.0);
  distributed->flow_ratio_series = series(0.0);
  // The assessment's reader makes all its series.
  auto sac = std::make_unique<SAC_SMA_ASSESSMENT_MODEL>();
  for (Array1<double>* s : {&sac->outflow_series, &sac->total_evaporation_series, &sac->Qof_series,
                            &sac->Qif_series, &sac->Qbf_series, &sac->Qsubbf_series,
                            &sac->Qsurf_series, &sac->Qbase_series}) {
    *s = series(0.0);
  }
  auto uh = std::make_unique<UH_TRANSFER_MODEL>();
  uh->model_code = 17;
  uh->outflow_series = series(0.0);
  auto routing = std::make_unique<DISTRIBUTED_TRANSFER_MODEL>();
  routing->model_code = 8;
  routing->outflow_series = series(0.0);
  const struct {
    const char* what;
    MESH_GEN_HYDROLOGY* module;
    std::vector<int32_t> codes;
  } cases[] = {
      {"VHM with U only", vhm(true, false).release(), {204}},
      {"VHM with x only", vhm(false, true).release(), {205, 206, 207, 208}},
      {"VHM with nothing", vhm(false, false).release(), {}},
      {"distributed production, all on", distributed.get(), {703, 704, 706, 705}},
      {"HBV soil with Q out", hbv_soil.get(), {910, 904, 907}},
      {"HBV upper zone with Su and Q out", hbv_uz.get(), {901, 902, 909, 906, 907}},
      {"SAC-SMA assessment", sac.get(), {1007, 1001, 1002, 1003, 1004, 1005, 1006}},
      {"two-layer interflow reservoir", reservoir(7, 0.0).release(), {702}},
      {"VHM base-flow reservoir", reservoir(2, 0.0).release(), {203}},
      {"NAM interflow unit hydrograph", uh.get(), {1102}},
      {"distributed transfer", routing.get(), {701}},
      {"GR4 production", new GR4_PRODUCTION_MODEL(), {}},
      {"GR4 routing", new GR4_ROUTING_TRANSFER_MODEL(), {}},
      {"sum assessment", new SUM_ASSESSMENT_MODEL(), {}},
      {"VHMmodif", new VHMMODIF_PRODUCTION_MODEL(), {}},
  };
  std::vector<std::unique_ptr<MESH_GEN_HYDROLOGY>> owned;
  for (const auto& c : cases) {
    if (c.module != hbv_soil.get() && c.module != hbv_uz.get() && c.module != distributed.get() &&
        c.module != uh.get() && c.module != routing.get() &&
        c.module != sac.get()) {
      owned.emplace_back(c.module);
    }
    EXPECT_EQ(codes_of(*c.module), c.codes) << c.what;
    // Asked twice, the same answer.
    EXPECT_EQ(codes_of(*c.module), c.codes) << c.what;
  }
  EXPECT_EQ(console.text().find("ERROR"), std::string::npos);
}

// The classes and codes of the other modules: the NAM and SAC-SMA stores by their two
// switches, the transfers by their type codes.
TEST(ActivatedInternalVariables, OtherStoresAndTransferTypesListTheirCodes) {
  ConsoleCapture console;
  auto nam_surface = std::make_unique<NAM_SURFACE_STORAGE_PRODUCTION_MODEL>();
  nam_surface->fluxes_saved = true;  // four flux series written, one listed
  auto nam_root = std::make_unique<NAM_RZ_PRODUCTION_MODEL>();
  nam_root->state_saved = nam_root->fluxes_saved = true;
  auto sac_uz_fluxes = std::make_unique<SAC_SMA_UZ_PRODUCTION_MODEL>();
  sac_uz_fluxes->fluxes_saved = true;
  auto sac_uz_state = std::make_unique<SAC_SMA_UZ_PRODUCTION_MODEL>();
  sac_uz_state->state_saved = true;
  auto sac_lz = std::make_unique<SAC_SMA_LZ_PRODUCTION_MODEL>();
  sac_lz->state_saved = sac_lz->fluxes_saved = true;
  auto uh = std::make_unique<UH_TRANSFER_MODEL>();
  uh->model_code = 2;
  const struct {
    const char* what;
    MESH_GEN_HYDROLOGY* module;
    std::vector<int32_t> codes;
  } cases[] = {
      {"NAM surface storage with Q out", nam_surface.get(), {1104}},
      {"NAM root zone with IV and Q out", nam_root.get(), {1108, 1105, 1106}},
      {"SAC-SMA upper zone with Q out", sac_uz_fluxes.get(), {1008, 1009, 1010}},
      {"SAC-SMA upper zone with IV", sac_uz_state.get(), {1014, 1015, 1016}},
      {"SAC-SMA lower zone with IV and Q out", sac_lz.get(), {1017, 1018, 1019, 1020}},
      {"VHM unit hydrograph", uh.get(), {1102}},
  };
  for (const auto& c : cases) EXPECT_EQ(codes_of(*c.module), c.codes) << c.what;
  for (const auto& [type, code] : std::vector<std::pair<int32_t, int32_t>>{
           {2, 203}, {3, 202}, {4, 201}, {7, 702}, {9, 903}, {12, 1021}, {16, 1101}, {18, 1103}}) {
    EXPECT_EQ(codes_of(*reservoir(type, 0.0)), std::vector<int32_t>{code}) << "type " << type;
  }
  EXPECT_EQ(console.text().find("ERROR"), std::string::npos);
  EXPECT_EQ(console.text().find("Not implemented"), std::string::npos);
}

TEST(ActivatedInternalVariables, MatricesFollowTheListsColumnByColumn) {
  ConsoleCapture console;
  auto both = vhm(true, true);
  Array2<double> m;
  both->copy_activated_variables(m);
  ASSERT_EQ(m.size(1), steps);
  ASSERT_EQ(m.size(2), 5);
  for (int32_t k = 1; k <= 5; ++k) EXPECT_EQ(m(2, k), 100.0 * k + 2) << k;
  auto none = vhm(false, false);
  none->copy_activated_variables(m);
  EXPECT_FALSE(m.is_allocated());
  auto r = reservoir(4, 10.0);
  r->copy_activated_variables(m);
  ASSERT_EQ(m.size(2), 1);
  EXPECT_EQ(m(3, 1), 13.0);
}

// The transfers whose type code has no variable code: one entry all the same, their line, and
// still one column, so that list and matrix keep the same width.
TEST(ActivatedInternalVariables, TransfersWithoutACodeKeepTheirEntryAndColumn) {
  const struct {
    std::unique_ptr<MESH_GEN_HYDROLOGY> module;
    const char* line;
  } cases[] = {
      {reservoir(1, 0.0), " Not implemented so far\n"},
      {reservoir(11, 0.0), " Not implemented so far\n"},
      {reservoir(5, 0.0), " ERROR : Not a known type of model for linear reservoir!\n"},
  };
  for (const auto& c : cases) {
    ConsoleCapture console;
    EXPECT_EQ(codes_of(*c.module), std::vector<int32_t>{0});
    EXPECT_EQ(console.text(), c.line);
    Array2<double> m;
    c.module->copy_activated_variables(m);
    EXPECT_EQ(m.size(2), 1);
  }
  for (const int32_t type : {7, 8}) {
    ConsoleCapture console;
    UH_TRANSFER_MODEL uh;
    uh.model_code = type;
    EXPECT_EQ(codes_of(uh), std::vector<int32_t>{0});
    EXPECT_EQ(console.text(), " ERROR : Not a known type of model for linear reservoir!\n");
  }
}

// A sub-basin period of `steps` instants, an hour apart.
void set_period(HYDRO_MODEL& sub) {
  sub.time_step = 3600.0;
  sub.simulation_start = 1000;
  sub.simulation_end = 1000 + int64_t{3600} * (steps - 1);
}

// A VHM sub-basin: production (U and x), then base-flow, interflow and overland reservoirs.
std::unique_ptr<HYDRO_MODEL> vhm_subbasin(double shift) {
  auto sub = std::make_unique<HYDRO_MODEL>();
  sub->nb_time_steps = steps;
  sub->production_models.allocate(1);
  auto production = vhm(true, true);
  production->u_series = series(shift);
  sub->production_models(1) = std::move(production);
  sub->nb_production_models = 1;
  sub->transfer_models.allocate(3);
  sub->transfer_models(1) = reservoir(2, shift + 10.0);
  sub->transfer_models(2) = reservoir(3, shift + 20.0);
  sub->transfer_models(3) = reservoir(4, shift + 30.0);
  sub->nb_transfer_models = 3;
  return sub;
}

TEST(ActivatedInternalVariables, SubBasinGathersProductionThenTransfers) {
  ConsoleCapture console;
  auto sub = vhm_subbasin(0.0);
  Array1<int32_t> list;
  sub->list_activated_variables_subbasin(list);
  EXPECT_EQ(to_vector(list), (std::vector<int32_t>{204, 205, 206, 207, 208, 203, 202, 201}));
  Array2<double> m;
  sub->copy_activated_variables_subbasin(m);
  ASSERT_EQ(m.size(1), steps);
  ASSERT_EQ(m.size(2), 8);
  EXPECT_EQ(m(1, 1), 1.0);
  EXPECT_EQ(m(4, 6), 14.0);
  EXPECT_EQ(m(4, 8), 34.0);
  // Nothing listed: an allocated empty list and no matrix.
  HYDRO_MODEL empty;
  empty.nb_time_steps = steps;
  empty.list_activated_variables_subbasin(list);
  EXPECT_TRUE(list.is_allocated() || list.size() == 0);
  EXPECT_EQ(list.size(), 0);
  empty.copy_activated_variables_subbasin(m);
  EXPECT_FALSE(m.is_allocated());
}

TEST(ActivatedInternalVariables, TwoLayerSubBasinListsItsTwoTransfersAfterAnEmptyProduction) {
  // A type-7 sub-basin whose distributed production keeps nothing: the surface-layer routing
  // (701) and the interflow reservoir (702), whose outflows are the two columns. Fed by its
  // gridded inputs, it counts no lumped steps: the rows are the instants of its period.
  ConsoleCapture console;
  HYDRO_MODEL sub;
  set_period(sub);
  ASSERT_EQ(sub.nb_time_steps, 0);
  sub.production_models.allocate(1);
  sub.production_models(1) = std::make_unique<DISTRIBUTED_PRODUCTION_MODEL>();
  sub.nb_production_models = 1;
  auto routing = std::make_unique<DISTRIBUTED_TRANSFER_MODEL>();
  routing->model_code = 7;
  routing->outflow_series = series(10.0);
  sub.transfer_models.allocate(2);
  sub.transfer_models(1) = std::move(routing);
  sub.transfer_models(2) = reservoir(7, 20.0);
  sub.nb_transfer_models = 2;
  Array1<int32_t> list;
  sub.list_activated_variables_subbasin(list);
  EXPECT_EQ(to_vector(list), (std::vector<int32_t>{701, 702}));
  Array2<double> m;
  sub.copy_activated_variables_subbasin(m);
  ASSERT_EQ(m.size(1), steps);
  ASSERT_EQ(m.size(2), 2);
  EXPECT_EQ(m(3, 1), 13.0);
  EXPECT_EQ(m(3, 2), 23.0);
}

class DerivedSubBasin : public HYDRO_MODEL {};

TEST(ActivatedInternalVariables, DistributedModelInComputingOrderAndBySelector) {
  ConsoleCapture console;
  DISTRIBUTED_HYDRO_MODEL model;
  model.time_step_count = steps;
  model.nb_subbasins = 4;
  model.subbasin_models.allocate(4);
  for (int32_t k = 1; k <= 3; ++k) model.subbasin_models(k) = vhm_subbasin(1000.0 * k);
  // Sub-basin 4 is not exactly a sub-basin model: skipped.
  model.subbasin_models(4) = std::make_unique<DerivedSubBasin>();
  model.computation_order.init_list_of_integer();
  for (const int32_t j : {3, 1, 2, 4}) model.computation_order.add_to_list_of_integer(j);
  Array1<int32_t> list;
  model.list_activated_variables_distributed_hydro_model(list);
  ASSERT_EQ(list.size(), 24);
  Array2<double> m;
  model.copy_activated_variables_distributed_hydro_model(m);
  ASSERT_EQ(m.size(1), steps);
  ASSERT_EQ(m.size(2), 24);
  // Sub-basin 3 first, then 1, then 2: column 1 is each one's U.
  EXPECT_EQ(m(1, 1), 3001.0);
  EXPECT_EQ(m(1, 9), 1001.0);
  EXPECT_EQ(m(1, 17), 2001.0);
  // One sub-basin: its codes only, its columns from column 1 in a matrix of the full width.
  model.list_activated_variables_distributed_hydro_model(list, 1);
  EXPECT_EQ(to_vector(list), (std::vector<int32_t>{204, 205, 206, 207, 208, 203, 202, 201}));
  model.copy_activated_variables_distributed_hydro_model(m, 1);
  ASSERT_EQ(m.size(2), 24);
  EXPECT_EQ(m(2, 1), 1002.0);
  EXPECT_EQ(m(2, 9), 0.0);
  // A selector that names no computed sub-basin: an empty list, the full width unwritten.
  model.list_activated_variables_distributed_hydro_model(list, 7);
  EXPECT_EQ(list.size(), 0);
  model.copy_activated_variables_distributed_hydro_model(m, 7);
  EXPECT_EQ(m.size(2), 24);
  EXPECT_EQ(m(1, 1), 0.0);
}

}  // namespace
}  // namespace nolt
