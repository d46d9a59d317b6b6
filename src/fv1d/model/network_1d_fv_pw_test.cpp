#include "fv1d/model/network_1d_fv_pw.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/threads/thread_setting.hpp"
#include "core/threads/thread_setting_test_support.hpp"
#include "fv1d/model/river_folder_test_support.hpp"
#include "fv1d/physics/border_1d_pure_water.hpp"
#include "fv1d/physics/node_1d_pure_water.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// One reach of `cells` segments of 10 m along x, flat bed at 0, 2 m wide, frictionless; its
// folder made.
test::RiverFolder one_reach(const std::string& name, int32_t cells) {
  test::RiverFolder f;
  f.folder = test::temp_dir() / name;
  f.reaches = {test::straight_reach(0, 0, 0.0, 10.0 * cells, 0, 0.0, cells)};
  f.write_skeleton();
  f.write_uniform(".width", 2.0);
  f.write_uniform(".rough", 0.0);
  return f;
}

void initialise(NETWORK_1D_FV_PW& network, const test::RiverFolder& f) {
  f.write_needed_defaults();
  network.set_simulation_paths(f.folder.string() + "/", f.name);
  ConsoleCapture quiet;
  network.read_skeleton_vecz_1d();
}

// The node whose centre lies at x.
NODE_1D_FV& node_at(NETWORK_1D_FV_PW& network, double x) {
  for (int32_t i = 1; i <= network.node_count; ++i)
    if (std::fabs(network.nodes(i)->x - x) < 1e-9) return *network.nodes(i);
  throw std::runtime_error("no node at x");
}

TEST(NetworkModel1d, TablesHoldPureWaterNodesAndTypedBordersOwnedByTheNetwork) {
  const test::RiverFolder f = one_reach("tables", 4);
  NETWORK_1D_FV_PW_WETANDDRY network;
  initialise(network, f);
  ASSERT_EQ(network.node_count, 4);
  ASSERT_EQ(network.nb_borders, 5);
  EXPECT_EQ(network.nb_inner_borders, 3);
  for (int32_t i = 1; i <= 4; ++i) {
    EXPECT_NE(dynamic_cast<NODE_1D_PURE_WATER*>(network.nodes(i).get()), nullptr);
    // The node reaches the wet-and-dry network itself.
    EXPECT_EQ(network.nodes(i)->owner, &network);
  }
  for (int32_t b = 1; b <= 5; ++b) {
    const BORDER_FV_1D& border = *network.borders(b);
    EXPECT_EQ(border.index, b);
    const bool end = b > 3;
    EXPECT_EQ(border.border_type, end ? 6 : 1) << b;
    EXPECT_EQ(dynamic_cast<const BORDER_1D_OUTER_BC_PURE_WATER*>(&border) != nullptr, end) << b;
  }
  EXPECT_EQ(network.window_last_node, -1);
}

TEST(NetworkModel1d, TableCountsAndBorderKindsAtTheirEdges) {
  // Borders 1 to nb_inner_borders take the inner kind, the rest the end kind; a count of
  // zero or below gives an empty table.
  struct Case {
    int32_t nodes, borders, inner;
    int8_t inner_kind, end_kind;
  };
  for (const Case c : {Case{0, 0, 0, 1, 6}, Case{-3, -1, 0, 1, 6}, Case{2, 3, 0, 1, 6},
                       Case{2, 3, 3, 1, 6}, Case{3, 4, 2, 3, 6}, Case{3, 4, 2, 4, 5}}) {
    NETWORK_1D_FV_PW network;
    network.impose_model_parameters_1d_fv();
    network.node_count = c.nodes;
    network.nb_borders = c.borders;
    network.nb_inner_borders = c.inner;
    network.border_class_codes[0] = c.inner_kind;
    network.border_class_codes[1] = c.end_kind;
    network.allocate_nodes_1d();
    network.allocate_borders_1d();
    ASSERT_EQ(network.nodes.size(), std::max(c.nodes, 0));
    ASSERT_EQ(network.borders.size(), std::max(c.borders, 0));
    for (int32_t i = 1; i <= c.nodes; ++i) {
      const NODE_1D_FV* node = network.nodes(i).get();
      ASSERT_NE(dynamic_cast<const NODE_1D_PURE_WATER*>(node), nullptr);
      EXPECT_EQ(node->owner, &network);
      // The derivative settings: four section values, no relation record.
      EXPECT_EQ(node->section_values.size(), 4);
      EXPECT_EQ(node->relation, nullptr);
    }
    for (int32_t b = 1; b <= c.borders; ++b) {
      const BORDER_FV_1D* border = network.borders(b).get();
      ASSERT_NE(border, nullptr);
      EXPECT_EQ(border->index, b);
      const int8_t kind = b <= c.inner ? c.inner_kind : c.end_kind;
      EXPECT_EQ(border->border_type, kind) << b;
      const bool typed = kind == 3   ? dynamic_cast<const BORDER_1D_FREE_BC_PURE_WATER*>(border) != nullptr
                         : kind == 4 ? dynamic_cast<const BORDER_1D_IMPERVIOUS_INNER_BC_PURE_WATER*>(border) != nullptr
                         : kind == 5 ? dynamic_cast<const BORDER_1D_COMPLEX_BC_PURE_WATER*>(border) != nullptr
                         : kind == 6 ? dynamic_cast<const BORDER_1D_OUTER_BC_PURE_WATER*>(border) != nullptr
                                     : typeid(*border) == typeid(BORDER_1D_PURE_WATER);
      EXPECT_TRUE(typed) << b << " kind " << int{kind};
    }
  }
}

TEST(NetworkModel1d, BuildingTheBorderTableEmptiesTheTabularRelations) {
  NETWORK_1D_FV_PW network;
  network.impose_model_parameters_1d_fv();
  network.tabular_relations.increment = 7;
  network.tabular_relations.grow_list_of_tabular_values_complexe(3);
  ASSERT_EQ(network.tabular_relations.count, 3);
  network.nb_borders = 2;
  network.nb_inner_borders = 1;
  network.allocate_borders_1d();
  EXPECT_EQ(network.tabular_relations.count, 0);
  EXPECT_EQ(network.tabular_relations.increment, 100);
  EXPECT_EQ(network.borders.size(), 2);
}

TEST(NetworkModel1d, DataFilesFollowTheirOrderOfPrecedence) {
  test::RiverFolder f = one_reach("data", 3);
  // Node 1 listed in the depth and the level file: the level wins; node 2 in the width and
  // the diameter file: a circular section of that diameter.
  f.write(".hini", "2\n1 1 1 0.5\n1 1 2 0.25\n");
  f.write(".zini", "1\n1 1 1 1.5\n");
  f.write(".top", "1\n1 1 1 0.5\n");
  f.write(".diam", "1\n1 1 2 1.2\n");
  f.write(".lengths", "1\n1 1 3 7.0\n");
  f.write_needed_defaults();
  // A lone ".inf" places zones whose series are missing: it stops naming the series file.
  f.write(".inf", "0\n");
  const std::string lone = test::reading_stop(f);
  EXPECT_EQ(lone.rfind("Missing file : " + f.stem() + ".infil, ", 0), 0u) << lone;
  std::filesystem::remove(f.stem() + ".inf");
  NETWORK_1D_FV_PW network;
  network.set_simulation_paths(f.folder.string() + "/", f.name);
  ConsoleCapture capture;
  network.read_skeleton_vecz_1d();
  NODE_1D_FV& first = node_at(network, 5.0);
  NODE_1D_FV& second = node_at(network, 15.0);
  NODE_1D_FV& third = node_at(network, 25.0);
  EXPECT_TRUE(test::close(first.unknowns(1).start_value, 0.5, 1e-12, 0.0));
  // Level 1.5 over a bed at 0.5: depth 1 in a 2 m wide rectangle.
  EXPECT_TRUE(test::close(first.unknowns(2).start_value, 2.0, 1e-12, 0.0));
  EXPECT_EQ(second.section_kind, 4);
  EXPECT_TRUE(test::close(*second.section_values(4), 1.2, 1e-12, 0.0));
  EXPECT_TRUE(test::close(third.length, 7.0, 1e-12, 0.0));
  // Neither file of the pair: no zone.
  EXPECT_NE(capture.text().find("Missing file : infiltration"), std::string::npos);

  // The pair read: a zone count of 0 reads nothing more.
  f.write(".inf", "0\n");
  f.write(".infil", "0\n");
  NETWORK_1D_FV_PW paired;
  paired.set_simulation_paths(f.folder.string() + "/", f.name);
  paired.read_skeleton_vecz_1d();
  EXPECT_EQ(paired.infiltration_zones.nb_zones, 0);
  EXPECT_EQ(paired.infiltration_nodes().count, 0);
}

// A position-value file whose count is 0 is read and changes nothing: every node keeps the
// value it has without the file (the skeleton's length, the bed at 0, the width's rectangle,
// the depth's area, no discharge).
TEST(NetworkModel1d, PositionFilesOfNoRecordChangeNothing) {
  for (const char* extension : {".lengths", ".width", ".diam", ".top", ".aini", ".hini", ".zini", ".qini", ".rough"}) {
    test::RiverFolder f = one_reach(std::string("no_record") + extension, 3);
    f.write_uniform(".hini", 0.5);
    f.write_uniform(".qini", 0.0);
    f.write_uniform(".rough", 0.03);
    f.write(extension, "0\n");
    // With the widths emptied, the diameters give the nodes their section.
    if (std::string(extension) == ".width") f.write_uniform(".diam", 1.0);
    NETWORK_1D_FV_PW network;
    initialise(network, f);
    ASSERT_EQ(network.node_count, 3) << extension;
    for (int32_t i = 1; i <= 3; ++i) {
      const NODE_1D_FV& n = *network.nodes(i);
      EXPECT_TRUE(test::close(n.length, 10.0, 1e-12, 0.0)) << extension << " node " << i;
      EXPECT_EQ(n.unknowns(1).start_value, 0.0) << extension << " node " << i;
      EXPECT_EQ(n.unknowns(3).start_value, 0.0) << extension << " node " << i;
      if (std::string(extension) == ".width") {
        EXPECT_EQ(n.section_kind, 4) << extension << " node " << i;
        continue;
      }
      EXPECT_NE(n.section_kind, 4) << extension << " node " << i;
      EXPECT_TRUE(test::close(*n.section_values(4), 2.0, 1e-12, 0.0)) << extension << " node " << i;
      const double depth = std::string(extension) == ".hini" ? 0.0 : 0.5;
      // The emptied depth file leaves the nodes the area they start with, 0.
      EXPECT_TRUE(test::close(n.unknowns(2).start_value, 2.0 * depth, 1e-12, 0.0)) << extension << " node " << i;
      if (std::string(extension) != ".rough") {
        EXPECT_TRUE(test::close(n.data_values(1), 0.03, 1e-12, 0.0)) << extension << " node " << i;
      }
    }
  }
}

// A node of no place, no bed level or no length, and an infiltration zone whose discharge
// could enter no node, stop at reading with the file, the node's segment or the record and the
// value; a segment of no length that ".lengths" gives a length is read, and so is a series
// with a step (two rows at one time) inside it.
TEST(NetworkModel1d, NodesAndZonesTheRunCannotUseStop) {
  struct Case {
    std::string name;
    std::function<void(test::RiverFolder&)> change;
    // The stop's text from the simulation's stem and the zone series file; empty: no stop.
    std::function<std::string(const std::string&, const std::string&)> said;
  };
  const auto zone_on = [](const std::string& series, const std::string& positions) {
    return [series, positions](test::RiverFolder& f) {
      f.write(".infil", "1\ninflow.txt\n");
      f.write(".inf", positions);
      test::write_file(f.folder / "inflow.txt", series);
    };
  };
  const auto in_series = [](const std::string& what) {
    return [what](const std::string& stem, const std::string& series) {
      return "Error in the file " + series + " (zone 1 of " + stem + ".infil) : " + what;
    };
  };
  const auto in_zone_series = [](const std::string& what) {
    return [what](const std::string&, const std::string& series) {
      return "The series file " + series + " of infiltration zone 1 " + what;
    };
  };
  const auto in_skeleton = [](const std::string& what) {
    return [what](const std::string& stem, const std::string&) { return "Error in the file " + stem + ".vecz : " + what; };
  };
  const std::string one = "1\n1 1 2 1\n";
  for (const Case& c : {
           Case{"x", [](test::RiverFolder& f) { f.reaches[0][2][0] = NAN; },
                in_skeleton("segment 2 of vector 1 of zone 1 lies at x nan, y 0, which are no finite numbers")},
           Case{"z", [](test::RiverFolder& f) { f.reaches[0][3][2] = INFINITY; },
                in_skeleton("segment 3 of vector 1 of zone 1 has the bed level inf, which is no finite number")},
           Case{"two vertices on one point", [](test::RiverFolder& f) { f.reaches[0][2] = f.reaches[0][1]; },
                in_skeleton("segment 2 of vector 1 of zone 1 has the length 0, where a node needs a finite "
                            "length above 0")},
           Case{"a length given",
                [](test::RiverFolder& f) {
                  f.reaches[0][2] = f.reaches[0][1];
                  f.write(".lengths", "1\n1 1 2 10\n");
                },
                {}},
           Case{"a record of no zone", zone_on("2\n0 1\n100 1\n", "2\n1 1 2 1\n1 1 3 2\n"),
                [](const std::string& stem, const std::string&) {
                  return "Problem in infiltration zones : max index > nb zones: record 3 of the cell table " + stem +
                         ".inf gives cell (1, 1, 3) the zone number 2, above the 1 zones declared";
                }},
           Case{"a zone no record places", zone_on("2\n0 1\n100 1\n", "0\n"),
                [](const std::string& stem, const std::string&) {
                  return "Error in the file " + stem + ".inf : no record places the infiltration zone 1 of " + stem +
                         ".infil, whose discharge would enter no node";
                }},
           // A count of 0 reads no zone: the rows of the zone file would place an inflow that
           // never comes.
           Case{"rows of a count of no zone",
                [](test::RiverFolder& f) {
                  f.write(".infil", "0\n");
                  f.write(".inf", "1\n1 1 2 1\n");
                },
                [](const std::string& stem, const std::string&) {
                  return "Error in the file " + stem + ".inf : record 2 (zone 1, vector 1, segment 2) names the "
                         "infiltration zone 1, where " + stem + ".infil lists 0 zones";
                }},
           Case{"a series going back", zone_on("3\n0 1\n100 2\n50 1\n", one),
                in_zone_series("gives at row 3 the time 50, which goes back before the time 100 of the row before")},
           Case{"a series of no row", zone_on("0\n", one), in_series("no row, where a zone series holds one at least")},
           Case{"a discharge of no number", zone_on("2\n0 1\n100 nan\n", one),
                in_zone_series("gives at row 2 the value nan, which is no finite number")},
           Case{"a step at the end", zone_on("3\n0 1\n100 1\n100 2\n", one), {}},
           Case{"a step", zone_on("4\n0 1\n100 1\n100 2\n200 2\n", one), {}},
       }) {
    SCOPED_TRACE(c.name);
    test::RiverFolder f = one_reach("unusable", 4);
    f.folder = test::temp_dir() / ("unusable " + c.name);
    std::filesystem::create_directories(f.folder);
    c.change(f);
    f.write_skeleton();
    f.write_uniform(".width", 2.0);
    f.write_uniform(".hini", 1.0);
    f.write_needed_defaults();
    NETWORK_1D_FV_PW network;
    network.set_simulation_paths(f.folder.string() + "/", f.name);
    ConsoleCapture quiet;
    if (!c.said) {
      EXPECT_NO_THROW(network.read_skeleton_vecz_1d());
      continue;
    }
    try {
      network.read_skeleton_vecz_1d();
      ADD_FAILURE() << "no stop";
    } catch (const ProcessStop& e) {
      const std::string expected = c.said(f.stem(), (f.folder / "inflow.txt").string());
      EXPECT_EQ(e.message().substr(0, expected.size()), expected);
    }
  }
}

// Records past the count of a zone file place or name nothing: read as the count says, each
// file with such records gets a WARNING that names it and the first record not read.
TEST(NetworkModel1d, ZoneRecordsBeyondTheirCountAreSaid) {
  test::RiverFolder f = one_reach("zones_beyond", 4);
  test::write_file(f.folder / "inflow.txt", "2\n0 1\n100 1\n");
  test::write_file(f.folder / "other.txt", "2\n0 5\n100 5\n");
  f.write(".infil", "1\ninflow.txt\nother.txt\n");
  f.write(".inf", "1\n1 1 2 1\n1 1 3 1\n");
  f.write_uniform(".hini", 1.0);
  f.write_needed_defaults();
  NETWORK_1D_FV_PW network;
  network.set_simulation_paths(f.folder.string() + "/", f.name);
  ConsoleCapture capture;
  network.read_skeleton_vecz_1d();
  EXPECT_EQ(network.infiltration_zones.nb_zones, 1);
  EXPECT_EQ(network.infiltration_zones.zones(1).nb_cells, 1);
  for (const char* extension : {".infil", ".inf"})
    EXPECT_NE(capture.text().find("WARNING: the file " + f.stem() + extension +
                                  " holds records beyond its count 1, which are not read (record 3 on)"),
              std::string::npos)
        << extension << "\n" << capture.text();
}

// The placing of a position-value file goes by position, not by the file's order: two records
// of one segment (a segment of 0 being the first) that give it different values stop with the
// file, both records and both values; the same value twice is read.
TEST(NetworkModel1d, TwoValuesForOneSegmentStop) {
  struct Case {
    std::string extension, text, said;  // said: the stop's text after the file name; empty: none
  };
  for (const Case& c : {
           Case{".top", "2\n1 1 2 0.5\n1 1 2 0.75\n",
                " : record 3 (zone 1, vector 1, segment 2) gives the value 0.75, where record 2 gives the same "
                "segment the value 0.5"},
           Case{".hini", "3\n1 1 1 0.5\n1 1 3 0.5\n1 1 0 0.25\n",
                " : record 4 (zone 1, vector 1, segment 0) gives the value 0.25, where record 2 gives the same "
                "segment the value 0.5"},
           Case{".zini", "2\n1 1 2 0.5\n1 1 2 0.5\n", ""},
       }) {
    SCOPED_TRACE(c.extension + " " + c.text);
    test::RiverFolder f = one_reach("two_values" + c.extension, 3);
    f.write(c.extension, c.text);
    f.write_needed_defaults();
    if (c.said.empty()) {
      NETWORK_1D_FV_PW network;
      initialise(network, f);
      EXPECT_TRUE(test::close(node_at(network, 15.0).unknowns(2).start_value, 1.0, 1e-12, 0.0));
      continue;
    }
    EXPECT_EQ(test::reading_stop(f), "Error in the file " + f.stem() + c.extension + c.said);
  }
}

TEST(NetworkModel1d, AccessorsAnswerByKindAndRange) {
  test::RiverFolder f = one_reach("accessors", 3);
  f.write_uniform(".hini", 1.0);
  NETWORK_1D_FV_PW network;
  initialise(network, f);
  double kept = 3.0;
  NODE_1D_FV& second = node_at(network, 15.0);
  EXPECT_EQ(network.impose_value_on_node_by_kind_1d(&kept, 3, 0.0, 1, 1, 2), &second.length);
  for (int32_t kind : {2, 4, 5, 6, 7}) EXPECT_EQ(network.impose_value_on_node_by_kind_1d(&kept, kind, 0.0, 1, 1, 2), &kept);
  EXPECT_EQ(network.infiltration_nodes().count, 0);
  for (int32_t n : {-1, 0, 1, 2}) EXPECT_EQ(network.get_infiltration_zone_1d(n), nullptr);
  EXPECT_EQ(network.collect_convergence_histories_1d().size(2), 0);

  // Histories of 3 and 5 records: 5 rows, the first item's last two rows 0.
  const int32_t zone[] = {1}, vector[] = {1}, position[] = {2};
  const int8_t code[] = {1};
  network.convergence_borders.set_convergence_borders_1d(1, zone, vector, position, network);
  network.convergence_nodes.set_convergence_nodes_1d(1, zone, vector, position, code, network);
  for (int t = 1; t <= 2; ++t) network.convergence_borders.record_convergence_border_values_1d(t);
  for (int t = 1; t <= 4; ++t) network.convergence_nodes.record_convergence_node_values_1d(t);
  const Array2<double> table = network.collect_convergence_histories_1d();
  ASSERT_EQ(table.size(1), 5);
  ASSERT_EQ(table.size(2), 4);
  EXPECT_EQ(table(3, 1), 2.0);
  EXPECT_EQ(table(4, 1), 0.0);
  EXPECT_EQ(table(5, 2), 0.0);
  EXPECT_EQ(table(5, 3), 4.0);
  EXPECT_TRUE(test::close(table(5, 4), 1.0, 1e-12, 0.0));
}

// A steady state that writes its passes records the watched border and node at its
// pseudo-times; the run that follows it from time 0 keeps histories of its own times alone,
// one record at 0 and then rising, as the launcher's outputs and the ".hist" files take them.
TEST(NetworkModel1d, WatchedHistoriesOfARunAfterAWritingSteadyStateHoldTheRunAlone) {
  test::RiverFolder f = one_reach("steady_histories", 10);
  f.write_parameters(test::run_parameters(20.0, 5.0, 2, 0.5));
  f.write_uniform(".hini", 1.0);
  f.write_uniform(".qini", 0.0);
  f.write_conditions({{1, 1, 99, 0.0}, {1, -1, 1, 3.0}});
  NETWORK_1D_FV_PW network;
  initialise(network, f);
  const int32_t zone[] = {1}, vector[] = {1}, position[] = {2};
  const int8_t code[] = {1};
  network.convergence_borders.set_convergence_borders_1d(1, zone, vector, position, network);
  network.convergence_nodes.set_convergence_nodes_1d(1, zone, vector, position, code, network);
  DYNAMIC_LIST_OF_GROUP settings = test::driver_settings(2, 0, 0, 1e-6, 0.01, 1, 1);
  {
    ConsoleCapture quiet;
    network.read_steady_state_conditions_1d(&settings);
    ASSERT_EQ(network.current_time, 0.0);
    network.compute_model_1d_fv();
  }
  ASSERT_EQ(network.current_time, 20.0);
  const Array2<double> table = network.collect_convergence_histories_1d();
  ASSERT_EQ(table.size(2), 4);
  for (const int32_t column : {1, 3}) {
    SCOPED_TRACE(column == 1 ? "watched border" : "watched node");
    ASSERT_GE(table.size(1), 2);
    EXPECT_EQ(table(1, column), 0.0);
    for (int32_t r = 2; r <= table.size(1); ++r) {
      EXPECT_GT(table(r, column), table(r - 1, column)) << "row " << r;
      EXPECT_LE(table(r, column), 20.0) << "row " << r;
    }
  }
}

TEST(NetworkModel1d, ADryingNodeMovesItsBordersToTheFrontAndAllDryEmptiesTheLists) {
  test::RiverFolder f = one_reach("drying", 6);
  f.write_uniform(".hini", 1.0);
  f.write_conditions({{1, 1, 99, 0.0}, {1, -1, 99, 0.0}});
  NETWORK_1D_FV_PW_WETANDDRY network;
  initialise(network, f);
  EXPECT_EQ(network.nb_wet_computed_nodes, 6);
  EXPECT_EQ(network.nb_computed_internal, 5);
  EXPECT_EQ(network.nb_computed_external_bc, 2);
  network.check_network_consistency_1d(4);
  // The last node dries: it stays computed as a node its wet neighbour may wet, behind a
  // front border of the open strip.
  NODE_1D_FV& last = node_at(network, 55.0);
  last.unknowns(2).start_value = 0.0;
  network.build_computed_lists_1d();
  EXPECT_EQ(network.nb_wet_computed_nodes, 5);
  EXPECT_EQ(network.nb_added_computed_nodes, 1);
  EXPECT_EQ(network.nb_computed_internal, 4);
  EXPECT_EQ(network.nb_computed_open_strip, 1);
  EXPECT_EQ(last.first_border->border_type, 2);
  for (int32_t level = 3; level <= 5; ++level) network.check_network_consistency_1d(level);
  // Everything dry: nothing is computed.
  for (int32_t i = 1; i <= network.node_count; ++i) network.nodes(i)->unknowns(2).start_value = 0.0;
  network.build_computed_lists_1d();
  network.build_computed_lists_1d();
  EXPECT_EQ(network.computed_nodes.count, 0);
  EXPECT_EQ(network.computed_borders.count, 0);
  network.check_network_consistency_1d(4);
}

TEST(NetworkModel1d, SeveralDryingNodesLeaveTheInternalBlockAndAnEqualExchangeKeepsTheWetCount) {
  test::RiverFolder f = one_reach("drying_pairs", 8);
  f.write_uniform(".hini", 1.0);
  f.write_conditions({{1, 1, 99, 0.0}, {1, -1, 99, 0.0}});
  NETWORK_1D_FV_PW_WETANDDRY network;
  initialise(network, f);
  ASSERT_EQ(network.nb_computed_internal, 7);
  const auto wet = [](const NODE_1D_FV& n) { return n.unknowns(2).start_value >= 1e-10; };
  // Each border's stored position names its own entry of the list.
  const auto expect_positions = [&] {
    for (int32_t k = 1; k <= network.computed_borders.count; ++k)
      EXPECT_EQ(network.computed_borders.at(k).list_position, k) << k;
    for (int32_t k = 1; k <= network.computed_nodes.count; ++k)
      EXPECT_EQ(network.computed_nodes.at(k).list_position, k) << k;
  };
  // Two nodes apart dry: their four internal borders leave the internal block, removed from
  // the highest position down so that no exchange moves one still to be removed; the
  // internal block keeps the three borders between wet nodes, in their order.
  node_at(network, 25.0).unknowns(2).start_value = 0.0;
  node_at(network, 55.0).unknowns(2).start_value = 0.0;
  network.build_computed_lists_1d();
  EXPECT_EQ(network.nb_wet_computed_nodes, 6);
  EXPECT_EQ(network.nb_added_computed_nodes, 2);
  EXPECT_EQ(network.nb_computed_internal, 3);
  ASSERT_EQ(network.computed_borders.count, 9);
  const int32_t internal[] = {1, 4, 7};
  for (int32_t k = 1; k <= 3; ++k) {
    const BORDER_FV_1D& b = network.computed_borders.at(k);
    EXPECT_EQ(b.index, internal[k - 1]) << k;
    EXPECT_EQ(b.border_type, 1) << k;
    EXPECT_TRUE(wet(*b.first_node) && wet(*b.second_node)) << k;
  }
  // The two front borders the tests kept computed follow, then the dried nodes' other
  // borders, then the two reach ends.
  EXPECT_EQ(network.nb_computed_open_strip + network.nb_computed_internal_bc, 4);
  EXPECT_EQ(network.nb_computed_external_bc, 2);
  for (int32_t k = 4; k <= 7; ++k) {
    const BORDER_FV_1D& b = network.computed_borders.at(k);
    EXPECT_NE(wet(*b.first_node), wet(*b.second_node)) << k;
  }
  expect_positions();
  // One of them wets while a node of the wet block dries: the wet block keeps its size and
  // holds the wet nodes.
  node_at(network, 25.0).unknowns(2).start_value = 2.0;
  node_at(network, 75.0).unknowns(2).start_value = 0.0;
  network.build_computed_lists_1d();
  EXPECT_EQ(network.nb_wet_computed_nodes, 6);
  for (int32_t k = 1; k <= network.nb_wet_computed_nodes; ++k) {
    const NODE_1D_FV& node = network.computed_nodes.at(k);
    EXPECT_GE(node.unknowns(2).start_value, 1e-10) << k;
    EXPECT_NE(node.x, 75.0) << k;
  }
  expect_positions();
}

// Nodes that dry between wet ones stay computed behind their two borders; the border that the
// second front test cannot activate from the dried side is kept plain by its re-typing, so
// that water crosses back into the dried node, and it stands in the internal BC block. The
// lists pass the consistency check after the rebuild and after every step of the refilling,
// the closed reach keeps its volume and every dried node fills again.
TEST(NetworkModel1d, NodesDryingBetweenWetNodesPassTheCheckAndRefillWithoutLosingWater) {
  test::RiverFolder f = one_reach("drying_between", 8);
  f.write_uniform(".hini", 1.0);
  f.write_conditions({{1, 1, 99, 0.0}, {1, -1, 99, 0.0}});
  const std::vector<std::vector<double>> dried_sets = {{25.0}, {25.0, 35.0}, {25.0, 55.0}, {15.0, 35.0, 55.0}};
  const auto volume = [](const NETWORK_1D_FV_PW& n) {
    double v = 0.0;
    for (int32_t i = 1; i <= n.node_count; ++i) v += n.nodes(i)->unknowns(2).start_value * n.nodes(i)->length;
    return v;
  };
  for (const std::vector<double>& dried : dried_sets) {
    SCOPED_TRACE(dried.size() == 1 ? "one node" : "nodes from x = " + std::to_string(dried[1]));
    NETWORK_1D_FV_PW_WETANDDRY network;
    initialise(network, f);
    network.initialise_firststep();
    for (double x : dried) node_at(network, x).unknowns(2).start_value = 0.0;
    network.build_computed_lists_1d();
    ConsoleCapture capture;
    network.verbose = true;
    for (int32_t level = 3; level <= 5; ++level) EXPECT_NO_THROW(network.check_network_consistency_1d(level)) << level;
    const double before = volume(network);
    network.time_step = 0.1;
    for (int32_t step = 1; step <= 2000; ++step) {
      network.iterate_onlyone_step_mesh_1d_fv();
      ASSERT_NO_THROW(network.check_network_consistency_1d(4)) << step;
    }
    EXPECT_EQ(capture.text().find("error"), std::string::npos) << capture.text();
    EXPECT_TRUE(test::close(volume(network), before, 0.0, 1e-14)) << volume(network) - before;
    for (double x : dried) EXPECT_GT(node_at(network, x).unknowns(2).start_value, 0.1) << x;
  }
  // One node dried between two wet ones: its second border is the plain border the re-typing
  // kept, code 1, in the internal BC block. The check still takes a plain border there that
  // stands at no front for a fault.
  NETWORK_1D_FV_PW_WETANDDRY network;
  initialise(network, f);
  NODE_1D_FV& node = node_at(network, 25.0);
  node.unknowns(2).start_value = 0.0;
  network.build_computed_lists_1d();
  const BORDER_FV_1D& kept = *node.second_border;
  const int32_t first_bc = network.nb_computed_internal + network.nb_computed_open_strip + 1;
  EXPECT_GE(kept.list_position, first_bc);
  EXPECT_LT(kept.list_position, first_bc + network.nb_computed_internal_bc);
  EXPECT_EQ(typeid(kept), typeid(BORDER_1D_PURE_WATER));
  EXPECT_EQ(kept.border_type, 1);
  EXPECT_TRUE(node.computed);
  node.computed = false;
  ConsoleCapture capture;
  network.verbose = true;
  EXPECT_THROW(network.check_network_consistency_1d(3), ProcessStop);
  EXPECT_NE(capture.text().find("error - bad internal_BC status"), std::string::npos) << capture.text();
}

TEST(NetworkModel1d, AWindowWalksFromTheOutletAndKeepsTheMeshBorderCount) {
  test::RiverFolder f = one_reach("window", 6);
  f.write_uniform(".hini", 1.0);
  NETWORK_1D_FV_PW network;
  initialise(network, f);
  ASSERT_NE(network.reach_end_border, nullptr);
  const int32_t borders = network.nb_borders;
  network.window_first_node = 1;
  network.window_last_node = 3;
  network.build_computed_lists_1d();
  // The outlet border, then three nodes upstream, each with the border behind it; the last
  // border ends the window.
  ASSERT_EQ(network.computed_nodes.count, 3);
  EXPECT_EQ(network.computed_borders.count, 4);
  EXPECT_EQ(network.nb_window_borders, 4);
  EXPECT_EQ(network.nb_wet_computed_nodes, 3);
  EXPECT_EQ(network.nb_borders, borders);
  EXPECT_EQ(&network.computed_borders.at(1), network.reach_end_border);
  for (int32_t k = 1; k <= 3; ++k) EXPECT_TRUE(test::close(network.computed_nodes.at(k).x, 65.0 - 10.0 * k, 1e-9, 0.0)) << k;
  EXPECT_EQ(network.computed_borders.at(4).border_type, 20);
}

// A window that moves along the network begins, as one from the outlet does, with the border
// behind its first node; each node is followed by the border ahead of it, every border listed
// once. Moved back towards the outlet, the first node's border ahead is no longer listed twice
// and the border behind it is listed.
TEST(NetworkModel1d, AMovedWindowBeginsWithTheBorderBehindItsFirstNode) {
  test::RiverFolder f = one_reach("window_moved", 6);
  f.write_uniform(".hini", 1.0);
  NETWORK_1D_FV_PW network;
  initialise(network, f);
  network.window_first_node = 1;
  network.window_last_node = 3;
  network.build_computed_lists_1d();
  network.iteration = 1;
  const struct {
    int32_t first, last, shift;
    double first_x;  // the window's first node, 10 m upstream per position from x = 55
  } windows[] = {{3, 5, 2, 35.0}, {2, 5, -1, 45.0}, {3, 4, 1, 35.0}, {1, 4, -2, 55.0}};
  for (const auto& w : windows) {
    SCOPED_TRACE(std::to_string(w.first) + ".." + std::to_string(w.last));
    network.window_first_node = w.first;
    network.window_last_node = w.last;
    network.window_first_shift = w.shift;
    network.build_computed_lists_1d();
    const int32_t n = w.last - w.first + 1;
    ASSERT_EQ(network.computed_nodes.count, n);
    ASSERT_EQ(network.computed_borders.count, n + 1);
    EXPECT_TRUE(test::close(network.computed_nodes.at(1).x, w.first_x, 1e-9, 0.0));
    std::set<int32_t> listed;
    for (int32_t k = 1; k <= n + 1; ++k) listed.insert(network.computed_borders.at(k).index);
    EXPECT_EQ(listed.size(), static_cast<size_t>(n + 1));
    // Border k lies behind node k: between it and the node before it in the walk.
    for (int32_t k = 1; k <= n; ++k) {
      const BORDER_FV_1D& b = network.computed_borders.at(k);
      const NODE_1D_FV* node = &network.computed_nodes.at(k);
      EXPECT_TRUE(b.first_node == node || b.second_node == node) << "border " << k;
      EXPECT_TRUE(node->first_border == &b || node->second_border == &b) << "border " << k;
      if (k > 1) {
        const NODE_1D_FV* before = &network.computed_nodes.at(k - 1);
        EXPECT_TRUE(b.first_node == before || b.second_node == before) << "border " << k;
      }
    }
    EXPECT_EQ(network.computed_borders.at(n + 1).border_type, 20);
  }
}

TEST(NetworkModel1d, TheConsistencyCheckLogsEachFaultAndStops) {
  test::RiverFolder f = one_reach("check", 4);
  f.write_uniform(".hini", 1.0);
  NETWORK_1D_FV_PW network;
  initialise(network, f);
  struct CASE {
    int32_t level;
    void (*spoil)(NETWORK_1D_FV_PW&);
    const char* message;
  };
  const CASE cases[] = {
      // The list holds its two end borders beyond internal + open strip.
      {1, [](NETWORK_1D_FV_PW&) {}, "error in borders numbering"},
      {3, [](NETWORK_1D_FV_PW& n) { n.computed_borders.at(1).list_position = 0;
                                    n.computed_borders.at(2).list_position = 0; },
       "error - duplicate borders in computed list, position : "},
      {3, [](NETWORK_1D_FV_PW& n) { n.computed_borders.at(1).border_type = 3; }, "error - bad internal status"},
      {2, [](NETWORK_1D_FV_PW& n) { n.computed_borders.at(2).tested = true; }, "error - bad to_test status (internal)"},
      {3, [](NETWORK_1D_FV_PW& n) { n.computed_borders.at(n.computed_borders.count).border_type = 1; },
       "error - bad external_BC status"},
      {4, [](NETWORK_1D_FV_PW& n) { n.computed_nodes.at(1).unknowns(2).stage_sum = 1.0; n.iteration = 2; },
       "error - bad coherence between unknowns next_value"},
      {5, [](NETWORK_1D_FV_PW& n) { n.borders(2)->list_position = n.borders(1)->list_position; },
       "error - duplicate borders in general list, position :"},
      // A negative block count is a fault of the lists, reported like any other; the blocks
      // it moves before the list's start are read from its first entry.
      {3, [](NETWORK_1D_FV_PW& n) { n.nb_computed_internal = -1; }, "error in borders numbering"},
      {4, [](NETWORK_1D_FV_PW& n) { n.nb_computed_internal = -3; n.nb_computed_open_strip = 1; },
       "error in borders numbering"},
  };
  // The check at the level on a fresh network spoiled by `spoil`: whether it stopped, and
  // what it wrote.
  const auto check_spoiled = [&f](int32_t level, void (*spoil)(NETWORK_1D_FV_PW&)) {
    NETWORK_1D_FV_PW fresh;
    initialise(fresh, f);
    spoil(fresh);
    ConsoleCapture capture;
    fresh.verbose = true;
    bool stopped = false;
    try {
      fresh.check_network_consistency_1d(level);
    } catch (const ProcessStop&) {
      stopped = true;
    }
    return std::make_pair(stopped, capture.text());
  };
  for (const CASE& c : cases) {
    const auto [stopped, text] = check_spoiled(c.level, c.spoil);
    EXPECT_TRUE(stopped) << c.message;
    EXPECT_NE(text.find(c.message), std::string::npos) << c.message << "\n" << text;
    EXPECT_NE(text.find("error in mesh"), std::string::npos);
  }
  // A consistent network passes every level; the unknown tests wait for the second step.
  ConsoleCapture capture;
  for (int32_t level = 1; level <= 5; ++level)
    if (level != 1 && level != 2) network.check_network_consistency_1d(level);
  network.computed_nodes.at(1).unknowns(2).stage_sum = 1.0;
  network.iteration = 1;
  network.check_network_consistency_1d(4);
  EXPECT_EQ(capture.text().find("error"), std::string::npos);

  // What a level leaves untested: the level-4 links at level 5, the codes of the boundary
  // blocks at level 1 (only their count fails there), and borders outside the computed list
  // (list position 0) in the border table.
  const struct {
    int32_t level;
    void (*spoil)(NETWORK_1D_FV_PW&);
    const char* unseen;
  } untested[] = {
      {5, [](NETWORK_1D_FV_PW& n) { n.computed_nodes.at(1).unknowns(2).stage_sum = 1.0; n.iteration = 2; },
       "error"},
      {5, [](NETWORK_1D_FV_PW& n) { n.computed_nodes.at(2).first_border = nullptr; }, "error"},
      {1, [](NETWORK_1D_FV_PW& n) { n.computed_borders.at(n.computed_borders.count).border_type = 1; },
       "error - bad external_BC status"},
      // The two end borders leave the computed list and take the first two table places.
      {5, [](NETWORK_1D_FV_PW& n) {
         for (int32_t k = 1; k <= 2; ++k) {
           BORDER_FV_1D* end = &n.computed_borders.at(n.computed_borders.count);
           for (int32_t p = 1; p <= n.nb_borders; ++p)
             if (n.borders(p).get() == end) std::swap(n.borders(p), n.borders(k));
           end->list_position = 0;
           n.computed_borders.count -= 1;
           n.nb_computed_external_bc -= 1;
         }
       },
       "error"},
  };
  for (const auto& c : untested) {
    const auto [stopped, text] = check_spoiled(c.level, c.spoil);
    // Only the level-1 case meets a fault, its count.
    EXPECT_EQ(stopped, c.level == 1) << c.level << " " << c.unseen;
    EXPECT_EQ(text.find(c.unseen), std::string::npos) << c.level << " " << c.unseen << "\n" << text;
  }
}

// A failed check leaves in the log its fault lines, each with the level, and the closing
// warning as the last entry: the stop that follows adds no block of its own.
TEST(NetworkModel1d, AFailedConsistencyCheckEndsTheLogWithItsWarning) {
  test::RiverFolder f = one_reach("check_log", 3);
  f.write_uniform(".hini", 1.0);
  NETWORK_1D_FV_PW network;
  initialise(network, f);
  network.computed_borders.at(1).border_type = 3;
  network.computed_borders.at(1).tested = true;
  {
    ConsoleCapture quiet;
    EXPECT_THROW(network.check_network_consistency_1d(3), ProcessStop);
  }
  const std::string logged = test::read_file(network.log.base_name + ".log");
  const std::string tail = "error - bad internal status\t           3\t\n"
                           "error - bad to_test status (internal)\t           3\t\n"
                           ">>>> warning\t\t\n"
                           "error in mesh\t\t\n"
                           "<<<< warning\t\t\n";
  ASSERT_GE(logged.size(), tail.size()) << logged;
  EXPECT_EQ(logged.substr(logged.size() - tail.size()), tail) << logged;
}

TEST(NetworkModel1d, TabulatedBoundaryValuesTakeTheSeriesAtTheCurrentTime) {
  test::RiverFolder f = one_reach("boundary", 2);
  NETWORK_1D_FV_PW network;
  initialise(network, f);
  network.update_tabulated_boundary_values_1d();  // an empty list changes nothing
  NODE_1D_FV& level_node = *network.nodes(1);
  NODE_1D_FV& other = *network.nodes(2);
  // Relation: depth 0 -> area 0, depth 2 -> area 8 (4 m wide); the level series 1 -> 3 m
  // over 0..100 s; the bed at 0.5.
  for (NODE_1D_FV* n : {&level_node, &other}) {
    n->relation = std::make_unique<TABULAR_VALUES>();
    n->relation->allocate_tabular_values(2, 3);
    n->relation->values(2, 1) = 2.0;
    n->relation->values(2, 2) = 8.0;
    n->relation->values(1, 3) = n->relation->values(2, 3) = 4.0;
    n->relation->select_tabular_abscissa_column(2);
    n->unknowns(2).start_value = 5.0;
  }
  level_node.unknowns(1).start_value = 0.5;
  level_node.boundary_kind = 21;
  level_node.imposed_series = std::make_unique<TABULAR_VALUES>();
  level_node.imposed_series->allocate_tabular_values(2, 2);
  level_node.imposed_series->values(2, 1) = 100.0;
  level_node.imposed_series->values(1, 2) = 1.0;
  level_node.imposed_series->values(2, 2) = 3.0;
  level_node.imposed_series->select_tabular_abscissa_column(1);
  other.boundary_kind = 5;
  network.boundary_value_nodes.append_counted_node_1d_fv(&level_node);
  network.boundary_value_nodes.append_counted_node_1d_fv(&other);
  network.current_time = 50.0;
  network.update_tabulated_boundary_values_1d();
  // Level 2 at t = 50: depth 1.5, area 6.
  EXPECT_TRUE(test::close(level_node.imposed_value, 2.0, 1e-12, 0.0));
  EXPECT_TRUE(test::close(level_node.unknowns(2).start_value, 6.0, 1e-12, 0.0));
  EXPECT_EQ(other.unknowns(2).start_value, 5.0);
  EXPECT_EQ(other.relation->abscissa_column, 2);
}

// A series at its ends, on a bed at 0.5 and a section 4 m wide: one record is held before and
// after its time (the lookup has no interval there and left the level 0); a falling depth or
// level carried on past its last record gives no water, not a wetted area below 0.
TEST(NetworkModel1d, TabulatedBoundaryValuesAtTheSeriesEndsGiveNoAreaBelowZero) {
  struct Case {
    int8_t kind;
    std::vector<std::vector<double>> rows;
    double time, value, area;
  };
  for (const Case& c : {
           Case{21, {{50.0, 2.5}}, 0.0, 2.5, 8.0},
           Case{21, {{50.0, 2.5}}, 500.0, 2.5, 8.0},
           Case{11, {{0.0, 1.0}, {100.0, 0.5}}, 150.0, 0.25, 1.0},  // extrapolated
           Case{11, {{0.0, 1.0}, {100.0, 0.5}}, 400.0, -1.0, 0.0},
           Case{21, {{0.0, 1.5}, {100.0, 1.0}}, 300.0, 0.0, 0.0},
       }) {
    SCOPED_TRACE(c.time);
    test::RiverFolder f = one_reach("series_ends", 2);
    NETWORK_1D_FV_PW network;
    initialise(network, f);
    NODE_1D_FV& node = *network.nodes(1);
    node.relation = std::make_unique<TABULAR_VALUES>();
    node.relation->allocate_tabular_values(2, 3);
    node.relation->values(2, 1) = 2.0;
    node.relation->values(2, 2) = 8.0;
    node.relation->values(1, 3) = node.relation->values(2, 3) = 4.0;
    node.relation->select_tabular_abscissa_column(1);
    node.unknowns(1).start_value = 0.5;
    node.boundary_kind = c.kind;
    node.imposed_series = std::make_unique<TABULAR_VALUES>();
    node.imposed_series->allocate_tabular_values(static_cast<int32_t>(c.rows.size()), 2);
    for (size_t r = 0; r < c.rows.size(); ++r) {
      node.imposed_series->values(static_cast<int32_t>(r) + 1, 1) = c.rows[r][0];
      node.imposed_series->values(static_cast<int32_t>(r) + 1, 2) = c.rows[r][1];
    }
    node.imposed_series->select_tabular_abscissa_column(1);
    network.boundary_value_nodes.append_counted_node_1d_fv(&node);
    network.current_time = c.time;
    network.update_tabulated_boundary_values_1d();
    EXPECT_TRUE(test::close(node.imposed_value, c.value, 1e-12, 0.0));
    EXPECT_TRUE(test::close(node.unknowns(2).start_value, c.area, 1e-12, 0.0));
  }
}

// Levels outside the section of a reach of 4 segments on a flat bed at 0, rectangular (2 m
// wide) or a conduit (1 m across): an outlet level (".cl" condition of kind 2) with 0.5 m of
// water flowing out at 0.2 m3/s, and the initial levels (".zini") of every node. A level below
// the bed gives the empty section, one above a conduit's crown its full section (pi/4), a
// rectangle B h at any level above its bed; the outlet's step stays finite and holds no water
// below 0, and the set-up finds no water to clear at a node that starts dry.
TEST(NetworkModel1d, LevelsOutsideTheSectionGiveItsEmptyOrFullArea) {
  struct Case {
    const char* section;
    double level, area;
  };
  const double full = std::acos(-1.0) / 4.0;
  int32_t tag = 0;
  for (const Case& c :
       {Case{".width", -1.0, 0.0}, Case{".width", 0.25, 0.5}, Case{".width", 3.0, 6.0},
        Case{".diam", -1.0, 0.0}, Case{".diam", 0.5, full / 2.0}, Case{".diam", 1.0, full},
        Case{".diam", 3.0, full}}) {
    SCOPED_TRACE(std::string(c.section) + " at " + std::to_string(c.level));
    const auto folder = [&](const char* what) {
      test::RiverFolder f;
      f.folder =
          test::temp_dir() / ("outside_section_" + std::string(what) + std::to_string(++tag));
      f.reaches = {test::straight_reach(0, 0, 0.0, 40.0, 0, 0.0, 4)};
      f.write_skeleton();
      f.write_uniform(c.section, c.section == std::string(".width") ? 2.0 : 1.0);
      f.write_uniform(".rough", 0.0);
      return f;
    };
    {
      test::RiverFolder f = folder("outlet");
      f.write_uniform(".hini", 0.5);
      f.write_uniform(".qini", 0.2);
      f.write_conditions({{1, 1, 99, 0.0}, {1, -1, 2, c.level}});
      NETWORK_1D_FV_PW network;
      initialise(network, f);
      network.initialise_firststep();
      network.time_step = 0.01;
      network.iterate_onlyone_step_mesh_1d_fv();
      BORDER_FV_1D* outlet = nullptr;
      for (int32_t b = 1; b <= network.borders.size(); ++b)
        if (network.borders(b) && network.borders(b)->control_code == 2)
          outlet = network.borders(b).get();
      ASSERT_NE(outlet, nullptr);
      EXPECT_TRUE(test::close(outlet->section_states(1).value, c.area, 1e-12, 1e-12))
          << outlet->section_states(1).value;
      EXPECT_EQ(outlet->states(2).value, outlet->section_states(1).value);
      for (int32_t i = 1; i <= network.node_count; ++i) {
        const double a = network.nodes(i)->unknowns(2).start_value;
        EXPECT_TRUE(std::isfinite(a) && a >= 0.0) << i << " " << a;
        EXPECT_TRUE(std::isfinite(network.nodes(i)->unknowns(3).start_value)) << i;
      }
    }
    {
      test::RiverFolder f = folder("zini");
      f.write_uniform(".zini", c.level);
      NETWORK_1D_FV_PW network;
      initialise(network, f);
      for (int32_t i = 1; i <= network.node_count; ++i)
        EXPECT_TRUE(test::close(network.nodes(i)->unknowns(2).start_value, c.area, 1e-12, 1e-12))
            << i << " " << network.nodes(i)->unknowns(2).start_value;
      // A node that starts dry held no water for the set-up to clear.
      EXPECT_EQ(network.cleared_volume_1d(), 0.0);
    }
  }
}

// A reach of 3 segments whose first node is dry and whose others hold 0.5 m in a rectangle
// 2 m wide, 0.3 m3/s flowing, Manning n = 0.03: the friction-based node values are 0 at the
// dry node (no discharge, no friction, where |Q|/A was 0/0) and K' (|Q|/A) R / ((a - 1) b) at
// the wet ones, with K' = n^2 u / R^(4/3): n^2 u^2 R^(-1/3) / ((a - 1) b).
TEST(NetworkModel1d, FrictionBasedNodeValuesOfADryNodeAreZero) {
  test::RiverFolder f = one_reach("dry_node_values", 3);
  f.write_uniform(".rough", 0.03);
  f.write_values(".hini", [](int32_t, int32_t, double x, double) { return x < 10.0 ? 0.0 : 0.5; });
  f.write_values(".qini", [](int32_t, int32_t, double x, double) { return x < 10.0 ? 0.0 : 0.3; });
  f.write_conditions({{1, 1, 99, 0.0}, {1, -1, 99, 0.0}});
  NETWORK_1D_FV_PW network;
  initialise(network, f);
  ASSERT_EQ(network.friction_law, 3);
  network.initialise_firststep();  // the current values of the step
  Array1<double> values(network.node_count);
  values.fill(-1.0);
  network.get_node_values_1d(values, 3.0, 2.0);
  const double radius = 1.0 / 3.0, u = 0.3;
  const double wet = 0.03 * 0.03 * u * u / std::cbrt(radius) / (2.0 * 2.0);
  for (int32_t i = 1; i <= network.node_count; ++i) {
    const bool dry = network.nodes(i)->x < 10.0;
    EXPECT_TRUE(test::close(values(i), dry ? 0.0 : wet, 1e-18, 1e-12)) << i << " " << values(i);
  }
}

// A nearly empty node sending more than it holds to its neighbour: its outflow is cut to what
// it holds, the neighbour is balanced again with the cut inflow, and a closed reach keeps its
// volume; without the re-check the neighbour would receive water that never left.
TEST(NetworkModel1d, TheOutflowLimitationEmptiesANodeWithoutMakingWater) {
  test::RiverFolder f = one_reach("limitation", 4);
  f.write_values(".hini", [](int32_t, int32_t, double x, double) { return x < 20 ? 1e-3 : 0.5; });
  f.write_values(".qini", [](int32_t, int32_t, double x, double) { return x > 10 && x < 20 ? 0.5 : 0.0; });
  f.write_conditions({{1, 1, 99, 0.0}, {1, -1, 99, 0.0}});
  // The film's discharge runs at a Froude number of 2500: a limit above it lets the model start.
  f.write_parameters({{"Limitations", {{"Maximum Froude", "1e9"}}}});
  NETWORK_1D_FV_PW_WETANDDRY network;
  initialise(network, f);
  ASSERT_EQ(network.max_froude, 1e9);
  // One stage, so that the re-check list after the step is the one of the limiting stage.
  network.rk_stage_count = 1;
  network.rk_coefficients(1) = 1.0;
  network.initialise_firststep();
  double before = 0.0;
  for (int32_t i = 1; i <= network.node_count; ++i)
    before += network.nodes(i)->unknowns(2).start_value * network.nodes(i)->length;
  network.time_step = 0.1;
  network.iterate_onlyone_step_mesh_1d_fv();
  double after = 0.0;
  for (int32_t i = 1; i <= network.node_count; ++i) {
    EXPECT_GE(network.nodes(i)->unknowns(2).start_value, 0.0) << i;
    after += network.nodes(i)->unknowns(2).start_value * network.nodes(i)->length;
  }
  // The deep neighbour downstream of the emptied node is balanced again.
  bool downstream_rechecked = false;
  for (int32_t k = 1; k <= network.recheck_nodes.count; ++k)
    downstream_rechecked = downstream_rechecked || network.recheck_nodes.items(k)->x == 25.0;
  EXPECT_TRUE(downstream_rechecked);
  EXPECT_EQ(node_at(network, 15.0).unknowns(2).start_value, 0.0);
  EXPECT_TRUE(test::close(after, before, 0.0, 1e-14)) << after - before;
}

// A border regulated by a proportional controller: once per step, before the first stage, its
// imposed value moves by dt times the controller's action on it, and borders of other kinds
// keep theirs.
TEST(NetworkModel1d, ARegulatedBorderMovesItsImposedValueByTheControllerOncePerStep) {
  test::RiverFolder f = one_reach("regulated", 4);
  f.write_values(".hini", [](int32_t, int32_t, double, double) { return 0.5; });
  f.write_conditions({{1, 1, 99, 0.0}, {1, -1, 99, 0.0}});
  NETWORK_1D_FV_PW_WETANDDRY network;
  initialise(network, f);
  network.initialise_firststep();
  network.pid_controllers.allocate(1);
  ASSERT_GE(network.computed_borders.count, 2);
  BORDER_FV_1D& regulated = network.computed_borders.at(1);
  BORDER_FV_1D& other = network.computed_borders.at(2);
  regulated.control_code = 8;
  if (regulated.extra_values.size() < 1) regulated.extra_values.allocate(2);
  regulated.extra_values(1) = 2.0;
  PID_CONTROLLER& c = regulated.controller;
  c.init_pid_controller();
  c.setpoint = std::make_shared<double>(3.0);
  c.last_time = std::make_shared<double>(0.0);
  c.proportional_gain = 0.5;
  const double other_value = other.extra_values.size() >= 1 ? other.extra_values(1) : 0.0;
  network.time_step = 0.1;
  network.current_time = 0.1;
  network.iterate_onlyone_step_mesh_1d_fv();
  // Proportional action 0.5 (3 - 2) = 0.5 over a step of 0.1.
  EXPECT_NEAR(regulated.extra_values(1), 2.05, 1e-12);
  if (other.extra_values.size() >= 1) {
    EXPECT_EQ(other.extra_values(1), other_value);
  }
}

TEST(NetworkModel1d, FolderRunsStopOnAKindThatNamesNoNetwork) {
  EXPECT_EQ(create_network_by_kind_1d(3), nullptr);
  EXPECT_NE(dynamic_cast<NETWORK_1D_FV_PW_WETANDDRY*>(create_network_by_kind_1d(2).get()), nullptr);
  ConsoleCapture quiet;
  EXPECT_THROW(run_network_folder("nowhere/", "river", 3), ProcessStop);
}

// A wet-and-dry dam break whose front empties nodes and limits their outflows: the same
// states on 1 and 4 threads.
TEST(NetworkModel1d, TheWetAndDryStepGivesTheSameStatesOnOneAndFourThreads) {
  std::vector<double> states[2];
  int k = 0;
  for (int threads : {1, 4}) {
    test::RiverThreads t(threads);
    test::RiverFolder f = one_reach("threads" + std::to_string(threads), 60);
    f.write_parameters(test::run_parameters(20.0, 1e9, 2, 0.5));
    f.write_values(".hini", [](int32_t, int32_t, double x, double) { return x < 200 ? 1.0 : (x < 400 ? 0.0 : 0.3); });
    f.write_conditions({{1, 1, 99, 0.0}, {1, -1, 5, 0.0}});
    NETWORK_1D_FV_PW_WETANDDRY network;
    ConsoleCapture quiet;
    run_network_simulation_1d(network, f.folder.string() + "/", f.name);
    for (int32_t i = 1; i <= network.node_count; ++i) {
      EXPECT_GE(network.nodes(i)->unknowns(2).start_value, 0.0);
      states[k].push_back(network.nodes(i)->unknowns(2).start_value);
      states[k].push_back(network.nodes(i)->unknowns(3).start_value);
    }
    ++k;
  }
  ASSERT_EQ(states[0].size(), states[1].size());
  for (size_t i = 0; i < states[0].size(); ++i) EXPECT_EQ(states[0][i], states[1][i]) << i;
}

// The network of its type counting, stage by stage, the water its zones' abstractions (negative
// lateral inflows) took: what each computed node's update took of what was asked.
template <class NETWORK>
struct TalliedNetwork : NETWORK {
  double taken = 0.0;
  void finish_stage_1d() override {
    const double w = this->rk_coefficients(this->rk_stage) * this->time_step;
    for (int32_t i = 1; i <= this->node_count; ++i) {
      const auto* node = dynamic_cast<const NODE_1D_PURE_WATER*>(this->nodes(i).get());
      if (node == nullptr || !node->computed || node->source_terms.size() < 1 || !(node->source_terms(1) < 0.0)) continue;
      taken += w * (node->source_terms(1) - node->untaken_abstraction_1d()) * node->length;
    }
    NETWORK::finish_stage_1d();
  }
};

// A zone that takes water out (a negative inflow, as for an abstraction) takes what the nodes
// hold and no more: a closed reach loses exactly what the zone took, all of it when it asks
// for little, no more than the reach held when it asks for more, its areas stay finite and
// not below 0, on both network kinds, the zone on wet nodes or (wet-and-dry) beside a front.
TEST(NetworkModel1d, AnAbstractionTakesWhatTheNodesHold) {
  struct Case { bool wet_and_dry; double discharge; int32_t first_segment; bool all_asked; };
  const Case cases[] = {
      {false, -0.001, 1, true}, {false, -5.0, 1, false}, {false, -500.0, 1, false},
      {true, -0.001, 1, true},  {true, -5.0, 1, false},  {true, -500.0, 1, false},
      {true, -5.0, 9, false},   // the zone's last node at the front, the dry nodes beyond
  };
  int32_t index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.wet_and_dry ? "wet and dry, " : "pure water, ") << c.discharge
                                    << " m3/s from segment " << c.first_segment);
    test::RiverFolder f = one_reach("abstraction" + std::to_string(++index), 30);
    f.write_parameters(test::run_parameters(20.0, 1e9, 2, 0.5));
    const auto depth = [&](double x) { return x < 100 ? 1.0 : (c.wet_and_dry ? 0.0 : 0.5); };
    f.write_values(".hini", [&](int32_t, int32_t, double x, double) { return depth(x); });
    f.write_uniform(".qini", 0.0);
    f.write_conditions({{1, 1, 99, 0.0}, {1, -1, 99, 0.0}});
    f.write(".infil", "1\nout.txt\n");
    std::string rows = "3\n";
    for (int32_t s = c.first_segment; s < c.first_segment + 3; ++s) rows += "1 1 " + std::to_string(s) + " 1\n";
    f.write(".inf", rows);
    test::write_file(f.folder / "out.txt", "2\n0 " + std::to_string(c.discharge) + "\n1e6 " +
                                               std::to_string(c.discharge) + "\n");
    std::unique_ptr<NETWORK_1D_FV_PW> owned;
    double* taken = nullptr;
    if (c.wet_and_dry) {
      auto n = std::make_unique<TalliedNetwork<NETWORK_1D_FV_PW_WETANDDRY>>();
      taken = &n->taken;
      owned = std::move(n);
    } else {
      auto n = std::make_unique<TalliedNetwork<NETWORK_1D_FV_PW>>();
      taken = &n->taken;
      owned = std::move(n);
    }
    NETWORK_1D_FV_PW& network = *owned;
    ConsoleCapture quiet;
    run_network_simulation_1d(network, f.folder.string() + "/", f.name);
    EXPECT_EQ(network.current_time, 20.0);
    double held = 0.0, start = 0.0;
    for (int32_t i = 1; i <= network.node_count; ++i) {
      const NODE_1D_FV& node = *network.nodes(i);
      const double a = node.unknowns(2).start_value;
      EXPECT_TRUE(std::isfinite(a) && std::isfinite(node.unknowns(3).start_value)) << i;
      EXPECT_GE(a, 0.0) << i;
      held += a * node.length;
      start += 2.0 * depth(node.x) * node.length;
    }
    EXPECT_LT(*taken, 0.0);
    EXPECT_GE(*taken, -start);
    EXPECT_NEAR(held, start + *taken, 1e-9 * start);
    if (c.all_asked) {
      EXPECT_NEAR(*taken, 20.0 * c.discharge, 1e-12);
    }
  }
}

// A run whose "Start Time" is not 0, in a fresh folder (no results to go on with), starts from
// the initial state files: it makes its result files and reaches the state of the same 20 s
// run from 0, on both network kinds; the start may be before 0.
TEST(NetworkModel1d, AStartTimeOtherThanZeroRunsFromTheInitialStateFiles) {
  for (const bool wet_and_dry : {false, true}) {
    std::vector<double> from_zero;
    for (const double start : {0.0, 3600.0, -30.0, 1e-3}) {
      SCOPED_TRACE(testing::Message() << (wet_and_dry ? "wet and dry, start " : "pure water, start ") << start);
      test::RiverFolder f = one_reach("start" + std::to_string(wet_and_dry) + "_" + std::to_string(start), 30);
      auto parameters = test::run_parameters(start + 20.0, 5.0, 2, 0.5);
      parameters[0].second.push_back({"Start Time", [&] {
                                        std::ostringstream s;
                                        s.precision(17);
                                        s << start;
                                        return s.str();
                                      }()});
      f.write_parameters(parameters);
      f.write_values(".hini", [&](int32_t, int32_t, double x, double) {
        return x < 100 ? 1.0 : (wet_and_dry ? 0.0 : 0.5);
      });
      f.write_uniform(".qini", 0.0);
      f.write_conditions({{1, 1, 99, 0.0}, {1, -1, 5, 0.0}});
      std::unique_ptr<NETWORK_1D_FV_PW> network =
          wet_and_dry ? std::make_unique<NETWORK_1D_FV_PW_WETANDDRY>() : std::make_unique<NETWORK_1D_FV_PW>();
      ConsoleCapture quiet;
      run_network_simulation_1d(*network, f.folder.string() + "/", f.name);
      EXPECT_EQ(network->current_time, start + 20.0);
      const std::string head = test::read_file(network->results.name + ".HEAD");
      EXPECT_FALSE(head.empty());
      std::vector<double> end;
      for (int32_t i = 1; i <= network->node_count; ++i)
        for (int k : {2, 3}) end.push_back(network->nodes(i)->unknowns(k).start_value);
      if (from_zero.empty()) {
        from_zero = end;
        continue;
      }
      ASSERT_EQ(end.size(), from_zero.size());
      for (size_t i = 0; i < end.size(); ++i) EXPECT_NEAR(end[i], from_zero[i], 1e-9) << i;
    }
  }
}

// "Steady_state" 1 ends the initialisation from files with the steady state of the outlet's
// own condition: a frictionless reach at rest under an outlet depth of 3 m stands level at
// 3 m; with 0 it keeps its initial depth of 1 m. A launcher's start of a computation on the
// instance gives the same state again.
TEST(NetworkModel1d, TheSteadyStateKeyStartsTheNetworkFromItsSteadyState) {
  for (const int32_t key : {0, 1}) {
    SCOPED_TRACE(key);
    test::RiverFolder f = one_reach("steady_key" + std::to_string(key), 10);
    auto parameters = test::run_parameters(50.0, 1e9, 2, 0.5);
    parameters.push_back({"Initialisation", {{"Steady_state", std::to_string(key)}}});
    f.write_parameters(parameters);
    f.write_uniform(".hini", 1.0);
    f.write_uniform(".qini", 0.0);
    f.write_conditions({{1, 1, 99, 0.0}, {1, -1, 1, 3.0}});
    NETWORK_1D_FV_PW network;
    initialise(network, f);
    const double expected = key == 1 ? 3.0 : 1.0;
    const auto depths_are = [&](double depth) {
      for (int32_t i = 1; i <= network.node_count; ++i)
        EXPECT_NEAR(*network.nodes(i)->section_values(2), depth, 1e-6) << "node " << i;
    };
    depths_are(expected);
    EXPECT_EQ(network.current_time, 0.0);
    if (key == 0) continue;
    {
      ConsoleCapture quiet;
      network.end_time = 5.0;
      network.compute_model_1d_fv();
      network.prepare_simulation_start_1d_fv();
      depths_are(1.0);
      network.start_computation();
    }
    depths_are(3.0);
    EXPECT_EQ(network.current_time, 0.0);
  }
}

// A run that starts from its steady state at a "Start Time" other than 0 starts there: the
// pseudo-time of the steady state is not kept, nor is the time put back to 0. A reach fed
// 5 m3/s under an outlet depth of 2 m, run 600 s from its steady state at 0 and at 1000 s,
// makes the same steps to the same state (to the round-off of the later times); it ran from
// 0 to 1600 s, 2.7 times the steps.
TEST(NetworkModel1d, ASteadyStartKeepsTheStartTime) {
  test::RiverThreads threads(1);
  std::vector<std::unique_ptr<NETWORK_1D_FV_PW>> runs;
  for (const double start : {0.0, 1000.0}) {
    SCOPED_TRACE(start);
    test::RiverFolder f;
    f.folder = test::temp_dir() / ("steady_late" + std::to_string(static_cast<int>(start)));
    f.reaches = {test::straight_reach(0, 0, 10.0, 1000, 0, 9.0, 20)};
    f.write_skeleton();
    auto parameters = test::run_parameters(start + 600.0, 1e9, 2, 0.4);
    parameters[0].second.push_back({"Start Time", std::to_string(start)});
    parameters.push_back({"Initialisation", {{"Steady_state", "1"}}});
    f.write_parameters(parameters);
    f.write_uniform(".width", 10.0);
    f.write_uniform(".rough", 0.03);
    f.write_uniform(".hini", 1.0);
    f.write_uniform(".qini", 0.0);
    f.write_conditions({{1, 1, 3, 5.0}, {1, -1, 1, 2.0}});
    auto network = std::make_unique<NETWORK_1D_FV_PW>();
    initialise(*network, f);
    network->results_enabled = false;
    EXPECT_EQ(network->current_time, start);
    EXPECT_EQ(network->iteration, 0);
    {
      ConsoleCapture quiet;
      network->compute_model_1d_fv();
    }
    EXPECT_NEAR(network->current_time, start + 600.0, 1e-9);
    runs.push_back(std::move(network));
  }
  EXPECT_EQ(runs[1]->iteration, runs[0]->iteration);
  for (int32_t i = 1; i <= runs[0]->node_count; ++i) {
    EXPECT_TRUE(test::close(runs[1]->nodes(i)->unknowns(2).start_value, runs[0]->nodes(i)->unknowns(2).start_value,
                            1e-10, 1e-10))
        << i;
    EXPECT_TRUE(test::close(runs[1]->nodes(i)->unknowns(3).start_value, runs[0]->nodes(i)->unknowns(3).start_value,
                            1e-10, 1e-10))
        << i;
  }
}

// The steady state a run starts from at a "Start Time" other than 0 takes the zones' inflows
// of that time: a reach fed 5 m3/s upstream and by a zone whose discharge is 1 + t / 1000
// m3/s carries 5 + 1 below the zone from a start at 0 and 5 + 2 from a start at 1000 s.
TEST(NetworkModel1d, ASteadyStartTakesTheZoneInflowsOfTheStartTime) {
  test::RiverThreads threads(1);
  for (const double start : {0.0, 1000.0}) {
    SCOPED_TRACE(start);
    test::RiverFolder f;
    f.folder = test::temp_dir() / ("steady_zone" + std::to_string(static_cast<int>(start)));
    f.reaches = {test::straight_reach(0, 0, 10.0, 1000, 0, 9.0, 20)};
    f.write_skeleton();
    auto parameters = test::run_parameters(start + 600.0, 1e9, 2, 0.4);
    parameters[0].second.push_back({"Start Time", std::to_string(start)});
    parameters.push_back({"Initialisation", {{"Steady_state", "1"}}});
    f.write_parameters(parameters);
    f.write_uniform(".width", 10.0);
    f.write_uniform(".rough", 0.03);
    f.write_uniform(".hini", 1.0);
    f.write_uniform(".qini", 0.0);
    f.write_conditions({{1, 1, 3, 5.0}, {1, -1, 1, 2.0}});
    f.write(".infil", "1\nzone.txt\n");
    f.write(".inf", "3\n1 1 9 1\n1 1 10 1\n1 1 11 1\n");
    test::write_file(f.folder / "zone.txt", "2\n0 1\n1e6 1001\n");
    NETWORK_1D_FV_PW network;
    {
      ConsoleCapture quiet;
      initialise(network, f);
    }
    EXPECT_EQ(network.current_time, start);
    const double zone = 1.0 + start / 1000.0;
    double largest = 0.0, smallest = 1e30;
    for (int32_t i = 1; i <= network.node_count; ++i) {
      const double q = network.nodes(i)->unknowns(3).start_value;
      largest = std::max(largest, q);
      smallest = std::min(smallest, q);
    }
    EXPECT_NEAR(largest, 5.0 + zone, 1e-3);
    EXPECT_NEAR(smallest, 5.0, 1e-3);
  }
}

// The key of ".param", the host's count and OMP_NUM_THREADS, in that order, choose the threads
// of the step; 1, 2, 4 and automatic (one thread for a short reach) give the same states to
// the bit, on the flat pure-water step and on the wet-and-dry step with its outflow limits.
TEST(ThreadSetting, RiverRunTakesTheKeyThenTheHostThenTheVariableBitIdentically) {
  test::THREAD_SETTING_GUARD guard;
  ASSERT_EQ(automatic_thread_count(60, nodes_per_thread_1d), 1);
  struct CASE {
    int32_t key;           // -1: the file has no key
    int32_t host;          // -1: no host count
    const char* variable;  // null: unset
    int32_t expected;
  };
  const CASE cases[] = {
      {-1, -1, "1", 1}, {-1, -1, "2", 2}, {-1, -1, "4", 4}, {-1, -1, nullptr, 1},
      {-1, 3, "2", 3},  {2, 3, "4", 2},   {0, 3, "4", 1},   {-1, 0, "4", 1},
  };
  for (const bool wet_and_dry : {false, true}) {
    std::vector<double> first;
    int32_t index = 0;
    for (const CASE& c : cases) {
      test::THREAD_SETTING_GUARD::set(c.host, c.variable);
      const std::string label = std::string(wet_and_dry ? "wet and dry" : "pure water") +
                                ", key " + std::to_string(c.key) + " host " +
                                std::to_string(c.host) + " variable " +
                                (c.variable ? c.variable : "(unset)");
      test::RiverFolder f = one_reach(
          "setting" + std::to_string(wet_and_dry) + "_" + std::to_string(++index), 60);
      auto parameters = test::run_parameters(20.0, 1e9, 2, 0.5);
      if (c.key >= 0) parameters[2].second.push_back({"Number of threads", std::to_string(c.key)});
      f.write_parameters(parameters);
      f.write_values(".hini", [&](int32_t, int32_t, double x, double) {
        if (!wet_and_dry) return x < 300 ? 1.5 : 1.0;
        return x < 200 ? 1.0 : (x < 400 ? 0.0 : 0.3);
      });
      f.write_conditions({{1, 1, 99, 0.0}, {1, -1, 5, 0.0}});
      std::unique_ptr<NETWORK_1D_FV_PW> network =
          wet_and_dry ? std::make_unique<NETWORK_1D_FV_PW_WETANDDRY>()
                      : std::make_unique<NETWORK_1D_FV_PW>();
      ConsoleCapture quiet;
      run_network_simulation_1d(*network, f.folder.string() + "/", f.name);
      EXPECT_EQ(network->thread_key, c.key >= 0 ? std::optional<int32_t>(c.key) : std::nullopt);
      EXPECT_EQ(network->step_thread_count_1d(), c.expected) << label;
      EXPECT_GT(network->iteration, 10) << label;
      std::vector<double> end;
      for (int32_t i = 1; i <= network->node_count; ++i) {
        end.push_back(network->nodes(i)->unknowns(2).start_value);
        end.push_back(network->nodes(i)->unknowns(3).start_value);
      }
      end.push_back(network->current_time);
      if (first.empty()) {
        first = end;
        continue;
      }
      EXPECT_EQ(end, first) << label;  // bit for bit
    }
  }
}

// The wetted areas, discharges and depths of every node at the start of the next step.
std::vector<double> node_states(const NETWORK_1D_FV_PW& network) {
  std::vector<double> states;
  for (int32_t i = 1; i <= network.node_count; ++i) {
    const NODE_1D_FV& node = *network.nodes(i);
    states.insert(states.end(), {node.unknowns(2).start_value, node.unknowns(3).start_value,
                                 *node.section_values(2)});
  }
  return states;
}

// A closed channel (a dam break: 2 m deep upstream, 0.5 m downstream) stopped after 40
// iterations writes its initial-condition files; a folder that starts from them at the time
// the run stopped takes that state, and its 40 iterations end where the 80 of the whole run
// end, at the same time and with the same water. The areas come back through the levels of
// ".zini", which the reader takes over the areas of ".aini": a level is the depth plus the bed
// and gives the depth back to the last digits only.
TEST(NetworkModel1d, ARunRestartedFromItsInitialConditionFilesGoesOnAsTheWholeRun) {
  const auto depth = [](double x) { return x < 100.0 ? 2.0 : 0.5; };
  std::unique_ptr<NETWORK_1D_FV_PW> whole = test::initialised_channel<NETWORK_1D_FV_PW>(
      "restart_whole", 20, 200.0, 0.001, depth, 99, 0.0);
  std::unique_ptr<NETWORK_1D_FV_PW> first = test::initialised_channel<NETWORK_1D_FV_PW>(
      "restart_first", 20, 200.0, 0.001, depth, 99, 0.0);
  whole->max_iteration = 80;
  first->max_iteration = 40;
  {
    ConsoleCapture quiet;
    whole->compute_model_1d_fv();
    first->compute_model_1d_fv();
    first->write_initial_conditions_1d();
  }
  ASSERT_EQ(whole->iteration, 80);
  ASSERT_GT(first->current_time, 0.0);

  // The folder of the restart: the channel's files, the state files the first run wrote, and
  // its time as the start time.
  const std::filesystem::path from = test::temp_dir() / "restart_first";
  const std::filesystem::path to = test::temp_dir() / "restart_second";
  std::filesystem::remove_all(to);
  std::filesystem::create_directories(to);
  for (const auto& e : std::filesystem::directory_iterator(from))
    if (e.is_regular_file()) std::filesystem::copy_file(e.path(), to / e.path().filename());
  test::RiverFolder f;
  f.folder = to;
  auto parameters = test::run_parameters(1e5, 1e9, 2, 0.4, 40);
  std::ostringstream start;
  start.precision(17);
  start << first->current_time;
  parameters[0].second.push_back({"Start Time", start.str()});
  f.write_parameters(parameters);
  auto second = std::make_unique<NETWORK_1D_FV_PW>();
  second->set_simulation_paths(to.string() + "/", f.name);
  {
    ConsoleCapture quiet;
    second->read_skeleton_vecz_1d();
  }
  second->results_enabled = false;
  EXPECT_EQ(second->current_time, first->current_time);
  EXPECT_TRUE(test::all_close(node_states(*second), node_states(*first), 0.0, 1e-14));
  const auto water = [](const NETWORK_1D_FV_PW& n) {
    double v = 0.0;
    for (int32_t i = 1; i <= n.node_count; ++i)
      v += n.nodes(i)->unknowns(2).start_value * n.nodes(i)->length;
    return v;
  };
  {
    ConsoleCapture quiet;
    second->compute_model_1d_fv();
  }
  EXPECT_EQ(second->iteration, 40);
  EXPECT_TRUE(test::close(second->current_time, whole->current_time, 0.0, 1e-12));
  EXPECT_TRUE(test::all_close(node_states(*second), node_states(*whole), 1e-12, 1e-10));
  // The closed channel keeps its water, 10 m long cells 10 m wide: the start's, to rounding.
  EXPECT_TRUE(test::close(water(*second), 10.0 * 10.0 * (10 * 2.0 + 10 * 0.5), 0.0, 1e-12));
  for (NETWORK_1D_FV_PW* n : {whole.get(), first.get(), second.get()}) n->close_simulation_logs();
}

}  // namespace
}  // namespace nolt
