#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <map>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "network/export/network_export.hpp"
#include "network/connections/connections.hpp"
#include "network/export/network_setup.hpp"
#include "network/import/network_fixture.hpp"
#include "network/import/pipe_network_import.hpp"
#include "network/input/chamber_states.hpp"
#include "network/input/demand_patterns.hpp"
#include "network/input/element_attributes.hpp"
#include "network/input/patterns.hpp"
#include "network/preparation/chamber_exchanges.hpp"
#include "network/run/network_run.hpp"
#include "network/run/run_fixtures.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

// A copy of a fixture directory in the test's folder (the import writes beside its files).
std::string copy_fixture(const std::string& name) { return test::copy_network_fixture(name); }

double total_reservoir_volume(const NETWORK_BERNOULLI& n, int32_t step) {
  double v = 0.0;
  for (int32_t k = 1; k <= n.plain_chamber_count; ++k) v += n.chamber_slots(k)->volume(step);
  return v;
}

// Two reservoirs (R1 bottom 20 m, R2 bottom 0 m) joined through three junctions by five
// pipes; its attribute folder "Network_Vectors" also holds the network's own files.
TEST(NetworkImport, TwoReservoirDirectoryImportsWithItsElementsAndAttributes) {
  std::string dir = copy_fixture("two_reservoirs");
  NETWORK_BERNOULLI net;
  {
    ConsoleCapture capture;
    import_pipe_network(net, dir);
    EXPECT_NE(capture.text().find("Network import operation completed successfully"),
              std::string::npos)
        << capture.text();
    // The network's own files of the attribute folder are not read as attributes.
    EXPECT_EQ(capture.text().find("not well chosen"), std::string::npos) << capture.text();
  }
  EXPECT_EQ(net.model_code, 402);
  ASSERT_EQ(net.chamber_count, 5);
  EXPECT_EQ(net.plain_chamber_count, 2);
  ASSERT_EQ(net.pipe_count, 5);
  EXPECT_EQ(net.pump_count + net.valve_count + net.weir_count, 0);
  // Chambers: reservoirs first, then the junctions; elevations from the node files.
  std::map<std::string, double> bottoms;
  for (int32_t k = 1; k <= net.chamber_count; ++k) {
    bottoms[std::string(trim_trailing_blanks(net.chamber(k).name))] = net.chamber(k).position.z;
  }
  const std::map<std::string, double> expected_bottoms{
      {"R1", 20.0}, {"R2", 0.0}, {"J1", 5.0}, {"J2", 5.0}, {"J3", 5.0}};
  EXPECT_EQ(bottoms, expected_bottoms);
  for (int32_t k = 1; k <= 2; ++k) EXPECT_EQ(net.chamber(k).name[0], 'R');

  // Pipes: end chambers, plan length of the polyline, attributes.
  struct ROW {
    std::string from, to;
    double length, diameter, roughness;
    std::string material;
  };
  const std::map<std::string, ROW> table{
      {"A", {"R1", "J1", 100.0, 0.05, 1e-4, "PE"}},
      {"B", {"J1", "J2", 200.0, 0.04, 2e-4, "PE"}},
      {"C", {"J1", "J3", 100.0 * std::sqrt(2.0), 0.03, 3e-4, "FONTE"}},
      {"D", {"J3", "J2", 100.0 * std::sqrt(2.0), 0.03, 4e-4, "FONTE"}},
      {"E", {"J2", "R2", 100.0, 0.05, 5e-4, "PVC"}}};
  double length_sum = 0.0, expected_sum = 0.0;
  for (int32_t i = 1; i <= net.pipe_count; ++i) {
    const PIPE& p = net.pipes(i);
    const std::string name(trim_trailing_blanks(p.name));
    ASSERT_EQ(table.count(name), 1u) << name;
    const ROW& r = table.at(name);
    ASSERT_NE(p.upstream_chamber, nullptr);
    ASSERT_NE(p.downstream_chamber, nullptr);
    EXPECT_EQ(p.upstream_chamber->name, r.from) << name;
    EXPECT_EQ(p.downstream_chamber->name, r.to) << name;
    EXPECT_TRUE(test::close(p.diameter, r.diameter, 0.0, 1e-12)) << name;
    EXPECT_TRUE(test::close(p.roughness, r.roughness, 0.0, 1e-12)) << name;
    EXPECT_EQ(p.material, r.material) << name;
    EXPECT_TRUE(test::close(p.area, M_PI * r.diameter * r.diameter / 4.0, 0.0, 1e-12)) << name;
    length_sum += p.length;
    expected_sum += r.length;
  }
  EXPECT_TRUE(test::close(length_sum, expected_sum, 0.0, 1e-9));
  // First values of pipe A from "PIPE_FIRST_DIS.pidb" (one saved step).
  for (int32_t i = 1; i <= net.pipe_count; ++i) {
    if (trim_trailing_blanks(net.pipes(i).name) != "A") continue;
    ASSERT_GE(net.pipes(i).first_values.size(), 1);
    EXPECT_EQ(net.pipes(i).first_values(1), 0.02);
  }
}

TEST(NetworkImport, OnlyAttributeOptionOneReadsTheAttributes) {
  // The options file of each case: a missing file keeps the presets (attributes read, no
  // message); 2 reads none, so the pipes keep the diameter the initialisation gives them.
  struct CASE {
    const char* what;
    const char* options;  // nullptr: no file of that name
    double diameter_of_a;
  };
  const CASE cases[] = {{"missing options file", nullptr, 0.05},
                        {"attributes 1", "1", 0.05},
                        {"attributes 2", "2", 0.001}};
  for (const CASE& c : cases) {
    std::string dir = copy_fixture("two_reservoirs");
    const std::string options = dir + "import_options.param";
    std::filesystem::remove(options);
    if (c.options) {
      test::write_file(options, std::string("Active options:\n"
                                            "Import attributes of the elements in the network\t") +
                                    c.options + "\n");
    }
    NETWORK_BERNOULLI net;
    ConsoleCapture console;
    import_pipe_network(net, dir, options);
    EXPECT_EQ(console.text().find("Missing"), std::string::npos) << c.what << console.text();
    ASSERT_EQ(net.pipe_count, 5) << c.what;
    for (int32_t i = 1; i <= net.pipe_count; ++i) {
      if (trim_trailing_blanks(net.pipes(i).name) != "A") continue;
      EXPECT_TRUE(test::close(net.pipes(i).diameter, c.diameter_of_a, 0.0, 1e-12)) << c.what;
    }
  }
}

// The two-reservoir directory imported quietly, the run operations installed.
void import_two_reservoirs_for_a_run(NETWORK_BERNOULLI& net) {
  install_network_run_operations();
  std::string dir = copy_fixture("two_reservoirs");
  ConsoleCapture capture;
  import_pipe_network(net, dir);
}

// The imported network runs through the Newton time loop: 24 hourly steps, water flowing from
// R1 to R2, the total volume of the reservoirs kept at every step (no demand, no storage at
// the junctions).
TEST(NetworkImport, ImportedNetworkRunsAndKeepsItsReservoirVolume) {
  NETWORK_BERNOULLI net;
  import_two_reservoirs_for_a_run(net);
  ASSERT_EQ(net.chamber_count, 5);
  const double start = total_reservoir_volume(net, 1);
  const int32_t r1 = net.chamber(1).name == "R1" ? 1 : 2;
  const double r1_start = net.chamber(r1).volume(1);
  {
    ConsoleCapture capture;
    run_network_simulation(net);
  }
  for (int32_t s = 1; s <= net.used_step_count; ++s) {
    EXPECT_TRUE(test::close(total_reservoir_volume(net, s), start, 0.0, 1e-6)) << s;
  }
  const double r1_end = net.chamber(r1).volume(net.used_step_count);
  EXPECT_LT(r1_end, r1_start);
  EXPECT_GT(r1_end, 0.0);
}

// Constant demands at the three junctions, linked as the network's one main demand pattern
// (1.0 at every step) whose exchange value at each junction is its demand, a negative value
// (the import and the exchange set-up give the position its sign, share and demand factor):
// the reservoirs lose the sum of the demands times the time step at every step.
TEST(NetworkImport, ImportedNetworkWithJunctionDemandsLosesTheirVolume) {
  NETWORK_BERNOULLI net;
  import_two_reservoirs_for_a_run(net);
  ASSERT_EQ(net.chamber_count, 5);
  const int32_t steps = net.used_step_count;
  TABULAR_VALUES pattern;
  pattern.init_tabular_values();
  pattern.allocate_tabular_values(steps, 2);
  pattern.row_count = steps;
  for (int32_t p = 1; p <= steps; ++p) pattern.values(p, 1) = p, pattern.values(p, 2) = 1.0;
  pattern.user_code = 2;
  pattern.name = "Demand";
  test::give_network_one_exchange(net, pattern);
  Array1<std::string> ids(1);
  assign_demand_patterns_to_chambers(net, ids, 0, Array2<std::string>());
  const std::map<std::string, double> demands{{"J1", 2e-3}, {"J2", 1e-3}, {"J3", 5e-4}};
  double total = 0.0;
  for (int32_t k = 1; k <= net.chamber_count; ++k) {
    CHAMBER& c = net.chamber(k);
    ASSERT_EQ(c.exchange_name_count, 1) << c.name;
    ASSERT_EQ(c.exchange_factor.size(), 1) << c.name;
    EXPECT_EQ(c.exchange_factor(1), 0.0) << c.name;
    const auto d = demands.find(c.name);
    if (d == demands.end()) {
      // The reservoirs keep the pattern at the value 0; their level is their own.
      continue;
    }
    c.exchange_factor(1) = -d->second;
    total += d->second;
  }
  const double start = total_reservoir_volume(net, 1);
  {
    ConsoleCapture capture;
    run_network_simulation(net);
  }
  const double dt = net.time_step;
  double before = start;
  for (int32_t s = 1; s <= steps; ++s) {
    const double now = total_reservoir_volume(net, s);
    EXPECT_TRUE(test::close(before - now, total * dt, 0.0, 1e-6)) << s << " " << before - now;
    before = now;
  }
}

// Demands from the network folder "two_reservoirs_demands": its "Patterns" groups (one row per
// step, value 1) become the network's exchanges, which the junctions attach by name through
// the exchange set-up, with room for the 14 exchanges the options impose on each junction;
// each exchange's value at a junction is its demand, a negative value.
TEST(NetworkImport, PatternsOfTheFolderAreTheExchangesTheJunctionsAttach) {
  install_network_run_operations();
  std::string dir = copy_fixture("two_reservoirs_demands");
  DYNAMIC_LIST_OF_GROUP options;
  options.init_parameter_groups();
  set_active_option(options, "Number of imposed exchanges for each junction", 14);
  NETWORK_BERNOULLI net;
  {
    ConsoleCapture capture;
    import_pipe_network(net, dir, std::nullopt, &options);
  }
  ASSERT_EQ(net.chamber_count, 5);
  const auto exchange = [&](const std::string& name) -> TABULAR_VALUES& {
    for (TABULAR_VALUES* t : net.exchange_series) {
      if (t != nullptr && trim_trailing_blanks(t->name) == name) return *t;
    }
    ADD_FAILURE() << "no exchange " << name;
    return *net.exchange_series(1);
  };
  const std::multimap<std::string, std::pair<std::string, double>> demands{
      {"J1", {"Brin_Reserv", 2e-3}},
      {"J2", {"Residential buildings_1", 1e-3}},
      {"J3", {"Orl_Reserv", 3e-4}},
      {"J3", {"Residential buildings_1", 2e-4}}};
  double total = 0.0;
  ConsoleCapture attach;
  for (int32_t k = net.plain_chamber_count + 1; k <= net.chamber_count; ++k) {
    CHAMBER& c = net.chamber(k);
    EXPECT_GE(c.link_capacity - c.link_count, 14) << c.name;
    const auto [first, last] = demands.equal_range(c.name);
    for (auto d = first; d != last; ++d) {
      connect_chamber_exchanges(net, c, exchange(d->second.first));
      c.exchange_factor(c.exchange_factor.size()) = -d->second.second;
      total += d->second.second;
    }
  }
  EXPECT_EQ(attach.text(), "");
  EXPECT_EQ(net.exchange_chambers(exchange("Residential buildings_1").tag).count, 2);
  const double start = total_reservoir_volume(net, 1);
  {
    ConsoleCapture capture;
    run_network_simulation(net);
  }
  double before = start;
  for (int32_t s = 1; s <= net.used_step_count; ++s) {
    const double now = total_reservoir_volume(net, s);
    EXPECT_TRUE(test::close(before - now, total * net.time_step, 0.0, 1e-6)) << s;
    before = now;
  }
}

TEST(NetworkImport, NetworkDirectoriesAreMadeWhereMissing) {
  const std::string dir = (test::temp_dir() / "net").string() + "/";
  fs::create_directories(dir + "Patterns");
  { std::ofstream(dir + "Patterns/kept.txt") << "x\n"; }
  NETWORK_BERNOULLI network;
  create_network_directories(network, dir);
  for (const char* sub :
       {"Network_Vectors", "Patterns", "Reservoirs", "Extra_data_Junctions", "Rsrv_closed"}) {
    EXPECT_TRUE(fs::is_directory(dir + sub)) << sub;
  }
  EXPECT_TRUE(fs::exists(dir + "Patterns/kept.txt"));
  // A second call changes nothing.
  create_network_directories(network, dir);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 5);
}

TEST(NetworkImport, DirectoryWithoutVectorFileKeepsOnlyItsDirectory) {
  std::string dir = copy_fixture("two_reservoirs");
  fs::remove(dir + "Network_Vectors.vecz");
  NETWORK_BERNOULLI net;
  ConsoleCapture capture;
  import_pipe_network(net, dir);
  EXPECT_EQ(capture.text(), " " + std::string(missing_vector_file_message) + "\n");
  EXPECT_EQ(net.directory, dir);
  EXPECT_EQ(net.chamber_count, 0);
  EXPECT_EQ(net.pipe_count, 0);
}

// The readers' fixture (pipes, a pump, a valve and a weir, vector file "Network.vecz") through
// the driver: chambers reservoirs first, the end without a node a new junction; every element
// takes its vector attributes and its files of "Network_Vectors".
TEST(NetworkImport, ReadersFixtureTakesEveryKindOfElementWithItsAttributesAndFiles) {
  std::string dir = copy_fixture("fixture");
  test::write_file(dir + "General_Network.param",
                   "Time :\nNumber of time used steps\t3\t\nNumber of time save steps\t4\t\n");
  // The readers' pattern files only mark the groups; here they hold tables.
  for (const char* f : {"Patterns/Pat_A/Pat_A.prrn", "Patterns/Pat_V/v.vimp", "Patterns/Saved/x.prrn"}) {
    test::write_file(dir + f, "1\n0 1.0\n");
  }
  // The junctions' exchanges name the one pattern of the folder that is an exchange.
  test::write_file(dir + "Extra_data_Junctions/BC_Water_Exchanges.S",
                   "4\nJ2,Pat_A.prrn\nJ2,Pat_A\nJ5,Pat_A\nJ6,Pat_A\n");
  DYNAMIC_LIST_OF_GROUP options;
  options.init_parameter_groups();
  options.add_group("Active options");
  options.add_parameter_to_group("Network", std::string("Name Directory for connectors El."));
  NETWORK_BERNOULLI net;
  {
    ConsoleCapture capture;
    import_pipe_network(net, dir, std::nullopt, &options);
  }
  ASSERT_EQ(net.chamber_count, 9);
  EXPECT_EQ(net.plain_chamber_count, 2);
  EXPECT_EQ(net.used_step_count, 3);
  ASSERT_EQ(net.pipe_count, 8);
  ASSERT_EQ(net.pump_count, 1);
  ASSERT_EQ(net.valve_count, 1);
  ASSERT_EQ(net.weir_count, 1);
  for (int32_t k = 1; k <= 2; ++k) EXPECT_EQ(net.chamber(k).name[0], 'R');
  for (int32_t k = 3; k <= 9; ++k) EXPECT_NE(net.chamber(k).name[0], 'R');
  const std::map<std::string, double> diameters{{"P1", 0.30}, {"P2", 0.30}, {"P3", 0.20},
                                                {"P4", 0.25}, {"P5", 0.25}, {"P6", 0.20},
                                                {"P7", 0.15}, {"P8", 0.15}};
  for (int32_t i = 1; i <= 8; ++i) {
    const PIPE& p = net.pipes(i);
    EXPECT_EQ(p.diameter, diameters.at(p.name)) << p.name;
    EXPECT_EQ(p.length, 100.0) << p.name;
    const int32_t j = p.name[1] - '0';
    ASSERT_GE(p.first_values.size(), 3) << p.name;
    EXPECT_TRUE(test::close(p.first_values(3), 0.1 * j + 0.03, 1e-15, 1e-12)) << p.name;
  }
  const PUMP_LINEAR& u = net.pumps(1);
  EXPECT_EQ(u.name, "PU1");
  EXPECT_EQ(u.curve_file_name, "PU1.pcrv");
  EXPECT_EQ(u.pattern_file_name, "PU1.ptrn");
  EXPECT_EQ(u.curve_type, 2);
  ASSERT_EQ(u.head_coefficients.size(), 3);
  EXPECT_TRUE(test::close(u.head_coefficients(2), 0.0125, 1e-12, 0.0));
  EXPECT_EQ(u.first_chamber->name, "R1");
  const VALVE& v = net.valves(1);
  EXPECT_FALSE(v.closed);
  EXPECT_TRUE(v.closing);  // "OC30": open, closing, manoeuvre value 30
  EXPECT_EQ(v.manoeuvre_value, 30.0);
  EXPECT_EQ(v.relative_opening(2), 0.5);
  EXPECT_EQ(v.upstream_chamber->name, "R2");
  const DEVERSOIR& w = net.weirs(1);
  EXPECT_EQ(w.weir_coefficient, 0.4);
  EXPECT_EQ(w.weir_k_first, 0.5);
  EXPECT_EQ(w.upstream_chamber->name, "R1");
  EXPECT_EQ(w.downstream_chamber->name, "R2");
}

// "Type_Head" selects a pipe's equation: 701 leaves the pipe without one, for the equations
// and the numbering alike, and 1 keeps the energy equation.
TEST(NetworkImport, TypeHeadSelectsThePipesEquation) {
  std::string dir = copy_fixture("two_reservoirs");
  test::write_file(dir + "Network_Vectors/Type_Head.I", "1,1,701\n1,2,1\n");
  NETWORK_BERNOULLI net;
  {
    ConsoleCapture capture;
    import_pipe_network(net, dir);
  }
  std::map<std::string, const PIPE*> by_name;
  for (int32_t i = 1; i <= net.pipe_count; ++i) by_name[net.pipes(i).name] = &net.pipes(i);
  EXPECT_EQ(by_name.at("A")->type_head, 701);
  EXPECT_EQ(by_name.at("A")->equation_form, 701);
  EXPECT_EQ(by_name.at("B")->equation_form, 1);
  EXPECT_EQ(by_name.at("C")->equation_form, 1);
}

// Attribute kinds, roughness groups and the first-values mode, on extra attribute files.
TEST(NetworkImport, AttributeKindsRoughnessGroupsAndFirstValuesMode) {
  std::string dir = copy_fixture("two_reservoirs");
  // Vector order A, B, C: groups 3, -2 and none; a "Type_Head" given as a real.
  test::write_file(dir + "Network_Vectors/Rgh_Opti.I", "1,1,3\n1,2,-2\n1,3,X\n");
  test::write_file(dir + "Network_Vectors/Type_Head.D", "1,4,7\n");
  DYNAMIC_LIST_OF_GROUP options;
  set_active_option(options, "Reading file with discharge pipe at every time step", 2);
  NETWORK_BERNOULLI net;
  std::string text;
  {
    ConsoleCapture capture;
    import_pipe_network(net, dir, std::nullopt, &options);
    text = capture.text();
  }
  EXPECT_NE(text.find(" Incohérence dans attributs lus pour pipe           4\n"),
            std::string::npos)
      << text;
  std::map<std::string, const PIPE*> by_name;
  for (int32_t i = 1; i <= net.pipe_count; ++i) by_name[net.pipes(i).name] = &net.pipes(i);
  EXPECT_EQ(by_name.at("D")->type_head, 1);
  EXPECT_EQ(by_name.at("A")->parameter_group, 3);
  EXPECT_TRUE(by_name.at("A")->has_parameter_unknown);
  EXPECT_EQ(by_name.at("B")->parameter_group, 2);
  EXPECT_FALSE(by_name.at("B")->has_parameter_unknown);
  EXPECT_EQ(by_name.at("C")->parameter_group, PIPE().parameter_group);  // untouched
  ASSERT_EQ(net.roughness_group_values.count, 3);
  EXPECT_EQ(net.roughness_group_unknowns.count, 3);
  // "Rgh_Opti" is read before "Rugosity" (value files in name order): group 1 keeps the
  // roughness pipe A had then; groups 2 and 3 the final roughness of their last pipe.
  EXPECT_EQ(net.roughness_group_values.values(1), default_pipe_roughness);
  EXPECT_EQ(net.roughness_group_values.values(2), 2e-4);
  EXPECT_EQ(net.roughness_group_values.values(3), 1e-4);
  // Mode 2: every pipe's first values are its initial discharge, whatever the file holds.
  for (const auto& [name, p] : by_name) {
    ASSERT_EQ(p->first_values.size(), net.used_step_count) << name;
    for (int32_t t = 1; t <= p->first_values.size(); ++t) {
      EXPECT_EQ(p->first_values(t), p->discharge(1)) << name;
    }
  }
}

// A special-names file of two pipes of the example directory: each named pipe ends at an
// added inlet junction halfway along, where a pump named as the pipe leads to an added outlet
// junction and a continuation pipe goes on to the pipe's old end. The attribute readers find
// both: the continuation takes the pipe's diameter, roughness and half its length, the pump the
// pipe's first values, wherever the named pipe lies in the pipe array (the import numbers P2
// fourth of seven). The example's own pump keeps its place.
TEST(NetworkImport, SpecialNamesInstallPumps) {
  const fs::path dir = test::temp_dir() / "special_names";
  fs::remove_all(dir);
  fs::copy(std::string(NOLT_NETWORK_EXAMPLE), dir, fs::copy_options::recursive);
  test::write_file(dir / "Network_Vectors" / "PIPE_FIRST_DIS.pidb",
                   "1,1,P1\n0.011\n1,2,P2\n0.022\n1,4,P4\n0.044\n");
  const std::string names = (dir / "special.txt").string();
  test::write_file(names, "P2\nP1\n\nP2\n");  // a blank row and a repeated name add nothing
  NETWORK_BERNOULLI net;
  std::string path = dir.string() + "/";
  {
    ConsoleCapture console;
    import_pipe_network(net, path, std::nullopt, nullptr, std::nullopt, names);
  }
  ASSERT_EQ(net.pipe_count, 7);
  ASSERT_EQ(net.pump_count, 3);
  ASSERT_EQ(net.chamber_count, 10);
  EXPECT_EQ(net.pumps(1).name, "PU1");
  EXPECT_EQ(net.pumps(1).first_chamber->name, "Tk3");
  EXPECT_EQ(net.pumps(1).second_chamber->name, "J3");
  struct CUT {
    const char* pipe;
    const char* from;
    const char* to;
    double length;  // of the pipe before the cut
    VERTEX middle;
    double diameter, roughness, first_value;
  };
  const CUT cuts[] = {{"P1", "Tk1", "J1", 300.0, {150.0, 0.0, 30.0}, 0.2, 0.0, 0.011},
                      {"P2", "J1", "J2", 400.0, {500.0, 0.0, 10.0}, 0.15, 0.0, 0.022}};
  std::map<std::string, int32_t> pipe_of;
  for (int32_t i = 1; i <= net.pipe_count; ++i) pipe_of[net.pipes(i).name] = i;
  for (const CUT& c : cuts) {
    SCOPED_TRACE(c.pipe);
    ASSERT_EQ(pipe_of.count(c.pipe), 1u);
    PIPE& p = net.pipes(pipe_of[c.pipe]);
    ASSERT_NE(p.upstream_chamber, nullptr);
    EXPECT_EQ(p.upstream_chamber->name, c.from);
    CHAMBER* inlet = p.downstream_chamber;
    ASSERT_NE(inlet, nullptr);
    EXPECT_EQ(inlet->name, std::string(c.pipe) + "_pump_inlet");
    EXPECT_EQ(inlet->position.x, c.middle.x);
    EXPECT_EQ(inlet->position.y, c.middle.y);
    EXPECT_EQ(inlet->position.z, c.middle.z);
    ASSERT_GE(inlet->link_count, 2);
    EXPECT_EQ(inlet->pipes(1), &p);
    PUMP_LINEAR* u = inlet->pumps(2);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->name, c.pipe);
    EXPECT_TRUE(u->connected);
    EXPECT_EQ(u->first_chamber, inlet);
    CHAMBER* outlet = u->second_chamber;
    ASSERT_NE(outlet, nullptr);
    EXPECT_EQ(outlet->name, std::string(c.pipe) + "_pump_outlet");
    PIPE* q = find_continuation_pipe(p);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(outlet->pipes(1), q);
    EXPECT_EQ(outlet->pumps(2), u);
    EXPECT_EQ(q->upstream_chamber, outlet);
    ASSERT_NE(q->downstream_chamber, nullptr);
    EXPECT_EQ(q->downstream_chamber->name, c.to);
    // What the attribute readers set from the named pipe.
    EXPECT_EQ(p.diameter, c.diameter);
    EXPECT_EQ(q->diameter, c.diameter);
    EXPECT_EQ(q->roughness, p.roughness);
    EXPECT_TRUE(test::close(p.length, 0.5 * c.length, 0.0, 1e-12));
    EXPECT_EQ(q->length, p.length);
    ASSERT_GE(u->pump_first_values.size(), 1);
    EXPECT_EQ(u->pump_first_values(1), c.first_value);
    ASSERT_GE(q->first_values.size(), 1);
    EXPECT_EQ(q->first_values(1), c.first_value);
  }
  // The pipes not named keep their whole length and their ends.
  EXPECT_TRUE(test::close(net.pipes(pipe_of["P4"]).length, std::hypot(200.0, 400.0), 0.0, 1e-12));
  EXPECT_EQ(net.pipes(pipe_of["P4"]).downstream_chamber->name, "J3");

  // A name that is no pipe of the network stops with the file and the name.
  test::write_file(names, "P1\nPU1\n");
  NETWORK_BERNOULLI other;
  std::string again = dir.string() + "/";
  ConsoleCapture console;
  EXPECT_THROW(import_pipe_network(other, again, std::nullopt, nullptr, std::nullopt, names),
               ProcessStop);
  EXPECT_NE(console.text().find("The special-names file " + names +
                                " gives the name \"PU1\", which is no pipe of the network"),
            std::string::npos)
      << console.text();
}

std::vector<double> series(const Array1<double>& a) {
  std::vector<double> out;
  for (int32_t k = 1; k <= a.size(); ++k) out.push_back(a(k));
  return out;
}

std::vector<double> shifted(std::vector<double> v, size_t n) {
  std::rotate(v.begin(), v.begin() + 1, v.begin() + static_cast<std::ptrdiff_t>(n));
  return v;
}

// After a run of 24 steps every history moves on by one step.
TEST(NetworkImport, CarryOverMovesEveryHistoryByOneStep) {
  install_network_run_operations();
  std::string dir = copy_fixture("two_reservoirs");
  NETWORK_BERNOULLI net;
  ConsoleCapture capture;
  import_pipe_network(net, dir);
  run_network_simulation(net);
  ASSERT_EQ(net.used_step_count, 24);
  const std::vector<double> volume = series(net.chamber(1).volume);
  const std::vector<double> height = series(net.chamber(1).height);
  const std::vector<double> head = series(net.chamber(4).head);
  const std::vector<double> discharge = series(net.pipes(2).discharge);
  // The histories changed over the run: a rotation is seen.
  ASSERT_NE(volume.front(), volume.back());
  // The start values (element 1) take the value after the first step (element 2).
  for (PIPE& p : net.pipes) {
    p.previous_discharge.allocate(2);
    p.previous_discharge(1) = 0.25;
    p.previous_discharge(2) = 0.75;
  }
  net.chamber(1).volume_start.allocate(2);
  net.chamber(1).volume_start(1) = 900.0;
  net.chamber(1).volume_start(2) = 950.0;
  carry_over_chamber_states(net);
  EXPECT_EQ(series(net.chamber(1).volume), shifted(volume, 24));
  EXPECT_TRUE(test::all_close(series(net.chamber(1).height), shifted(height, 24), 1e-12, 1e-12));
  EXPECT_EQ(series(net.chamber(4).head), shifted(head, 24));
  EXPECT_EQ(series(net.pipes(2).discharge), shifted(discharge, 24));
  EXPECT_EQ(net.chamber(1).volume_start(1), 950.0);
  for (const PIPE& p : net.pipes) EXPECT_EQ(p.previous_discharge(1), 0.75) << p.name;
}

// Four exchange patterns of four steps, values 10, 20, 30, 40: the first an unknown of the
// program (variable 1), the second not (0), the third without one (-1), the fourth slot empty.
// The tables turn over K + 1 rows, K the stored rows: 4 stored of 4 used turn all 4 rows, 2
// turn 3, none (K = 1) swaps the first two.
TEST(NetworkImport, CarryOverTurnsTheExchangesThatAreUnknownsOrEveryOneWhenAsked) {
  struct Case {
    const char* what;
    std::optional<bool> carry, all;
    int32_t stored;
    std::vector<bool> turned;
    std::vector<double> rows;  // column 2 of a turned table
  } cases[] = {
      {"unknowns only", true, std::nullopt, 4, {true, false, false}, {20, 30, 40, 10}},
      {"every exchange", true, true, 4, {true, true, true}, {20, 30, 40, 10}},
      {"every exchange, 2 stored", true, true, 2, {true, true, true}, {20, 30, 10, 40}},
      {"unknowns only, none stored", true, false, 0, {true, false, false}, {20, 10, 30, 40}},
      {"no exchange", false, true, 4, {false, false, false}, {}},
      {"absent", std::nullopt, std::nullopt, 4, {false, false, false}, {}},
  };
  for (const Case& c : cases) {
    std::array<TABULAR_VALUES, 3> tables;  // the network points into them
    NETWORK_BERNOULLI net;
    net.used_step_count = 4;
    net.step_count = 4;
    net.stored_step_count = c.stored;
    net.exchange_count = 4;
    net.exchange_patterns = Array1<TABULAR_VALUES*>(4);
    net.exchange_patterns.fill(nullptr);
    net.exchange_variables.allocate(4);
    const int32_t variables[] = {1, 0, -1, 1};
    for (int32_t j = 1; j <= 4; ++j) net.exchange_variables(j) = variables[j - 1];
    for (int32_t j = 1; j <= 3; ++j) {
      TABULAR_VALUES& t = tables[static_cast<size_t>(j - 1)];
      t.init_tabular_values();
      t.allocate_tabular_values(4, 2);
      for (int32_t r = 1; r <= 4; ++r) {
        t.values(r, 1) = r - 1.0;
        t.values(r, 2) = 10.0 * r;
      }
      net.exchange_patterns(j) = &t;
    }
    carry_over_chamber_states(net, c.carry, c.all);
    for (int32_t j = 1; j <= 3; ++j) {
      const TABULAR_VALUES& t = tables[static_cast<size_t>(j - 1)];
      const std::vector<double> got{t.values(1, 2), t.values(2, 2), t.values(3, 2), t.values(4, 2)};
      const std::vector<double> want = c.turned[static_cast<size_t>(j - 1)]
                                           ? c.rows
                                           : std::vector<double>{10.0, 20.0, 30.0, 40.0};
      EXPECT_EQ(got, want) << c.what << ", exchange " << j;
      for (int32_t r = 1; r <= 4; ++r) EXPECT_EQ(t.values(r, 1), r - 1.0) << c.what;
    }
  }
}

// The solve reads an exchange's table through the network's exchange list: where the list
// holds another table than the pattern (a client table, slot 1), that one turns too; a table
// that two slots hold (slot 2's pattern, listed again at slot 3) turns once; an exchange that
// is no unknown (slot 4) keeps the table its list holds.
TEST(NetworkImport, CarryOverTurnsEveryExchangeTableTheSolveReadsOnce) {
  std::array<TABULAR_VALUES, 4> tables;  // the network points into them
  NETWORK_BERNOULLI net;
  net.used_step_count = 4;
  net.step_count = 4;
  net.stored_step_count = 4;
  net.exchange_count = 4;
  for (int32_t j = 1; j <= 4; ++j) {
    TABULAR_VALUES& t = tables[static_cast<size_t>(j - 1)];
    t.init_tabular_values();
    t.allocate_tabular_values(4, 2);
    for (int32_t r = 1; r <= 4; ++r) {
      t.values(r, 1) = 3600.0 * (r - 1);
      t.values(r, 2) = 10.0 * j + r;
    }
  }
  net.exchange_patterns = Array1<TABULAR_VALUES*>(4);
  net.exchange_series = Array1<TABULAR_VALUES*>(4);
  net.exchange_patterns(1) = &tables[0];
  net.exchange_series(1) = &tables[1];
  net.exchange_patterns(2) = net.exchange_series(2) = &tables[2];
  net.exchange_patterns(3) = nullptr;
  net.exchange_series(3) = &tables[2];
  net.exchange_patterns(4) = nullptr;
  net.exchange_series(4) = &tables[3];
  net.exchange_variables.allocate(4);
  const int32_t variables[] = {1, 1, 1, 0};
  for (int32_t j = 1; j <= 4; ++j) net.exchange_variables(j) = variables[j - 1];
  carry_over_chamber_states(net, true);
  const bool turned[] = {true, true, true, false};
  for (int32_t j = 1; j <= 4; ++j) {
    const TABULAR_VALUES& t = tables[static_cast<size_t>(j - 1)];
    std::vector<double> got, want;
    for (int32_t r = 1; r <= 4; ++r) {
      got.push_back(t.values(r, 2));
      want.push_back(10.0 * j + r);
    }
    EXPECT_EQ(got, turned[j - 1] ? shifted(want, 4) : want) << "table " << j;
  }
}

// The junction's exchange positions read the pattern it draws on: after the carry-over with
// the exchanges, each step reads the value of the next one, as the states do, and the last
// step the old first; without the exchanges they read what they read before.
TEST(NetworkImport, CarryOverMovesTheDemandsAJunctionReadsWithItsStates) {
  for (const bool carry : {true, false}) {
    SCOPED_TRACE(carry ? "exchanges carried" : "exchanges not carried");
    std::string dir = copy_fixture("two_reservoirs_demands");
    NETWORK_BERNOULLI net;
    ConsoleCapture capture;
    import_pipe_network(net, dir);
    const int32_t n = net.used_step_count;
    ASSERT_EQ(n, 24);
    net.stored_step_count = n;
    TABULAR_VALUES* pattern = nullptr;
    for (int32_t j = 1; j <= net.exchange_count && j <= net.exchange_patterns.size(); ++j) {
      TABULAR_VALUES* t = net.exchange_patterns(j);
      if (t == nullptr || t->name != "Brin_Reserv") continue;
      pattern = t;
      net.exchange_variables(j) = 1;  // an unknown of the program
    }
    ASSERT_NE(pattern, nullptr);
    ASSERT_GE(pattern->values.size(1), n);
    for (int32_t r = 1; r <= n; ++r) pattern->values(r, 2) = -0.01 * r;
    CHAMBER& junction = net.chamber(net.plain_chamber_count + 1);
    connect_chamber_exchanges(net, junction, *pattern);
    int32_t slot = 0;
    for (int32_t k = 1; k <= junction.link_count; ++k) {
      if (junction.pipes(k) == nullptr && junction.pumps(k) == nullptr) slot = k;
    }
    ASSERT_GT(slot, 0);
    const auto demands = [&] {
      std::vector<double> d;
      for (int32_t t = 1; t <= n; ++t) {
        const double* v = junction.link_values(slot, t);
        d.push_back(v != nullptr ? *v : std::nan(""));
      }
      return d;
    };
    const std::vector<double> before = demands();
    const std::vector<double> volume = series(net.chamber(1).volume);
    carry_over_chamber_states(net, carry);
    EXPECT_EQ(demands(), carry ? shifted(before, 24) : before);
    EXPECT_EQ(series(net.chamber(1).volume), shifted(volume, 24));
  }
}

// The histories beside the states: a reservoir's special exchange, the network's per-step
// totals, each chamber's own and linked exchange tables where their switches are on, and the
// air start values, over the stored rows K. Step r holds r (a table's time column
// 3600 (r - 1)); K = 1 turns nothing and the start values still take element 2. The demand
// multipliers of the link slots turn with the states of every chamber, as the period rotation
// turns them.
TEST(NetworkImport, CarryOverTurnsTheHistoriesBesideTheStatesOverTheStoredRows) {
  struct Case {
    int32_t stored;
    bool switches;
  } cases[] = {{3, true}, {3, false}, {0, true}, {30, true}};
  for (const Case& c : cases) {
    std::string dir = copy_fixture("two_reservoirs");
    NETWORK_BERNOULLI net;
    ConsoleCapture capture;
    import_pipe_network(net, dir);
    ASSERT_EQ(net.used_step_count, 24);
    const int32_t n = 24;
    const int32_t k = std::max(1, std::min(c.stored, n));
    net.stored_step_count = c.stored;
    CHAMBER& reservoir = net.chamber(1);
    CHAMBER& junction = net.chamber(4);
    const auto fill = [&](Array1<double>& a) {
      a.allocate(n);
      for (int32_t r = 1; r <= n; ++r) a(r) = r;
    };
    const auto table = [&](TABULAR_VALUES& t) {
      t.init_tabular_values();
      t.allocate_tabular_values(n, 2);
      for (int32_t r = 1; r <= n; ++r) {
        t.values(r, 1) = 3600.0 * (r - 1);
        t.values(r, 2) = r;
      }
    };
    for (CHAMBER* ch : {&reservoir, &junction}) {
      ch->demand_multipliers.allocate(2, n);
      for (int32_t j = 1; j <= 2; ++j) {
        for (int32_t r = 1; r <= n; ++r) ch->demand_multipliers(j, r) = 100.0 * j + r;
      }
      ch->output_table.allocate(1);
      table(ch->output_table(1));
      ch->exported_series.allocate(2);
      for (TABULAR_VALUES& t : ch->exported_series) table(t);
      ch->has_output_table = ch->has_exported_series = c.switches;
    }
    reservoir.special_exchange = 1;
    fill(reservoir.special_exchange_values);
    for (Array1<double>* a : {&net.step_exchange_volumes, &net.step_leakage_volumes,
                              &net.step_objective_terms}) {
      fill(*a);
    }
    for (Array1<double>* a : {&reservoir.initial_air_mass, &reservoir.previous_air_mass,
                              &reservoir.previous_air_volume, &reservoir.previous_air_pressure}) {
      fill(*a);
    }
    carry_over_chamber_states(net);
    // Step r now holds r + 1 up to K, step K the former step 1, the steps after K their own.
    const auto turned = [&](int32_t r) { return r < k ? r + 1.0 : (r == k ? 1.0 : r); };
    const std::string what = "stored " + std::to_string(c.stored) +
                             (c.switches ? ", switches on" : ", switches off");
    for (int32_t r = 1; r <= n; ++r) {
      SCOPED_TRACE(what + ", step " + std::to_string(r));
      for (CHAMBER* ch : {&reservoir, &junction}) {
        for (int32_t j = 1; j <= 2; ++j) {
          EXPECT_EQ(ch->demand_multipliers(j, r), 100.0 * j + turned(r)) << ch->name;
        }
        const double table_value = c.switches ? turned(r) : r;
        EXPECT_EQ(ch->output_table(1).values(r, 2), table_value) << ch->name;
        for (const TABULAR_VALUES& t : ch->exported_series) {
          EXPECT_EQ(t.values(r, 2), table_value) << ch->name;
          EXPECT_EQ(t.values(r, 1), 3600.0 * (r - 1)) << ch->name;
        }
      }
      EXPECT_EQ(reservoir.special_exchange_values(r), turned(r));
      EXPECT_EQ(net.step_exchange_volumes(r), turned(r));
      EXPECT_EQ(net.step_leakage_volumes(r), turned(r));
      EXPECT_EQ(net.step_objective_terms(r), turned(r));
    }
    for (const Array1<double>* a : {&reservoir.initial_air_mass, &reservoir.previous_air_mass,
                                    &reservoir.previous_air_volume,
                                    &reservoir.previous_air_pressure}) {
      EXPECT_EQ((*a)(1), 2.0) << what;
      EXPECT_EQ((*a)(3), 3.0) << what;
    }
  }
}

// The "two_reservoirs" network imported with `steps` used steps.
void import_two_reservoirs(NETWORK_BERNOULLI& net, int32_t steps) {
  std::string dir = copy_fixture("two_reservoirs");
  test::write_file(dir + "General_Network.param",
                   "Time :\nNumber of time used steps\t" + std::to_string(steps) + "\t\n");
  ConsoleCapture capture;
  import_pipe_network(net, dir);
  ASSERT_EQ(net.used_step_count, steps);
}

TEST(NetworkImport, CarryOverWithOneUsedStepChangesNothing) {
  NETWORK_BERNOULLI net;
  ASSERT_NO_FATAL_FAILURE(import_two_reservoirs(net, 1));
  const std::vector<double> volume = series(net.chamber(1).volume);
  carry_over_chamber_states(net, true, true);
  EXPECT_EQ(series(net.chamber(1).volume), volume);
}

// Hourly histories of three days, value t at step t: day 3 copied to every day.
TEST(NetworkImport, DayCopyMakesEveryDayTheChosenOne) {
  NETWORK_BERNOULLI net;
  ASSERT_NO_FATAL_FAILURE(import_two_reservoirs(net, 72));
  for (int32_t t = 1; t <= 72; ++t) {
    net.chamber(1).volume(t) = 100.0 + t;
    for (int32_t c = 1; c <= net.chamber_count; ++c) net.chamber(c).head(t) = t;
    net.pipes(1).discharge(t) = 1e-3 * t;
  }
  copy_day_chamber_states(net, 3, 3);
  for (int32_t t = 1; t <= 72; ++t) {
    const int32_t h = (t - 1) % 24 + 1;
    EXPECT_EQ(net.chamber(1).volume(t), 100.0 + 48 + h) << t;
    EXPECT_EQ(net.chamber(3).head(t), 48.0 + h) << t;
    EXPECT_EQ(net.pipes(1).discharge(t), 1e-3 * (48 + h)) << t;
    // Heights follow the volumes: the prismatic chamber of 100 m2.
    EXPECT_TRUE(test::close(net.chamber(1).height(t), (148.0 + h) / default_reservoir_area, 1e-12,
                            1e-12))
        << t;
  }
  EXPECT_EQ(net.chamber(1).volume_start(1), 100.0 + 48);
  // Day 1: the values stay, the start value is the end of day 1.
  copy_day_chamber_states(net, 1, 1);
  EXPECT_EQ(net.chamber(1).volume(5), 153.0);
  EXPECT_EQ(net.chamber(1).volume_start(1), 172.0);
}

// A day copy that would reach past the histories, or a day before the first, stops naming the
// day and the short history, and leaves every history as it was.
TEST(NetworkImport, DayCopyBeyondTheHistoriesStopsBeforeMovingAnything) {
  NETWORK_BERNOULLI net;
  ASSERT_NO_FATAL_FAILURE(import_two_reservoirs(net, 48));
  for (int32_t t = 1; t <= 48; ++t) net.chamber(1).volume(t) = 100.0 + t;
  const std::vector<double> volume = series(net.chamber(1).volume);
  struct CASE {
    int32_t day, day_count;
    std::string expected;
  };
  const std::vector<CASE> cases = {
      {3, 3, "asks for day 3 over 3 day(s), 72 hourly steps, where the volume of chamber 1 holds 48"},
      {1, 3, "asks for day 1 over 3 day(s), 72 hourly steps"},
      {0, 1, "asks for day 0 over 1 day(s): the days are counted from 1"},
  };
  for (const CASE& c : cases) {
    try {
      copy_day_chamber_states(net, c.day, c.day_count);
      ADD_FAILURE() << "no stop for day " << c.day;
    } catch (const ProcessStop& e) {
      EXPECT_NE(e.message().find(c.expected), std::string::npos) << e.message();
    }
    EXPECT_EQ(series(net.chamber(1).volume), volume) << c.day;
  }
  // Two days held: day 2 over 2 days is in range.
  copy_day_chamber_states(net, 2, 2);
  EXPECT_EQ(net.chamber(1).volume(1), 125.0);
}

// A "Patterns" folder of three groups: two days chained by their link file (listed Tue before
// Mon), a saved group, and a group of ".vimp" files only; with the two settings files.
void write_patterns(const std::string& dir) {
  const std::string p = dir + "Patterns/";
  for (const char* g : {"Demand,1", "Saved,Main,3", "Volumes,2"}) fs::create_directories(p + g);
  test::write_file(p + "Demand,1/Prtn_Link.I", "2,Tue.prrn\n1,Mon.prrn\n");
  test::write_file(p + "Demand,1/Mon.prrn", "3\n0 1.0\n3600 0.8\n7200 0.5\n");
  test::write_file(p + "Demand,1/Tue.prrn", "2\n0 0.9\n90000 0.7\n");
  test::write_file(p + "Demand,1/notes.txt", "ignored\n");
  test::write_file(p + "Saved,Main,3/Prtn_Link.I", "1,s.prrn\n");
  test::write_file(p + "Saved,Main,3/s.prrn", "1\n0 2.0\n");
  test::write_file(p + "Volumes,2/Prtn_Link.I", "1,a.vimp\n");
  test::write_file(p + "Volumes,2/a.vimp", "2\n0 5.0\n3600 6.0\n");
  test::write_file(p + "Exchange_var.I", "Demand,5\nbroken\n");
  test::write_file(p + "Interpol_exchange.I", "Demand,2\n");
}

TEST(NetworkImport, PatternsFolderChainsDaysAndFilesEachGroup) {
  std::string dir = copy_fixture("two_reservoirs");
  write_patterns(dir);
  NETWORK_BERNOULLI net;
  std::string text;
  {
    ConsoleCapture capture;
    import_pipe_network(net, dir);
    text = capture.text();
  }
  EXPECT_NE(text.find(" The structure of the following file is not good :\n " + dir +
                      "Patterns/Exchange_var.I\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("Problème structure nom échange"), std::string::npos) << text;
  ASSERT_GE(net.exchange_patterns.size(), 1);
  const TABULAR_VALUES* demand = net.exchange_patterns(1);
  ASSERT_NE(demand, nullptr);
  EXPECT_EQ(demand->name, "Demand");
  EXPECT_EQ(demand->user_code, 1);
  EXPECT_EQ(demand->tag, 1);  // the first ".prrn" table of the first group
  // Monday, then Tuesday with its times below one day shifted by 86400 s.
  ASSERT_EQ(demand->row_count, 5);
  const double times[5] = {0, 3600, 7200, 86400, 90000};
  const double values[5] = {1.0, 0.8, 0.5, 0.9, 0.7};
  for (int32_t r = 1; r <= 5; ++r) {
    EXPECT_EQ(demand->values(r, 1), times[r - 1]) << r;
    EXPECT_EQ(demand->values(r, 2), values[r - 1]) << r;
  }
  EXPECT_EQ(net.exchange_variables(1), 5);
  EXPECT_EQ(net.exchange_patterns(1)->interpolation_mode, 2);
  ASSERT_GE(net.saved_patterns.size(), 1);
  ASSERT_NE(net.saved_patterns(1), nullptr);
  EXPECT_EQ(net.saved_patterns(1)->name, "Main");
  EXPECT_EQ(net.saved_patterns(1)->user_code, 3);
  ASSERT_GE(net.secondary_patterns.size(), 1);
  ASSERT_NE(net.secondary_patterns(1), nullptr);
  // The secondary list takes the table whose position is the group's ordinal (here 3).
  EXPECT_EQ(net.secondary_patterns(1), &net.pattern_tables.members(3));
  EXPECT_EQ(net.pattern_tables.members(net.pattern_tables.count).tag, -1);
}

TEST(NetworkImport, PatternFileOrderAndRepeatedLinkNumbers) {
  std::vector<std::string> files{"A.prrn", "B.vimp", "Prtn_Link.I"};
  move_file_to_position(files, "Prtn_Link", 1);
  EXPECT_EQ(files, (std::vector<std::string>{"Prtn_Link.I", "B.vimp", "A.prrn"}));
  std::vector<std::string> none;
  ConsoleCapture capture;
  move_file_to_position(none, "Prtn_Link", 1);
  EXPECT_EQ(capture.text(), " Demande invalide pour changer ordre fichiers\n");

  // Two lines of number 1: the later name wins, the message once.
  NETWORK_BERNOULLI net;
  net.pattern_tables.init_list_of_tabular(1);
  for (const char* name : {"a.prrn", "b.prrn"}) {
    TABULAR_VALUES t;
    t.allocate_tabular_values(1, 2);
    t.values(1, 2) = name[0] == 'a' ? 1.0 : 2.0;
    net.pattern_tables.add_to_list_of_tabular(t);
    net.pattern_tables.members(net.pattern_tables.count).name = name;
  }
  const std::string link = (test::temp_dir() / "link.I").string();
  test::write_file(link, "1,a.prrn\n1,b.prrn\n");
  ConsoleCapture second;
  EXPECT_EQ(read_pattern_link_file(net, link, 1), 2);
  EXPECT_EQ(second.text(),
            " Plusieurs fichiers/lignes sont associés au même indice de pattern. Valeur écrasée\n");
}

// A network solved by optimisation has its chained tables lengthened to its used steps.
TEST(NetworkImport, PatternsOfAnOptimisedNetworkHoldTheirLastValue) {
  const std::string dir = (test::temp_dir() / "lengthened").string() + "/";
  fs::create_directories(dir + "Patterns/Demand,1");
  std::string rows = "10\n";
  for (int32_t r = 0; r < 10; ++r) rows += std::to_string(3600 * r) + " " + (r == 9 ? "0.8" : "1.0") + "\n";
  test::write_file(dir + "Patterns/Demand,1/d.prrn", rows);
  NETWORK_BERNOULLI net;
  net.directory = dir;
  net.used_step_count = 24;
  net.time_step = 3600.0;
  net.solved_by_optimisation = true;
  allocate_pattern_lists(net, 1, 1);
  read_patterns(net);
  ASSERT_NE(net.exchange_patterns(1), nullptr);
  const TABULAR_VALUES& t = *net.exchange_patterns(1);
  ASSERT_EQ(t.row_count, 24);
  EXPECT_EQ(t.values(10, 1), 32400.0);
  for (int32_t r = 11; r <= 24; ++r) {
    EXPECT_EQ(t.values(r, 1), 32400.0 + 3600.0 * (r - 10)) << r;
    EXPECT_EQ(t.values(r, 2), 0.8) << r;
  }

  // The import reads the patterns once the parameter file has given the network its problem
  // ("Associated_Opt_Problem" 1), before any solve: the tables are lengthened all the same.
  NETWORK_BERNOULLI linked;
  linked.directory = dir;
  linked.used_step_count = 24;
  linked.time_step = 3600.0;
  linked.create_model_optimisation_problem(-1);
  ASSERT_FALSE(linked.solved_by_optimisation);
  allocate_pattern_lists(linked, 1, 1);
  read_patterns(linked);
  ASSERT_NE(linked.exchange_patterns(1), nullptr);
  const TABULAR_VALUES& l = *linked.exchange_patterns(1);
  ASSERT_EQ(l.row_count, 24);
  EXPECT_EQ(l.values(24, 1), 82800.0);
  EXPECT_EQ(l.values(24, 2), 0.8);

  // Without a problem the network is stepped in time: the table stays as read.
  NETWORK_BERNOULLI stepped;
  stepped.directory = dir;
  stepped.used_step_count = 24;
  stepped.time_step = 3600.0;
  allocate_pattern_lists(stepped, 1, 1);
  read_patterns(stepped);
  ASSERT_NE(stepped.exchange_patterns(1), nullptr);
  EXPECT_EQ(stepped.exchange_patterns(1)->row_count, 10);
}

// A second reading empties the tables of the first: the list entries it does not fill again
// hold no pointer to them.
TEST(NetworkImport, PatternsReadAgainLeaveNoEntryOfTheFormerTables) {
  const std::string dir = (test::temp_dir() / "read_again").string() + "/";
  for (const char* group : {"A,1", "B,2"}) {
    fs::create_directories(dir + "Patterns/" + group);
    test::write_file(dir + "Patterns/" + group + "/d.prrn", "1\n0 1.0\n");
  }
  test::write_file(dir + "Patterns/Exchange_var.I", "B,4\n");
  NETWORK_BERNOULLI net;
  net.directory = dir;
  allocate_pattern_lists(net, 2, 1);
  read_patterns(net);
  ASSERT_NE(net.exchange_patterns(1), nullptr);
  ASSERT_NE(net.exchange_patterns(2), nullptr);
  fs::remove_all(dir + "Patterns/B,2");
  read_patterns(net);
  ASSERT_NE(net.exchange_patterns(1), nullptr);
  EXPECT_EQ(net.exchange_patterns(1), &net.pattern_tables.members(1));
  EXPECT_EQ(net.exchange_patterns(2), nullptr);
  EXPECT_EQ(net.exchange_variables(1), -1);
  EXPECT_EQ(net.exchange_variables(2), -1);
}

// Both considered-column options set: two values of each row are read and column 3 numbers
// the rows. A link record of three words ends the link file: the days after it are not
// chained. A "Saved" name over ".vimp" files only is no saved group.
TEST(NetworkImport, PatternsInTwoColumnsAndLinkAndNameEdges) {
  const std::string dir = (test::temp_dir() / "two_columns").string() + "/";
  const std::pair<const char*, const char*> files[] = {
      {"Demand,1/Prtn_Link.I", "1,d.prrn\n2,e.prrn,x\n3,f.prrn\n"},
      {"Demand,1/d.prrn", "2\n0 1.5 7\n3600 0.5 7\n"},
      {"Demand,1/e.prrn", "1\n0 2.5 7\n"},
      {"Demand,1/f.prrn", "1\n0 3.5 7\n"},
      {"Saved,Side,4/Prtn_Link.I", "1,v.vimp\n"},
      {"Saved,Side,4/v.vimp", "1\n0 4.5 7\n"},
  };
  for (const auto& [name, text] : files) {
    const fs::path path = fs::path(dir + "Patterns/") / name;
    fs::create_directories(path.parent_path());
    test::write_file(path.string(), text);
  }
  NETWORK_BERNOULLI net;
  net.directory = dir;
  allocate_pattern_lists(net, 1, 1);
  ConsoleCapture console;
  read_patterns(net, {2, 2});
  EXPECT_NE(console.text().find(" Problème structure nom échange\n"), std::string::npos)
      << console.text();
  ASSERT_NE(net.exchange_patterns(1), nullptr);
  const TABULAR_VALUES& t = *net.exchange_patterns(1);
  EXPECT_EQ(t.name, "Demand");
  ASSERT_EQ(t.row_count, 2);
  ASSERT_EQ(t.values.size(2), 3);
  const double expected[2][3] = {{0.0, 1.5, 1.0}, {3600.0, 0.5, 2.0}};
  for (int32_t r = 1; r <= 2; ++r) {
    for (int32_t c = 1; c <= 3; ++c) EXPECT_EQ(t.values(r, c), expected[r - 1][c - 1]) << r << c;
  }
  EXPECT_EQ(net.saved_patterns(1), nullptr);
  ASSERT_NE(net.secondary_patterns(1), nullptr);
  int32_t saved = 0;
  for (int32_t k = 1; k <= net.pattern_tables.count; ++k) {
    if (net.pattern_tables.members(k).name == "Saved") saved = k;
  }
  ASSERT_GT(saved, 0);
  EXPECT_EQ(net.pattern_tables.members(saved).tag, -1);
}

// The outputs of the settings reader, read from the group "Net".
struct DEMAND_SETTINGS {
  Array2<double> main;
  Array3<double> demand;
  Array1<std::string> ids;
  Array2<std::string> links;
  Array1<int32_t> signs;
  Array2<int32_t> positions;
  Array1<int32_t> blocks;
  std::string leakage;
  void read(DYNAMIC_LIST_OF_GROUP& p) {
    read_demand_pattern_settings(p, "Net", main, demand, ids, links, signs, positions, blocks,
                                 leakage);
  }
};

TEST(NetworkDemandPatterns, SettingsTakeTheirDefaultsAndKeys) {
  struct CASE {
    int32_t used, declared;
    int32_t expected_used, main_count;
  };
  for (const CASE& c : {CASE{15, 12, 15, 3}, CASE{5, 8, 8, 0}}) {
    DYNAMIC_LIST_OF_GROUP p;
    p.init_parameter_groups();
    const int32_t g = p.add_group("Net");
    p.groups(g).add_integer_to_parameter_list(3, "Nb. special nodes");
    p.groups(g).add_integer_to_parameter_list(c.used, "Nb used patterns");
    p.groups(g).add_integer_to_parameter_list(c.declared, "Nb used patterns for special nodes");
    p.groups(g).add_integer_to_parameter_list(2, "Number special links");
    p.add_parameter_to_group("P1,P2", std::string("Special link n1"), "Net");
    p.add_parameter_to_group("P3", std::string("Special link n2"), "Net");
    p.add_parameter_to_group("Dem7", std::string("ID Pattern n7"), "Net");
    DEMAND_SETTINGS out;
    out.read(p);
    auto& [main, demand, ids, links, signs, positions, blocks, leakage] = out;
    ASSERT_EQ(signs.size(), c.expected_used);
    ASSERT_EQ(blocks.size(), c.main_count);
    ASSERT_EQ(positions.size(1), c.declared);
    // M = P / S = 4 (12 / 3) or 2 (8 / 3): block (m - 1) mod M + 1, column (m - 1) div M + 1.
    const int32_t per_block = c.declared / 3;
    for (int32_t m = 1; m <= c.declared; ++m) {
      EXPECT_EQ(positions(m, 1), (m - 1) % per_block + 1) << m;
      EXPECT_EQ(positions(m, 2), (m - 1) / per_block + 1) << m;
      EXPECT_EQ(signs(m), 1);
    }
    for (int32_t k = 1; k <= c.main_count; ++k) {
      EXPECT_EQ(blocks(k), k);
      EXPECT_EQ(signs(c.declared + k), -1);
    }
    EXPECT_EQ(ids(7), "Dem7");
    EXPECT_EQ(ids(1), "X");
    EXPECT_EQ(links(1, 1), "P1");
    EXPECT_EQ(links(1, 2), "P2");
    EXPECT_EQ(links(2, 1), "X");  // one word: not set
    EXPECT_EQ(leakage, "XX");
  }
  // No special nodes: the message, nothing set.
  DYNAMIC_LIST_OF_GROUP empty;
  empty.init_parameter_groups();
  DEMAND_SETTINGS none;
  none.leakage = "kept";
  ConsoleCapture capture;
  none.read(empty);
  EXPECT_EQ(capture.text(), " Pas de dossier relatif au réseau soumis en entrée\n");
  EXPECT_EQ(none.leakage, "kept");
  EXPECT_EQ(none.signs.size(), 0);
}

// Hourly files: block title then 24 lines. Hour 1 of block 1 holds the values of the case,
// every other line zeros.
std::string hourly_file(int32_t blocks, const std::string& first_line, const std::string& zero) {
  std::string out;
  for (int32_t b = 1; b <= blocks; ++b) {
    out += "Block" + std::to_string(b) + "\n";
    for (int32_t h = 1; h <= 24; ++h) out += (b == 1 && h == 1 ? first_line : zero) + "\n";
  }
  return out;
}

TEST(NetworkDemandPatterns, HourlyTablesInBothModes) {
  const std::string first = (test::temp_dir() / "main.txt").string();
  const std::string second = (test::temp_dir() / "demand.txt").string();
  Array2<double> main;
  Array3<double> demand;
  // Mode 2: four fields of 12 columns; the last field without a decimal point has 7 implied
  // decimals (18000000000 is 1800.0).
  test::write_file(first, hourly_file(4, "   3600.0000   7200.0000    -10.0000 18000000000",
                                      "      0.0000      0.0000      0.0000      0.0000"));
  read_pattern_table(first, second, main, demand, 2);
  EXPECT_EQ(demand(1, 1, 1), 1.0);
  EXPECT_EQ(demand(1, 1, 2), 2.0);
  EXPECT_EQ(demand(1, 1, 3), 0.0);
  EXPECT_EQ(main(1, 1), 0.5);
  EXPECT_EQ(main(2, 1), 0.0);
  // Mode 1: one value a line in three blocks, the demands from the comma-separated file as
  // they stand (negative ones 0).
  test::write_file(first, hourly_file(3, "42.5", "0"));
  test::write_file(second, hourly_file(4, "3600,7200,-10", "0,0,0"));
  read_pattern_table(first, second, main, demand, 0);
  EXPECT_EQ(main(1, 1), 42.5);
  EXPECT_EQ(demand(1, 1, 1), 3600.0);
  EXPECT_EQ(demand(1, 1, 2), 7200.0);
  EXPECT_EQ(demand(1, 1, 3), 0.0);
  // A file that ends early stops the run.
  test::write_file(first, "Block1\n1\n");
  ConsoleCapture capture;
  EXPECT_THROW(read_pattern_table(first, second, main, demand, 0), ProcessStop);
  // A value that is no finite number stops naming the file and its line (line 2: hour 1 of
  // block 1), in either mode and either file; a negative demand taken as 0 would hide it.
  struct BAD {
    int32_t mode;
    bool in_second;
    std::string first_line, zero, message;
  };
  const BAD bad[] = {
      {2, false, "   3600.0000         nan      0.0000      0.0000",
       "      0.0000      0.0000      0.0000      0.0000", "holds at line 2 the value \"nan\""},
      {2, false, "   3600.0000      0.0000      0.0000 12abc",
       "      0.0000      0.0000      0.0000      0.0000", "holds at line 2 the value \"12abc\""},
      {0, false, "inf", "0", "holds at line 2 the value \"inf\""},
      {0, true, "3600,nan,0", "0,0,0", "holds at line 2 the value \"nan\""},
      {0, true, "3600,ten,0", "0,0,0", "holds at line 2 the value \"ten\""},
  };
  for (const BAD& c : bad) {
    SCOPED_TRACE(c.first_line);
    test::write_file(first, c.in_second ? hourly_file(3, "0", "0")
                                        : hourly_file(c.mode == 2 ? 4 : 3, c.first_line, c.zero));
    test::write_file(second, c.in_second ? hourly_file(4, c.first_line, c.zero)
                                         : hourly_file(4, "0,0,0", "0,0,0"));
    ConsoleCapture stopped;
    EXPECT_THROW(read_pattern_table(first, second, main, demand, c.mode), ProcessStop);
    EXPECT_NE(stopped.text().find(c.in_second ? second : first), std::string::npos)
        << stopped.text();
    EXPECT_NE(stopped.text().find(c.message), std::string::npos) << stopped.text();
  }
}

// How one value of hour 1, block 1 is read: a 12-column field of mode 2 without a decimal
// point carries 7 implied decimals, an exponent included; a line of mode 1 gives its first
// value, which ends at a blank or a comma.
TEST(NetworkDemandPatterns, ValuesReadAsTheirFormatsGiveThem) {
  const std::string first = (test::temp_dir() / "main_values.txt").string();
  const std::string second = (test::temp_dir() / "demand_values.txt").string();
  struct CASE {
    int32_t mode;
    std::string line;
    double main;    // hourly main (1, 1)
    double demand;  // hourly demand (1, 1, 1)
  };
  const std::string zeros = "      0.0000      0.0000      0.0000      0.0000";
  const CASE cases[] = {
      {2, "        15E2      0.0000      0.0000        36E8", 0.1, 1.5e-4 / 3600.0},
      {2, "       1.5E2      0.0000      0.0000     3.6E+03", 1.0, 150.0 / 3600.0},
      {2, "     3600000      0.0000      0.0000  3600000000", 0.1, 0.36 / 3600.0},
      {0, "42.5,7", 42.5, 0.0},
      {0, "  42.5 7", 42.5, 0.0},
      {0, "\t-3.25e1,", -32.5, 0.0},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.line);
    test::write_file(first, hourly_file(c.mode == 2 ? 4 : 3, c.line, c.mode == 2 ? zeros : "0"));
    test::write_file(second, hourly_file(4, "0,0,0", "0,0,0"));
    Array2<double> main;
    Array3<double> demand;
    read_pattern_table(first, second, main, demand, c.mode);
    EXPECT_TRUE(test::close(main(1, 1), c.main, 0.0, 1e-14)) << main(1, 1);
    EXPECT_TRUE(test::close(demand(1, 1, 1), c.demand, 0.0, 1e-14)) << demand(1, 1, 1);
  }
}

TEST(NetworkDemandPatterns, PatternTablesAdvanceOneHourARow) {
  NETWORK_BERNOULLI net;
  net.used_step_count = 48;
  net.time_step = 1800.0;
  net.exchange_count = 3;
  allocate_pattern_lists(net, 3, 0);
  Array2<double> main(24, 3);
  Array3<double> demand(24, 4, 3);
  for (int32_t h = 1; h <= 24; ++h) {
    for (int32_t b = 1; b <= 3; ++b) main(h, b) = 100.0 * b + h;
    for (int32_t b = 1; b <= 4; ++b) {
      for (int32_t k = 1; k <= 3; ++k) demand(h, b, k) = 10.0 * b + k + 0.01 * h;
    }
  }
  Array1<std::string> ids(3), labels;
  ids(1) = "D1";
  ids(2) = "M1";
  ids(3) = "XX";
  Array1<double> weights(2);
  weights.fill(2.0);  // sum 4
  Array1<int32_t> signs(3), blocks(2);
  signs(1) = 1;
  signs(2) = -1;
  signs(3) = 1;
  blocks(1) = 2;
  blocks(2) = 1;
  Array2<int32_t> positions(1, 2);
  positions(1, 1) = 3;
  positions(1, 2) = 2;
  // Total 8 and flag 1: the declared pattern scaled by 4 / 8, the main ones by 1 / 8.
  build_pattern_tables(net, main, demand, ids, labels, weights, signs, positions, blocks,
                       std::nullopt, 8, 1);
  ASSERT_EQ(labels.size(), 3);
  for (int32_t i = 1; i <= 3; ++i) ASSERT_NE(net.exchange_patterns(i), nullptr);
  const TABULAR_VALUES& d = *net.exchange_patterns(1);
  const TABULAR_VALUES& m = *net.exchange_patterns(2);
  const TABULAR_VALUES& x = *net.exchange_patterns(3);
  EXPECT_EQ(d.name, "D1");
  EXPECT_EQ(net.exchange_patterns(1)->interpolation_mode, 2);
  EXPECT_EQ(d.tag, 1);
  ASSERT_EQ(d.row_count, 48);
  for (int32_t r = 1; r <= 48; ++r) {
    const int32_t h = (r - 1) % 24 + 1;
    EXPECT_EQ(d.values(r, 1), (r - 1) * 1800.0) << r;
    EXPECT_EQ(d.values(r, 3), h) << r;
    EXPECT_TRUE(test::close(d.values(r, 2), (32.0 + 0.01 * h) * 0.5, 1e-14, 1e-14)) << r;
    EXPECT_TRUE(test::close(m.values(r, 2), -(200.0 + h) / 8.0, 1e-14, 1e-14)) << r;
    EXPECT_EQ(x.values(r, 2), 0.0) << r;  // the marker "XX"
  }
  EXPECT_EQ(d.values(25, 1), 43200.0);
  EXPECT_EQ(d.values(25, 3), 1.0);
}

// A pattern built where the network had no table is the exchange of that number: the
// chambers then link it as a main pattern. An exchange that had a table of its own keeps it.
TEST(NetworkDemandPatterns, BuiltPatternsAreTheExchangesTheChambersLink) {
  NETWORK_BERNOULLI net;
  net.reset_network_lists();
  net.used_step_count = 24;
  net.time_step = 3600.0;
  net.allocate_network_elements(1, 0, 0, 0, 0, 0, 0);
  net.chamber(1).chamber_number = 1;
  net.chamber(1).initialise_chamber(6, VERTEX{}, false, 0.0, std::nullopt, std::nullopt,
                                    std::nullopt, "C1");
  net.exchange_count = 3;
  allocate_pattern_lists(net, 3, 0);
  TABULAR_VALUES own;
  own.init_tabular_values();
  own.allocate_tabular_values(24, 3);
  own.name = "Own";
  net.exchange_series = Array1<TABULAR_VALUES*>(3);
  net.exchange_series.fill(nullptr);
  net.exchange_series(1) = &own;
  net.exchange_chambers.allocate(3);
  Array2<double> main(24, 3);
  Array3<double> demand(24, 4, 3);
  main.fill(7.2);
  demand.fill(3.6);
  Array1<std::string> ids(3), labels;
  ids(1) = "SP";
  ids(2) = "M1";
  ids(3) = "M2";
  Array1<double> weights(1);
  weights(1) = 1.0;
  Array1<int32_t> signs(3), blocks(2);
  signs.fill(1);
  blocks(1) = 1;
  blocks(2) = 2;
  Array2<int32_t> positions(1, 2);
  positions.fill(1);
  build_pattern_tables(net, main, demand, ids, labels, weights, signs, positions, blocks);
  EXPECT_EQ(net.exchange_series(1), &own);
  for (int32_t i = 2; i <= 3; ++i) {
    ASSERT_NE(net.exchange_patterns(i), nullptr) << i;
    EXPECT_EQ(net.exchange_series(i), net.exchange_patterns(i)) << i;
  }
  assign_demand_patterns_to_chambers(net, ids, 1, Array2<std::string>());
  const CHAMBER& c = net.chamber(1);
  ASSERT_EQ(c.exchange_name_count, 2);
  EXPECT_EQ(c.exchange_names(1), "M1");
  EXPECT_EQ(c.exchange_names(2), "M2");
}

// What a re-import must give back: chambers, elements with their ends and attributes,
// patterns.
struct NETWORK_SUMMARY {
  std::map<std::string, std::vector<double>> chambers;
  std::map<std::string, std::string> elements;
  std::map<std::string, std::vector<double>> values;
  bool operator==(const NETWORK_SUMMARY&) const = default;
};

NETWORK_SUMMARY summary_of(const NETWORK_BERNOULLI& n) {
  NETWORK_SUMMARY s;
  for (int32_t k = 1; k <= n.chamber_count; ++k) {
    const CHAMBER& c = *n.chamber_slots(k);
    s.chambers[c.name] = {k <= n.plain_chamber_count ? 1.0 : 2.0, c.position.x, c.position.y,
                          c.position.z};
  }
  const auto link = [&](const std::string& kind, const PIPE& p) {
    s.elements[kind + p.name] = p.upstream_chamber->name + ">" + p.downstream_chamber->name + " " +
                                p.material;
    s.values[kind + p.name] = {p.diameter, p.roughness, p.length};
  };
  for (int32_t i = 1; i <= n.pipe_count; ++i) link("pipe ", n.pipes(i));
  for (int32_t i = 1; i <= n.valve_count; ++i) {
    link("valve ", n.valves(i));
    const VALVE& v = n.valves(i);
    s.values["valve gate " + v.name] = {v.valve_width, v.valve_height, v.manoeuvre_value,
                                        double(v.closed), double(v.closing)};
  }
  for (int32_t i = 1; i <= n.weir_count; ++i) {
    link("weir ", n.weirs(i));
    const DEVERSOIR& w = n.weirs(i);
    s.values["weir law " + w.name] = {w.weir_coefficient, w.weir_width, w.crest_level,
                                      double(w.weir_law)};
  }
  for (int32_t i = 1; i <= n.pump_count; ++i) {
    const PUMP_LINEAR& u = n.pumps(i);
    s.elements["pump " + u.name] = u.first_chamber->name + ">" + u.second_chamber->name + " " +
                                   u.curve_file_name + " " + u.pattern_file_name;
  }
  for (const auto* list : {&n.exchange_patterns, &n.saved_patterns}) {
    for (int32_t k = 1; k <= list->size(); ++k) {
      const TABULAR_VALUES* t = (*list)(k);
      if (t == nullptr) continue;
      std::vector<double>& v = s.values["pattern " + t->name];
      v.push_back(t->user_code);
      for (int32_t r = 1; r <= t->row_count; ++r) v.insert(v.end(), {t->values(r, 1), t->values(r, 2)});
    }
  }
  return s;
}

TEST(NetworkExportRoundTrip, ExportThenImportGivesTheSameNetwork) {
  for (const std::string name : {"two_reservoirs", "fixture"}) {
    std::string dir = copy_fixture(name);
    DYNAMIC_LIST_OF_GROUP options;
    options.init_parameter_groups();
    if (name == "fixture") {
      options.add_group("Active options");
      options.add_parameter_to_group("Network", std::string("Name Directory for connectors El."));
      // Without the patterns, without the junctions' exchanges that name them.
      fs::remove_all(dir + "Patterns");
      fs::remove(dir + "Extra_data_Junctions/ConsMeters.I");
      fs::remove(dir + "Extra_data_Junctions/BC_Water_Exchanges.S");
    } else {
      write_patterns(dir);
    }
    NETWORK_BERNOULLI first, second;
    ConsoleCapture capture;
    import_pipe_network(first, dir, std::nullopt, &options);
    ASSERT_GT(first.pipe_count, 0) << name;
    std::string out = (test::temp_dir() / ("exported_" + name)).string() + "/";
    export_pipe_network(first, out, 0, true);
    import_pipe_network(second, out);
    EXPECT_EQ(second.pipe_count, first.pipe_count) << name;
    const NETWORK_SUMMARY a = summary_of(first), b = summary_of(second);
    EXPECT_EQ(a.chambers, b.chambers) << name;
    EXPECT_EQ(a.elements, b.elements) << name;
    ASSERT_EQ(a.values.size(), b.values.size()) << name;
    for (const auto& [key, v] : a.values) {
      ASSERT_EQ(b.values.count(key), 1u) << name << " " << key;
      EXPECT_TRUE(test::all_close(b.values.at(key), v, 1e-12, 1e-12)) << name << " " << key;
    }
  }
}

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

// A pattern of the folder whose slot has since been given another table of the same name is
// written once, with the values of the table the network now uses: the exported folder holds
// one group of each name, and the import reads the new values back.
TEST(NetworkExportRoundTrip, SlotTableReplacesThePatternOfItsName) {
  install_network_run_operations();
  std::string dir = copy_fixture("two_reservoirs_demands");
  NETWORK_BERNOULLI first;
  {
    ConsoleCapture capture;
    import_pipe_network(first, dir);
  }
  // A slot whose number is not its pattern's code, so that the two groups would be two folders.
  int32_t slot = 0;
  for (int32_t e = first.exchange_series.size(); e >= 1; --e) {
    if (first.exchange_series(e) && first.exchange_series(e)->user_code != e) slot = e;
  }
  ASSERT_GE(slot, 1);
  const std::string name(trim_trailing_blanks(first.exchange_series(slot)->name));
  TABULAR_VALUES bound;
  bound.copy_tabular_values(*first.exchange_series(slot));
  for (int32_t r = 1; r <= bound.row_count; ++r) bound.values(r, 2) = 7.0;
  first.exchange_series(slot) = &bound;
  const std::string out = (test::temp_dir() / "exported_bound").string() + "/";
  {
    ConsoleCapture capture;
    export_pipe_network(first, out, 0, true);
  }
  std::vector<std::string> groups;
  for (const auto& entry : fs::directory_iterator(out + "Patterns")) {
    groups.push_back(entry.path().filename().string());
  }
  std::sort(groups.begin(), groups.end());
  ASSERT_EQ(groups.size(), 4u);
  EXPECT_EQ(std::count_if(groups.begin(), groups.end(),
                          [&](const std::string& g) { return g.rfind(name + ",", 0) == 0; }),
            1)
      << name;
  NETWORK_BERNOULLI second;
  std::string again = out;
  {
    ConsoleCapture capture;
    import_pipe_network(second, again);
  }
  int32_t found = 0;
  for (TABULAR_VALUES* t : second.exchange_patterns) {
    if (t == nullptr || trim_trailing_blanks(t->name) != name) continue;
    ++found;
    for (int32_t r = 1; r <= t->row_count; ++r) EXPECT_EQ(t->values(r, 2), 7.0) << r;
  }
  EXPECT_EQ(found, 1);
}

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

// A pump's coefficient sets as the laws read them: the type, the head series, the two
// steepness pairs and the three further series, each with its count.
struct PUMP_SET {
  int32_t type = 0;
  std::vector<double> steepness;
  std::vector<int32_t> counts;
  std::vector<std::vector<double>> series;
  bool operator==(const PUMP_SET&) const = default;
};

// Failures show the sets in full, with every digit.
std::ostream& operator<<(std::ostream& o, const PUMP_SET& s) {
  o.precision(17);
  o << "type " << s.type << ", steepness";
  for (const double v : s.steepness) o << " " << v;
  o << ", counts";
  for (const int32_t v : s.counts) o << " " << v;
  for (const auto& series : s.series) {
    o << ", series";
    for (const double v : series) o << " " << v;
  }
  return o;
}

std::map<std::string, PUMP_SET> pump_sets_of(const NETWORK_BERNOULLI& n) {
  const auto values = [](const Array1<double>& a) {
    std::vector<double> v;
    if (!a.is_allocated()) return v;
    for (int64_t k = 1; k <= a.size(); ++k) v.push_back(a(k));
    return v;
  };
  std::map<std::string, PUMP_SET> out;
  for (int32_t i = 1; i <= n.pump_count; ++i) {
    const PUMP_LINEAR& u = n.pumps(i);
    out[std::string(trim_trailing_blanks(u.name))] = {
        u.curve_type,
        {u.head_steepness, u.aux_steepness, u.size_steepness, u.aux_size_steepness},
        {u.head_coefficient_count, u.size_coefficient_count, u.aux_coefficient_count,
         u.aux_size_coefficient_count},
        {values(u.head_coefficients), values(u.size_coefficients), values(u.aux_coefficients),
         values(u.aux_size_coefficients)}};
  }
  return out;
}

// The fixture's pump with its pump-turbine block, with the turbine law (a negative type) on its
// curve file or without one: exported and imported again, every pump has its sets back, bit for
// bit, values that no short decimal gives included.
TEST(NetworkExportRoundTrip, PumpTurbineSetsComeBackBitForBit) {
  const std::string turbine =
      "2,1,PU1\n0.1,0.7\n1e-3,2.0000000000000004\n2,2,1,1\n0.3\n-1.1\n"
      "0.33333333333333331\n0.7\n1e-3\n2.5e-7\n";
  struct CASE {
    std::string name;
    std::function<void(const std::string&)> edit;
  };
  const CASE cases[] = {
      {"as given", [](const std::string&) {}},
      {"a full block on the curve file's pump",
       [&](const std::string& d) {
         test::write_file(d + "Network/Pump_Type.I", "2,1,-1\n");
         test::write_file(d + "Network_Vectors/Pu_Tu_coeff.tcef", turbine);
       }},
      {"turbine law without a curve file",
       [&](const std::string& d) {
         fs::remove(d + "Network/Pump_Curve.S");
         test::write_file(d + "Network/Pump_Type.I", "2,1,-2\n");
         test::write_file(d + "Network_Vectors/Pu_Tu_coeff.tcef", turbine);
       }},
  };
  for (const CASE& c : cases) {
    std::string dir = copy_fixture("fixture");
    fs::remove_all(dir + "Patterns");
    fs::remove(dir + "Extra_data_Junctions/ConsMeters.I");
    fs::remove(dir + "Extra_data_Junctions/BC_Water_Exchanges.S");
    c.edit(dir);
    DYNAMIC_LIST_OF_GROUP options;
    options.init_parameter_groups();
    options.add_group("Active options");
    options.add_parameter_to_group("Network", std::string("Name Directory for connectors El."));
    NETWORK_BERNOULLI first, second;
    ConsoleCapture capture;
    import_pipe_network(first, dir, std::nullopt, &options);
    const std::map<std::string, PUMP_SET> sets = pump_sets_of(first);
    ASSERT_EQ(sets.size(), 1u) << c.name;
    ASSERT_GE(sets.at("PU1").series[1].size(), 1u) << c.name;  // a size series to lose
    std::string out = (test::temp_dir() / "exported_turbine").string() + "/";
    fs::remove_all(out);
    export_pipe_network(first, out, 0, true);
    import_pipe_network(second, out);
    EXPECT_EQ(pump_sets_of(second), sets) << c.name;
  }
  // Two pumps, the example's and a second one from J1 to J2, a set given by a host to the
  // second only: the block finds its own pump again.
  {
    const fs::path dir = test::temp_dir() / "two_pumps";
    fs::remove_all(dir);
    fs::copy(std::string(NOLT_NETWORK_EXAMPLE), dir, fs::copy_options::recursive);
    const std::string vectors = test::read_file(dir / "Network_Vectors.vecz");
    const std::string pumps = "pumps\n1\n";
    const size_t at = vectors.find(pumps);
    ASSERT_NE(at, std::string::npos);
    test::write_file(dir / "Network_Vectors.vecz",
                     vectors.substr(0, at) + "pumps\n2\n" + vectors.substr(at + pumps.size()) +
                         "PU2\n2\n300 0 10\n700 0 10\n"
                         "0,1,0,#FALSE#,#FALSE#,#FALSE#,#FALSE#,0,#FALSE#\n"
                         "\"...\",5,0.0,0.0,#FALSE#,#FALSE#,\"arial\",10,0,#FALSE#\n#TRUE#\n");
    NETWORK_BERNOULLI first, second;
    ConsoleCapture capture;
    std::string path = dir.string() + "/";
    import_pipe_network(first, path);
    ASSERT_EQ(first.pump_count, 2);
    ASSERT_EQ(first.pumps(2).name, "PU2");
    const std::vector<double> head{0.2, 1.0 / 3.0}, size{1.2}, aux{0.2, 0.2 / 7.0, -0.2},
        aux_size{};
    const std::array<double, 2> head_pair{0.2, 0.4}, size_pair{0.6, 0.8};
    first.pumps(2).set_pump_characteristic(&head, &size, &aux, &aux_size, &head_pair, &size_pair,
                                           nullptr);
    const std::map<std::string, PUMP_SET> sets = pump_sets_of(first);
    std::string out = (test::temp_dir() / "exported_two").string() + "/";
    fs::remove_all(out);
    export_pipe_network(first, out, 0, true);
    import_pipe_network(second, out);
    EXPECT_EQ(pump_sets_of(second), sets);
  }
  // A network whose pumps hold no pump-turbine set is written without the file.
  const fs::path plain = test::temp_dir() / "plain_pumps";
  fs::remove_all(plain);
  fs::copy(std::string(NOLT_NETWORK_EXAMPLE), plain, fs::copy_options::recursive);
  NETWORK_BERNOULLI net;
  ConsoleCapture capture;
  std::string path = plain.string() + "/";
  import_pipe_network(net, path);
  ASSERT_EQ(net.pump_count, 1);
  const std::string out = (test::temp_dir() / "exported_plain").string() + "/";
  fs::remove_all(out);
  export_pipe_network(net, out, 0, true);
  EXPECT_TRUE(fs::exists(out + "Network_Vectors.vecz"));
  EXPECT_FALSE(fs::exists(out + "Network_Vectors/Pu_Tu_coeff.tcef"));
}

// The power-law pump of the example without its curve file, its coefficients from
// "Coeff_Pumps.coef": the name line finds the pump as every other element file names it, its
// leading blanks aside (as an earlier export wrote a name that began with one); and a pump that
// a host named with a leading blank is written under the name the vector file gives it back.
TEST(NetworkExportRoundTrip, PumpCoefficientsFindTheirPumpWhateverTheLeadingBlanks) {
  const std::vector<double> law{2.0, 0.0025, 20.0};
  for (const std::string line : {"PU1", " PU1", "  PU1  "}) {
    const fs::path dir = test::temp_dir() / "power_pump";
    fs::remove_all(dir);
    fs::copy(std::string(NOLT_NETWORK_EXAMPLE), dir, fs::copy_options::recursive);
    fs::remove(dir / "Network_Vectors/Pump_Curve.S");
    test::write_file(dir / "Network_Vectors/Pump_Type.I", "2,1,2\n");
    test::write_file(dir / "Network_Vectors/Coeff_Pumps.coef", line + "\n3\n2.0\n0.0025\n20.0\n");
    NETWORK_BERNOULLI first, second;
    ConsoleCapture capture;
    std::string path = dir.string() + "/";
    import_pipe_network(first, path);
    ASSERT_EQ(first.pump_count, 1) << '"' << line << '"';
    EXPECT_EQ(pump_sets_of(first).at("PU1").series[0], law) << '"' << line << '"';
    first.pumps(1).name = " PU1";
    std::string out = (test::temp_dir() / "exported_power").string() + "/";
    fs::remove_all(out);
    export_pipe_network(first, out, 0, true);
    EXPECT_EQ(test::read_file(out + "Network_Vectors/Coeff_Pumps.coef").substr(0, 4), "PU1\n")
        << '"' << line << '"';
    import_pipe_network(second, out);
    ASSERT_EQ(second.pump_count, 1) << '"' << line << '"';
    EXPECT_EQ(second.pumps(1).name, "PU1") << '"' << line << '"';
    EXPECT_EQ(pump_sets_of(second).at("PU1").series[0], law) << '"' << line << '"';
  }
}

}  // namespace
}  // namespace nolt
