#include "mesh/root/infiltration_zones.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "mesh/root/zone_test_support.hpp"
#include "test_support.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {
namespace {

using test::GridModel;
using test::ZoneFolder;

// A zone over the given cells of the model, weight 1 each.
void link_cells(INFILTRATION_ZONE& zone, GridModel& model,
                const std::vector<std::pair<int32_t, int32_t>>& cells) {
  zone.allocate_zone_cells(static_cast<int32_t>(cells.size()));
  for (size_t k = 0; k < cells.size(); ++k) {
    zone.cell_values(static_cast<int64_t>(k) + 1) = &model.source(cells[k].first, cells[k].second);
    zone.cell_weights(static_cast<int64_t>(k) + 1) = 1.0;
  }
}

void two_row_series(INFILTRATION_ZONE& zone, double t1, double v1, double t2, double v2) {
  zone.allocate_tabular_values(2, 2);
  zone.values(1, 1) = t1;
  zone.values(1, 2) = v1;
  zone.values(2, 1) = t2;
  zone.values(2, 2) = v2;
  zone.select_tabular_abscissa_column(1, true);
}

TEST(InfiltrationZones, StepValuesAndTheirDistribution) {
  GridModel model(3, 1);
  INFILTRATION_ZONES set;
  set.model = &model;
  set.allocate_infiltration_zones(2);
  two_row_series(set.zone(1), 0.0, 0.0, 100.0, 10.0);
  two_row_series(set.zone(2), 0.0, 1.0, 100.0, 1.0);
  link_cells(set.zone(1), model, {{1, 1}, {2, 1}});
  link_cells(set.zone(2), model, {{2, 1}});
  model.current_time = 50.0;
  model.time_step = 10.0;
  model.source(3, 1) = 7.0;  // linked by no zone: never touched
  model.source(1, 1) = 99.0;
  set.update_infiltration_discharges();
  EXPECT_DOUBLE_EQ(*set.zone(1).discharge_start, 5.0);
  EXPECT_DOUBLE_EQ(*set.zone(1).discharge_end, 6.0);
  const struct { int8_t which; double first, second; } cases[] = {
      {1, 5.0, 6.0}, {2, 6.0, 7.0}, {3, 0.0, 0.0}};
  for (const auto& c : cases) {
    set.distribute_infiltration_to_cells(c.which);
    EXPECT_DOUBLE_EQ(model.source(1, 1), c.first) << int(c.which);
    EXPECT_DOUBLE_EQ(model.source(2, 1), c.second) << int(c.which);  // the sum of both zones
    EXPECT_EQ(model.source(3, 1), 7.0);
  }
  set.distribute_infiltration_to_cells();
  EXPECT_DOUBLE_EQ(model.source(1, 1), 5.0);
  // A zone without cells is skipped; an unknown evaluation type keeps its values.
  set.zone(2).evaluation_type = 5;
  model.current_time = 0.0;
  set.update_infiltration_discharges();
  EXPECT_EQ(*set.zone(2).discharge_start, 1.0);
}

// An interpolated series of one record (a constant inflow written as one line) feeds the zone
// before and after its time: the lookup has no interval there and left the discharge 0.
TEST(InfiltrationZones, InterpolatedSeriesOfOneRecordHoldsItsValue) {
  for (const double time : {0.0, 40.0, 1e5}) {
    SCOPED_TRACE(time);
    GridModel model(1, 1);
    INFILTRATION_ZONES set;
    set.model = &model;
    set.allocate_infiltration_zones(1);
    INFILTRATION_ZONE& zone = set.zone(1);
    zone.allocate_tabular_values(1, 2);
    zone.values(1, 1) = 40.0;
    zone.values(1, 2) = 3.5;
    zone.select_tabular_abscissa_column(1, true);
    zone.evaluation_type = 1;
    link_cells(zone, model, {{1, 1}});
    model.current_time = time;
    model.time_step = 10.0;
    set.update_infiltration_discharges();
    EXPECT_EQ(*zone.discharge_start, 3.5);
    EXPECT_EQ(*zone.discharge_end, 3.5);
    set.distribute_infiltration_to_cells();
    EXPECT_EQ(model.source(1, 1), 3.5);
  }
}

// A closed box fed by a hydrograph that rises and falls, over a run three times as long as the
// series: the box gains the hydrograph's volume and, past the last row, the last value held
// (none when the hydrograph ends at 0); carried on along its falling limb it went below 0 and
// withdrew water. Inside the series the values are those of the plain linear lookup.
TEST(InfiltrationZones, RunPastTheEndOfTheSeriesKeepsTheLastValue) {
  for (const double last : {0.0, 0.01}) {
    SCOPED_TRACE(last);
    GridModel model(1, 1);
    INFILTRATION_ZONES set;
    set.model = &model;
    set.allocate_infiltration_zones(1);
    INFILTRATION_ZONE& zone = set.zone(1);
    zone.allocate_tabular_values(3, 2);
    const double rows[3][2] = {{0.0, 0.0}, {50.0, 0.02}, {100.0, last}};
    for (int32_t r = 1; r <= 3; ++r) {
      zone.values(r, 1) = rows[r - 1][0];
      zone.values(r, 2) = rows[r - 1][1];
    }
    zone.select_tabular_abscissa_column(1, true);
    link_cells(zone, model, {{1, 1}});
    TABULAR_VALUES plain;
    plain.copy_tabular_values(zone);
    model.time_step = 0.03125;  // the rows fall on step ends
    double stored = 0.0;        // the box's water on its one cell of 1 m2
    double lowest = 0.0;
    for (int32_t step = 0; step < 10000; ++step) {
      model.current_time = step * model.time_step;
      set.update_infiltration_discharges();
      set.distribute_infiltration_to_cells(1);
      const double first = model.source(1, 1);
      set.distribute_infiltration_to_cells(2);
      stored += 0.5 * (first + model.source(1, 1)) * model.time_step;
      lowest = std::min({lowest, first, model.source(1, 1)});
      if (model.current_time <= 100.0) {
        plain.interpolate_tabular_values(model.current_time);
        ASSERT_EQ(*zone.discharge_start, plain.row(2)) << model.current_time;
      }
    }
    const double end = 10000 * model.time_step;
    EXPECT_GE(lowest, 0.0);
    EXPECT_NEAR(stored, 0.5 + 25.0 * (0.02 + last) + last * (end - 100.0), 1e-9);
  }
}

// A closed box fed by a hydrograph from a run that starts before the series: before the first
// row the box gets the first row's value, on a regular table (whose lookup interpolated its first
// interval down to one step below the first row) as on an irregular one, and on a series with a
// step of the value at either end; carried on along a hydrograph rising from 0 it withdrew water.
// From the first row on the values are those of the plain linear lookup.
TEST(InfiltrationZones, RunFromBeforeTheSeriesKeepsTheFirstValue) {
  const struct {
    const char* name;
    std::vector<std::array<double, 2>> rows;
    double volume;  // from the first row on
  } cases[] = {
      {"regular, rising from 0", {{100.0, 0.0}, {150.0, 0.02}, {200.0, 0.0}}, 1.0},
      {"regular, rising from 0.005", {{100.0, 0.005}, {150.0, 0.02}, {200.0, 0.0}}, 0.625 + 0.5},
      {"irregular, rising from 0", {{100.0, 0.0}, {150.0, 0.02}, {250.0, 0.0}}, 0.5 + 1.0},
      {"irregular, rising from 0.005", {{100.0, 0.005}, {150.0, 0.02}, {250.0, 0.0}}, 0.625 + 1.0},
      {"steps at both ends", {{100.0, 0.0}, {100.0, 0.02}, {200.0, 0.02}, {200.0, 0.0}}, 2.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GridModel model(1, 1);
    INFILTRATION_ZONES set;
    set.model = &model;
    set.allocate_infiltration_zones(1);
    INFILTRATION_ZONE& zone = set.zone(1);
    const auto n = static_cast<int32_t>(c.rows.size());
    zone.allocate_tabular_values(n, 2);
    for (int32_t r = 1; r <= n; ++r) {
      zone.values(r, 1) = c.rows[r - 1][0];
      zone.values(r, 2) = c.rows[r - 1][1];
    }
    zone.select_tabular_abscissa_column(1, true);
    link_cells(zone, model, {{1, 1}});
    TABULAR_VALUES plain;
    plain.copy_tabular_values(zone);
    const double first = c.rows[0][1];
    const double start = -12.5;
    model.time_step = 0.03125;  // the rows fall on step ends
    double stored = 0.0;        // the box's water on its one cell of 1 m2
    double lowest = 0.0;
    for (int32_t step = 0; step < 10000; ++step) {
      model.current_time = start + step * model.time_step;
      set.update_infiltration_discharges();
      set.distribute_infiltration_to_cells(1);
      const double begin = model.source(1, 1);
      set.distribute_infiltration_to_cells(2);
      stored += 0.5 * (begin + model.source(1, 1)) * model.time_step;
      lowest = std::min({lowest, begin, model.source(1, 1)});
      if (model.current_time < 100.0) {
        ASSERT_EQ(*zone.discharge_start, first) << model.current_time;
      } else if (model.current_time <= c.rows[n - 1][0]) {
        plain.interpolate_tabular_values(model.current_time);
        ASSERT_EQ(*zone.discharge_start, plain.row(2)) << model.current_time;
      }
    }
    EXPECT_GE(lowest, 0.0);
    EXPECT_NEAR(stored, first * (100.0 - start) + c.volume, 1e-9);
  }
}

TEST(InfiltrationZones, SeriesBuiltInMemoryAreNamedAfterTheModelAndTheZone) {
  GridModel model(1, 1);
  model.simulation_path = "/runs/case";
  INFILTRATION_ZONES set;
  set.model = &model;
  set.allocate_infiltration_zones(12);
  TABULAR_VALUES table;
  table.allocate_tabular_values(2, 2);
  table.values(2, 1) = 60.0;
  table.values(2, 2) = 3.0;
  for (int32_t z : {7, 12}) {
    set.zone(z).set_zone_hydrogram(table, 0, false);
    EXPECT_EQ(set.zone(z).file_name, "/runs/case" + std::to_string(z) + ".txt");
    EXPECT_EQ(set.zone(z).values(2, 2), 3.0);
    EXPECT_EQ(set.zone(z).evaluation_type, 0);
    EXPECT_FALSE(set.zone(z).total_over_zone);
  }
}

// Zone series files: the ".fil" table (any case) and the list of per-zone files.
TEST(InfiltrationZones, SeriesFilesInBothForms) {
  ZoneFolder f("series");
  GridModel model(2, 1);
  model.directory = f.folder();
  const std::string cells = f.write("cells.txt", "2\n1 1 1 1\n2 1 1 2\n");
  for (const char* name : {"zones.fil", "ZONES.FIL"}) {
    f.write(name, "2\n0 1 5\n3600 2 6\n");
    INFILTRATION_ZONES set;
    set.read_infiltration_zones(f.file(name), cells, model, 1, std::nullopt, std::nullopt, 1);
    ASSERT_EQ(set.nb_zones, 2) << name;
    const INFILTRATION_ZONE& z2 = set.zones(2);
    ASSERT_EQ(z2.row_count, 2);
    EXPECT_EQ(z2.values(1, 1), 0.0);
    EXPECT_EQ(z2.values(1, 2), 5.0);
    EXPECT_EQ(z2.values(2, 1), 3600.0);
    EXPECT_EQ(z2.values(2, 2), 6.0);
    EXPECT_EQ(set.zones(1).values(2, 2), 2.0);
    EXPECT_EQ(z2.evaluation_type, 1);
    EXPECT_EQ(z2.nb_cells, 1);
    EXPECT_EQ(z2.cell_values(1), &model.source(2, 1));
  }
  // A list: a relative hyetogram, an absolute evolution, a plain total; ".fil1" and a name
  // without extension are lists too.
  const std::string series = "2\n0 1\n60 2\n";
  f.write("rain.hyeto", series);
  f.write("level.evol", series);
  f.write("q.txt", series);
  const std::string list = "3\nrain.hyeto\n'" + f.file("level.evol") + "'\nq.txt\n";
  for (const char* name : {"zones.infil", "zones.fil1", "zones"}) {
    f.write(name, list);
    const std::string table = f.write("three.txt", "3\n1 1 1 1\n2 1 1 2\n1 1 1 3\n");
    INFILTRATION_ZONES set;
    set.read_infiltration_zones(f.file(name), table, model, 1, std::nullopt, std::nullopt, 1);
    ASSERT_EQ(set.nb_zones, 3) << name;
    EXPECT_EQ(set.zones(1).file_name, f.file("rain.hyeto"));
    EXPECT_EQ(set.zones(1).evaluation_type, 0);
    EXPECT_FALSE(set.zones(1).total_over_zone);
    EXPECT_TRUE(set.zones(1).weighted);
    EXPECT_EQ(set.zones(2).evaluation_type, 0);
    EXPECT_FALSE(set.zones(2).weighted);
    EXPECT_EQ(set.zones(3).evaluation_type, 1);
    EXPECT_TRUE(set.zones(3).total_over_zone && set.zones(3).weighted);
    EXPECT_EQ(set.zones(3).values(2, 2), 2.0);
  }
  // A file declaring no zone leaves an earlier set untouched.
  INFILTRATION_ZONES kept;
  kept.read_infiltration_zones(f.file("zones.fil"), cells, model, 1, std::nullopt, std::nullopt, 1);
  f.write("none.fil", "0\n");
  kept.read_infiltration_zones(f.file("none.fil"), cells, model, 1);
  EXPECT_EQ(kept.nb_zones, 2);
  EXPECT_EQ(kept.zones(2).nb_cells, 1);
}

// A blank value of a zone series (two commas in a row, a leading comma, a null "1*") is no
// number: the ".fil" table stops with its record and field, a per-zone series with its row
// and column; none takes the value of the record before.
TEST(InfiltrationZones, BlankSeriesValuesStopNamingTheRecordAndTheField) {
  ZoneFolder f("blank_values");
  GridModel model(2, 1);
  model.directory = f.folder();
  const std::string cells = f.write("cells.txt", "2\n1 1 1 1\n2 1 1 2\n");
  f.write("q1.txt", "2\n0 1\n60 2\n");
  struct Case {
    const char* name;
    const char* text;
    const char* q2;  // the second zone's series of a list
    std::string message;
  };
  for (const Case& c : std::vector<Case>{
           {"zone2.fil", "2\n0 1 5\n3600 2,,\n", "",
            "at record 3, line 3 (the value of zone 2 is blank)"},
           {"zone1.fil", "2\n0 1 5\n3600,,6\n", "",
            "at record 3, line 3 (the value of zone 1 is blank)"},
           {"time.fil", "2\n0 1 5\n,2 6\n", "", "at record 3, line 3 (the time is blank)"},
           {"repeat.fil", "2\n0 1 5\n3600 2*\n", "",
            "at record 3, line 3 (the value of zone 1 is blank)"},
           {"list.infil", "2\nq1.txt\nq2.txt\n", "2\n0 5\n60,,\n",
            "q2.txt gives in row 2, column 2 no value"},
       }) {
    SCOPED_TRACE(c.name);
    f.write(c.name, c.text);
    if (*c.q2 != '\0') f.write("q2.txt", c.q2);
    ConsoleCapture cap;
    INFILTRATION_ZONES set;
    try {
      set.read_infiltration_zones(f.file(c.name), cells, model, 1, std::nullopt, std::nullopt, 1);
      ADD_FAILURE() << "no stop";
    } catch (const ProcessStop& e) {
      EXPECT_NE(e.message().find(f.file(*c.q2 != '\0' ? "q2.txt" : c.name)), std::string::npos)
          << e.message();
      EXPECT_NE(e.message().find(c.message), std::string::npos) << e.message();
    }
  }
}

// A table of a count and no data record gives that many zones with empty series, and the
// geometry still links them; before, a count above what the file's two bytes could hold
// stopped the reading.
TEST(InfiltrationZones, TableOfACountAloneGivesZonesWithEmptySeries) {
  ZoneFolder f("count_alone");
  GridModel model(2, 1);
  model.directory = f.folder();
  const std::string cells = f.write("cells.txt", "2\n1 1 1 1\n2 1 1 3\n");
  f.write("zones.fil", "3\n");
  INFILTRATION_ZONES set;
  set.read_infiltration_zones(f.file("zones.fil"), cells, model, 1, std::nullopt, std::nullopt, 1);
  ASSERT_EQ(set.nb_zones, 3);
  for (int32_t z = 1; z <= 3; ++z) {
    SCOPED_TRACE(z);
    EXPECT_EQ(set.zones(z).values.size(), 0);
    EXPECT_EQ(set.zones(z).evaluation_type, 1);
    EXPECT_EQ(set.zones(z).zone_number, z);
  }
  EXPECT_EQ(set.zones(1).nb_cells, 1);
  EXPECT_EQ(set.zones(2).nb_cells, 0);
  ASSERT_EQ(set.zones(3).nb_cells, 1);
  EXPECT_EQ(set.zones(3).cell_values(1), &model.source(2, 1));

  // A count that neither the table nor the geometry could name stops before anything is
  // sized from it, and the earlier zones stay.
  f.write("huge.fil", "2000000000\n");
  try {
    set.read_infiltration_zones(f.file("huge.fil"), cells, model, 1, std::nullopt, std::nullopt,
                                1);
    ADD_FAILURE() << "no stop";
  } catch (const ProcessStop& e) {
    EXPECT_EQ(e.message(), "Error reading the file " + f.file("huge.fil") +
                               ": it holds no data record, and neither it nor the geometry file " +
                               cells + " could name its zone count 2000000000");
  }
  EXPECT_EQ(set.nb_zones, 3);
}

// A second reading with the same zone count keeps the zones in place and replaces their series,
// flags and cell links with the new files' own.
TEST(InfiltrationZones, ReadingAgainReplacesTheZonesInPlace) {
  ZoneFolder f("again");
  GridModel model(3, 1);
  model.directory = f.folder();
  f.write("rain.hyeto", "2\n0 1\n60 2\n");
  f.write("first.infil", "2\nrain.hyeto\nrain.hyeto\n");
  INFILTRATION_ZONES set;
  set.read_infiltration_zones(f.file("first.infil"),
                              f.write("first.txt", "3\n1 1 1 1\n2 1 1 1\n3 1 1 2\n"), model, 1,
                              std::nullopt, std::nullopt, 1);
  ASSERT_EQ(set.zones(1).nb_cells, 2);
  ASSERT_FALSE(set.zones(1).total_over_zone);
  const INFILTRATION_ZONE* first_zone = &set.zones(1);

  f.write("second.fil", "2\n0 7 8\n10 9 10\n20 11 12\n");
  set.read_infiltration_zones(f.file("second.fil"),
                              f.write("second.txt", "2\n3 1 1 1\n1 1 1 2\n"), model, 1,
                              std::nullopt, std::nullopt, 1);
  ASSERT_EQ(set.nb_zones, 2);
  EXPECT_EQ(&set.zones(1), first_zone);
  for (const auto& [z, column, last] : {std::tuple{1, 3, 11.0}, std::tuple{2, 1, 12.0}}) {
    SCOPED_TRACE(z);
    const INFILTRATION_ZONE& zone = set.zones(z);
    EXPECT_EQ(zone.evaluation_type, 1);
    EXPECT_TRUE(zone.total_over_zone && zone.weighted);
    ASSERT_EQ(zone.row_count, 3);
    EXPECT_EQ(zone.values(3, 2), last);
    ASSERT_EQ(zone.nb_cells, 1);
    EXPECT_EQ(zone.cell_values(1), &model.source(column, 1));
    // One cell of 1 m2: the area of this reading alone.
    EXPECT_DOUBLE_EQ(zone.zone_area, 1.0);
  }

  // A third reading of a count alone leaves the zones with empty series, as a first reading
  // does: the rows of the second reading feed no step.
  f.write("third.fil", "2\n");
  set.read_infiltration_zones(f.file("third.fil"), f.file("second.txt"), model, 1, std::nullopt,
                              std::nullopt, 1);
  ASSERT_EQ(set.nb_zones, 2);
  EXPECT_EQ(&set.zones(1), first_zone);
  model.current_time = 5.0;
  model.time_step = 10.0;
  set.update_infiltration_discharges();
  for (int32_t z = 1; z <= 2; ++z) {
    SCOPED_TRACE(z);
    EXPECT_EQ(set.zones(z).values.size(), 0);
    EXPECT_EQ(*set.zones(z).discharge_start, 0.0);
    EXPECT_EQ(*set.zones(z).discharge_end, 0.0);
  }
}

TEST(InfiltrationZones, ShortOrMalformedFilesStopNamingTheFile) {
  ZoneFolder f("bad");
  GridModel model(2, 1);
  const struct { std::string series, cells; } cases[] = {
      {"2\n0 1 5\n3600 2\n", "1\n1 1 1 1\n"},   // a record without its values
      {"1\n0 1\n", "3\n1 1 1 1\n"},             // a table shorter than its count
      {"1\n0 x\n", "1\n1 1 1 1\n"},             // a value that is not a number
      {"2\n0 1\n5\n3600 2 6\n", "1\n1 1 1 1\n"},  // one time's values on two lines
      {"2000000000\n0 1\n", "1\n1 1 1 1\n"},  // a count the file cannot hold
      {"2\nmissing.txt\n", "1\n1 1 1 1\n"},      // a per-zone file that does not exist
  };
  int32_t n = 0;
  for (const auto& c : cases) {
    const std::string name = n < 5 ? "bad.fil" : "bad.infil";
    f.write(name, c.series);
    f.write("cells.txt", c.cells);
    INFILTRATION_ZONES set;
    try {
      set.read_infiltration_zones(f.file(name), f.file("cells.txt"), model, 1, std::nullopt,
                                  std::nullopt, 1);
      ADD_FAILURE() << n;
    } catch (const ProcessStop& e) {
      EXPECT_NE(e.message().find(n < 5 ? f.folder() : "missing.txt"), std::string::npos)
          << e.message();
    }
    ++n;
  }
}

// A zone's series is interpolated by its times: a time or value of no number, a time that goes
// back, or rows all of one time stop naming the series file, the zone, the row and the value.
// Before, such a series was taken and gave the cells NaN sources, or values of the wrong times.
TEST(InfiltrationZones, SeriesOfNoUsableTimesOrValuesStopNamingRowAndValue) {
  ZoneFolder f("series_values");
  GridModel model(2, 1);
  f.write("cells.txt", "1\n1 1 1 2\n");
  const struct {
    const char* series;  // zone 2's series; zone 1's is sound
    const char* message;  // after the file and the zone; "" when taken
  } cases[] = {
      {"2\n0 nan\n60 1\n", "gives at row 1 the value nan, which is no finite number"},
      {"2\n0 1\n60 inf\n", "gives at row 2 the value inf, which is no finite number"},
      {"2\n-inf 1\n60 1\n", "gives at row 1 the time -inf, which is no finite number"},
      {"3\n0 1\n3600 1\n100 1\n", "gives at row 3 the time 100, which goes back before the time 3600 of the row before"},
      {"2\n60 1\n60 2\n", "gives at row 2 the time 60, the time of every row before, where a series of more than one row needs two times"},
      // A step at either end or inside the series is a series like any other: the value is
      // held before the first row and after the last.
      {"3\n60 1\n60 2\n120 2\n", ""},
      {"3\n0 1\n60 1\n60 2\n", ""},
      {"4\n0 1\n60 1\n60 2\n120 2\n", ""},
      // A negative value (a withdrawal) and a time before 0 are series like any other.
      {"2\n-60 -0.5\n60 2\n", ""},
  };
  f.write("one.txt", "2\n0 1\n60 1\n");
  // The same rows as zone 2 of one table of both zones (a time, then zone 1's 1 and zone 2's
  // value), and in a hydrograph list beside a cell list.
  const auto as_table = [](const std::string& series) {
    std::istringstream in(series);
    std::string line;
    std::getline(in, line);
    std::string table = "2\n";
    while (std::getline(in, line)) {
      const size_t blank = line.find(' ');
      table += line.substr(0, blank) + " 1" + line.substr(blank) + "\n";
    }
    return table;
  };
  f.write("cells4.txt", "1\n1 1 1 2\n");
  enum FORM { list, table, hydrographs };
  for (const auto& c : cases) {
    for (const FORM form : {list, table, hydrographs}) {
      SCOPED_TRACE(std::string(c.series) + " form " + std::to_string(form));
      f.write("two.txt", c.series);
      f.write("z.infil", "2\n'" + f.file("one.txt") + "'\n'" + f.file("two.txt") + "'\n");
      f.write("z.fil", as_table(c.series));
      INFILTRATION_ZONES set;
      std::string message;
      try {
        if (form == hydrographs) {
          set.read_infiltration_hydrographs(f.file("z.infil"), f.file("cells4.txt"), model, 1);
        } else {
          set.read_infiltration_zones(f.file(form == list ? "z.infil" : "z.fil"),
                                      f.file("cells.txt"), model, 1, std::nullopt, std::nullopt,
                                      1);
        }
      } catch (const ProcessStop& e) {
        message = e.message();
      }
      // One table's times are every zone's: the first zone names a time of the table.
      const bool time = std::string(c.message).find("the time ") != std::string::npos;
      const std::string file = f.file(form == table ? "z.fil" : "two.txt");
      const std::string zone = form == table && time ? "1 " : "2 ";
      const std::string expected =
          *c.message ? "The series file " + file + " of infiltration zone " + zone + c.message : "";
      EXPECT_EQ(message, expected);
    }
  }
}

// Cell tables: zones 3, 1, 3 count (1, 0, 2); a total is divided by the zone's area.
TEST(InfiltrationZones, CellTableCountsAndWeights) {
  ZoneFolder f("table");
  GridModel model(4, 4, 2.0);
  const std::string table = f.write("cells.txt", "3\n1 1 1 3\n2 2 1 1\n3 3 1 3\n");
  INFILTRATION_ZONES set;
  set.model = &model;
  set.allocate_infiltration_zones(3);
  GEOMETRY_INFILTRATION_ZONE g;
  g.zones = &set;
  g.geometry_file_name = table;
  g.geometry_kind = 1;
  g.nb_zones_declared = 3;
  g.read_infiltration_geometry();
  g.count_zone_cells_by_geometry();
  EXPECT_EQ(g.zone_cell_counts(1), 1);
  EXPECT_EQ(g.zone_cell_counts(2), 0);
  EXPECT_EQ(g.zone_cell_counts(3), 2);
  EXPECT_EQ(g.min_zone_index, 1);
  EXPECT_EQ(g.max_zone_index, 3);
  g.find_zone_cells(set);
  const INFILTRATION_ZONE& z3 = set.zones(3);
  ASSERT_EQ(z3.nb_cells, 2);
  EXPECT_EQ(z3.cell_values(1), &model.source(1, 1));
  EXPECT_EQ(z3.cell_values(2), &model.source(3, 3));
  // The model offers no area: each row adds the cell area (4 m2).
  EXPECT_DOUBLE_EQ(z3.zone_area, 8.0);
  EXPECT_DOUBLE_EQ(z3.cell_weights(1), 1.0 / 8.0);
  EXPECT_EQ(set.zones(2).nb_cells, 0);
  // collect_zone_cell_references: zone 3's rows into the caller's array, no weight.
  Array1<double*> refs;
  set.zones(3).collect_zone_cell_references(g.cell_table, refs, 7);
  ASSERT_EQ(refs.size(), 2);
  EXPECT_EQ(refs(2), &model.bed(3, 3));
  // The release of the geometry frees its table and counts and forgets the set, the zones
  // keeping their cells.
  g.finalize_geometry_infiltration_zone();
  EXPECT_FALSE(g.cell_table.is_allocated());
  EXPECT_FALSE(g.zone_cell_counts.is_allocated());
  EXPECT_EQ(g.zones, nullptr);
  EXPECT_EQ(set.zones(3).nb_cells, 2);
}

// A cell table read with two declared zones: a record of a zone number above them, a count
// below 0 and records no reader can take stop naming the table and the record; a zone number
// above the count left its cell in no zone and the run went on, a negative count read as no
// rows. Records continued on the next line or carrying surplus values read as plain ones.
TEST(InfiltrationZones, CellTablesTheModelCannotUseStop) {
  ZoneFolder f("table_bad");
  GridModel model(4, 2, 1.0);
  const std::string series = f.write("z.fil", "2\n0 1 2\n60 1 2\n");
  const std::string plain = "3\n1 1 1 1\n2 1 1 2\n3 2 1 2\n";
  const struct {
    const char* name;
    std::string table;
    std::string said;  // "{T}" stands for the table; empty when the table reads as `plain`
  } rows[] = {
      {"zone above the count", "3\n1 1 1 1\n2 1 1 3\n3 2 1 2\n",
       "Problem in infiltration zones : max index > nb zones: record 3 of the cell table {T} gives cell "
       "(2, 1, 1) the zone number 3, above the 2 zones declared"},
      {"zone at the integers' end", "1\n4 2 1 2147483647\n",
       "record 2 of the cell table {T} gives cell (4, 2, 1) the zone number 2147483647, above the 2 "
       "zones declared"},
      {"record count below 0", "-1\n1 1 1 1\n", "Error reading the file {T}: its record count -1 is below 0"},
      {"record count far below 0", "-2147483648\n", "its record count -2147483648 is below 0"},
      {"record count above the records", "3\n1 1 1 1\n", "it holds fewer values than its count 3 announces"},
      {"fraction for the record count", "1.5\n1 1 1 1\n", "Error reading the file {T} at record 1, line 1"},
      {"fraction for the zone number", "2\n1 1 1 1\n2 1 1 1.5\n", "Error reading the file {T} at record 3, line 3"},
      {"whole real for the zone number", "1\n1 1 1 2.0\n", "Error reading the file {T} at record 2, line 2"},
      {"zone number of no number", "1\n1 1 1 nan\n", "Error reading the file {T} at record 2, line 2"},
      {"zone number of infinity", "1\n1 1 1 inf\n", "Error reading the file {T} at record 2, line 2"},
      {"zone number of 1e30", "1\n1 1 1 1e30\n", "Error reading the file {T} at record 2, line 2"},
      {"zone number beyond the integers", "1\n1 1 1 2147483648\n", "Error reading the file {T} at record 2, line 2"},
      {"short last record", "2\n1 1 1 1\n2 1 1\n", "Error reading the file {T} at record 3"},
      {"empty file", "", "Error reading the file {T} at record 1"},
      {"blank lines only", "\n\n", "Error reading the file {T} at record 1"},
      {"records over two lines", "3\n1 1\n1 1\n2 1 1 2\n3 2\n1 2\n", ""},
      {"surplus values", "3 9\n1 1 1 1 7 7\n2 1 1 2 7\n3 2 1 2 -4\n", ""},
      {"CRLF endings", "3\r\n1 1 1 1\r\n2 1 1 2\r\n3 2 1 2\r\n", ""},
  };
  const auto linked = [&](const INFILTRATION_ZONES& set) {
    std::vector<const double*> cells;
    std::vector<double> weights;
    for (int32_t z = 1; z <= set.nb_zones; ++z) {
      for (int32_t e = 1; e <= set.zones(z).nb_cells; ++e) {
        cells.push_back(set.zones(z).cell_values(e));
        weights.push_back(set.zones(z).cell_weights(e));
      }
      weights.push_back(set.zones(z).zone_area);
    }
    return std::pair{cells, weights};
  };
  INFILTRATION_ZONES expected;
  expected.read_infiltration_zones(series, f.write("t.txt", plain), model, 1, std::nullopt,
                                   std::nullopt, zone_geometry_cell_table);
  ASSERT_EQ(expected.zones(2).nb_cells, 2);
  EXPECT_EQ(expected.zones(2).cell_values(2), &model.source(3, 2));
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string table = f.write("t.txt", r.table);
    INFILTRATION_ZONES set;
    ConsoleCapture console;
    const auto read = [&] {
      set.read_infiltration_zones(series, table, model, 1, std::nullopt, std::nullopt,
                                  zone_geometry_cell_table);
    };
    if (r.said.empty()) {
      read();
      EXPECT_EQ(linked(set), linked(expected));
      continue;
    }
    try {
      read();
      ADD_FAILURE() << "no stop";
    } catch (const ProcessStop& e) {
      std::string part = r.said;
      if (const size_t at = part.find("{T}"); at != std::string::npos) part.replace(at, 3, table);
      EXPECT_NE(e.message().find(part), std::string::npos) << part << "\n" << e.message();
    }
  }
}

// A zone-index array on the model's grid: patch p is zone p.
TEST(InfiltrationZones, IndexArrayOnTheModelsGrid) {
  ZoneFolder f("index");
  GridModel model(5, 2, 5.0);
  // Zone 1: ten cells of 5 m by 5 m.
  std::vector<int32_t> ones(10, 1);
  const std::string grid = test::write_zone_grid(f.file("z.inf"), 5, 2, 5.0, 0.0, 0.0, ones);
  f.write("z.fil", "1\n0 1\n");
  INFILTRATION_ZONES set;
  set.read_infiltration_zones(f.file("z.fil"), grid, model, 1);
  // The array has no cell at 0: every cell is zone 1's (value classes from the smallest
  // number gave it none).
  ASSERT_EQ(set.zones(1).nb_cells, 10);
  EXPECT_DOUBLE_EQ(set.zones(1).zone_area, 250.0);
  EXPECT_EQ(set.zones(1).cell_values(10), &model.source(5, 2));
  std::vector<int32_t> values(10, 1);
  values[0] = 0;
  values[9] = 0;
  test::write_zone_grid(grid, 5, 2, 5.0, 0.0, 0.0, values);
  INFILTRATION_ZONES eight;
  eight.read_infiltration_zones(f.file("z.fil"), grid, model, 1);
  ASSERT_EQ(eight.zones(1).nb_cells, 8);
  EXPECT_DOUBLE_EQ(eight.zones(1).zone_area, 200.0);
  for (int32_t e = 1; e <= 8; ++e) EXPECT_DOUBLE_EQ(eight.zones(1).cell_weights(e), 1.0 / 200.0);
}

// Cells 0, 1, 1 and 3: three patches by value class, counts (2, 0, 1).
TEST(InfiltrationZones, IndexArrayPatchesCountTheirZones) {
  ZoneFolder f("patches");
  GridModel model(4, 1, 1.0);
  test::write_zone_grid(f.file("z.inf"), 4, 1, 1.0, 0.0, 0.0, {0, 1, 1, 3});
  INFILTRATION_ZONES set;
  set.model = &model;
  set.allocate_infiltration_zones(3);
  GEOMETRY_INFILTRATION_ZONE g;
  g.zones = &set;
  g.geometry_file_name = f.file("z.inf");
  g.nb_zones_declared = 3;
  g.read_infiltration_geometry();
  g.count_zone_cells_by_geometry();
  EXPECT_EQ(g.min_zone_index, 1);
  EXPECT_EQ(g.max_zone_index, 3);
  EXPECT_EQ(g.zone_cell_counts(1), 2);
  EXPECT_EQ(g.zone_cell_counts(2), 0);
  EXPECT_EQ(g.zone_cell_counts(3), 1);
}

// Cells outside every zone may hold any number up to 0, and a grid need not hold any: each
// zone takes the cells of its number, in the grid's order. Value classes over the grid's range
// shifted every zone by its smallest number, and with one of -1 or no background lost zones.
TEST(InfiltrationZones, IndexArrayZonesTakeTheirNumbersWhateverTheBackground) {
  ZoneFolder f("backgrounds");
  GridModel model(4, 1, 1.0);
  f.write("z.fil", "2\n0 1 2\n");
  const struct {
    std::vector<int32_t> numbers;
    std::vector<int32_t> zone1, zone2;  // the columns of each zone's cells
  } rows[] = {
      {{0, 1, 2, 2}, {2}, {3, 4}},
      {{-1, 1, 2, 2}, {2}, {3, 4}},
      {{-7, 1, 0, 2}, {2}, {4}},
      {{1, 1, 2, 2}, {1, 2}, {3, 4}},
      {{2, 2, 2, 2}, {}, {1, 2, 3, 4}},
      {{-1, -1, -1, -1}, {}, {}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(::testing::PrintToString(r.numbers));
    const std::string grid = test::write_zone_grid(f.file("z.inf"), 4, 1, 1.0, 0.0, 0.0, r.numbers);
    INFILTRATION_ZONES set;
    ConsoleCapture console;
    set.read_infiltration_zones(f.file("z.fil"), grid, model, 1);
    EXPECT_EQ(console.text().find("patch /= loop"), std::string::npos) << console.text();
    for (const auto& [z, columns] : {std::pair{1, r.zone1}, std::pair{2, r.zone2}}) {
      const INFILTRATION_ZONE& zone = set.zones(z);
      ASSERT_EQ(zone.nb_cells, static_cast<int32_t>(columns.size())) << "zone " << z;
      for (size_t e = 0; e < columns.size(); ++e) {
        EXPECT_EQ(zone.cell_values(int64_t(e) + 1), &model.source(columns[e], 1)) << "zone " << z;
      }
      EXPECT_DOUBLE_EQ(zone.zone_area, double(columns.size()));
    }
  }
}

// On grids whose smallest number is 0 the zones' cells are the value-class patches of the
// array, in the same order, so that such grids link their cells as before.
TEST(InfiltrationZones, IndexArrayZonesAreTheValueClassPatchesOverABackgroundOfZero) {
  ZoneFolder f("classes");
  GridModel model(7, 5, 1.0);
  std::string series = "6\n0";
  for (int32_t z = 1; z <= 6; ++z) series += " " + std::to_string(z);
  f.write("z.fil", series + "\n");
  uint32_t state = 12345;
  for (int32_t round = 0; round < 20; ++round) {
    std::vector<int32_t> numbers(35);
    for (int32_t& v : numbers) {
      state = state * 1664525u + 1013904223u;
      v = static_cast<int32_t>((state >> 16) % 7);  // 0 to 6
    }
    numbers[static_cast<size_t>(round)] = 0;
    const std::string grid = test::write_zone_grid(f.file("z.inf"), 7, 5, 1.0, 0.0, 0.0, numbers);
    INFILTRATION_ZONES set;
    set.read_infiltration_zones(f.file("z.fil"), grid, model, 1);
    NOLT_INTEGER_2D a;
    read_zone_number_grid(a, grid);
    FILTER_HEADER classes;
    classes.filter_code = 13;
    classes.int_value = 1;
    classes.nb_classes = 1;
    a.build_patches_integer_2d(classes, false);
    const int32_t top = *std::max_element(numbers.begin(), numbers.end());
    ASSERT_EQ(a.patches->count, top);
    for (int32_t z = 1; z <= 6; ++z) {
      const INFILTRATION_ZONE& zone = set.zones(z);
      const int32_t n = z <= top ? a.patches->members(z).count : 0;
      ASSERT_EQ(zone.nb_cells, n) << "round " << round << " zone " << z;
      for (int32_t e = 1; e <= n; ++e) {
        const int32_t k = a.patches->members(z).values(e) - 1;
        EXPECT_EQ(zone.cell_values(e), &model.source(k % 7 + 1, k / 7 + 1));
        EXPECT_EQ(zone.cell_weights(e), 1.0 / n);
      }
    }
  }
}

// The grid test of a zone-index array: same sizes and an origin a whole number of cells away,
// of either sign; the cells are mapped by position.
TEST(InfiltrationZones, IndexArrayGridTest) {
  ZoneFolder f("gridtest");
  GridModel model(6, 6, 5.0);
  f.write("z.fil", "1\n0 1\n");
  const struct { double d, ox, oy; bool same_grid, same_origin; } cases[] = {
      {5.0, 0.0, 0.0, true, true},    {5.0, 10.0, 20.0, true, false},
      {5.0, 12.5, 20.0, false, false}, {5.0, -2.5, 20.0, false, false},
      {5.0, -10.0, 5.0, true, false},  {2.5, 0.0, 0.0, false, true}};
  for (const auto& c : cases) {
    test::write_zone_grid(f.file("z.inf"), 2, 2, c.d, c.ox, c.oy, {0, 1, 0, 0});
    INFILTRATION_ZONES set;
    set.model = &model;
    set.allocate_infiltration_zones(1);
    GEOMETRY_INFILTRATION_ZONE g;
    g.zones = &set;
    g.geometry_file_name = f.file("z.inf");
    g.read_infiltration_geometry();
    EXPECT_EQ(g.same_grid, c.same_grid) << c.ox;
    EXPECT_EQ(g.same_origin, c.same_origin) << c.ox;
  }
  // Origin (10, 20): array cell (2, 1) is model cell (4, 5).
  test::write_zone_grid(f.file("z.inf"), 2, 2, 5.0, 10.0, 20.0, {0, 1, 0, 0});
  INFILTRATION_ZONES set;
  set.read_infiltration_zones(f.file("z.fil"), f.file("z.inf"), model, 1);
  ASSERT_EQ(set.zones(1).nb_cells, 1);
  EXPECT_EQ(set.zones(1).cell_values(1), &model.source(4, 5));
}

// A zone-number grid of other cells than the model's: every model cell takes the part of the
// zone its square covers, whatever the sizes, so that the zone's total reaches the cells under
// it in proportion to their covered areas. Model of 4 x 4 cells of 5 m; shares by cell (i, j).
TEST(InfiltrationZones, IndexArrayOnAnotherGridSpreadsTheZoneOverTheCellsItCovers) {
  ZoneFolder f("overlap");
  f.write("z.fil", "1\n0 1\n");
  struct Case {
    const char* what;
    int32_t n;  // index cells along x and y
    double d, o;
    int32_t last;                               // zone 1 holds index cells 1..last along x and y
    double area;                                // the covered part of the zone
    std::vector<std::array<double, 3>> shares;  // (i, j, share of the total)
  };
  const Case cases[] = {
      {"coarser: one index cell over four model cells",
       2,
       10.0,
       0.0,
       1,
       100.0,
       {{1, 1, 0.25}, {2, 1, 0.25}, {1, 2, 0.25}, {2, 2, 0.25}}},
      {"finer: 3 x 3 index cells over parts of four",
       8,
       2.5,
       0.0,
       3,
       56.25,
       {{1, 1, 25.0 / 56.25}, {2, 1, 12.5 / 56.25}, {1, 2, 12.5 / 56.25}, {2, 2, 6.25 / 56.25}}},
      {"an index cell half beyond the model", 2, 10.0, -5.0, 1, 25.0, {{1, 1, 1.0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GridModel model(4, 4, 5.0);
    std::vector<int32_t> numbers(static_cast<size_t>(c.n * c.n), 0);
    for (int32_t j = 1; j <= c.last; ++j)
      for (int32_t i = 1; i <= c.last; ++i) numbers[static_cast<size_t>((j - 1) * c.n + i - 1)] = 1;
    const std::string grid =
        test::write_zone_grid(f.file("z.inf"), c.n, c.n, c.d, c.o, c.o, numbers);
    INFILTRATION_ZONES set;
    set.read_infiltration_zones(f.file("z.fil"), grid, model, 1);
    const INFILTRATION_ZONE& zone = set.zones(1);
    EXPECT_TRUE(test::close(zone.zone_area, c.area, 1e-9, 0.0));
    // A zone value of 1 spread once: each cell's source is its share per unit area.
    set.zones(1).clear_zone_cell_values();
    double q = 1.0;
    set.zones(1).discharge_current = &q;
    set.zones(1).distribute_zone_discharge();
    Array2<double> expected(4, 4);
    expected.fill(0.0);
    for (const auto& [i, j, share] : c.shares) expected(int32_t(i), int32_t(j)) = share;
    for (int32_t j = 1; j <= 4; ++j) {
      for (int32_t i = 1; i <= 4; ++i) {
        EXPECT_TRUE(test::close(model.source(i, j) * 25.0, expected(i, j), 1e-12, 0.0))
            << "cell (" << i << ", " << j << ")";
      }
    }
  }
}

// On another grid the counting pass takes the index cells of every model cell as the linking
// does: those its square overlaps. Model of 4 x 1 cells of 2 m.
TEST(InfiltrationZones, IndexArrayOnAnotherGridCountsTheCellsTheLinkingTakes) {
  ZoneFolder f("count_overlap");
  f.write("z.fil", "1\n0 1\n");
  struct Case {
    const char* what;
    int32_t nx, ny;
    double d, ox, oy;
    std::vector<int32_t> numbers;
    int32_t count;  // index cells of zone 1 that the model cells overlap, with repeats
  };
  const Case cases[] = {
      // Index cells of 1 m, zone 1 over x in [1, 3] in both rows: across the edge x = 2 of
      // model cells 1 and 2, each of which overlaps two of its cells.
      {"zone across a model cell edge",
       8,
       2,
       1.0,
       0.0,
       0.0,
       {0, 1, 1, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0},
       4},
      // Index cells of 4 m from x = -2: zone 1's cell, over x in [-2, 2], holds model cell 1
      // only, though its centre x = 0 is the last at or before the point of model cell 2 too.
      {"coarser cells", 3, 1, 4.0, -2.0, -1.0, {1, 0, 0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GridModel model(4, 1, 2.0);
    const std::string grid =
        test::write_zone_grid(f.file("z.inf"), c.nx, c.ny, c.d, c.ox, c.oy, c.numbers);
    INFILTRATION_ZONES set;
    set.model = &model;
    set.allocate_infiltration_zones(1);
    GEOMETRY_INFILTRATION_ZONE g;
    g.zones = &set;
    g.geometry_kind = zone_geometry_index_array;
    g.geometry_file_name = grid;
    g.nb_zones_declared = 1;
    g.read_infiltration_geometry();
    ASSERT_FALSE(g.same_grid);
    g.count_zone_cells_by_geometry();
    EXPECT_EQ(g.min_zone_index, 1);
    EXPECT_EQ(g.max_zone_index, 1);
    ASSERT_EQ(g.zone_cell_counts.size(), 1);
    EXPECT_EQ(g.zone_cell_counts(1), c.count);
    INFILTRATION_ZONES linked;
    linked.read_infiltration_zones(f.file("z.fil"), grid, model, 1);
    EXPECT_EQ(linked.zones(1).nb_cells, c.count);
  }
}

// An index cell holding a number above the declared zones that no model cell overlaps (the
// square of model cell 1 only touches it at x = 0) belongs to no model cell: neither the
// count nor the linking stops on it.
TEST(InfiltrationZones, IndexCellOnlyTouchedByTheModelDoesNotStop) {
  ZoneFolder f("touched");
  f.write("z.fil", "1\n0 1\n");
  GridModel model(4, 1, 1.0);
  // Index cells of 2 m from (-2, -0.5): cell 1 ends where the model begins.
  const std::string grid = test::write_zone_grid(f.file("z.inf"), 3, 1, 2.0, -2.0, -0.5, {5, 1, 1});
  INFILTRATION_ZONES set;
  set.read_infiltration_zones(f.file("z.fil"), grid, model, 1);
  ASSERT_EQ(set.zones(1).nb_cells, 4);
  EXPECT_TRUE(test::close(set.zones(1).zone_area, 4.0, 1e-9, 0.0));
}

// A cell of the zone-number grid beyond the zones of the series file stops naming the grid,
// the cell and the number, on the model's grid and on another alike.
TEST(InfiltrationZones, ZoneNumbersAboveTheSeriesCountStop) {
  ZoneFolder f("above");
  GridModel model(4, 1, 2.0);
  f.write("z.fil", "1\n0 1\n");
  const struct {
    const char* name;
    int32_t nx;
    double d;
    std::vector<int32_t> zones;
    std::string said;
  } rows[] = {
      {"model's grid", 4, 2.0, {0, 1, 3, 0}, "gives cell (3, 1) the zone number 3, above the 1"},
      {"model's grid, no background", 4, 2.0, {1, 1, 1, 2}, "gives cell (4, 1) the zone number 2"},
      {"finer grid", 8, 1.0, {0, 0, 0, 0, 0, 0, 7, 7}, "the zone number 7, above the 1"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string grid = test::write_zone_grid(f.file("z.inf"), r.nx, 1, r.d, 0.0, 0.0, r.zones);
    INFILTRATION_ZONES set;
    ConsoleCapture console;
    try {
      set.read_infiltration_zones(f.file("z.fil"), grid, model, 1);
      ADD_FAILURE() << "no stop";
    } catch (const ProcessStop& s) {
      for (const std::string& part :
           {std::string("max index > nb zones"), grid, r.said, std::string("zones declared")}) {
        EXPECT_NE(s.message().find(part), std::string::npos) << part << "\n" << s.message();
      }
    }
  }
}

// A polygon file of more zones than the series file declares stops naming the polygon file,
// its first zone beyond the count and that count: the cells of that zone took no water. As many
// zones as declared, or fewer, are taken.
TEST(InfiltrationZones, PolygonZonesAboveTheSeriesCountStop) {
  ZoneFolder f("polygons_above");
  GridModel model(4, 4, 2.0);
  const std::string vec = f.write(
      "z.vec", test::rectangles_file({{{0.0, 0.0, 4.0, 4.0}}, {{4.0, 4.0, 8.0, 8.0}},
                                      {{0.0, 4.0, 4.0, 8.0}}}));
  const struct {
    const char* series;
    std::string said;  // "" when taken
  } rows[] = {
      {"1\n0 1\n", "the polygon file " + vec + " holds 3 zones of polygons; its zone \"zone\" "
                   "takes the zone number 2, above the 1 zones declared"},
      {"2\n0 1 2\n", "holds 3 zones of polygons; its zone \"zone\" takes the zone number 3, "
                     "above the 2 zones declared"},
      {"3\n0 1 2 3\n", ""},
      {"4\n0 1 2 3 4\n", ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.series);
    f.write("z.fil", r.series);
    INFILTRATION_ZONES set;
    ConsoleCapture console;
    std::string message;
    try {
      set.read_infiltration_zones(f.file("z.fil"), vec, model, 1, std::nullopt, std::nullopt, 3);
    } catch (const ProcessStop& e) {
      message = e.message();
    }
    if (r.said.empty()) {
      EXPECT_EQ(message, "");
      EXPECT_EQ(set.zones(1).nb_cells, 4);
      EXPECT_EQ(set.zones(3).nb_cells, 4);
      continue;
    }
    EXPECT_EQ(message.find("Problem in infiltration zones : max index > nb zones: the polygon "
                           "file " + vec + " holds"),
              0u)
        << message;
    EXPECT_NE(message.find(r.said), std::string::npos) << message;
    EXPECT_NE(console.text().find(">>>> stop"), std::string::npos);  // and in the model's log
  }
}

// A zone count below 0 in either series form stops naming the file (the set took a negative
// number of zones).
TEST(InfiltrationZones, NegativeZoneCountsStop) {
  ZoneFolder f("negative");
  GridModel model(2, 1);
  f.write("cells.txt", "1\n1 1 1 1\n");
  for (const char* name : {"z.fil", "z.infil"}) {
    SCOPED_TRACE(name);
    f.write(name, "-3\n0 1\n");
    INFILTRATION_ZONES set;
    try {
      set.read_infiltration_zones(f.file(name), f.file("cells.txt"), model, 1, std::nullopt,
                                  std::nullopt, 1);
      ADD_FAILURE() << "no stop";
    } catch (const ProcessStop& e) {
      EXPECT_EQ(e.message(), "Error reading the file " + f.file(name) + ": its zone count -3 is below 0");
    }
    EXPECT_EQ(set.nb_zones, 0);
  }
}

TEST(InfiltrationZones, IndexArraysStoredAsRealsAreRounded) {
  ZoneFolder f("reals");
  GridModel model(4, 1, 1.0);
  NOLT_REAL_2D a;
  a.nbx = 4;
  a.nby = 1;
  a.dx = a.dy = 1.0;
  a.init_from_header_real_2d(model.get_mesh_header());
  a.values(1, 1) = 1.5f;   // zone 2
  a.values(2, 1) = -0.5f;  // -1: no zone
  a.values(3, 1) = 0.0f;
  a.values(4, 1) = 0.4f;   // 0
  a.write_array_within_size(f.file("z.inf"));
  f.write("z.fil", "2\n0 1 1\n");
  INFILTRATION_ZONES set;
  ConsoleCapture console;
  set.read_infiltration_zones(f.file("z.fil"), f.file("z.inf"), model, 1);
  // The cell of -1 is in no zone, as those of 0 are; zone 2 holds cell (1, 1), zone 1 none.
  EXPECT_EQ(console.text().find("Problem in infiltration zones"), std::string::npos);
  ASSERT_EQ(set.zones(2).nb_cells, 1);
  EXPECT_EQ(set.zones(2).cell_values(1), &model.source(1, 1));
  EXPECT_EQ(set.zones(1).nb_cells, 0);
  GEOMETRY_INFILTRATION_ZONE g;
  g.zones = &set;
  g.geometry_file_name = f.file("z.inf");
  g.read_infiltration_geometry();
  EXPECT_EQ(g.zone_index_array->values(1, 1), 2);
  EXPECT_EQ(g.zone_index_array->values(2, 1), -1);
  EXPECT_EQ(g.zone_index_array->values(4, 1), 0);
}

// The geometry check: out-of-range zone numbers and a zone linked twice. A table row above the
// declared zones stops before the check (see CellTablesTheModelCannotUseStop); a geometry that
// declares more zones than its zone set holds still reaches it.
TEST(InfiltrationZones, GeometryCheckWarnsThenMarksTheLogAndGoesOn) {
  ZoneFolder f("check");
  GridModel model(3, 1);
  f.write("z.fil", "2\n0 1 1\n");
  const struct { std::string table; int32_t declared; std::vector<std::string> lines; } cases[] = {
      {"2\n1 1 1 0\n2 1 1 2\n", 2, {"Problem in infiltration zones : min zone <=0"}},
      {"2\n1 1 1 1\n2 1 1 3\n", 3, {"Problem in infiltration zones : max zone > nb_max"}},
  };
  for (const auto& c : cases) {
    f.write("t.txt", c.table);
    INFILTRATION_ZONES set;
    ConsoleCapture console;
    set.model = &model;
    set.allocate_infiltration_zones(2);
    GEOMETRY_INFILTRATION_ZONE g;
    g.geometry_file_name = f.file("t.txt");
    g.geometry_kind = zone_geometry_cell_table;
    g.nb_zones_declared = c.declared;
    g.find_zone_cells(set);
    for (const std::string& line : c.lines) {
      EXPECT_NE(console.text().find(line), std::string::npos) << console.text();
    }
    EXPECT_NE(console.text().find("Problem in infiltration zones : required action !"),
              std::string::npos);
    EXPECT_EQ(console.text().find("multiple geometry"), std::string::npos);
  }
  // A second geometry over a zone already linked.
  f.write("t.txt", "1\n1 1 1 1\n");
  INFILTRATION_ZONES set;
  set.read_infiltration_zones(f.file("z.fil"), f.file("t.txt"), model, 1, std::nullopt,
                              std::nullopt, 1);
  GEOMETRY_INFILTRATION_ZONE again;
  again.geometry_file_name = f.file("t.txt");
  again.geometry_kind = 1;
  again.nb_zones_declared = 2;
  ConsoleCapture console;
  again.find_zone_cells(set);
  EXPECT_NE(console.text().find("Problem in infiltration zones : multiple geometry for one zone"),
            std::string::npos);
}

// Polygons: 4 whole cells and 2 halves; a total is spread per unit area over the covered part.
TEST(InfiltrationZones, PolygonsWeighTheirCellsByTheCoveredArea) {
  ZoneFolder f("polygons");
  GridModel model(4, 4, 2.0);
  const std::string vec =
      f.write("z.vec", test::rectangles_file({{{2.0, 2.0, 7.0, 6.0}}}));  // 2.5 cells by 2
  f.write("z.fil", "1\n0 12\n");
  INFILTRATION_ZONES set;
  set.read_infiltration_zones(f.file("z.fil"), vec, model, 1, std::nullopt, std::nullopt, 3);
  const INFILTRATION_ZONE& z = set.zones(1);
  ASSERT_EQ(z.nb_cells, 6);
  EXPECT_DOUBLE_EQ(z.zone_area, 20.0);
  double total = 0.0;
  for (int32_t e = 1; e <= 6; ++e) total += z.cell_weights(e) * 4.0;
  EXPECT_NEAR(total, 1.0, 1e-12);  // a zone total Q is injected whole
  // A half-covered cell receives half the share of a whole one.
  EXPECT_NEAR(model.source(4, 2), 0.0, 0.0);
  set.update_infiltration_discharges();
  set.distribute_infiltration_to_cells();
  EXPECT_NEAR(model.source(2, 2), 12.0 / 20.0, 1e-12);
  EXPECT_NEAR(model.source(4, 2), 0.5 * 12.0 / 20.0, 1e-12);
  // Two polygons of one zone: each point takes the area of its own polygon.
  f.write("two.vec", test::rectangles_file({{{0.0, 0.0, 2.0, 2.0}, {4.0, 4.0, 6.0, 6.0}}}));
  INFILTRATION_ZONES two;
  two.read_infiltration_zones(f.file("z.fil"), f.file("two.vec"), model, 1, std::nullopt,
                              std::nullopt, 3);
  ASSERT_EQ(two.zones(1).nb_cells, 2);
  EXPECT_DOUBLE_EQ(two.zones(1).zone_area, 8.0);
  EXPECT_DOUBLE_EQ(two.zones(1).cell_weights(1), two.zones(1).cell_weights(2));
}

// A zone polygon drawn clockwise covers the same cells with the same areas as drawn
// anticlockwise: the zone's water goes to the same cells in the same shares.
TEST(InfiltrationZones, PolygonsDrawnEitherWayRoundLinkTheSameCells) {
  ZoneFolder f("polygon_ways");
  GridModel model(4, 4, 2.0);
  f.write("z.fil", "1\n0 12\n");
  f.write("ccw.vec", test::rectangles_file({{{2.0, 2.0, 7.0, 6.0}}}));
  f.write("cw.vec", test::rectangles_file({{{7.0, 2.0, 2.0, 6.0}}}));
  INFILTRATION_ZONES ccw, cw;
  ccw.read_infiltration_zones(f.file("z.fil"), f.file("ccw.vec"), model, 1, std::nullopt,
                              std::nullopt, 3);
  cw.read_infiltration_zones(f.file("z.fil"), f.file("cw.vec"), model, 1, std::nullopt,
                             std::nullopt, 3);
  const INFILTRATION_ZONE& a = ccw.zones(1);
  const INFILTRATION_ZONE& b = cw.zones(1);
  ASSERT_EQ(a.nb_cells, 6);
  ASSERT_EQ(b.nb_cells, 6);
  EXPECT_DOUBLE_EQ(b.zone_area, 20.0);
  std::vector<std::pair<const double*, double>> shares_a, shares_b;
  for (int32_t e = 1; e <= 6; ++e) {
    shares_a.emplace_back(a.cell_values(e), a.cell_weights(e));
    shares_b.emplace_back(b.cell_values(e), b.cell_weights(e));
  }
  std::sort(shares_a.begin(), shares_a.end());
  std::sort(shares_b.begin(), shares_b.end());
  for (size_t e = 0; e < 6; ++e) {
    EXPECT_EQ(shares_b[e].first, shares_a[e].first);
    EXPECT_TRUE(test::close(shares_b[e].second, shares_a[e].second, 0.0, 1e-14)) << e;
  }
}

// Polygons of one zone that overlap find the cells of the overlap once each: the zone's total
// enters its cells whole, spread evenly over the union of its polygons. Linked once per
// polygon, an overlap cell took its share once and counted its area twice, and a part of the
// total entered no cell.
TEST(InfiltrationZones, OverlappingPolygonsOfOneZoneInjectTheWholeTotal) {
  ZoneFolder f("polygon_overlap");
  GridModel model(5, 4, 2.0);
  f.write("z.fil", "1\n0 12\n");
  // Cells of 2 m: columns 2 and 3, then 3 and 4, of rows 2 and 3; the overlap is column 3.
  f.write("two.vec", test::rectangles_file({{{2.0, 2.0, 6.0, 6.0}, {4.0, 2.0, 8.0, 6.0}}}));
  INFILTRATION_ZONES set;
  set.read_infiltration_zones(f.file("z.fil"), f.file("two.vec"), model, 1, std::nullopt,
                              std::nullopt, 3);
  EXPECT_DOUBLE_EQ(set.zones(1).zone_area, 24.0);
  set.update_infiltration_discharges();
  set.distribute_infiltration_to_cells();
  double total = 0.0;
  for (int32_t i = 1; i <= 5; ++i) {
    for (int32_t j = 1; j <= 4; ++j) {
      const bool inside = i >= 2 && i <= 4 && j >= 2 && j <= 3;
      EXPECT_NEAR(model.source(i, j), inside ? 12.0 / 24.0 : 0.0, 1e-12) << i << " " << j;
      total += model.source(i, j) * 4.0;
    }
  }
  EXPECT_NEAR(total, 12.0, 1e-12);
}

// The count of a zone of overlapping polygons is the number of cells its linking takes: the
// two polygons find 4 cells each, 2 of them in both, so the zone has 6 cells, not 8.
TEST(InfiltrationZones, OverlappingPolygonsCountTheCellsTheLinkingTakes) {
  ZoneFolder f("polygon_overlap_count");
  GridModel model(5, 4, 2.0);
  f.write("z.fil", "2\n0 12 5\n");
  // Zone 1: columns 2 and 3, then 3 and 4, of rows 2 and 3; zone 2: one cell, not shared.
  const std::string vec = f.write(
      "two.vec", test::rectangles_file({{{2.0, 2.0, 6.0, 6.0}, {4.0, 2.0, 8.0, 6.0}},
                                        {{0.0, 6.0, 2.0, 8.0}}}));
  INFILTRATION_ZONES set;
  set.model = &model;
  set.allocate_infiltration_zones(2);
  GEOMETRY_INFILTRATION_ZONE g;
  g.zones = &set;
  g.geometry_kind = zone_geometry_polygons;
  g.geometry_file_name = vec;
  g.nb_zones_declared = 2;
  g.read_infiltration_geometry();
  g.count_zone_cells_by_geometry();
  ASSERT_EQ(g.zone_cell_counts.size(), 2);
  EXPECT_EQ(g.zone_cell_counts(1), 6);
  EXPECT_EQ(g.zone_cell_counts(2), 1);
  INFILTRATION_ZONES linked;
  linked.read_infiltration_zones(f.file("z.fil"), vec, model, 1, std::nullopt, std::nullopt, 3);
  EXPECT_EQ(linked.zones(1).nb_cells, 6);
  EXPECT_EQ(linked.zones(2).nb_cells, 1);
}

// Hydrograph and cell lists.
TEST(InfiltrationZones, HydrographAndCellLists) {
  ZoneFolder f("lists");
  GridModel model(8, 8, 1.0);
  f.write("a.txt", "2\n0 1\n60 1\n");
  f.write("b.hyeto", "2\n0 1\n60 1\n");
  f.write("c.evol", "2\n0 1\n60 1\n");
  const std::string hydrographs =
      f.write("h.txt", "3\n'" + f.file("a.txt") + "'\n'" + f.file("b.hyeto") + "'\n'" +
                           f.file("c.evol") + "'\n");
  const std::string cells = f.write(
      "c.txt", "6\n5 7 1 2.9\n3 3 1 0.5\n4 4 1 2.0\n1 1 1 -1.7\n6 6 1 1.2\n2 2 1 -1e300\n");
  INFILTRATION_ZONES set;
  set.read_infiltration_hydrographs(hydrographs, cells, model, 1);
  ASSERT_EQ(set.nb_zones, 3);
  const INFILTRATION_ZONE& z2 = set.zones(2);
  ASSERT_EQ(z2.nb_cells, 2);
  EXPECT_EQ(z2.cell_values(1), &model.source(5, 7));
  EXPECT_EQ(z2.cell_values(2), &model.source(4, 4));
  EXPECT_EQ(z2.evaluation_type, 0);
  EXPECT_EQ(z2.cell_weights(1), 1.0);  // a hyetogram keeps its weights
  ASSERT_EQ(set.zones(1).nb_cells, 1);
  EXPECT_DOUBLE_EQ(set.zones(1).cell_weights(1), 1.0);  // 1 / area of one 1 m2 cell
  EXPECT_EQ(set.zones(3).evaluation_type, 1);           // ".evol" is no marker here
  EXPECT_TRUE(set.zones(3).weighted);
  EXPECT_EQ(set.zones(3).nb_cells, 0);
}

// A cell list whose record names a zone above the hydrograph list's count, a zone of no
// number, or a cell the model does not hold, and lists of a count below 0, stop naming the file,
// the record and the value: such a cell took no water, or the zone's area counted a cell that
// received none of it, and a negative count made a zone set of fewer than no zones.
TEST(InfiltrationZones, HydrographCellListsTheModelCannotUseStop) {
  ZoneFolder f("lists_bad");
  GridModel model(8, 8, 1.0);
  f.write("a.txt", "2\n0 1\n60 1\n");
  const std::string two = "2\n'" + f.file("a.txt") + "'\n'" + f.file("a.txt") + "'\n";
  const struct {
    const char* name;
    std::string hydrographs, cells;
    std::vector<std::string> said;  // "{H}" and "{C}" stand for the two files
  } rows[] = {
      {"zone above the count", two, "3\n1 1 1 1\n2 2 1 9\n3 3 1 2\n",
       {"Problem in infiltration zones : max index > nb zones: record 3 of the cell list {C} "
        "gives cell (2, 2, 1) the zone number 9, above the 2 zones of {H}"}},
      {"zone just above the count", two, "1\n4 5 1 3.5\n",
       {"record 2 of the cell list {C} gives cell (4, 5, 1) the zone number 3, above the 2"}},
      {"zone beyond the integers", two, "1\n7 7 1 1e300\n",
       {"gives cell (7, 7, 1) the zone number 2147483647, above the 2 zones of {H}"}},
      {"zone of infinity", two, "1\n7 7 1 inf\n", {"the zone number 2147483647, above the 2"}},
      {"zone of no number", two, "2\n1 1 1 1\n7 7 1 nan\n",
       {"record 3 of the cell list {C} gives cell (7, 7, 1) the zone number nan, which is no "
        "number"}},
      {"cell outside the model", two, "2\n1 1 1 1\n9 1 1 2\n",
       {"record 3 of the cell list {C} gives cell (9, 1, 1), which holds no quantity of kind 1 of "
        "the model, for zone 2"}},
      {"negative zone count", "-2\n", "0\n", {"Error reading the file {H}: its zone count -2 is below 0"}},
      {"negative record count", two, "-1\n",
       {"Error reading the file {C}: its record count -1 is below 0"}},
      {"fraction for the record count", two, "1.5\n1 1 1 1\n", {"Error reading the file {C}"}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string h = f.write("h.txt", r.hydrographs);
    const std::string c = f.write("c.txt", r.cells);
    INFILTRATION_ZONES set;
    ConsoleCapture console;
    try {
      set.read_infiltration_hydrographs(h, c, model, 1);
      ADD_FAILURE() << "no stop";
    } catch (const ProcessStop& e) {
      for (std::string part : r.said) {
        for (const auto& [mark, file] : {std::pair{std::string("{H}"), h}, std::pair{std::string("{C}"), c}}) {
          for (size_t at = part.find(mark); at != std::string::npos; at = part.find(mark)) {
            part.replace(at, mark.size(), file);
          }
        }
        EXPECT_NE(e.message().find(part), std::string::npos) << part << "\n" << e.message();
      }
    }
  }
}

// Files written with CRLF endings read as the same files with LF endings, in every form.
TEST(InfiltrationZones, CrlfEndingsReadAsLf) {
  ZoneFolder f("crlf");
  GridModel model(4, 1, 1.0);
  const auto crlf = [](std::string text) {
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) {
      text.insert(at, "\r");
    }
    return text;
  };
  struct READ {
    std::vector<int32_t> cells;
    std::vector<double> rows;
  };
  const auto summary = [](const INFILTRATION_ZONES& set) {
    READ r;
    for (int32_t z = 1; z <= set.nb_zones; ++z) {
      r.cells.push_back(set.zones(z).nb_cells);
      for (int32_t k = 1; k <= set.zones(z).row_count; ++k) {
        r.rows.push_back(set.zones(z).values(k, 1));
        r.rows.push_back(set.zones(z).values(k, 2));
      }
    }
    return r;
  };
  for (const bool windows : {false, true}) {
    SCOPED_TRACE(windows ? "CRLF" : "LF");
    const auto text = [&](const std::string& t) { return windows ? crlf(t) : t; };
    f.write("a.txt", text("2\n0 1.5\n60 2.5\n"));
    f.write("b.txt", text("2\n0 3\n60 4\n"));
    f.write("z.infil", text("2\na.txt\n'" + f.file("b.txt") + "'\n"));
    f.write("z.fil", text("2\n0 1.5 3\n60 2.5 4\n"));
    f.write("t.txt", text("3\n1 1 1 1\n2 1 1 2\n3 1 1 2\n"));
    f.write("h.txt", text("2\n'" + f.file("a.txt") + "'\n'" + f.file("b.txt") + "'\n"));
    f.write("c.txt", text("3\n1 1 1 1.0\n2 1 1 2.0\n3 1 1 2\n"));
    INFILTRATION_ZONES list, table, hydrographs;
    model.directory = f.folder();
    list.read_infiltration_zones(f.file("z.infil"), f.file("t.txt"), model, 1, std::nullopt,
                                 std::nullopt, 1);
    table.read_infiltration_zones(f.file("z.fil"), f.file("t.txt"), model, 1, std::nullopt,
                                  std::nullopt, 1);
    hydrographs.read_infiltration_hydrographs(f.file("h.txt"), f.file("c.txt"), model, 1);
    for (const INFILTRATION_ZONES* set : {&list, &table, &hydrographs}) {
      const READ r = summary(*set);
      EXPECT_EQ(r.cells, (std::vector<int32_t>{1, 2}));
      EXPECT_EQ(r.rows, (std::vector<double>{0, 1.5, 60, 2.5, 0, 3, 60, 4}));
    }
  }
}

// One zone of constant discharge from polygons.
TEST(InfiltrationZones, ConstantZoneFromPolygons) {
  GridModel model(4, 4, 2.0);
  ZONES polygons;
  ZoneFolder f("constant");
  f.write("p.vec", test::rectangles_file({{{2.0, 2.0, 7.0, 6.0}}}));
  polygons.read_zones_file(f.file("p.vec"));
  INFILTRATION_ZONES set;
  set.allocate_infiltration_zones(3);
  set.create_infiltration_zone_from_vectors(2.5, polygons, model, 1);
  ASSERT_EQ(set.nb_zones, 1);
  const INFILTRATION_ZONE& z = set.zones(1);
  EXPECT_EQ(z.zone_number, 1);
  EXPECT_EQ(z.values(1, 1), 0.0);
  EXPECT_EQ(z.values(2, 1), 999999999.0);
  EXPECT_EQ(z.values(1, 2), 2.5);
  EXPECT_EQ(z.values(2, 2), 2.5);
  ASSERT_EQ(z.nb_cells, 6);
  EXPECT_DOUBLE_EQ(z.zone_area, 20.0);  // 5 cells of 4 m2
  int32_t whole = 0;
  for (int32_t e = 1; e <= 6; ++e) {
    const double w = z.cell_weights(e);
    if (std::abs(w - 1.0 / (6 * 4.0)) < 1e-15) {
      ++whole;
    } else {
      EXPECT_DOUBLE_EQ(w, 0.5 / (6 * 4.0));
    }
  }
  EXPECT_EQ(whole, 4);
  EXPECT_EQ(model.last_kind, 1);
  // Two vectors: each point reads the area of its own vector.
  f.write("two.vec", test::rectangles_file({{{0.0, 0.0, 2.0, 2.0}, {4.0, 4.0, 5.0, 6.0}}}));
  ZONES two;
  two.read_zones_file(f.file("two.vec"));
  set.create_infiltration_zone_from_vectors(1.0, two, model, 1);
  ASSERT_EQ(set.zones(1).nb_cells, 2);
  EXPECT_DOUBLE_EQ(set.zones(1).zone_area, 6.0);
  EXPECT_DOUBLE_EQ(set.zones(1).cell_weights(1), 1.0 / (2 * 4.0));
  EXPECT_DOUBLE_EQ(set.zones(1).cell_weights(2), 0.5 / (2 * 4.0));
}

// The root's zone set-up and the references of a point table.
TEST(InfiltrationZones, ModelZoneSetUpAndPointReferences) {
  ZoneFolder f("root");
  GridModel model(5, 5, 2.0);
  // Points (x, y, z) of zones 1 and 3, at the centres of cells (1, 1), (2, 2) and (3, 3).
  const std::string table = f.write("p.txt", "3\n1 1 0 1\n2 2 0 3\n4 4 0 3\n");
  std::unique_ptr<INFILTRATION_ZONES> zones;
  std::unique_ptr<GEOMETRY_INFILTRATION_ZONE> geometry;
  model.init_infiltration_zones(1, table, zones, geometry);
  ASSERT_EQ(zones->nb_zones, 3);
  EXPECT_EQ(zones->model, &model);
  EXPECT_EQ(geometry->zone_cell_counts(2), 0);
  EXPECT_EQ(geometry->zone_cell_counts(3), 2);
  Array1<double*> refs;
  model.get_zone_value_references(refs, table, 1, 6);
  // Every zone's points, zone by zone: zone 1's point, then zone 3's two.
  ASSERT_EQ(refs.size(), 3);
  EXPECT_EQ(refs(1), &model.depth(1, 1));
  EXPECT_EQ(refs(2), &model.depth(2, 2));
  EXPECT_EQ(refs(3), &model.depth(3, 3));
  // Other kinds leave the array untouched.
  Array1<double*> untouched;
  f.write("z.vec", test::rectangles_file({{{0.0, 0.0, 1.0, 1.0}}}));
  model.get_zone_value_references(untouched, f.file("z.vec"), 3, 6);
  EXPECT_EQ(untouched.size(), 0);
}

// A zone of discharge whose cells all lie where the model has no quantity (the cells of its grid
// outside the computed ones) takes no quantity either, and its water would enter nothing: it is
// the zone told, as one without cells is. Before, only a zone of no cell at all was told.
TEST(InfiltrationZones, AZoneOfDischargeOnNoQuantityOfTheModelIsTold) {
  GridModel model(4, 1, 1.0);
  INFILTRATION_ZONES set;
  set.model = &model;
  set.allocate_infiltration_zones(3);
  for (int32_t z = 1; z <= 3; ++z) two_row_series(set.zones(z), 0.0, 0.0, 10.0, z == 1 ? 0.0 : 2.5);
  set.zones(1).allocate_zone_cells(2);  // no quantity, but no water either
  link_cells(set.zones(2), model, {{1, 1}, {2, 1}});
  set.zones(2).cell_values(1) = nullptr;  // one of its two cells off the model: it still takes one
  set.zones(3).allocate_zone_cells(3);    // three cells, none of them the model's
  EXPECT_EQ(zone_of_discharge_without_cells(set), 3);
  set.zones(3).cell_values(2) = &model.source(3, 1);
  EXPECT_EQ(zone_of_discharge_without_cells(set), 0);
}

// A zone-number grid set up by the root keeps the set's own count of no zones: its zone cells,
// which no series declares, neither stop the run nor touch the references asked for.
TEST(InfiltrationZones, ModelZoneSetUpOfAZoneGridStopsNothing) {
  ZoneFolder f("rootgrid");
  GridModel model(4, 1, 1.0);
  const struct { const char* what; double d; std::vector<int32_t> numbers; } grids[] = {
      {"on the model's grid", 1.0, {0, 1, 1, 2}},
      {"on a grid of other cells", 2.0, {0, 3, 0, 0}},
      {"without a zone cell", 1.0, {0, 0, -1, 0}},
  };
  for (const auto& g : grids) {
    SCOPED_TRACE(g.what);
    const std::string grid = test::write_zone_grid(f.file("z.inf"), 4, 1, g.d, 0.0, 0.0, g.numbers);
    std::unique_ptr<INFILTRATION_ZONES> zones;
    std::unique_ptr<GEOMETRY_INFILTRATION_ZONE> geometry;
    ASSERT_NO_THROW(model.init_infiltration_zones(2, grid, zones, geometry));
    EXPECT_EQ(zones->nb_zones, 0);
    EXPECT_EQ(geometry->zone_cell_counts.size(), 0);
    Array1<double*> untouched;
    ASSERT_NO_THROW(model.get_zone_value_references(untouched, grid, 2, 6));
    EXPECT_EQ(untouched.size(), 0);
  }
}

}  // namespace
}  // namespace nolt
