#include "launcher/launcher/launcher.hpp"

#include <gtest/gtest.h>
#include <omp.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <typeinfo>
#include <iterator>
#include <tuple>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/params/generic_parameters.hpp"
#include "core/variant/library_variant.hpp"
#include "mesh/root/infiltration_zones.hpp"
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
      // This platform's paths, unquoted: read whole up to a blank.
      {"/home/me/runs/L1\n", "/home/me/runs/L1"},
      {"studies/L1 the launcher folder\n", "studies/L1"},
      // Lines that hold no value are passed over.
      {"\n   \n'D:\\L2', other\n", "D:\\L2"},
  };
  for (const auto& c : cases) {
    write("emplacement.ini", c.file);
    LAUNCHER launcher;
    launcher.find_launcher_directory();
    EXPECT_EQ(launcher.directory, c.directory);
  }
  write("emplacement.ini", "\n  \n");
  LAUNCHER empty;
  EXPECT_THROW(empty.find_launcher_directory(), ProcessStop);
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
class AnalyticLauncherFolder : public LauncherFolder {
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
  // The launcher file written last, with another model type.
  void use_model_type(const std::string& code) const {
    std::string file = text_of(path("launcher.txt"));
    file.replace(file.find("-100"), 4, code);
    write("launcher.txt", file);
  }
  LAUNCHER launcher;
};

class LauncherInit : public AnalyticLauncherFolder {};

TEST_F(LauncherInit, InitialisationBuildsTheInstancesInOrderAndLogsItsSteps) {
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

TEST_F(LauncherInit, ANegativeParallelCountTakesTheThreadTeam) {
  write_launcher("Nombre de noeuds de convergence\t0\n", "", -1);
  const int previous = omp_get_max_threads();
  omp_set_num_threads(3);
  initialise();
  omp_set_num_threads(previous);
  EXPECT_EQ(launcher.nb_parallel, 3);
  EXPECT_EQ(launcher.nb_instances, 3);
}

TEST_F(LauncherInit, RefusalsBeforeAnythingIsBuilt) {
  const struct { std::string results, zones; int32_t parallel; std::string type; } cases[] = {
      {"Nombre de noeuds de convergence\t1\n", "", 0, "-100"},
      {"Nombre de noeuds de convergence\t0\n", "", 1, "3"},
      {"Nombre de noeuds de convergence\t0\n", "", 1, "-53"},
      {"Nombre de noeuds de convergence\t0\n", "", 1, "77"},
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
      EXPECT_NE(console.text().find("Model type " + c.type + " is not carried by this library"),
                std::string::npos);
    }
    EXPECT_EQ(one.instances.size(), 0);
  }
  // More model instances than any machine holds: the file, the key and the value.
  {
    write_launcher("Nombre de noeuds de convergence\t0\n", "", 2000000000);
    LAUNCHER many;
    ConsoleCapture console;
    try {
      many.initilaise_launcher(folder(), "launcher.txt");
      ADD_FAILURE() << "no stop";
    } catch (const ProcessStop& e) {
      EXPECT_EQ(e.message(), "The value of \"Nombre de simulations parallèles\" in the group "
                             "\"Calculs\" of " + path("launcher.txt") +
                                 " is 2000000000: its model instances need more memory than "
                                 "this machine has");
    }
    EXPECT_EQ(many.instances.size(), 0);
    EXPECT_FALSE(fs::exists(path("log_launcher.log")));
  }
  LAUNCHER missing;
  ConsoleCapture console;
  EXPECT_THROW(missing.initilaise_launcher(path("nowhere")), ProcessStop);
  EXPECT_NE(console.text().find(" ERROR : in the definition of the directory during the "
                                "initialisation of simul_launcher!\n simul_launcher "
                                "initialisation aborted!\n"),
            std::string::npos);
}

TEST_F(LauncherInit, AZeroParallelCountMakesNoInstance) {
  write_launcher("Nombre de noeuds de convergence\t0\n", "Nombre de paramètres à varier\t0\n", 0);
  initialise();
  EXPECT_EQ(launcher.nb_instances, 0);
  EXPECT_EQ(launcher.instances.size(), 0);
  EXPECT_TRUE(test::initialisation_order().empty());
}

// A directory that begins with "." is taken from the working directory (the test's folder),
// checked and kept so; the reference folder is found from it.
TEST_F(LauncherInit, ARelativeDirectoryIsJoinedToTheWorkingDirectory) {
  write_launcher("Nombre de noeuds de convergence\t0\n", "Nombre de paramètres à varier\t0\n", 1);
  write("runs/launcher.txt", text_of(path("launcher.txt")));
  fs::create_directories(path("runs/ref"));
  launcher.initilaise_launcher("./runs", "launcher.txt");
  EXPECT_EQ(launcher.directory.rfind(fs::current_path().string(), 0), 0u) << launcher.directory;
  EXPECT_TRUE(fs::equivalent(launcher.directory, path("runs")));
  EXPECT_TRUE(fs::equivalent(launcher.reference_directory, path("runs/ref")));
  EXPECT_TRUE(fs::exists(path("runs/log_launcher.log")));
}

// The directory argument replaces the launcher's directory cut to 255 characters before the
// check: what lies beyond them is never looked for.
TEST_F(LauncherInit, ADirectoryArgumentIsCutTo255Characters) {
  write_launcher("Nombre de noeuds de convergence\t0\n", "Nombre de paramètres à varier\t0\n", 1);
  const std::string base = folder() + "/";
  ASSERT_LT(base.size(), 200u);
  const std::string kept = base + std::string(255 - base.size(), 'd');
  fs::create_directories(fs::path(kept) / "ref");
  write(kept.substr(base.size()) + "/launcher.txt", text_of(path("launcher.txt")));
  launcher.initilaise_launcher(kept + "/beyond", "launcher.txt");
  EXPECT_TRUE(fs::equivalent(launcher.directory, kept)) << launcher.directory;
  EXPECT_TRUE(fs::exists(fs::path(kept) / "log_launcher.log"));
}

// The result lists and the extraction zone stand apart: an extraction without watched items
// builds its zone on the instances, watched items without an extraction need no extraction key.
TEST_F(LauncherInit, ResultListsAndExtractionEachStandAlone) {
  write("points.txt", "2\n1 0 0 0\n2 5 0 0\n");
  const struct { const char* results; bool lists, extraction; } cases[] = {
      {"Nombre de noeuds de convergence\t0\nextract_exchange_zone\t1\ngeom_filename\tpoints.txt\n"
       "type_of_geom\t1\ntype_of_exchange\t1\ntype_of_data\t7\n",
       false, true},
      {"Nombre de noeuds de convergence\t1\n", true, false},
  };
  for (const auto& c : cases) {
    write_launcher(c.results, "Nombre de paramètres à varier\t0\n", 1);
    LAUNCHER one;
    one.initilaise_launcher(folder(), "launcher.txt");
    EXPECT_EQ(static_cast<bool>(one.results_list), c.lists) << c.results;
    ASSERT_EQ(static_cast<bool>(one.extract_zone), c.extraction) << c.results;
    if (c.extraction) {
      EXPECT_EQ(one.extract_zone->nb_extracted_points, 2);
    }
    const std::string log = text_of(path("log_launcher.log"));
    EXPECT_NE(log.find("Initialisation de la récupération des résultats"), std::string::npos);
  }
}

// The extraction codes reach the zone as one-byte integers: a code outside -128 to 127 stops
// naming its key, where narrowing made another code of it (300 became 44).
TEST_F(LauncherInit, AnExtractionCodeOutsideOneByteStops) {
  write("points.txt", "2\n1 0 0 0\n2 5 0 0\n");
  const struct {
    const char* geom;
    const char* exchange;
    const char* data;
    const char* message;
  } cases[] = {
      {"300", "1", "7", "type_of_geom = 300"},
      {"1", "-129", "7", "type_of_exchange = -129"},
      {"1", "1", "263", "type_of_data = 263"},
  };
  for (const auto& c : cases) {
    write_launcher(std::string("Nombre de noeuds de convergence\t0\nextract_exchange_zone\t1\n"
                               "geom_filename\tpoints.txt\ntype_of_geom\t") +
                       c.geom + "\ntype_of_exchange\t" + c.exchange + "\ntype_of_data\t" + c.data +
                       "\n",
                   "Nombre de paramètres à varier\t0\n", 1);
    LAUNCHER one;
    ConsoleCapture console;
    EXPECT_THROW(one.initilaise_launcher(folder(), "launcher.txt"), ProcessStop) << c.message;
    EXPECT_NE(console.text().find(std::string(" The group \"Récupération des résultats\" of the "
                                              "launcher's parameters gives ") +
                                  c.message +
                                  ": a zone code is a one-byte integer, from -128 "
                                  "to 127\n"),
              std::string::npos)
        << console.text();
  }
  // A key left out, or a code key given without a value: the file and the key.
  const struct { std::string keys, message; } absent[] = {
      {"type_of_geom\t1\ntype_of_exchange\t1\n",
       "The key \"type_of_data\" is missing from the group \"Récupération des résultats\" of " +
           path("launcher.txt")},
      {"type_of_geom\t1\ntype_of_exchange\t\ntype_of_data\t7\n",
       "The value of \"type_of_exchange\" in the group \"Récupération des résultats\" of " +
           path("launcher.txt") + " is empty: give a number, or leave the key out"},
  };
  for (const auto& c : absent) {
    write_launcher("Nombre de noeuds de convergence\t0\nextract_exchange_zone\t1\n"
                   "geom_filename\tpoints.txt\n" + c.keys,
                   "Nombre de paramètres à varier\t0\n", 1);
    LAUNCHER one;
    ConsoleCapture console;
    try {
      one.initilaise_launcher(folder(), "launcher.txt");
      ADD_FAILURE() << "no stop";
    } catch (const ProcessStop& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
}

// The settings come from the file when it is named, from the caller's set otherwise, and are
// not read again when neither is given (the uncertainty analysis has read them).
TEST_F(LauncherInit, TheFileNameWinsOverTheParameterSetAndNeitherReadsNothing) {
  write_launcher("Nombre de noeuds de convergence\t0\n", "Nombre de paramètres à varier\t0\n", 1,
                 20);
  const auto set_of_seven = [&] {
    auto set = std::make_unique<DYNAMIC_LIST_OF_GROUP>();
    set->read_parameters_from_file(path("launcher.txt"));
    latin1_names_to_utf8(*set);
    set->set_integer_value("Nombre de simulations", "Calculs", 7);
    return set;
  };
  launcher.initilaise_launcher(folder(), "launcher.txt", set_of_seven());
  EXPECT_EQ(launcher.nb_simulations, 20);

  LAUNCHER from_set;
  from_set.initilaise_launcher(folder(), std::nullopt, set_of_seven());
  EXPECT_EQ(from_set.nb_simulations, 7);
  EXPECT_EQ(from_set.nb_instances, 1);

  LAUNCHER configured;
  configured.directory = folder();
  configured.read_launcher_file(path("launcher.txt"));
  write_launcher("Nombre de noeuds de convergence\t0\n", "Nombre de paramètres à varier\t0\n", 4,
                 99);
  configured.initilaise_launcher();
  EXPECT_EQ(configured.nb_simulations, 20);
  EXPECT_EQ(configured.nb_instances, 1);
}

// The model types built in the toolkit, each created with its kind code and initialised from
// the reference folder.
class LauncherModelTypes : public AnalyticLauncherFolder {};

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
    use_model_type("1");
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
class LauncherEndToEnd : public AnalyticLauncherFolder {
 protected:
  void SetUp() override {
    AnalyticLauncherFolder::SetUp();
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

class LauncherRuns : public LauncherEndToEnd {};
class LauncherValueTransfer : public LauncherEndToEnd {};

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

TEST_F(LauncherRuns, RangesFailuresAndReplacement) {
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

TEST_F(LauncherRuns, SelectedSimulationsAndTheOthersTakeTheReference) {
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

TEST_F(LauncherRuns, TheLogHoldsTheRangeAndOneProgressEntryPerSimulation) {
  initialise();
  ConsoleCapture console;
  launcher.run_launcher();
  EXPECT_EQ(analytic(launcher, 1).computed, 20);
  EXPECT_EQ(analytic(launcher, 1).started, 20);
  EXPECT_EQ(analytic(launcher, 2).prepared, 0);
  const std::string log = text_of(path("log_launcher.log"));
  const size_t start = log.find("Début du calcul\t\t\n");
  ASSERT_NE(start, std::string::npos);
  EXPECT_NE(log.find("Premier itéré\t           1\t\n", start), std::string::npos);
  EXPECT_NE(log.find("Dernier itéré\t          20\t\n", start), std::string::npos);
  int32_t entries = 0;
  for (size_t at = log.find("/       20\t\t\n", start); at != std::string::npos;
       at = log.find("/       20\t\t\n", at + 1)) {
    ++entries;
  }
  EXPECT_EQ(entries, 20);
  EXPECT_NE(log.find("\n        1/       20\t\t\n", start), std::string::npos);
  EXPECT_NE(log.find("\n       20/       20\t\t\n", start), std::string::npos);
  // The progress lines are echoed, the other entries are not.
  EXPECT_NE(console.text().find(" " + std::string(8, ' ') + "1/       20\n"), std::string::npos);
  EXPECT_EQ(console.text().find("Premier"), std::string::npos);
  // The logs are closed: a later entry reaches no file.
  EXPECT_EQ(launcher.log.unit, 0);
}

TEST_F(LauncherRuns, AnEmptyRangeStillLogsWarnsAndClosesTheLogs) {
  initialise();
  ConsoleCapture console;
  launcher.run_launcher(15, 10);
  EXPECT_EQ(analytic(launcher, 1).computed, 0);
  EXPECT_EQ(console.text(), " WARNING: omp loop removed!\n");
  const std::string log = text_of(path("log_launcher.log"));
  EXPECT_NE(log.find("Premier itéré\t          15\t\n"), std::string::npos);
  EXPECT_NE(log.find("Dernier itéré\t          10\t\n"), std::string::npos);
  EXPECT_EQ(log.find("/"), std::string::npos);
  EXPECT_EQ(launcher.log.unit, 0);
}

TEST_F(LauncherRuns, WithoutResultListsOrExtractionOnlyTheModelsRun) {
  write_launcher("Nombre de noeuds de convergence\t0\n", "Nombre de paramètres à varier\t0\n", 1,
                 4);
  initialise();
  ASSERT_FALSE(launcher.results_list);
  ASSERT_FALSE(launcher.extract_zone);
  ConsoleCapture console;
  launcher.run_launcher();
  EXPECT_EQ(analytic(launcher, 1).computed, 4);
  EXPECT_EQ(analytic(launcher, 1).prepared, 4);
  EXPECT_EQ(analytic(launcher, 1).started, 4);
}

TEST_F(LauncherValueTransfer, ColumnsByDataKind) {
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

// Every code of the column table, group by group; codes outside it address their own column.
TEST_F(LauncherValueTransfer, EveryCodeOfTheColumnTable) {
  initialise();
  PARAMETER_ZONE& zone = launcher.parameter_zones.zones(1);
  test::AnalyticModel& model = analytic(launcher, 1);
  const struct { std::vector<int32_t> kinds; int32_t column; } groups[] = {
      {{7, 8, 20, 32, 71, 72, 91, 112}, 1}, {{10, 21, 33, 92, 113}, 2},
      {{11, 22, 34, 73, 93, 114}, 3},       {{23, 35, 115}, 4},
      {{24, 116}, 5},                       {{25, 110}, 6},
      {{26, 111}, 7},                       {{27, 117}, 8},
      {{28}, 9},                            {{29, 36}, 10},
      {{30, 37}, 11},                       {{31, 106, 109}, 12},
      {{107, 108}, 13},                     {{14}, 14},
      {{16}, 16},                           {{-20, -15, -10}, 0}};
  for (const auto& g : groups) {
    for (int32_t kind : g.kinds) {
      zone.type_of_data = static_cast<int8_t>(kind);
      zone.exchange_handle.nb_values_per_point = 16;
      model.lists[0] = Array2<double>(1, 16);
      model.lists[0].fill(-1.0);
      ConsoleCapture console;
      zone.impose_parameter_zone_value(4, 1, model);
      for (int32_t j = 1; j <= 16; ++j) {
        EXPECT_EQ(model.lists[0](1, j), j == g.column ? 4.0 : -1.0) << kind << " " << j;
      }
    }
  }
}

// Codes 101 to 105 choose their column by the column count: k, nothing, 8 + k, 11 + k; any
// other count stops with the error line.
TEST_F(LauncherValueTransfer, HydrologicalMethodCodesByColumnCount) {
  initialise();
  PARAMETER_ZONE& zone = launcher.parameter_zones.zones(1);
  test::AnalyticModel& model = analytic(launcher, 1);
  for (int32_t code = 101; code <= 105; ++code) {
    const int32_t k = code - 100;
    const struct { int32_t m; int32_t column; } counts[] = {{5, k}, {11, 0}, {13, 8 + k}, {16, 11 + k}};
    zone.type_of_data = static_cast<int8_t>(code);
    for (const auto& c : counts) {
      zone.exchange_handle.nb_values_per_point = c.m;
      model.lists[0] = Array2<double>(1, c.m);
      model.lists[0].fill(-1.0);
      zone.impose_parameter_zone_value(2, 1, model);
      for (int32_t j = 1; j <= c.m; ++j) {
        EXPECT_EQ(model.lists[0](1, j), j == c.column ? 2.0 : -1.0)
            << code << " m " << c.m << " column " << j;
      }
    }
    zone.exchange_handle.nb_values_per_point = 12;
    model.lists[0] = Array2<double>(1, 12);
    ConsoleCapture console;
    EXPECT_THROW(zone.impose_parameter_zone_value(2, 1, model), ProcessStop) << code;
    EXPECT_NE(console.text().find(" ERROR: the number of parameters in the VHM-UH or Distributed "
                                  "method is not valid!\n"),
              std::string::npos);
  }
}

// A kind outside the table names its own column; below 1 no exchange holds it, so the zone
// stops naming the kind, at the column counts of the method codes too, and imposes nothing.
TEST_F(LauncherValueTransfer, AKindNamingNoColumnStopsAtEveryColumnCount) {
  initialise();
  PARAMETER_ZONE& zone = launcher.parameter_zones.zones(1);
  test::AnalyticModel& model = analytic(launcher, 1);
  for (const int32_t kind : {-1, -9, -21, 0}) {
    for (const int32_t m : {5, 11, 12, 13, 16}) {
      zone.type_of_data = static_cast<int8_t>(kind);
      zone.exchange_handle.nb_values_per_point = m;
      model.lists[0] = Array2<double>(1, m);
      model.lists[0].fill(-1.0);
      ConsoleCapture console;
      try {
        zone.impose_parameter_zone_value(2, 1, model);
        ADD_FAILURE() << "kind " << kind << " m " << m << " did not stop";
      } catch (const ProcessStop& stop) {
        EXPECT_EQ(stop.message(), "Data kind " + std::to_string(kind) + " addresses value " +
                                      std::to_string(kind) + " of exchange points holding " +
                                      std::to_string(m))
            << kind << " m " << m;
      }
      EXPECT_EQ(console.text().find("VHM-UH"), std::string::npos) << kind << " m " << m;
      for (int32_t j = 1; j <= m; ++j) EXPECT_EQ(model.lists[0](1, j), -1.0) << kind << " " << j;
    }
  }
}

// A model whose get answers counts of its own, as a model sized by its own lists does; its
// put records the counts it was given.
class AnsweringModel : public test::AnalyticModel {
 public:
  using MESH_GEN::get_values_for_exchange;
  void get_values_for_exchange(double* values, int32_t& n, int32_t& m, int32_t position) override {
    n = answered_n;
    m = answered_m;
    AnalyticModel::get_values_for_exchange(values, n, m, position);
  }
  using MESH_GEN::put_values_from_exchange;
  void put_values_from_exchange(const double* values, int32_t& n, int32_t& m,
                                int32_t position) override {
    put_counts = {n, m};
    AnalyticModel::put_values_from_exchange(values, n, m, position);
  }
  int32_t answered_n = 1, answered_m = 1;
  std::pair<int32_t, int32_t> put_counts{-1, -1};
};

// The counts a model answers to get reach the caller: the column of codes 101 to 105 follows
// the answered column count, the matrix goes back with the answered counts, and the
// extraction keeps as many points as answered. Counts beyond the caller's matrix stop.
TEST_F(LauncherValueTransfer, TheCountsAnsweredByTheModelAreTheCountsUsed) {
  initialise();
  PARAMETER_ZONE& zone = launcher.parameter_zones.zones(1);
  const int32_t list = zone.exchange_handle.list_index;
  ASSERT_GE(list, 1);
  AnsweringModel model;
  model.lists.assign(static_cast<size_t>(list), Array2<double>(1, 1));
  const struct { int32_t kind; int32_t answered_m; int32_t column; } cases[] = {
      {103, 5, 3}, {103, 13, 11}, {103, 16, 14}, {103, 11, 0}, {7, 4, 1}, {35, 6, 4}};
  for (const auto& c : cases) {
    zone.type_of_data = static_cast<int8_t>(c.kind);
    zone.exchange_handle.nb_values_per_point = 16;  // the caller's matrix is 1 x 16
    model.answered_n = 1;
    model.answered_m = c.answered_m;
    model.lists[list - 1] = Array2<double>(1, c.answered_m);
    model.lists[list - 1].fill(-1.0);
    zone.impose_parameter_zone_value(3, 1, model);
    EXPECT_EQ(model.put_counts, std::make_pair(1, c.answered_m)) << c.kind << " " << c.answered_m;
    for (int32_t j = 1; j <= c.answered_m; ++j) {
      EXPECT_EQ(model.lists[list - 1](1, j), j == c.column ? 3.0 : -1.0)
          << c.kind << " m " << c.answered_m << " column " << j;
    }
  }
  // A count the matrix cannot hold.
  zone.type_of_data = 7;
  model.answered_m = 17;
  model.lists[list - 1] = Array2<double>(1, 17);
  model.put_counts = {-1, -1};
  EXPECT_THROW(zone.impose_parameter_zone_value(3, 1, model), ProcessStop);
  EXPECT_EQ(model.put_counts, std::make_pair(-1, -1));

  write("three_points.txt", "3\n1 0 0 0\n2 0 0 0\n3 0 0 0\n");
  EXTRACT_ZONE extraction;
  extraction.init_extract_zone(path("three_points.txt"), "ignored", 1, 1, 9, launcher);
  ASSERT_EQ(extraction.nb_extracted_points, 3);
  const int32_t m = extraction.exchange_handle.nb_values_per_point;
  ASSERT_GE(m, 2);
  const int32_t extraction_list = extraction.exchange_handle.list_index;
  ASSERT_GE(extraction_list, 1);
  AnsweringModel two_points;
  two_points.answered_n = 2;
  two_points.answered_m = 2;
  two_points.lists.assign(static_cast<size_t>(extraction_list), Array2<double>(1, 1));
  // Values of a 2 x 2 matrix: column 1 holds 11 and 12, column 2 holds 21 and 22.
  Array2<double> answered(2, 2);
  for (int32_t p = 1; p <= 2; ++p) {
    for (int32_t j = 1; j <= 2; ++j) answered(p, j) = 10.0 * j + p;
  }
  two_points.lists[extraction_list - 1] = answered;
  extraction.record_extract_zone_values(two_points, 4);
  EXPECT_EQ(extraction.extracted_values(1).count, 1);
  EXPECT_EQ(extraction.extracted_values(1).values(1), 11.0);
  EXPECT_EQ(extraction.extracted_values(2).count, 1);
  EXPECT_EQ(extraction.extracted_values(2).values(1), 12.0);
  EXPECT_EQ(extraction.extracted_values(3).count, 0);
  ASSERT_EQ(extraction.extracted_simulations.count, 1);
  EXPECT_EQ(extraction.extracted_simulations.values(1), 4);
}

// A host parameter writes its line at every application and puts the values back unchanged.
TEST_F(LauncherValueTransfer, AHostParameterAtEveryApplication) {
  initialise();
  PARAMETER_ZONE& zone = launcher.parameter_zones.zones(1);
  test::AnalyticModel& model = analytic(launcher, 1);
  zone.type_of_data = -15;
  model.lists[0].fill(0.25);
  const int32_t puts = model.puts;
  ConsoleCapture console;
  zone.impose_parameter_zone_value(1, 1, model);
  zone.impose_parameter_zone_value(2, 1, model);
  EXPECT_EQ(console.text(), " This parameter is for Python: nothing to do!\n"
                            " This parameter is for Python: nothing to do!\n");
  EXPECT_EQ(model.puts, puts + 2);
  for (int64_t j = 1; j <= model.lists[0].size(2); ++j) EXPECT_EQ(model.lists[0](1, j), 0.25);
}

// The host codes run from -20 to -10: a data kind of 0 addresses column 0, which no
// exchange holds, and stops naming the kind rather than passing for a host parameter that
// varies nothing.
TEST_F(LauncherValueTransfer, ADataKindOfZeroIsNoHostParameter) {
  initialise();
  PARAMETER_ZONE& zone = launcher.parameter_zones.zones(1);
  test::AnalyticModel& model = analytic(launcher, 1);
  zone.type_of_data = 0;
  zone.exchange_handle.nb_values_per_point = 16;
  model.lists[0] = Array2<double>(1, 16);
  model.lists[0].fill(-1.0);
  ConsoleCapture console;
  try {
    zone.impose_parameter_zone_value(3, 1, model);
    ADD_FAILURE() << "no stop";
  } catch (const ProcessStop& e) {
    EXPECT_EQ(e.message(), "Data kind 0 addresses value 0 of exchange points holding 16");
  }
  EXPECT_EQ(console.text().find("for Python"), std::string::npos) << console.text();
  for (int32_t j = 1; j <= 16; ++j) EXPECT_EQ(model.lists[0](1, j), -1.0) << j;
}

TEST_F(LauncherValueTransfer, ApplyingWithoutZonesStillStartsTheComputation) {
  initialise();
  PARAMETER_ZONES none;
  test::AnalyticModel& model = analytic(launcher, 2);
  const int32_t started = model.started;
  none.apply_parameter_zones(1, 2, model);
  EXPECT_EQ(model.started, started + 1);
  EXPECT_EQ(model.puts, 0);
}

TEST_F(LauncherValueTransfer, SelectedSimulationsFollowTheFirstZoneFlags) {
  initialise();
  PARAMETER_ZONE& first = launcher.parameter_zones.zones(1);
  first.values.init_list_of_double(10);
  const double x[] = {1, 2, 3, 4};
  const bool flags[] = {true, false, true, true};
  first.add_parameter_zone_values(x, std::span<const bool>(flags));
  const Array1<bool> selected = launcher.parameter_zones.get_selected_simulations();
  ASSERT_EQ(selected.size(), 4);
  EXPECT_TRUE(selected(1));
  EXPECT_FALSE(selected(2));
  EXPECT_TRUE(selected(3));
  EXPECT_TRUE(selected(4));
}

// Three extraction points, simulations 5 then 2: two values per point, in that order.
TEST_F(LauncherValueTransfer, ExtractionAfterSimulationsFiveThenTwo) {
  write("three_points.txt", "3\n1 0 0 0\n2 0 0 0\n3 0 0 0\n");
  std::string file = text_of(path("launcher.txt"));
  // An extraction of a data kind of its own, so that its list is its own.
  const std::string extraction =
      "geom_filename\tpoints.txt\ntype_of_geom\t1\ntype_of_exchange\t1\ntype_of_data\t7\n";
  file.replace(file.find(extraction), extraction.size(),
               "geom_filename\tthree_points.txt\ntype_of_geom\t1\ntype_of_exchange\t1\n"
               "type_of_data\t9\n");
  write("launcher.txt", file);
  initialise();
  EXTRACT_ZONE& zone = *launcher.extract_zone;
  ASSERT_EQ(zone.exchange_points.vertex_count, 3);
  test::AnalyticModel& model = analytic(launcher, 1);
  const int32_t list = zone.exchange_handle.list_index;
  const int32_t m = zone.exchange_handle.nb_values_per_point;
  for (int32_t k : {5, 2}) {
    for (int32_t p = 1; p <= 3; ++p) {
      for (int32_t j = 1; j <= m; ++j) model.lists[list - 1](p, j) = 100.0 * k + 10.0 * p + j;
    }
    zone.record_extract_zone_values(model, k);
  }
  for (int32_t p = 1; p <= 3; ++p) {
    ASSERT_EQ(zone.extracted_values(p).count, 2) << p;
    EXPECT_EQ(zone.extracted_values(p).values(1), 500.0 + 10.0 * p + 1.0);
    EXPECT_EQ(zone.extracted_values(p).values(2), 200.0 + 10.0 * p + 1.0);
  }
  ASSERT_EQ(zone.extracted_simulations.count, 2);
  EXPECT_EQ(zone.extracted_simulations.values(1), 5);
  EXPECT_EQ(zone.extracted_simulations.values(2), 2);
}

// NoltDll writes every data kind outside its reduced table into the columns chosen for the
// zone's sub-basin, and nothing for an empty choice.
TEST_F(LauncherValueTransfer, NoltDllWritesTheSubbasinColumnsOutsideItsReducedTable) {
  initialise();
  PARAMETER_ZONE& zone = launcher.parameter_zones.zones(1);
  test::AnalyticModel& model = analytic(launcher, 1);
  VariantScope dll(LibraryVariant::nolt_dll);
  const struct {
    int32_t kind;
    std::vector<int32_t> indices;
    int32_t m;
    std::vector<int32_t> written;
  } cases[] = {
      {20, {2, 5}, 16, {2, 5}},  // the table would write column 1
      {103, {4}, 12, {4}},       // no column-count error here
      {35, {}, 16, {}},          // empty choice: nothing
      {10, {5}, 16, {2}},        // the reduced table
      {93, {5}, 16, {3}},
  };
  for (const auto& c : cases) {
    zone.type_of_data = c.kind;
    zone.exchange_handle.nb_values_per_point = c.m;
    zone.vertex_indices.allocate(static_cast<int64_t>(c.indices.size()));
    for (size_t y = 0; y < c.indices.size(); ++y) zone.vertex_indices(y + 1) = c.indices[y];
    model.lists[0] = Array2<double>(1, c.m);
    model.lists[0].fill(-1.0);
    zone.impose_parameter_zone_value(3, 1, model);
    for (int32_t j = 1; j <= c.m; ++j) {
      const bool written = std::find(c.written.begin(), c.written.end(), j) != c.written.end();
      EXPECT_EQ(model.lists[0](1, j), written ? 3.0 : -1.0) << c.kind << " " << j;
    }
  }
}

// An instance that hands out one infiltration zone: a series of 200 rows.
class InfiltrationModel : public test::AnalyticModel {
 public:
  InfiltrationModel() {
    series.init_infiltration_zone();
    series.row_count = 200;
    series.values.allocate(200, 2);
    for (int32_t r = 1; r <= 200; ++r) {
      series.values(r, 1) = 60.0 * r;
      series.values(r, 2) = 0.5;
    }
  }
  INFILTRATION_ZONE* get_infiltration_zone(int32_t n) override {
    return n == 1 ? &series : nullptr;
  }
  INFILTRATION_ZONE series;
};

TEST_F(LauncherValueTransfer, TheDischargeOfAnInfiltrationZoneForEveryRow) {
  LAUNCHER owner;
  owner.directory = folder();
  owner.nb_instances = 2;
  owner.instances.allocate(2);
  for (int32_t i = 1; i <= 2; ++i) owner.instances(i).model = std::make_unique<InfiltrationModel>();
  write("zone_number.txt", "1\n");
  auto& second = dynamic_cast<InfiltrationModel&>(owner.instance(2));
  for (const int8_t data : {int8_t{41}, int8_t{13}}) {
    for (int32_t r = 1; r <= 200; ++r) second.series.values(r, 2) = 0.5;
    PARAMETER_ZONE zone;
    zone.init_parameter_zone(path("zone_number.txt"), "", 4, 4, data, owner);
    EXPECT_EQ(zone.exchange_points.vertex_count, 0);
    ASSERT_EQ(zone.infiltration_zones.size(), 2);
    EXPECT_EQ(zone.infiltration_zones(2).infiltration_zone, &second.series);
    zone.add_parameter_zone_values(std::vector<double>{2.0, 7.25});
    zone.impose_parameter_zone_value(2, 2, second);
    for (int32_t r = 1; r <= 200; ++r) {
      EXPECT_EQ(second.series.values(r, 1), 60.0 * r);
      EXPECT_EQ(second.series.values(r, 2), data == 41 ? 7.25 : 0.5) << r;
    }
    // The first instance's series is its own.
    EXPECT_EQ(dynamic_cast<InfiltrationModel&>(owner.instance(1)).series.values(1, 2), 0.5);
  }
}

// A stand-in for the distributed hydrological model: run by its own run operation, sized by
// its output steps, and a class derived from it, which the launcher runs as any other model.
class DistributedLike : public test::AnalyticModel {
 public:
  void compute_model() override { ++compute_calls; }
  int32_t compute_calls = 0, runs = 0, callbacks = 0, callback_argument = 17;
  int32_t output_steps = 8760;
  std::vector<int32_t> arguments;
};
class DerivedDistributedLike : public DistributedLike {};

class LauncherDistributedModel : public LauncherEndToEnd {
 protected:
  void SetUp() override {
    LauncherEndToEnd::SetUp();
    saved_ = launcher_distributed_model();
    saved_report_ = result_list_memory_report();
    set_launcher_model_type(
        -101, {[] { return std::unique_ptr<MESH_GEN>(std::make_unique<DistributedLike>()); }, 9});
    set_launcher_model_type(
        -102,
        {[] { return std::unique_ptr<MESH_GEN>(std::make_unique<DerivedDistributedLike>()); }, 9});
    LAUNCHER_DISTRIBUTED_MODEL operations;
    operations.is_distributed = [](const MESH_GEN& m) {
      return typeid(m) == typeid(DistributedLike);
    };
    operations.output_steps = [](const MESH_GEN& m) {
      return static_cast<const DistributedLike&>(m).output_steps;
    };
    operations.run = [](MESH_GEN& m) {
      auto& d = static_cast<DistributedLike&>(m);
      ++d.runs;
      d.AnalyticModel::compute_model();
    };
    operations.call_first_host_callback = [](MESH_GEN& m) {
      auto& d = static_cast<DistributedLike&>(m);
      ++d.callbacks;
      d.arguments.push_back(d.callback_argument);
    };
    set_launcher_distributed_model(operations);
    // 16 GiB of physical memory.
    write("meminfo", "MemTotal:       16777216 kB\nMemFree: 1 kB\nMemAvailable:    8388608 kB\n");
    result_list_memory_report() = path("meminfo");
  }
  void TearDown() override {
    set_launcher_distributed_model(saved_);
    result_list_memory_report() = saved_report_;
    LauncherEndToEnd::TearDown();
  }
  LAUNCHER_DISTRIBUTED_MODEL saved_;
  std::string saved_report_;
};

TEST_F(LauncherDistributedModel, TheOutputStepsSizeTheListsAndTheRunCallsBackOncePerSimulation) {
  use_model_type("-101");
  ConsoleCapture console;
  initialise();
  EXPECT_EQ(console.text().find("WARNING! The estimation"), std::string::npos);
  EXPECT_NE(console.text().find(" Total memory available :"), std::string::npos);
  ASSERT_EQ(launcher.results_list->nb_lists, 1);
  EXPECT_EQ(launcher.results_list->lists(1).max_in_memory, 98058);
  launcher.run_launcher(1, 3);
  auto& model = dynamic_cast<DistributedLike&>(launcher.instance(1));
  EXPECT_EQ(model.runs, 3);
  EXPECT_EQ(model.compute_calls, 0);
  EXPECT_EQ(model.arguments, (std::vector<int32_t>{17, 17, 17}));
  // The run's outputs are what the lists keep.
  Array1<double> maxima;
  Array1<int32_t> statuses;
  launcher.results_list->lists(1).compute_extracted_statistics(maxima, 4, 3, statuses);
  for (int32_t k = 1; k <= 3; ++k) EXPECT_NEAR(maxima(k), f(k), 1e-12 * f(k)) << k;
}

// A memory report that cannot be read sizes the lists of a distributed model from the fixed
// budget, as its warning says, rather than from a memory of 0 (one result in memory).
TEST_F(LauncherDistributedModel, AnUnreadableMemoryReportGivesTheFixedBudget) {
  use_model_type("-101");
  result_list_memory_report() = path("no_meminfo");
  ConsoleCapture console;
  initialise();
  EXPECT_NE(console.text().find(" WARNING: the physical memory cannot be read; the fixed budget "
                                "of result entries is used\n"),
            std::string::npos);
  ASSERT_EQ(launcher.results_list->nb_lists, 1);
  EXPECT_EQ(launcher.results_list->lists(1).max_in_memory, result_list_entry_budget);
}

TEST_F(LauncherDistributedModel, ADerivedClassIsRunAndSizedAsAnyOtherModel) {
  use_model_type("-102");
  ConsoleCapture console;
  initialise();
  EXPECT_NE(console.text().find(" WARNING! The estimation of the maximum allowed memory might be "
                                "erroneous!\n"),
            std::string::npos);
  EXPECT_EQ(launcher.results_list->lists(1).max_in_memory, result_list_entry_budget);
  launcher.run_launcher(1, 2);
  auto& model = dynamic_cast<DistributedLike&>(launcher.instance(1));
  EXPECT_EQ(model.runs, 0);
  EXPECT_EQ(model.compute_calls, 2);
  EXPECT_TRUE(model.arguments.empty());
}

// Parameter identifiers by sub-basin: sub-basin 2 lists kind 20 at columns 1 and 3.
class SubbasinModel : public test::AnalyticModel {
 public:
  void list_parameters(Array1<int32_t>& identifiers, int32_t& rows, int32_t& columns,
                       int32_t selector) override {
    const std::vector<int32_t> ids =
        selector == 2 ? std::vector<int32_t>{20, 21, 20, 22} : std::vector<int32_t>{21, 21, 21, 21};
    identifiers.allocate(4);
    for (int32_t k = 1; k <= 4; ++k) identifiers(k) = ids[static_cast<size_t>(k - 1)];
    rows = 1;
    columns = 4;
  }
};

TEST_F(LauncherInit, NoltDllZonesSelectTheColumnsOfTheirSubbasin) {
  set_launcher_model_type(
      -103, {[] { return std::unique_ptr<MESH_GEN>(std::make_unique<SubbasinModel>()); }, -103});
  write("points.txt", "1\n1 0 0 0\n");
  write_launcher("Nombre de noeuds de convergence\t0\n",
                 "Nombre de paramètres à varier\t1\n"
                 "param_1:\ngeom_filename\tpoints.txt\ntype_of_geom\t1\ntype_of_exchange\t1\n"
                 "type_of_data\t20\nSubbasin id\t2\n",
                 1);
  use_model_type("-103");
  {
    VariantScope dll(LibraryVariant::nolt_dll);
    LAUNCHER one;
    ConsoleCapture console;
    one.initilaise_launcher(folder(), "launcher.txt");
    const Array1<int32_t>& indices = one.parameter_zones.zones(1).vertex_indices;
    ASSERT_EQ(indices.size(), 2);
    EXPECT_EQ(indices(1), 1);
    EXPECT_EQ(indices(2), 3);
  }
  // The other libraries read no sub-basin.
  LAUNCHER other;
  ConsoleCapture console;
  other.initilaise_launcher(folder(), "launcher.txt");
  EXPECT_EQ(other.parameter_zones.zones(1).vertex_indices.size(), 0);
}

TEST_F(LauncherInit, NoltDllZonesThatReachNoColumnStop) {
  set_launcher_model_type(
      -103, {[] { return std::unique_ptr<MESH_GEN>(std::make_unique<SubbasinModel>()); }, -103});
  write("points.txt", "1\n1 0 0 0\n");
  // Kind 23 is listed by no sub-basin; kind 20 by sub-basin 2 only.
  for (const auto& [kind, subbasin, message] :
       {std::tuple{23, 0,
                   "The parameter zone param_1 (type_of_data 23, Subbasin id 0) reaches "
                   "no parameter of its model (model type -103): the model lists no "
                   "parameter of that code"},
        std::tuple{20, 1,
                   "The parameter zone param_1 (type_of_data 20, Subbasin id 1) reaches "
                   "no parameter of its model (model type -103): the model lists no "
                   "parameter of that code in that sub-basin"},
        // 0 is no host code: it is looked for among the model's parameters as any other.
        std::tuple{0, 0,
                   "The parameter zone param_1 (type_of_data 0, Subbasin id 0) reaches "
                   "no parameter of its model (model type -103): the model lists no "
                   "parameter of that code"}}) {
    write_launcher("Nombre de noeuds de convergence\t0\n",
                   "Nombre de paramètres à varier\t1\n"
                   "param_1:\ngeom_filename\tpoints.txt\ntype_of_geom\t1\ntype_of_exchange\t1\n"
                   "type_of_data\t" + std::to_string(kind) + "\nSubbasin id\t" +
                       std::to_string(subbasin) + "\n",
                   1);
    use_model_type("-103");
    VariantScope dll(LibraryVariant::nolt_dll);
    LAUNCHER one;
    ConsoleCapture console;
    try {
      one.initilaise_launcher(folder(), "launcher.txt");
      ADD_FAILURE() << "no stop: " << message;
    } catch (const ProcessStop& e) {
      EXPECT_EQ(e.message(), message);
    }
  }
}

}  // namespace
}  // namespace nolt
