// Head value files pooled from networks built here, and the group, boundary and scatter files
// written from them, read back.
#include "network_studies/classification/head_values.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "network_studies/classification/classification_files.hpp"
#include "network_studies/classification/classification_settings.hpp"
#include "network_studies/classification/pooled_classification.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

// A network of chambers with the given names at (k, 0), no links.
std::unique_ptr<NETWORK_BERNOULLI> chambers(const std::vector<std::string>& names) {
  auto network = std::make_unique<NETWORK_BERNOULLI>();
  network->reset_network_lists();
  network->allocate_network_elements(int32_t(names.size()), 0, 0, 0, 0, 0, 0);
  for (size_t k = 0; k < names.size(); ++k) {
    network->chamber(int32_t(k + 1)).name = names[k];
    network->chamber(int32_t(k + 1)).position.x = double(k + 1);
  }
  return network;
}

void write_head_file(const std::string& folder, int32_t id, const std::string& lines,
                     int32_t configs = 1) {
  fs::create_directories(folder);
  std::ofstream(folder + "/Head_Value_" + std::to_string(id) + "_1_" + std::to_string(configs) +
                "_2.txt")
      << lines;
}

std::vector<double> values(const DYNAMIC_LIST_OF_DOUBLE& l) {
  return std::vector<double>(l.values.begin(), l.values.begin() + l.count);
}
std::vector<int32_t> values(const DYNAMIC_LIST_OF_INTEGER& l) {
  return std::vector<int32_t>(l.values.begin(), l.values.begin() + l.count);
}

std::vector<std::vector<double>> numbers(const std::string& text) {
  std::vector<std::vector<double>> rows;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    rows.emplace_back();
    for (double v; words >> v;) rows.back().push_back(v);
  }
  return rows;
}

struct STUDY {
  CLASSIFICATION_SETTINGS settings;
  std::vector<std::unique_ptr<NETWORK_BERNOULLI>> networks;
  DYNAMIC_LIST_OF_INTEGER identifiers;
  DYNAMIC_LIST_OF_VERTEX_WITH_VALUES special;
  DYNAMIC_LIST_OF_INTEGER selected;
  Array1<std::string> master_names;
  SAMPLE_POOL pool;

  STUDY() {
    settings.suffix = "Net";
    identifiers.init_list_of_integer(10);
    special.init_vertex_with_values_list();
    selected.init_list_of_integer(10);
  }
  void add(int32_t id, const std::vector<std::string>& names) {
    identifiers.add_to_list_of_integer(id);
    networks.push_back(chambers(names));
  }
  void pool_files() {
    pool_head_value_files(settings, networks, identifiers, master_names, special, selected, pool);
  }
};

// The study's keys over their presets, and the folders its networks live in: a compared
// network of identifier 1 or more in its type's folder, one below 1 in the suffix followed by
// |i|; the master in "Special name master network" unless it is "X"; 0 or a negative
// "Master network" is no master, and only "Extract scatter common nodes" 1 collects scatter.
TEST(NetworkClassification, SettingsAndNetworkFolders) {
  struct CASE {
    std::string file;
    int32_t identifier;
    std::string compared, master;  // folders; master "" when there is no master
    bool scatter;
  };
  const CASE cases[] = {
      {"General :\nType of application\t12\n", -1, "X1", "", false},
      {"Graphics :\nSuffix name network\t Net_ \nMaster network\t6\n", -3, "Net_3",
       "DischEucl_Option_Steady", false},
      {"Graphics :\nMaster network\t7\nSpecial name master network\tMain\n"
       "Extract scatter common nodes\t1\n",
       7, "DischHigh_Option_Steady", "Main", true},
      {"Graphics :\nMaster network\t0\nExtract scatter common nodes\t2\n", 0, "X0", "", false},
      {"Graphics :\nMaster network\t-4\n", 9, "Brindel_Original2", "", false},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string file = (test::temp_dir() / "classification.param").string();
    test::write_file(file, c.file);
    DYNAMIC_LIST_OF_GROUP p;
    p.init_parameter_groups();
    p.read_parameters_from_file(file);
    CLASSIFICATION_SETTINGS s;
    read_classification_settings(p, s);
    EXPECT_EQ(s.used_configurations, 1);
    EXPECT_EQ(s.network_count, 0);
    EXPECT_EQ(s.group_count, 5);
    EXPECT_EQ(s.special_structure, 0);
    EXPECT_EQ(s.special_column, "X");
    EXPECT_EQ(s.special_nodes, "X");
    EXPECT_EQ(compared_network_folder(s, c.identifier), c.compared);
    EXPECT_EQ(s.master_mode(), !c.master.empty());
    if (s.master_mode()) {
      EXPECT_EQ(master_network_folder(s), c.master);
    }
    EXPECT_EQ(s.collect_scatter(), c.scatter);
  }
  // A type code without a folder stops, naming it.
  CLASSIFICATION_SETTINGS s;
  ConsoleCapture console;
  EXPECT_THROW(compared_network_folder(s, 4, 2), ProcessStop);
  EXPECT_NE(console.text().find("The network type 4 has no network folder"), std::string::npos)
      << console.text();
  // The stop names the study key that gave the code.
  EXPECT_NE(console.text().find("(key \"ID of network n2\" of group \"Graphics\")"),
            std::string::npos)
      << console.text();
  s.master = 4;
  EXPECT_THROW(master_network_folder(s), ProcessStop);
  EXPECT_NE(console.text().find("(key \"Master network\" of group \"Graphics\")"),
            std::string::npos)
      << console.text();
}

// A network's identifier below 1 names its folder and files by its absolute value, the
// smallest 32-bit identifier included (its absolute value needs 64 bits).
TEST(NetworkClassification, NamesCarryTheAbsoluteIdentifier) {
  CLASSIFICATION_SETTINGS s;
  const int32_t smallest = std::numeric_limits<int32_t>::min();
  DYNAMIC_LIST_OF_INTEGER ids;
  ids.init_list_of_integer(4);
  for (const int32_t id : {-3, smallest, 0}) ids.add_to_list_of_integer(id);
  EXPECT_EQ(compared_network_folder(s, -3), "X3");
  EXPECT_EQ(compared_network_folder(s, smallest), "X2147483648");
  EXPECT_EQ(head_value_file_name("N", smallest, 1), "N/Head_Value_2147483648_1_1_2.txt");
  EXPECT_EQ(head_value_file_name("N", -2147483647, 1), "N/Head_Value_2147483647_1_1_2.txt");
  EXPECT_EQ(group_file_name(s, "N", ids), "N/Graphs_Groups_3_2147483648_0.txt");
  EXPECT_EQ(boundary_file_name(s, ids), "Comm_Bound_3_2147483648_0.txt");
}

TEST(HeadValuePool, EveryChamberGivesOneSampleWithoutMaster) {
  STUDY study;
  study.settings.used_configurations = 20;
  study.add(-3, {"A", "B", "C"});
  study.add(-2, {"A", "D"});
  write_head_file("Net3", 3, " A 10.5 0.5\n B 11.0 0.25\n C 12 1\n extra 1 1\n", 20);
  write_head_file("Net2", 2, "'A',20.0,2.0\r\n\n D 21.0 3.0\n", 20);
  study.pool_files();
  EXPECT_EQ(study.pool.total, 5);
  EXPECT_EQ(values(study.pool.network_sample_counts), (std::vector<int32_t>{3, 2}));
  EXPECT_EQ(values(study.pool.values.members(1)), (std::vector<double>{10.5, 11, 12, 20, 21}));
  EXPECT_EQ(values(study.pool.values.members(2)), (std::vector<double>{0.5, 0.25, 1, 2, 3}));
  EXPECT_EQ(values(study.pool.networks), (std::vector<int32_t>{1, 1, 1, 2, 2}));
  EXPECT_EQ(values(study.pool.samples), (std::vector<int32_t>{1, 2, 3, 1, 2}));
  EXPECT_EQ(head_value_file_name("Net3", -3, 1), "Net3/Head_Value_3_1_1_2.txt");
}

// In master mode a value is the difference to the master's chamber of the same name (master
// line m belongs to the master's m-th chamber); a chamber the master does not have gives no
// sample and 0 in the scatter values.
TEST(HeadValuePool, MasterModeGivesDifferencesToTheNamesake) {
  STUDY study;
  study.settings.master = 4;
  study.settings.special_master_name = "Main";
  study.settings.scatter = 1;
  study.master_names = network_chamber_names(*chambers({"A", "B", "C"}));
  // An editor's byte-order mark before the first number is no part of it.
  write_head_file("Main", 4, "\xEF\xBB\xBF" "1.0 0.1\n2.0 0.2\n3.0 0.3\n");
  study.add(-1, {"C", "Z", "A"});
  study.add(-5, {"A", "B", "C"});
  write_head_file("Net1", 1, "C 13.0 1.3\nZ 99 9\nA 11.0 1.1\n");
  write_head_file("Net5", 5, "A 1.0 0.1\nB 2.0 0.2\nC 3.0 0.3\n");
  study.pool_files();
  EXPECT_EQ(values(study.pool.network_sample_counts), (std::vector<int32_t>{2, 3}));
  EXPECT_EQ(values(study.pool.values.members(1)), (std::vector<double>{10, 10, 0, 0, 0}));
  EXPECT_EQ(values(study.pool.scatter_heads.members(1)), (std::vector<double>{10, 0, 10}));
  EXPECT_EQ(values(study.pool.scatter_deviations.members(2)), (std::vector<double>{0, 0, 0}));

  // "Special structure files" reads the master's lines with the name in front.
  write_head_file("Main", 4, "A 1.0 0.1\nB 2.0 0.2\nC 3.0 0.3\n");
  study.settings.special_structure = 1;
  study.pool_files();
  EXPECT_EQ(values(study.pool.values.members(2)).front(), 1.3 - 0.3);
}

// A file with fewer lines than its network has chambers gives samples for its lines only; an
// empty file gives none.
TEST(HeadValuePool, ShortFilesGiveSamplesForTheirLinesOnly) {
  STUDY study;
  study.settings.scatter = 1;
  study.add(-7, {"A", "B", "C"});
  study.add(-6, {"A", "B"});
  write_head_file("Net7", 7, "A 1 0.5\nB 2 0.25\n");
  write_head_file("Net6", 6, "");
  study.pool_files();
  EXPECT_EQ(study.pool.total, 2);
  EXPECT_EQ(values(study.pool.network_sample_counts), (std::vector<int32_t>{2, 0}));
  EXPECT_EQ(values(study.pool.values.members(1)), (std::vector<double>{1, 2}));
  EXPECT_EQ(values(study.pool.samples), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(values(study.pool.scatter_heads.members(1)), (std::vector<double>{1, 2}));
  EXPECT_EQ(study.pool.scatter_heads.members(2).count, 0);
}

// With selected special points only the chambers nearer than 1e-6 to one of them give a
// sample: A lies exactly 1e-6 from its point, B 5e-7 from its own, C far from both.
TEST(HeadValuePool, SelectedPointsAcceptOnlyTheChambersNearerThanTheTolerance) {
  STUDY study;
  study.add(-7, {"A", "B", "C"});
  study.networks[0]->chamber(1).position.x = 0.0;
  VERTEX at_a, at_b;
  at_a.x = 1e-6;  // |1e-6 - 0| is exactly 1e-6
  at_b.x = 2.0 + 5e-7;
  VERTEX_WITH_VALUES va, vb;
  va.vertex = &at_a;
  vb.vertex = &at_b;
  study.special.add_vertex_with_values_to_list(&va);
  study.special.add_vertex_with_values_to_list(&vb);
  study.selected.add_to_list_of_integer(1);
  study.selected.add_to_list_of_integer(2);
  write_head_file("Net7", 7, "A 1 0.5\nB 2 0.25\nC 3 0.125\n");
  study.pool_files();
  EXPECT_EQ(values(study.pool.network_sample_counts), (std::vector<int32_t>{1}));
  EXPECT_EQ(values(study.pool.values.members(1)), (std::vector<double>{2}));
  EXPECT_EQ(values(study.pool.values.members(2)), (std::vector<double>{0.25}));
  EXPECT_EQ(values(study.pool.samples), (std::vector<int32_t>{1}));
}

TEST(HeadValuePool, MalformedFilesStopNamingTheFile) {
  struct CASE {
    std::string lines, expected;
  };
  const CASE cases[] = {{"A 1 1\nB two 2\nC 3 3\n", "line 2 of the head value file"},
                        {"A 1 1\nB nan 2\nC 3 3\n", "line 2 of the head value file"},
                        {"A 1 1\nB 2 inf\nC 3 3\n", "the head and the standard deviation 2 and inf"},
                        {"A 1 1\nB 2 2\nC 3 -0.5\n", "line 3 of the head value file"}};
  for (const CASE& c : cases) {
    STUDY study;
    study.add(-7, {"A", "B", "C"});
    write_head_file("Net7", 7, c.lines);
    try {
      study.pool_files();
      ADD_FAILURE() << c.lines;
    } catch (const ProcessStop& e) {
      EXPECT_NE(e.message().find("Net7/Head_Value_7_1_1_2.txt"), std::string::npos) << e.message();
      EXPECT_NE(e.message().find(c.expected), std::string::npos) << e.message();
    }
  }
  STUDY missing;
  missing.add(-8, {"A"});
  EXPECT_THROW(missing.pool_files(), ProcessStop);
}

// Three networks: the group file of each (in every folder, named by all identifiers), the
// boundary file and the scatter files of networks 2 and 3 against network 1.
TEST(ClassificationFiles, GroupBoundaryAndScatterFilesReadBack) {
  STUDY study;
  study.settings.scatter = 1;
  study.settings.group_count = 2;
  study.add(-3, {"A", "B", "C"});
  study.add(-2, {"B", "X", "A"});
  study.add(-4, {"C"});
  write_head_file("Net3", 3, "A 1 0.6\nB 2 0.5\nC 3 0.4\n");
  write_head_file("Net2", 2, "B 4 0.3\nX 5 0.2\nA 6 0.1\n");
  write_head_file("Net4", 4, "C 7 0.7\n");
  study.pool_files();
  export_scatter_common_nodes(study.settings, study.identifiers, study.networks,
                              study.pool.scatter_heads, study.pool.scatter_deviations,
                              study.special, study.selected);
  POOLED_CLASSIFICATION c;
  classify_pooled_samples(study.pool, study.settings.group_count, c);  // P 7: bounds 3, 7
  write_group_files(study.settings, study.networks, study.identifiers, study.master_names,
                    study.special, study.selected, c);
  write_boundary_file(study.settings, study.identifiers, c);

  // Heads 1..7 by sample: groups 1 1 2 2 2 2 3 (a group opens where a position reaches its
  // bound; the largest sample is alone in group K + 1); deviations 0.1..0.7 in the reverse
  // order of the first six, then 0.7.
  EXPECT_EQ(numbers(test::read_file("Net3/Graphs_Groups_3_2_4.txt")),
            (std::vector<std::vector<double>>{{1, 2}, {1, 2}, {2, 2}}));
  EXPECT_EQ(numbers(test::read_file("Net2/Graphs_Groups_3_2_4.txt")),
            (std::vector<std::vector<double>>{{2, 2}, {2, 1}, {2, 1}}));
  EXPECT_EQ(numbers(test::read_file("Net4/Graphs_Groups_3_2_4.txt")),
            (std::vector<std::vector<double>>{{3, 3}}));
  EXPECT_EQ(numbers(test::read_file("Comm_Bound_3_2_4.txt")),
            (std::vector<std::vector<double>>{{1, 0.1}, {3, 0.3}, {7, 0.7}}));
  EXPECT_EQ(numbers(test::read_file("Net3/ScatterH_-3_-2.txt")),
            (std::vector<std::vector<double>>{{2, 4}, {1, 6}}));
  EXPECT_EQ(numbers(test::read_file("Net3/ScatterSTD_-3_-2.txt")),
            (std::vector<std::vector<double>>{{0.5, 0.3}, {0.6, 0.1}}));
  EXPECT_EQ(numbers(test::read_file("Net3/ScatterH_-3_-4.txt")),
            (std::vector<std::vector<double>>{{3, 7}}));
  std::vector<std::string> scatter;
  for (const auto& e : fs::directory_iterator("Net3")) {
    if (e.path().filename().string().rfind("Scatter", 0) == 0) scatter.push_back(e.path());
  }
  EXPECT_EQ(scatter.size(), 4u);

  // In master mode the stem and the boundary file's folder change.
  study.settings.master = 6;
  study.settings.special_master_name = "Main";
  EXPECT_EQ(group_file_name(study.settings, "Net3", study.identifiers),
            "Net3/Graphs_GroupsMain_6_3_2_4.txt");
  EXPECT_EQ(boundary_file_name(study.settings, study.identifiers), "Main/Comm_Bound_6_3_2_4.txt");
}

}  // namespace
}  // namespace nolt
