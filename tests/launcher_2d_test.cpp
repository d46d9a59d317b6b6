// A launcher folder of the 2D blocks run end to end: the launcher's first instance computes
// the reference simulation (a short dam break) into its own sub-folder, and what it stores
// there is what the run-folder function stores for the same folder, byte for byte; the second
// instance, idle, stores no result. Then the zones of a block: the discharge of its
// infiltration zone, the cells of a selection array, a segment table that selects nothing on a
// block, and two simulations on one instance, each equal to a direct run of its value; and
// the simulations of a block with a mobile dam, a tunnel or an exfiltration zone.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "core/params/generic_parameters.hpp"
#include "fv2d/block/block_classes.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/run/reference_folder_test_support.hpp"
#include "fv2d/run/simulation_run.hpp"
#include "launcher/launcher/launcher.hpp"
#include "mesh/root/mesh_gen.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

std::string bytes_of(const fs::path& path) { return test::file_bytes(path); }

// The example dam break, cut to 40 iterations.
void copy_reference(const fs::path& to) { test::copy_dam_break_example(to, 40); }

TEST(LauncherEndToEnd, TheFirstBlockInstanceStoresWhatTheRunFolderFunctionStores) {
  const fs::path root = test::temp_dir() / "nolt_launcher_2d";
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

// The reference folder and a folder for the direct run, both starting at 300 s, under a fresh
// `root`; the names of the inputs, which the comparison of the results leaves out.
std::set<std::string> later_start_folders(const fs::path& root) {
  fs::remove_all(root);
  for (const char* folder : {"ref", "direct"}) {
    copy_reference(root / folder);
    DYNAMIC_LIST_OF_GROUP set;
    set.read_parameters_from_file((root / folder / "simul.param").string());
    set.add_double_parameter(300.0, "Start Time", "", "Time");
    set.set_double_value("Maximum time", "Time", 1e6);
    set.write_parameters_to_file((root / folder / "simul.param").string());
  }
  std::set<std::string> inputs;
  for (const auto& e : fs::directory_iterator(root / "ref")) inputs.insert(e.path().filename());
  inputs.insert("simul.mnap");
  inputs.insert("simul.param.default");
  return inputs;
}

// A reference folder whose "Start Time" is 300 s holds the state at 300 s: the launcher's
// instance starts each of its two simulations there as the run-folder function does, and the
// second stores the same result set, begun at 300 s, byte for byte.
TEST(LauncherEndToEnd, AReferenceFolderAtALaterStartTimeStoresWhatTheRunFolderFunctionStores) {
  const fs::path root = test::temp_dir() / "nolt_launcher_2d_later";
  const std::set<std::string> inputs = later_start_folders(root);
  std::ofstream(root / "launcher.txt")
      << "Calculs:\nType de modèle\t2\nRépertoire simulation de référence\t./ref\n"
         "Nom générique de la simulation de référence\tsimul\n"
         "Nom des sous dossiers de simulation\tsubd_dir\nNombre de simulations parallèles\t1\n"
         "Nombre de simulations\t2\nRécupération des résultats:\n"
         "Nombre de noeuds de convergence\t0\nParamètres à varier:\n"
         "Nombre de paramètres à varier\t0\n";
  {
    LAUNCHER launcher;
    launcher.initilaise_launcher(root.string(), "launcher.txt");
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
  }
  EXPECT_GT(compared, 0);
  fs::remove_all(root);
}

// The launcher's selected simulations compute an instance as it was set up, without putting
// it at its start first: a block set up from a folder whose "Start Time" is 300 s begins its
// run there too, and stores what the run-folder function stores.
TEST(LauncherEndToEnd, ABlockSetUpAtALaterStartTimeBeginsItsRunThere) {
  const fs::path root = test::temp_dir() / "nolt_block_later_start";
  const std::set<std::string> inputs = later_start_folders(root);
  fs::create_directories(root / "out");
  {
    std::unique_ptr<MESH_GEN> block = create_block_with_model_code(block_type_wet_and_dry, 20);
    block->set_simulation_paths((root / "ref").string() + "/", "simul",
                                (root / "out").string() + "/", "simul");
    block->initialise_model();
    block->impose_model_parameters();
    ASSERT_EQ(block->current_time, 300.0);
    block->compute_model();
    block->close_results();
  }
  run_simulation_folder((root / "direct").string(), "simul", block_type_wet_and_dry, 20);
  int32_t compared = 0;
  for (const auto& e : fs::directory_iterator(root / "direct")) {
    const std::string name = e.path().filename();
    if (inputs.count(name) || name.find(".log") != std::string::npos) continue;
    ++compared;
    EXPECT_TRUE(fs::exists(root / "out" / name)) << name;
    EXPECT_TRUE(bytes_of(root / "out" / name) == bytes_of(e.path())) << name;
  }
  EXPECT_GT(compared, 0);
  fs::remove_all(root);
}

// A reference folder whose scenario asks for a restart from the result set of an earlier run
// (the dam break after 20 iterations) at that run's end time: the launcher's instance starts
// from that state, as the run-folder function does, not from the folder's own depth file, and
// stores the same result set byte for byte.
TEST(LauncherEndToEnd, AReferenceFolderThatRestartsStoresWhatTheRunFolderFunctionStores) {
  const fs::path root = test::temp_dir() / "nolt_launcher_2d_restart";
  fs::remove_all(root);
  test::copy_dam_break_example(root / "first", 20);
  double end_time = 0.0;
  run_simulation_folder((root / "first").string() + "/", "simul", block_type_wet_and_dry, 20,
                        [&](const MESH_2D_FV& b) { end_time = b.current_time; });
  ASSERT_GT(end_time, 0.0);
  for (const char* folder : {"ref", "direct"}) {
    copy_reference(root / folder);
    DYNAMIC_LIST_OF_GROUP set;
    set.read_parameters_from_file((root / folder / "simul.param").string());
    set.add_double_parameter(end_time, "Start Time", "", "Time");
    set.set_double_value("Maximum time", "Time", 1e6);
    set.set_integer_value("Write last result", "Results", 1);
    set.write_parameters_to_file((root / folder / "simul.param").string());
    std::ofstream(root / folder / "simul.scen")
        << " Initialisation from simul :\nInitialisation from prev simul\t.true.\n"
           "Simul filename\tsimul\nSimul directory\t"
        << (root / "first").string() << "/\n";
  }
  std::set<std::string> inputs;
  for (const auto& e : fs::directory_iterator(root / "ref")) inputs.insert(e.path().filename());
  inputs.insert("simul.mnap");
  inputs.insert("simul.param.default");
  std::ofstream(root / "launcher.txt")
      << "Calculs:\nType de modèle\t2\nRépertoire simulation de référence\t./ref\n"
         "Nom générique de la simulation de référence\tsimul\n"
         "Nom des sous dossiers de simulation\tsubd_dir\nNombre de simulations parallèles\t1\n"
         "Nombre de simulations\t1\nRécupération des résultats:\n"
         "Nombre de noeuds de convergence\t0\nParamètres à varier:\n"
         "Nombre de paramètres à varier\t0\n";
  {
    LAUNCHER launcher;
    launcher.initilaise_launcher(root.string(), "launcher.txt");
    launcher.run_launcher();
    launcher.delete_launcher();
  }
  run_simulation_folder((root / "direct").string() + "/", "simul", block_type_wet_and_dry, 20);
  int32_t compared = 0;
  for (const auto& e : fs::directory_iterator(root / "direct")) {
    const std::string name = e.path().filename();
    if (inputs.count(name) || name.find(".log") != std::string::npos) continue;
    ++compared;
    EXPECT_TRUE(fs::exists(root / "subd_dir1" / name)) << name;
    EXPECT_TRUE(bytes_of(root / "subd_dir1" / name) == bytes_of(e.path())) << name;
  }
  EXPECT_GT(compared, 0);
  fs::remove_all(root);
}

// Three instances of model type 2: wet-and-dry blocks of kind 20, each meshed from the reference
// folder (the order of initialisation is checked on the analytic model).
TEST(LauncherInit, ThreeWetAndDryBlocksOfKind20FromTheReferenceFolder) {
  const fs::path root = test::temp_dir() / "nolt_launcher_2d_three";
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
      if (borders >= 0) {
        EXPECT_EQ(block->nb_borders, borders) << i;
      }
      borders = block->nb_borders;
      EXPECT_TRUE(fs::is_directory(root / ("subd_dir" + std::to_string(i))));
    }
    launcher.delete_launcher();
  }
  fs::remove_all(root);
}

// A launcher folder at `root` on the reference folder "ref" (write_reference_folder), one
// instance, `simulations` simulations, the watched sections and the zone groups given.
void write_block_launcher(const fs::path& root, int32_t simulations, int32_t sections,
                          const std::string& zones) {
  std::ofstream(root / "launcher.txt")
      << "Calculs:\nType de modèle\t2\nRépertoire simulation de référence\t./ref\n"
         "Nom générique de la simulation de référence\tsimul\n"
         "Nom des sous dossiers de simulation\tsubd_dir\nNombre de simulations parallèles\t1\n"
         "Nombre de simulations\t"
      << simulations << "\nRécupération des résultats:\nNombre de bords de convergence\t"
      << sections << "\nNombre de noeuds de convergence\t0\nParamètres à varier:\n"
      << zones;
}

// A zone group of the launcher file.
std::string zone_group(int32_t n, const std::string& geometry, int32_t geometry_kind,
                       int32_t exchange, int32_t data, const std::string& values) {
  return "param_" + std::to_string(n) + ":\ngeom_filename\t" + geometry + "\ntype_of_geom\t" +
         std::to_string(geometry_kind) + "\ntype_of_exchange\t" + std::to_string(exchange) +
         "\ntype_of_data\t" + std::to_string(data) + "\nfilename_data\t" + values + "\n";
}

// What a simulation leaves: the result files of its folder and the block's outputs.
struct BLOCK_RUN {
  std::map<std::string, std::string> files;
  Array2<double> outputs;
};

// The watched section's history that the result list stored for simulation k: the outputs of
// a block of its own.
void expect_stored_outputs(const LAUNCHER& launcher, int32_t k, const Array2<double>& outputs) {
  int32_t status = -1;
  const DOUBLE_ARRAY stored = launcher.results_list->lists(1).get_extracted_result_by_id(k, status);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(stored.values.size(1), outputs.size(1));
  ASSERT_EQ(stored.values.size(2), 2);
  for (int64_t r = 1; r <= outputs.size(1); ++r) {
    EXPECT_EQ(stored.values(r, 1), outputs(r, 1));
    EXPECT_EQ(stored.values(r, 2), outputs(r, 2));
  }
}

// The reference folder with the zone's discharge q, computed by a block of its own.
BLOCK_RUN direct_run(const fs::path& dir, double q) {
  test::write_reference_folder(dir, 240, q);
  std::unique_ptr<BLOCKS_2D_FV_PW> block =
      initialise_simulation_folder(dir.string() + "/", "simul", block_type_wet_and_dry, 20);
  block->compute_model();
  BLOCK_RUN run{test::result_files(dir), block->get_model_outputs()};
  block->close_simulation_logs();
  return run;
}

// The discharge of the reference's infiltration zone (200 rows) is the simulation's value
// (data kind 41); a zone of data kind 13 on the same infiltration zone changes nothing. Two
// simulations on the one instance give different results, each what a direct run of the
// reference with that discharge gives: the result files byte for byte and the watched
// section's history in the result list.
TEST(LauncherModelTypes, TheInfiltrationZoneOfABlockTakesEachSimulationsDischarge) {
  const fs::path root = test::temp_dir() / "nolt_launcher_2d_zone";
  fs::remove_all(root);
  test::write_reference_folder(root / "ref", 240, 0.5);
  std::ofstream(root / "zone.txt") << "1\n";
  std::ofstream(root / "q.txt") << "2\n0.75\n2.5\n";
  std::ofstream(root / "other.txt") << "2\n7\n9\n";
  write_block_launcher(root, 2, 1,
                       "Nombre de paramètres à varier\t2\n" +
                           zone_group(1, "zone.txt", 4, 4, 41, "q.txt") +
                           zone_group(2, "zone.txt", 4, 4, 13, "other.txt"));
  const BLOCK_RUN direct[] = {direct_run(root / "direct1", 0.75),
                              direct_run(root / "direct2", 2.5)};
  EXPECT_FALSE(direct[0].files == direct[1].files);
  {
    LAUNCHER launcher;
    launcher.initilaise_launcher(root.string(), "launcher.txt");
    ASSERT_EQ(launcher.parameter_zones.nb_zones, 2);
    for (int32_t z = 1; z <= 2; ++z) {
      EXPECT_EQ(launcher.parameter_zones.zones(z).exchange_points.vertex_count, 0);
      ASSERT_EQ(launcher.parameter_zones.zones(z).infiltration_zones.size(), 1);
    }
    INFILTRATION_ZONE* zone = launcher.instance(1).get_infiltration_zone(1);
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(launcher.parameter_zones.zones(1).infiltration_zones(1).infiltration_zone, zone);
    const double values[] = {0.75, 2.5};
    for (int32_t k = 1; k <= 2; ++k) {
      SCOPED_TRACE(k);
      launcher.run_launcher(k, k);
      ASSERT_EQ(zone->row_count, 200);
      for (int32_t r = 1; r <= 200; ++r) {
        EXPECT_DOUBLE_EQ(zone->values(r, 1), 0.1 * (r - 1)) << r;
        EXPECT_EQ(zone->values(r, 2), values[k - 1]) << r;
      }
      const BLOCK_RUN& d = direct[k - 1];
      const std::map<std::string, std::string> files = test::result_files(root / "subd_dir1");
      ASSERT_EQ(files.size(), d.files.size());
      for (const auto& [name, bytes] : d.files) EXPECT_TRUE(files.at(name) == bytes) << name;
      expect_stored_outputs(launcher, k, d.outputs);
    }
    launcher.delete_launcher();
  }
  fs::remove_all(root);
}

// A block with a mobile dam, a tunnel or an exfiltration zone on the one instance: every
// simulation stores what a block of its own stores for the folder, results, watched section and
// the structures' history log alike.
TEST(LauncherModelTypes, EverySimulationOfABlockWithStructuresStartsAsAFreshOne) {
  const fs::path root = test::temp_dir() / "nolt_launcher_2d_structures";
  for (const test::STRUCTURE_CASE& c : test::structure_cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root);
    test::write_reference_folder(root / "ref", 150, 0.5);
    c.write(root / "ref");
    test::write_reference_folder(root / "direct", 150, 0.5);
    c.write(root / "direct");
    write_block_launcher(root, 3, 1, "Nombre de paramètres à varier\t0\n");
    std::unique_ptr<BLOCKS_2D_FV_PW> block = initialise_simulation_folder(
        (root / "direct").string() + "/", "simul", block_type_wet_and_dry, 20);
    block->compute_model();
    block->close_results();
    const BLOCK_RUN direct{test::result_files(root / "direct", true), block->get_model_outputs()};
    block->close_simulation_logs();
    ASSERT_EQ(direct.files.count("simul.hist"), 1u);
    LAUNCHER launcher;
    launcher.initilaise_launcher(root.string(), "launcher.txt");
    for (int32_t k = 1; k <= 3; ++k) {
      SCOPED_TRACE(k);
      launcher.run_launcher(k, k);
      launcher.instance(1).close_results();
      std::map<std::string, std::string> files = test::result_files(root / "subd_dir1");
      // The block's history files lie beside its inputs.
      for (const auto& [name, bytes] : test::result_files(root / "ref", true))
        if (name.rfind("bloc", 0) != 0) files[name] = bytes;
      ASSERT_EQ(files.size(), direct.files.size());
      for (const auto& [name, bytes] : direct.files) EXPECT_TRUE(files.at(name) == bytes) << name;
      expect_stored_outputs(launcher, k, direct.outputs);
    }
    launcher.delete_launcher();
  }
  fs::remove_all(root);
}

// A selection array picks the block's cells it covers: their depth takes the simulation's
// value (data kind 2, the second unknown), the other cells keep theirs. A segment table names
// places of a river network: a block offers no point for it, and its zone changes nothing.
TEST(LauncherModelTypes, BlockZonesOfASelectionArrayAndOfASegmentTable) {
  const fs::path root = test::temp_dir() / "nolt_launcher_2d_cells";
  fs::remove_all(root);
  test::write_reference_folder(root / "ref", 10, 0.5);
  test::write_cell_selection(root / "cells.bin", 30, 32, 20, 21);
  std::ofstream(root / "segments.txt") << "1\n1 1 5 1\n";
  std::ofstream(root / "depth.txt") << "2\n3.0\n5.0\n";
  write_block_launcher(root, 2, 0,
                       "Nombre de paramètres à varier\t2\n" +
                           zone_group(1, "cells.bin", 2, -1, 2, "depth.txt") +
                           zone_group(2, "segments.txt", 1, -1, 2, "depth.txt"));
  LAUNCHER launcher;
  launcher.initilaise_launcher(root.string(), "launcher.txt");
  const EXCHANGE_ZONE& cells = launcher.parameter_zones.zones(1);
  ASSERT_EQ(cells.exchange_points.vertex_count, 6);
  // Column by column, the centres of the selected cells.
  int32_t p = 0;
  for (int32_t i = 30; i <= 32; ++i) {
    for (int32_t j = 20; j <= 21; ++j) {
      ++p;
      EXPECT_EQ(cells.exchange_points.vertices(p).x, 2.0 * i - 1.0);
      EXPECT_EQ(cells.exchange_points.vertices(p).y, 2.0 * j - 1.0);
    }
  }
  EXPECT_EQ(cells.exchange_handle.nb_values_per_point, 4);  // the block's unknowns
  EXPECT_EQ(launcher.parameter_zones.zones(2).exchange_points.vertex_count, 0);
  auto& block = dynamic_cast<BLOCKS_2D_FV_PW&>(launcher.instance(1));
  const auto depth_at = [&](int32_t i, int32_t j) {
    for (int64_t k = 1; k <= block.block_nodes.size(); ++k) {
      const NODE_2D_PURE_WATER* c = block.block_nodes(k);
      if (c != nullptr && c->i == i && c->j == j) return c->values().previous(2);
    }
    return -1.0;
  };
  // The cells around the selection, each with its own depth.
  const std::pair<int32_t, int32_t> around[] = {{29, 20}, {33, 21}, {30, 19}, {32, 22}};
  std::vector<double> before;
  for (const auto& [i, j] : around) before.push_back(depth_at(i, j));
  launcher.parameter_zones.apply_parameter_zones(2, 1, block);
  for (int32_t i = 30; i <= 32; ++i)
    for (int32_t j = 20; j <= 21; ++j) EXPECT_EQ(depth_at(i, j), 5.0) << i << " " << j;
  for (size_t k = 0; k < before.size(); ++k)
    EXPECT_EQ(depth_at(around[k].first, around[k].second), before[k]) << k;
  launcher.delete_launcher();
  fs::remove_all(root);
}

}  // namespace
}  // namespace nolt
