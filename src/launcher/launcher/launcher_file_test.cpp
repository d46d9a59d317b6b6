#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/params/generic_parameters.hpp"
#include "core/variant/library_variant.hpp"
#include "launcher/launcher/launcher.hpp"
#include "launcher/launcher/result_lists.hpp"
#include "launcher/launcher/launcher_test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;
using test::LauncherFolder;

std::string text_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class LauncherFile : public LauncherFolder {};

TEST_F(LauncherFile, TheDefaultFileHoldsEveryGroupKeyDefaultAndComment) {
  LAUNCHER launcher;
  launcher.write_default_launcher_parameters(path("study.txt") + "   ");
  DYNAMIC_LIST_OF_GROUP set;
  set.read_parameters_from_file(path("study.txt.default"));
  struct Row { const char* group; const char* key; const char* value; const char* comment; };
  const std::string geometry = "Nom du fichier qui contient les informations de géométrie";
  const std::string kinds =
      "Type de géométrie - 1 = segments, 2 = array, 3 = vecteurs, 4 = infiltration (integer)";
  const std::string exchange =
      "Type d echange à mettre en place - 7 = infiltration, 1 = inconnues, 5 = coefficients, ... "
      "(integer)";
  const std::string data = "Type de données à échanger - voir cst_exchange (integer)";
  const std::vector<std::vector<std::string>> expected = {
      {"Calculs", "Type de modèle", "1", ""},
      {"Calculs", "Répertoire simulation de référence", "mesh_init", ""},
      {"Calculs", "Nom générique de la simulation de référence", "simul", ""},
      {"Calculs", "Nom des sous dossiers de simulation", "subd_dir",
       "Nom générique auquel un indice est ajouté"},
      {"Calculs", "Nombre de simulations parallèles", "8", ""},
      {"Calculs", "Nombre de simulations", "1000",
       "Nombre maximal de simulations à lancer (integer)"},
      {"Récupération des résultats", "Nombre de bords de convergence", "0", ""},
      {"Récupération des résultats", "Nombre de noeuds de convergence", "10", ""},
      {"Récupération des résultats", "extract_exchange_zone", "0", "0 = OFF, 1 = ON (integer)"},
      {"Récupération des résultats", "geom_filename", "my_geom.txt", geometry},
      {"Récupération des résultats", "type_of_geom", "2", kinds},
      {"Récupération des résultats", "type_of_exchange", "1", exchange},
      {"Récupération des résultats", "type_of_data", "13", data},
      {"Paramètres à varier", "Type d imposition des paramètres", "0",
       "Actuellement inutilisé mais peut avoir tout son intérêt (integer)"},
      {"Paramètres à varier", "Nombre de paramètres à varier", "1", ""},
  };
  ASSERT_EQ(set.count, 5);
  size_t row = 0;
  for (int32_t g = 1; g <= 3; ++g) {
    const DYNAMIC_LIST_OF_PARAM& group = set.groups(g);
    for (int32_t p = 1; p <= group.count; ++p, ++row) {
      ASSERT_LT(row, expected.size());
      EXPECT_EQ(group.name, expected[row][0]);
      EXPECT_EQ(group.params(p).name, expected[row][1]);
      EXPECT_EQ(group.params(p).value, expected[row][2]);
      EXPECT_EQ(group.params(p).comment, expected[row][3]);
    }
  }
  EXPECT_EQ(row, expected.size());
  EXPECT_EQ(set.groups(4).name, "param_1");
  EXPECT_EQ(set.groups(5).name,
            "param_$n(Paramètres à varier,Nombre de paramètres à varier,0,100)$");
  for (int32_t g : {4, 5}) {
    const DYNAMIC_LIST_OF_PARAM& zone = set.groups(g);
    ASSERT_EQ(zone.count, 6);
    const char* keys[] = {"geom_filename", "type_of_geom", "type_of_exchange", "type_of_data",
                          "filename_data", "junction_name"};
    const char* values[] = {"my_geom.txt", "1", "-2", "91", "data.txt", ""};
    for (int32_t p = 1; p <= 6; ++p) {
      EXPECT_EQ(zone.params(p).name, keys[p - 1]);
      EXPECT_EQ(zone.params(p).value, values[p - 1]);
    }
    EXPECT_EQ(zone.params(6).comment, "Name of the concerned junction (for Python)");
  }
}

// NoltDll's default file: a comment on the zone count, blank data files and the sub-basin key
// between the data file and the junction; everything else as in the other libraries.
TEST_F(LauncherFile, TheDefaultFileOfNoltDllDiffersInThreePoints) {
  LAUNCHER launcher;
  launcher.write_default_launcher_parameters(path("tools.txt"));
  {
    VariantScope dll(LibraryVariant::nolt_dll);
    launcher.write_default_launcher_parameters(path("dll.txt"));
  }
  DYNAMIC_LIST_OF_GROUP tools;
  DYNAMIC_LIST_OF_GROUP set;
  tools.read_parameters_from_file(path("tools.txt.default"));
  set.read_parameters_from_file(path("dll.txt.default"));
  ASSERT_EQ(set.count, 5);
  for (int32_t g = 1; g <= 3; ++g) {
    ASSERT_EQ(set.groups(g).count, tools.groups(g).count);
    for (int32_t p = 1; p <= set.groups(g).count; ++p) {
      const ONE_PARAM& a = set.groups(g).params(p);
      const ONE_PARAM& b = tools.groups(g).params(p);
      EXPECT_EQ(a.name, b.name);
      EXPECT_EQ(a.value, b.value);
      if (a.name != "Nombre de paramètres à varier") {
        EXPECT_EQ(a.comment, b.comment) << a.name;
      }
    }
  }
  EXPECT_EQ(set.groups(3).params(2).comment, "Number of parameter to vary (integer)");
  EXPECT_EQ(tools.groups(3).params(2).comment, "");
  for (int32_t g : {4, 5}) {
    const DYNAMIC_LIST_OF_PARAM& zone = set.groups(g);
    ASSERT_EQ(zone.count, 7);
    const char* keys[] = {"geom_filename", "type_of_geom", "type_of_exchange", "type_of_data",
                          "filename_data", "Subbasin id",  "junction_name"};
    const char* values[] = {"my_geom.txt", "1", "-2", "91", "", "0", ""};
    for (int32_t p = 1; p <= 7; ++p) {
      EXPECT_EQ(zone.params(p).name, keys[p - 1]);
      EXPECT_EQ(zone.params(p).value, values[p - 1]);
    }
    EXPECT_EQ(zone.params(6).comment,
              "For hydrology : indicate the id of the sorted subbasin (integer)");
  }
}

TEST_F(LauncherFile, TheDefaultFileReadBackGivesTheDefaults) {
  fs::create_directories(path("mesh_init"));
  LAUNCHER writer;
  writer.write_default_launcher_parameters(path("a.txt"));
  fs::rename(path("a.txt.default"), path("launcher.txt"));
  LAUNCHER launcher;
  launcher.directory = folder();
  launcher.read_launcher_file(path("launcher.txt"));
  EXPECT_EQ(launcher.model_type, 1);
  EXPECT_EQ(launcher.nb_parallel, 8);
  EXPECT_EQ(launcher.nb_simulations, 1000);
  EXPECT_EQ(launcher.reference_name, "simul");
  EXPECT_EQ(launcher.subdir_name, "subd_dir");
  EXPECT_TRUE(fs::equivalent(launcher.reference_directory, path("mesh_init")));
  ASSERT_TRUE(launcher.results_list);
  EXPECT_EQ(launcher.results_list->nb_convergence_borders, 0);
  EXPECT_EQ(launcher.results_list->nb_convergence_nodes, 10);
  EXPECT_FALSE(launcher.extract_zone);
  EXPECT_EQ(launcher.zones_filename, "");
  EXPECT_EQ(launcher.imposition_type, 0);
  // The reading wrote the default file beside the launcher file.
  EXPECT_TRUE(fs::exists(path("launcher.txt.default")));
}

TEST_F(LauncherFile, CountsSwitchesAndASecondReading) {
  fs::create_directories(path("ref"));
  write("l.txt",
        "Calculs:\nRépertoire simulation de référence\t./ref\n"
        "Récupération des résultats:\nNombre de bords de convergence\t2\n"
        "extract_exchange_zone\t2\n");
  LAUNCHER launcher;
  launcher.directory = folder();
  launcher.read_launcher_file(path("l.txt"));
  ASSERT_TRUE(launcher.results_list);
  EXPECT_EQ(launcher.results_list->nb_convergence_borders, 2);
  EXPECT_EQ(launcher.results_list->nb_convergence_nodes, 0);
  EXPECT_FALSE(launcher.extract_zone);
  // A second reading replaces the set and what the first one made.
  write("l.txt",
        "Calculs:\nRépertoire simulation de référence\t./ref\n"
        "Récupération des résultats:\nextract_exchange_zone\t1\n");
  fs::remove(path("l.txt.default"));
  launcher.read_launcher_file(path("l.txt"));
  EXPECT_FALSE(launcher.results_list);
  EXPECT_TRUE(launcher.extract_zone);
  EXPECT_TRUE(fs::exists(path("l.txt.default")));
  EXPECT_EQ(launcher.params->find_parameter("Nombre de bords de convergence",
                                            "Récupération des résultats"),
            0);
}

// Counts of watched borders and nodes: both 0 or below make no list; a positive one beside a
// negative one, or a sum past 32 bits, stops naming the file, the keys and the values.
TEST_F(LauncherFile, WatchedCountsOfOppositeSignsOrPast32BitsStop) {
  fs::create_directories(path("ref"));
  const struct {
    const char* borders;
    const char* nodes;
    bool stops;
  } cases[] = {
      {"-3", "0", false}, {"-1", "-1", false},       {"-3", "5", true},
      {"4", "-1", true},  {"2147483647", "1", true},
  };
  for (const auto& c : cases) {
    write("l.txt", std::string("Calculs:\nRépertoire simulation de référence\t./ref\n"
                               "Récupération des résultats:\nNombre de bords de convergence\t") +
                       c.borders + "\nNombre de noeuds de convergence\t" + c.nodes + "\n");
    LAUNCHER launcher;
    launcher.directory = folder();
    ConsoleCapture console;
    if (!c.stops) {
      launcher.read_launcher_file(path("l.txt"));
      EXPECT_FALSE(launcher.results_list) << c.borders << " " << c.nodes;
      continue;
    }
    EXPECT_THROW(launcher.read_launcher_file(path("l.txt")), ProcessStop) << c.borders;
    EXPECT_NE(console.text().find("The launcher file " + path("l.txt") + " asks for " + c.borders +
                                  " watched borders (\"Nombre de bords de "
                                  "convergence\") and " +
                                  c.nodes + " watched nodes"),
              std::string::npos)
        << console.text();
  }
}

// Counts of watched borders and nodes whose lists alone need more memory than the machine
// has (here one of 64 kB) stop while the file is read, naming it, the keys and the values;
// counts that fit make their lists.
TEST_F(LauncherFile, WatchedCountsPastTheMachineMemoryStop) {
  fs::create_directories(path("ref"));
  write("meminfo", "MemTotal:       64 kB\nMemAvailable:   32 kB\n");
  const std::string saved = result_list_memory_report();
  result_list_memory_report() = path("meminfo");
  const struct {
    const char* borders;
    const char* nodes;
    bool stops;
  } cases[] = {{"2", "1", false}, {"2000000000", "0", true}, {"40000", "30000", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.borders) + " " + c.nodes);
    write("l.txt", std::string("Calculs:\nRépertoire simulation de référence\t./ref\n"
                               "Récupération des résultats:\nNombre de bords de convergence\t") +
                       c.borders + "\nNombre de noeuds de convergence\t" + c.nodes + "\n");
    fs::remove(path("l.txt.default"));
    LAUNCHER launcher;
    launcher.directory = folder();
    ConsoleCapture console;
    if (!c.stops) {
      launcher.read_launcher_file(path("l.txt"));
      EXPECT_TRUE(launcher.results_list);
      continue;
    }
    EXPECT_THROW(launcher.read_launcher_file(path("l.txt")), ProcessStop);
    EXPECT_NE(console.text().find("The launcher file " + path("l.txt") + " asks for " + c.borders +
                                  " watched borders (\"Nombre de bords de convergence\") and " +
                                  c.nodes + " watched nodes (\"Nombre de noeuds de convergence\")" +
                                  ": their "),
              std::string::npos)
        << console.text();
    EXPECT_NE(console.text().find(" result lists need more memory than this machine has"),
              std::string::npos);
  }
  result_list_memory_report() = saved;
}

// The model type is one byte: a wider number stops rather than wrap into another type (257
// would be the river network). A number key of "Calculs" held without a value stops too,
// from a file or from a held set, rather than read as 0.
TEST_F(LauncherFile, AModelTypeBeyondOneByteOrAnEmptyNumberStops) {
  fs::create_directories(path("ref"));
  const std::string file = path("l.txt");
  const struct {
    const char* line;
    const char* message;  // empty: no stop
    int32_t model_type;
  } cases[] = {
      {"Type de modèle\t257\n",
       "\"Type de modèle\" in the group \"Calculs\" of %F is 257: a model type is a one-byte "
       "integer, from -128 to 127",
       0},
      {"Type de modèle\t-129\n", "is -129: a model type is a one-byte integer", 0},
      {"Type de modèle\t-99999\n", "is -99999: a model type", 0},
      {"Type de modèle\t127\n", "", 127},
      {"Type de modèle\t-128\n", "", -128},
      {"Type de modèle\t\n",
       "\"Type de modèle\" in the group \"Calculs\" of %F is empty: give a number, or leave the "
       "key out",
       0},
      {"Nombre de simulations\t\n",
       "\"Nombre de simulations\" in the group \"Calculs\" of %F is empty", 0},
      {"Nombre de simulations parallèles\t  \n",
       "\"Nombre de simulations parallèles\" in the group \"Calculs\" of %F is empty", 0},
  };
  for (const auto& c : cases) {
    write("l.txt",
          std::string("Calculs:\nRépertoire simulation de référence\t./ref\n") + c.line);
    LAUNCHER launcher;
    launcher.directory = folder();
    ConsoleCapture console;
    std::string message = c.message;
    if (message.empty()) {
      launcher.read_launcher_file(file);
      EXPECT_EQ(launcher.model_type, c.model_type) << c.line;
      continue;
    }
    if (const size_t at = message.find("%F"); at != std::string::npos) {
      message.replace(at, 2, file);
    }
    EXPECT_THROW(launcher.read_launcher_file(file), ProcessStop) << c.line;
    EXPECT_NE(console.text().find(message), std::string::npos) << c.line << console.text();
  }
  // A held set: the empty count would have replaced the 7 simulations the launcher holds.
  LAUNCHER held;
  held.directory = folder();
  held.reference_directory = "./ref";
  held.nb_simulations = 7;
  held.params = std::make_unique<DYNAMIC_LIST_OF_GROUP>();
  held.params->add_group("Calculs");
  held.params->add_parameter_to_group("", "Nombre de simulations");
  ConsoleCapture console;
  EXPECT_THROW(held.read_launcher_file(), ProcessStop);
  EXPECT_NE(console.text().find("The value of \"Nombre de simulations\" in the group \"Calculs\" "
                                "is empty"),
            std::string::npos)
      << console.text();
  EXPECT_EQ(held.nb_simulations, 7);
}

TEST_F(LauncherFile, ALatin1FileReadsAsItsUtf8Form) {
  fs::create_directories(path("ref"));
  // "Type de mod\xe8le", "R\xe9pertoire ... r\xe9f\xe9rence", "parall\xe8les" in Latin-1.
  write("l.txt",
        "Calculs:\nType de mod\xe8le\t2\nR\xe9pertoire simulation de r\xe9" "f\xe9rence\t./ref\n"
        "Nombre de simulations parall\xe8les\t3\n"
        "R\xe9" "cup\xe9ration des r\xe9sultats:\nNombre de noeuds de convergence\t0\n");
  LAUNCHER launcher;
  launcher.directory = folder();
  launcher.read_launcher_file(path("l.txt"));
  EXPECT_EQ(launcher.model_type, 2);
  EXPECT_EQ(launcher.nb_parallel, 3);
  EXPECT_FALSE(launcher.results_list);
}

TEST_F(LauncherFile, AMissingReferenceDirectoryStopsWithTheTwoLines) {
  write("l.txt", "Calculs:\nRépertoire simulation de référence\t./nowhere\n");
  LAUNCHER launcher;
  launcher.directory = folder();
  ConsoleCapture console;
  EXPECT_THROW(launcher.read_launcher_file(path("l.txt")), ProcessStop);
  EXPECT_NE(console.text().find(" ERROR : in the definition of the path for the reference "
                                "simulation!\n Optimisation aborted!\n"),
            std::string::npos);
  // Without a path and without a parameter set there is nothing to read.
  LAUNCHER empty;
  EXPECT_THROW(empty.read_launcher_file(), ProcessStop);
}

// Without a path the held set is read: a set without "Calculs" keeps the fields as they were,
// and the reference directory they hold is still checked.
TEST_F(LauncherFile, AHeldSetWithoutCalculsKeepsTheFieldsAndStillChecksTheReference) {
  fs::create_directories(path("ref"));
  LAUNCHER launcher;
  launcher.directory = folder();
  launcher.model_type = 3;
  launcher.nb_simulations = 7;
  launcher.reference_name = "kept";
  launcher.reference_directory = "./ref";
  launcher.params = std::make_unique<DYNAMIC_LIST_OF_GROUP>();
  launcher.params->add_group("Récupération des résultats");
  launcher.params->add_integer_parameter(4, "Nombre de noeuds de convergence");
  launcher.read_launcher_file();
  EXPECT_EQ(launcher.model_type, 3);
  EXPECT_EQ(launcher.nb_simulations, 7);
  EXPECT_EQ(launcher.reference_name, "kept");
  EXPECT_TRUE(fs::equivalent(launcher.reference_directory, path("ref")));
  ASSERT_TRUE(launcher.results_list);
  EXPECT_EQ(launcher.results_list->nb_convergence_nodes, 4);
  launcher.reference_directory = "./gone";
  ConsoleCapture console;
  EXPECT_THROW(launcher.read_launcher_file(), ProcessStop);
  EXPECT_NE(console.text().find(" ERROR : in the definition of the path for the reference "
                                "simulation!"),
            std::string::npos);
}

TEST_F(LauncherFile, AFileThatCannotBeOpenedStopsAfterTheDefaultFileIsWritten) {
  // Read as a file without lines, it would run a thousand default simulations of model type 1.
  fs::create_directories(path("folder.txt"));
  for (const std::string name : {"absent.txt", "folder.txt"}) {
    LAUNCHER launcher;
    launcher.directory = folder();
    ConsoleCapture console;
    EXPECT_THROW(launcher.read_launcher_file(path(name)), ProcessStop) << name;
    EXPECT_NE(console.text().find("The launcher file " + path(name) + " cannot be opened (" +
                                  path(name) + ".default lists its keys)"),
              std::string::npos)
        << console.text();
    EXPECT_TRUE(fs::exists(path(name) + ".default")) << name;
  }
}

TEST_F(LauncherFile, TheReadmeIsCopiedOnceAndNeverOverwritten) {
  fs::create_directories(path("a/b/c"));
  write("Doc/README_simullauncher.txt", "readme");
  fs::current_path(path("a/b/c"));
  LAUNCHER launcher;
  launcher.write_default_launcher_parameters(path("x.txt"));
  EXPECT_EQ(text_of(path("a/b/c/README.txt")), "readme");
  write("a/b/c/README.txt", "mine");
  launcher.write_default_launcher_parameters(path("x.txt"));
  EXPECT_EQ(text_of(path("a/b/c/README.txt")), "mine");
  // No source: nothing is copied and the default file is still written.
  fs::current_path(folder());
  fs::remove(path("x.txt.default"));
  launcher.write_default_launcher_parameters(path("x.txt"));
  EXPECT_FALSE(fs::exists(path("README.txt")));
  EXPECT_TRUE(fs::exists(path("x.txt.default")));
}

}  // namespace
}  // namespace nolt
