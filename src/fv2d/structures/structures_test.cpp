// The control sections, node zones and variable infiltration zones of a 2D block on small
// meshed blocks, their values set by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/files/list_record_file.hpp"
#include "fv2d/conditions/border_lookup.hpp"
#include "fv2d/domain/inner_boundaries.hpp"
#include "fv2d/convergence/integrated_sections.hpp"
#include "fv2d/kernels/kernels_test_support.hpp"
#include "fv2d/structures/block_structures.hpp"
#include "fv2d/structures/mobile_dams.hpp"
#include "fv2d/structures/section_records.hpp"
#include "fv2d/structures/structure_lines_test_support.hpp"
#include "fv2d/structures/variable_infiltration.hpp"
#include "test_support.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {
namespace {

// A meshed row of cells, every cell and border listed.
struct ROW_BLOCK {
  explicit ROW_BLOCK(const std::string& name, double dx = 1.0, double dy = 1.0) {
    mesh_kernel_block(block, name, {".....", ".111.", "....."}, 20, 1, dx, dy);
    list_whole_block(block);
    for (int32_t k = 1; k <= block.block_nodes.size(); ++k)
      block.block_nodes(k)->allocate_node_work_arrays_2d_fv();
  }
  NODE_2D_PURE_WATER& cell(int32_t k) { return *block.block_nodes(k); }
  // The k-th border of the block with its mass flux set to the unit discharge q times its
  // length.
  BORDER_FV_2D& border(int32_t k, double q) {
    BORDER_FV_2D& b = *block.block_borders(k);
    border_values(b).flux_values()(1) = q * border_section_length(b);
    return b;
  }
  KERNEL_BLOCK block;
};

TEST(ControlSections, SignedSumsMeansAndEmptySections) {
  ROW_BLOCK r("sections");
  INTEGRATED_BORDER_NORMAL_DISCHARGE s;
  s.init_integrated_border_discharge();
  s.configure_integrated_border_discharge(60.0, 3.0);
  s.add_border_to_integrated_discharge(r.border(1, 2.0), 1);
  s.add_border_to_integrated_discharge(r.border(2, 1.0), -1);
  BORDER_FV_2D& off = r.border(3, 7.0);
  off.list_position = 0;  // not computed: counts in the mean's divisor only
  s.add_border_to_integrated_discharge(off, 1);
  EXPECT_TRUE(test::close(s.compute_integrated_discharge(), 1.0, 1e-15, 0.0));
  s.record_integrated_discharge(10.0);
  EXPECT_TRUE(test::close(s.history.top->value, 1.0 / 3.0, 1e-15, 0.0));
  s.record_integrated_discharge_alt(20.0);
  EXPECT_EQ(s.history.count, 3);  // the first record, then one per recording
  EXPECT_TRUE(test::close(s.history.top->value, 1.0, 1e-15, 0.0));
  EXPECT_EQ(s.history.top->time, 20.0);

  INTEGRATED_BORDER_NORMAL_DISCHARGE empty;
  empty.init_integrated_border_discharge();
  empty.configure_integrated_border_discharge(1.0, 0.05);
  empty.record_integrated_discharge_alt(1.0);
  EXPECT_EQ(empty.history.top->value, 0.0);
  empty.record_integrated_discharge(2.0);
  EXPECT_EQ(empty.history.top->value, 0.0);
}

TEST(ControlSections, DischargesTakeTheBorderLengths) {
  ROW_BLOCK r("lengths", 0.5, 0.5);
  INTEGRATED_BORDER_NORMAL_DISCHARGE s;
  s.init_integrated_border_discharge();
  s.add_border_to_integrated_discharge(r.border(1, 2.0), 1);
  s.add_border_to_integrated_discharge(r.border(2, 4.0), 1);
  EXPECT_TRUE(test::close(s.compute_integrated_discharge_alt(), 3.0, 1e-15, 0.0));
  EXPECT_TRUE(test::close(s.compute_integrated_discharge(), 6.0, 1e-15, 0.0));
  // An averaged border gives its stage-weighted flux instead of the last stage's.
  BORDER_FV_2D& b = *r.block.block_borders(1);
  b.set_border_averaging_mode(2, r.block.flux_count, r.block.state_count);
  b.own_arrays().flux_accumulator(1) = 0.25;
  EXPECT_TRUE(test::close(s.compute_integrated_discharge_alt(), 2.25, 1e-15, 0.0));
}

TEST(ControlSections, GrowingKeepsTheEarlierBorders) {
  ROW_BLOCK r("growth");
  INTEGRATED_BORDER_NORMAL_DISCHARGE s;
  s.init_integrated_border_discharge();
  s.increment = 1;
  std::vector<BORDER_FV_2D*> added;
  for (int32_t k = 1; k <= r.block.nb_borders; ++k) {
    s.add_border_to_integrated_discharge(*r.block.block_borders(k), k % 2 == 0 ? -1 : 1);
    added.push_back(r.block.block_borders(k));
  }
  ASSERT_EQ(s.count, r.block.nb_borders);
  for (int32_t k = 1; k <= s.count; ++k) {
    EXPECT_EQ(&s.at(k), added[static_cast<size_t>(k - 1)]);
    EXPECT_EQ(s.factors.values(k), k % 2 == 0 ? -1 : 1);
  }
}

TEST(NodeZones, MeanAndSumOfTheSelectedQuantity) {
  ROW_BLOCK r("zones");
  r.cell(1).values().previous(1) = 1.0;
  r.cell(1).values().previous(2) = 0.5;
  r.cell(2).values().previous(1) = 2.0;
  r.cell(2).values().previous(2) = 0.25;
  INTEGRATED_NODE_VALUES z;
  z.configure_integrated_node_values(-1, 1.0, 0.05);
  z.add_node_to_list_2d_fv(r.cell(1));
  z.add_node_to_list_2d_fv(r.cell(2));
  z.integrate_node_values(1.0);
  EXPECT_TRUE(test::close(z.history.top->value, 1.875, 1e-15, 0.0));
  z.integrate_node_values_sum(2.0);
  EXPECT_TRUE(test::close(z.history.top->value, 3.75, 1e-15, 0.0));
  z.quantity = 2;
  z.integrate_node_values(3.0);
  EXPECT_TRUE(test::close(z.history.top->value, 0.375, 1e-15, 0.0));

  INTEGRATED_NODE_VALUES empty;
  empty.configure_integrated_node_values(2, 1.0, 0.05);
  empty.integrate_node_values_sum(1.0);
  EXPECT_EQ(empty.history.top->value, 0.0);
  empty.integrate_node_values(2.0);
  EXPECT_EQ(empty.history.top->value, 0.0);
}

// ---- variable infiltration ------------------------------------------------------------------

// A zone of law `law` with parameters p over the first cell of a row block.
VARIABLE_INFILTRATION_ZONE one_cell_zone(ROW_BLOCK& r, int8_t law, std::vector<double> p) {
  VARIABLE_INFILTRATION_ZONE z;
  z.block = &r.block;
  z.law = law;
  if (!p.empty()) {
    z.parameters.allocate(static_cast<int32_t>(p.size()));
    for (size_t k = 0; k < p.size(); ++k) z.parameters(static_cast<int32_t>(k + 1)) = p[k];
  }
  z.nodes.allocate(1);
  z.nodes(1) = &r.cell(1);
  z.node_count = 1;
  z.record.init_stack(0.0, 0.0, -1);
  z.record.span = 1e300;
  return z;
}

TEST(VariableInfiltration, LawsSetSourceFour) {
  struct CASE {
    const char* what;
    int8_t law;
    std::vector<double> p;
    double bed, depth, start_depth, dt, expected;
  };
  const double s50 = (1.0 / 50.0 - 0.01) * 25.4;  // 0.254 m
  const std::vector<CASE> cases{
      {"law 1 at the reference level", 1, {3.0, -2e-6, 0.5}, 1.0, 2.0, 9.0, 1.0, -2e-6},
      {"law 1 above it", 1, {3.0, -2e-6, -1e-3}, 1.0, 2.5, 9.0, 1.0, -2e-6 - 0.5e-3},
      {"law 3: a fraction of the step's start depth", 3, {0.01}, 0.0, 7.0, 2.0, 4.0, -0.005},
      {"law 3 before the first step", 3, {0.01}, 0.0, 7.0, 2.0, 0.0, 0.0},
      {"law 4, CN 100: no retention", 4, {100.0}, 0.0, 0.3, 0.3, 1.0, 0.0},
      {"law 4, CN 50, 0.1 m: about -1.1e-6 m/s",
       4,
       {50.0},
       0.0,
       0.1,
       0.1,
       1.0,
       -(0.1 - (0.1 - 0.2 * s50) * (0.1 - 0.2 * s50) / (0.1 + 0.8 * s50)) / 86400.0},
      {"law 4, CN 50, below 0.2 S: no runoff", 4, {50.0}, 0.0, 0.04, 0.04, 1.0, -0.04 / 86400.0},
      {"law 4, CN 50, 1 m",
       4,
       {50.0},
       0.0,
       1.0,
       1.0,
       1.0,
       -(1.0 - (1.0 - 0.2 * s50) * (1.0 - 0.2 * s50) / (1.0 + 0.8 * s50)) / 86400.0},
      {"law 4, a dry cell", 4, {50.0}, 0.0, 0.0, 0.0, 1.0, 0.0},
  };
  ROW_BLOCK r("laws");
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    r.block.time_step = c.dt;
    r.cell(1).values().estimation(1) = c.bed;
    r.cell(1).values().estimation(2) = c.depth;
    r.cell(1).values().previous(2) = c.start_depth;
    r.cell(1).source()(4) = 123.0;
    VARIABLE_INFILTRATION_ZONE z = one_cell_zone(r, c.law, c.p);
    z.compute_variable_infiltration();
    EXPECT_TRUE(test::close(r.cell(1).source()(4), c.expected, 1e-18, 1e-12));
  }
  // Another law leaves the source as it was.
  r.cell(1).source()(4) = 123.0;
  VARIABLE_INFILTRATION_ZONE other = one_cell_zone(r, 2, {});
  other.compute_variable_infiltration();
  EXPECT_EQ(r.cell(1).source()(4), 123.0);
}

TEST(VariableInfiltration, CurveNumberFollowsTR55) {
  // S = 25.4 (1000/CN - 10) mm; no runoff up to 0.2 S, then Q = (P - 0.2 S)^2 / (P + 0.8 S):
  // the depth loses P - Q over a day.
  for (const double cn : {50.0, 75.0, 90.0}) {
    const double s = 25.4 * (1000.0 / cn - 10.0) / 1000.0;
    for (const double ratio : {0.01, 0.05, 0.19, 0.21, 0.5, 1.0, 3.0}) {
      const double p = ratio * s;
      const double q = p > 0.2 * s ? (p - 0.2 * s) * (p - 0.2 * s) / (p + 0.8 * s) : 0.0;
      SCOPED_TRACE("CN " + std::to_string(cn) + ", P/S " + std::to_string(ratio));
      EXPECT_TRUE(test::close(curve_number_retained_depth(p, cn), p - q, 1e-15, 1e-12));
      ROW_BLOCK r("tr55");
      r.cell(1).values().estimation(2) = p;
      VARIABLE_INFILTRATION_ZONE z = one_cell_zone(r, 4, {cn});
      z.compute_variable_infiltration();
      EXPECT_TRUE(test::close(r.cell(1).source()(4), -(p - q) / 86400.0, 1e-20, 1e-12));
      EXPECT_LE(r.cell(1).source()(4), 0.0);
    }
  }
}

TEST(VariableInfiltration, StagesOfAStepAddIntoOneRecordAndTheFileGivesTheRates) {
  ROW_BLOCK r("record");
  r.block.dx = 2.0;
  r.block.dy = 3.0;
  r.block.rk_coefficients.allocate(2);
  r.block.rk_coefficients(1) = 0.5;
  r.block.rk_coefficients(2) = 0.5;
  VARIABLE_INFILTRATION_ZONE z = one_cell_zone(r, 1, {0.0, -1e-3, 0.0});
  const std::string file = (test::temp_dir() / "zone.hyd").string();
  z.write_variable_infiltration(file);
  EXPECT_EQ(test::read_file(file), format_integer(1, 12) + "\n" + list_directed_double(0.0) + "\t" +
                                       format_integer(0, 12) + "\n");
  r.block.current_time = 0.0;
  r.block.time_step = 10.0;
  for (int32_t stage = 1; stage <= 2; ++stage) {
    r.block.rk_stage = stage;
    r.cell(1).source()(4) = stage == 1 ? -1e-3 : -3e-3;
    z.record_variable_infiltration();
  }
  ASSERT_EQ(z.record.count, 2);
  // 0.5 * 10 * 6 * (-1e-3) + 0.5 * 10 * 6 * (-3e-3)
  EXPECT_TRUE(test::close(z.record.top->value, -0.12, 1e-15, 1e-12));
  EXPECT_EQ(z.record.top->time, 10.0);
  r.block.current_time = 10.0;
  r.block.time_step = 5.0;
  r.block.rk_stage = 1;
  r.cell(1).source()(4) = -2e-3;
  z.record_variable_infiltration();
  z.write_variable_infiltration(file);
  EXPECT_EQ(test::read_file(file),
            format_integer(3, 12) + "\n" + list_directed_double(0.0) + "\t" +
                format_integer(0, 12) + "\n" + list_directed_double(10.0) + "\t" +
                list_directed_double(-(-0.12) / 10.0) + "\n" + list_directed_double(15.0) + "\t" +
                list_directed_double(-(0.5 * 5.0 * 6.0 * -2e-3) / 5.0) + "\n");
}

// A step pushed again from an earlier time (a run set back to a sound state) brings the newest
// entry back onto the time of the one before it: no rate spans 0 s, so the writer stops naming
// the file and the entries, and the file written before stays as it was.
TEST(VariableInfiltration, TwoEntriesAtOneTimeStopTheRateFile) {
  STACK record;
  record.init_stack(0.0, 0.0, -1);
  record.span = std::numeric_limits<double>::max();
  record.push_stack_value(-1.0, 10.0, 1.0);
  record.push_stack_value(-2.0, 20.0, 1.0);
  const std::string file = (test::temp_dir() / "equal_times.hyd").string();
  write_exchange_rate_record(record, file);
  const std::string before = test::read_file(file);
  record.push_stack_value(-3.0, 10.0, 1.0);
  ASSERT_EQ(record.count, 3);
  ASSERT_EQ(record.top->time, 10.0);
  ConsoleCapture quiet;
  try {
    write_exchange_rate_record(record, file);
    ADD_FAILURE() << "two entries at one time were written";
  } catch (const ProcessStop& e) {
    EXPECT_EQ(e.message(),
              "The exchange record of " + file +
                  " holds its entries 2 and 3 at the one time 10 s: no rate over a span of 0");
  }
  EXPECT_EQ(test::read_file(file), before);
}

// A row block whose cells carry the zone numbers `zones` (coefficient 3), with a ".varinfil"
// file of the given text.
struct READ_CASE {
  ROW_BLOCK r;
  READ_CASE(const std::string& name, const std::vector<double>& zones, const std::string& text)
      : r(name) {
    for (size_t k = 0; k < zones.size(); ++k)
      r.cell(static_cast<int32_t>(k + 1)).coefficients()(3) = zones[k];
    test::write_file(r.block.simulation_path + ".varinfil", text);
    r.block.current_time = 5.0;
    r.block.end_time = 100.0;
  }
  BLOCK_STRUCTURES_2D& zones() { return block_structures(r.block); }
};

TEST(VariableInfiltration, ReadingAssignsTheCellsToTheirZones) {
  // Zone 2 of law 2 consumes its line; zone 1's three parameters go on over two lines, extra
  // values of zone 3's line are ignored.
  READ_CASE c("read", {2.9, 0.7, 1.0}, "3\n1\n4.0 -1e-6\n0.5\n2\nany words here\n4\n75 9 9\n");
  ConsoleCapture console;
  c.r.block.read_variable_infiltration();
  BLOCK_STRUCTURES_2D& s = c.zones();
  ASSERT_EQ(s.variable_zone_count, 3);
  const VARIABLE_INFILTRATION_ZONE& z1 = s.variable_zones(1);
  EXPECT_EQ(z1.law, 1);
  ASSERT_EQ(z1.parameters.size(), 3);
  EXPECT_EQ(z1.parameters(1), 4.0);
  EXPECT_EQ(z1.parameters(2), -1e-6);
  EXPECT_EQ(z1.parameters(3), 0.5);
  ASSERT_EQ(z1.node_count, 1);
  EXPECT_EQ(z1.nodes(1), &c.r.cell(3));
  EXPECT_EQ(z1.area, c.r.block.dx * c.r.block.dy);
  EXPECT_EQ(z1.remaining_time, 95.0);
  EXPECT_EQ(z1.record.count, 1);
  EXPECT_EQ(z1.record.top->time, 5.0);
  EXPECT_EQ(z1.record.top->value, 0.0);
  const VARIABLE_INFILTRATION_ZONE& z2 = s.variable_zones(2);
  EXPECT_EQ(z2.law, 2);
  EXPECT_EQ(z2.parameters.size(), 0);
  ASSERT_EQ(z2.node_count, 1);  // 2.9 truncates to 2; 0.7 to no zone
  EXPECT_EQ(z2.nodes(1), &c.r.cell(1));
  const VARIABLE_INFILTRATION_ZONE& z3 = s.variable_zones(3);
  EXPECT_EQ(z3.zone_number, 3);
  ASSERT_EQ(z3.parameters.size(), 1);
  EXPECT_EQ(z3.parameters(1), 75.0);
  EXPECT_EQ(z3.node_count, 0);
  EXPECT_EQ(z3.area, 0.0);
  EXPECT_EQ(console.text(), "");
}

TEST(VariableInfiltration, ReadingEdgeCases) {
  {
    SCOPED_TRACE("no zone");
    READ_CASE c("none", {0.0, -1.0, 0.0}, "0\n");
    c.r.block.read_variable_infiltration();
    EXPECT_EQ(c.zones().variable_zone_count, 0);
  }
  {
    SCOPED_TRACE("far below every zone");
    READ_CASE c("far_below", {1.0, -1e30, -3.0}, "1\n3\n0.5\n");
    c.r.block.read_variable_infiltration();
    EXPECT_EQ(c.zones().variable_zones(1).node_count, 1);
  }
  // A cell of a zone number above the law file's count, or of no number, belonged to no zone
  // and took no infiltration: the grid, the cell and the number are named.
  struct ABOVE {
    std::vector<double> zones;
    std::string said;
  };
  // The row's cells 1, 2 and 3 are cells (4, 2), (3, 2) and (2, 2) of its grid.
  for (const ABOVE& a :
       {ABOVE{{1.0, 2.0, 7.0}, "gives cell (3, 2) the zone number 2, above the 1 zones of "},
        ABOVE{{1.0, 1.9, 1e30}, "gives cell (2, 2) the zone number 1e+30, above the 1 zones"},
        ABOVE{{nan(""), 1.0, 1.0}, "gives cell (4, 2) the zone number nan, which is no number"}}) {
    SCOPED_TRACE(a.said);
    READ_CASE c("beyond", a.zones, "1\n3\n0.5\n");
    for (int32_t k = 1; k <= 3; ++k) {
      EXPECT_EQ(c.r.block.node_numbers.get_value_at_ij_nodes_mb_2d(5 - k, 2), k);
    }
    try {
      c.r.block.read_variable_infiltration();
      ADD_FAILURE() << "no stop";
    } catch (const ProcessStop& e) {
      EXPECT_NE(std::string(e.what()).find("The variable infiltration grid " +
                                           c.r.block.simulation_path + ".varinf " + a.said),
                std::string::npos)
          << e.what();
    }
  }
  struct BAD {
    const char* what;
    const char* text;
    const char* names;
  };
  for (const BAD& b : {BAD{"a negative count", "-1\n", "zone count"},
                       BAD{"a file ending in a zone", "2\n3\n0.1\n4\n", "record"},
                       BAD{"a law that is not a number", "1\nx\n0.1\n", "zone 1 law"},
                       BAD{"a law beyond a byte", "1\n300\n0.1\n", "record"},
                       BAD{"law 1 short of parameters", "1\n1\n1 2\n", "record"},
                       // Before, a parameter of no number gave the zone's cells no rate.
                       BAD{"a parameter of no number", "2\n4\n0.5\n1\n1 nan 2\n",
                           "zone 2 (law 1) gives the parameter 2 = nan, which is no finite number"},
                       BAD{"an unbounded parameter", "1\n3\n-inf\n",
                           "zone 1 (law 3) gives the parameter 1 = -inf, which is no finite number"},
                       // Before, a curve number of 0 (an unbounded retention) or above 100 (a
                       // negative one) was read without a word.
                       BAD{"a curve number of 0", "2\n3\n0.1\n4\n0\n",
                           "zone 2 (law 4) gives the curve number 0, which must lie above 0 and "
                           "not above 100"},
                       BAD{"a curve number above 100", "1\n4\n100.5\n",
                           "zone 1 (law 4) gives the curve number 100.5, which must lie above 0 "
                           "and not above 100"},
                       BAD{"a negative curve number", "1\n4\n-75\n",
                           "zone 1 (law 4) gives the curve number -75, which must lie above 0 "
                           "and not above 100"},
                       // Before, a negative fraction made water at every step, and one above 1
                       // took more than the cells held.
                       BAD{"a negative fraction", "1\n3\n-0.01\n",
                           "zone 1 (law 3) gives the fraction -0.01 of the depth per step, which "
                           "must lie between 0 and 1"},
                       BAD{"a fraction above 1", "2\n4\n75\n3\n2\n",
                           "zone 2 (law 3) gives the fraction 2 of the depth per step, which "
                           "must lie between 0 and 1"}}) {
    SCOPED_TRACE(b.what);
    READ_CASE c("bad", {1.0, 1.0, 1.0}, b.text);
    ConsoleCapture console;
    try {
      c.r.block.read_variable_infiltration();
      ADD_FAILURE() << "no stop";
    } catch (const ProcessStop& e) {
      EXPECT_NE(std::string(e.what()).find(".varinfil"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(b.names), std::string::npos) << e.what();
    }
  }
}

// ---- mobile dams -----------------------------------------------------------------------------

MOBILE_DAM read_record(const std::string& text) {
  const std::string file = (test::temp_dir() / "record.mobdam").string();
  test::write_file(file, text);
  ListRecordFile unit(file);
  MOBILE_DAM d;
  d.read_mobile_dam_record(unit);
  return d;
}

TEST(MobileDams, RecordsByRegulationToken) {
  // Name, token, durations down and up, move state, spare, interval, then the law block.
  const std::string head = "'gate one'\n";
  const std::string timing = "30\n60\n0\n1.5\n10\n";
  {
    SCOPED_TRACE("upper-case .TRUE.: no law, no flag line");
    const MOBILE_DAM d = read_record(head + ".TRUE.\n" + timing);
    EXPECT_EQ(d.name, "gate one");
    EXPECT_EQ(d.law_type, 0);
    EXPECT_FALSE(d.regulated);
    EXPECT_EQ(d.ramp_time_down, 30.0);
    EXPECT_EQ(d.ramp_time_up, 60.0);
    EXPECT_EQ(d.reserved_value, 1.5);
    EXPECT_EQ(d.regulation_interval, 10.0);
    EXPECT_EQ(d.ramp_start_value, -99999.0);
    EXPECT_EQ(d.target_value, -99999.0);
  }
  {
    SCOPED_TRACE("$3 then its flag: the three tunnel parameters");
    const MOBILE_DAM d = read_record(head + "$3\nT\n" + timing + "2.0\n0.5\n340\n");
    EXPECT_EQ(d.law_type, 3);
    EXPECT_TRUE(d.regulated);
    ASSERT_EQ(d.law.law_parameters.size(), 3);
    EXPECT_EQ(d.law.law_parameters(2), 0.5);
    EXPECT_EQ(d.law.law_parameters(3), 340.0);
  }
  {
    SCOPED_TRACE(".false. with a law 1 of two breakpoints");
    const MOBILE_DAM d = read_record(head + ".false.\n" + timing +
                                     "1.0\n2.5\n2\n3.0\n6.0\n0 0 1 0\n0 0 2 0\n0 1 0 0\n4.25\n");
    EXPECT_EQ(d.law_type, 1);
    EXPECT_FALSE(d.regulated);
    EXPECT_EQ(d.law.law_count, 2);
    EXPECT_EQ(d.law.law_parameters(2), 6.0);
    EXPECT_EQ(d.law.law_coefficients(3, 2), 1.0);
    EXPECT_EQ(d.ramp_start_value, 4.25);
    EXPECT_EQ(d.target_value, 4.25);
    EXPECT_EQ(d.last_interval, 0);
    // At or below x0 the value y0; between breakpoints the row after the last one passed;
    // at and beyond X(n) the last row.
    for (const auto& [q, expected] : std::vector<std::pair<double, double>>{
             {1.0, 2.5}, {0.5, 2.5}, {2.0, 2.0}, {3.0, 6.0}, {5.0, 10.0}, {6.0, 36.0}, {8.0, 64.0}})
      EXPECT_EQ(d.evaluate_regulation_law(q), expected) << q;
  }
  {
    SCOPED_TRACE(".t with a law 1 of one breakpoint: one breakpoint line, two coefficient lines");
    const MOBILE_DAM d =
        read_record(head + ".t\n" + timing + "1.0\n2.5\n1\n3.0\n0 0 1 0\n0 0 0 7\n4.5\n");
    EXPECT_TRUE(d.regulated);
    EXPECT_EQ(d.law.law_count, 1);
    EXPECT_EQ(d.law.law_coefficients(2, 4), 7.0);
    EXPECT_EQ(d.ramp_start_value, 4.5);
    EXPECT_EQ(d.evaluate_regulation_law(2.0), 2.0);  // below X(1): row 1
    EXPECT_EQ(d.evaluate_regulation_law(3.0), 7.0);  // at X(n): the last row
  }
  {
    SCOPED_TRACE("$2: a weir");
    MOBILE_DAM d = read_record(head + "$2\n.true.\n" + timing + "0.0\n4.0\n");
    EXPECT_EQ(d.law_type, 2);
    const double hc = std::cbrt(5.0 * 5.0 / 9.81 / 16.0);
    EXPECT_TRUE(test::close(d.evaluate_regulation_law(5.0), hc, 0.0, 1e-14));
    d.law.first_law_parameter = 1.2;
    EXPECT_TRUE(test::close(d.evaluate_regulation_law(5.0),
                            1.2 + hc * (1.0 + 0.793 * std::pow(0.3, 0.731)), 0.0, 1e-14));
  }
  struct BAD {
    const char* what;
    std::string text;
    const char* names;
  };
  for (const BAD& b : std::vector<BAD>{
           {"a $ token without digit", head + "$x\nT\n" + timing, "$x"},
           // A lone "$" names a law all the same: its flag line is not taken for a duration.
           {"a $ token alone", head + "$\nT\n" + timing, "token $ without its digit"},
           {"a flag that is not logical", head + "$2\nmaybe\n" + timing, "maybe"},
           {"a short record", head + "$2\nT\n30\n60\n", "record"},
           {"a law 1 without breakpoints", head + ".t\n" + timing + "1\n2\n0\n0 0 0 1\n5\n",
            "breakpoints"},
           {"a weir of width 0", head + "$2\nT\n" + timing + "1.0\n0\n", "width 0"},
           {"an interval of 0", head + "$2\nT\n30\n60\n0\n1.5\n0\n1\n2\n", "interval"},
           // Values no law or move can use: before, they were taken and the structure imposed
           // values of no number, or cubics of the wrong discharge intervals.
           {"a move duration of no number", head + "$2\nT\nnan\n60\n0\n1.5\n10\n1\n2\n",
            "move down duration nan"},
           {"a negative move duration", head + "$2\nT\n30\n-60\n0\n1.5\n10\n1\n2\n",
            "move up duration -60"},
           {"a move state out of its list", head + "$2\nT\n30\n60\n5\n1.5\n10\n1\n2\n",
            "move state 5 other than 0, 1 or 2"},
           {"a negative weir width", head + "$2\nT\n" + timing + "1.0\n-2\n",
            "width -2, not above 0"},
           {"a crest of no number", head + "$2\nT\n" + timing + "nan\n2\n", "crest level nan"},
           {"a crest below 0", head + "$2\nT\n" + timing + "-1.5\n2\n", "crest level -1.5 below 0"},
           {"breakpoints out of order",
            head + ".t\n" + timing + "1\n2\n2\n3.0\n1.0\n0 0 0 1\n0 0 0 1\n0 0 0 1\n5\n",
            "breakpoint 1 that does not follow the breakpoint 3"},
           {"a coefficient of no number",
            head + ".t\n" + timing + "1\n2\n1\n3.0\n0 0 0 1\n0 inf 0 1\n5\n",
            "cubic coefficient inf"},
           {"a tunnel parameter of no number", head + "$3\nT\n" + timing + "1\nnan\n340\n",
            "tunnel parameter nan"},
           // The conduit level of a1 at or below 0 has no number: max with the inlet level
           // would silently keep the inlet level alone.
           {"a tunnel parameter a1 of 0", head + "$3\nT\n" + timing + "0\n0.5\n340\n",
            "tunnel parameter a1 0, not above 0"},
           {"a negative tunnel parameter a1", head + "$3\nT\n" + timing + "-2\n0.5\n340\n",
            "tunnel parameter a1 -2, not above 0"}}) {
    SCOPED_TRACE(b.what);
    try {
      read_record(b.text);
      ADD_FAILURE() << "no stop";
    } catch (const ProcessStop& e) {
      EXPECT_NE(std::string(e.what()).find("record.mobdam"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(b.names), std::string::npos) << e.what();
    }
  }
}

TEST(MobileDams, MovesTowardsTheTargetAtEachRegulationInstant) {
  ROW_BLOCK r("moves");
  MOBILE_DAMS set;
  set.model = &r.block;
  set.nb = 1;
  set.dams.allocate(1);
  MOBILE_DAM& d = set.dams(1);
  d = read_record("gate\n.t\n40\n20\n0\n0\n10\n1.0\n5.0\n1\n2.0\n0 0 0 7\n0 0 0 9\n3.0\n");
  d.parent = &set;
  d.section_kind = 1;
  d.section.init_integrated_border_discharge();
  d.section.configure_integrated_border_discharge(10.0, 0.5);
  const std::string hist = (test::temp_dir() / "moves").string();
  r.block.second_log.open_log_file(hist, 0, ".hist");
  r.block.time_step = 1.0;
  r.block.previous_time_step = 1.0;
  // t = 0: the first update is a regulation instant; the empty section gives 0 <= x0, so the
  // target is y0 = 5 above the initial 3: a move up over 20 s, restarting each interval.
  r.block.current_time = 0.0;
  set.update_mobile_dams();
  EXPECT_EQ(d.last_interval, 1);
  EXPECT_EQ(d.target_value, 5.0);
  EXPECT_EQ(d.ramp_state, 2);
  EXPECT_EQ(d.last_ramp_value, 3.0);
  r.block.current_time = 4.0;
  set.update_mobile_dams();
  EXPECT_TRUE(test::close(d.last_ramp_value, 3.0 + 0.5 * 2.0 * 4.0 / 20.0, 1e-15, 0.0));
  EXPECT_EQ(d.last_interval, 1);
  // A move of no duration ends at its first update, half-way from the level the move had
  // reached (3.2 at t = 4) for that step, then at the target.
  d.ramp_time_up = 0.0;
  r.block.current_time = 12.0;
  set.update_mobile_dams();
  EXPECT_EQ(d.last_interval, 2);
  EXPECT_EQ(d.ramp_state, 0);
  EXPECT_EQ(d.ramp_start_value, 5.0);
  EXPECT_TRUE(test::close(d.imposed_value, (5.0 + 3.2) / 2.0, 1e-15, 0.0)) << d.imposed_value;
  r.block.current_time = 13.0;
  set.update_mobile_dams();
  EXPECT_EQ(d.imposed_value, 5.0);
  // Started at the very start of an interval it has no elapsed time: it ends at its target.
  d.target_value = 6.0;
  d.ramp_state = 2;
  d.last_interval = 3;
  r.block.current_time = 20.0;
  set.update_mobile_dams();
  EXPECT_EQ(d.imposed_value, 6.0);
  r.block.second_log.close_log_file();
  // A run started far before time 0: the interval number past 32 bits stays at its low end
  // (no conversion out of range), and the next update of that interval is no instant.
  r.block.current_time = -1.0e12;
  set.update_mobile_dams();
  EXPECT_EQ(d.last_interval, -2147483647);
  const double target = d.target_value;
  d.target_value = 8.0;
  r.block.current_time = -1.0e12 + 1.0;
  set.update_mobile_dams();
  EXPECT_EQ(d.last_interval, -2147483647);
  EXPECT_EQ(d.target_value, 8.0);
  d.target_value = target;
  // The log's heading, then time, discharge and target at each of the two regulation instants.
  const std::string log = test::read_file(hist + ".hist");
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 7) << log;
  EXPECT_NE(log.find("12.0000"), std::string::npos) << log;
  EXPECT_NE(log.find("5.0000"), std::string::npos) << log;
}

// A run that starts before time 0: its first update is a regulation instant wherever it
// starts, and each interval of 10 s before 0 is an interval of its own, so that a weir (which
// has no initial level) imposes its crest at once and not the "no value" -99999.
// A run that starts at t0 regulates at its first update on the discharge its section carries
// then, as a run from 0 does: the section's history opens at the run's start, and the record of
// 0 before it is no discharge of the run (averaged in, it halved the first discharge, 2.5 m3/s
// read as 1.25, and gave the law's middle row, 7, instead of its last, 9).
TEST(MobileDams, ALaterStartRegulatesOnTheDischargeOfItsStart) {
  for (const double start : {0.0, 3600.0, 86400.5, -500.0}) {
    SCOPED_TRACE(start);
    ROW_BLOCK r("later_start");
    MOBILE_DAMS set;
    set.model = &r.block;
    set.nb = 1;
    set.dams.allocate(1);
    MOBILE_DAM& d = set.dams(1);
    d = read_record("gate\n.t\n40\n20\n0\n0\n10\n1.0\n5.0\n1\n2.0\n0 0 0 7\n0 0 0 9\n3.0\n");
    d.parent = &set;
    d.section_kind = 1;
    d.section.init_integrated_border_discharge();
    d.section.configure_integrated_border_discharge(10.0, 0.5);
    d.section.add_border_to_integrated_discharge(r.border(1, 2.5), 1);
    r.block.time_step = 1.0;
    r.block.previous_time_step = 1.0;
    r.block.current_time = start;
    set.update_mobile_dams();
    EXPECT_EQ(d.section.history.count, 1);
    EXPECT_EQ(d.section.history.top->time, start);
    EXPECT_EQ(d.target_value, 9.0);
  }
}

TEST(MobileDams, ARunStartedBeforeTimeZeroRegulatesAtItsFirstUpdate) {
  struct CASE {
    double start;
    int32_t interval;
  };
  for (const CASE& c : std::vector<CASE>{{-5.0, 0}, {-10.0, 0}, {-15.0, -1}, {-25.0, -2}}) {
    SCOPED_TRACE(c.start);
    ROW_BLOCK r("before_zero");
    MOBILE_DAMS set;
    set.model = &r.block;
    set.nb = 1;
    set.dams.allocate(1);
    MOBILE_DAM& d = set.dams(1);
    d = read_record("weir\n$2\nT\n0\n0\n0\n0\n10\n1.0\n3.0\n");
    d.parent = &set;
    d.section_kind = 1;
    d.section.init_integrated_border_discharge();
    d.section.configure_integrated_border_discharge(10.0, 0.5);
    r.block.time_step = r.block.previous_time_step = 1.0;
    r.block.current_time = c.start;
    set.update_mobile_dams();
    // No discharge yet: the weir's level is its crest.
    EXPECT_EQ(d.last_interval, c.interval);
    EXPECT_EQ(d.target_value, 1.0);
    EXPECT_EQ(d.imposed_value, 1.0);
    // Later in the same interval: no instant, the target stays.
    d.target_value = 2.0;
    r.block.current_time = c.start + 1.0;
    set.update_mobile_dams();
    EXPECT_EQ(d.last_interval, c.interval);
    EXPECT_EQ(d.target_value, 2.0);
    // The next interval is an instant again.
    r.block.current_time = c.start + 10.0;
    set.update_mobile_dams();
    EXPECT_EQ(d.last_interval, c.interval + 1);
    EXPECT_EQ(d.target_value, 1.0);
  }
}

TEST(MobileDams, ReadingNeedsAZoneOfTwoLinesPerDam) {
  ROW_BLOCK r("dam_zones");
  const std::string base = r.block.simulation_path;
  ZONES lines;
  auto* zone = new ZONE;
  lines.zones.add_zone_to_list(zone);
  zone->vectors.add_vector_to_list(new_rectangle_vector(1.0, 1.0, 2.0, 2.0));
  lines.write_zones_file(base + ".mobdam.vec");
  test::write_file(base + ".mobdam", "1\ngate\n$2\nT\n1\n1\n0\n0\n10\n0\n1\n");
  MOBILE_DAMS set;
  ConsoleCapture quiet;
  try {
    set.read_mobile_dams(base, r.block);
    ADD_FAILURE() << "no stop";
  } catch (const ProcessStop& e) {
    EXPECT_NE(std::string(e.what()).find("zone 1 with 2 vectors"), std::string::npos) << e.what();
  }
}

// A negative structure count gives no set of structures: the reading stops naming the record
// file and the count, for dams and tunnels alike.
TEST(MobileDams, ANegativeCountStopsWithItsValue) {
  for (const bool tunnels : {false, true}) {
    SCOPED_TRACE(tunnels ? "tunnels" : "mobile dams");
    ROW_BLOCK r(tunnels ? "negative_tunnels" : "negative_dams");
    const std::string base = r.block.simulation_path;
    const std::string record = base + (tunnels ? ".tunnel" : ".mobdam");
    test::write_file(record, "-2\n");
    for (const char* lines : {".mobdam.vec", ".tunnelin.vec", ".tunnelout.vec"})
      ZONES().write_zones_file(base + lines);
    MOBILE_DAMS set;
    ConsoleCapture quiet;
    try {
      set.read_mobile_dams(base, r.block, tunnels);
      ADD_FAILURE() << "no stop";
    } catch (const ProcessStop& e) {
      EXPECT_EQ(e.message(),
                "Error reading the file " + record + " at record 1 (a negative count -2)");
    }
  }
}

// ---- dam and tunnel lines --------------------------------------------------------------------

using test::write_line_zones;

// A meshed block of 4 x 3 cells of 1 m (x from 1 to 5, y from 1 to 4), every cell and border
// listed, its main log open.
struct GRID_BLOCK {
  explicit GRID_BLOCK(const std::string& name) {
    mesh_kernel_block(block, name, {"......", ".1111.", ".1111.", ".1111.", "......"}, 20);
    list_whole_block(block);
    block.log.open_log_file(block.simulation_path, 0, ".log");
  }
  // The main log's text so far (the log closed).
  std::string log() {
    block.log.close_log_file();
    return test::read_file(block.simulation_path + ".log");
  }
  // A tunnel (rating law 3, every 10 s) with the intake and the outlet line from (x, y1) to
  // (x, y2) each.
  void write_tunnel(double x_in, double y1_in, double y2_in, double x_out, double y1_out,
                    double y2_out) {
    const std::string base = block.simulation_path;
    test::write_file(base + ".tunnel", "1\nt\n$3\nT\n0\n0\n0\n0\n10\n1\n1\n340\n");
    write_line_zones(base + ".tunnelin.vec", {{{{x_in, y1_in}, {x_in, y2_in}}}});
    write_line_zones(base + ".tunnelout.vec", {{{{x_out, y1_out}, {x_out, y2_out}}}});
  }
  // A tunnel file of no tunnel, its two vector files without zones.
  void write_no_tunnel() {
    const std::string base = block.simulation_path;
    test::write_file(base + ".tunnel", "0\n");
    write_line_zones(base + ".tunnelin.vec", {});
    write_line_zones(base + ".tunnelout.vec", {});
  }
  // The listed border on the axis-parallel segment (x1, y1) - (x2, y2).
  BORDER_PURE_WATER& on(double x1, double y1, double x2, double y2) {
    VERTEX a, b;
    a.x = x1;
    a.y = y1;
    b.x = x2;
    b.y = y2;
    return static_cast<BORDER_PURE_WATER&>(*find_border_on_segment_2d_fv(block, a, b));
  }
  KERNEL_BLOCK block;
};

const std::string weir_record = "1\ngate\n$2\nT\n10\n10\n0\n0\n60\n1.0\n3.0\n";

const BORDER_PURE_WATER& side_of(const BORDER_FV_2D& b, int32_t k) {
  return *border_values(const_cast<BORDER_FV_2D&>(b))
              .side_links()
              .auxiliary_borders[static_cast<size_t>(k)];
}

TEST(MobileDams, DamLinesBecomeDamBorders) {
  using LINE = std::vector<std::pair<double, double>>;
  struct CASE {
    const char* what;
    LINE dam;
    LINE control;
    bool wall_first;  // the border at y 2 to 3 of the dam line made a wall beforehand
    int32_t section_kind;
    int32_t section_borders;
    int32_t dam_borders;
    uint8_t first_side, second_side;  // the sides' type of bc
  };
  const LINE up{{3.0, 1.0}, {3.0, 4.0}};
  const LINE down{{3.0, 4.0}, {3.0, 1.0}};
  const LINE control{{2.0, 1.0}, {2.0, 4.0}};
  const LINE control_down{{2.0, 4.0}, {2.0, 1.0}};
  const LINE beyond{{4.0, 1.0}, {4.0, 4.0}};
  const LINE closed{{1.5, 1.5}, {2.5, 1.5}, {2.5, 2.5}, {1.5, 2.5}, {1.5, 1.5}};
  int32_t n = 0;
  // The upstream side (2) is the one the control line stands on, whichever way the dam line
  // is drawn; without a control section the drawing decides (sign -1 drawn downwards). The
  // control line's drawing changes nothing.
  for (const CASE& c :
       std::vector<CASE>{{"drawn upwards", up, control, false, 1, 3, 3, 2, 3},
                         {"drawn downwards", down, control, false, 1, 3, 3, 2, 3},
                         {"the control line drawn downwards", up, control_down, false, 1, 3, 3, 2, 3},
                         {"the control line on the right", up, beyond, false, 1, 3, 3, 3, 2},
                         {"a closed control line: no section", up, closed, false, 2, 0, 3, 2, 3},
                         {"no section, drawn downwards", down, closed, false, 2, 0, 3, 3, 2},
                         {"across a wall: the wall stays", up, control, true, 1, 3, 2, 2, 3}}) {
    SCOPED_TRACE(c.what);
    GRID_BLOCK g("dam_" + std::to_string(++n));
    BORDER_PURE_WATER* wall = nullptr;
    if (c.wall_first) wall = convert_to_inner_bc_border(g.on(3.0, 2.0, 3.0, 3.0), 4);
    const std::string base = g.block.simulation_path;
    // A weir reads its level from its section: without one it is read unregulated.
    test::write_file(base + ".mobdam", c.section_kind == 2
                                           ? "1\ngate\n$2\nF\n10\n10\n0\n0\n60\n1.0\n3.0\n"
                                           : weir_record);
    write_line_zones(base + ".mobdam.vec", {{c.dam, c.control}});
    ConsoleCapture quiet;
    MOBILE_DAMS set;
    set.read_mobile_dams(base, g.block);
    ASSERT_EQ(set.nb, 1);
    const MOBILE_DAM& d = set.dams(1);
    EXPECT_EQ(d.section_kind, c.section_kind);
    EXPECT_EQ(d.section.count, c.section_borders);
    ASSERT_EQ(d.dam_borders.count, c.dam_borders);
    for (int32_t k = 1; k <= d.dam_borders.count; ++k) {
      const BORDER_FV_2D& b = d.dam_borders.at(k);
      EXPECT_EQ(border_values(const_cast<BORDER_FV_2D&>(b)).status, 7);
      EXPECT_EQ(side_of(b, 0).type_of_bc, c.first_side);
      EXPECT_EQ(side_of(b, 1).type_of_bc, c.second_side);
      // The upstream side is averaged with its stage values; the downstream one is not.
      EXPECT_EQ(side_of(b, c.first_side == 2 ? 0 : 1).averaging_mode, 3);
      EXPECT_EQ(side_of(b, c.first_side == 2 ? 1 : 0).average_position, 0);
      // Each side belongs to its own cell: the left one to the first, the right to the second.
      EXPECT_EQ(side_of(b, 0).first_cell().i + 1, side_of(b, 1).first_cell().i);
    }
    // The control section counts the flow towards the dam positive, however it is drawn:
    // eastward left of the dam, westward right of it.
    const int32_t towards_dam = c.control.front().first < 3.0 ? 1 : -1;
    for (int32_t k = 1; k <= d.section.count; ++k) {
      EXPECT_EQ(d.section.factors.values(k), towards_dam);
      EXPECT_EQ(d.section.at(k).averaging_mode, 2);
    }
    if (wall) {
      EXPECT_EQ(wall->status, 4);
      EXPECT_EQ(&g.on(3.0, 2.0, 3.0, 3.0), wall);
    }
    EXPECT_TRUE(std::filesystem::exists(base + "_computed.mobdam.vec"));
  }
}

TEST(Tunnels, IntakeAndOutletLinesBecomeTunnelBorders) {
  {
    SCOPED_TRACE("three intake borders, two outlet borders: the stop block, five borders");
    GRID_BLOCK g("tunnel_counts");
    const std::string base = g.block.simulation_path;
    g.write_tunnel(2.0, 1.0, 4.0, 4.0, 1.0, 3.0);
    ConsoleCapture quiet;
    MOBILE_DAMS set;
    set.read_mobile_dams(base, g.block, true);
    const MOBILE_DAM& d = set.dams(1);
    ASSERT_EQ(d.dam_borders.count, 5);
    EXPECT_EQ(d.section.count, 3);
    for (int32_t k = 1; k <= 5; ++k) {
      const BORDER_FV_2D& b = d.dam_borders.at(k);
      EXPECT_EQ(border_values(const_cast<BORDER_FV_2D&>(b)).status, 71);
      // Drawn upwards: the intake's left side enters the section, the outlet's right side
      // releases; the other sides are walls.
      EXPECT_EQ(side_of(b, 0).type_of_bc, k <= 3 ? 2 : 99);
      EXPECT_EQ(side_of(b, 1).type_of_bc, k <= 3 ? 99 : 3);
    }
    EXPECT_NE(g.log().find("Problem with tunnel - incoherence between 'nb' .tunnelin and 'nb' "
                           ".tunnelout"),
              std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(base + "_computed.tunnelin.vec"));
    EXPECT_TRUE(std::filesystem::exists(base + "_computed.tunnelout.vec"));
  }
  {
    SCOPED_TRACE("an intake across a wall: the cells take back the border it stands for");
    GRID_BLOCK g("tunnel_wall");
    BORDER_PURE_WATER& plain = g.on(2.0, 2.0, 2.0, 3.0);
    BORDER_PURE_WATER* wall = convert_to_inner_bc_border(plain, 4);
    ASSERT_NE(wall, nullptr);
    const std::string base = g.block.simulation_path;
    g.write_tunnel(2.0, 2.0, 3.0, 4.0, 2.0, 3.0);
    ConsoleCapture quiet;
    BLOCK_STRUCTURES_2D& s = block_structures(g.block);
    s.tunnels = std::make_unique<MOBILE_DAMS>();
    s.tunnels->read_mobile_dams(base, g.block, true);
    const MOBILE_DAM& d = s.tunnels->dams(1);
    ASSERT_EQ(d.dam_borders.count, 2);
    BORDER_VALUES_2D& intake = border_values(d.dam_borders.at(1));
    EXPECT_EQ(intake.status, 71);
    EXPECT_EQ(intake.side_links().replaced_border, &plain);
    ASSERT_EQ(s.restored_borders.count, 1);
    EXPECT_EQ(&s.restored_borders.at(1), wall);
    // The cells on both sides designate the tunnel border's sides, no longer the wall.
    EXPECT_EQ(&g.on(2.0, 2.0, 2.0, 3.0), &d.dam_borders.at(1));
    EXPECT_EQ(side_of(d.dam_borders.at(1), 0).first_cell().right_border(),
              &side_of(d.dam_borders.at(1), 0));
    EXPECT_EQ(side_of(d.dam_borders.at(1), 1).first_cell().left_border(),
              &side_of(d.dam_borders.at(1), 1));
  }
  {
    SCOPED_TRACE("no tunnel: the computed lines are still written");
    GRID_BLOCK g("tunnel_none");
    const std::string base = g.block.simulation_path;
    g.write_no_tunnel();
    ConsoleCapture quiet;
    MOBILE_DAMS set;
    set.read_mobile_dams(base, g.block, true);
    EXPECT_EQ(set.nb, 0);
    EXPECT_TRUE(std::filesystem::exists(base + "_computed.tunnelin.vec"));
    EXPECT_TRUE(std::filesystem::exists(base + "_computed.tunnelout.vec"));
  }
}

// A dam line, a regulated dam's control line or a tunnel intake that follows no computed
// border of the block (beyond the grid, or along the outline) would leave the structure acting
// on nothing, or its law reading the discharge of no section: the reading stops naming the
// structure, its file and the line. An unregulated dam reads no section and passes.
TEST(MobileDams, LinesOnNoComputedBorderStop) {
  using LINE = std::vector<std::pair<double, double>>;
  const LINE inside{{3.0, 1.0}, {3.0, 4.0}};
  const LINE control{{2.0, 1.0}, {2.0, 4.0}};
  const LINE beyond{{10.0, 1.0}, {10.0, 4.0}};
  const LINE outline{{1.0, 1.0}, {1.0, 4.0}};
  struct CASE {
    const char* what;
    LINE dam, control;
    const char* flag;
    const char* message;  // empty: read without a stop
  };
  int32_t n = 0;
  for (const CASE& c : std::vector<CASE>{
           {"a dam line beyond the grid", beyond, control, "T",
            "The mobile dam gate (structure 1 of @.mobdam) has its dam line (zone 1 of "
            "@.mobdam.vec) on no computed border of the block: the dam acts on nothing"},
           {"a dam line along the outline", outline, control, "T",
            "The mobile dam gate (structure 1 of @.mobdam) has its dam line (zone 1 of "
            "@.mobdam.vec) on no computed border of the block: the dam acts on nothing"},
           {"a control line beyond the grid", inside, beyond, "T",
            "The mobile dam gate (structure 1 of @.mobdam) has its control line (zone 1 of "
            "@.mobdam.vec) on no computed border of the block: its law would read the "
            "discharge of no section"},
           {"unregulated, the control line beyond the grid", inside, beyond, "F", ""}}) {
    SCOPED_TRACE(c.what);
    GRID_BLOCK g("dam_on_nothing_" + std::to_string(++n));
    const std::string base = g.block.simulation_path;
    test::write_file(base + ".mobdam",
                     std::string("1\ngate\n$2\n") + c.flag + "\n10\n10\n0\n0\n60\n1.0\n3.0\n");
    write_line_zones(base + ".mobdam.vec", {{c.dam, c.control}});
    ConsoleCapture quiet;
    MOBILE_DAMS set;
    if (std::string(c.message).empty()) {
      set.read_mobile_dams(base, g.block);
      EXPECT_EQ(set.dams(1).dam_borders.count, 3);
      continue;
    }
    try {
      set.read_mobile_dams(base, g.block);
      ADD_FAILURE() << "no stop";
    } catch (const ProcessStop& e) {
      std::string expected = c.message;
      for (size_t at; (at = expected.find('@')) != std::string::npos;)
        expected.replace(at, 1, base);
      EXPECT_EQ(e.message(), expected);
    }
  }
  GRID_BLOCK g("tunnel_on_nothing");
  const std::string base = g.block.simulation_path;
  g.write_tunnel(10.0, 1.0, 4.0, 4.0, 1.0, 3.0);
  ConsoleCapture quiet;
  MOBILE_DAMS set;
  try {
    set.read_mobile_dams(base, g.block, true);
    ADD_FAILURE() << "no stop";
  } catch (const ProcessStop& e) {
    EXPECT_EQ(e.message(), "The tunnel t (structure 1 of " + base +
                               ".tunnel) has its intake line "
                               "(zone 1 of " +
                               base +
                               ".tunnelin.vec) on no computed border of the "
                               "block: the tunnel takes in nothing");
  }
}

// A regulated structure whose law can give it no level (a law number that names no law, a law
// that reads a control polygon's missing discharge, a fixed law 1 whose initial value is the
// "no value" -99999) would impose -99999 as the upstream level: it stops naming its record.
// The same records unregulated, or a law 1 with a given initial value, are read.
TEST(MobileDams, ARegulatedStructureWithoutALevelStops) {
  using LINE = std::vector<std::pair<double, double>>;
  const LINE dam{{3.0, 1.0}, {3.0, 4.0}};
  const LINE open{{2.0, 1.0}, {2.0, 4.0}};
  const LINE polygon{{1.5, 1.5}, {2.5, 1.5}, {2.5, 3.5}, {1.5, 3.5}, {1.5, 1.5}};
  const std::string times = "10\n10\n0\n0\n60\n";
  const std::string law1 = "0.5\n2\n1\n1\n0 0 0 1\n0 0 0 2\n";
  const std::string no_level = "The mobile dam gate (structure 1 of @.mobdam) is regulated by law ";
  const std::string no_law = ", which gives it no level: the laws are 1, 2 and 3";
  const std::string closed =
      ", which gives it no level: its control line (zone 1 of @.mobdam.vec) is a closed "
      "polygon, so that the law reads no discharge";
  struct CASE {
    const char* what;
    std::string law;  // token, flag and the lines after the interval
    LINE control;
    std::string message;  // empty: read without a stop
  };
  int32_t n = 0;
  for (const CASE& c : std::vector<CASE>{
           {"law 5", "$5\nT\n" + times, open, no_level + "5" + no_law},
           {"law 0", "$0\nT\n" + times, open, no_level + "0" + no_law},
           {"law 0 unregulated", "$0\nF\n" + times, open, ""},
           {"weir, control polygon", "$2\nT\n" + times + "1.0\n3.0\n", polygon,
            no_level + "2" + closed},
           {"weir unregulated, control polygon", "$2\nF\n" + times + "1.0\n3.0\n", polygon, ""},
           {"tunnel rating, control polygon", "$3\nT\n" + times + "1\n1\n340\n", polygon,
            no_level + "3" + closed},
           {"law 1, control polygon, no initial value", ".t\n" + times + law1 + "-99999\n", polygon,
            no_level + "1" + closed + ", and its initial value is -99999"},
           {"law 1, control polygon, initial value", ".t\n" + times + law1 + "4.5\n", polygon,
            ""}}) {
    SCOPED_TRACE(c.what);
    GRID_BLOCK g("dam_without_level_" + std::to_string(++n));
    const std::string base = g.block.simulation_path;
    test::write_file(base + ".mobdam", "1\ngate\n" + c.law);
    write_line_zones(base + ".mobdam.vec", {{dam, c.control}});
    ConsoleCapture quiet;
    MOBILE_DAMS set;
    if (c.message.empty()) {
      set.read_mobile_dams(base, g.block);
      EXPECT_EQ(set.dams(1).dam_borders.count, 3);
      continue;
    }
    try {
      set.read_mobile_dams(base, g.block);
      ADD_FAILURE() << "no stop";
    } catch (const ProcessStop& e) {
      std::string expected = c.message;
      for (size_t at; (at = expected.find('@')) != std::string::npos;)
        expected.replace(at, 1, base);
      EXPECT_EQ(e.message(), expected);
    }
  }
  // A tunnel regulated by no law.
  GRID_BLOCK g("tunnel_without_level");
  const std::string base = g.block.simulation_path;
  g.write_tunnel(2.0, 1.0, 4.0, 4.0, 1.0, 4.0);
  test::write_file(base + ".tunnel", "1\nt\n$7\nT\n0\n0\n0\n0\n10\n");
  ConsoleCapture quiet;
  MOBILE_DAMS set;
  try {
    set.read_mobile_dams(base, g.block, true);
    ADD_FAILURE() << "no stop";
  } catch (const ProcessStop& e) {
    EXPECT_EQ(e.message(), "The tunnel t (structure 1 of " + base +
                               ".tunnel) is regulated by law 7, which gives it no level: the laws "
                               "are 1, 2 and 3");
  }
}

// A mobile-dam or tunnel border that the wet and dry front opened beside a cell that dried takes
// its kind back and keeps its place: its structure still writes into its sides.
TEST(MobileDams, DamBordersStayWhereTheFrontOpensThem) {
  for (const int32_t code : {7, 71}) {
    SCOPED_TRACE(code);
    GRID_BLOCK g("stay_" + std::to_string(code));
    BORDER_PURE_WATER& plain = g.on(3.0, 2.0, 3.0, 3.0);
    BORDER_PURE_WATER* d = convert_to_inner_bc_border(plain, code);
    ASSERT_NE(d, nullptr);
    d->status = 2;  // opened as a strip border
    static_cast<NODE_2D_PURE_WATER&>(*plain.first_node()).wet = true;
    static_cast<NODE_2D_PURE_WATER&>(*plain.second_node()).wet = false;
    EXPECT_FALSE(update_if_inner_border(*d));
    EXPECT_EQ(d->status, code);
    EXPECT_EQ(g.block.released_borders.count, 0);
    EXPECT_NE(g.log().find("Bord de barrage mobile qui est voisin de maille seche"),
              std::string::npos);
  }
}

TEST(StrictInternalConditions, EachSetWithItsFile) {
  {
    SCOPED_TRACE("neither file: two warnings, no set, no history log");
    GRID_BLOCK g("strict_none");
    ConsoleCapture quiet;
    read_mobile_dams_and_tunnels(g.block);
    EXPECT_TRUE(!g.block.structures ||
                (!g.block.structures->mobile_dams && !g.block.structures->tunnels));
    EXPECT_EQ(g.block.second_log.unit, 0);
    const std::string log = g.log();
    EXPECT_NE(log.find("Missing file : .mobdam"), std::string::npos) << log;
    EXPECT_NE(log.find("Missing file : .tunnel"), std::string::npos) << log;
  }
  {
    SCOPED_TRACE("only .tunnel: one warning, the tunnels read, the history log open");
    GRID_BLOCK g("strict_tunnel");
    const std::string base = g.block.simulation_path;
    g.write_no_tunnel();
    ConsoleCapture quiet;
    read_mobile_dams_and_tunnels(g.block);
    ASSERT_TRUE(g.block.structures);
    EXPECT_FALSE(g.block.structures->mobile_dams);
    EXPECT_TRUE(g.block.structures->tunnels);
    EXPECT_NE(g.block.second_log.unit, 0);
    g.block.second_log.close_log_file();
    EXPECT_TRUE(std::filesystem::exists(base + ".hist"));
    const std::string log = g.log();
    EXPECT_NE(log.find("Missing file : .mobdam"), std::string::npos) << log;
    EXPECT_EQ(log.find("Missing file : .tunnel"), std::string::npos) << log;
  }
}

// The values a dam writes into the sides of its borders at each update. Regulated: the
// downstream side takes the upstream side's discharges, normal and tangential, as they are
// (the step's own discharge), and the upstream side the dam's value at a regulation instant.
// Unregulated: no discharge downstream, and upstream the downstream side's water level.
TEST(MobileDams, SidesTakeTheDamValues) {
  struct CASE {
    const char* flag;
    bool regulated;
  };
  for (const CASE& c : std::vector<CASE>{{"T", true}, {"F", false}}) {
    SCOPED_TRACE(c.flag);
    GRID_BLOCK g(std::string("sides_") + c.flag);
    const std::string base = g.block.simulation_path;
    test::write_file(base + ".mobdam",
                     std::string("1\ngate\n$2\n") + c.flag + "\n0\n0\n0\n0\n60\n1.0\n3.0\n");
    write_line_zones(base + ".mobdam.vec", {{{{3.0, 1.0}, {3.0, 4.0}}, {{2.0, 1.0}, {2.0, 4.0}}}});
    ConsoleCapture quiet;
    MOBILE_DAMS set;
    set.read_mobile_dams(base, g.block);
    MOBILE_DAM& d = set.dams(1);
    ASSERT_EQ(d.dam_borders.count, 3);
    g.block.current_time = 0.0;
    g.block.time_step = 0.5;
    g.block.previous_time_step = 0.4;
    for (int32_t k = 1; k <= 3; ++k) {
      auto& x = d.dam_borders.at(k);
      BORDER_PURE_WATER& up = const_cast<BORDER_PURE_WATER&>(side_of(x, 0));
      BORDER_PURE_WATER& down = const_cast<BORDER_PURE_WATER&>(side_of(x, 1));
      ASSERT_EQ(up.type_of_bc, 2);
      up.state(3).value = 1.5 * k;     // normal (x) discharge
      up.state(4).value = -0.25 * k;   // tangential
      down.state(1).value = 0.5;       // bed
      down.state(2).value = 0.75 * k;  // depth
      down.bc_values()(2) = down.bc_values()(3) = 9.0;
    }
    set.update_mobile_dams();
    // The empty section gives 0: the weir's level is its crest, 1.
    EXPECT_EQ(d.target_value, 1.0);
    for (int32_t k = 1; k <= 3; ++k) {
      const BORDER_FV_2D& x = d.dam_borders.at(k);
      const BORDER_PURE_WATER& up = side_of(x, 0);
      const BORDER_PURE_WATER& down = side_of(x, 1);
      if (c.regulated) {
        // The discharge of the step, whatever the step before it was.
        EXPECT_EQ(down.bc_values()(2), 1.5 * k);
        EXPECT_EQ(down.bc_values()(3), -0.25 * k);
        EXPECT_EQ(up.bc_values()(1), 1.0);
      } else {
        EXPECT_EQ(down.bc_values()(2), 0.0);
        EXPECT_EQ(down.bc_values()(3), 0.0);
        EXPECT_EQ(up.bc_values()(1), 0.5 + 0.75 * k);
      }
    }
  }
}

// A tunnel of N = 3 borders: m = 1, so border 1 takes the level, border 2 the release, and the
// last border belongs to neither half and is never written.
TEST(Tunnels, AnOddBorderIsNeverWritten) {
  GRID_BLOCK g("tunnel_odd");
  const std::string base = g.block.simulation_path;
  g.write_tunnel(2.0, 1.0, 3.0, 4.0, 1.0, 2.0);
  ConsoleCapture quiet;
  MOBILE_DAMS set;
  set.read_mobile_dams(base, g.block, true);
  MOBILE_DAM& d = set.dams(1);
  ASSERT_EQ(d.dam_borders.count, 3);
  g.block.current_time = 0.0;
  g.block.time_step = g.block.previous_time_step = 0.5;
  set.update_mobile_dams();
  // No discharge yet: the rating gives max(351.6, 338.08 + 0.92 + 0.532) = 351.6.
  EXPECT_TRUE(test::close(side_of(d.dam_borders.at(1), 0).bc_values()(1), 351.6, 1e-12, 0.0));
  for (int32_t k = 0; k <= 1; ++k)
    for (int32_t v = 1; v <= 3; ++v) EXPECT_EQ(side_of(d.dam_borders.at(3), k).bc_values()(v), 0.0);
  EXPECT_EQ(quiet.text().find("Probleme update valeur"), std::string::npos);
}

}  // namespace
}  // namespace nolt
