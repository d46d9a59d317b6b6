#include "hydrology/models/subbasin/hydro_model.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/grid/grid_header_test_support.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/models/distributed/distributed_test_support.hpp"
#include "hydrology/models/distributed/distributed_transfer.hpp"
#include "hydrology/models/distributed/distributed_production.hpp"
#include "hydrology/models/production/gr4_production.hpp"
#include "hydrology/models/production/soil_moisture.hpp"
#include "hydrology/models/transfer/reservoir_transfer.hpp"
#include "mesh/root/exchange_lists.hpp"
#include "hydrology/models/transfer/gr4_routing.hpp"
#include "hydrology/models/transfer/uh_transfer.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// A module that writes down every operation the sub-basin model calls on it.
class RECORDING_MODULE : public MESH_GEN_HYDROLOGY {
 public:
  RECORDING_MODULE(std::string label, std::vector<std::string>& calls)
      : label_(std::move(label)), calls_(calls) {}
  void impose_model_parameters() override {}
  void install_procedures() override {}
  void compute_one_time_step() override {
    calls_.push_back(label_ + " step " + std::to_string(current_step) + " at " +
                     std::to_string(static_cast<int64_t>(current_time)));
    out = current_step * 10.0;
  }
  void prepare_simulation_start() override { calls_.push_back(label_ + " start"); }
  void clear_results(std::optional<int32_t> first) override {
    calls_.push_back(label_ + " clear " + std::to_string(first.value_or(1)));
  }
  using MESH_GEN::get_values_for_exchange;
  void get_values_for_exchange(double*, int32_t& nrow, int32_t& kind, int32_t) override {
    calls_.push_back(label_ + " get " + std::to_string(nrow) + " " + std::to_string(kind));
  }
  using MESH_GEN::put_values_from_exchange;
  void put_values_from_exchange(const double*, int32_t& nrow, int32_t& kind, int32_t) override {
    calls_.push_back(label_ + " put " + std::to_string(nrow) + " " + std::to_string(kind));
  }
  double* get_value_pointer_by_kind(int32_t, std::optional<int32_t>, std::optional<int32_t>, double,
                                    double, double) override {
    return &out;
  }
  void connect(MESH_GEN&, int32_t kind) override {
    calls_.push_back(label_ + " connect " + std::to_string(kind));
  }
  void close_results() override { calls_.push_back(label_ + " close"); }
  double out = 0.0;

 private:
  std::string label_;
  std::vector<std::string>& calls_;
};

// A sub-basin of a model type with recording modules in every place: production "p",
// transfers "t1" to "t3".
struct Recorded {
  explicit Recorded(int32_t type, int32_t steps = 3) {
    model.model_code = type;
    model.time_step = 3600.0;
    model.nb_time_steps = steps;
    model.production_models.allocate(1);
    model.production_models(1) = std::make_unique<RECORDING_MODULE>("p", calls);
    model.transfer_models.allocate(3);
    for (int32_t m = 1; m <= 3; ++m) {
      model.transfer_models(m) =
          std::make_unique<RECORDING_MODULE>("t" + std::to_string(m), calls);
    }
    model.nb_production_models = 1;
    model.nb_transfer_models = 3;
  }
  ConsoleCapture quiet;
  std::vector<std::string> calls;
  HYDRO_MODEL model;
};

using Calls = std::vector<std::string>;

void record_rain_update(HYDRO_MODEL& m) { m.current_rain = -1.0; }
void record_evaporation_update(HYDRO_MODEL& m) { m.current_evaporation = -2.0; }

TEST(SubBasinModel, StepsTheModulesOfItsTypeInChainOrder) {
  struct Case {
    int32_t type;
    Calls calls;
  };
  const Case cases[] = {
      {1, {"t1 step 2 at 3600"}},
      {2, {"p step 2 at 3600", "t1 step 2 at 3600", "t2 step 2 at 3600", "t3 step 2 at 3600"}},
      {3, {"p step 2 at 3600", "t1 step 2 at 3600"}},
      {6, {"p step 2 at 3600", "t1 step 2 at 3600", "t2 step 2 at 3600", "t3 step 2 at 3600"}},
      {7, {"p step 2 at 3600", "t1 step 2 at 3600", "t2 step 2 at 3600"}},
      {8, {"p step 2 at 3600", "t1 step 2 at 3600", "t2 step 2 at 3600"}},
      {9, {}},
  };
  for (const Case& c : cases) {
    Recorded r(c.type);
    r.model.lumped_rain.allocate(3);
    r.model.lumped_rain(2) = 4.5;
    r.model.lumped_evaporation.allocate(3);
    r.model.lumped_evaporation(2) = 0.25;
    r.model.rain_updater = record_rain_update;
    r.model.evaporation_updater = record_evaporation_update;
    r.model.time_index = 2;
    r.model.current_time = 3600.0;
    r.model.compute_one_time_step();
    EXPECT_EQ(r.calls, c.calls) << "type " << c.type;
    const bool distributed = c.type == 3 || c.type == 7 || c.type == 8;
    if (c.type == 9) continue;
    // Lumped types read their series, the distributed ones call their updaters.
    EXPECT_EQ(r.model.current_rain, distributed ? -1.0 : 4.5) << "type " << c.type;
    EXPECT_EQ(r.model.current_evaporation, distributed ? -2.0 : 0.25) << "type " << c.type;
  }
}

// A recording module that notes, at each step, its label and the stage it was given.
class STAGE_RECORDING_MODULE : public RECORDING_MODULE {
 public:
  STAGE_RECORDING_MODULE(const std::string& label, Calls& calls)
      : RECORDING_MODULE(label, calls), label_(label), calls_(calls) {}
  void compute_one_time_step() override {
    calls_.push_back(label_ + " " + std::to_string(rk_stage));
  }

 private:
  std::string label_;
  Calls& calls_;
};

TEST(SubBasinModel, StorageChainsStepStageByStageInTheirTwoHalfPasses) {
  struct Case {
    int32_t type;
    int32_t order;
    int32_t transfers;
    Calls calls;
  };
  // At -k only the production modules take the stage -k: the others keep k.
  const Case cases[] = {
      {9, 2, 1, {"p1 1", "p2 1", "t1 1", "p1 -1", "p2 -1", "a1 1",
                 "p1 2", "p2 2", "t1 2", "p1 -2", "p2 -2", "a1 2"}},
      {12, 1, 1, {"p1 1", "p2 1", "t1 1", "p1 -1", "p2 -1", "a1 1"}},
      {10, 1, 0, {"p1 1", "p2 1", "p1 -1", "p2 -1", "a1 1"}},
      {11, 1, 3, {"p1 1", "p2 1", "t1 1", "t3 1", "p1 -1", "p2 -1", "t2 1", "a1 1"}},
      {9, 0, 1, {}},  // no scheme: no module moves
  };
  for (const Case& c : cases) {
    ConsoleCapture quiet;
    Calls calls;
    HYDRO_MODEL model;
    model.model_code = c.type;
    model.rk_stage_count = c.order;
    model.production_models.allocate(2);
    for (int32_t m = 1; m <= 2; ++m) {
      model.production_models(m) =
          std::make_unique<STAGE_RECORDING_MODULE>("p" + std::to_string(m), calls);
    }
    model.transfer_models.allocate(c.transfers);
    for (int32_t m = 1; m <= c.transfers; ++m) {
      model.transfer_models(m) =
          std::make_unique<STAGE_RECORDING_MODULE>("t" + std::to_string(m), calls);
    }
    model.assessment_models.allocate(1);
    model.assessment_models(1) = std::make_unique<STAGE_RECORDING_MODULE>("a1", calls);
    model.nb_production_models = 2;
    model.nb_transfer_models = c.transfers;
    model.nb_assessment_models = 1;
    model.lumped_rain.allocate(1);
    model.lumped_evaporation.allocate(1);
    model.time_index = 1;
    model.iterate_one_step_subbasin();
    EXPECT_EQ(calls, c.calls) << "type " << c.type << " order " << c.order;
    EXPECT_EQ(model.stage, c.order < 1 ? 1 : c.order + 1) << "type " << c.type;
    if (c.type != 10) continue;
    // The results of every module, the assessment included, whatever the type.
    calls.clear();
    model.close_results();
    EXPECT_EQ(calls, (Calls{"p1 close", "p2 close", "a1 close"}));
  }
}

// A module with calibratable values: it lists `ids` (a recompute switch when the last is 0),
// gives `values` and, in the switch's column, `flag`, and keeps the row and width it is set.
class PARAMETER_MODULE : public RECORDING_MODULE {
 public:
  PARAMETER_MODULE(std::vector<int32_t> ids, std::vector<double> values, Calls& calls)
      : RECORDING_MODULE("m", calls), ids_(std::move(ids)), values_(std::move(values)) {}
  void list_parameters(Array1<int32_t>& ids, int32_t& rows, int32_t& n) override {
    ids.deallocate();
    ids.allocate(static_cast<int32_t>(ids_.size()));
    for (size_t k = 0; k < ids_.size(); ++k) ids(static_cast<int32_t>(k) + 1) = ids_[k];
    rows = 1;
    n = static_cast<int32_t>(ids_.size());
  }
  void get_parameter_values(double* values, int32_t rows, int32_t n, int32_t) override {
    for (int32_t j = 1; j <= n; ++j) {
      values[int64_t{j - 1} * rows] =
          j <= static_cast<int32_t>(values_.size()) ? values_[static_cast<size_t>(j - 1)] : flag;
    }
  }
  void set_parameter_values(const double* values, int32_t rows, int32_t n, int32_t) override {
    set_row.assign(static_cast<size_t>(n), 0.0);
    for (int32_t j = 1; j <= n; ++j) {
      set_row[static_cast<size_t>(j - 1)] = values[int64_t{j - 1} * rows];
    }
  }
  double flag = 0.0;
  std::vector<double> set_row;

 private:
  std::vector<int32_t> ids_;
  std::vector<double> values_;
};

TEST(SubBasinModel, CalibrationColumnsJoinTheModulesAndEndWithOneSwitch) {
  ConsoleCapture quiet;
  Calls calls;
  HYDRO_MODEL model;
  model.model_code = 2;
  model.production_models.allocate(1);
  model.production_models(1) = std::make_unique<PARAMETER_MODULE>(
      std::vector<int32_t>{20, 21}, std::vector<double>{1, 2}, calls);
  model.transfer_models.allocate(3);
  model.transfer_models(1) = std::make_unique<PARAMETER_MODULE>(
      std::vector<int32_t>{101, 102, 0}, std::vector<double>{3, 4}, calls);
  model.transfer_models(2) =
      std::make_unique<PARAMETER_MODULE>(std::vector<int32_t>{}, std::vector<double>{}, calls);
  model.transfer_models(3) =
      std::make_unique<PARAMETER_MODULE>(std::vector<int32_t>{31}, std::vector<double>{5}, calls);
  model.nb_production_models = 1;
  model.nb_transfer_models = 3;
  const auto module = [&](int32_t kind, int32_t m) -> PARAMETER_MODULE& {
    return static_cast<PARAMETER_MODULE&>(kind == 1 ? *model.production_models(m)
                                                    : *model.transfer_models(m));
  };
  // Getting before listing would misplace the columns.
  double early[6] = {};
  EXPECT_THROW(model.get_parameter_values_subbasin(early, 1, 6, 0), ProcessStop);
  Array1<int32_t> ids;
  int32_t rows = 0;
  int32_t n = 0;
  model.list_parameters_subbasin(ids, rows, n, 0);
  ASSERT_EQ(n, 6);
  EXPECT_EQ(rows, 1);
  EXPECT_EQ((std::vector<int32_t>(ids.begin(), ids.end())),
            (std::vector<int32_t>{20, 21, 101, 102, 31, 0}));
  // Every module counts the switch's column, the module without values too.
  EXPECT_EQ((std::vector<int32_t>(model.nb_parameters_by_module.begin(),
                                  model.nb_parameters_by_module.end())),
            (std::vector<int32_t>{3, 3, 1, 2}));
  struct Case {
    double flag;
    std::vector<double> got;
    std::vector<double> sets[4];  // of the four modules, the switch's column last
  };
  const Case cases[] = {
      {1.0, {1, 2, 3, 4, 5, 1}, {{10, 20, 0}, {30, 40, 0}, {0}, {50, 0}}},
      {0.0, {1, 2, 3, 4, 5, 0}, {{10, 20, 1}, {30, 40, 1}, {1}, {50, 1}}},  // off: 1 to each
  };
  for (const Case& c : cases) {
    module(2, 1).flag = c.flag;
    double got[6] = {};
    model.get_parameter_values_subbasin(got, 1, n, 0);
    EXPECT_EQ(std::vector<double>(got, got + 6), c.got) << c.flag;
    double again[6] = {};  // the same column under the run's name
    model.get_parameters_column_subbasin(again, 1, n, 0);
    EXPECT_EQ(std::vector<double>(again, again + 6), c.got) << c.flag;
    EXPECT_EQ(model.recompute_switch_on, c.flag == 1.0);
    const double put[6] = {10, 20, 30, 40, 50, 0};
    if (c.flag == 1.0) {
      model.set_parameter_values_subbasin(put, 1, n, 0);
    } else {
      model.set_parameters_from_column_subbasin(put, 1, n, 0);
    }
    EXPECT_EQ(module(1, 1).set_row, c.sets[0]) << c.flag;
    EXPECT_EQ(module(2, 1).set_row, c.sets[1]) << c.flag;
    EXPECT_EQ(module(2, 2).set_row, c.sets[2]) << c.flag;  // the switch's column alone
    EXPECT_EQ(module(2, 3).set_row, c.sets[3]) << c.flag;
    EXPECT_FALSE(model.recompute_switch_on);  // a 0 in the switch's column clears it
  }
}

TEST(SubBasinModel, LinearReservoirCompositionAndTypesWithoutModules) {
  const std::string warning =
      "WARNING: a global R-K is still not available for the linear reservoir model!";
  struct Case {
    LibraryVariant variant;
    int32_t order;
    int32_t warnings;
  };
  const Case cases[] = {{LibraryVariant::nolt_hydrology, 0, 0},
                        {LibraryVariant::nolt_hydrology, 2, 1},
                        {LibraryVariant::nolt_tools, 2, 0}};
  for (const Case& c : cases) {
    VariantScope scope(c.variant);
    std::filesystem::create_directories("in");
    std::filesystem::create_directories("out");
    HYDRO_MODEL model;
    model.model_code = 1;
    model.directory = "in/";
    model.simulation_path = "in/simul";
    model.output_directory = "out/";
    model.output_path = "out/simul";
    model.time_step = 3600.0;
    model.rk_stage_count = c.order;
    ConsoleCapture capture;
    model.initialise_model();
    const std::string text = capture.text();
    int32_t count = 0;
    for (size_t at = text.find(warning); at != std::string::npos; at = text.find(warning, at + 1)) {
      ++count;
    }
    EXPECT_EQ(count, c.warnings) << c.order << text;
    EXPECT_TRUE(std::filesystem::exists("in/transfer.param.default"));
    ASSERT_EQ(model.nb_transfer_models, 1);
    EXPECT_EQ(model.nb_production_models, 0);
    EXPECT_FALSE(model.production_models.is_allocated());
    const MESH_GEN_HYDROLOGY& reservoir = *model.transfer_models(1);
    EXPECT_NE(dynamic_cast<const RESERVOIR_TRANSFER_MODEL*>(&reservoir), nullptr);
    EXPECT_EQ(reservoir.model_code, 1);
    EXPECT_EQ(reservoir.simulation_path, "in/simul_reservoir");
    EXPECT_EQ(reservoir.output_path, "out/simul_reservoir");
    ASSERT_EQ(model.output_references.size(), 1);
    EXPECT_NE(model.output_references(1), nullptr);
    // Codes 5 and 24 both give the reservoir's outflow.
    EXPECT_EQ(model.get_value_pointer_by_kind(24, std::nullopt, std::nullopt, 0, 0, 0),
              model.output_references(1));
    EXPECT_EQ(model.get_value_pointer_by_kind(5, std::nullopt, std::nullopt, 0, 0, 0),
              model.output_references(1));
  }
  // Types 0 and 13 make no module and keep the outflow references as they were.
  for (const int32_t type : {0, 13}) {
    ConsoleCapture quiet;
    HYDRO_MODEL model;
    model.model_code = type;
    model.directory = "./";
    model.simulation_path = "./simul";
    double outflow = 0.0;
    model.output_references.allocate(1);
    model.output_references(1) = &outflow;
    model.initialise_model();
    EXPECT_EQ(model.nb_transfer_models, 0) << type;
    EXPECT_FALSE(model.transfer_models.is_allocated()) << type;
    EXPECT_EQ(model.output_references(1), &outflow) << type;
  }
}

// A sub-basin "sb" of 3 x 2 cells of 10 m, all its own, of a model type and Runge-Kutta
// order, initialised; the console lines of its initialisation.
std::string initialise_sub_basin(HYDRO_MODEL& model, int32_t type, int32_t order) {
  test::make_sub_basin(
      model, 3, 2, 10.0, 3600.0, 4, [](int32_t, int32_t) { return true; },
      [](int32_t, int32_t) { return 0.0f; }, [](int32_t, int32_t) { return 1.0f; });
  model.model_code = type;
  model.output_directory = "./";
  model.output_path = "./out";
  model.rk_stage_count = order;
  // The GR4 unit hydrographs need the file the four GR4 modules share.
  if (type == 6) test::write_file("sb_GR4.param", " GR4 Parameters :\nX4\t30\t\n");
  ConsoleCapture capture;
  model.initialise_model();
  return capture.text();
}

// Entry k of the outflows designates transfer module k's outflow, for every transfer.
void expect_outflows_of_the_transfers(HYDRO_MODEL& model, const std::string& what) {
  ASSERT_EQ(model.output_references.size(), model.nb_transfer_models) << what;
  for (int32_t k = 1; k <= model.nb_transfer_models; ++k) {
    EXPECT_EQ(model.output_references(k),
              model.transfer_models(k)->get_value_pointer_by_kind(0, std::nullopt, std::nullopt,
                                                                   0, 0, 0))
        << what << " outflow " << k;
  }
}

TEST(SubBasinModel, VhmFamilyCompositions) {
  VariantScope scope(LibraryVariant::nolt_hydrology);
  struct Case {
    int32_t type;
    const char* production;
    const char* third;  // the overland-flow transfer
    int32_t codes[4];
    const char* warning;
  };
  const Case cases[] = {
      {2, "VHM", "reservoir", {1, 2, 3, 4}, nullptr},
      {4, "VHMmodif", "distributed", {1, 2, 3, 4},
       "WARNING: a global R-K is still not available for the VHMmodif1 model!"},
  };
  // Type 5's overland flow is a unit hydrograph that reads its files at its initialisation:
  // its type codes and warning are those of the composition table, read, not run here.
  for (const Case& c : cases) {
    for (const int32_t order : {0, 1}) {
      HYDRO_MODEL model;
      const std::string text = initialise_sub_basin(model, c.type, order);
      const std::string what = "type " + std::to_string(c.type) + " order " + std::to_string(order);
      const bool warns = c.warning != nullptr && order > 0;
      int32_t lines = 0;
      for (size_t at = text.find("global R-K"); at != std::string::npos;
           at = text.find("global R-K", at + 1)) {
        ++lines;
      }
      EXPECT_EQ(lines, warns ? 1 : 0) << what << text;
      if (warns) {
        EXPECT_NE(text.find(c.warning), std::string::npos) << what << text;
      }
      ASSERT_EQ(model.nb_production_models, 1);
      ASSERT_EQ(model.nb_transfer_models, 3);
      MESH_GEN_HYDROLOGY* production = model.production_models(1).get();
      EXPECT_EQ(dynamic_cast<VHMMODIF_PRODUCTION_MODEL*>(production) != nullptr,
                std::string(c.production) == "VHMmodif")
          << what;
      EXPECT_EQ(dynamic_cast<VHM_PRODUCTION_MODEL*>(production) != nullptr,
                std::string(c.production) == "VHM")
          << what;
      for (int32_t k = 1; k <= 2; ++k) {
        EXPECT_NE(dynamic_cast<RESERVOIR_TRANSFER_MODEL*>(model.transfer_models(k).get()),
                  nullptr)
            << what;
      }
      MESH_GEN_HYDROLOGY* third = model.transfer_models(3).get();
      const std::string kind = dynamic_cast<RESERVOIR_TRANSFER_MODEL*>(third) ? "reservoir"
                               : dynamic_cast<DISTRIBUTED_TRANSFER_MODEL*>(third) ? "distributed"
                               : dynamic_cast<UH_TRANSFER_MODEL*>(third)          ? "UH"
                                                                                   : "other";
      EXPECT_EQ(kind, c.third) << what;
      const char* suffixes[] = {"_soil", "_bf", "_if", "_of"};
      MESH_GEN_HYDROLOGY* modules[] = {production, model.transfer_models(1).get(),
                                       model.transfer_models(2).get(), third};
      for (int m = 0; m < 4; ++m) {
        EXPECT_EQ(modules[m]->model_code, c.codes[m]) << what << " module " << m;
        EXPECT_EQ(modules[m]->simulation_path, std::string("./sb") + suffixes[m]) << what;
        EXPECT_EQ(modules[m]->output_path, std::string("./out") + suffixes[m]) << what;
      }
      // Entries 1 to 3 are the base flow, the interflow and the overland flow.
      expect_outflows_of_the_transfers(model, what);
    }
  }
}

TEST(SubBasinModel, UnitHydrographAndGr4Compositions) {
  VariantScope scope(LibraryVariant::nolt_hydrology);
  struct Case {
    int32_t type;
    std::vector<int32_t> codes;  // production, then the transfers
    std::vector<std::string> inputs, outputs;
    const char* warning;
  };
  const Case cases[] = {
      {3, {3, 3}, {"_soil", "_of"}, {"_soil", "_of"},
       "WARNING: a global R-K is still not available for UH !"},
      {6, {6, 7, 8, 9}, {"_GR4", "_GR4", "_GR4", "_GR4"},
       {"_soil", "_GR4_UH1", "_GR4_UH2", "_GR4_out"},
       "WARNING: a global R-K is still not available for GR4H model!"},
  };
  for (const Case& c : cases) {
    for (const int32_t order : {0, 1}) {
      HYDRO_MODEL model;
      const std::string text = initialise_sub_basin(model, c.type, order);
      const std::string what = "type " + std::to_string(c.type) + " order " + std::to_string(order);
      const size_t at = text.find(c.warning);
      EXPECT_EQ(at != std::string::npos, order > 0) << what << text;
      if (at != std::string::npos) {
        EXPECT_EQ(text.find(c.warning, at + 1), std::string::npos) << what;
      }
      const auto transfers = static_cast<int32_t>(c.codes.size()) - 1;
      ASSERT_EQ(model.nb_production_models, 1) << what;
      ASSERT_EQ(model.nb_transfer_models, transfers) << what;
      std::vector<MESH_GEN_HYDROLOGY*> modules{model.production_models(1).get()};
      for (int32_t k = 1; k <= transfers; ++k) modules.push_back(model.transfer_models(k).get());
      for (size_t m = 0; m < modules.size(); ++m) {
        EXPECT_EQ(modules[m]->model_code, c.codes[m]) << what << " module " << m;
        EXPECT_EQ(modules[m]->simulation_path, "./sb" + c.inputs[m]) << what;
        EXPECT_EQ(modules[m]->output_path, "./out" + c.outputs[m]) << what;
        // The cell area goes to the distributed modules only.
        EXPECT_EQ(modules[m]->cell_measure, c.type == 3 ? 100.0 : 0.0) << what;
      }
      if (c.type == 3) {
        auto* production = dynamic_cast<DISTRIBUTED_PRODUCTION_MODEL*>(modules[0]);
        ASSERT_NE(production, nullptr);
        EXPECT_TRUE(production->first_work_matrix.is_allocated());
        EXPECT_FALSE(production->second_work_matrix.is_allocated());
      } else {
        EXPECT_NE(dynamic_cast<GR4_PRODUCTION_MODEL*>(modules[0]), nullptr);
        EXPECT_NE(dynamic_cast<GR4_ROUTING_TRANSFER_MODEL*>(modules[3]), nullptr);
      }
      expect_outflows_of_the_transfers(model, what);
    }
  }
}

TEST(SubBasinModel, TwoLayerCompositions) {
  VariantScope scope(LibraryVariant::nolt_hydrology);
  const std::string warning =
      "WARNING: a global R-K is still not available for the 2 Layers model!";
  for (const int32_t type : {7, 8}) {
    for (const int32_t order : {0, 1}) {
      HYDRO_MODEL model;
      const std::string text = initialise_sub_basin(model, type, order);
      const std::string what = "type " + std::to_string(type) + " order " + std::to_string(order);
      // The warning once with a scheme asked for, none without.
      const size_t at = text.find(warning);
      EXPECT_EQ(at != std::string::npos, order > 0) << what << text;
      if (at != std::string::npos) {
        EXPECT_EQ(text.find(warning, at + 1), std::string::npos) << what;
      }
      ASSERT_EQ(model.nb_production_models, 1);
      ASSERT_EQ(model.nb_transfer_models, 2);
      EXPECT_EQ(model.nb_assessment_models, 0);
      auto* production =
          dynamic_cast<DISTRIBUTED_PRODUCTION_MODEL*>(model.production_models(1).get());
      ASSERT_NE(production, nullptr) << what;
      EXPECT_NE(dynamic_cast<DISTRIBUTED_TRANSFER_MODEL*>(model.transfer_models(1).get()),
                nullptr);
      MESH_GEN_HYDROLOGY* interflow = model.transfer_models(2).get();
      EXPECT_EQ(dynamic_cast<RESERVOIR_TRANSFER_MODEL*>(interflow) != nullptr, type == 7) << what;
      EXPECT_EQ(dynamic_cast<DISTRIBUTED_TRANSFER_MODEL*>(interflow) != nullptr, type == 8)
          << what;
      const char* suffixes[] = {"_soil", "_of", "_if"};
      MESH_GEN_HYDROLOGY* modules[] = {production, model.transfer_models(1).get(), interflow};
      for (int m = 0; m < 3; ++m) {
        EXPECT_EQ(modules[m]->model_code, type) << what;
        EXPECT_EQ(modules[m]->simulation_path, std::string("./sb") + suffixes[m]) << what;
        EXPECT_EQ(modules[m]->output_path, std::string("./out") + suffixes[m]) << what;
        EXPECT_EQ(modules[m]->cell_measure, 100.0) << what;
      }
      // The runoff matrix always, the interflow matrix with type code 8 only.
      EXPECT_TRUE(production->first_work_matrix.is_allocated()) << what;
      EXPECT_EQ(production->second_work_matrix.is_allocated(), type == 8) << what;
      expect_outflows_of_the_transfers(model, what);
      EXPECT_EQ(model.nb_parameters_by_module.size(), 3);
    }
  }
}

TEST(SubBasinModel, TypeFourConvertsTheTransmittedRain) {
  Recorded r(4);
  r.model.subbasin_area = 1e6;
  r.model.cell_measure = 100.0;
  r.model.net_transmitted_rain.allocate(2);
  r.model.net_transmitted_rain(1) = 2e-5;
  r.model.effective_rain.allocate(2);
  r.model.effective_rain(1) = 3.0;
  r.model.time_index = 1;
  r.model.compute_one_time_step();
  EXPECT_DOUBLE_EQ(r.model.current_net_rain, 0.0072);
  EXPECT_EQ(r.model.current_effective_rain, 3.0);
  // A step past the series stops: the run has no input there.
  r.model.time_index = 3;
  EXPECT_THROW(r.model.compute_one_time_step(), ProcessStop);
  // So does a missing value of either rain, which no store may take as rain.
  r.model.time_index = 2;
  for (Array1<double>* series : {&r.model.effective_rain, &r.model.net_transmitted_rain}) {
    r.model.effective_rain(2) = 1.0;
    r.model.net_transmitted_rain(2) = 1e-5;
    (*series)(2) = -99999.0;
    EXPECT_THROW(r.model.compute_one_time_step(), ProcessStop);
  }
}

TEST(SubBasinModel, InitialConditionsAndClearingReachTheModulesOfTheType) {
  for (const auto& [type, group] : {std::pair<int32_t, Calls>{1, {"t1"}},
                                    {5, {"p", "t1", "t2", "t3"}},
                                    {3, {"p", "t1"}},
                                    {7, {"p", "t1", "t2"}},
                                    {0, {}}}) {
    Recorded r(type);
    r.model.prepare_simulation_start();
    r.model.clear_results_hydro_model(4);
    Calls expected;
    for (const std::string& m : group) expected.push_back(m + " start");
    for (const std::string& m : group) expected.push_back(m + " clear 4");
    EXPECT_EQ(r.calls, expected) << "type " << type;
  }
  // Closing results reaches every module, whatever the type.
  Recorded r(1);
  r.model.close_results();
  EXPECT_EQ(r.calls, (Calls{"p close", "t1 close", "t2 close", "t3 close"}));
}

TEST(SubBasinModel, ExchangedValuesGoToTheModulesOfTheTypeAndKind) {
  struct Case {
    int32_t type;
    int32_t kind;
    bool put;
    Calls modules;
  };
  const Calls all{"p", "t1", "t2", "t3"};
  const Case cases[] = {
      {1, 4, false, {"t1"}},
      {2, 12, false, all},
      {4, 14, true, all},
      {6, 4, false, all},
      {5, 1, false, {"t3"}},
      {5, 6, false, {"t3"}},
      {5, 11, false, {"p", "t1", "t2"}},
      {5, 16, false, all},
      {5, 6, true, {"t3"}},
      {5, 1, true, all},
      {5, 17, true, all},
      {5, 11, true, {"p", "t1", "t2"}},
      {7, 14, false, {"p", "t1", "t2"}},
      {3, 4, false, {}},
      {8, 4, true, {}},
  };
  for (const Case& c : cases) {
    Recorded r(c.type);
    std::vector<double> row(3 * static_cast<size_t>(c.kind), 1.0);
    if (c.put) {
      r.model.put_values_from_exchange(row.data(), 3, c.kind, 0);
    } else {
      r.model.get_values_for_exchange(row.data(), 3, c.kind, 0);
    }
    Calls expected;
    for (const std::string& m : c.modules) {
      expected.push_back(m + (c.put ? " put 3 " : " get 3 ") + std::to_string(c.kind));
    }
    EXPECT_EQ(r.calls, expected) << "type " << c.type << " kind " << c.kind;
  }
}

TEST(SubBasinModel, TypeSevenReconnectsWhenTheFlagAsksForNewArrays) {
  for (const double flag : {0.0, 1.0}) {
    Recorded r(7);
    // The sub-basin's arrays to read again: two cells of 1 h and 2 h.
    test::make_sub_basin(
        r.model, 2, 1, 10.0, 3600.0, 3, [](int32_t, int32_t) { return true; },
        [](int32_t i, int32_t) { return 3600.0f * i; }, [](int32_t, int32_t) { return 1.0f; });
    std::vector<double> row(14, 2.0);
    row[13] = flag;
    r.model.put_values_from_exchange(row.data(), 1, 14, 0);
    EXPECT_EQ(r.model.travel_time_steps.is_allocated(), flag == 0.0);
    Calls expected{"p put 1 14", "t1 put 1 14", "t2 put 1 14"};
    if (flag == 0.0) {
      expected.push_back("p connect 18");
      expected.push_back("t1 connect 16");
    }
    EXPECT_EQ(r.calls, expected) << flag;
  }
}

// A type-2 row: the soil-moisture module and the three reservoirs, in a matrix of 3 rows.
TEST(SubBasinModel, TypeTwoRowWithThreeRows) {
  ConsoleCapture quiet;
  HYDRO_MODEL model;
  model.model_code = 2;
  model.production_models.allocate(1);
  model.production_models(1) = std::make_unique<VHM_PRODUCTION_MODEL>();
  model.transfer_models.allocate(3);
  for (int32_t m = 1; m <= 3; ++m) {
    auto reservoir = std::make_unique<RESERVOIR_TRANSFER_MODEL>();
    reservoir->model_code = m + 1;  // base flow 2, interflow 3, overland flow 4
    reservoir->recession_constant = 100.0 * m;
    model.transfer_models(m) = std::move(reservoir);
  }
  model.nb_production_models = 1;
  model.nb_transfer_models = 3;
  std::vector<double> matrix(3 * 12, -1.0);
  model.get_values_for_exchange(matrix.data() + 1, 3, 12, 0);  // the second row
  const double soil[9] = {246.689, 15.039, 3.212, 1.152, 1.068, 7.7109, -7.415, 6.5042, 4.8849};
  for (int c = 0; c < 9; ++c) EXPECT_EQ(matrix[1 + 3 * c], soil[c]) << "offset " << 3 * c;
  EXPECT_EQ(matrix[1 + 27], 300.0);  // column 10: the overland-flow reservoir
  EXPECT_EQ(matrix[1 + 30], 200.0);  // column 11: interflow
  EXPECT_EQ(matrix[1 + 33], 100.0);  // column 12: base flow
  for (size_t k = 0; k < matrix.size(); ++k) {
    if (k % 3 != 1) {
      EXPECT_EQ(matrix[k], -1.0) << k;  // the other rows are left alone
    }
  }
}

// A type-5 model whose third transfer is a unit hydrograph of the given method.
void give_unit_hydrograph(HYDRO_MODEL& model, int32_t method) {
  model.model_code = 5;
  model.transfer_models.allocate(3);
  model.nb_transfer_models = 3;
  auto uh = std::make_unique<UH_TRANSFER_MODEL>();
  uh->model_code = 5;
  uh->uh_method = method;
  uh->time_step = 1.0;
  uh->impose_model_parameters();
  uh->install_procedures();
  model.transfer_models(3) = std::move(uh);
}

EXCHANGE_LIST_OF_VERTEX points_at(int32_t n) {
  EXCHANGE_LIST_OF_VERTEX points;
  points.resize_exchange_list_of_vertex(n);
  for (int32_t p = 1; p <= n; ++p) points.vertices(p).set_vertex(10.0 * p, 20.0 * p, 0.0);
  return points;
}

// Each exchange list is appended with the caller's second integer, one cell index per point
// (the first the sub-basin's), and the width of the type's row; the position is the new list's.
TEST(SubbasinExchangeLists, AppendedListsCarryTheRowWidthOfTheType) {
  ConsoleCapture quiet;
  struct Case {
    int32_t type;
    int32_t method;  // unit-hydrograph method of type 5, 0 otherwise
    int32_t count;
  };
  // Methods 1 and 3 are the Froude-based (code 12) and Nash (code 14) unit hydrographs.
  const Case cases[] = {{2, 0, 12}, {4, 0, 9}, {6, 0, 4}, {5, 4, 11}, {5, 1, 16}, {5, 3, 13}};
  for (const Case& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type) + " method " + std::to_string(c.method));
    HYDRO_MODEL model;
    model.model_code = c.type;
    if (c.type == 5) give_unit_hydrograph(model, c.method);
    EXPECT_EQ(model.exchanged_value_count(), c.count);
    EXCHANGE_LIST_OF_VERTEX three = points_at(3);
    EXCHANGE_LIST_OF_VERTEX one = points_at(1);
    std::array<int32_t, 2> first{-1, -1};
    std::array<int32_t, 2> second{-1, -1};
    model.make_exchange_lists(13, 7, three, first);
    model.make_exchange_lists(21, 4, one, second);
    EXPECT_EQ(first, (std::array<int32_t, 2>{1, c.count}));
    EXPECT_EQ(second, (std::array<int32_t, 2>{2, c.count}));
    ASSERT_NE(model.exchange_lists, nullptr);
    ASSERT_EQ(model.exchange_lists->count, 2);
    const EXCHANGE_LIST& list = model.exchange_lists->list(1);
    EXPECT_EQ(list.location_code, 7);
    EXPECT_EQ(list.value_count, c.count);
    EXPECT_EQ(list.vertex_count, 3);
    EXPECT_EQ(list.vertices(3).x, 30.0);
    ASSERT_EQ(list.indices.size(), 3);
    EXPECT_EQ(list.indices(1), 1);
    EXPECT_EQ(model.exchange_lists->list(2).location_code, 4);
    EXPECT_EQ(model.exchange_lists->list(2).indices.size(), 1);
  }
  // A type that exchanges nothing keeps the count of the appended list.
  for (const int32_t type : {1, 3, 8}) {
    HYDRO_MODEL model;
    model.model_code = type;
    EXCHANGE_LIST_OF_VERTEX points = points_at(2);
    std::array<int32_t, 2> result{-1, -1};
    model.make_exchange_lists(13, 0, points, result);
    EXPECT_EQ(result, (std::array<int32_t, 2>{1, 0})) << type;
  }
}

// The nine values of a type-4 row: the reservoirs' columns (11 and 12) lie beyond it, and no
// module writes past the row.
TEST(SubbasinExchangeLists, TheTypeFourRowIsNotWrittenPastItsWidth) {
  ConsoleCapture quiet;
  HYDRO_MODEL model;
  model.model_code = 4;
  model.transfer_models.allocate(3);
  for (int32_t m = 1; m <= 2; ++m) {
    auto reservoir = std::make_unique<RESERVOIR_TRANSFER_MODEL>();
    reservoir->model_code = m + 1;
    reservoir->recession_constant = 100.0 * m;
    model.transfer_models(m) = std::move(reservoir);
  }
  model.nb_transfer_models = 2;
  EXCHANGE_LIST_OF_VERTEX points = points_at(1);
  std::array<int32_t, 2> result{};
  model.make_exchange_lists(13, 0, points, result);
  ASSERT_EQ(result[1], 9);
  std::vector<double> matrix(2 * 12, -1.0);  // two rows, and room past the row's width
  model.get_values_for_exchange(matrix.data(), 2, result[1], result[0]);
  for (const double v : matrix) EXPECT_EQ(v, -1.0);
  std::vector<double> row(2 * 12, 5.0);
  model.put_values_from_exchange(row.data(), 2, result[1], result[0]);
  EXPECT_EQ(static_cast<RESERVOIR_TRANSFER_MODEL&>(*model.transfer_models(1)).recession_constant,
            100.0);
}

// NoltHydrology and NoltDll exchange the sub-basin's calibration columns: the list announces
// as many values as the sub-basin lists parameters.
TEST(SubbasinExchangeLists, TheHydrologyLibrariesCountTheListedParameters) {
  ConsoleCapture quiet;
  HYDRO_MODEL model;
  give_unit_hydrograph(model, 3);
  Array1<int32_t> identifiers;
  int32_t rows = 0;
  int32_t listed = 0;
  model.list_parameters_subbasin(identifiers, rows, listed, 0);
  ASSERT_GT(listed, 0);
  for (const LibraryVariant variant : {LibraryVariant::nolt_hydrology, LibraryVariant::nolt_dll}) {
    VariantScope scope(variant);
    EXCHANGE_LIST_OF_VERTEX points = points_at(1);
    std::array<int32_t, 2> result{};
    model.make_exchange_lists(13, 0, points, result);
    EXPECT_EQ(result[1], listed);
  }
}

TEST(SubBasinModel, ValueReferencesByKind) {
  ConsoleCapture quiet;
  HYDRO_MODEL model;
  double a = 1, b = 2, c = 3;
  model.output_references.allocate(3);
  model.output_references(1) = &a;
  model.output_references(2) = &b;
  model.output_references(3) = &c;
  const auto ref = [&](int32_t kind) {
    return model.get_value_pointer_by_kind(kind, std::nullopt, std::nullopt, 0, 0, 0);
  };
  EXPECT_EQ(ref(1), &model.current_rain);
  EXPECT_EQ(ref(3), &model.current_evaporation);
  for (const int32_t k : {5, 6, 11}) EXPECT_EQ(ref(k), &a) << k;
  for (const int32_t k : {7, 12}) EXPECT_EQ(ref(k), &b) << k;
  EXPECT_EQ(ref(8), &c);
  EXPECT_EQ(ref(9), &model.current_effective_rain);
  EXPECT_EQ(ref(10), &model.current_net_rain);
  EXPECT_EQ(ref(17), &model.subbasin_area);
  // Kinds it does not answer leave the caller's reference as it was.
  double* kept = &c;
  take_value_reference(model, 13, kept);
  EXPECT_EQ(kept, &c);

  // Kinds 2 and 4: the grid cell of the point, from the sub-basin extent held in memory.
  set_library_variant(LibraryVariant::nolt_hydrology);
  model.subbasin_extent = std::make_unique<NOLT_REAL_2D>();
  model.subbasin_extent->init_header_values(1, 4, 3, 10.0, 10.0, 100.0, 200.0, 0.0, 0.0);
  model.rain_grid.allocate(4, 3);
  model.evaporation_grid.allocate(4, 3);
  EXPECT_EQ(model.get_value_pointer_by_kind(2, std::nullopt, std::nullopt, 125.0, 215.0, 0),
            &model.rain_grid(3, 2));
  EXPECT_EQ(model.get_value_pointer_by_kind(4, std::nullopt, std::nullopt, 105.0, 225.0, 0),
            &model.evaporation_grid(1, 3));
  EXPECT_EQ(model.get_value_pointer_by_kind(2, std::nullopt, std::nullopt, 185.0, 215.0, 0),
            nullptr);  // off the grid
  set_library_variant(LibraryVariant::unset);
}

TEST(SubBasinModel, ModelOutputsByType) {
  ConsoleCapture quiet;
  // The times run from the simulation's start date, in seconds since 1970.
  for (const int64_t start : {int64_t{0}, int64_t{1577836800}}) {
    for (const int32_t type : {2, 4, 5, 6, 7, 1, 3, 8}) {
      HYDRO_MODEL model;
      model.model_code = type;
      model.nb_time_steps = 3;
      model.time_step = 3600.0;
      model.simulation_start = start;
      model.outflows.allocate(3, 3);
      for (int32_t i = 1; i <= 3; ++i) {
        for (int32_t c = 1; c <= 3; ++c) model.outflows(i, c) = 10.0 * i + c;
      }
      const Array2<double> out = model.get_model_outputs();
      ASSERT_EQ(out.size(1), 3);
      ASSERT_EQ(out.size(2), 2);
      for (int32_t i = 1; i <= 3; ++i) {
        EXPECT_EQ(out(i, 1), static_cast<double>(start) + 3600.0 * (i - 1)) << type;
        const double sum3 = 30.0 * i + 6.0;
        const double expected = type == 2 || type == 4 || type == 5 ? sum3
                                : type == 6 ? 10.0 * i + 3
                                : type == 7 ? 20.0 * i + 3
                                            : 0.0;
        EXPECT_EQ(out(i, 2), expected) << "type " << type << " step " << i;
      }
    }
  }
}

TEST(SubBasinModel, ExchangePointsAreTheMarkedCellsTheGeometrySelects) {
  VariantScope scope(LibraryVariant::nolt_hydrology);
  // A sub-basin grid of 4 x 3 cells of 10 m from (100, 200); its cell (4, 3) lies outside it.
  HYDRO_MODEL model;
  model.subbasin_extent = std::make_unique<NOLT_REAL_2D>();
  model.subbasin_extent->init_header_values(1, 4, 3, 10.0, 10.0, 100.0, 200.0, 0.0, 0.0);
  model.nap_storage = Array3<int8_t>(4, 3, 1);
  model.nap_storage.fill(1);
  model.nap_storage(4, 3, 1) = 0;
  // A selection of 2 x 2 cells of 20 m over it: its lower-left cell holds sub-basin cells 1-2
  // by 1-2, its upper-right one cells 3-4 of row 3; 0 and negative cells select nothing.
  NOLT_INTEGER_2D selection;
  selection.init_from_header_integer_2d(test::grid_header(2, 2, 20.0, 20.0, 100.0, 200.0));
  selection.values(1, 1) = 1;
  selection.values(2, 1) = 0;
  selection.values(1, 2) = -1;
  selection.values(2, 2) = 3;
  EXCHANGE_FILTER_COORDINATES filter;
  filter.selection_array = &selection;
  const auto points = model.get_exchange_coordinates(1, &filter);
  using XY = std::vector<std::array<double, 2>>;
  const auto xy_of = [](const EXCHANGE_LIST_OF_VERTEX& list) {
    XY out;
    for (int32_t p = 1; p <= list.vertex_count; ++p) {
      out.push_back({list.vertices(p).x, list.vertices(p).y});
    }
    return out;
  };
  EXPECT_EQ(xy_of(*points),
            (XY{{105.0, 205.0}, {115.0, 205.0}, {105.0, 215.0}, {115.0, 215.0}, {125.0, 225.0}}));
  // A segment table designates reaches of a river network: no cell of a sub-basin.
  Array2<int32_t> segments(1, 4);
  segments.fill(1);
  EXCHANGE_FILTER_COORDINATES reaches;
  reaches.network_positions = &segments;
  EXPECT_EQ(model.get_exchange_coordinates(1, &reaches)->vertex_count, 0);
}

TEST(SubBasinModel, FreeingAGr4SubBasinPrintsItsFiveReleaseLines) {
  ConsoleCapture capture;
  {
    HYDRO_MODEL model;
    model.model_code = 6;
    model.production_models.allocate(1);
    model.production_models(1) = std::make_unique<GR4_PRODUCTION_MODEL>();
    model.transfer_models.allocate(3);
    model.transfer_models(1) = std::make_unique<UH_TRANSFER_MODEL>();
    model.transfer_models(2) = std::make_unique<UH_TRANSFER_MODEL>();
    model.transfer_models(3) = std::make_unique<GR4_ROUTING_TRANSFER_MODEL>();
    model.nb_production_models = 1;
    model.nb_transfer_models = 3;
    model.lumped_rain.allocate(10);
  }
  EXPECT_EQ(capture.text(),
            " Destructing the hydro_model object ...\n"
            " Destructing the GR4_production_model object ...\n"
            " Destructing the UH_transfer_model object ...\n"
            " Destructing the UH_transfer_model object ...\n"
            " Destructing the GR4_routing_transfer_model object ...\n");
  // An explicit release before the destruction frees nothing twice.
  capture.clear();
  {
    HYDRO_MODEL model;
    model.production_models.allocate(1);
    model.production_models(1) = std::make_unique<GR4_PRODUCTION_MODEL>();
    model.nb_production_models = 1;
    model.destroy_hydro_model();
    EXPECT_FALSE(model.production_models.is_allocated());
  }
  EXPECT_EQ(capture.text(),
            " Destructing the hydro_model object ...\n"
            " Destructing the GR4_production_model object ...\n"
            " Destructing the hydro_model object ...\n");
  // The final procedure by its name: the same release, and a sub-basin without any module
  // (an unknown model type) is released without error.
  capture.clear();
  {
    HYDRO_MODEL model;
    model.transfer_models.allocate(1);
    model.transfer_models(1) = std::make_unique<UH_TRANSFER_MODEL>();
    model.nb_transfer_models = 1;
    finalize_hydro_model(model);
    EXPECT_FALSE(model.transfer_models.is_allocated());
    HYDRO_MODEL empty;
    finalize_hydro_model(empty);
  }
  EXPECT_EQ(capture.text(),
            " Destructing the hydro_model object ...\n"
            " Destructing the UH_transfer_model object ...\n"
            " Destructing the hydro_model object ...\n"
            " Destructing the hydro_model object ...\n"
            " Destructing the hydro_model object ...\n");
}

// Each module's final procedure by its name: its release line, its outflow or recorded series
// freed, and a second call that prints the line again and frees nothing more.
TEST(SubBasinModel, EachModuleFinalProcedureReleasesItsModule) {
  struct Case {
    std::unique_ptr<MESH_GEN_HYDROLOGY> module;
    void (*finalize)(MESH_GEN_HYDROLOGY&);
    Array1<double>* series;
    const char* line;
  };
  std::vector<Case> cases;
  const auto add = [&cases](auto module, auto finalize, auto series, const char* line) {
    auto* m = module.get();
    Array1<double>* s = series(*m);
    if (s != nullptr) s->allocate(4);
    cases.push_back({std::move(module), finalize, s, line});
  };
  using V = VHM_PRODUCTION_MODEL;
  using VM = VHMMODIF_PRODUCTION_MODEL;
  using G = GR4_PRODUCTION_MODEL;
  using DP = DISTRIBUTED_PRODUCTION_MODEL;
  using R = RESERVOIR_TRANSFER_MODEL;
  using U = UH_TRANSFER_MODEL;
  using GR = GR4_ROUTING_TRANSFER_MODEL;
  using DT = DISTRIBUTED_TRANSFER_MODEL;
  const auto none = [](auto&) -> Array1<double>* { return nullptr; };
  const auto outflow = [](auto& m) -> Array1<double>* { return &m.outflow_series; };
  add(
      std::make_unique<V>(),
      [](MESH_GEN_HYDROLOGY& m) { finalize_vhm_production_model(static_cast<V&>(m)); }, none,
      " Destructing the VHM_production_model object ...\n");
  add(
      std::make_unique<VM>(),
      [](MESH_GEN_HYDROLOGY& m) { finalize_vhmmodif_production_model(static_cast<VM&>(m)); }, none,
      " Destructing the VHMmodif_production_model object ...\n");
  add(
      std::make_unique<G>(),
      [](MESH_GEN_HYDROLOGY& m) { finalize_gr4_production_model(static_cast<G&>(m)); }, none,
      " Destructing the GR4_production_model object ...\n");
  add(
      std::make_unique<DP>(),
      [](MESH_GEN_HYDROLOGY& m) { finalize_distributed_production_model(static_cast<DP&>(m)); },
      [](DP& m) -> Array1<double>* { return &m.soil_moisture_series; },
      " Destructing the distributed_production_model object ...\n");
  add(
      std::make_unique<R>(),
      [](MESH_GEN_HYDROLOGY& m) { finalize_reservoir_transfer_model(static_cast<R&>(m)); }, outflow,
      " Destructing the reservoir_transfer_model object ...\n");
  add(
      std::make_unique<U>(),
      [](MESH_GEN_HYDROLOGY& m) { finalize_uh_transfer_model(static_cast<U&>(m)); }, outflow,
      " Destructing the UH_transfer_model object ...\n");
  add(
      std::make_unique<GR>(),
      [](MESH_GEN_HYDROLOGY& m) { finalize_gr4_routing_transfer_model(static_cast<GR&>(m)); },
      outflow, " Destructing the GR4_routing_transfer_model object ...\n");
  add(
      std::make_unique<DT>(),
      [](MESH_GEN_HYDROLOGY& m) { finalize_distributed_transfer_model(static_cast<DT&>(m)); },
      outflow, " Destructing the distributed_transfer_model object ...\n");
  for (Case& c : cases) {
    ConsoleCapture capture;
    c.finalize(*c.module);
    if (c.series != nullptr) {
      EXPECT_FALSE(c.series->is_allocated()) << c.line;
    }
    c.finalize(*c.module);
    EXPECT_EQ(capture.text(), std::string(c.line) + c.line);
    capture.clear();
    c.module.reset();
    EXPECT_EQ(capture.text(), c.line);
  }
}

// Showers on 8 % of the hours (30 % of the days) of the first 250 days of each year, a
// seasonal potential evaporation (mm/h); rain and evaporation 0 from step `dry` on.
void composition_weather(std::mt19937_64& random, int32_t k, double dt, int32_t dry, double& rain,
                         double& pet) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const int32_t day = static_cast<int32_t>((k - 1) * dt / 24.0);
  const double u1 = unit(random), u2 = unit(random);
  rain = u1 < (dt >= 24.0 ? 0.3 : 0.08) && day % 365 < 250 ? 8.0 * u2 * u2 * u2 : 0.0;
  const double phase = static_cast<double>(day % 365) / 365.0;
  pet = 0.02 + 0.4 * (1.0 - std::fabs(2.0 * phase - 1.0));
  if (k >= dry) rain = pet = 0.0;
}

// A sub-basin "sb" of 3 x 2 cells of 10 m of a model type, on `steps` steps of dt hours,
// initialised with its modules' defaults, its lumped rain and evaporation those of the weather.
void make_fed_sub_basin(HYDRO_MODEL& model, int32_t type, double dt, int32_t steps, int32_t dry,
                        std::vector<double>& rain, std::vector<double>& pet) {
  test::make_sub_basin(
      model, 3, 2, 10.0, dt * 3600.0, steps, [](int32_t, int32_t) { return true; },
      [](int32_t, int32_t) { return 0.0f; }, [](int32_t, int32_t) { return 1.0f; });
  model.model_code = type;
  model.output_directory = "./";
  model.output_path = "./out";
  model.rk_stage_count = 0;
  if (type == 6 && !std::filesystem::exists("sb_GR4.param")) {
    test::write_file("sb_GR4.param", " GR4 Parameters :\nX4\t30\t\n");
  }
  model.initialise_model();
  model.lumped_rain.allocate(steps);
  model.lumped_evaporation.allocate(steps);
  rain.assign(static_cast<size_t>(steps) + 1, 0.0);
  pet.assign(static_cast<size_t>(steps) + 1, 0.0);
  std::mt19937_64 random(20270104);
  for (int32_t k = 1; k <= steps; ++k) {
    composition_weather(random, k, dt, dry, rain[k], pet[k]);
    model.lumped_rain(k) = rain[k];
    model.lumped_evaporation(k) = pet[k];
  }
  model.prepare_simulation_start();
}

// Types 2, 4 and 5 over years of hourly and daily steps, with their modules' defaults and
// other schemes and constants: every step the soil shares out its rain (the evaporation its
// change leaves is never below 0 nor above the potential), no outflow is negative, and over
// the run the outlet gives what the soil let out (type 4: its base flow and interflow and the
// net transmitted rain it routes in place of the overland flow), but for what the transfers
// still hold at the end.
TEST(SubBasinModel, CompositionsGiveAtTheOutletWhatTheirProductionLetOut) {
  VariantScope scope(LibraryVariant::nolt_hydrology);
  struct Case {
    const char* name;
    int32_t type;
    double dt;
    int32_t steps, dry;
    int32_t method, stages;  // of the soil and of the reservoirs; 0 stages keeps the defaults
    double k;                // recession constants; 0 keeps the defaults
    const char* overland;    // the parameter file of type 5's unit hydrograph
  };
  const char* nash =
      " Method to compute UH :\nType\t3\t\n Nash UH parameters :\n"
      "Number of linear reservoirs\t3\t\nTime to peak\t6\t\n";
  const char* triangle =
      " Method to compute UH :\nType\t4\t\n Assymetric triangular UH "
      "parameters :\nUH total_time\t216000\t\nTime to peak\t36000\t\n";
  const Case cases[] = {
      {"VHM, defaults, hourly", 2, 1.0, 30000, 26000, 0, 0, 0.0, nullptr},
      {"VHM, defaults, daily", 2, 24.0, 12000, 11000, 0, 0, 0.0, nullptr},
      {"VHM, implicit, k 30 h, hourly", 2, 1.0, 30000, 26000, 2, 1, 30.0, nullptr},
      {"VHM, mixed, k 0.4 h, hourly", 2, 1.0, 30000, 26000, 3, 1, 0.4, nullptr},
      {"VHM, Runge-Kutta 4, k 200 h, daily", 2, 24.0, 12000, 10000, 1, 4, 200.0, nullptr},
      {"VHM, Runge-Kutta 2, k 0.1 h, 15 min", 2, 0.25, 100000, 90000, 1, 2, 0.1, nullptr},
      {"VHMmodif, defaults, hourly", 4, 1.0, 30000, 26000, 0, 0, 0.0, nullptr},
      {"VHMmodif, mixed, daily", 4, 24.0, 12000, 11000, 3, 1, 0.0, nullptr},
      {"VHM and Nash hydrograph, hourly", 5, 1.0, 30000, 26000, 0, 0, 0.0, nash},
      {"VHM and triangle, implicit, daily", 5, 24.0, 12000, 11000, 2, 1, 50.0, triangle},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleCapture quiet;
    HYDRO_MODEL model;
    std::vector<double> rain, pet;
    if (c.overland != nullptr) test::write_file("sb_of.param", c.overland);
    make_fed_sub_basin(model, c.type, c.dt, c.steps, c.dry, rain, pet);
    auto* soil = dynamic_cast<SOIL_MOISTURE_PRODUCTION*>(model.production_models(1).get());
    ASSERT_NE(soil, nullptr);
    std::vector<RESERVOIR_TRANSFER_MODEL*> reservoirs;
    for (int32_t m = 1; m <= 3; ++m) {
      if (auto* r = dynamic_cast<RESERVOIR_TRANSFER_MODEL*>(model.transfer_models(m).get())) {
        reservoirs.push_back(r);
      }
    }
    ASSERT_EQ(reservoirs.size(), c.type == 2 ? 3u : 2u);
    auto* hydrograph = dynamic_cast<UH_TRANSFER_MODEL*>(model.transfer_models(3).get());
    ASSERT_EQ(hydrograph != nullptr, c.type == 5);
    if (c.type == 4) {
      // The effective rain of coefficients 0.6, and a net transmitted rain of half the rain
      // three steps late (in m/s over the cells of 100 m2: 6 cells, 600 m2).
      model.subbasin_area = 600.0;
      model.effective_rain.allocate(c.steps);
      model.net_transmitted_rain.allocate(c.steps);
      for (int32_t k = 1; k <= c.steps; ++k) {
        model.effective_rain(k) = 0.6 * rain[k];
        model.net_transmitted_rain(k) =
            k > 3 ? 0.5 * rain[k - 3] / (model.cell_measure * 1000.0 * 3600.0 / 600.0) : 0.0;
      }
    }
    if (c.stages > 0) {
      soil->calculation_method = c.method;
      soil->rk_stage_count = c.stages;
      soil->rk_coefficients.allocate(c.stages);
      soil->rk_coefficients.fill(1.0 / c.stages);
      soil->install_procedures();
    }
    for (RESERVOIR_TRANSFER_MODEL* r : reservoirs) {
      if (c.k > 0.0) r->recession_constant = c.k;
      if (c.stages > 0) {
        r->calculation_method = c.method;
        r->rk_stage_count = c.stages;
        r->rk_coefficients.allocate(c.stages);
        r->rk_coefficients.fill(1.0 / c.stages);
        r->install_procedures();
      }
    }
    model.prepare_simulation_start();
    long double in = 0, produced = 0, out = 0, evaporated = 0;
    const double u0 = soil->u_new;
    double stored0 = 0.0;
    for (RESERVOIR_TRANSFER_MODEL* r : reservoirs) {
      stored0 += r->recession_constant * r->outflow_new;
    }
    int32_t failures = 0;
    for (int32_t k = 1; k <= c.steps && failures < 3; ++k) {
      model.time_index = k;
      model.current_time = (k - 1) * c.dt * 3600.0;
      const double before = soil->u_new;
      model.compute_one_time_step();
      const double let_out = (soil->overland_flow + soil->interflow + soil->base_flow) * c.dt;
      const double evaporation = rain[k] * c.dt - let_out - (soil->u_new - before);
      const double potential = std::max(pet[k], pet[k - 1]) * c.dt;
      double q = 0.0;
      bool good = evaporation >= -1e-9 && evaporation <= potential * (1.0 + 1e-12) + 1e-9;
      for (const double f :
           {soil->soil_input, soil->overland_flow, soil->interflow, soil->base_flow}) {
        good = good && f >= 0.0;
      }
      for (int32_t m = 1; m <= 3; ++m) {
        q += *model.output_references(m);
        good = good && *model.output_references(m) >= 0.0;
      }
      if (!good) {
        ADD_FAILURE() << "step " << k << ": rain " << rain[k] * c.dt << ", let out " << let_out
                      << " (fu " << soil->soil_input << ", fof " << soil->overland_flow << ", fif "
                      << soil->interflow << ", fbf " << soil->base_flow << "), U " << before
                      << " -> " << soil->u_new << ", evaporation " << evaporation << " of "
                      << potential << ", outflow " << q;
        ++failures;
      }
      in += rain[k] * c.dt;
      produced += c.type == 4 ? (soil->interflow + soil->base_flow + model.current_net_rain) * c.dt
                              : let_out;
      evaporated += evaporation;
      out += q * c.dt;
    }
    double stored = 0.0;
    for (RESERVOIR_TRANSFER_MODEL* r : reservoirs) stored += r->recession_constant * r->outflow_new;
    // The unit hydrograph's share of its last inputs still on the way.
    long double pending = 0;
    if (hydrograph != nullptr) {
      const int32_t n = hydrograph->unit_hydrograph.nb_ordinates;
      ASSERT_GT(n, 1);
      for (int32_t j = std::max(1, c.steps - n + 2); j <= c.steps; ++j) {
        for (int32_t t = c.steps + 1; t <= j + n - 1; ++t) {
          pending += hydrograph->inflow_series.values(j) *
                     hydrograph->unit_hydrograph.ordinates(t - j + 1) * c.dt;
        }
      }
    }
    // The dry spell at the end drains the reservoirs.
    EXPECT_LT(stored, 1e-9 * static_cast<double>(in)) << stored0;
    EXPECT_NEAR(static_cast<double>(out + pending), static_cast<double>(produced),
                1e-10 * static_cast<double>(in));
    if (c.type != 4) {
      EXPECT_NEAR(
          static_cast<double>(in),
          static_cast<double>(out + pending + evaporated) + (soil->u_new - u0) + stored - stored0,
          1e-10 * static_cast<double>(in));
    }
    EXPECT_GT(static_cast<double>(out), 0.01 * static_cast<double>(in));
  }
}

TEST(SubBasinModel, Gr4CompositionKeepsItsWaterButWhatTheExchangeMoved) {
  struct Case {
    const char* name;
    LibraryVariant variant;
    double dt;
    int32_t steps, dry;
    const char* parameters;
  };
  const Case cases[] = {
      {"GR4H, defaults", LibraryVariant::nolt_hydrology, 1.0, 30000, 26000,
       " GR4 Parameters :\nX4\t30\t\n"},
      {"GR4H, Nolt_tools", LibraryVariant::nolt_tools, 1.0, 30000, 26000,
       " GR4 Parameters :\nX4\t30\t\n"},
      {"GR4J, defaults", LibraryVariant::nolt_hydrology, 24.0, 12000, 11000,
       " GR4 Parameters :\nType\t2\t\nX4\t60\t\n"},
      {"GR4H, small stores, gain", LibraryVariant::nolt_hydrology, 1.0, 30000, 26000,
       " GR4 Parameters :\nX1\t20\t\nX2\t2.5\t\nX3\t5\t\nX4\t3\t\n"},
      {"GR4J, large loss", LibraryVariant::nolt_hydrology, 24.0, 12000, 11000,
       " GR4 Parameters :\nType\t2\t\nX1\t900\t\nX2\t-40\t\nX3\t30\t\nX4\t100\t\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VariantScope scope(c.variant);
    ConsoleCapture quiet;
    HYDRO_MODEL model;
    std::vector<double> rain, pet;
    test::write_file("sb_GR4.param", c.parameters);
    make_fed_sub_basin(model, 6, c.dt, c.steps, c.dry, rain, pet);
    auto* production = dynamic_cast<GR4_PRODUCTION_MODEL*>(model.production_models(1).get());
    auto* uh1 = dynamic_cast<UH_TRANSFER_MODEL*>(model.transfer_models(1).get());
    auto* uh2 = dynamic_cast<UH_TRANSFER_MODEL*>(model.transfer_models(2).get());
    auto* routing = dynamic_cast<GR4_ROUTING_TRANSFER_MODEL*>(model.transfer_models(3).get());
    ASSERT_TRUE(production && uh1 && uh2 && routing);
    long double in = 0, produced = 0, delayed = 0, out = 0, evaporated = 0, exchanged = 0;
    int32_t failures = 0;
    for (int32_t k = 1; k <= c.steps && failures < 3; ++k) {
      model.time_index = k;
      model.current_time = (k - 1) * c.dt * 3600.0;
      const double s0 = production->production_store_new;
      const double r0 = routing->routing_store_new;
      model.compute_one_time_step();
      const double let_out = (production->first_share + production->second_share) * c.dt;
      const double evaporation = rain[k] * c.dt - let_out - (production->production_store_new - s0);
      const double routed = (uh1->outflow_new + uh2->outflow_new) * c.dt;
      const double q = *model.output_references(3);
      const double moved = q * c.dt + (routing->routing_store_new - r0) - routed;
      bool good = evaporation >= -1e-9 && evaporation <= pet[k] * c.dt * (1.0 + 1e-12) + 1e-9;
      good = good && let_out >= 0.0 && q >= 0.0 && production->production_store_new >= 0.0 &&
             routing->routing_store_new >= 0.0;
      // The exchange moves water the way of X2, at most F on each branch.
      good = good && test::close(moved, routing->exchanged, 1e-9, 1e-9) &&
             moved * routing->gr4_x2 >= -1e-12 &&
             std::fabs(moved) <= 2.0 * std::fabs(routing->groundwater_exchange) + 1e-9;
      if (!good) {
        ADD_FAILURE() << "step " << k << ": rain " << rain[k] * c.dt << ", let out " << let_out
                      << ", S " << s0 << " -> " << production->production_store_new
                      << ", evaporation " << evaporation << " of " << pet[k] * c.dt << ", routed "
                      << routed << ", R " << r0 << " -> " << routing->routing_store_new << ", Q "
                      << q << ", moved " << moved << " exchanged " << routing->exchanged;
        ++failures;
      }
      in += rain[k] * c.dt;
      produced += let_out;
      delayed += routed;
      evaporated += evaporation;
      exchanged += routing->exchanged;
      out += q * c.dt;
    }
    // The unit hydrographs gave what the production let out, but for the share of the last
    // inputs still on their way at the end of the run.
    long double pending = 0;
    for (const UH_TRANSFER_MODEL* u : {uh1, uh2}) {
      const int32_t n = u->unit_hydrograph.nb_ordinates;
      for (int32_t j = std::max(1, c.steps - n + 2); j <= c.steps; ++j) {
        for (int32_t t = c.steps + 1; t <= j + n - 1; ++t) {
          pending += u->inflow_series.values(j) * u->unit_hydrograph.ordinates(t - j + 1) * c.dt;
        }
      }
    }
    EXPECT_NEAR(static_cast<double>(delayed + pending), static_cast<double>(produced),
                1e-10 * static_cast<double>(in));
    EXPECT_NEAR(static_cast<double>(in + exchanged),
                static_cast<double>(out + evaporated + pending) + production->production_store_new +
                    routing->routing_store_new,
                1e-10 * static_cast<double>(in));
  }
}

// A run started again from its initial conditions, its results cleared, gives the outlet the
// first run gave, step by step: no store, inflow or pending contribution of the first run
// is counted again.
TEST(SubBasinModel, ARestartedRunGivesTheFirstRunsOutflows) {
  struct Case {
    int32_t type;
    LibraryVariant variant;
    const char* overland;
  };
  const char* nash =
      " Method to compute UH :\nType\t3\t\n Nash UH parameters :\n"
      "Number of linear reservoirs\t3\t\nTime to peak\t6\t\n";
  const Case cases[] = {
      {2, LibraryVariant::nolt_hydrology, nullptr}, {2, LibraryVariant::nolt_tools, nullptr},
      {4, LibraryVariant::nolt_hydrology, nullptr}, {5, LibraryVariant::nolt_hydrology, nash},
      {6, LibraryVariant::nolt_hydrology, nullptr}, {6, LibraryVariant::nolt_tools, nullptr}};
  for (const Case& c : cases) {
    VariantScope scope(c.variant);
    SCOPED_TRACE("type " + std::to_string(c.type) +
                 (c.variant == LibraryVariant::nolt_tools ? ", Nolt_tools" : ""));
    ConsoleCapture quiet;
    HYDRO_MODEL model;
    std::vector<double> rain, pet;
    if (c.overland != nullptr) test::write_file("sb_of.param", c.overland);
    const int32_t steps = 3000;
    make_fed_sub_basin(model, c.type, 1.0, steps, steps + 1, rain, pet);
    // The first run ends in a shower: its last inflows are not those of a start; the
    // reservoirs' constant of 5 h weighs their start inflows.
    for (int32_t k = steps - 2; k <= steps; ++k) model.lumped_rain(k) = rain[k] = 5.0;
    for (int32_t m = 1; m <= model.nb_transfer_models; ++m) {
      if (auto* r = dynamic_cast<RESERVOIR_TRANSFER_MODEL*>(model.transfer_models(m).get())) {
        r->recession_constant = 5.0;
      }
    }
    if (c.type == 4) {
      model.subbasin_area = 600.0;
      model.effective_rain.allocate(steps);
      model.net_transmitted_rain.allocate(steps);
      for (int32_t k = 1; k <= steps; ++k) {
        model.effective_rain(k) = 0.6 * rain[k];
        model.net_transmitted_rain(k) = 1e-7 * rain[k];
      }
    }
    const auto run = [&](int32_t last) {
      std::vector<double> q;
      for (int32_t k = 1; k <= last; ++k) {
        model.time_index = k;
        model.current_time = (k - 1) * 3600.0;
        model.compute_one_time_step();
        double sum = 0.0;
        for (int32_t m = 1; m <= model.output_references.size(); ++m) {
          sum += *model.output_references(m);
        }
        q.push_back(sum);
      }
      return q;
    };
    const std::vector<double> first = run(steps);
    model.prepare_simulation_start();
    int32_t from = 1;
    model.reset_saved_outputs_subbasin(from);
    const std::vector<double> again = run(steps);
    int32_t differ = 0;
    for (int32_t k = 0; k < steps && differ < 3; ++k) {
      if (first[k] != again[k]) {
        ADD_FAILURE() << "step " << k + 1 << ": " << first[k] << " then " << again[k];
        ++differ;
      }
    }
  }
}

// The node rain of the distributed compositions: the same rate (mm/h) on every node, in m/s.
const std::vector<double>* node_rain_series = nullptr;
void uniform_node_rain(HYDRO_MODEL& m) {
  const double rate = (*node_rain_series)[static_cast<size_t>(m.time_index)];
  m.rain_grid.fill(rate / 3.6e6);
  m.evaporation_grid.fill(0.0);
}

// Types 3, 7 and 8 on nodes of runoff coefficients 0.3 to 3 and travel times of 0 to 5.4 steps,
// with a constant or a Horton infiltration and a storage reservoir: every step the storage
// reservoir spills what it does not keep or drain (its drain never above hs / Ts), the nodes
// send on between none and all of what it spilled, and what they infiltrate is the rest;
// over the run the outlet gives what was sent on (type 3: the runoff alone), but for the
// windows the end of the run cut.
TEST(SubBasinModel, DistributedCompositionsSendOnWhatTheStorageReservoirSpilled) {
  struct Case {
    const char* name;
    int32_t type;
    double dt;
    int32_t steps, dry;
    const char* soil;
    LibraryVariant variant = LibraryVariant::nolt_hydrology;
  };
  const char* constant = " Distributed production model parameters :\nType of infiltration\t1\t\n";
  const char* horton =
      " Distributed production model parameters :\nType of infiltration\t2\t\nUmax\t40\t\n"
      "Time span soil\t86400\t\nStorage reservoir\t1\t\n Horton parameters :\nF0\t0.9\t\n"
      "Fc\t0.1\t\nk\t2\t\n Storage reservoir parameters :\nTs\t20\t\nhs\t6\t\n"
      " Initial conditions :\nh storage reservoir\t4\t\n";
  // A reservoir that starts above its height spills the excess in its first dry step: the
  // infiltrated flow of type 7 takes it.
  std::string overfull = horton;
  overfull.replace(overfull.find("reservoir\t4"), 11, "reservoir\t9");
  const Case cases[] = {
      {"runoff alone, constant", 3, 1.0, 20000, 19000, constant},
      {"two layers, constant", 7, 1.0, 20000, 19000, constant},
      {"two layers, Horton and reservoir", 7, 1.0, 20000, 19000, horton},
      {"two layers, Horton and reservoir, daily", 7, 24.0, 10000, 9500, horton},
      {"two layers, reservoir starting above its height", 7, 1.0, 20000, 19000, overfull.c_str()},
      {"two grids, Horton and reservoir", 8, 1.0, 20000, 19000, horton},
      {"two layers, Horton and reservoir, Nolt_tools", 7, 1.0, 20000, 19000, horton,
       LibraryVariant::nolt_tools},
      {"two grids, constant, 15 min, Nolt_tools", 8, 0.25, 80000, 76000, constant,
       LibraryVariant::nolt_tools},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VariantScope scope(c.variant);
    ConsoleCapture quiet;
    HYDRO_MODEL model;
    test::make_sub_basin(
        model, 3, 2, 10.0, c.dt * 3600.0, c.steps, [](int32_t, int32_t) { return true; },
        [&](int32_t i, int32_t j) {
          return static_cast<float>(((i - 1) * 1.37 + (j - 1) * 2.61) * c.dt * 3600.0);
        },
        [](int32_t i, int32_t j) {
          return std::array<float, 6>{0.3f, 0.8f, 1.0f, 0.97f, 3.0f, 0.5f}[(i - 1) + 3 * (j - 1)];
        });
    test::write_file("sb_soil.param", c.soil);
    model.model_code = c.type;
    model.output_directory = "./";
    model.output_path = "./out";
    model.subbasin_area = 600.0;
    model.read_sub_basin_time_and_coeff();
    model.initialise_model();
    std::vector<double> rain(static_cast<size_t>(c.steps) + 1, 0.0);
    {
      std::mt19937_64 random(20270104);
      double unused = 0.0;
      for (int32_t k = 1; k <= c.steps; ++k) {
        composition_weather(random, k, c.dt, c.dry, rain[k], unused);
      }
    }
    node_rain_series = &rain;
    model.rain_updater = uniform_node_rain;
    auto* production =
        dynamic_cast<DISTRIBUTED_PRODUCTION_MODEL*>(model.production_models(1).get());
    ASSERT_NE(production, nullptr);
    model.prepare_simulation_start();
    const double drain = production->emptying_rate;
    long double in = 0, sent = 0, out = 0;
    int32_t failures = 0;
    for (int32_t k = 1; k <= c.steps && failures < 3; ++k) {
      model.time_index = k;
      model.current_time = (k - 1) * c.dt * 3600.0;
      const double h0 = production->reservoir_level_new;
      model.compute_one_time_step();
      const double p = production->rain_end;
      const double spill = production->soil_memory.top->value;
      const double h = production->reservoir_level_new;
      const double drained = p * c.dt + h0 - h - spill * c.dt;
      double runoff = 0.0, infiltrated = 0.0;
      for (int32_t j = 1; j <= 2; ++j) {
        for (int32_t i = 1; i <= 3; ++i) {
          runoff += production->first_work_matrix(i, j) * 100.0 * 3.6e6 / 600.0;
          if (c.type == 8) {
            infiltrated += production->second_work_matrix(i, j) * 100.0 * 3.6e6 / 600.0;
          }
        }
      }
      if (c.type == 7) infiltrated = production->soil_state;
      double q = 0.0;
      for (int32_t m = 1; m <= model.output_references.size(); ++m) {
        q += *model.output_references(m);
      }
      bool good = test::close(p, rain[k], 1e-12, 1e-12) && spill >= 0.0 && h >= 0.0 &&
                  drained >= -1e-9 && drained <= drain * c.dt * (1.0 + 1e-12) + 1e-9 &&
                  runoff >= -1e-15 && runoff <= spill * (1.0 + 1e-12) + 1e-15 && q >= 0.0;
      if (c.type != 3) {
        good =
            good && infiltrated >= -1e-12 && test::close(runoff + infiltrated, spill, 1e-12, 1e-12);
      }
      if (!good) {
        ADD_FAILURE() << "step " << k << ": rain " << p << " of " << rain[k] << ", h " << h0
                      << " -> " << h << ", spill " << spill << ", drained " << drained << " of "
                      << drain * c.dt << ", runoff " << runoff << ", infiltrated " << infiltrated
                      << ", outflow " << q;
        ++failures;
      }
      in += p * c.dt;
      sent += (c.type == 3 ? runoff : runoff + infiltrated) * c.dt;
      out += q * c.dt;
    }
    double stored = 0.0;
    if (c.type == 7) {
      auto* r = dynamic_cast<RESERVOIR_TRANSFER_MODEL*>(model.transfer_models(2).get());
      ASSERT_NE(r, nullptr);
      stored = r->recession_constant * r->outflow_new;
    }
    EXPECT_LT(stored, 1e-9 * static_cast<double>(in));
    EXPECT_NEAR(static_cast<double>(out), static_cast<double>(sent),
                1e-10 * static_cast<double>(in));
    EXPECT_GT(static_cast<double>(out), 0.01 * static_cast<double>(in));
  }
  node_rain_series = nullptr;
}

// A sub-basin initialised again under another model type gets the modules of that type, even
// where its arrays keep their lengths, and gives the outflows of a sub-basin made for it.
TEST(SubBasinModel, InitialisedAgainUnderAnotherTypeItBuildsThatTypesModules) {
  VariantScope scope(LibraryVariant::nolt_hydrology);
  const int32_t steps = 300;
  std::vector<double> rain(static_cast<size_t>(steps) + 1, 0.0);
  std::vector<double> pet(rain.size(), 0.0);
  std::mt19937_64 random(20270105);
  for (int32_t k = 1; k <= steps; ++k) {
    composition_weather(random, k, 1.0, steps - 60, rain[k], pet[k]);
  }
  node_rain_series = &rain;
  const auto build = [&](HYDRO_MODEL& model, std::vector<int32_t> types) {
    test::make_sub_basin(
        model, 3, 2, 10.0, 3600.0, steps, [](int32_t, int32_t) { return true; },
        [](int32_t i, int32_t j) { return static_cast<float>(((i - 1) * 1.37 + j) * 3600.0); },
        [](int32_t, int32_t) { return 0.5f; });
    model.output_directory = "./";
    model.output_path = "./out";
    model.subbasin_area = 600.0;
    model.read_sub_basin_time_and_coeff();
    for (const int32_t type : types) {
      model.model_code = type;
      model.initialise_model();
    }
    model.rain_updater = uniform_node_rain;
    model.lumped_rain.allocate(steps);
    model.lumped_evaporation.allocate(steps);
    for (int32_t k = 1; k <= steps; ++k) {
      model.lumped_rain(k) = rain[k];
      model.lumped_evaporation(k) = pet[k];
    }
    model.prepare_simulation_start();
  };
  const auto modules = [](HYDRO_MODEL& model) {
    std::vector<const MESH_GEN_HYDROLOGY*> list;
    for (int32_t m = 1; m <= model.nb_production_models; ++m) {
      list.push_back(model.production_models(m).get());
    }
    for (int32_t m = 1; m <= model.nb_transfer_models; ++m) {
      list.push_back(model.transfer_models(m).get());
    }
    return list;
  };
  const int32_t changes[][2] = {{7, 8}, {8, 7}, {6, 2}, {2, 6}};
  for (const auto& change : changes) {
    SCOPED_TRACE("type " + std::to_string(change[0]) + " then " + std::to_string(change[1]));
    ConsoleCapture quiet;
    test::write_file("sb_GR4.param", " GR4 Parameters :\nX4\t30\t\n");
    HYDRO_MODEL again;
    HYDRO_MODEL fresh;
    ASSERT_EQ(test::stop_text([&] { build(again, {change[0], change[1]}); }), "no stop");
    build(fresh, {change[1]});
    const std::vector<const MESH_GEN_HYDROLOGY*> got = modules(again);
    const std::vector<const MESH_GEN_HYDROLOGY*> want = modules(fresh);
    ASSERT_EQ(got.size(), want.size());
    for (size_t m = 0; m < got.size(); ++m) {
      ASSERT_NE(got[m], nullptr);
      EXPECT_EQ(std::string(typeid(*got[m]).name()), typeid(*want[m]).name()) << "module " << m;
      EXPECT_EQ(got[m]->model_code, want[m]->model_code) << "module " << m;
    }
    if (::testing::Test::HasFailure()) continue;
    ASSERT_EQ(again.output_references.size(), fresh.output_references.size());
    double total = 0.0;
    int32_t differ = 0;
    for (int32_t k = 1; k <= steps && differ < 3; ++k) {
      for (HYDRO_MODEL* model : {&again, &fresh}) {
        model->time_index = k;
        model->current_time = (k - 1) * 3600.0;
        model->compute_one_time_step();
      }
      for (int32_t e = 1; e <= fresh.output_references.size(); ++e) {
        total += *fresh.output_references(e);
        if (*again.output_references(e) != *fresh.output_references(e)) {
          ADD_FAILURE() << "step " << k << " outflow " << e << ": " << *again.output_references(e)
                        << " for " << *fresh.output_references(e);
          ++differ;
        }
      }
    }
    EXPECT_GT(total, 0.0);
  }
  node_rain_series = nullptr;
}

}  // namespace
}  // namespace nolt
