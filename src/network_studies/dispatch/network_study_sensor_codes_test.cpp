// Study codes 2 (attribute transfer), 3 (sensor placement) and 12 (classification of network
// variants) started by the dispatcher on the two-reservoir fixture network (chambers R2, R1,
// J2, J1, J3 in this order, the reservoirs first).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "network_studies/dispatch/network_study.hpp"
#include "network_studies/robustness/robustness_fixture.hpp"
#include "network_studies/sensors/daily_spill_test_support.hpp"
#include "vectors/shapefiles/shapefile_test_support.hpp"
#include "vectors/shapefiles/vector_shapefiles.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;
const std::string six = "DischEucl_Option_Steady";    // network type 6
const std::string seven = "DischHigh_Option_Steady";  // network type 7

void copy_fixture(const std::string& folder) {
  fs::copy(std::string(NOLT_NETWORK_FIXTURE) + "two_reservoirs", folder,
           fs::copy_options::recursive);
}

void run_study(const std::string& text) {
  std::ofstream("study.param") << text;
  ConsoleCapture console;
  run_network_study("study.param");
}

size_t lines_of(const std::string& text) {
  size_t n = 0;
  for (const char c : text) n += c == '\n' ? 1 : 0;
  return n;
}

size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

std::string find_file(const std::string& name) {
  for (const auto& e : fs::recursive_directory_iterator(".")) {
    if (e.path().filename() == name) return e.path().string();
  }
  return {};
}

TEST(StudyDispatch, Code2) {
  copy_fixture(six);
  {
    std::vector<std::unique_ptr<VERTEX_WITH_VALUES>> owned;
    DYNAMIC_LIST_OF_VERTEX_WITH_VALUES list;
    list.init_vertex_with_values_list();
    // On J3 (200, 100, 5) and far from every network point.
    for (const auto& [x, client] : {std::pair{200.0, "K1"}, std::pair{5000.0, "K2"}}) {
      auto* vertex = new VERTEX();
      vertex->set_vertex(x, 100.0, 5.0);
      auto point = std::make_unique<VERTEX_WITH_VALUES>();
      point->init_vertex_with_values(vertex, true, true);
      point->values(1).add_parameter(client, "CLIENT", std::nullopt, true, 'C');
      list.add_vertex_with_values_to_list(point.get());
      owned.push_back(std::move(point));
    }
    export_vertices_with_values_to_shapefile_z(list, "clients");
  }
  run_study(
      "General :\nType of application\t2\nType of network\t6\nAttribute file\tclients\n"
      "Exit file\tX\nSpecial parameter\tCLIENT\n");
  EXPECT_EQ(test::read_file(six + "Attr_Correspondance.txt"), " J3\n -1\n");
  EXPECT_EQ(test::read_file(six + "Node_Correspondance.txt"), " J3,K1\n");
}

// The type-six study folder with J1 and J3 corresponding to two clients, and a spill file of
// `configurations` configurations per chamber: chamber c at hour h of configuration k holds
// 50 + A(c) k sin(2 pi h / 24 + phase(c)).
void prepare_daily_sine_study(int32_t configurations) {
  test::prepare_type_six_study_folder();
  std::ofstream(six + "Node_Correspondance.txt") << " J1,Client A\n J3,Client B\n";
  const double pi = std::numbers::pi;
  const double phases[] = {0.0, pi / 2, 0.1, pi / 4, 3 * pi / 4};
  const double amplitudes[] = {1.0, 1.0, 1.0, 3.0, 2.0};
  for (int32_t c = 1; c <= 5; ++c) {
    test::write_daily_spill(six + "Memory_Directory/swap_" + std::to_string(c) + ".bin",
                            configurations, [&](int32_t k, int32_t h) {
                              return 50.0 + amplitudes[c - 1] * k *
                                                std::sin(2 * pi * h / 24 + phases[c - 1]);
                            });
  }
}

// Daily sines: the correlation of two chambers is |cos| of their phase difference. Chamber 3
// (J2) follows reservoir 1 (R2) at 0.1, J1 and J3 are 0.707 from both reservoirs and
// orthogonal to each other: they become sensors 3 and 4, J1 first (larger amplitude).
TEST(StudyDispatch, Code3) {
  prepare_daily_sine_study(3);
  run_study(
      "General :\nType of application\t3\nNumber of MC configs\t3\n"
      "Number of used MC configs\t2\nMaximum number of sensors to install\t7\n"
      "Covariance threshold to identify connected chambers\t0.9\n"
      "Export Client Option\t1\n");
  const std::string list = test::read_file(six + "List_Sensors_7.txt");
  std::istringstream in(list);
  std::vector<std::string> names, clients;
  std::vector<double> values;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string name, client;
    double value = 0.0;
    words >> name >> value;
    std::getline(words, client);
    names.push_back(name);
    values.push_back(value);
    clients.push_back(client);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"J1", "J3"})) << list;
  EXPECT_EQ(clients, (std::vector<std::string>{" Client A", " Client B"})) << list;
  ASSERT_EQ(values.size(), 2u);
  // S = mean over k = 1, 2 of k A / sqrt 2.
  EXPECT_TRUE(test::close(values[0], 1.5 * 3.0 / std::sqrt(2.0), 0.0, 1e-12));
  EXPECT_TRUE(test::close(values[1], 1.5 * 2.0 / std::sqrt(2.0), 0.0, 1e-12));
  EXPECT_EQ(lines_of(test::read_file(six + "Perc_Clients.txt")), 6u);

  const std::string sensors = find_file(six + "List_SensorsID_7.shp");
  const std::string classes = find_file(six + "Perc_Clients_New.shp");
  ASSERT_FALSE(sensors.empty());
  ASSERT_FALSE(classes.empty());
  ASSERT_FALSE(find_file(six + "Reservoirs.shp").empty());
  const std::string out = test::ogrinfo(sensors);
  if (out.empty()) GTEST_SKIP() << "ogrinfo not available";
  for (const char* column : {"Canc_Stag: ", "Name: ", "Sensor: ", "CLIENTID: "}) {
    EXPECT_NE(out.find(column), std::string::npos) << column << out;
  }
  EXPECT_EQ(count_of(out, "OGRFeature("), 3u) << out;  // the junctions
  EXPECT_NE(out.find("Sensor (String) = 4"), std::string::npos) << out;  // numbered from 3 on
  EXPECT_NE(out.find("CLIENTID (String) = Client B"), std::string::npos) << out;
  const std::string client_out = test::ogrinfo(classes);
  EXPECT_NE(client_out.find("Perc_Cl: "), std::string::npos) << client_out;
  EXPECT_EQ(count_of(client_out, "OGRFeature("), 3u) << client_out;

  // Only option 1 exports the client classes; K is part of the names.
  fs::remove(six + "Perc_Clients.txt");
  run_study(
      "General :\nType of application\t3\nNumber of MC configs\t3\n"
      "Number of used MC configs\t2\nMaximum number of sensors to install\t1\n"
      "Covariance threshold to identify connected chambers\t0.9\n"
      "Export Client Option\t2\n");
  EXPECT_FALSE(fs::exists(six + "Perc_Clients.txt"));
  EXPECT_EQ(lines_of(test::read_file(six + "List_Sensors_1.txt")), 1u);
}

// The parameters the study takes when the file leaves them out (network type 6, one
// configuration of one, 10 sensors), and a count of configurations below the count used, which
// is raised to it: the spill files hold 8 configurations and the means run over all 8. The
// spread of chamber c in configuration k is k A(c) / sqrt 2, so the mean over U configurations
// is (U + 1) / 2 A(c) / sqrt 2; J1 (A = 3) and J3 (A = 2) are the sensors in either case.
TEST(StudyDispatch, Code3DefaultsAndARaisedConfigurationCount) {
  prepare_daily_sine_study(8);
  struct Case {
    const char* what;
    std::string keys;
    const char* list_file;
    double used;
  } cases[] = {
      {"threshold alone", "", "List_Sensors_10.txt", 1},
      {"5 configurations, 8 used",
       "Number of MC configs\t5\nNumber of used MC configs\t8\n"
       "Maximum number of sensors to install\t7\n",
       "List_Sensors_7.txt", 8},
  };
  for (const Case& c : cases) {
    run_study("General :\nType of application\t3\n" + c.keys +
              "Covariance threshold to identify connected chambers\t0.9\n");
    const std::string list = test::read_file(six + c.list_file);
    std::istringstream in(list);
    std::vector<std::string> names;
    std::vector<double> values;
    for (std::string line; std::getline(in, line);) {
      std::istringstream words(line);
      std::string name;
      double value = 0.0;
      words >> name >> value;
      names.push_back(name);
      values.push_back(value);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"J1", "J3"})) << c.what << list;
    ASSERT_EQ(values.size(), 2u) << c.what;
    const double mean_k = (c.used + 1) / 2;
    EXPECT_TRUE(test::close(values[0], mean_k * 3.0 / std::sqrt(2.0), 0.0, 1e-12)) << c.what;
    EXPECT_TRUE(test::close(values[1], mean_k * 2.0 / std::sqrt(2.0), 0.0, 1e-12)) << c.what;
  }
  EXPECT_FALSE(fs::exists(six + "Perc_Clients.txt"));  // no client export without option 1
}

// Two variants of the network, types 6 and 7, each with its head value file of five lines.
void write_two_variants() {
  copy_fixture(six);
  copy_fixture(seven);
  std::ofstream(six + "/Head_Value_6_1_4_2.txt") << "R2 10 1\nR1 20 2\nJ2 30 3\nJ1 40 4\nJ3 50 5\n";
  std::ofstream(seven + "/Head_Value_7_1_4_2.txt")
      << "R2 11 0.5\nR1 21 1.5\nJ2 31 2.5\nJ1 41 3.5\nJ3 51 4.5\n";
}

TEST(StudyDispatch, Code12) {
  write_two_variants();
  run_study(
      "General :\nType of application\t12\nNumber of used MC configs\t4\n"
      "Graphics :\nNumber of used networks\t2\nNumber of classification groups\t2\n"
      "ID of network n1\t6\nID of network n2\t7\nExtract scatter common nodes\t1\n"
      "Export boundary directory\tignored\n");
  // Ten heads 10, 11, ..., 51: bounds 5 and 10, sorted positions 1-4 in group 1, 5-9 in group
  // 2 and the largest alone in group 3; deviations 0.5 .. 5 alike.
  EXPECT_EQ(test::read_file(six + "/Graphs_Groups_6_7.txt"),
            "           1           1\n           1           1\n           2           2\n"
            "           2           2\n           2           3\n");
  EXPECT_EQ(test::read_file(seven + "/Graphs_Groups_6_7.txt"),
            "           1           1\n           1           1\n           2           2\n"
            "           2           2\n           3           2\n");
  EXPECT_EQ(test::read_file("Comm_Bound_6_7.txt"), " 10 0.5\n 30 2.5\n 51 5\n");
  EXPECT_EQ(lines_of(test::read_file(six + "/ScatterH_6_7.txt")), 5u);
  EXPECT_EQ(test::read_file(six + "/ScatterSTD_6_7.txt"),
            " 1 0.5\n 2 1.5\n 3 2.5\n 4 3.5\n 5 4.5\n");

  // Only "Type of application": nothing is imported or written.
  fs::remove("Comm_Bound_6_7.txt");
  run_study("General :\nType of application\t12\n");
  for (const auto& e : fs::directory_iterator(".")) {
    EXPECT_EQ(e.path().filename().string().rfind("Comm_Bound", 0), std::string::npos);
  }
}

// A group count below 1 stops before any file is read or written, naming the key, its value
// and the study file.
TEST(StudyDispatch, Code12GroupCountBelowOneStopsNamingKeyAndFile) {
  write_two_variants();
  for (const std::string count : {"0", "-3"}) {
    SCOPED_TRACE(count);
    try {
      run_study(
          "General :\nType of application\t12\nNumber of used MC configs\t4\n"
          "Graphics :\nNumber of used networks\t2\nNumber of classification groups\t" +
          count + "\nID of network n1\t6\nID of network n2\t7\n");
      ADD_FAILURE() << "no stop";
    } catch (const ProcessStop& e) {
      EXPECT_EQ(e.message(), "The classification needs at least one group, not " + count +
                                 " (key \"Number of classification groups\" of group "
                                 "\"Graphics\", study file study.param)");
    }
    EXPECT_FALSE(fs::exists("Comm_Bound_6_7.txt"));
    EXPECT_FALSE(fs::exists(six + "/Graphs_Groups_6_7.txt"));
  }
}

// Special points select the chambers that take part: points on R2 and J1 flagged "1", one on
// J3 flagged "0". With both keys given only R2 and J1 of either variant are pooled; a file
// whose points are all "0", or either key left at "X", leaves every chamber in.
TEST(StudyDispatch, Code12SpecialPointsSelectTheChambers) {
  write_two_variants();
  const auto write_points = [](const std::string& base, const std::vector<const char*>& flags) {
    std::vector<std::unique_ptr<VERTEX_WITH_VALUES>> owned;
    DYNAMIC_LIST_OF_VERTEX_WITH_VALUES list;
    list.init_vertex_with_values_list();
    const VERTEX at[] = {{400.0, 0.0, 0.0}, {100.0, 0.0, 5.0}, {200.0, 100.0, 5.0}};
    for (size_t k = 0; k < flags.size(); ++k) {
      auto* vertex = new VERTEX(at[k]);
      auto point = std::make_unique<VERTEX_WITH_VALUES>();
      point->init_vertex_with_values(vertex, true, true);
      point->values(1).add_parameter("P" + std::to_string(k + 1), "NAME", std::nullopt, true, 'C');
      point->values(1).add_parameter(flags[k], "Flag", std::nullopt, true, 'C');
      list.add_vertex_with_values_to_list(point.get());
      owned.push_back(std::move(point));
    }
    export_vertices_with_values_to_shapefile_z(list, base);
  };
  write_points("flagged", {"1", "1", "0"});
  write_points("none_flagged", {"0", "0", "0"});
  const std::string every = " 10 0.5\n 30 2.5\n 51 5\n";
  struct CASE {
    std::string column, nodes, boundaries;
  };
  const CASE cases[] = {
      {"Flag", "flagged", " 10 0.5\n 11 1\n 41 4\n"},
      {"Flag", "none_flagged", every},
      {"Flag", "X", every},
      {"X", "flagged", every},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.column + " " + c.nodes);
    fs::remove("Comm_Bound_6_7.txt");
    run_study(
        "General :\nType of application\t12\nNumber of used MC configs\t4\n"
        "Graphics :\nNumber of used networks\t2\nNumber of classification groups\t2\n"
        "ID of network n1\t6\nID of network n2\t7\nSpecial attribute column\t" +
        c.column + "\nSpecial nodes of network\t" + c.nodes + "\n");
    EXPECT_EQ(test::read_file("Comm_Bound_6_7.txt"), c.boundaries);
  }
}

}  // namespace
}  // namespace nolt
