// Infiltration zones of a river network read from its ".infil"/".inf" pair, and the inflow
// controls of an outside driver on a network of three zones.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/params/generic_parameters.hpp"
#include "core/text/text.hpp"
#include "fv1d/model/network_1d_fv_pw.hpp"
#include "fv1d/model/river_folder_test_support.hpp"
#include "fv1d/physics/node_1d_pure_water.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// A 300 m channel of 30 cells (10 m wide, bed slope 0.001, 1 m deep at rest, outlet level
// 9.7 m, closed upstream); zone 1 over segments 1-10 (2 m3/s), zone 2 over 11-20 (3 m3/s),
// zone 3 over 21-30 (4 m3/s, one row); the zone series files "z1.txt" to "z3.txt".
struct ThreeZones {
  test::RiverFolder folder;
  std::unique_ptr<NETWORK_1D_FV_PW> network;

  test::RiverThreads threads{2};

  explicit ThreeZones(const std::string& tag) {
    folder.folder = test::temp_dir() / tag;
    folder.reaches = {test::straight_reach(0, 0, 10.0, 300.0, 0, 9.7, 30)};
    folder.write_channel(1e5, 0.4, 10.0, 0.03, 1.0);
    folder.write_conditions({{1, 1, 99, 0.0}, {1, -1, 2, 10.7}});
    folder.write(".infil", "3\nz1.txt\nz2.txt\nz3.txt\n");
    test::write_file(folder.folder / "z1.txt", "2\n0 2.0\n1e6 2.0\n");
    test::write_file(folder.folder / "z2.txt", "2\n0 3.0\n1e6 3.0\n");
    test::write_file(folder.folder / "z3.txt", "1\n0 4.0\n");
    std::string rows = "30\n";
    for (int s = 1; s <= 30; ++s)
      rows += "1 1 " + std::to_string(s) + " " + std::to_string((s - 1) / 10 + 1) + "\n";
    folder.write(".inf", rows);
    network = std::make_unique<NETWORK_1D_FV_PW>();
    network->set_simulation_paths(folder.folder.string() + "/", folder.name);
    ConsoleCapture quiet;
    network->read_skeleton_vecz_1d();
    network->results_enabled = false;
  }

  // The lateral inflow over the nodes of segments first .. first + 9, in m3/s.
  double inflow(int32_t first) {
    double q = 0.0;
    for (int32_t s = first; s < first + 10; ++s) {
      NODE_1D_FV& node = network->node_of_segment(1, 1, s);
      q += node.source_terms(1) * node.length;
    }
    return q;
  }
  void step() {
    ConsoleCapture quiet;
    network->evaluate_dt_1d_fv();
    network->compute_one_time_step_1d_fv();
  }
  // Every data file of the folder (not the log) with its bytes.
  std::vector<std::pair<std::string, std::string>> files() const {
    std::vector<std::pair<std::string, std::string>> all;
    for (const auto& e : std::filesystem::directory_iterator(folder.folder))
      if (e.path().extension() != ".log")
        all.emplace_back(e.path().filename().string(), test::read_file(e.path()));
    std::sort(all.begin(), all.end());
    return all;
  }
};

TEST(ZoneInflow1d, ThePairLinksEachZoneToItsNodesAndTheStepSpreadsItsDischarge) {
  ThreeZones z("zones_read");
  NETWORK_1D_FV_PW& n = *z.network;
  ASSERT_EQ(n.infiltration_zones.nb_zones, 3);
  EXPECT_EQ(n.infiltration_zones.zones(2).name, "z2.txt");
  EXPECT_EQ(n.get_infiltration_zone_1d(3), &n.infiltration_zones.zones(3));
  for (int32_t k : {0, 4, -1}) EXPECT_EQ(n.get_infiltration_zone_1d(k), nullptr);
  EXPECT_EQ(n.infiltration_nodes().count, 30);
  for (int32_t i = 1; i <= n.node_count; ++i)
    EXPECT_TRUE(static_cast<NODE_1D_PURE_WATER&>(*n.nodes(i)).infiltrated);
  // Each zone's discharge per unit length over the zone's nodes: the total enters whole.
  z.step();
  EXPECT_TRUE(test::close(z.inflow(1), 2.0, 1e-12, 1e-12));
  EXPECT_TRUE(test::close(z.inflow(11), 3.0, 1e-12, 1e-12));
  EXPECT_TRUE(test::close(z.inflow(21), 4.0, 1e-12, 1e-12));
  const double q = n.node_of_segment(1, 1, 5).source_terms(1);
  EXPECT_TRUE(test::close(q, 2.0 / 100.0, 1e-15, 1e-12));
}

TEST(ZoneInflow1d, ABoundVariableAndASeriesSetByNameActFromTheNextStep) {
  ThreeZones z("zones_bound");
  NETWORK_1D_FV_PW& n = *z.network;
  double host = 5.0;
  n.bind_infiltration_zone_by_name_1d(" z2.txt ", &host);
  EXPECT_EQ(n.infiltration_zones.zones(2).evaluation_type, -1);
  z.step();
  EXPECT_TRUE(test::close(z.inflow(11), 5.0, 1e-12, 1e-12));
  host = -1.5;  // a withdrawal
  z.step();
  EXPECT_TRUE(test::close(z.inflow(11), -1.5, 1e-12, 1e-12));

  TABULAR_VALUES table;
  table.init_tabular_values();
  table.allocate_tabular_values(2, 2);
  table.values(1, 1) = 0.0;
  table.values(2, 1) = 1e7;
  table.values(1, 2) = table.values(2, 2) = 7.0;
  // Through the shared operation table: the root's slot does nothing, the network's acts.
  MESH_GEN& model = n;
  model.impose_zone_hydrogram("z1.txt", table);
  EXPECT_TRUE(test::close(z.inflow(1), 2.0, 1e-12, 1e-12));
  z.step();
  EXPECT_TRUE(test::close(z.inflow(1), 7.0, 1e-12, 1e-12));
  EXPECT_TRUE(test::close(z.inflow(21), 4.0, 1e-12, 1e-12));
}

TEST(ZoneInflow1d, AdvancingMovesTheFirstNZonesAndTheOutletOfKind2) {
  ThreeZones z("zones_advance");
  NETWORK_1D_FV_PW& n = *z.network;
  const double values[] = {6.0, 8.0, 99.0};
  n.set_infiltration_values_1d(std::vector<double>{2.0, 3.0, 4.0}, true,
                               std::vector<int32_t>{1, 2, 3});
  const TABULAR_VALUES& z3 = n.infiltration_zones.zones(3);
  const std::vector<double> z3_before(z3.values.begin(), z3.values.end());
  ConsoleCapture quiet;
  n.advance_inflows_and_compute_1d(std::span<const double>(values, 2), 10.9, 30.0, 2);
  const TABULAR_VALUES& z1 = n.infiltration_zones.zones(1);
  EXPECT_EQ(z1.values(1, 1), 0.0);
  EXPECT_EQ(z1.values(1, 2), 2.0);
  EXPECT_EQ(z1.values(2, 1), 30.0);
  EXPECT_EQ(z1.values(2, 2), 6.0);
  EXPECT_EQ(z1.min_abscissa, 0.0);
  EXPECT_EQ(z1.max_abscissa, 30.0);
  EXPECT_EQ(n.infiltration_zones.zones(2).values(2, 2), 8.0);
  // n = 2 leaves zone 3 alone.
  EXPECT_EQ(std::vector<double>(z3.values.begin(), z3.values.end()), z3_before);
  // The outlet's imposed level, the end time and the computation up to it.
  EXPECT_EQ(n.outlet_border()->extra_values(1), 10.9);
  EXPECT_TRUE(test::close(n.current_time, 30.0, 1e-9, 0.0));
  EXPECT_EQ(n.end_time, 30.0);
  EXPECT_EQ(n.max_iteration, 3000000);

  // An outlet of another kind gets 0 whatever the value; an interval of 0 computes nothing.
  n.outlet_border()->control_code = 3;
  n.advance_inflows_and_compute_1d(std::span<const double>(values, 3), 10.9, 0.0, 3);
  EXPECT_EQ(n.outlet_border()->extra_values(1), 0.0);
  EXPECT_TRUE(test::close(n.current_time, 30.0, 1e-9, 0.0));
  // A one-row series was made two equal rows before it moved on.
  ASSERT_EQ(z3.row_count, 2);
  EXPECT_EQ(z3.values(1, 2), 4.0);
  EXPECT_EQ(z3.values(2, 2), 99.0);
}

TEST(ZoneInflow1d, ConstantValuesResetTheClockAndFrozenSeriesReadBack) {
  ThreeZones z("zones_freeze");
  NETWORK_1D_FV_PW& n = *z.network;
  n.iteration = 12;
  n.current_time = 40.0;
  n.end_time = 50.0;
  const TABULAR_VALUES& z1 = n.infiltration_zones.zones(1);
  const std::vector<double> before(z1.values.begin(), z1.values.end());
  // Apply false resets only the clock.
  n.set_infiltration_values_1d(std::vector<double>{9.0, 9.0, 9.0}, false,
                               std::vector<int32_t>{1, 2, 3});
  EXPECT_EQ(n.iteration, 0);
  EXPECT_EQ(n.current_time, 0.0);
  EXPECT_EQ(n.end_time, 0.0);
  EXPECT_EQ(std::vector<double>(z1.values.begin(), z1.values.end()), before);
  // Zone numbers map value i to zone which(i).
  n.set_infiltration_values_1d(std::vector<double>{1.0, 2.0, 3.0}, true,
                               std::vector<int32_t>{3, 1, 2});
  EXPECT_EQ(n.infiltration_zones.zones(3).values(1, 2), 1.0);
  EXPECT_EQ(n.infiltration_zones.zones(1).values(1, 2), 2.0);
  EXPECT_EQ(n.infiltration_zones.zones(1).values(2, 1), 0.0);

  // Frozen at t = 25 with row 2's discharge, written to the output folder by file name as the
  // one row that holds it at every time.
  n.infiltration_zones.zones(2).values(2, 2) = 6.5;
  n.current_time = 25.0;
  n.freeze_infiltration_series_1d();
  for (const auto& [file, q] : std::vector<std::pair<std::string, double>>{
           {"z1.txt", 2.0}, {"z2.txt", 6.5}, {"z3.txt", 1.0}}) {
    TABULAR_VALUES back;
    back.init_tabular_values();
    back.file_name = (z.folder.folder / file).string();
    back.read_tabular_values();
    ASSERT_EQ(back.row_count, 1) << file;
    for (int32_t r = 1; r <= back.row_count; ++r) {
      EXPECT_TRUE(test::close(back.values(r, 1), 25.0, 0.0, 1e-8)) << file;
      EXPECT_TRUE(test::close(back.values(r, 2), q, 0.0, 1e-8)) << file;
    }
  }
}

// A zone frozen at t = 150 holds the discharge of its row 2 (its only row's, for a zone of one
// row) at every time, in the network that froze it and in the next run, which reads the file
// the freeze wrote over the zone's own: rows of one time give a series no reader takes, so the
// frozen zone keeps one row.
TEST(ZoneInflow1d, AFrozenZoneReadsBackWithItsValueAtEveryTime) {
  const auto read_folder = [](const test::RiverFolder& folder) {
    auto network = std::make_unique<NETWORK_1D_FV_PW>();
    network->set_simulation_paths(folder.folder.string() + "/", folder.name);
    ConsoleCapture quiet;
    network->read_skeleton_vecz_1d();
    network->results_enabled = false;
    return network;
  };
  const auto value_at = [](INFILTRATION_ZONE& zone, double t) {
    interpolate_series_at_time(zone, t);
    return zone.row(2);
  };
  struct Case {
    const char* series;
    double frozen;
  };
  for (const Case& c : {Case{"1\n0 2.0\n", 2.0}, Case{"2\n0 2.0\n100 3.0\n", 3.0},
                        Case{"3\n0 2.0\n100 3.0\n200 5.0\n", 3.0},
                        Case{"5\n0 2.0\n100 3.0\n200 5.0\n300 7.0\n400 11.0\n", 3.0}}) {
    SCOPED_TRACE(c.series);
    ThreeZones z("zones_frozen");
    test::write_file(z.folder.folder / "z1.txt", c.series);
    std::unique_ptr<NETWORK_1D_FV_PW> run = read_folder(z.folder);
    run->current_time = 150.0;
    run->freeze_infiltration_series_1d();
    INFILTRATION_ZONE& frozen = run->infiltration_zones.zones(1);
    for (const double t : {-50.0, 0.0, 150.0, 400.0, 1e6}) EXPECT_EQ(value_at(frozen, t), c.frozen) << t;
    std::unique_ptr<NETWORK_1D_FV_PW> next;
    try {
      next = read_folder(z.folder);
    } catch (const ProcessStop& e) {
      ADD_FAILURE() << e.message();
      continue;
    }
    INFILTRATION_ZONE& back = next->infiltration_zones.zones(1);
    ASSERT_GE(back.row_count, 1);
    for (int32_t r = 1; r <= back.row_count; ++r) EXPECT_EQ(back.values(r, 1), 150.0) << r;
    for (const double t : {-50.0, 0.0, 150.0, 400.0, 1e6}) EXPECT_EQ(value_at(back, t), c.frozen) << t;
  }
}

TEST(ZoneInflow1d, AMisspeltNameAZoneNumberOutsideTheCountAndAWhich4Stop) {
  ThreeZones z("zones_stops");
  NETWORK_1D_FV_PW& n = *z.network;
  const auto files = z.files();
  const std::string infil = z.folder.stem() + ".infil";
  double host = 1.0;
  TABULAR_VALUES table;
  table.init_tabular_values();
  DYNAMIC_LIST_OF_GROUP settings;
  settings.init_parameter_groups();
  settings.add_group("downstream_bc");
  settings.add_double_parameter(10.7, "value");
  settings.add_group("infil_zones");
  settings.add_integer_parameter(1, "nb");
  settings.add_group("infil_1");
  settings.add_integer_parameter(4, "which");
  const auto outlet_condition = [](int8_t which_bc, double value) {
    DYNAMIC_LIST_OF_GROUP s;
    s.init_parameter_groups();
    s.add_group("downstream_bc");
    s.add_double_parameter(value, "value");
    s.add_integer1_parameter(which_bc, "which_bc");
    return s;
  };
  DYNAMIC_LIST_OF_GROUP froude_0 = outlet_condition(4, 0.0);
  // A count of groups beyond the zones and the settings' groups asked for 2^31 entries.
  DYNAMIC_LIST_OF_GROUP huge_count = outlet_condition(1, 10.7);
  huge_count.add_group("infil_zones");
  huge_count.add_integer_parameter(2147483647, "nb");
  DYNAMIC_LIST_OF_GROUP depth_below_0 = outlet_condition(1, -0.5);
  const std::vector<std::pair<std::function<void()>, std::string>> cases = {
      {[&] { n.bind_infiltration_zone_by_name_1d("z2.tx", &host); },
       "Infiltration zone not found : z2.tx in " + infil},
      {[&] { n.set_infiltration_zone_by_name_1d("Z1.txt", table); },
       "Infiltration zone not found : Z1.txt in " + infil},
      {[&] { n.bind_infiltration_zone_by_name_1d("z2.txt", nullptr); },
       "Infiltration zone z2.txt bound to no variable"},
      {[&] {
         n.set_infiltration_values_1d(std::vector<double>{1, 2, 3}, true,
                                      std::vector<int32_t>{1, 4, 2});
       },
       "Infiltration zone 4 is not one of the 3 zones of " + infil},
      {[&] {
         n.set_infiltration_values_1d(std::vector<double>{1, 2}, true, std::vector<int32_t>{1, 2});
       },
       "2 inflow entries for the 3 infiltration zones of " + infil},
      {[&] {
         const double v[] = {1, 2, 3, 4};
         n.advance_inflows_and_compute_1d(v, 10.0, 1.0, 4);
       },
       "4 inflow values for the 3 infiltration zones of " + infil},
      {[&] { n.iterate_till_converged(settings); },
       "Infiltration zone 4 of group infil_1 is not one of the 3 zones of " + infil},
      {[&] { n.iterate_till_converged(huge_count); },
       "Key nb of group infil_zones is 2147483647, more infiltration groups than the 3 zones of " +
           infil + " and the 2 groups of the settings"},
      // An outlet Froude number of 0 gave the outlet an infinite depth.
      {[&] { n.iterate_till_converged(froude_0); },
       "The condition of the group downstream_bc (which_bc 4) has the Froude number 0, which "
       "must be above 0"},
      {[&] { n.iterate_till_converged(depth_below_0); },
       "The condition of the group downstream_bc (which_bc 1) has the depth -0.5, which must "
       "not be below 0"},
  };
  const std::vector<double> z1(n.infiltration_zones.zones(1).values.begin(),
                               n.infiltration_zones.zones(1).values.end());
  const auto kinds = n.step_kinds;
  for (const auto& [call, message] : cases) {
    ConsoleCapture capture;
    EXPECT_THROW(call(), ProcessStop) << message;
    EXPECT_NE(capture.text().find(message), std::string::npos) << capture.text();
  }
  EXPECT_EQ(std::vector<double>(n.infiltration_zones.zones(1).values.begin(),
                                n.infiltration_zones.zones(1).values.end()),
            z1);
  EXPECT_EQ(n.infiltration_zones.zones(2).evaluation_type, 1);
  EXPECT_EQ(n.step_kinds, kinds);
  EXPECT_EQ(n.window_last_node, -1);
  EXPECT_TRUE(z.files() == files);
}

TEST(ZoneInflow1d, ARowOutsideTheSkeletonStopsNamingTheFileAndTheRow) {
  for (const std::string row : {"2 1 3 1", "1 2 3 1", "1 1 31 1", "1 1 0 1"}) {
    test::RiverFolder f;
    f.folder = test::temp_dir() / "zones_outside";
    f.reaches = {test::straight_reach(0, 0, 10.0, 300.0, 0, 9.7, 30)};
    f.write_skeleton();
    f.write(".infil", "1\nz1.txt\n");
    test::write_file(f.folder / "z1.txt", "1\n0 2.0\n");
    f.write(".inf", "2\n1 1 1 1\n" + row + "\n");
    f.write_needed_defaults();
    NETWORK_1D_FV_PW n;
    n.set_simulation_paths(f.folder.string() + "/", f.name);
    ConsoleCapture capture;
    EXPECT_THROW(n.read_skeleton_vecz_1d(), ProcessStop) << row;
    std::istringstream s(row);
    int zone = 0, vector = 0, segment = 0;
    s >> zone >> vector >> segment;
    const std::string message = "Infiltration zone row outside the skeleton : zone " +
                                std::to_string(zone) + ", vector " + std::to_string(vector) +
                                ", segment " + std::to_string(segment) + " in " + f.stem() + ".inf";
    EXPECT_NE(capture.text().find(message), std::string::npos) << capture.text();
  }
}

// The outside driver's cycle: constant inflows set once, then the next interval computed on
// the state the last one left. Four intervals of 30 s give, bit for bit, the state of one
// interval of 120 s ("Round Time" 0.5 s: the steps of the single run meet the end of every
// interval, so that both runs take the same steps), the closed channel holds its start water
// plus the 9 m3/s of the zones after every interval, and the result set holds the rows of the
// single run: every row once, none skipped, times going forward (the stored step number is
// the iteration count of the interval, which the set keeps for information only).
TEST(ZoneInflow1d, IntervalsOfTheOutsideDriverGoOnAsOneRun) {
  const auto closed_channel = [](const std::string& tag) {
    test::RiverFolder folder;
    folder.folder = test::temp_dir() / tag;
    folder.reaches = {test::straight_reach(0, 0, 10.0, 300.0, 0, 9.7, 30)};
    folder.write_channel(1e5, 0.4, 10.0, 0.03, 1.0);
    auto parameters = test::run_parameters(1e5, 10.0, 2, 0.4);
    parameters[0].second.push_back({"Round Time", "0.5"});
    folder.write_parameters(parameters);
    folder.write_conditions({{1, 1, 99, 0.0}, {1, -1, 99, 0.0}});
    folder.write(".infil", "3\nz1.txt\nz2.txt\nz3.txt\n");
    for (const char* z : {"z1.txt", "z2.txt", "z3.txt"}) test::write_file(folder.folder / z, "1\n0 1.0\n");
    std::string rows = "30\n";
    for (int s = 1; s <= 30; ++s)
      rows += "1 1 " + std::to_string(s) + " " + std::to_string((s - 1) / 10 + 1) + "\n";
    folder.write(".inf", rows);
    auto network = std::make_unique<NETWORK_1D_FV_PW>();
    network->set_simulation_paths(folder.folder.string() + "/", folder.name);
    ConsoleCapture quiet;
    network->read_skeleton_vecz_1d();
    return network;
  };
  const auto water = [](const NETWORK_1D_FV_PW& n) {
    double v = 0.0;
    for (int32_t i = 1; i <= n.node_count; ++i) v += n.nodes(i)->unknowns(2).start_value * n.nodes(i)->length;
    return v;
  };
  const auto states = [](const NETWORK_1D_FV_PW& n) {
    std::vector<double> s;
    for (int32_t i = 1; i <= n.node_count; ++i)
      s.insert(s.end(), {n.nodes(i)->unknowns(2).start_value, n.nodes(i)->unknowns(3).start_value});
    return s;
  };
  std::unique_ptr<NETWORK_1D_FV_PW> stepped = closed_channel("driver_intervals");
  std::unique_ptr<NETWORK_1D_FV_PW> whole = closed_channel("driver_whole");
  const std::vector<double> q{2.0, 3.0, 4.0};
  const std::vector<int32_t> zones{1, 2, 3};
  stepped->set_infiltration_values_1d(q, true, zones);
  whole->set_infiltration_values_1d(q, true, zones);
  const double start = water(*stepped);
  {
    ConsoleCapture quiet;
    for (int k = 1; k <= 4; ++k) {
      stepped->advance_inflows_and_compute_1d(q, 0.0, 30.0, 3);
      EXPECT_EQ(stepped->current_time, 30.0 * k);
      EXPECT_TRUE(test::close(water(*stepped), start + 9.0 * 30.0 * k, 0.0, 1e-13)) << k;
    }
    whole->advance_inflows_and_compute_1d(q, 0.0, 120.0, 3);
  }
  EXPECT_EQ(whole->current_time, 120.0);
  EXPECT_EQ(states(*stepped), states(*whole));
  stepped->close_simulation_logs();
  whole->close_simulation_logs();
  const auto set_file = [](const NETWORK_1D_FV_PW& n, const char* extension) {
    return test::read_file(std::filesystem::path(std::string(trim_trailing_blanks(n.output_directory))) /
                           (std::string("network1") + extension));
  };
  for (const char* extension : {".RA", ".RH", ".RQ", ".RS"})
    EXPECT_EQ(set_file(*stepped, extension), set_file(*whole, extension)) << extension;
  // Header: the node count, x y z of every node, then a step number and a time per row.
  const std::string a = set_file(*stepped, ".HEAD"), b = set_file(*whole, ".HEAD");
  ASSERT_EQ(a.size(), b.size());
  const size_t table = 4 + 12 * static_cast<size_t>(stepped->node_count);
  ASSERT_EQ((a.size() - table) % 8, 0u);
  EXPECT_EQ((a.size() - table) / 8, 12u);  // 0, 10, ..., 110 s
  EXPECT_EQ(a.substr(0, table), b.substr(0, table));
  for (size_t r = table; r < a.size(); r += 8) EXPECT_EQ(a.substr(r + 4, 4), b.substr(r + 4, 4)) << (r - table) / 8;
}

}  // namespace
}  // namespace nolt
