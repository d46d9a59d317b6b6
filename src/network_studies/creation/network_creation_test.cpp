#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "network_studies/common/study_test_support.hpp"
#include "network/import/pipe_network_import.hpp"
#include "network_studies/creation/network_comparison.hpp"
#include "network_studies/creation/network_creation.hpp"
#include "test_support.hpp"
#include "vectors/shapefiles/shapefile_test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

void copy_network(const std::string& to) {
  fs::copy(std::string(NOLT_NETWORK_FIXTURE) + "two_reservoirs", to, fs::copy_options::recursive);
}

using test::general_group;

TEST(NetworkCreation, PresetsClassLimitsAndSourceName) {
  {
    DYNAMIC_LIST_OF_GROUP p = general_group({{"Type of network", "9"}});
    const NETWORK_CREATION_SETTINGS s = read_network_creation_settings(p);
    EXPECT_EQ(s.simplification_type, 0);
    EXPECT_EQ(s.simplification_level, 3);
    EXPECT_EQ(s.export_directory, "DischHigh_Option_Steady");
    EXPECT_EQ(s.active_network_name, "NewNetwork");
    EXPECT_EQ(s.source_network, "Brindel_Original2");
    EXPECT_TRUE(s.class_limits.empty());
    EXPECT_EQ(s.diameter_thresholds, (std::array<double, 6>{0.35, 0.25, 0.2, 0.15, 0.13, 0.1}));
  }
  struct CASE {
    std::string method;
    std::vector<double> limits;
  };
  for (const CASE& c : {CASE{"1", {0.2, 0.4, 0.6, 0.8, 1.0}}, CASE{"2", {0, 5, 10, 15, 20}}}) {
    DYNAMIC_LIST_OF_GROUP p = general_group({{"Type of network", "9"},
                                             {"Nb Groups of class. clients", "5"},
                                             {"Percen. or direct method for class. clients",
                                              c.method},
                                             {"Diameter threshold n1", "0.5"},
                                             {"Diameter threshold n7", "0.9"},
                                             {"Special network name", "Mine"}});
    const NETWORK_CREATION_SETTINGS s = read_network_creation_settings(p);
    EXPECT_TRUE(test::all_close(s.class_limits, c.limits, 0.0, 1e-15)) << c.method;
    EXPECT_EQ(s.diameter_thresholds[0], 0.5);
    EXPECT_EQ(s.diameter_thresholds[5], 0.1);  // no seventh threshold
    EXPECT_EQ(s.source_network, "Mine");
  }
  DYNAMIC_LIST_OF_GROUP p = general_group({{"Type of network", "4"}});
  ConsoleCapture console;
  EXPECT_THROW(read_network_creation_settings(p), ProcessStop);
}

// A level percentage that is no finite number, and a diameter threshold that is none under the
// diameter-based simplification (the only type that reads them), stop naming the study file,
// the key and the value. A type or a level the study ignores is not refused.
TEST(NetworkCreation, KeysNoImportCanFollowStop) {
  struct CASE {
    std::string lines, message;
  };
  const CASE cases[] = {
      {"Allowed value percentage for minimum level\tnan\n",
       "\"Allowed value percentage for minimum level\" of the group \"General\" no finite "
       "number : nan"},
      {"Allowed value percentage for minimum level\tinf\n", "no finite number : inf"},
      {"Type of simplification\t1\nDiameter threshold n3\tnan\n",
       "\"Diameter threshold n3\" of the group \"General\" no finite diameter : nan"},
      {"Type of simplification\t1\nDiameter threshold n6\t-inf\n", "no finite diameter : -inf"},
      {"Nb Groups of class. clients\t20000\n",
       "\"Nb Groups of class. clients\" of the group \"General\" more than 10000 client "
       "classes : 20000"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.lines);
    test::write_file("bad_creation.param", "General :\nType of network\t9\n" + c.lines);
    DYNAMIC_LIST_OF_GROUP p;
    p.init_parameter_groups();
    p.read_parameters_from_file("bad_creation.param");
    ConsoleCapture console;
    EXPECT_THROW(read_network_creation_settings(p), ProcessStop);
    EXPECT_NE(console.text().find("bad_creation.param"), std::string::npos) << console.text();
    EXPECT_NE(console.text().find(c.message), std::string::npos) << console.text();
  }
  {
    // A type without network folder and no special name: no source network to import.
    test::write_file("no_source.param", "General :\nType of network\t4\n");
    DYNAMIC_LIST_OF_GROUP p;
    p.init_parameter_groups();
    p.read_parameters_from_file("no_source.param");
    ConsoleCapture console;
    EXPECT_THROW(read_network_creation_settings(p), ProcessStop);
    EXPECT_NE(console.text().find("no_source.param holds for \"Type of network\" of the group "
                                  "\"General\" a code without network folder while \"Special "
                                  "network name\" is X : 4"),
              std::string::npos)
        << console.text();
  }
  DYNAMIC_LIST_OF_GROUP ignored = general_group({{"Type of network", "9"},
                                                 {"Type of simplification", "7"},
                                                 {"Level of simplification", "9"},
                                                 {"Diameter threshold n2", "nan"}});
  EXPECT_EQ(read_network_creation_settings(ignored).simplification_type, 7);
}

TEST(NetworkCreation, LevelThresholdsAndTypeOptions) {
  EXPECT_EQ(simplification_level_thresholds(2, 0.5),
            (std::array<double, 5>{0.0, 0.5, 0.67, 0.975, 0.985}));
  for (const auto& [level, pct] : {std::pair{2, 0.0}, {2, -1.0}, {6, 0.5}, {0, 0.5}}) {
    EXPECT_EQ(simplification_level_thresholds(level, pct),
              (std::array<double, 5>{0.0, 0.02, 0.67, 0.975, 0.985}));
  }
  std::vector<std::string> names, values;
  simplification_type_options(1, 4, 1, "2", "1", "1", "X", "0", names, values);
  ASSERT_EQ(names.size(), 8u);
  EXPECT_EQ(names[3], "Minimum level that has to be applied in simplification process");
  EXPECT_EQ(values[3], "4");
  EXPECT_EQ(names[7].substr(0, 16), "Real length meth");
  EXPECT_EQ(values[7], "1");
  simplification_type_options(2, 3, 0, "5", "2", "3", "P7", "1", names, values);
  EXPECT_EQ(values, (std::vector<std::string>{"3", "2", "5", "2", "3", "P7", "1"}));
  DYNAMIC_LIST_OF_GROUP options = general_group({{"stale", "1"}});
  set_active_option(options, names, values);
  ASSERT_EQ(options.count, 1);
  std::string v;
  options.get_text_parameter("Special pipe for implementation verification", "Active options", v);
  EXPECT_EQ(v, "P7");
}

TEST(NetworkCreation, ExportedNetworkImportsAgainWithTheSameCounts) {
  copy_network("Source");
  for (const int32_t type : {0, 3, 5}) {
    const std::string out = "Out" + std::to_string(type);
    ConsoleCapture console;
    create_simplified_network("Source", out, "absent.param", type, 3, "X", "2",
                              {0.35, 0.25, 0.2, 0.15, 0.13, 0.1}, "X", 0, "1", "1", "X", "0", 0.0);
    NETWORK_BERNOULLI original, again;
    std::string a = "Source", b = out;
    import_pipe_network(original, a);
    import_pipe_network(again, b);
    EXPECT_EQ(again.chamber_count, original.chamber_count) << type << console.text();
    EXPECT_EQ(again.plain_chamber_count, original.plain_chamber_count) << type;
    EXPECT_EQ(again.pipe_count, original.pipe_count) << type;
    EXPECT_EQ(again.pipe_count, 5) << type;
  }
  // Types outside 0 to 6 and type 4 write no export directory.
  for (const int32_t type : {7, -1, 4}) {
    ConsoleCapture console;
    create_simplified_network("Source", "None", "X", type, 3, "X", "2",
                              {0.35, 0.25, 0.2, 0.15, 0.13, 0.1}, "X", 0, "1", "1", "X", "0", 0.0);
    EXPECT_FALSE(fs::exists("None")) << type;
  }
}

TEST(NetworkCreation, TypesHandTheImportTheirExportNamesAndNodesFolder) {
  // Types 0 and 2 have the import write the active network under its name in the source
  // folder ("X": nothing); type 4 that and the nodes with their clients, junctions then
  // reservoirs ("_rsv"), and no export directory.
  copy_network("Source");
  struct CASE {
    int32_t type;
    std::string active, nodes;
    std::vector<std::string> written, absent;
  };
  const CASE cases[] = {
      {0, "Act0", "X", {"Source/Act0.shp"}, {}},
      {0, "X", "X", {}, {"Source/X.shp"}},
      {2, "Act2", "X", {"Source/Act2.shp"}, {}},
      {4, "Act4", "Nodes", {"Source/Act4.shp", "Source/Nodes.shp", "Source/Nodes_rsv.shp"},
       {"Out4"}},
      {4, "X", "X", {}, {"Source/X.shp", "Source/X_rsv.shp", "Out4"}},
  };
  for (const CASE& c : cases) {
    ConsoleCapture console;
    create_simplified_network("Source", "Out" + std::to_string(c.type), "X", c.type, 3, c.active,
                              "2", {0.35, 0.25, 0.2, 0.15, 0.13, 0.1}, c.nodes, 0, "1", "1", "X",
                              "0", 0.0);
    for (const std::string& f : c.written) {
      EXPECT_TRUE(fs::exists(f)) << c.type << " " << f << console.text();
      if (fs::exists(f)) {
        // The active network is the fixture's five pipes.
        const std::string info = test::ogrinfo(f);
        if (!info.empty() && f.find("Act") != std::string::npos) {
          EXPECT_NE(info.find("Feature Count: 5\n"), std::string::npos) << f << info;
        }
      }
    }
    for (const std::string& f : c.absent) EXPECT_FALSE(fs::exists(f)) << c.type << " " << f;
    for (const std::string& f : c.written) fs::remove(f);
  }
}

// Networks of hand-made pipe names.
void name_pipes(NETWORK_BERNOULLI& n, const std::vector<std::string>& names) {
  n.allocate_network_elements(0, 0, static_cast<int32_t>(names.size()), 0, 0, 0, 0);
  n.pipe_count = static_cast<int32_t>(names.size());
  for (size_t i = 0; i < names.size(); ++i) n.pipes(static_cast<int32_t>(i) + 1).name = names[i];
}

TEST(NetworkComparison, CommonPipesCountEachPipeOfTheSmallerNetwork) {
  struct CASE {
    std::vector<std::string> first, second;
    int32_t common;
  };
  const CASE cases[] = {{{"A", "B", "C"}, {"A", "B", "C"}, 3},
                        {{"A", "A"}, {"A", "B", "C"}, 2},  // twice in the smaller one
                        {{"A", "B", "C"}, {"A  ", "A"}, 2},  // trailing blanks aside
                        {{"a"}, {"A", "B"}, 0},
                        {{}, {"A"}, 0}};
  for (const CASE& c : cases) {
    NETWORK_BERNOULLI a, b;
    name_pipes(a, c.first);
    name_pipes(b, c.second);
    EXPECT_EQ(count_common_pipes(a, b), c.common);
    EXPECT_EQ(count_common_pipes(b, a), c.common);
  }
}

TEST(NetworkComparison, TableOfTwoCopiesHoldsEqualValues) {
  copy_network("Diameter_Option");          // type 5
  copy_network("DischHigh_Option_Steady");  // type 7
  DYNAMIC_LIST_OF_GROUP p = general_group({{"Nb. of compared networks", "2"},
                                           {"Export file for comparison of networks", "res"},
                                           {"Num. of network2", "7"}});
  fs::create_directory("res");
  {
    ConsoleCapture console;
    compare_networks(p);
  }
  EXPECT_EQ(test::read_file("res/Comparison_Networks_5_2.txt"),
            "           5\n"
            "           5\n"
            "           1           2           5           5           5\n");
  DYNAMIC_LIST_OF_GROUP none = general_group({{"Nb. of compared networks", "0"}});
  ConsoleCapture console;
  EXPECT_THROW(compare_networks(none), ProcessStop);
}

// A count or a network type no comparison can follow stops naming the study file, the key and
// its value.
TEST(NetworkComparison, CountsAndTypesWithoutNetworkStopNamingTheFileAndKey) {
  struct CASE {
    std::string lines, message;
  } const cases[] = {
      {"Nb. of compared networks\t-2\n",
       "\"Nb. of compared networks\" of the group \"General\" no number of networks of 1 or more "
       ": -2"},
      {"Nb. of compared networks\t1\nNum. of network1\t4711\n",
       "\"Num. of network1\" of the group \"General\" no network type with a network folder "
       ": 4711"},
      {"Nb. of compared networks\t2147483647\n",
       "\"Nb. of compared networks\" of the group \"General\" more compared networks than its 1 "
       "entries give : 2147483647"},
      {"Nb. of compared networks\t8\nNum. of network5\t5\nNum. of network6\t5\n",
       "more compared networks than its 3 entries give : 8"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.lines);
    test::write_file("compare.param", "General :\n" + c.lines);
    DYNAMIC_LIST_OF_GROUP p;
    p.init_parameter_groups();
    p.read_parameters_from_file("compare.param");
    ConsoleCapture console;
    EXPECT_THROW(compare_networks(p), ProcessStop);
    EXPECT_NE(console.text().find("compare.param"), std::string::npos) << console.text();
    EXPECT_NE(console.text().find(c.message), std::string::npos) << console.text();
  }
}

// The defaults compare the networks of types 5, 7, 8 and 9: four counts, then the six pairs
// in order; one network gives its count alone.
TEST(NetworkComparison, DefaultsCompareFourNetworksAndOneNetworkGivesItsCountAlone) {
  copy_network("Diameter_Option");
  copy_network("DischHigh_Option_Steady");
  copy_network("DischProp_Option_Steady");
  copy_network("Brindel_Original2");
  fs::create_directory("res");
  {
    DYNAMIC_LIST_OF_GROUP defaults = general_group({{"Export file for comparison of networks",
                                                     "res"}});
    ConsoleCapture console;
    compare_networks(defaults);
  }
  std::string four;
  for (int32_t i = 1; i <= 4; ++i) four += "           5\n";
  for (int32_t i = 1; i <= 3; ++i) {
    for (int32_t j = i + 1; j <= 4; ++j) {
      four += "           " + std::to_string(i) + "           " + std::to_string(j) +
              "           5           5           5\n";
    }
  }
  EXPECT_EQ(test::read_file("res/Comparison_Networks_5_4.txt"), four);
  {
    DYNAMIC_LIST_OF_GROUP one = general_group({{"Nb. of compared networks", "1"},
                                               {"Export file for comparison of networks", "res/"},
                                               {"Num. of network1", "8"}});
    ConsoleCapture console;
    compare_networks(one);
  }
  EXPECT_EQ(test::read_file("res/Comparison_Networks_8_1.txt"), "           5\n");
}

}  // namespace
}  // namespace nolt
