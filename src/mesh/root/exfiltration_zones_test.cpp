#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/list_record_file.hpp"
#include "mesh/root/infiltration_zones.hpp"
#include "mesh/root/zone_test_support.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {
namespace {

using test::GridModel;
using test::ZoneFolder;

// A zone over the given cells of the model, weight 1 each.
EXFILTRATION_ZONE zone_over(GridModel& model, int32_t law, std::vector<double> c,
                            const std::vector<std::pair<int32_t, int32_t>>& cells) {
  EXFILTRATION_ZONE z;
  z.model = &model;
  z.law_type = law;
  z.nb_coefficients = static_cast<int32_t>(c.size());
  z.law_coefficients.allocate(z.nb_coefficients);
  for (int32_t k = 1; k <= z.nb_coefficients; ++k) z.law_coefficients(k) = c[k - 1];
  z.nb_cells = static_cast<int32_t>(cells.size());
  z.allocate_exfiltration_cells(z.nb_cells);
  for (int32_t p = 1; p <= z.nb_cells; ++p) {
    const auto [i, j] = cells[p - 1];
    z.cell_values(p) = &model.source(i, j);
    z.cell_depths(p) = &model.depth(i, j);
    z.cell_beds(p) = &model.bed(i, j);
    z.cell_weights(p) = 1.0;
  }
  return z;
}

TEST(ExfiltrationZones, LawsOfTheLevel) {
  GridModel model(3, 1, 2.0);  // cells of 4 m2
  // Law 1 on the mean level: 1 m over two wet cells, crest 0.
  model.depth(1, 1) = 0.5;
  model.bed(1, 1) = 0.5;
  model.depth(2, 1) = 1.0;
  model.depth(3, 1) = 0.0;  // dry: neither counted nor touched
  model.source(3, 1) = 3.0;
  EXFILTRATION_ZONE weir = zone_over(model, 1, {1.0, 0.0}, {{1, 1}, {2, 1}, {3, 1}});
  weir.compute_exfiltration_discharge();
  EXPECT_DOUBLE_EQ(weir.mean_level, 1.0);
  EXPECT_DOUBLE_EQ(weir.discharge, std::sqrt(19.62) / 2.0 / 4.0);
  weir.discharge_ref = &weir.discharge;
  weir.clear_exfiltration_cell_values();
  weir.distribute_exfiltration();
  EXPECT_DOUBLE_EQ(model.source(1, 1), -std::sqrt(19.62) / 8.0);
  EXPECT_EQ(model.source(3, 1), 0.0);
  // The mean level at or below the crest withdraws nothing; no wet cell gives 0.
  EXFILTRATION_ZONE high = zone_over(model, 1, {1.0, 1.0}, {{1, 1}, {2, 1}});
  high.compute_exfiltration_discharge();
  EXPECT_EQ(high.discharge, 0.0);
  EXFILTRATION_ZONE dry = zone_over(model, 4, {1.0, 2.0, 3.0}, {{3, 1}});
  dry.discharge = 5.0;
  dry.compute_exfiltration_discharge();
  EXPECT_EQ(dry.discharge, 0.0);
  // Law 4: quadratic in the mean level.
  EXFILTRATION_ZONE quadratic = zone_over(model, 4, {1.0, 2.0, 3.0}, {{1, 1}, {2, 1}});
  quadratic.compute_exfiltration_discharge();
  EXPECT_DOUBLE_EQ(quadratic.discharge, (1.0 + 2.0 + 3.0) / 2.0 / 4.0);
  // Laws 2 and 3: the per-cell weir on the level or on the depth.
  const struct { int32_t law; double expected_1, expected_2; } per_cell[] = {
      {2, std::pow(1.0 - 0.6, 1.5), std::pow(1.0 - 0.6, 1.5)},
      {3, 0.0, std::pow(1.0 - 0.6, 1.5)}};
  for (const auto& c : per_cell) {
    EXFILTRATION_ZONE z = zone_over(model, c.law, {1.0, 0.6}, {{1, 1}, {2, 1}});
    z.compute_exfiltration_discharge();
    const double k = 2.0 * std::sqrt(19.62) / 4.0;
    EXPECT_DOUBLE_EQ(z.discharge, k);
    z.discharge_ref = &z.discharge;
    z.clear_exfiltration_cell_values();
    z.distribute_exfiltration();
    EXPECT_NEAR(model.source(1, 1), -k * c.expected_1, 1e-15) << c.law;
    EXPECT_NEAR(model.source(2, 1), -k * c.expected_2, 1e-15) << c.law;
  }
}

// The ".exfil" laws and the ".exf" grid: rounding of reals, cell order, a grid off the model's.
TEST(ExfiltrationZones, LawFileAndZoneGrid) {
  ZoneFolder f("exf");
  GridModel model(2, 5, 1.0);
  f.write("b.exfil", "2\n1\n2\n1.0 ignored\n0.5\n4\n3\n1\n2\n3\n");
  NOLT_REAL_2D reals;
  reals.init_from_header_real_2d(model.get_mesh_header());
  reals.values(1, 5) = 1.6f;   // zone 2
  reals.values(2, 1) = -2.5f;  // -3: no zone
  reals.values(1, 1) = 0.4f;   // 0
  reals.values(2, 2) = -0.6f;  // -1
  reals.values(2, 3) = 2.0f;   // zone 2
  reals.values(1, 2) = 0.5f;   // zone 1
  reals.write_array_within_size(f.file("b.exf"));
  EXFILTRATION_ZONES set;
  set.read_exfiltration_zones(f.file("b.exfil"), f.file("b.exf"), model);
  ASSERT_EQ(set.nb_zones, 2);
  EXPECT_EQ(set.zones(1).law_type, 1);
  EXPECT_EQ(set.zones(2).law_type, 4);
  EXPECT_EQ(set.zones(2).law_coefficients(3), 3.0);
  EXPECT_EQ(set.zones(1).law_coefficients(1), 1.0);
  ASSERT_EQ(set.zones(1).nb_cells, 1);
  EXPECT_EQ(set.zones(1).cell_values(1), &model.source(1, 2));
  // Zone 2: (1, 5) before (2, 3), i outer.
  ASSERT_EQ(set.zones(2).nb_cells, 2);
  EXPECT_EQ(set.zones(2).cell_values(1), &model.source(1, 5));
  EXPECT_EQ(set.zones(2).cell_depths(2), &model.depth(2, 3));
  EXPECT_EQ(set.zones(2).cell_beds(2), &model.bed(2, 3));
  EXPECT_DOUBLE_EQ(set.zones(2).zone_area, 2.0);
}

// A zone grid that attaches no cell, or whose header or values place none, stops naming the
// file and what it gives; a grid a whole number of cells away keeps its cells on the block's.
TEST(ExfiltrationZones, ZoneGridsTheBlockCannotUseStop) {
  ZoneFolder f("exf_bad");
  GridModel model(2, 5, 1.0);
  f.write("b.exfil", "1\n3\n2\n0.01\n0.1\n");
  struct Row {
    const char* name;
    std::function<void(HEADER_NOLT_ARRAY&)> geometry;
    float value;  // of cell (1, 1)
    std::vector<std::string> said;
  };
  const std::vector<Row> rows = {
      {"other cell size", [](HEADER_NOLT_ARRAY& h) { h.dx = h.dy = 2.0; }, 1.0f,
       {"(2 x 5 cells of 2 x 2 from (0, 0)) does not lie on the cells of the block (2 x 5 cells "
        "of 1 x 1 from (0, 0))"}},
      {"half a cell away", [](HEADER_NOLT_ARRAY& h) { h.origx += 0.5; }, 1.0f,
       {"from (0.5, 0)) does not lie on the cells of the block"}},
      {"beside the block", [](HEADER_NOLT_ARRAY& h) { h.origy += 5.0; }, 1.0f,
       {"(2 x 5 cells of 1 x 1 from (0, 5)) covers no cell of the block"}},
      {"no cell", [](HEADER_NOLT_ARRAY& h) { h.nbx = 0; }, 1.0f, {"(0 x 5 cells", "covers no cell"}},
      {"cell size 0", [](HEADER_NOLT_ARRAY& h) { h.dx = 0.0; }, 1.0f, {"gives dX = 0"}},
      // Stopped where the grid's header is read.
      {"origin not a number", [](HEADER_NOLT_ARRAY& h) { h.origy = NAN; }, 1.0f,
       {"gives OrigY = \"NaN\": it is no finite number"}},
      {"zone not a number", [](HEADER_NOLT_ARRAY&) {}, NAN, {"gives cell (1, 1) the value nan"}},
      {"zone beyond 32 bits", [](HEADER_NOLT_ARRAY&) {}, 3e9f,
       {"gives cell (1, 1) the value 3e+09"}},
      {"zone above the laws' count", [](HEADER_NOLT_ARRAY&) {}, 2.0f,
       {"max index > nb zones", "gives cell (1, 1) the zone number 2, above the 1 zones of",
        "b.exfil"}},
      {"half rounded above the laws' count", [](HEADER_NOLT_ARRAY&) {}, 1.5f,
       {"gives cell (1, 1) the zone number 2, above the 1 zones of"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string name = f.file(std::string("g") + std::to_string(&r - &rows[0]) + ".exf");
    HEADER_NOLT_ARRAY h = model.get_mesh_header();
    r.geometry(h);
    NOLT_REAL_2D grid;
    grid.init_from_header_real_2d(h);
    if (h.nbx > 0) grid.values(1, 1) = r.value;
    grid.write_array_within_size(name);
    EXFILTRATION_ZONES set;
    ConsoleCapture console;
    try {
      set.read_exfiltration_zones(f.file("b.exfil"), name, model);
      ADD_FAILURE() << "no stop";
    } catch (const ProcessStop& s) {
      EXPECT_NE(s.message().find(name), std::string::npos) << s.message();
      for (const std::string& part : r.said) {
        EXPECT_NE(s.message().find(part), std::string::npos) << part << "\n" << s.message();
      }
    }
  }
  // Two cells up and one to the right: grid cell (1, 1) is the block's cell (2, 3).
  HEADER_NOLT_ARRAY h = model.get_mesh_header();
  h.origx += 1.0;
  h.origy += 2.0;
  NOLT_REAL_2D shifted;
  shifted.init_from_header_real_2d(h);
  shifted.values(1, 1) = 1.0f;
  shifted.write_array_within_size(f.file("s.exf"));
  EXFILTRATION_ZONES set;
  set.read_exfiltration_zones(f.file("b.exfil"), f.file("s.exf"), model);
  ASSERT_EQ(set.zones(1).nb_cells, 1);
  EXPECT_EQ(set.zones(1).cell_values(1), &model.source(2, 3));
}

TEST(ExfiltrationZones, LawsWithTooFewCoefficientsStopNamingFileAndZone) {
  ZoneFolder f("few");
  GridModel model(1, 1);
  f.write("b.exfil", "2\n1\n2\n1\n0\n4\n2\n1\n2\n");
  NOLT_REAL_2D grid;
  grid.init_from_header_real_2d(model.get_mesh_header());
  grid.write_array_within_size(f.file("b.exf"));
  EXFILTRATION_ZONES set;
  try {
    set.read_exfiltration_zones(f.file("b.exfil"), f.file("b.exf"), model);
    ADD_FAILURE();
  } catch (const ProcessStop& e) {
    EXPECT_NE(e.message().find(f.file("b.exfil")), std::string::npos) << e.message();
    EXPECT_NE(e.message().find("zone 2"), std::string::npos) << e.message();
  }
}

// A law file of a zone count below 0, or whose law takes a coefficient of no finite number,
// stops naming the file, the zone and the value: the set took a negative number of zones, or
// every withdrawal of the zone was not a number. Coefficients the law does not use are free.
TEST(ExfiltrationZones, LawFilesOfNoUsableCountOrCoefficientStop) {
  ZoneFolder f("law_values");
  GridModel model(1, 1);
  NOLT_REAL_2D grid;
  grid.init_from_header_real_2d(model.get_mesh_header());
  grid.write_array_within_size(f.file("b.exf"));
  const struct {
    const char* laws;
    std::string said;  // after the file's name; "" when taken
  } rows[] = {
      {"-1\n", ": its zone count -1 is below 0"},
      {"1\n1\n2\nnan\n0.1\n", " gives zone 1 (law 1) the coefficient 1 nan, which is no finite number"},
      {"2\n2\n2\n1\n0\n4\n3\n1\n2\n-inf\n",
       " gives zone 2 (law 4) the coefficient 3 -inf, which is no finite number"},
      {"1\n3\n3\n0.5\n0.1\nnan\n", ""},  // law 3 uses two coefficients
      {"1\n4\n3\n1e300\n-2\n0\n", ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.laws);
    f.write("b.exfil", r.laws);
    EXFILTRATION_ZONES set;
    std::string message;
    try {
      set.read_exfiltration_zones(f.file("b.exfil"), f.file("b.exf"), model);
    } catch (const ProcessStop& e) {
      message = e.message();
    }
    const std::string start = r.said[0] == ':' ? "Error reading the file " : "The exfiltration law file ";
    EXPECT_EQ(message, r.said.empty() ? "" : start + f.file("b.exfil") + r.said);
  }
}

// Polygons: a half-covered cell weighs 0.5; a cell in two polygons belongs to both zones.
TEST(ExfiltrationZones, ZonesFromPolygons) {
  // The same polygons drawn anticlockwise and clockwise give the same cells and fractions.
  const std::string style = "0,1,0,#FALSE#,#FALSE#,#FALSE#,#FALSE#,0,#FALSE#\n"
                            "\"...\",5,0,0,#FALSE#,#FALSE#,\"arial\",10,0,#FALSE#\n#TRUE#\n";
  const struct {
    const char* a;
    const char* b;
  } outlines[] = {
      {"0 0\n3 0\n3 2\n0 2\n0 0\n", "2 0\n4 0\n4 2\n2 2\n2 0\n"},
      {"0 0\n0 2\n3 2\n3 0\n0 0\n", "2 0\n2 2\n4 2\n4 0\n2 0\n"},
  };
  for (const auto& o : outlines) {
    SCOPED_TRACE(o.a);
    ZoneFolder f("exfvec");
    GridModel model(4, 2, 2.0);
    f.write("b.exfil", "2\n1\n2\n1\n0\n1\n2\n1\n0\n");
    f.write("p.vec", "0.0 0.0\n1\nzone\n2\nA\n5\n" + std::string(o.a) + style + "B\n5\n" +
                         o.b + style);
    ZONES polygons;
    polygons.read_zones_file(f.file("p.vec"));
    EXFILTRATION_ZONES set;
    set.read_exfiltration_zones_from_vectors(f.file("b.exfil"), polygons, model);
    ASSERT_EQ(set.zones(1).nb_cells, 2);
    EXPECT_DOUBLE_EQ(set.zones(1).cell_weights(1), 1.0);
    EXPECT_DOUBLE_EQ(set.zones(1).cell_weights(2), 0.5);
    EXPECT_DOUBLE_EQ(set.zones(1).zone_area, 6.0);
    ASSERT_EQ(set.zones(2).nb_cells, 1);
    EXPECT_EQ(set.zones(2).cell_values(1), &model.source(2, 1));
    EXPECT_DOUBLE_EQ(set.zones(2).cell_weights(1), 1.0);
  }
}

// Fewer polygons than the law file has zones: the stop names the law file and both counts.
TEST(ExfiltrationZones, FewerPolygonsThanZonesStopNamingTheCounts) {
  const std::string style =
      "0,1,0,#FALSE#,#FALSE#,#FALSE#,#FALSE#,0,#FALSE#\n"
      "\"...\",5,0,0,#FALSE#,#FALSE#,\"arial\",10,0,#FALSE#\n#TRUE#\n";
  ZoneFolder f("exfshort");
  GridModel model(4, 2, 2.0);
  f.write("b.exfil", "2\n1\n2\n1\n0\n1\n2\n1\n0\n");
  f.write("p.vec", "0.0 0.0\n1\nzone\n1\nA\n5\n0 0\n3 0\n3 2\n0 2\n0 0\n" + style);
  const struct {
    bool with_zone;
    const char* held;
  } cases[] = {{true, "the first zone of the polygons holds 1 vectors"},
               {false, "the polygons hold no zone"}};
  for (const auto& c : cases) {
    ZONES polygons;
    if (c.with_zone) polygons.read_zones_file(f.file("p.vec"));
    EXFILTRATION_ZONES set;
    ConsoleCapture cap;
    EXPECT_THROW(set.read_exfiltration_zones_from_vectors(f.file("b.exfil"), polygons, model),
                 ProcessStop);
    EXPECT_NE(cap.text().find("b.exfil gives 2 zones, but " + std::string(c.held)),
              std::string::npos)
        << cap.text();
  }
}

// A cell that an infiltration zone and an exfiltration zone both link keeps its rain: the
// withdrawal is subtracted from the infiltration's share.
TEST(ExfiltrationZones, WithdrawalAfterTheInfiltrationKeepsTheRain) {
  GridModel model(2, 1, 1.0);
  INFILTRATION_ZONES rain;
  rain.model = &model;
  rain.allocate_infiltration_zones(1);
  INFILTRATION_ZONE& z = rain.zone(1);
  z.allocate_zone_cells(2);
  for (int32_t i = 1; i <= 2; ++i) {
    z.cell_values(i) = &model.source(i, 1);
    z.cell_weights(i) = 1.0;
  }
  *z.discharge_start = 2.0;
  EXFILTRATION_ZONES drain;
  drain.nb_zones = 1;
  drain.zones.allocate(1);
  drain.zones(1) = zone_over(model, 3, {1.0, 0.0}, {{1, 1}});
  model.depth(1, 1) = 1.0;
  drain.note_infiltration_links(rain);
  drain.update_exfiltration_zones();
  rain.distribute_infiltration_to_cells(1);
  drain.distribute_exfiltration_to_cells();
  const double withdrawal = std::sqrt(19.62);
  EXPECT_DOUBLE_EQ(model.source(1, 1), 2.0 - withdrawal);
  EXPECT_DOUBLE_EQ(model.source(2, 1), 2.0);
  // Applied again after the next infiltration share, the withdrawal is the same.
  rain.distribute_infiltration_to_cells(1);
  drain.distribute_exfiltration_to_cells();
  EXPECT_DOUBLE_EQ(model.source(1, 1), 2.0 - withdrawal);
}

}  // namespace
}  // namespace nolt
