// The hydrological model types of the launcher on the system's own model classes.

#include "hydrology_models/launcher/hydrological_model_types.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/variant/library_variant.hpp"
#include "arrays/family/nolt_array.hpp"
#include "hydrology/models/distributed_model/distributed_hydro_model.hpp"
#include "hydrology/models/production/soil_moisture.hpp"
#include "hydrology/models/transfer/reservoir_transfer.hpp"
#include "hydrology/models/subbasin/hydro_model.hpp"
#include "launcher/launcher/launcher.hpp"
#include "launcher/launcher/launcher_test_support.hpp"
#include "launcher/zones/zones.hpp"
#include "small_basin.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

class DerivedDistributedModel : public DISTRIBUTED_HYDRO_MODEL {};

class LauncherHydrologicalTypes : public test::LauncherFolder {
 protected:
  void SetUp() override {
    LauncherFolder::SetUp();
    register_hydrological_model_types();
    std::filesystem::create_directories(path("ref"));
    saved_report_ = result_list_memory_report();
    // 16 GiB of physical memory.
    write("meminfo", "MemTotal:       16777216 kB\nMemAvailable:    8388608 kB\n");
    result_list_memory_report() = path("meminfo");
  }
  void TearDown() override {
    result_list_memory_report() = saved_report_;
    LauncherFolder::TearDown();
  }
  void write_launcher(int32_t type) const {
    write("launcher.txt", "Calculs:\nType de modèle\t" + std::to_string(type) +
                              "\nRépertoire simulation de référence\t./ref\n"
                              "Nom générique de la simulation de référence\tcase\n"
                              "Nom des sous dossiers de simulation\tsubd_dir\n"
                              "Nombre de simulations parallèles\t2\nNombre de simulations\t3\n"
                              "Récupération des résultats:\nNombre de noeuds de convergence\t0\n"
                              "Paramètres à varier:\nNombre de paramètres à varier\t0\n");
  }
  std::string saved_report_;
};

// Each type creates its class with its kind code before the model's own initialisation reads
// the reference folder (which stops here, the folder holding no basin).
TEST_F(LauncherHydrologicalTypes, EachTypeCreatesItsClassWithItsKindCode) {
  const struct {
    int32_t type;
    int32_t code;
  } cases[] = {{3, 8}, {4, 9}};
  for (const auto& c : cases) {
    write_launcher(c.type);
    LAUNCHER launcher;
    ConsoleCapture console;
    try {
      launcher.initilaise_launcher(folder(), "launcher.txt");
    } catch (const ProcessStop&) {
    }
    ASSERT_EQ(launcher.instances.size(), 2) << c.type;
    for (int32_t i = 1; i <= 2; ++i) {
      MESH_GEN& model = launcher.instance(i);
      EXPECT_EQ(model.model_code, c.code);
      if (c.type == 3) {
        EXPECT_NE(dynamic_cast<HYDRO_MODEL*>(&model), nullptr);
      } else {
        EXPECT_EQ(typeid(model), typeid(DISTRIBUTED_HYDRO_MODEL));
      }
    }
    EXPECT_EQ(console.text().find("is not carried by this library"), std::string::npos);
  }
}

// Only the exact distributed class is singled out; the sub-basin model and a derived class run
// by compute_model and take the fixed memory budget.
TEST_F(LauncherHydrologicalTypes, TheDistributedModelByItsExactClassSizesTheLists) {
  EXPECT_TRUE(is_launcher_distributed_model(DISTRIBUTED_HYDRO_MODEL()));
  EXPECT_FALSE(is_launcher_distributed_model(DerivedDistributedModel()));
  EXPECT_FALSE(is_launcher_distributed_model(HYDRO_MODEL()));
  const struct {
    bool exact;
    int32_t limit;
    bool warned;
  } cases[] = {{true, 98058, false}, {false, result_list_entry_budget, true}};
  for (const auto& c : cases) {
    LAUNCHER launcher;
    launcher.directory = folder();
    launcher.nb_simulations = 5;
    launcher.nb_instances = 1;
    launcher.instances.allocate(1);
    std::unique_ptr<DISTRIBUTED_HYDRO_MODEL> model =
        c.exact ? std::make_unique<DISTRIBUTED_HYDRO_MODEL>()
                : std::make_unique<DerivedDistributedModel>();
    model->time_step_count = 8760;
    launcher.instances(1).model = std::move(model);
    LIST_OF_EXTRACTED_RESULTS lists;
    lists.nb_convergence_nodes = 1;
    ConsoleCapture console;
    lists.init_list_of_extracted_results(launcher);
    EXPECT_EQ(lists.lists(1).max_in_memory, c.limit) << c.exact;
    EXPECT_EQ(console.text().find("WARNING! The estimation") != std::string::npos, c.warned);
    EXPECT_NE(console.text().find(" Total memory available :"), std::string::npos);
  }
}


namespace sb = test::small_basin;

// The host function of the runs below: the arguments it received.
std::vector<int32_t>& host_calls() {
  static std::vector<int32_t> calls;
  return calls;
}
void record_host_call(int32_t argument) { host_calls().push_back(argument); }

// A launcher of three simulations on a full reference folder: the small basin, preprocessed
// from its two gauges over two days, of linear-reservoir sub-basins (type 1).
class LauncherModelTypes : public LauncherHydrologicalTypes {
 protected:
  void SetUp() override {
    LauncherHydrologicalTypes::SetUp();
    const std::filesystem::path ref = path("ref");
    const std::string start = "20240101-000000", end = "20240102-230000";
    sb::write_model_folder(ref, sb::gauge_run_groups(1, 1, start, end));
    sb::write_rain_gauges(ref / "rain", hours, 24);
    {
      // The preprocessing as NoltHydrology runs it.
      VariantScope hydrology(LibraryVariant::nolt_hydrology);
      ConsoleCapture quiet;
      DISTRIBUTED_HYDRO_MODEL preprocessing;
      preprocessing.set_simulation_paths(ref.string() + "/", "case");
      preprocessing.init_distributed_hydro_model();
    }
    std::string text = test::read_file(ref / "Main_model.param");
    text.replace(text.find(" Atmospheric data :"), std::string::npos,
                 sb::gauge_run_groups(0, 1, start, end));
    test::write_file(ref / "Main_model.param", text);
    host_calls().clear();
  }
  // A launcher of `type` on the reference folder `reference` and its generic name, of one
  // instance, initialised.
  std::unique_ptr<LAUNCHER> initialise_on(int32_t type, const std::string& reference,
                                          const std::string& name) {
    write("launcher.txt", "Calculs:\nType de modèle\t" + std::to_string(type) +
                              "\nRépertoire simulation de référence\t" + reference +
                              "\nNom générique de la simulation de référence\t" + name +
                              "\nNom des sous dossiers de simulation\tsubd_dir\n"
                              "Nombre de simulations parallèles\t1\nNombre de simulations\t3\n"
                              "Récupération des résultats:\nNombre de noeuds de convergence\t0\n"
                              "Paramètres à varier:\nNombre de paramètres à varier\t0\n");
    auto launcher = std::make_unique<LAUNCHER>();
    launcher->initilaise_launcher(folder(), "launcher.txt");
    EXPECT_EQ(launcher->instances.size(), 1);
    return launcher;
  }
  static constexpr int32_t hours = 48;
  // The launcher's hydrological types are those of NoltDll.
  VariantScope variant_{LibraryVariant::nolt_dll};
};

// Type 4: the instance initialises the whole basin from the reference folder, runs it once per
// simulation by its own run, and calls the host's function after each run with the model's
// argument; without a function installed, nothing is called.
TEST_F(LauncherModelTypes, TheDistributedModelRunsFromItsFolderAndCallsTheHostOncePerRun) {
  for (const bool installed : {true, false}) {
    host_calls().clear();
    ConsoleCapture console;
    const std::unique_ptr<LAUNCHER> launcher = initialise_on(4, "./ref", "case");
    auto& model = dynamic_cast<DISTRIBUTED_HYDRO_MODEL&>(launcher->instance(1));
    ASSERT_EQ(model.nb_subbasins, 3);
    ASSERT_EQ(model.time_step_count, hours);
    if (installed) model.first_host_callback = &record_host_call;
    model.callback_argument = 17;
    launcher->run_launcher(1, 3);
    const std::vector<int32_t> expected =
        installed ? std::vector<int32_t>{17, 17, 17} : std::vector<int32_t>{};
    EXPECT_EQ(host_calls(), expected);
    // The run routed the gauges' rain to the outlets.
    double total = 0.0;
    for (const double q : model.outflows) total += q;
    EXPECT_GT(total, 0.0) << installed;
  }
}

// Type 3: the instance is one sub-basin of the preprocessed basin, whose kind code (8) chooses
// its modules; it runs by compute_model, and no host function is called.
TEST_F(LauncherModelTypes, TheSubBasinModelRunsFromItsFolderByComputeModel) {
  ConsoleCapture console;
  const std::unique_ptr<LAUNCHER> launcher = initialise_on(3, "./ref/Subbasin_1", "simul");
  auto& model = dynamic_cast<HYDRO_MODEL&>(launcher->instance(1));
  EXPECT_EQ(model.model_code, 8);
  EXPECT_EQ(model.nb_production_models, 1);
  EXPECT_EQ(model.nb_transfer_models, 2);
  EXPECT_FALSE(is_launcher_distributed_model(model));
  launcher->run_launcher(1, 3);
  EXPECT_TRUE(launcher->instances(1).computed);
  EXPECT_TRUE(host_calls().empty());
}

class SubbasinExchangeLists : public LauncherHydrologicalTypes {};

// A parameter zone of a sub-basin instance (launcher model type 3) registers on the sub-basin's
// exchange list and imposes each simulation's value through it: data kind 31 is column 12 of a
// "VHM" row, the recession constant of the base-flow reservoir.
TEST_F(SubbasinExchangeLists, ALauncherZoneOnASubBasinExchangesThroughItsList) {
  VariantScope hydrology(LibraryVariant::nolt_hydrology);
  ConsoleCapture quiet;
  LAUNCHER launcher;
  launcher.directory = folder();
  launcher.nb_instances = 1;
  launcher.instances.allocate(1);
  auto model = std::make_unique<HYDRO_MODEL>();
  model->model_code = 2;
  // A sub-basin grid of 3 x 2 cells held in memory: six exchange points.
  model->subbasin_extent = std::make_unique<NOLT_REAL_2D>();
  model->subbasin_extent->init_header_values(1, 3, 2, 10.0, 10.0, 0.0, 0.0, 0.0, 0.0);
  model->production_models.allocate(1);
  model->production_models(1) = std::make_unique<VHM_PRODUCTION_MODEL>();
  model->transfer_models.allocate(3);
  for (int32_t m = 1; m <= 3; ++m) {
    auto reservoir = std::make_unique<RESERVOIR_TRANSFER_MODEL>();
    reservoir->model_code = m + 1;
    reservoir->recession_constant = 100.0 * m;
    model->transfer_models(m) = std::move(reservoir);
  }
  model->nb_production_models = 1;
  model->nb_transfer_models = 3;
  HYDRO_MODEL& subbasin = *model;
  launcher.instances(1).model = std::move(model);

  PARAMETER_ZONE zone;
  zone.init_parameter_zone("", "", 0, 1, 31, launcher);
  ASSERT_EQ(zone.exchange_points.vertex_count, 6);
  ASSERT_NE(subbasin.exchange_lists, nullptr);
  ASSERT_EQ(subbasin.exchange_lists->count, 1);
  EXPECT_EQ(zone.exchange_handle.list_index, 1);
  EXPECT_EQ(zone.exchange_handle.nb_values_per_point, 12);
  EXPECT_EQ(subbasin.exchange_lists->list(1).vertex_count, 6);
  const double values[] = {12.5, 25.0, 50.0};
  zone.add_parameter_zone_values(values);
  const auto& base_flow = static_cast<const RESERVOIR_TRANSFER_MODEL&>(*subbasin.transfer_models(1));
  const auto& interflow = static_cast<const RESERVOIR_TRANSFER_MODEL&>(*subbasin.transfer_models(2));
  for (int32_t k = 1; k <= 3; ++k) {
    zone.impose_parameter_zone_value(k, 1, subbasin);
    EXPECT_EQ(base_flow.recession_constant, values[k - 1]) << k;
    EXPECT_EQ(interflow.recession_constant, 200.0) << k;  // its column keeps what it held
  }
}

}  // namespace
}  // namespace nolt
