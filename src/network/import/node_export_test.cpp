#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/process/run_command.hpp"
#include "network/import/network_fixture.hpp"
#include "network/import/node_export.hpp"
#include "network/import/pipe_network_import.hpp"
#include "network/preparation/element_export_zones.hpp"
#include "network/preparation/network_graph_fixture.hpp"
#include "test_support.hpp"
#include "vectors/shapefiles/vector_shapefiles.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

// ogrinfo's report of every layer of a file (with -so its summary only).
std::string ogrinfo(const std::string& file, bool summary) {
  std::string out;
  std::vector<std::string> args{"-ro", "-al"};
  if (summary) args.push_back("-so");
  args.push_back(as_command_argument_path(file));
  EXPECT_EQ(run_command_capture("ogrinfo", args, out), 0) << file;
  return out;
}

int32_t feature_count(const std::string& report) {
  std::smatch m;
  if (!std::regex_search(report, m, std::regex("Feature Count: ([0-9]+)"))) return -1;
  return std::stoi(m[1]);
}

// The field names of a summary, in order ("Name: String (..)" lines).
std::vector<std::string> field_names(const std::string& report) {
  std::vector<std::string> out;
  std::istringstream in(report);
  std::string line;
  bool fields = false;
  while (std::getline(in, line)) {
    if (line.rfind("Layer SRS", 0) == 0 || line.rfind("Geometry Column", 0) == 0) continue;
    const auto colon = line.find(": ");
    if (line.rfind("Extent:", 0) == 0) fields = true;
    if (!fields || colon == std::string::npos || line.find(" (") == std::string::npos) continue;
    if (line.find("String") == std::string::npos && line.find("Real") == std::string::npos &&
        line.find("Integer") == std::string::npos)
      continue;
    out.push_back(line.substr(0, colon));
  }
  return out;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The numbers of a bound file, one per line.
std::vector<double> numbers_of(const std::string& path) {
  std::vector<double> out;
  std::istringstream in(read_file(path));
  double x = 0.0;
  while (in >> x) out.push_back(x);
  return out;
}

// Two reservoirs and three junctions joined by five pipes, imported from their directory: the
// element shapefile, the pipe zone set and the two node shapefiles read back by ogrinfo.
TEST(NetworkExportsOgrinfo, ImportedNetworkElementsPipesAndNodes) {
  std::string dir = test::copy_network_fixture("two_reservoirs");
  NETWORK_BERNOULLI net;
  {
    ConsoleCapture capture;
    import_pipe_network(net, dir);
  }
  ASSERT_EQ(net.pipe_count, 5);
  ASSERT_EQ(net.chamber_count, 5);

  export_network_elements_to_shapefile(net, dir + "elements");
  const std::string elements = ogrinfo(dir + "elements.shp", true);
  EXPECT_NE(elements.find("Geometry: Line String"), std::string::npos) << elements;
  EXPECT_EQ(feature_count(elements), net.pipe_count + net.pump_count + net.valve_count);
  // The materials differ from "X": the material column joins the five fixed ones.
  EXPECT_EQ(field_names(elements), (std::vector<std::string>{"Index_Pos", "Diameter", "Rugosity",
                                                             "Length", "IC_Vector", "Material"}))
      << elements;
  // Each pipe vector names its pipe and takes its position as link number.
  for (int32_t i = 1; i <= net.pipe_count; ++i) EXPECT_EQ(net.pipes(i).link_number, i);

  TREE_ZONES zones;
  build_pipe_attribute_zones(zones, net);
  ASSERT_EQ(zones.zones.count, 5);
  export_zones_to_shapefile(zones, dir + "pipes", true);
  const std::string pipes = ogrinfo(dir + "pipes.shp", true);
  EXPECT_EQ(feature_count(pipes), 5);
  EXPECT_EQ(field_names(pipes),
            (std::vector<std::string>{"Name", "Diameter", "Rugosity", "Length"}));
  const std::string pipe_rows = ogrinfo(dir + "pipes.shp", false);
  for (int32_t i = 1; i <= net.pipe_count; ++i) {
    EXPECT_NE(pipe_rows.find("Name (String) = " + net.pipes(i).name), std::string::npos);
  }

  // Junctions with their client class and exchange; reservoirs with their own index.
  DYNAMIC_LIST_OF_INTEGER junction_codes = test::integer_list({5, 6});
  export_nodes_with_attributes(net, 2, junction_codes, "nodes");
  DYNAMIC_LIST_OF_INTEGER reservoir_codes = test::integer_list({5, 6});
  export_nodes_with_attributes(net, 1, reservoir_codes, "nodes_rsv");
  const std::string junctions = ogrinfo(dir + "nodes.shp", false);
  EXPECT_NE(junctions.find("Geometry: 3D Measured Point"), std::string::npos) << junctions;
  EXPECT_EQ(feature_count(junctions), 3);
  EXPECT_EQ(field_names(ogrinfo(dir + "nodes.shp", true)),
            (std::vector<std::string>{"Class_CLT", "Exch"}));
  const std::string reservoirs = ogrinfo(dir + "nodes_rsv.shp", false);
  EXPECT_EQ(feature_count(reservoirs), 2);
  EXPECT_EQ(field_names(ogrinfo(dir + "nodes_rsv.shp", true)),
            (std::vector<std::string>{"AsgRsrv"}));
  // The points stand at the nodes, with the bottoms of the node files as Z (measures 0).
  EXPECT_NE(reservoirs.find("POINT ZM (0 0 20 0)"), std::string::npos) << reservoirs;
  EXPECT_NE(reservoirs.find("POINT ZM (400 0 0 0)"), std::string::npos) << reservoirs;
  EXPECT_NE(reservoirs.find("AsgRsrv (String) = 2"), std::string::npos);
  for (int32_t k = 3; k <= 5; ++k) {
    const VERTEX& p = net.chamber(k).position;
    EXPECT_EQ(p.z, 5.0);
    std::ostringstream point;
    point << "POINT ZM (" << p.x << " " << p.y << " 5 0)";
    EXPECT_NE(junctions.find(point.str()), std::string::npos) << point.str() << junctions;
  }
  // No junction has clients: two classes, bounds 0 and the largest count 0 (the reservoirs'
  // own pass writes its file too).
  EXPECT_EQ(numbers_of(dir + "nodes_Bound_Clients.txt"), (std::vector<double>{0, 0}));
  EXPECT_TRUE(fs::exists(dir + "nodes_rsv_Bound_Clients.txt"));
}

// A hand network with both pumps and valves: one feature per element, the columns of all three
// kinds in one table, the longer names kept under their first 11 characters.
TEST(NetworkExportsOgrinfo, PumpsAndValvesShareOneLineLayer) {
  NETWORK_BERNOULLI net;
  test::build_graph_network(net, 4,
                            {{'P', 1, 2, 10.0}, {'P', 2, 3, 20.0}, {'U', 3, 4, 0.0}, {'V', 4, 1, 1.0}});
  for (PIPE& p : net.pipes) {
    p.upstream_point.copy_vertex(p.upstream_chamber->position);
    p.downstream_point.copy_vertex(p.downstream_chamber->position);
    p.material = "X";
  }
  net.pumps(1).start_point.copy_vertex(net.chamber(3).position);
  net.pumps(1).end_point.copy_vertex(net.chamber(4).position);
  net.pumps(1).q_bep_lower = -5.0;
  net.valves(1).fitting_name = "TCV";
  net.valves(1).material = "X";
  const std::string base = (test::temp_dir() / "mixed").string();
  std::string messages;
  {
    ConsoleCapture capture;
    export_network_elements_to_shapefile(net, base);
    messages = capture.text();
  }
  const std::string report = ogrinfo(base + ".shp", true);
  EXPECT_EQ(feature_count(report), 4);
  EXPECT_EQ(field_names(report),
            (std::vector<std::string>{"Index_Pos", "Diameter", "Rugosity", "Length", "IC_Vector",
                                      "Pump_Open_C", "Pump_BEP_Co", "Pump_Type", "Pump_Q_bep",
                                      "Pump_O_Fac1", "Pump_QbepL", "Pump_Curve", "Pattern_Pum",
                                      "Width", "Height", "Length_valv", "Rugosity_va",
                                      "Type_of_Val"}))
      << report;
  EXPECT_EQ(messages, "");
  // The pump's row holds its own values, a pipe's row leaves the pump columns blank.
  const std::string rows = ogrinfo(base + ".shp", false);
  EXPECT_NE(rows.find("Pump_QbepL (String) = -5.0000000000000000E+00"), std::string::npos) << rows;
  EXPECT_NE(rows.find("Pump_Curve (String) = X"), std::string::npos);
  EXPECT_NE(rows.find("Type_of_Val (String) = TCV"), std::string::npos) << rows;
  EXPECT_EQ(net.pumps(1).link_number, 1);
  EXPECT_EQ(net.valves(1).link_number, 1);
}

// Six junctions with client counts 0, 0, 3, 7, 12, 25 (one exchange each, "E1" or "E2"),
// exported with client classes, exchange classes, meters and dispersion levels.
struct CLIENT_NETWORK {
  NETWORK_BERNOULLI net;
  CLIENT_NETWORK() {
    test::build_graph_network(net, 7, {{'P', 1, 2, 1.0}, {'P', 2, 3, 1.0}, {'P', 3, 4, 1.0},
                                       {'P', 4, 5, 1.0}, {'P', 5, 6, 1.0}, {'P', 6, 7, 1.0}},
                              2, 1);
    net.directory = test::temp_dir().string() + "/";
    const double counts[6] = {25.9, 0.0, 3.0, 12.0, 7.4, 0.6};
    for (int32_t k = 2; k <= 7; ++k) {
      CHAMBER& c = net.chamber(k);
      c.exchange_name_count = 1;
      c.exchange_names.allocate(1);
      c.exchange_names(1) = k % 2 == 0 ? "E1" : "E2";
      c.exchange_factor.allocate(1);
      c.exchange_factor(1) = counts[k - 2];
      // The same head history shape everywhere: every spread equal, every level 1.
      c.head(1) = 10.0 + k;
      c.head(2) = 12.0 + k;
    }
  }
};

TEST(NetworkExportsOgrinfo, ClientClassBoundsAndExchangeClasses) {
  CLIENT_NETWORK h;
  // Default classes: bounds 0, 5, 5 + trunc(20 x 0.2) = 9, 5 + trunc(20 x 0.4) = 13, 25; the
  // counts in ascending order 0, 0, 3, 7, 12, 25 take the classes 1, 1, 2, 3, 4, 5.
  DYNAMIC_LIST_OF_INTEGER codes = test::integer_list({5, 37, 39, 48, 49});
  DYNAMIC_LIST_OF_CHARACTER table;
  const std::vector<int32_t> widths{255};
  table.init_list_of_character(widths);
  table.add_text_to_list_of_character("E1");
  table.add_text_to_list_of_character("E2");
  NODE_EXPORT_ARGUMENTS args;
  args.exchange_table = &table;
  args.exchange_class_count = 4;
  args.exchange_class_step = 10;
  export_nodes_with_attributes(h.net, 2, codes, "clients", nullptr, args);
  EXPECT_EQ(numbers_of(h.net.directory + "clients_Bound_Clients.txt"),
            (std::vector<double>{0, 5, 9, 13, 25}));
  // Codes 48 and 49 without their arrays are rewritten.
  EXPECT_EQ(codes.values(4), 22);
  EXPECT_EQ(codes.values(5), -1);
  const std::string rows = ogrinfo(h.net.directory + "clients.shp", false);
  EXPECT_EQ(feature_count(rows), 6);
  EXPECT_EQ(field_names(ogrinfo(h.net.directory + "clients.shp", true)),
            (std::vector<std::string>{"Class_CLT", "Exch_1", "Exch_2", "Lev_ST_Pr",
                                      "ConsMeters"}));
  // By junction: class, its exchange class (bounds 3, 10, 20 and the largest value: 25 for
  // E1, 12 for E2; a value below 1, or above every bound as 25.9 is, keeps "0"), level, meters
  // (each value truncated).
  const std::vector<std::vector<std::string>> expected{
      {"5", "0", "0", "1", "25"}, {"1", "0", "0", "1", "0"}, {"2", "1", "0", "1", "3"},
      {"4", "0", "3", "1", "12"}, {"3", "2", "0", "1", "7"}, {"1", "0", "0", "1", "0"}};
  const std::vector<std::string> names{"Class_CLT", "Exch_1", "Exch_2", "Lev_ST_Pr",
                                       "ConsMeters"};
  for (size_t f = 0; f < expected.size(); ++f) {
    const size_t from = rows.find("OGRFeature(clients):" + std::to_string(f));
    ASSERT_NE(from, std::string::npos);
    const std::string feature = rows.substr(from, rows.find("POINT", from) - from);
    for (size_t c = 0; c < names.size(); ++c) {
      EXPECT_NE(feature.find(names[c] + " (String) = " + expected[f][c] + "\n"),
                std::string::npos)
          << feature << names[c];
    }
  }
  Array1<int32_t> classes;
  int32_t count = 5;
  Array1<double> fractions;
  classify_nodes_by_client_count(h.net, h.net.directory + "direct", 2, 7, classes, count,
                                 fractions, nullptr);
  EXPECT_EQ(std::vector<int32_t>(classes.begin() + 1, classes.end()),
            (std::vector<int32_t>{5, 1, 2, 4, 3, 1}));
  // Direct bounds 10.5 and 20: one step per chamber past each bound.
  Array1<double> direct(2);
  direct(1) = 10.5;
  direct(2) = 20.0;
  classify_nodes_by_client_count(h.net, h.net.directory + "direct", 2, 7, classes, count,
                                 fractions, &direct);
  EXPECT_EQ(std::vector<int32_t>(classes.begin() + 1, classes.end()),
            (std::vector<int32_t>{3, 1, 1, 2, 1, 1}));
  EXPECT_EQ(numbers_of(h.net.directory + "direct_Bound_Clients_Dir.txt"),
            (std::vector<double>{10.5, 20, 25}));
  // Two classes asked: three are used.
  count = 2;
  classify_nodes_by_client_count(h.net, h.net.directory + "three", 2, 7, classes, count,
                                 fractions, nullptr);
  EXPECT_EQ(count, 3);
  // Six equal counts of 7 (bounds 0, 5, 5, 5, 7): the class steps by one per chamber in the
  // order the count sort leaves equal keys, chambers 5, 6, 7, 2, 3, 4.
  {
    CLIENT_NETWORK equal;
    for (int32_t k = 2; k <= 7; ++k) equal.net.chamber(k).exchange_factor(1) = 7.0;
    int32_t five = 5;
    Array1<double> none;
    classify_nodes_by_client_count(equal.net, equal.net.directory + "equal", 2, 7, classes, five,
                                   none, nullptr);
    EXPECT_EQ(std::vector<int32_t>(classes.begin() + 1, classes.end()),
              (std::vector<int32_t>{5, 5, 5, 2, 3, 4}));
  }

  Array1<int32_t> largest;
  Array1<std::string> texts;
  Array2<int32_t> bounds;
  prepare_exchange_classes(h.net, 2, 7, largest, texts, &table, 4, 10, bounds);
  EXPECT_EQ(std::vector<int32_t>(largest.begin(), largest.end()), (std::vector<int32_t>{25, 12}));
  EXPECT_EQ(std::vector<int32_t>({bounds(1, 1), bounds(2, 1), bounds(3, 1), bounds(4, 1)}),
            (std::vector<int32_t>{3, 10, 20, 25}));
  prepare_exchange_classes(h.net, 2, 7, largest, texts, &table, 4, std::nullopt, bounds);
  EXPECT_EQ(std::vector<int32_t>({bounds(1, 1), bounds(2, 1), bounds(3, 1), bounds(4, 1)}),
            (std::vector<int32_t>{3, 12, 18, 24}));

  Array1<int32_t> levels;
  compute_head_dispersion_levels(h.net, 7, 2, 5, levels);
  for (int32_t i = 2; i <= 7; ++i) EXPECT_EQ(levels(i), 1);

  // Few clients (at most 5): two classes whatever the bounds, and the file of the bounds used;
  // a jump past the default bounds: one class more per chamber.
  struct Case {
    const char* what;
    std::vector<double> counts;
    bool direct;
    std::vector<int32_t> classes;
    std::string file;
    std::vector<double> bounds;
  } cases[] = {
      {"at most 5", {0, 3, 5, 0, 1, 2}, false, {1, 2, 2, 1, 2, 2}, "few_Bound_Clients.txt", {0, 5}},
      {"at most 5, direct bounds",
       {0, 3, 5, 0, 1, 2},
       true,
       {1, 2, 2, 1, 2, 2},
       "few_Bound_Clients_Dir.txt",
       {10.5, 20, 5}},
      // Bounds 0, 5, 5 + trunc(35 x 0.2) = 12, 5 + trunc(35 x 0.4) = 19, 40.
      {"a jump",
       {0, 30, 31, 40, 0, 0},
       false,
       {1, 2, 3, 4, 1, 1},
       "few_Bound_Clients.txt",
       {0, 5, 12, 19, 40}},
      // A value that is no number counts no client, one past 32 bits the largest count:
      // bounds 0, 5, 5 + trunc(2^31 x 0.2), 5 + trunc(2^31 x 0.4), 2^31 - 1.
      {"no number and past 32 bits",
       {std::nan(""), 3e10, 0, 0, 0, 0},
       false,
       {1, 2, 1, 1, 1, 1},
       "few_Bound_Clients.txt",
       {0, 5, 429496734, 858993464, 2147483647}},
  };
  for (const Case& c : cases) {
    CLIENT_NETWORK few;
    for (int32_t k = 2; k <= 7; ++k) {
      few.net.chamber(k).exchange_factor(1) = c.counts[size_t(k - 2)];
    }
    int32_t five = 5;
    Array1<double> none;
    classify_nodes_by_client_count(few.net, few.net.directory + "few", 2, 7, classes, five, none,
                                   c.direct ? &direct : nullptr);
    EXPECT_EQ(std::vector<int32_t>(classes.begin() + 1, classes.end()), c.classes) << c.what;
    EXPECT_EQ(numbers_of(few.net.directory + c.file), c.bounds) << c.what;
  }

  std::string p;
  pad_with_zeros(p, "3", 2);
  EXPECT_EQ(p, "03");
  pad_with_zeros(p, "123", 2);
  EXPECT_EQ(p, "123");
}

// The value of one field of feature f (0-based) of an ogrinfo report; "?" when absent.
std::string field_value(const std::string& rows, const std::string& layer, size_t f,
                        const std::string& name) {
  const size_t from = rows.find("OGRFeature(" + layer + "):" + std::to_string(f) + "\n");
  if (from == std::string::npos) return "?";
  const std::string feature = rows.substr(from, rows.find("POINT", from) - from);
  const std::string key = "  " + name + " (String) = ";
  const size_t at = feature.find(key);
  if (at == std::string::npos) return "?";
  const size_t start = at + key.size();
  return feature.substr(start, feature.find('\n', start) - start);
}

TEST(NetworkExportsOgrinfo, ExchangeMatchesMeterSumsHeadClassesAndSpecialNames) {
  CLIENT_NETWORK h;
  for (int32_t k = 2; k <= 7; ++k) h.net.chamber(k).name = "N" + std::to_string(k);
  // Two patterns, E2 then E1. N3 has the exchanges E1 and E2 of 0.6 each; N7 one that no
  // pattern carries.
  TABULAR_VALUES e2, e1;
  e2.name = "E2";
  e1.name = "E1";
  h.net.exchange_count = 2;
  h.net.exchange_patterns.allocate(2);
  h.net.exchange_patterns(1) = &e2;
  h.net.exchange_patterns(2) = &e1;
  {
    CHAMBER& c = h.net.chamber(3);
    c.exchange_name_count = 2;
    c.exchange_names.allocate(2);
    c.exchange_names(1) = "E1";
    c.exchange_names(2) = "E2";
    c.exchange_factor.allocate(2);
    c.exchange_factor(1) = 0.6;
    c.exchange_factor(2) = 0.6;
  }
  h.net.chamber(7).exchange_names(1) = "Other";
  DYNAMIC_LIST_OF_CHARACTER special;
  const std::vector<int32_t> widths{255};
  special.init_list_of_character(widths);
  for (const char* n : {"N4", "N9", "N4"}) special.add_text_to_list_of_character(n);
  // Mean heads 11 + k (heads 10 + k and 12 + k) against the bounds 12, 15 and 100.
  Array1<double> bounds(3);
  bounds(1) = 12.0;
  bounds(2) = 15.0;
  bounds(3) = 100.0;
  NODE_EXPORT_ARGUMENTS args;
  args.mean_head_bounds = &bounds;
  struct Case {
    const char* what;
    int32_t steps;
    std::vector<std::string> fields;
    std::vector<std::string> mean_classes;  // Mean_Psr of N2 .. N7
  } cases[] = {
      {"two steps", 2,
       {"Exch", "MultExc", "ConsMeters", "Mean_Psr", "Prs_1", "Prs_2", "Name", "SpecNode"},
       {"02", "02", "02", "03", "03", "03"}},
      // No used step: no head column, and the mean is 0.
      {"no step", 0, {"Exch", "MultExc", "ConsMeters", "Mean_Psr", "Name", "SpecNode"},
       {"01", "01", "01", "01", "01", "01"}},
  };
  for (const Case& c : cases) {
    h.net.used_step_count = c.steps;
    DYNAMIC_LIST_OF_INTEGER codes = test::integer_list({6, 8, 22, 35, 36, 50});
    export_nodes_with_attributes(h.net, 2, codes, "nodes", &special, args);
    EXPECT_EQ(field_names(ogrinfo(h.net.directory + "nodes.shp", true)), c.fields) << c.what;
    const std::string rows = ogrinfo(h.net.directory + "nodes.shp", false);
    // Exch: the last pattern of the first exchange's name; MultExc: (matches - 1) x 2 + the
    // largest matching pattern, -2 for no match; ConsMeters: each addition truncated.
    const std::vector<std::string> exch{"2", "2", "2", "1", "2", ""};
    const std::vector<std::string> mult{"2", "4", "2", "1", "2", "-2"};
    const std::vector<std::string> meters{"25", "0", "3", "12", "7", "0"};
    const std::vector<std::string> spec{"0", "0", "2", "0", "0", "0"};
    for (size_t f = 0; f < 6; ++f) {
      const std::string at = std::string(c.what) + ", N" + std::to_string(f + 2);
      if (!exch[f].empty()) {
        EXPECT_EQ(field_value(rows, "nodes", f, "Exch"), exch[f]) << at;
      }
      EXPECT_EQ(field_value(rows, "nodes", f, "MultExc"), mult[f]) << at;
      EXPECT_EQ(field_value(rows, "nodes", f, "ConsMeters"), meters[f]) << at;
      EXPECT_EQ(field_value(rows, "nodes", f, "Mean_Psr"), c.mean_classes[f]) << at;
      EXPECT_EQ(field_value(rows, "nodes", f, "Name"), "N" + std::to_string(f + 2)) << at;
      EXPECT_EQ(field_value(rows, "nodes", f, "SpecNode"), spec[f]) << at;
    }
  }
}

// A meter count that is no number (not known) adds nothing to "ConsMeters": the other
// exchanges of the junction still count, as they do in its client class.
TEST(NetworkExportsOgrinfo, MeterSumsPassOverCountsThatAreNoNumber) {
  CLIENT_NETWORK h;
  struct Case {
    const char* what;
    std::vector<double> values;
    std::string meters;
  } cases[] = {
      {"unknown first", {std::nan(""), 3.7}, "3"},
      {"unknown last", {2.0, 3.7, std::nan("")}, "5"},
      {"unknown only", {std::nan("")}, "0"},
  };
  for (const Case& c : cases) {
    CHAMBER& n3 = h.net.chamber(3);
    const int32_t k = static_cast<int32_t>(c.values.size());
    n3.exchange_name_count = k;
    n3.exchange_names.allocate(k);
    n3.exchange_factor.allocate(k);
    for (int32_t r = 1; r <= k; ++r) {
      n3.exchange_names(r) = "E" + std::to_string(r);
      n3.exchange_factor(r) = c.values[size_t(r - 1)];
    }
    DYNAMIC_LIST_OF_INTEGER codes = test::integer_list({22});
    export_nodes_with_attributes(h.net, 2, codes, "meters");
    const std::string rows = ogrinfo(h.net.directory + "meters.shp", false);
    // N3 is the second junction; the first, with 25.9, keeps 25.
    EXPECT_EQ(field_value(rows, "meters", 1, "ConsMeters"), c.meters) << c.what;
    EXPECT_EQ(field_value(rows, "meters", 0, "ConsMeters"), "25") << c.what;
  }
}

}  // namespace
}  // namespace nolt
