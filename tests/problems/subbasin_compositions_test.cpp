// The twelve sub-basin model types built from their files: the classes, type codes, path
// suffixes and connections of each composition, each module reading its own parameter file,
// and the HBV, SAC-SMA and NAM chains stepped by the sub-basin against the same chains driven
// stage by stage by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <typeinfo>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "hbv_chain.hpp"
#include "hydrology/models/distributed/distributed_production.hpp"
#include "hydrology/models/distributed_model/distributed_hydro_model.hpp"
#include "hydrology/models/distributed/distributed_transfer.hpp"
#include "hydrology/models/production/gr4_production.hpp"
#include "hydrology/models/production/soil_moisture.hpp"
#include "hydrology/models/subbasin/subbasin_module_factory.hpp"
#include "hydrology/models/transfer/gr4_routing.hpp"
#include "hydrology/models/transfer/uh_transfer.hpp"
#include "hydrology_models/factory/subbasin_module_factory.hpp"
#include "hydrology_models/nam/nam_root_zone.hpp"
#include "hydrology_models/nam/nam_surface_storage.hpp"
#include "hydrology_models/sac_sma/sac_sma_assessment.hpp"
#include "hydrology_models/sac_sma/sac_sma_lz.hpp"
#include "hydrology_models/sac_sma/sac_sma_uz.hpp"
#include "sacsma_nam_climate.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using hbv_problem::VariantScope;

struct FactoryScope {
  FactoryScope() : saved(subbasin_module_factory()) { install_subbasin_module_factory(); }
  ~FactoryScope() { set_subbasin_module_factory(saved); }
  SUBBASIN_MODULE_FACTORY saved;
};

std::string dir() { return test::temp_dir().string() + "/"; }

// A sub-basin of `type` in the test's directory: `steps` hourly steps, a 2 x 2 grid of cells of
// 100 m², the given Runge-Kutta order and weights.
void prepare(HYDRO_MODEL& s, int32_t type, int32_t steps, int32_t order = 0,
             std::vector<double> weights = {}) {
  s.set_simulation_paths(dir(), "simul");
  s.model_code = type;
  s.time_step = 3600.0;
  s.simulation_start = 0;
  s.simulation_end = static_cast<int64_t>(steps - 1) * 3600;
  s.cell_measure = 100.0;
  s.subbasin_area = 400.0;
  s.rk_stage_count = order;
  if (!weights.empty()) {
    s.rk_coefficients.allocate(static_cast<int64_t>(weights.size()));
    for (size_t k = 0; k < weights.size(); ++k)
      s.rk_coefficients(static_cast<int64_t>(k) + 1) = weights[k];
  }
  s.nb_time_steps = steps;
  s.lumped_rain.allocate(steps);
  s.lumped_evaporation.allocate(steps);
  s.rain_grid = Array2<double>(2, 2);
  s.evaporation_grid = Array2<double>(2, 2);
  s.runoff_coefficients = Array2<float>(2, 2);
}

struct EXPECTED_MODULE {
  int32_t kind;  // 1 production, 2 transfer, 3 assessment
  int32_t index;
  const std::type_info* type;
  int32_t code;
  std::string suffix;
  std::string output_suffix;
  bool cell_area;
};

struct COMPOSITION_CASE {
  int32_t type;
  std::array<int32_t, 3> counts;
  std::vector<EXPECTED_MODULE> modules;
};

std::vector<COMPOSITION_CASE> composition_cases() {
  const auto* res = &typeid(RESERVOIR_TRANSFER_MODEL);
  const auto* uh = &typeid(UH_TRANSFER_MODEL);
  const auto* dp = &typeid(DISTRIBUTED_PRODUCTION_MODEL);
  const auto* dt = &typeid(DISTRIBUTED_TRANSFER_MODEL);
  const auto* vhm = &typeid(VHM_PRODUCTION_MODEL);
  return {
      {1, {0, 1, 0}, {{2, 1, res, 1, "_reservoir", "_reservoir", false}}},
      {2,
       {1, 3, 0},
       {{1, 1, vhm, 1, "_soil", "_soil", false},
        {2, 1, res, 2, "_bf", "_bf", false},
        {2, 2, res, 3, "_if", "_if", false},
        {2, 3, res, 4, "_of", "_of", false}}},
      {3, {1, 1, 0}, {{1, 1, dp, 3, "_soil", "_soil", true}, {2, 1, dt, 3, "_of", "_of", true}}},
      {4,
       {1, 3, 0},
       {{1, 1, &typeid(VHMMODIF_PRODUCTION_MODEL), 1, "_soil", "_soil", false},
        {2, 1, res, 2, "_bf", "_bf", false},
        {2, 2, res, 3, "_if", "_if", false},
        {2, 3, dt, 4, "_of", "_of", false}}},
      {5,
       {1, 3, 0},
       {{1, 1, vhm, 1, "_soil", "_soil", false},
        {2, 1, res, 10, "_bf", "_bf", false},
        {2, 2, res, 11, "_if", "_if", false},
        {2, 3, uh, 14, "_of", "_of", false}}},
      {6,
       {1, 3, 0},
       {{1, 1, &typeid(GR4_PRODUCTION_MODEL), 6, "_GR4", "_soil", false},
        {2, 1, uh, 7, "_GR4", "_GR4_UH1", false},
        {2, 2, uh, 8, "_GR4", "_GR4_UH2", false},
        {2, 3, &typeid(GR4_ROUTING_TRANSFER_MODEL), 9, "_GR4", "_GR4_out", false}}},
      {7,
       {1, 2, 0},
       {{1, 1, dp, 7, "_soil", "_soil", true},
        {2, 1, dt, 7, "_of", "_of", true},
        {2, 2, res, 7, "_if", "_if", true}}},
      {8,
       {1, 2, 0},
       {{1, 1, dp, 8, "_soil", "_soil", true},
        {2, 1, dt, 8, "_of", "_of", true},
        {2, 2, dt, 8, "_if", "_if", true}}},
      {9,
       {2, 1, 1},
       {{1, 1, &typeid(HBV_SOIL_PRODUCTION_MODEL), 9, "_soil", "_soil", false},
        {1, 2, &typeid(HBV_UZ_PRODUCTION_MODEL), 9, "_UZ", "_UZ", false},
        {2, 1, res, 9, "_bf", "_bf", false},
        {3, 1, &typeid(SUM_ASSESSMENT_MODEL), 9, "_out", "_out", false}}},
      {10,
       {2, 0, 1},
       {{1, 1, &typeid(SAC_SMA_UZ_PRODUCTION_MODEL), 10, "_UZ", "_UZ", false},
        {1, 2, &typeid(SAC_SMA_LZ_PRODUCTION_MODEL), 10, "_LZ", "_LZ", false},
        {3, 1, &typeid(SAC_SMA_ASSESSMENT_MODEL), 10, "_out", "_out", false}}},
      {11,
       {2, 3, 1},
       {{1, 1, &typeid(NAM_SURFACE_STORAGE_PRODUCTION_MODEL), 11, "_SS", "_SS", false},
        {1, 2, &typeid(NAM_RZ_PRODUCTION_MODEL), 11, "_RZ", "_RZ", false},
        {2, 1, res, 16, "_OF", "_OF", false},
        {2, 2, uh, 17, "_IF", "_IF", false},
        {2, 3, res, 18, "_BF", "_BF", false},
        {3, 1, &typeid(SUM_ASSESSMENT_MODEL), 11, "_out", "_out", false}}},
      {12,
       {2, 1, 1},
       {{1, 1, &typeid(SAC_SMA_UZ_PRODUCTION_MODEL), 12, "_UZ", "_UZ", false},
        {1, 2, &typeid(SAC_SMA_LZ_PRODUCTION_MODEL), 12, "_LZ", "_LZ", false},
        {2, 1, res, 12, "_of", "_of", false},
        {3, 1, &typeid(SAC_SMA_ASSESSMENT_MODEL), 12, "_out", "_out", false}}},
  };
}

// A unit hydrograph built as a cascade of two reservoirs; its reader then gives the module
// the Nash code 14.
const std::string nash_cascade =
    " Method to compute UH :\nType\t3\t\n Nash UH parameters :\n"
    "Number of linear reservoirs\t2\t\nTime to peak\t2\t\n";

void clear_directory() {
  for (const auto& entry : std::filesystem::directory_iterator(test::temp_dir())) {
    std::filesystem::remove_all(entry.path());
  }
}

TEST(SubbasinCompositions, EveryTypeBuildsItsModulesAndEachReadsItsOwnFile) {
  ConsoleCapture console;
  VariantScope variant(LibraryVariant::nolt_hydrology);
  FactoryScope factory;
  for (const COMPOSITION_CASE& c : composition_cases()) {
    SCOPED_TRACE("type " + std::to_string(c.type));
    clear_directory();
    // Each file carries a probe value of its own; GR4's four modules share one file.
    std::vector<std::string> written;
    for (const EXPECTED_MODULE& m : c.modules) {
      const std::string name = "simul" + m.suffix + ".param";
      if (std::find(written.begin(), written.end(), name) != written.end()) continue;
      written.push_back(name);
      // VHMmodif2's overland flow needs a way to build its unit hydrograph: a Nash cascade.
      const std::string extra = c.type == 5 && m.suffix == "_of" ? nash_cascade : "";
      test::write_file(test::temp_dir() / name,
                       " Probe :\nId\t" + std::to_string(written.size()) + "\t\n" + extra);
    }
    HYDRO_MODEL s;
    prepare(s, c.type, 4);
    s.initialise_model();
    EXPECT_TRUE(std::filesystem::exists(test::temp_dir() / "transfer.param.default"));
    EXPECT_EQ(s.nb_production_models, c.counts[0]);
    EXPECT_EQ(s.nb_transfer_models, c.counts[1]);
    EXPECT_EQ(s.nb_assessment_models, c.counts[2]);
    EXPECT_EQ(s.output_references.size(), c.type <= 8 ? c.counts[1] : 1);
    if (c.type == 10) {
      EXPECT_FALSE(s.transfer_models.is_allocated());
    }
    for (const EXPECTED_MODULE& m : c.modules) {
      SCOPED_TRACE("module " + std::to_string(m.kind) + "." + std::to_string(m.index));
      MESH_GEN_HYDROLOGY& module = s.module_at(m.kind, m.index);
      EXPECT_EQ(typeid(module), *m.type);
      EXPECT_EQ(module.model_code, m.code);
      EXPECT_EQ(module.simulation_path, dir() + "simul" + m.suffix);
      EXPECT_EQ(module.output_path, dir() + "simul" + m.output_suffix);
      EXPECT_EQ(module.cell_measure, m.cell_area ? 100.0 : 0.0);
      EXPECT_EQ(module.time_step, 1.0) << "read as hours by the module's reader";
      if (m.kind == 3 && c.type != 10 && c.type != 12) continue;  // the sum reads no file
      const auto at = std::find(written.begin(), written.end(), "simul" + m.suffix + ".param");
      double id = 0.0;
      module.parameters.get_double_parameter("Id", "Probe", id, 0.0);
      EXPECT_EQ(id, static_cast<double>(at - written.begin() + 1));
    }
    // The outflows: each transfer's for the lumped types, the assessment's after them.
    if (c.type <= 8) {
      for (int32_t k = 1; k <= c.counts[1]; ++k) {
        EXPECT_EQ(s.output_references(k),
                  s.module_at(2, k).get_value_pointer_by_kind(0, {}, {}, 0, 0, 0));
      }
    } else {
      EXPECT_EQ(s.output_references(1),
                s.module_at(3, 1).get_value_pointer_by_kind(0, {}, {}, 0, 0, 0));
    }
    EXPECT_EQ(s.get_value_pointer_by_kind(24, {}, {}, 0, 0, 0), s.output_references(1));
    EXPECT_EQ(s.get_value_pointer_by_kind(5, {}, {}, 0, 0, 0), s.output_references(1));
  }
}

TEST(SubbasinCompositions, TypesOutsideTheTableBuildNothing) {
  VariantScope variant(LibraryVariant::nolt_hydrology);
  for (int32_t type : {0, 13}) {
    ConsoleCapture console;
    HYDRO_MODEL s;
    prepare(s, type, 4);
    s.initialise_model();
    EXPECT_FALSE(s.output_references.is_allocated());
    EXPECT_EQ(s.nb_production_models + s.nb_transfer_models + s.nb_assessment_models, 0);
    EXPECT_NE(console.text().find(" WARNING : the hydrological model type " +
                                  std::string(type == 0 ? "0" : "13")),
              std::string::npos);
    double* reference = &s.current_rain;
    double* unchanged = s.get_value_pointer_by_kind(13, {}, {}, 0, 0, 0);
    EXPECT_EQ(unchanged, nullptr) << "code 13 gives no reference";
    (void)reference;
  }
}

// Nolt_tools knows types 1 to 8: a storage type builds nothing there and steps nothing.
TEST(SubbasinCompositions, NoltToolsBuildsNoStorageType) {
  ConsoleCapture console;
  VariantScope variant(LibraryVariant::nolt_tools);
  for (int32_t type : {9, 10, 11, 12}) {
    HYDRO_MODEL s;
    prepare(s, type, 4, 2, {0.5, 0.5});
    s.initialise_model();
    EXPECT_EQ(s.nb_production_models + s.nb_transfer_models + s.nb_assessment_models, 0);
    s.time_index = 1;
    s.iterate_one_step_subbasin();
    s.set_initial_conditions_subbasin();
    EXPECT_EQ(s.rk_stage_count, 2) << "no global scheme was set up";
  }
}

TEST(SubbasinCompositions, StorageTypesStopWithoutTheirModuleMaker) {
  ConsoleCapture console;
  VariantScope variant(LibraryVariant::nolt_hydrology);
  const SUBBASIN_MODULE_FACTORY saved = subbasin_module_factory();
  set_subbasin_module_factory(nullptr);
  for (int32_t type : {9, 10, 11, 12}) {
    HYDRO_MODEL s;
    prepare(s, type, 4);
    EXPECT_THROW(s.initialise_model(), ProcessStop);
    EXPECT_NE(console.text().find("hydrological model type " + std::to_string(type)),
              std::string::npos);
  }
  set_subbasin_module_factory(saved);
}

TEST(SubbasinCompositions, WarningsOfTheTypesWithoutAGlobalScheme) {
  VariantScope variant(LibraryVariant::nolt_hydrology);
  FactoryScope factory;
  const std::vector<std::pair<int32_t, std::string>> cases{{1, "the linear reservoir model!"},
                                                           {2, ""},
                                                           {3, "UH !"},
                                                           {4, "the VHMmodif1 model!"},
                                                           {5, "the VHMmodif2 model!"},
                                                           {6, "GR4H model!"},
                                                           {7, "the 2 Layers model!"},
                                                           {8, "the 2 Layers model!"},
                                                           {9, ""},
                                                           {10, ""},
                                                           {11, ""},
                                                           {12, ""}};
  for (const auto& [type, tail] : cases) {
    for (int32_t order : {0, 2}) {
      clear_directory();
      // The unit hydrographs that need a file to build from get one.
      if (type == 5) test::write_file(test::temp_dir() / "simul_of.param", nash_cascade);
      if (type == 6) test::write_file(test::temp_dir() / "simul_GR4.param", " Probe :\nId\t1\t\n");
      if (type == 11) test::write_file(test::temp_dir() / "simul_IF.param", " Probe :\nId\t1\t\n");
      ConsoleCapture console;
      HYDRO_MODEL s;
      prepare(s, type, 4, order, order > 0 ? std::vector<double>{0.5, 0.5} : std::vector<double>{});
      s.initialise_model();
      const std::string text = console.text();
      const std::string line = " WARNING: a global R-K is still not available for " + tail;
      const bool expected = order > 0 && !tail.empty();
      EXPECT_EQ(text.find(line) != std::string::npos, expected) << type << " " << order;
      if (expected) {
        EXPECT_EQ(text.find(line), text.rfind(line)) << "once, type " << type;
      }
      if (tail.empty()) {
        EXPECT_EQ(text.find("global R-K is still not available"), std::string::npos) << type;
      }
      // Types 9 to 12 raise an order of 0 to one stage per step.
      if (type >= 9) {
        EXPECT_EQ(s.rk_stage_count, order == 0 ? 1 : order);
      }
    }
  }
}

// The NAM sub-basin links its six modules: rain and evaporation into the surface storage, the
// two production modules into each other through the root zone's relative content, the
// infiltration, the remaining demand, the overland flow, the interflow and the recharge into
// the next module, and the sum over the three routed flows, overland flow first. Its overland
// reservoir takes the NAM law from a file of its own unless the file asks for the linear one;
// its base-flow reservoir only when its file asks for the NAM law; without a file both are
// linear.
TEST(SubbasinCompositions, NamLinksItsModulesAndChoosesItsReservoirLaws) {
  ConsoleCapture console;
  VariantScope variant(LibraryVariant::nolt_hydrology);
  FactoryScope factory;
  struct CASE {
    const char* overland_file;  // nullptr: no file
    const char* base_flow_file;
    bool overland_nam;
    bool base_flow_nam;
  };
  const std::string probe = " Probe :\nId\t1\t\n";
  const std::string linear = " Time Parameters :\nType of model\t1\t\n";
  const std::string nam = " Time Parameters :\nType of model\t2\t\n";
  const CASE cases[] = {
      {nullptr, nullptr, false, false},
      {probe.c_str(), probe.c_str(), true, false},
      {linear.c_str(), nam.c_str(), false, true},
  };
  for (const CASE& c : cases) {
    clear_directory();
    test::write_file(test::temp_dir() / "simul_IF.param", " NAM parameters :\nLagtime\t4\t\n");
    if (c.overland_file != nullptr) {
      test::write_file(test::temp_dir() / "simul_OF.param", c.overland_file);
    }
    if (c.base_flow_file != nullptr) {
      test::write_file(test::temp_dir() / "simul_BF.param", c.base_flow_file);
    }
    HYDRO_MODEL s;
    prepare(s, 11, 4);
    s.initialise_model();
    auto& ss = static_cast<NAM_SURFACE_STORAGE_PRODUCTION_MODEL&>(s.module_at(1, 1));
    auto& rz = static_cast<NAM_RZ_PRODUCTION_MODEL&>(s.module_at(1, 2));
    auto& overland = static_cast<RESERVOIR_TRANSFER_MODEL&>(s.module_at(2, 1));
    auto& interflow = static_cast<UH_TRANSFER_MODEL&>(s.module_at(2, 2));
    auto& base_flow = static_cast<RESERVOIR_TRANSFER_MODEL&>(s.module_at(2, 3));
    auto& sum = static_cast<SUM_ASSESSMENT_MODEL&>(s.module_at(3, 1));
    EXPECT_EQ(ss.rain.link, &s.current_rain);
    EXPECT_EQ(ss.pet.link, &s.current_evaporation);
    EXPECT_EQ(ss.root_zone_ratio_link, &rz.L_ratio);
    EXPECT_EQ(rz.inflow_link, &ss.qinfil);
    EXPECT_EQ(rz.evaporation_demand_link, &ss.pet_residual);
    EXPECT_EQ(rz.capillary_flux_link, nullptr);
    EXPECT_EQ(overland.inflow_link, &ss.qof);
    // The hydrograph convolves one input per step: the interflow the stages let out over it.
    EXPECT_EQ(interflow.inflow_link, ss.get_step_outflow_pointer(7));
    EXPECT_EQ(base_flow.inflow_link, &rz.recharge_output);
    ASSERT_EQ(sum.outflows.count, 3);
    EXPECT_EQ(sum.outflows.at(1), overland.get_value_pointer_by_kind(8, {}, {}, 0, 0, 0));
    EXPECT_EQ(sum.outflows.at(2), interflow.get_value_pointer_by_kind(7, {}, {}, 0, 0, 0));
    EXPECT_EQ(sum.outflows.at(3), base_flow.get_value_pointer_by_kind(6, {}, {}, 0, 0, 0));
    ASSERT_EQ(s.output_references.size(), 1);
    EXPECT_EQ(s.output_references(1), &sum.total);
    EXPECT_EQ(overland.outflow_law == compute_nam_reservoir_outflow, c.overland_nam);
    EXPECT_EQ(base_flow.outflow_law == compute_nam_reservoir_outflow, c.base_flow_nam);
    for (const char* stem : {"_SS", "_RZ", "_OF", "_IF", "_BF"}) {
      EXPECT_TRUE(std::filesystem::exists(test::temp_dir() /
                                          (std::string("simul") + stem + ".param.default")))
          << stem;
    }
    EXPECT_FALSE(std::filesystem::exists(test::temp_dir() / "simul_out.param.default"));
  }
}

TEST(SubbasinCompositions, ASecondInitialisationKeepsTheModules) {
  ConsoleCapture console;
  VariantScope variant(LibraryVariant::nolt_hydrology);
  FactoryScope factory;
  HYDRO_MODEL s;
  prepare(s, 9, 4);
  s.initialise_model();
  const MESH_GEN_HYDROLOGY* soil = &s.module_at(1, 1);
  s.initialise_model();
  EXPECT_EQ(&s.module_at(1, 1), soil);
  // The sum's list is emptied by its initialisation and filled again: still its three terms,
  // near-surface flow, interflow and base flow, in that order, each the water it carried over
  // the step.
  const DYNAMIC_LIST_OF_DOUBLE_POINTERS& terms =
      static_cast<SUM_ASSESSMENT_MODEL&>(s.module_at(3, 1)).outflows;
  ASSERT_EQ(terms.count, 3);
  MESH_GEN_HYDROLOGY& uz = s.module_at(1, 2);
  EXPECT_EQ(terms.at(1), uz.get_step_outflow_pointer(8));
  EXPECT_EQ(terms.at(2), uz.get_step_outflow_pointer(7));
  EXPECT_EQ(terms.at(3), s.module_at(2, 1).get_step_outflow_pointer(0));
  EXPECT_NE(terms.at(1), uz.get_value_pointer_by_kind(8, {}, {}, 0, 0, 0));
}

// A SAC-SMA sub-basin lists its two zones' and its assessment's columns; what a set writes, the
// next get reads back.
TEST(CalibrationColumns, StorageSubbasinListsGetsAndSetsItsModulesColumns) {
  ConsoleCapture console;
  VariantScope variant(LibraryVariant::nolt_hydrology);
  FactoryScope factory;
  for (int32_t type : {9, 10, 11, 12}) {
    SCOPED_TRACE("type " + std::to_string(type));
    clear_directory();
    if (type == 11) test::write_file(test::temp_dir() / "simul_IF.param", " Probe :\nId\t1\t\n");
    HYDRO_MODEL s;
    prepare(s, type, 4);
    s.initialise_model();
    // Step J counted every module's columns.
    ASSERT_EQ(s.nb_parameters_by_module.size(), type == 10 ? 3 : type == 11 ? 6 : 4);
    std::vector<int32_t> expected;
    std::vector<int32_t> counts;
    for (MESH_GEN_HYDROLOGY* m : s.modules_in_column_order()) {
      Array1<int32_t> ids;
      int32_t rows = 0;
      int32_t n = 0;
      m->list_parameters(ids, rows, n);
      counts.push_back(n);
      for (int32_t k = 1; k <= n; ++k) expected.push_back(ids(k));
    }
    EXPECT_EQ(
        std::vector<int32_t>(s.nb_parameters_by_module.begin(), s.nb_parameters_by_module.end()),
        counts);
    Array1<int32_t> ids;
    int32_t rows = 0;
    int32_t n = 0;
    s.list_parameters_subbasin(ids, rows, n, 0);
    ASSERT_EQ(rows, 1);
    ASSERT_EQ(n, static_cast<int32_t>(expected.size()));
    EXPECT_EQ(std::vector<int32_t>(ids.begin(), ids.end()), expected);
    // The SAC-SMA lower zone's identifiers follow the upper zone's.
    if (type == 10 || type == 12) {
      EXPECT_EQ(ids(counts[0] + 1), 62);
    }
    std::vector<double> values(static_cast<size_t>(n), -1.0);
    s.get_parameter_values_subbasin(values.data(), 1, n);
    if (type == 10 || type == 12) {
      EXPECT_EQ(values[static_cast<size_t>(counts[0])], 100.0) << "M_LZ_TW's default";
    }
    // A quantity that two modules share carries the same identifier in both columns, and so the
    // same new value.
    std::vector<double> changed = values;
    for (size_t k = 0; k < changed.size(); ++k) {
      changed[k] = values[k] * 0.5 + 0.001 * ids(static_cast<int64_t>(k) + 1);
    }
    s.set_parameter_values_subbasin(changed.data(), 1, n);
    std::vector<double> back(static_cast<size_t>(n), -1.0);
    s.get_parameter_values_subbasin(back.data(), 1, n);
    EXPECT_EQ(back, changed);
  }
}

TEST(CalibrationColumns, GetOrSetBeforeTheListStops) {
  ConsoleCapture console;
  VariantScope variant(LibraryVariant::nolt_hydrology);
  FactoryScope factory;
  clear_directory();
  HYDRO_MODEL s;
  prepare(s, 10, 4);
  s.initialise_model();
  s.nb_parameters_by_module.deallocate();
  std::vector<double> values(40, 0.0);
  EXPECT_THROW(s.get_parameter_values_subbasin(values.data(), 1, 40), ProcessStop);
  EXPECT_THROW(s.set_parameter_values_subbasin(values.data(), 1, 40), ProcessStop);
}

size_t count_of(const std::string& text, const std::string& line) {
  size_t n = 0;
  for (size_t p = text.find(line); p != std::string::npos; p = text.find(line, p + 1)) ++n;
  return n;
}

// The module files of a lumped or distributed type: each module's own file, VHMmodif2's
// overland flow with its Nash cascade, the VHM soil with a start moisture of half its capacity.
void write_module_files(int32_t type) {
  clear_directory();
  if (type == 2 || type == 5) {
    test::write_file(test::temp_dir() / "simul_soil.param", " Initial conditions :\nU/Umax\t0.5\t\n");
  }
  if (type == 5) test::write_file(test::temp_dir() / "simul_of.param", nash_cascade);
  if (type == 6) test::write_file(test::temp_dir() / "simul_GR4.param", " Probe :\nId\t1\t\n");
}

// Types 1 to 8: the identifiers of the modules' columns in module order, the counts of each
// module (the switch counted in each when a module has one), then a set of changed values that
// the next get returns.
TEST(CalibrationColumns, LumpedAndDistributedTypesListGetAndSetTheirModulesColumns) {
  VariantScope variant(LibraryVariant::nolt_hydrology);
  FactoryScope factory;
  const std::vector<int32_t> vhm{20, 21, 22, 23, 24, 25, 26, 27, 28};
  const std::vector<int32_t> froude{101, 102, 103, 104, 105};
  const auto join = [](std::initializer_list<std::vector<int32_t>> parts) {
    std::vector<int32_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  struct CASE {
    int32_t type;
    std::vector<int32_t> ids;
    std::vector<int32_t> counts;
  };
  const std::vector<CASE> cases{
      {1, {}, {0}},
      {2, join({vhm, {31, 30, 29}}), {9, 1, 1, 1}},
      {3, join({{112, 113}, froude, {0}}), {3, 6}},
      {4, join({{31, 30}, froude, {0}}), {1, 2, 2, 6}},
      {5, join({vhm, {37, 36, 107, 106}}), {9, 1, 1, 2}},
      {6, {32, 35, 35, 33, 34}, {1, 1, 1, 2}},
      {7, join({{112, 113}, froude, {117, 118, 0}}), {3, 6, 3}},
      {8, join({{112, 113}, froude, froude, {0}}), {3, 6, 6}},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type));
    write_module_files(c.type);
    ConsoleCapture console;
    HYDRO_MODEL s;
    prepare(s, c.type, 4);
    s.initialise_model();
    EXPECT_EQ(std::vector<int32_t>(s.nb_parameters_by_module.begin(),
                                   s.nb_parameters_by_module.end()),
              c.counts);
    Array1<int32_t> ids;
    int32_t rows = -1;
    int32_t n = -1;
    s.list_parameters_subbasin(ids, rows, n, 0);
    EXPECT_EQ(std::vector<int32_t>(ids.begin(), ids.end()), c.ids);
    ASSERT_EQ(n, static_cast<int32_t>(c.ids.size()));
    if (c.type == 1) {
      // The reservoir of code 1 has no column: said at the set-up's list and at this one.
      EXPECT_EQ(count_of(console.text(), " Not implemented so far\n"), 2u);
      continue;
    }
    EXPECT_EQ(rows, 1);
    std::vector<double> values(static_cast<size_t>(n), -7.0);
    s.get_parameter_values_subbasin(values.data(), 1, n);
    std::vector<double> changed(values);
    std::vector<double> expected(values);
    for (int32_t k = 1; k <= n; ++k) {
      const size_t at = static_cast<size_t>(k - 1);
      const int32_t id = ids(k);
      changed[at] = id == 106 ? 3.0 : id == 0 ? 1.0 : 0.5 * values[at] + 0.25 + 0.001 * id;
      expected[at] = changed[at];
    }
    if (c.type == 7) {
      // A new constant takes precedence over the specific flow rate, which follows it:
      // surface / (k 3600).
      const size_t k_at = 7;
      expected[k_at + 1] = 400.0 / (changed[k_at] * 3600.0);
    }
    s.set_parameter_values_subbasin(changed.data(), 1, n);
    std::vector<double> back(static_cast<size_t>(n), -7.0);
    s.get_parameter_values_subbasin(back.data(), 1, n);
    for (int32_t k = 1; k <= n; ++k) {
      const size_t at = static_cast<size_t>(k - 1);
      EXPECT_TRUE(test::close(back[at], expected[at], 0.0, 1e-15))
          << "column " << k << " id " << ids(k) << ": " << back[at] << " vs " << expected[at];
    }
    if (c.type == 2 || c.type == 5) {
      // The soil restarts at its start ratio of the new capacity.
      const auto& soil = static_cast<const VHM_PRODUCTION_MODEL&>(s.module_at(1, 1));
      EXPECT_EQ(soil.u_new, 0.5 * changed[0]);
    }
  }
}

// The recompute cycle of the Froude-based routing: a changed quantity raises the switch, the
// next get reports 1, and a set whose switch column is exactly 0 ends it.
TEST(CalibrationColumns, AChangedFroudeQuantityRaisesTheSwitchUntilASetOfZero) {
  VariantScope variant(LibraryVariant::nolt_hydrology);
  FactoryScope factory;
  write_module_files(8);
  ConsoleCapture console;
  HYDRO_MODEL s;
  prepare(s, 8, 4);
  s.initialise_model();
  Array1<int32_t> ids;
  int32_t rows = 0;
  int32_t n = 0;
  s.list_parameters_subbasin(ids, rows, n);
  ASSERT_EQ(n, 13);
  std::vector<double> v(13, 0.0);
  s.get_parameter_values_subbasin(v.data(), 1, n);
  EXPECT_EQ(v[12], 0.0);
  s.set_parameter_values_subbasin(v.data(), 1, n);  // unchanged values keep the switch off
  s.get_parameter_values_subbasin(v.data(), 1, n);
  EXPECT_EQ(v[12], 0.0);
  v[6] += 1.0;  // the second routing's river Froude minimum
  s.set_parameter_values_subbasin(v.data(), 1, n);
  s.get_parameter_values_subbasin(v.data(), 1, n);
  EXPECT_EQ(v[12], 1.0);
  EXPECT_TRUE(s.recompute_switch_on);
  v[12] = 0.0;
  s.set_parameter_values_subbasin(v.data(), 1, n);
  EXPECT_FALSE(s.recompute_switch_on);
  s.get_parameter_values_subbasin(v.data(), 1, n);
  EXPECT_EQ(v[12], 0.0);
}

TEST(CalibrationColumns, EdgeCasesOfTheReservoirAndTheUnitHydrographs) {
  VariantScope variant(LibraryVariant::nolt_hydrology);
  FactoryScope factory;
  {
    // Type 7's reservoir given its unchanged constant and a new specific flow rate takes the
    // constant from the rate: k = 400 m² / (0.05 m²/s x 3600 s).
    write_module_files(7);
    ConsoleCapture console;
    HYDRO_MODEL s;
    prepare(s, 7, 4);
    s.initialise_model();
    auto& reservoir = static_cast<RESERVOIR_TRANSFER_MODEL&>(s.module_at(2, 2));
    std::array<double, 2> row{};
    reservoir.get_parameter_values(row.data(), 1, 2, 0);
    row[1] = 0.05;
    reservoir.set_parameter_values(row.data(), 1, 2, 0);
    EXPECT_TRUE(test::close(reservoir.recession_constant, 400.0 / (0.05 * 3600.0), 0.0, 1e-15));
  }
  {
    // GR4's second unit hydrograph with X4 of 2.5 steps spans floor(2 x 2.5) + 1 = 6 steps:
    // the differences of its hourly S-curve, 0.5 (t / X4)^(5/4) up to X4 and
    // 1 - 0.5 (2 - t / X4)^(5/4) from there to 2 X4; the sixth, 0, is not kept.
    write_module_files(6);
    ConsoleCapture console;
    HYDRO_MODEL s;
    prepare(s, 6, 4);
    s.initialise_model();
    auto& uh2 = static_cast<UH_TRANSFER_MODEL&>(s.module_at(2, 2));
    const double x4 = 2.5;
    uh2.set_parameter_values(&x4, 1, 1, 0);
    const auto sh2 = [](double t) {
      return t < 2.5 ? 0.5 * std::pow(t / 2.5, 1.25) : 1.0 - 0.5 * std::pow(2.0 - t / 2.5, 1.25);
    };
    ASSERT_EQ(uh2.unit_hydrograph.nb_ordinates, 5);
    for (int32_t k = 1; k <= 5; ++k) {
      EXPECT_TRUE(test::close(uh2.unit_hydrograph.ordinates(k), sh2(k) - sh2(k - 1), 1e-15, 1e-12))
          << k;
    }
  }
  {
    // A Froude-based unit hydrograph lists its five quantities and its switch, which a changed
    // quantity raises.
    UH_TRANSFER_MODEL uh;
    uh.model_code = 12;
    Array1<int32_t> ids;
    int32_t rows = 0;
    int32_t n = 0;
    uh.list_parameters(ids, rows, n);
    EXPECT_EQ(std::vector<int32_t>(ids.begin(), ids.end()),
              (std::vector<int32_t>{101, 102, 103, 104, 105, 0}));
    uh.recompute_state = 0;
    std::array<double, 6> row{};
    uh.get_parameter_values(row.data(), 1, 6, 0);
    EXPECT_EQ(row, (std::array<double, 6>{0.1, 2.0, 0.5, 5.0, 100.0, 0.0}));
    row[4] = 50.0;
    row[5] = 1.0;
    uh.set_parameter_values(row.data(), 1, 6, 0);
    uh.get_parameter_values(row.data(), 1, 6, 0);
    EXPECT_EQ(row, (std::array<double, 6>{0.1, 2.0, 0.5, 5.0, 50.0, 1.0}));
  }
  {
    // A reservoir code outside the table lists nothing and says so.
    ConsoleCapture console;
    RESERVOIR_TRANSFER_MODEL reservoir;
    reservoir.model_code = 5;
    Array1<int32_t> ids;
    int32_t rows = 0;
    int32_t n = 0;
    reservoir.list_parameters(ids, rows, n);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(console.text(), " ERROR : Not a known type of model for linear reservoir!\n");
  }
}

// A distributed model of three sub-basins computed in the order 3, 1, 2: the columns of each
// in that order; a selector keeps the identifiers of its sub-basin only, and get and set go
// through the same counts.
TEST(CalibrationColumns, DistributedModelListsItsSubbasinsColumnsForAllOrOne) {
  VariantScope variant(LibraryVariant::nolt_hydrology);
  FactoryScope factory;
  write_module_files(2);
  ConsoleCapture console;
  DISTRIBUTED_HYDRO_MODEL d;
  d.subbasin_models.allocate(3);
  for (int32_t j = 1; j <= 3; ++j) {
    auto m = std::make_unique<HYDRO_MODEL>();
    prepare(*m, j == 2 ? 6 : 2, 4);
    if (j == 2) test::write_file(test::temp_dir() / "simul_GR4.param", " Probe :\nId\t1\t\n");
    m->initialise_model();
    d.subbasin_models(j) = std::move(m);
  }
  d.computation_order.init_list_of_integer();
  for (int32_t j : {3, 1, 2}) d.computation_order.add_to_list_of_integer(j);
  const std::vector<int32_t> two{20, 21, 22, 23, 24, 25, 26, 27, 28, 31, 30, 29};
  const std::vector<int32_t> six{32, 35, 35, 33, 34};
  const auto listed = [&](int32_t selector) {
    Array1<int32_t> ids;
    int32_t rows = 0;
    int32_t n = 0;
    static_cast<MESH_GEN&>(d).list_parameters(ids, rows, n, selector);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(n, static_cast<int32_t>(ids.size()));
    return std::vector<int32_t>(ids.begin(), ids.end());
  };
  const std::vector<int32_t> zeros12(12, 0);
  const std::vector<int32_t> zeros5(5, 0);
  std::vector<int32_t> all(two);
  all.insert(all.end(), two.begin(), two.end());
  all.insert(all.end(), six.begin(), six.end());
  EXPECT_EQ(listed(0), all);
  std::vector<int32_t> only2(zeros12);
  only2.insert(only2.end(), zeros12.begin(), zeros12.end());
  only2.insert(only2.end(), six.begin(), six.end());
  EXPECT_EQ(listed(2), only2);
  std::vector<int32_t> only1(zeros12);
  only1.insert(only1.end(), two.begin(), two.end());
  only1.insert(only1.end(), zeros5.begin(), zeros5.end());
  EXPECT_EQ(listed(1), only1);
  EXPECT_EQ(listed(4), std::vector<int32_t>(29, 0));
  EXPECT_EQ(std::vector<int32_t>(d.nb_parameters_by_subbasin.begin(),
                                 d.nb_parameters_by_subbasin.end()),
            (std::vector<int32_t>{12, 12, 5}));
  std::vector<double> v(29, 0.0);
  d.get_parameter_values_distributed_hydro_model(v.data(), 1, 29);
  v[12] = 321.0;  // Umax of sub-basin 1, second in the order
  v[25] = 2.5;    // X4 of sub-basin 2's first unit hydrograph
  d.set_parameter_values_distributed_hydro_model(v.data(), 1, 29);
  EXPECT_EQ(static_cast<VHM_PRODUCTION_MODEL&>(d.subbasin_model(1)->module_at(1, 1)).umax, 321.0);
  EXPECT_EQ(static_cast<UH_TRANSFER_MODEL&>(d.subbasin_model(2)->module_at(2, 1)).uh_time_base,
            2.5);
  std::vector<double> back(29, 0.0);
  d.get_parameter_values_distributed_hydro_model(back.data(), 1, 29);
  EXPECT_EQ(back, v);
  // A matrix narrower than the listed columns is refused rather than overrun.
  EXPECT_THROW(d.get_parameter_values_distributed_hydro_model(back.data(), 1, 20), ProcessStop);
}

// Releasing a sub-basin announces it once and releases its modules with it, whether it built
// modules or none.
TEST(SubbasinRelease, EverySubbasinAnnouncesItsReleaseOnceWithItsModules) {
  VariantScope variant(LibraryVariant::nolt_hydrology);
  FactoryScope factory;
  for (int32_t type : {9, 11, 13}) {
    SCOPED_TRACE("type " + std::to_string(type));
    clear_directory();
    if (type == 11) test::write_file(test::temp_dir() / "simul_IF.param", " Probe :\nId\t1\t\n");
    ConsoleCapture console;
    {
      auto s = std::make_unique<HYDRO_MODEL>();
      prepare(*s, type, 4);
      s->initialise_model();
      console.clear();
    }
    const std::string text = console.text();
    EXPECT_EQ(count_of(text, " Destructing the hydro_model object ..."), 1u);
    EXPECT_EQ(count_of(text, " Destructing the reservoir_transfer_model object ..."), type == 9 ? 1u
                                                                                      : type == 11
                                                                                          ? 2u
                                                                                          : 0u);
    // The sub-basin's line comes before those of the modules it releases.
    if (type != 13) {
      EXPECT_LT(text.find(" Destructing the hydro_model object ..."),
                text.find(" Destructing the reservoir_transfer_model object ..."));
    }
  }
}

}  // namespace
}  // namespace nolt
