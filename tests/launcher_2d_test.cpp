// A launcher folder of the 2D blocks run end to end: the launcher's first instance computes
// the reference simulation (a short dam break) into its own sub-folder, and what it stores
// there is what the run-folder function stores for the same folder, byte for byte; the second
// instance, idle, stores no result.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "core/params/generic_parameters.hpp"
#include "fv2d/block/block_classes.hpp"
#include "fv2d/run/simulation_run.hpp"
#include "launcher/launcher/launcher.hpp"
#include "mesh/root/mesh_gen.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

std::string bytes_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The example dam break, cut to 40 iterations.
void copy_reference(const fs::path& to) {
  fs::create_directories(to);
  for (const auto& e : fs::directory_iterator(fs::path(NOLT_SOURCE_DIR) / "examples/dam_break")) {
    if (e.path().filename().string().rfind("simul", 0) == 0) fs::copy_file(e.path(), to / e.path().filename());
  }
  DYNAMIC_LIST_OF_GROUP set;
  set.read_parameters_from_file((to / "simul.param").string());
  set.set_integer_value("Maximum iteration", "Time", 40);
  set.write_parameters_to_file((to / "simul.param").string());
}

TEST(LauncherEndToEnd, TheFirstBlockInstanceStoresWhatTheRunFolderFunctionStores) {
  const fs::path root = fs::temp_directory_path() / "nolt_launcher_2d";
  fs::remove_all(root);
  copy_reference(root / "ref");
  copy_reference(root / "direct");
  std::set<std::string> inputs;
  for (const auto& e : fs::directory_iterator(root / "ref")) inputs.insert(e.path().filename());
  // The 2D block writes its mesher and parameter companions beside its inputs.
  inputs.insert("simul.mnap");
  inputs.insert("simul.param.default");
  std::ofstream(root / "launcher.txt")
      << "Calculs:\nType de modèle\t2\nRépertoire simulation de référence\t./ref\n"
         "Nom générique de la simulation de référence\tsimul\n"
         "Nom des sous dossiers de simulation\tsubd_dir\nNombre de simulations parallèles\t2\n"
         "Nombre de simulations\t1\nRécupération des résultats:\n"
         "Nombre de noeuds de convergence\t0\nParamètres à varier:\n"
         "Nombre de paramètres à varier\t0\n";
  {
    LAUNCHER launcher;
    launcher.initilaise_launcher(root.string(), "launcher.txt");
    EXPECT_EQ(launcher.instance(1).model_code, 20);
    launcher.run_launcher();
    launcher.delete_launcher();
  }
  run_simulation_folder((root / "direct").string(), "simul", block_type_wet_and_dry, 20);
  int32_t compared = 0;
  for (const auto& e : fs::directory_iterator(root / "direct")) {
    const std::string name = e.path().filename();
    if (inputs.count(name) || name.find(".log") != std::string::npos) continue;
    ++compared;
    EXPECT_TRUE(fs::exists(root / "subd_dir1" / name)) << name;
    EXPECT_TRUE(bytes_of(root / "subd_dir1" / name) == bytes_of(e.path())) << name;
    EXPECT_FALSE(fs::exists(root / "subd_dir2" / name)) << name;
  }
  EXPECT_GT(compared, 0);
  // The launcher writes nothing into the reference folder.
  for (const auto& e : fs::directory_iterator(root / "ref")) {
    EXPECT_TRUE(inputs.count(e.path().filename())) << e.path();
  }
  fs::remove_all(root);
}

// Three instances of model type 2: wet-and-dry blocks of kind 20, each meshed from the reference
// folder (the order of initialisation is checked on the analytic model).
TEST(LauncherInit, ThreeWetAndDryBlocksOfKind20FromTheReferenceFolder) {
  const fs::path root = fs::temp_directory_path() / "nolt_launcher_2d_three";
  fs::remove_all(root);
  copy_reference(root / "ref");
  std::ofstream(root / "launcher.txt")
      << "Calculs:\nType de modèle\t2\nRépertoire simulation de référence\t./ref\n"
         "Nom générique de la simulation de référence\tsimul\n"
         "Nom des sous dossiers de simulation\tsubd_dir\nNombre de simulations parallèles\t3\n"
         "Nombre de simulations\t1\nRécupération des résultats:\n"
         "Nombre de noeuds de convergence\t0\nParamètres à varier:\n"
         "Nombre de paramètres à varier\t0\n";
  {
    LAUNCHER launcher;
    launcher.initilaise_launcher(root.string(), "launcher.txt");
    ASSERT_EQ(launcher.nb_instances, 3);
    int32_t borders = -1;
    for (int32_t i = 1; i <= 3; ++i) {
      auto* block = dynamic_cast<BLOCKS_2D_FV_PW_WETANDDRY*>(&launcher.instance(i));
      ASSERT_NE(block, nullptr) << i;
      EXPECT_EQ(block->model_code, 20);
      // Each is meshed alike: the 14,000 cells of the reference and their borders.
      EXPECT_GT(block->nb_borders, 28000) << i;
      if (borders >= 0) EXPECT_EQ(block->nb_borders, borders) << i;
      borders = block->nb_borders;
      EXPECT_TRUE(fs::is_directory(root / ("subd_dir" + std::to_string(i))));
    }
    launcher.delete_launcher();
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace nolt
