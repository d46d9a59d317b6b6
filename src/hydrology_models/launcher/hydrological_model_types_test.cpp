// The hydrological model types of the launcher on the system's own model classes.

#include "hydrology_models/launcher/hydrological_model_types.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "hydrology/models/distributed_model/distributed_hydro_model.hpp"
#include "hydrology/models/subbasin/hydro_model.hpp"
#include "launcher/launcher/launcher.hpp"
#include "launcher/launcher/launcher_test_support.hpp"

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
    model->nb_time_steps = 8760;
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

}  // namespace
}  // namespace nolt
