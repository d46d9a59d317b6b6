#include "network_studies/simplification/simplification_studies.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "network/import/pipe_network_import.hpp"
#include "network_studies/common/study_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

// The fixture network (two reservoirs, three junctions, five pipes) under the name of code 4.
void copy_network(const std::string& to = "Brindel_Original") {
  fs::copy(std::string(NOLT_NETWORK_FIXTURE) + "two_reservoirs", to, fs::copy_options::recursive);
}

// The message of the stop the call makes.
template <class F>
std::string stop_message(F f) {
  ConsoleCapture console;
  try {
    f();
  } catch (const ProcessStop&) {
    return console.text();
  }
  return "no stop";
}

TEST(SimplificationSensitivity, FolderNamesTakeTheIntegerPartOfAThousandTimesTheValue) {
  struct CASE {
    double value;
    std::string folder;
  };
  // 1000 x 1.001 is just below 1001 in double precision; 0.5004 shares the folder of 0.5.
  const CASE cases[] = {{0.67, "Compar_Model_670"},  {1.001, "Compar_Model_1000"},
                        {-0.5, "Compar_Model_-500"}, {0.5, "Compar_Model_500"},
                        {0.5004, "Compar_Model_500"}, {0.0, "Compar_Model_0"}};
  DYNAMIC_LIST_OF_GROUP p = test::general_group({});
  for (const CASE& c : cases) {
    EXPECT_EQ(simplification_sensitivity_folder_name(p, "Compar_Model", c.value), c.folder)
        << c.value;
  }
  EXPECT_NE(stop_message([&] { simplification_sensitivity_folder_name(p, "C", 3e6); })
                .find("\"Eval. param n\""),
            std::string::npos);
}

TEST(SimplificationSensitivity, TheLevelPicksThePlaceOfTheEvaluatedValue) {
  using T = std::array<double, 5>;
  DYNAMIC_LIST_OF_GROUP p = test::general_group({});
  EXPECT_EQ(simplification_sensitivity_thresholds(p, 3, 0.67), (T{0.0, 0.05, 0.67, 0.9, 0.95}));
  EXPECT_EQ(simplification_sensitivity_thresholds(p, 1, 0.4), (T{0.4, 0.05, 0.67, 0.9, 0.95}));
  EXPECT_EQ(simplification_sensitivity_thresholds(p, 5, 0.99), (T{0.0, 0.05, 0.67, 0.9, 0.99}));
  for (const int32_t level : {0, 6, -3}) {
    const std::string text =
        stop_message([&] { simplification_sensitivity_thresholds(p, level, 0.5); });
    EXPECT_NE(text.find("\"Level of simplification\" of group \"General\" is " +
                        std::to_string(level)),
              std::string::npos)
        << text;
  }
}

TEST(SimplificationSensitivity, EveryEvaluatedValueGivesAFolderThatImportsAgain) {
  copy_network();
  DYNAMIC_LIST_OF_GROUP p = test::general_group({{"Type of network", "4"}});
  p.add_group("Inf_Size");
  p.add_parameter_to_group("3", "Nb compared networks");
  p.add_parameter_to_group("1.001", "Eval. param n2");
  p.add_parameter_to_group("-0.5", "Eval. param n3");
  {
    ConsoleCapture console;
    build_simplification_sensitivity_networks(p);
  }
  for (const std::string folder : {"Compar_Model_670", "Compar_Model_1000", "Compar_Model_-500"}) {
    ASSERT_TRUE(fs::is_directory(folder)) << folder;
    // The import wrote the network's active pipes under the folder's name in the source.
    EXPECT_TRUE(fs::exists("Brindel_Original/" + folder + ".shp")) << folder;
    NETWORK_BERNOULLI again;
    std::string directory = folder;
    ConsoleCapture console;
    import_pipe_network(again, directory);
    EXPECT_NE(console.text().find("Network import operation completed successfully"),
              std::string::npos)
        << folder << console.text();
    EXPECT_EQ(again.plain_chamber_count, 2) << folder;
    EXPECT_GE(again.pipe_count, 1) << folder;
  }
  // Nothing else was written beside them: no temporary folder is left.
  std::vector<std::string> entries;
  for (const auto& e : fs::directory_iterator(".")) entries.push_back(e.path().filename().string());
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"Brindel_Original", "Compar_Model_-500",
                                               "Compar_Model_1000", "Compar_Model_670"}));
}

TEST(SimplificationSensitivity, NoNetworkAskedWritesNothingAndBadKeysStopBeforeAnyImport) {
  copy_network();
  {
    DYNAMIC_LIST_OF_GROUP p = test::general_group({{"Type of network", "4"}});
    p.add_group("Inf_Size");
    p.add_parameter_to_group("0", "Nb compared networks");
    ConsoleCapture console;
    build_simplification_sensitivity_networks(p);
    EXPECT_FALSE(fs::exists("Compar_Model_670"));
  }
  struct CASE {
    std::vector<std::pair<std::string, std::string>> keys;
    std::string message;
  };
  const CASE cases[] = {
      {{}, "\"Type of network\" of group \"General\" is absent"},
      {{{"Type of network", "100000"}}, "\"Type of network\" of group \"General\" is 100000"},
      {{{"Type of network", "4"}, {"Level of simplification", "6"}},
       "\"Level of simplification\" of group \"General\" is 6"},
  };
  for (const CASE& c : cases) {
    DYNAMIC_LIST_OF_GROUP p = test::general_group(c.keys);
    const std::string text = stop_message([&] { build_simplification_sensitivity_networks(p); });
    EXPECT_NE(text.find(c.message), std::string::npos) << text;
    EXPECT_FALSE(fs::exists("Compar_Model_670")) << c.message;
  }
}

// A count below 0, or past the networks the study file can tell apart, stops naming the file,
// the key and its value before anything is held or imported.
TEST(SimplificationSensitivity, CountsNoStudyCanHoldStopNamingTheFileAndKey) {
  copy_network();
  struct CASE {
    std::string lines, message;
  } const cases[] = {
      {"Nb compared networks\t-1\n",
       "\"Nb compared networks\" of the group \"Inf_Size\" no number of networks of 0 or more "
       ": -1"},
      {"Nb compared networks\t2147483647\nEval. param n1\t0.5\n",
       "\"Nb compared networks\" of the group \"Inf_Size\" more compared networks than its 2 "
       "entries give : 2147483647"},
      {"Nb compared networks\t5\nEval. param n1\t0.5\nEval. param n2\t0.6\n",
       "more compared networks than its 3 entries give : 5"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.lines);
    test::write_file("sensitivity.param", "General :\nType of network\t4\nInf_Size :\n" + c.lines);
    DYNAMIC_LIST_OF_GROUP p;
    p.init_parameter_groups();
    p.read_parameters_from_file("sensitivity.param");
    const std::string text = stop_message([&] { build_simplification_sensitivity_networks(p); });
    EXPECT_NE(text.find("sensitivity.param"), std::string::npos) << text;
    EXPECT_NE(text.find(c.message), std::string::npos) << text;
    EXPECT_FALSE(fs::exists("Compar_Model_500"));
  }
}

// The stops of the studies' keys name the study file the group was read from; the lowest
// 32-bit code is a code like any other, not an absent key.
TEST(SimplificationStudies, KeyStopsNameTheStudyFile) {
  copy_network();
  struct CASE {
    std::string lines;
    void (*study)(DYNAMIC_LIST_OF_GROUP&);
    std::string message;
  } const cases[] = {
      {"Level of simplification\t3\n", build_simplification_sensitivity_networks,
       "The study key \"Type of network\" of group \"General\" is absent: the study needs a "
       "network (study file keys.param)"},
      {"Type of network\t-2147483648\n", build_simplification_sensitivity_networks,
       "The study key \"Type of network\" of group \"General\" is -2147483648: no network "
       "folder has that code (study file keys.param)"},
      {"Type of network\t4\nLevel of simplification\t0\n",
       build_simplification_sensitivity_networks,
       "The study key \"Level of simplification\" of group \"General\" is 0: the level "
       "thresholds have positions 1 to 5 (study file keys.param)"},
      {"Type of network\t-2147483648\nSimpl param file\tx.param\n",
       run_simplification_preprocessing,
       "The study key \"Type of network\" of group \"General\" is -2147483648: no network "
       "folder has that code (study file keys.param)"},
      {"Simpl param file\tmissing.param\n", run_simplification_preprocessing,
       "The study key \"Simpl param file\" of group \"General\" is \"missing.param\": that file "
       "cannot be opened (study file keys.param)"},
      {"Directory of network\tNet_A\n", read_network_with_pattern_settings,
       "The study key \"Param file\" of group \"General\" is absent: the study reads the network "
       "with it (study file keys.param)"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.lines);
    test::write_file("keys.param", "General :\n" + c.lines);
    DYNAMIC_LIST_OF_GROUP p;
    p.init_parameter_groups();
    p.read_parameters_from_file("keys.param");
    const std::string text = stop_message([&] { c.study(p); });
    EXPECT_NE(text.find(c.message), std::string::npos) << text;
  }
  EXPECT_FALSE(fs::exists("Compar_Model_670"));
  EXPECT_FALSE(fs::exists("Brindel_Original/Unused_M.I"));
}

TEST(SimplificationSensitivity, AWholeFolderWriteReplacesTheEarlierFolder) {
  copy_network("Source");
  NETWORK_BERNOULLI network;
  std::string directory = "Source";
  {
    ConsoleCapture console;
    import_pipe_network(network, directory);
  }
  fs::create_directories("Out/stale");
  test::write_file("Out/old.txt", "old");
  export_network_folder_whole(network, "Out\\");
  EXPECT_FALSE(fs::exists("Out/old.txt"));
  EXPECT_FALSE(fs::exists("Out/stale"));
  EXPECT_TRUE(fs::exists("Out/Network_Vectors.vecz"));
  EXPECT_FALSE(fs::exists(".Out.writing"));
  for (const std::string name : {"  ", ".", "./", "..", "Out/..", "/"}) {
    EXPECT_NE(stop_message([&] { export_network_folder_whole(network, name); }), "no stop")
        << name;
  }
  EXPECT_TRUE(fs::exists("Out/Network_Vectors.vecz"));
  EXPECT_TRUE(fs::exists("Source/Network_Vectors.vecz"));
}

// A study file's options with the client information switched on: the import's clientless
// evaluation writes its list of unused pipes into the network folder.
const char* client_information_options =
    "Active options :\n"
    "Information sur la repartition des clients est connue\t1\n";

TEST(SimplificationPreprocessing, TheNetworkOfTheTypeIsImportedUnderTheFileOptions) {
  copy_network();  // code 4, the preset
  test::write_file("simplification.param", client_information_options);
  DYNAMIC_LIST_OF_GROUP p = test::general_group({{"Simpl param file", "simplification.param  "}});
  ConsoleCapture console;
  run_simplification_preprocessing(p);
  EXPECT_NE(console.text().find("Network import operation completed successfully"),
            std::string::npos)
      << console.text();
  EXPECT_TRUE(fs::exists("Brindel_Original/Unused_M.I"));
}

TEST(SimplificationPreprocessing, AbsentFileOrUnknownTypeStops) {
  copy_network();
  DYNAMIC_LIST_OF_GROUP none = test::general_group({});
  EXPECT_NE(stop_message([&] { run_simplification_preprocessing(none); })
                .find("\"Simpl param file\" of group \"General\" is absent"),
            std::string::npos);
  DYNAMIC_LIST_OF_GROUP unknown =
      test::general_group({{"Type of network", "-7"}, {"Simpl param file", "x.param"}});
  EXPECT_NE(stop_message([&] { run_simplification_preprocessing(unknown); })
                .find("\"Type of network\" of group \"General\" is -7"),
            std::string::npos);
  // A file that cannot be opened stops before the network is touched: the pre-processing
  // would run without the file's options.
  DYNAMIC_LIST_OF_GROUP missing = test::general_group({{"Simpl param file", "missing.param"}});
  EXPECT_NE(stop_message([&] { run_simplification_preprocessing(missing); })
                .find("\"Simpl param file\" of group \"General\" is \"missing.param\": that "
                      "file cannot be opened"),
            std::string::npos);
  EXPECT_FALSE(fs::exists("Brindel_Original/Unused_M.I"));
}

TEST(PatternSettingsStudy, TheNetworkTakesTheFileOptionsAndItsGroupOfTheStudyFile) {
  copy_network("Net_A");
  test::write_file("options.param", client_information_options);
  DYNAMIC_LIST_OF_GROUP p =
      test::general_group({{"Directory of network", "Net_A"}, {"Param file", "options.param"}});
  {
    // No group named after the directory: no settings, no tables, the study completes.
    ConsoleCapture console;
    read_network_with_pattern_settings(p);
    EXPECT_NE(console.text().find("Pas de dossier relatif au réseau soumis en entrée"),
              std::string::npos)
        << console.text();
    EXPECT_TRUE(fs::exists("Net_A/Unused_M.I"));
  }
  // With the group and a positive "Nb. special nodes" the settings are read (no pattern used).
  p.add_group("Net_A");
  p.add_parameter_to_group("1", "Nb. special nodes");
  ConsoleCapture console;
  read_network_with_pattern_settings(p);
  EXPECT_EQ(console.text().find("Pas de dossier relatif"), std::string::npos) << console.text();
}

TEST(PatternSettingsStudy, BothKeysAreNeeded) {
  for (const auto& [keys, missing] :
       std::vector<std::pair<std::vector<std::pair<std::string, std::string>>, std::string>>{
           {{{"Param file", "o.param"}}, "Directory of network"},
           {{{"Directory of network", "Net_A"}}, "Param file"}}) {
    DYNAMIC_LIST_OF_GROUP p = test::general_group(keys);
    EXPECT_NE(stop_message([&] { read_network_with_pattern_settings(p); })
                  .find("\"" + missing + "\" of group \"General\" is absent"),
              std::string::npos)
        << missing;
  }
}

TEST(PatternSettingsStudy, AParamFileThatCannotBeOpenedStopsBeforeTheImport) {
  // The import would otherwise run with every option at its preset and the study complete.
  copy_network("Net_A");
  for (const std::string& file : {std::string("missing.param"), std::string("Net_A")}) {
    DYNAMIC_LIST_OF_GROUP p =
        test::general_group({{"Directory of network", "Net_A"}, {"Param file", file}});
    EXPECT_NE(stop_message([&] { read_network_with_pattern_settings(p); })
                  .find("\"Param file\" of group \"General\" is \"" + file +
                        "\": that file cannot be opened"),
              std::string::npos)
        << file;
    EXPECT_FALSE(fs::exists("Net_A/Unused_M.I")) << file;
  }
}

}  // namespace
}  // namespace nolt
