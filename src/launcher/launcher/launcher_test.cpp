#include "launcher/launcher/launcher.hpp"

#include <gtest/gtest.h>
#include <omp.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/params/generic_parameters.hpp"
#include "fv1d/model/network_1d_fv_pw.hpp"
#include "fv1d/model/river_folder_test_support.hpp"
#include "launcher/launcher/launcher_test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;
using test::analytic;
using test::LauncherFolder;

std::string text_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class LauncherLifeCycle : public LauncherFolder {};

TEST_F(LauncherLifeCycle, TheDirectoryFromTheFirstValueOfTheLocationFile) {
  const struct { const char* file; const char* directory; } cases[] = {
      {"C:\\runs\\launcher1\n", "C:\\runs\\launcher1"},
      {"'D:\\my runs\\L1', other\n", "D:\\my runs\\L1"},
  };
  for (const auto& c : cases) {
    write("emplacement.ini", c.file);
    LAUNCHER launcher;
    launcher.find_launcher_directory();
    EXPECT_EQ(launcher.directory, c.directory);
  }
  fs::remove(path("emplacement.ini"));
  LAUNCHER missing;
  EXPECT_THROW(missing.find_launcher_directory(), ProcessStop);
}

TEST_F(LauncherLifeCycle, InstancePathsShareTheInputAndNumberTheOutput) {
  LAUNCHER launcher;
  launcher.set_instance_paths();  // no instance: nothing
  test::give_analytic_instances(launcher, 12, "/study/");
  launcher.subdir_name = "simul";
  launcher.reference_directory = "/ref";
  launcher.reference_name = "case";
  launcher.set_instance_paths();
  EXPECT_EQ(launcher.instance(12).output_directory.rfind("/study/simul12", 0), 0u);
  EXPECT_EQ(launcher.instance(3).output_directory.rfind("/study/simul3", 0), 0u);
  for (int32_t i : {1, 12}) EXPECT_EQ(launcher.instance(i).simulation_path, "/ref/case");
}

TEST_F(LauncherLifeCycle, ReleaseTwicePrintsTheLineTwiceAndReleasesOnce) {
  ConsoleCapture console;
  {
    LAUNCHER launcher;
    test::give_analytic_instances(launcher, 2, folder());
    launcher.params = std::make_unique<DYNAMIC_LIST_OF_GROUP>();
    launcher.delete_launcher();
    EXPECT_EQ(launcher.instances.size(), 0);
    EXPECT_FALSE(launcher.params);
  }
  EXPECT_EQ(console.text(),
            " Destructing the launcher object ...\n Destructing the launcher object ...\n");
}

// A launcher folder of the analytic model: launcher file, reference folder, zones.
class LauncherRun : public LauncherFolder {
 protected:
  void SetUp() override {
    LauncherFolder::SetUp();
    test::install_analytic_model_type();
    test::initialisation_order().clear();
    fs::create_directories(path("ref"));
  }
  void write_launcher(const std::string& results, const std::string& zones,
                      int32_t parallel = 2, int32_t simulations = 20) {
    write("launcher.txt",
          "Calculs:\nType de modèle\t-100\nRépertoire simulation de référence\t./ref\n"
          "Nom générique de la simulation de référence\tcase\n"
          "Nom des sous dossiers de simulation\tsubd_dir\n"
          "Nombre de simulations parallèles\t" + std::to_string(parallel) + "\n"
          "Nombre de simulations\t" + std::to_string(simulations) + "\n"
          "Récupération des résultats:\n" + results + "Paramètres à varier:\n" + zones);
  }
  void initialise() { launcher.initilaise_launcher(folder(), "launcher.txt"); }
  LAUNCHER launcher;
};

TEST_F(LauncherRun, InitialisationBuildsTheInstancesInOrderAndLogsItsSteps) {
  write_launcher("Nombre de noeuds de convergence\t0\n", "Nombre de paramètres à varier\t0\n", 3);
  initialise();
  EXPECT_EQ(launcher.nb_instances, 3);
  EXPECT_EQ(test::initialisation_order().size(), 3u);
  for (int32_t i = 1; i <= 3; ++i) {
    EXPECT_EQ(launcher.instance(i).model_code, -100);
    EXPECT_TRUE(fs::is_directory(path("subd_dir" + std::to_string(i))));
  }
  EXPECT_LT(test::initialisation_order()[0], test::initialisation_order()[1]);
  EXPECT_LT(test::initialisation_order()[1], test::initialisation_order()[2]);
  EXPECT_EQ(launcher.parameter_zones.nb_zones, 0);
  launcher.log.close_log_file();
  const std::string log = text_of(path("log_launcher.log"));
  const size_t a = log.find("Allocation des maillages");
  const size_t b = log.find("Initialisation des maillages");
  const size_t c = log.find("Initialisation des paramètres");
  const size_t d = log.find("Initialisation de la récupération des résultats");
  ASSERT_NE(d, std::string::npos);
  EXPECT_TRUE(a < b && b < c && c < d);
  EXPECT_THROW(initialise(), ProcessStop);
}

TEST_F(LauncherRun, ANegativeParallelCountTakesTheThreadTeam) {
  write_launcher("Nombre de noeuds de convergence\t0\n", "", -1);
  const int previous = omp_get_max_threads();
  omp_set_num_threads(3);
  initialise();
  omp_set_num_threads(previous);
  EXPECT_EQ(launcher.nb_parallel, 3);
  EXPECT_EQ(launcher.nb_instances, 3);
}

TEST_F(LauncherRun, RefusalsBeforeAnythingIsBuilt) {
  const struct { std::string results, zones; int32_t parallel; std::string type; } cases[] = {
      {"Nombre de noeuds de convergence\t1\n", "", 0, "-100"},
      {"Nombre de noeuds de convergence\t0\n", "", 1, "3"},
      {"Nombre de noeuds de convergence\t0\n", "", 1, "-53"},
      {"Nombre de noeuds de convergence\t0\n", "", 1, "77"},
      {"Nombre de noeuds de convergence\t1\n", "", 1, "2"},
  };
  for (const auto& c : cases) {
    write_launcher(c.results, c.zones, c.parallel);
    std::string file = text_of(path("launcher.txt"));
    file.replace(file.find("-100"), 4, c.type);
    write("launcher.txt", file);
    LAUNCHER one;
    ConsoleCapture console;
    EXPECT_THROW(one.initilaise_launcher(folder(), "launcher.txt"), ProcessStop) << c.type;
    if (c.type == "3" || c.type == "-53") {
      EXPECT_NE(console.text().find("Model type " + c.type + " is not available yet"),
                std::string::npos);
    }
    EXPECT_EQ(one.instances.size(), 0);
  }
  LAUNCHER missing;
  ConsoleCapture console;
  EXPECT_THROW(missing.initilaise_launcher(path("nowhere")), ProcessStop);
  EXPECT_NE(console.text().find(" ERROR : in the definition of the directory during the "
                                "initialisation of simul_launcher!\n simul_launcher "
                                "initialisation aborted!\n"),
            std::string::npos);
}

// The model types built in the toolkit, each created with its kind code and initialised from
// the reference folder.
class LauncherModelTypes : public LauncherRun {};

TEST_F(LauncherModelTypes, TheRiverNetworkFromItsReferenceFolder) {
  test::RiverFolder river;
  river.folder = path("ref");
  river.name = "case";
  river.reaches = {test::straight_reach(0, 0, 10.0, 1000.0, 0, 9.0, 20)};
  river.write_skeleton();
  river.write_parameters(test::run_parameters(100.0, 1e9));
  river.write_uniform(".width", 10.0);
  river.write_uniform(".rough", 0.03);
  river.write_uniform(".hini", 1.0);
  river.write_uniform(".qini", 0.0);
  river.write_conditions({{1, 1, 99, 0.0}, {1, -1, 1, 1.0}});
  // A zone on the node of segment 5 of the reach, through the network's segment table.
  const auto write_river_launcher = [&](int32_t segment) {
    write("segments.txt", "1\n1 1 " + std::to_string(segment) + " 1\n");
    write_launcher("Nombre de noeuds de convergence\t0\n",
                   "Nombre de paramètres à varier\t1\n"
                   "param_1:\ngeom_filename\tsegments.txt\ntype_of_geom\t1\n"
                   "type_of_exchange\t-1\ntype_of_data\t1\n",
                   2);
    std::string file = text_of(path("launcher.txt"));
    file.replace(file.find("-100"), 4, "1");
    write("launcher.txt", file);
  };
  write_river_launcher(5);
  initialise();
  ASSERT_EQ(launcher.nb_instances, 2);
  for (int32_t i = 1; i <= 2; ++i) {
    auto* network = dynamic_cast<NETWORK_1D_FV_PW_WETANDDRY*>(&launcher.instance(i));
    ASSERT_NE(network, nullptr);
    EXPECT_EQ(network->model_code, 1);
    EXPECT_EQ(network->node_count, 20);
    EXPECT_EQ(network->nb_borders, 21);
  }
  ASSERT_EQ(launcher.parameter_zones.nb_zones, 1);
  ASSERT_EQ(launcher.parameter_zones.zones(1).exchange_points.vertex_count, 1);
  EXPECT_EQ(launcher.parameter_zones.zones(1).exchange_points.vertices(1).x, 225.0);
  // A segment beyond the reach stops with the network's message, in its log too.
  write_river_launcher(30);
  LAUNCHER bad;
  ConsoleCapture console;
  try {
    bad.initilaise_launcher(folder(), "launcher.txt");
    ADD_FAILURE();
  } catch (const ProcessStop& e) {
    EXPECT_EQ(e.message(), "Error in get_exchange_coordinates_1D_FV : bad segment in vector");
  }
  bool logged = false;
  for (const auto& entry : fs::recursive_directory_iterator(folder())) {
    if (!entry.is_regular_file()) continue;
    const std::string text = text_of(entry.path().string());
    const size_t block = text.find(">>>> stop");
    logged = logged || (block != std::string::npos &&
                        text.find("Error in get_exchange_coordinates_1D_FV : bad segment in "
                                  "vector", block) != std::string::npos);
  }
  EXPECT_TRUE(logged);
}

// Two zones with data files of 20 values (x1 = k, x2 = k / 10), one watched node, extraction.
class LauncherEndToEnd : public LauncherRun {
 protected:
  void SetUp() override {
    LauncherRun::SetUp();
    std::string x1 = "20\n", x2 = "20\n";
    for (int32_t k = 1; k <= 20; ++k) {
      x1 += std::to_string(k) + "\n";
      x2 += std::to_string(k / 10.0) + "\n";
    }
    write("x1.txt", x1);
    write("x2.txt", x2);
    write("points.txt", "1\n1 0 0 0\n");
    write_launcher(
        "Nombre de noeuds de convergence\t1\nextract_exchange_zone\t1\n"
        "geom_filename\tpoints.txt\ntype_of_geom\t1\ntype_of_exchange\t1\ntype_of_data\t7\n",
        "Nombre de paramètres à varier\t2\n"
        "param_1:\ngeom_filename\tpoints.txt\ntype_of_geom\t1\ntype_of_exchange\t1\n"
        "type_of_data\t7\nfilename_data\tx1.txt\n"
        "param_2:\ngeom_filename\tpoints.txt\ntype_of_geom\t1\ntype_of_data\t8\n"
        "filename_data\tx2.txt\n");
  }
  static double f(int32_t k) { return k + 2.0 * (k / 10.0) * (k / 10.0); }
};

TEST_F(LauncherEndToEnd, EverySimulationRunsOnInstanceOneAndItsOutputsAreStored) {
  initialise();
  ASSERT_EQ(launcher.parameter_zones.nb_zones, 2);
  EXPECT_EQ(launcher.parameter_zones.zones(2).type_of_exchange, -2);
  EXPECT_EQ(launcher.parameter_zones.zones(1).values.count, 20);
  ConsoleCapture console;
  launcher.run_launcher();
  EXPECT_EQ(console.text().rfind(" WARNING: omp loop removed!\n", 0), 0u);
  EXPECT_NE(console.text().find("        1/       20"), std::string::npos);
  EXPECT_EQ(analytic(launcher, 1).computed, 20);
  EXPECT_EQ(analytic(launcher, 1).prepared, 20);
  EXPECT_EQ(analytic(launcher, 2).computed, 0);
  Array1<double> maxima;
  Array1<int32_t> statuses;
  launcher.results_list->lists(1).compute_extracted_statistics(maxima, 4, 20, statuses);
  for (int32_t k = 1; k <= 20; ++k) {
    EXPECT_NEAR(maxima(k), f(k), 1e-12 * f(k)) << k;
    EXPECT_EQ(statuses(k), 0);
  }
  Array1<double> x1;
  launcher.extract_zone->get_sorted_point_values(x1, 20, 1);
  for (int32_t k = 1; k <= 20; ++k) EXPECT_EQ(x1(k), k);
  const std::string log = text_of(path("log_launcher.log"));
  EXPECT_NE(log.find("Début du calcul"), std::string::npos);
  EXPECT_NE(log.find("       20/       20"), std::string::npos);
}

TEST_F(LauncherEndToEnd, RangesFailuresAndReplacement) {
  initialise();
  ConsoleCapture console;
  launcher.run_launcher(15, 10);
  EXPECT_EQ(analytic(launcher, 1).computed, 0);
  launcher.run_launcher(-5, 2);
  EXPECT_EQ(analytic(launcher, 1).computed, 2);
  analytic(launcher, 1).next_status = 3;
  launcher.run_launcher(3, 99);
  EXPECT_EQ(analytic(launcher, 1).computed, 20);
  DYNAMIC_LIST_OF_EXTRACTED_RESULT& list = launcher.results_list->lists(1);
  EXPECT_EQ(list.nb, 20);
  EXPECT_EQ(list.results(20).nb_values, -3);
  analytic(launcher, 1).next_status = 0;
  launcher.run_launcher(2, 2, false);
  EXPECT_EQ(list.nb, 20);
  EXPECT_EQ(list.results(2).nb_values, 3);
}

TEST_F(LauncherEndToEnd, SelectedSimulationsAndTheOthersTakeTheReference) {
  initialise();
  // Four simulations: flags 1, 0, 1, 0 on the first zone.
  for (PARAMETER_ZONE& zone : launcher.parameter_zones.zones) zone.values.init_list_of_double(300);
  const double x1[] = {1, 2, 3, 4};
  const bool flags[] = {true, false, true, false};
  launcher.parameter_zones.zones(1).add_parameter_zone_values(x1, std::span<const bool>(flags));
  launcher.parameter_zones.zones(2).add_parameter_zone_values(x1);
  ConsoleCapture console;
  launcher.run_selected_simulations(3);
  EXPECT_EQ(analytic(launcher, 1).computed, 1);
  EXPECT_EQ(analytic(launcher, 2).computed, 1);
  Array1<double> maxima;
  Array1<int32_t> statuses;
  launcher.results_list->lists(1).compute_extracted_statistics(maxima, 4, 4, statuses);
  EXPECT_EQ(maxima(1), 3.0);   // x1 = x2 = 1
  EXPECT_EQ(maxima(3), 21.0);  // x1 = x2 = 3
  EXPECT_EQ(maxima(2), 21.0);
  EXPECT_EQ(maxima(4), 21.0);
  EXPECT_THROW(launcher.run_selected_simulations(2), ProcessStop);
}

TEST_F(LauncherEndToEnd, ValueTransferColumnsByDataKind) {
  initialise();
  PARAMETER_ZONE& zone = launcher.parameter_zones.zones(1);
  test::AnalyticModel& model = analytic(launcher, 1);
  const struct { int32_t kind; int32_t m; int32_t column; } cases[] = {
      {7, 16, 1}, {10, 16, 2}, {73, 16, 3}, {35, 16, 4}, {116, 16, 5}, {110, 16, 6},
      {111, 16, 7}, {117, 16, 8}, {28, 16, 9}, {36, 16, 10}, {37, 16, 11}, {106, 16, 12},
      {108, 16, 13}, {15, 16, 15}, {103, 5, 3}, {103, 13, 11}, {103, 16, 14}, {103, 11, 0},
      {-15, 16, 0}};
  for (const auto& c : cases) {
    zone.type_of_data = c.kind;
    zone.exchange_handle.nb_values_per_point = c.m;
    model.lists[0] = Array2<double>(1, c.m);
    model.lists[0].fill(-1.0);
    ConsoleCapture console;
    zone.impose_parameter_zone_value(3, 1, model);
    for (int32_t j = 1; j <= c.m; ++j) {
      EXPECT_EQ(model.lists[0](1, j), j == c.column ? 3.0 : -1.0) << c.kind << " " << j;
    }
    EXPECT_EQ(console.text(), c.kind == -15 ? " This parameter is for Python: nothing to do!\n" : "");
  }
  zone.type_of_data = 103;
  zone.exchange_handle.nb_values_per_point = 12;
  model.lists[0] = Array2<double>(1, 12);
  ConsoleCapture console;
  EXPECT_THROW(zone.impose_parameter_zone_value(3, 1, model), ProcessStop);
  EXPECT_NE(console.text().find("ERROR: the number of parameters in the VHM-UH or Distributed "
                                "method is not valid!"),
            std::string::npos);
  zone.type_of_data = 7;
  zone.exchange_handle.nb_values_per_point = 16;
  model.lists[0] = Array2<double>(1, 16);
  EXPECT_THROW(zone.impose_parameter_zone_value(21, 1, model), ProcessStop);
  const Array1<bool> selected = launcher.parameter_zones.get_selected_simulations();
  EXPECT_EQ(selected.size(), 20);
  EXPECT_FALSE(selected(1));
}

}  // namespace
}  // namespace nolt
