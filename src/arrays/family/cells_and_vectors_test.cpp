#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/console/stop.hpp"
#include "core/process/run_command.hpp"
#include "test_support.hpp"
#include "vectors/model/vector_model.hpp"
#include "vectors/shapefiles/vector_shapefiles.hpp"

namespace nolt {
namespace {

NOLT_REAL_2D filled(int32_t nbx, int32_t nby, double d, float value) {
  NOLT_REAL_2D a;
  a.init_header_values(1, nbx, nby, d, d, 0.0, 0.0, 0.0, 0.0);
  a.allocate_real_2d();
  a.values.fill(value);
  return a;
}

std::vector<double> coordinates(const VECTOR& v) {
  std::vector<double> xy;
  const SEGMENT_PTR* r = v.first_segment;
  for (int32_t k = 1; k <= v.nb_vertices; ++k, r = r->next) {
    xy.push_back(r->vertex->x);
    xy.push_back(r->vertex->y);
  }
  return xy;
}

VECTOR_WITH_VALUES& polygon_of(ZONES& z, int32_t k) {
  return z.zones.zone(k).vectors_with_values.vector_with_values(1);
}

TEST(OtherValueInVector, TheCellsInsideAreReadAgainFromTheFile) {
  // The file holds 5 everywhere but 7 at cell (3, 1); the array in memory holds 0.
  NOLT_REAL_2D a = filled(3, 2, 1.0, 5.0f);
  a.values(3, 1) = 7.0f;
  a.write_array_within_size("depth.bin");
  a.values.fill(0.0f);
  struct Case {
    const char* what;
    double x0, x1;
    bool expected;
  };
  const Case cases[] = {
      {"every inside cell holds the value", 0.2, 1.8, false},
      {"one inside cell holds another", 1.2, 2.8, true},
      {"outside the grid", 10.0, 11.0, false},
  };
  for (const Case& c : cases) {
    VECTOR v;
    v.add_point_to_vector(c.x0, 0.2);
    v.add_point_to_vector(c.x1, 0.2);
    v.add_point_to_vector(c.x1, 1.8);
    v.add_point_to_vector(c.x0, 1.8);
    v.close_vector();
    EXPECT_EQ(a.find_other_value_in_vector_real_2d(v, 5.0f), c.expected) << c.what;
  }
  EXPECT_EQ(a.values(1, 1), 5.0f);
}

TEST(CellsToPolygons, OneSquarePerCellColumnByColumnWithTheValue) {
  NOLT_REAL_2D a = filled(2, 3, 10.0, 0.0f);
  for (int32_t i = 1; i <= 2; ++i)
    for (int32_t j = 1; j <= 3; ++j) a.values(i, j) = float(i) + 0.5f * float(j);
  a.origx = 100.0;
  a.translx = 1000.0;
  ZONES zones;
  a.cells_to_polygons_real_2d(zones, "depth", false, false, false, 2);
  ASSERT_EQ(zones.zones.count, 6);
  const int32_t order[6][2] = {{1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 2}, {2, 3}};
  const char* texts[6] = {"1.50", "2.00", "2.50", "2.50", "3.00", "3.50"};
  for (int32_t k = 1; k <= 6; ++k) {
    const int32_t i = order[k - 1][0], j = order[k - 1][1];
    VECTOR_WITH_VALUES& p = polygon_of(zones, k);
    ASSERT_TRUE(p.vector->closed);
    const double x0 = 100.0 + (i - 1) * 10.0, y0 = (j - 1) * 10.0;
    EXPECT_EQ(coordinates(*p.vector),
              (std::vector<double>{x0, y0, x0 + 10, y0, x0 + 10, y0 + 10, x0, y0 + 10}))
        << k;
    EXPECT_EQ(p.values(1).get_text_by_name("depth"), texts[k - 1]) << k;
  }

  // Again on the same zones with another attribute: a further column on the same polygons.
  NOLT_REAL_2D b = filled(2, 3, 10.0, 2.5f);
  b.cells_to_polygons_real_2d(zones, "speed", false, false, true, 2);
  EXPECT_EQ(zones.zones.count, 6);
  EXPECT_EQ(polygon_of(zones, 6).values(1).get_text_by_name("speed"), "2.50");
  EXPECT_EQ(polygon_of(zones, 6).values(1).get_text_by_name("depth"), "3.50");
}

TEST(CellsToPolygons, SelectionWorldCoordinatesAndReuseLimits) {
  NOLT_REAL_2D a = filled(2, 2, 1.0, 4.0f);
  a.translx = 50.0;
  a.transly = 60.0;
  a.reset_mask();
  a.mask(2, 1, 1) = mask_true;
  a.mask(1, 2, 1) = 1;  // not every bit set: not taken
  ZONES zones;
  a.cells_to_polygons_real_2d(zones, "v", true, true, false, 0);
  ASSERT_EQ(zones.zones.count, 1);
  EXPECT_EQ(coordinates(*polygon_of(zones, 1).vector),
            (std::vector<double>{51, 60, 52, 60, 52, 61, 51, 61}));

  // More cells than zones to reuse, and a grid without cell sizes, stop.
  NOLT_REAL_2D all = filled(2, 2, 1.0, 1.0f);
  EXPECT_THROW(all.cells_to_polygons_real_2d(zones, "w", false, false, true, 1), ProcessStop);
  NOLT_REAL_2D flat = filled(2, 2, 0.0, 1.0f);
  ZONES other;
  EXPECT_THROW(flat.cells_to_polygons_real_2d(other, "w", false, false, false, 1), ProcessStop);
  // Without a mask, selected-only takes every cell.
  NOLT_REAL_2D unmasked = filled(2, 1, 1.0, 1.0f);
  unmasked.cells_to_polygons_real_2d(other, "w", true, false, false, 1);
  EXPECT_EQ(other.zones.count, 2);
}

TEST(CellsAlongVectors, ElevationsOfA3DLineAtTheFootOfEachCellCentre) {
  // A straight line from (0, 0.3) to (100, 0.3), z from 10 to 20, over 100 x 3 cells of 1 m.
  NOLT_REAL_2D a = filled(100, 3, 1.0, -1.0f);
  ZONES zones;
  auto* zone = new ZONE();
  zones.zones.add_zone_to_list(zone);
  auto* line = new VECTOR();
  line->add_point_to_vector(0.0, 0.3, 10.0);
  line->add_point_to_vector(100.0, 0.3, 20.0);
  zone->vectors.add_vector_to_list(line);
  a.fill_cells_along_zones_real_2d(zones);
  for (int32_t i = 1; i <= 100; ++i) {
    // The centre (i - 0.5, 0.5) is 0.2 m from the line, its foot at x = i - 0.5.
    EXPECT_TRUE(test::close(a.values(i, 1), 10.0 + 0.1 * (i - 0.5), 1e-5, 1e-6)) << i;
    EXPECT_EQ(a.values(i, 2), -1.0f) << i;  // holds no point of the line
  }
  // Vectors and zones out of use are passed over; a line off the grid changes nothing.
  NOLT_REAL_2D b = filled(100, 3, 1.0, -1.0f);
  line->used = false;
  b.fill_cells_along_zones_real_2d(zones);
  line->used = true;
  zone->in_use = false;
  b.fill_cells_along_zones_real_2d(zones);
  VECTOR outside;
  outside.add_point_to_vector(-50.0, -5.0, 1.0);
  outside.add_point_to_vector(-10.0, -5.0, 2.0);
  b.fill_cells_along_vector_real_2d(outside);
  for (int32_t i = 1; i <= 100; ++i) EXPECT_EQ(b.values(i, 1), -1.0f) << i;
  EXPECT_EQ(coordinates(*line).size(), 4u);  // the caller's vector is not densified
}

// A field of 95.2 x 40 m from (1000, 500) with a hole of 20 x 20 m, as a one-record Polygon
// shapefile of our own writer, or of ogr2ogr from GeoJSON.
constexpr double field_x0 = 1000.0, field_x1 = 1095.2, field_y0 = 500.0, field_y1 = 540.0;
constexpr double hole_x0 = 1030.0, hole_x1 = 1050.0, hole_y0 = 510.0, hole_y1 = 530.0;

VECTOR* closed_box(double x0, double y0, double x1, double y1) {
  auto* v = new VECTOR();
  v->add_point_to_vector(x0, y0);
  v->add_point_to_vector(x1, y0);
  v->add_point_to_vector(x1, y1);
  v->add_point_to_vector(x0, y1);
  v->close_vector();
  return v;
}

void write_field_shapefile(const std::string& base) {
  ZONES zones;
  auto* zone = new ZONE();
  zone->name = "meadow";
  zones.zones.add_zone_to_list(zone);
  zone->vectors.add_vector_to_list(closed_box(field_x0, field_y0, field_x1, field_y1));
  zone->vectors.add_vector_to_list(closed_box(hole_x0, hole_y0, hole_x1, hole_y1));
  export_zones_to_shapefile(zones, base);
}

bool write_field_shapefile_with_ogr2ogr(const std::string& base) {
  test::write_file(base + ".geojson", R"({"type": "FeatureCollection", "features": [
    {"type": "Feature", "properties": {"name": "meadow"},
     "geometry": {"type": "Polygon", "coordinates": [
       [[1000, 500], [1000, 540], [1095.2, 540], [1095.2, 500], [1000, 500]],
       [[1030, 510], [1050, 510], [1050, 530], [1030, 530], [1030, 510]]]}}]})");
  return run_command("ogr2ogr", {"-f", "ESRI Shapefile", base + ".shp", base + ".geojson"}) == 0;
}

// Cell centres strictly inside the field and outside its hole (no centre lies on an edge).
bool inside_field(double x, double y) {
  const bool field = x > field_x0 && x < field_x1 && y > field_y0 && y < field_y1;
  const bool hole = x > hole_x0 && x < hole_x1 && y > hole_y0 && y < hole_y1;
  return field && !hole;
}

HEADER_NOLT_ARRAY empty_header(double d) {
  HEADER_NOLT_ARRAY h;
  h.dx = d;
  h.dy = d;
  return h;
}

TEST(MaskFromShapefile, GridMadeAroundTheShapesWithTheCellsInsideTrue) {
  write_field_shapefile("ours");
  const bool have_ogr2ogr = write_field_shapefile_with_ogr2ogr("ogr");
  struct Case {
    const char* what;
    const char* base;
    std::optional<int32_t> reader_option;
    std::optional<int32_t> name_field;
  };
  const Case cases[] = {
      {"plain vectors", "ours", std::nullopt, std::nullopt},
      {"plain vectors named from a field", "ours", std::nullopt, 1},
      {"vectors with values, values not read", "ours", 0, std::nullopt},
      {"vectors with values and their values", "ours", 1, 1},
      {"ogr2ogr's file, plain vectors", "ogr", std::nullopt, std::nullopt},
      {"ogr2ogr's file, vectors with values", "ogr", 1, std::nullopt},
  };
  for (const Case& c : cases) {
    if (std::string(c.base) == "ogr" && !have_ogr2ogr) {
      ADD_FAILURE() << "ogr2ogr did not write the shapefile";
      continue;
    }
    SCOPED_TRACE(c.what);
    HEADER_NOLT_ARRAY h = empty_header(10.0);
    NOLT_LOGICAL4_2D mask;
    ASSERT_TRUE(mask.mask_from_shapefile_logical4_2d(std::string(c.base) + "  ", h, c.reader_option,
                                                     c.name_field));
    // ceiling(9.52) + 6 and 4 + 6 cells, three cells of margin below and left.
    EXPECT_EQ(h.nbx, 16);
    EXPECT_EQ(h.nby, 10);
    EXPECT_TRUE(test::close(h.origx, 970.0, 1e-9, 0.0));
    EXPECT_TRUE(test::close(h.origy, 470.0, 1e-9, 0.0));
    ASSERT_EQ(mask.nbx, 16);
    ASSERT_EQ(mask.nby, 10);

    // The array written under the base name reads back with the same cells.
    NOLT_LOGICAL4_2D back;
    back.read_array(c.base);
    ASSERT_EQ(back.nbx, 16);
    ASSERT_EQ(back.nby, 10);
    int32_t selected = 0;
    for (int32_t j = 1; j <= 10; ++j) {
      for (int32_t i = 1; i <= 16; ++i) {
        const bool expected = inside_field(970.0 + 10.0 * (i - 0.5), 470.0 + 10.0 * (j - 0.5));
        EXPECT_EQ(mask.values(i, j), expected ? logical4_true : logical4_false) << i << ", " << j;
        EXPECT_EQ(back.values(i, j), mask.values(i, j)) << i << ", " << j;
        selected += expected ? 1 : 0;
      }
    }
    EXPECT_EQ(selected, 10 * 4 - 2 * 2);
  }
}

TEST(MaskFromShapefile, AGivenGridIsUsedAsItIsAndAGridOffTheShapesLeavesAllUntouched) {
  write_field_shapefile("field");
  // A grid of 5 m cells over the field's left part: the cells there, the header unchanged.
  HEADER_NOLT_ARRAY h = empty_header(5.0);
  h.nbx = 4;
  h.nby = 12;
  h.origx = 1020.0;
  h.origy = 490.0;
  NOLT_LOGICAL4_2D mask;
  ASSERT_TRUE(mask.mask_from_shapefile_logical4_2d("field", h));
  EXPECT_EQ(h.nbx, 4);
  EXPECT_EQ(h.origx, 1020.0);
  ASSERT_EQ(mask.nbx, 4);
  ASSERT_EQ(mask.nby, 12);
  for (int32_t j = 1; j <= 12; ++j) {
    for (int32_t i = 1; i <= 4; ++i) {
      const bool expected = inside_field(1020.0 + 5.0 * (i - 0.5), 490.0 + 5.0 * (j - 0.5));
      EXPECT_EQ(mask.values(i, j), expected ? logical4_true : logical4_false) << i << ", " << j;
    }
  }

  // Grids beyond each side of the shapes: false, the array and its file as they were.
  test::write_file("field", "kept");
  struct Off {
    const char* what;
    double origx, origy;
  };
  const Off off[] = {{"right", 1100.0, 500.0},
                     {"above", 1000.0, 545.0},
                     {"left", 900.0, 500.0},
                     {"below", 1000.0, 400.0}};
  for (const Off& o : off) {
    HEADER_NOLT_ARRAY away = empty_header(10.0);
    away.nbx = 5;
    away.nby = 5;
    away.origx = o.origx;
    away.origy = o.origy;
    EXPECT_FALSE(mask.mask_from_shapefile_logical4_2d("field", away)) << o.what;
    EXPECT_EQ(away.origx, o.origx) << o.what;
    EXPECT_EQ(mask.nbx, 4) << o.what;
    EXPECT_EQ(mask.values(1, 5), logical4_true) << o.what;   // beside the hole
    EXPECT_EQ(mask.values(3, 5), logical4_false) << o.what;  // in the hole
  }
  EXPECT_EQ(test::read_file("field"), "kept");
}

TEST(MaskFromShapefile, EveryRingOfAMultiPartRecordCountsByTheEvenOddRule) {
  // One record of two fields: the first with a pond, which holds an islet; the second apart.
  ZONES zones;
  auto* zone = new ZONE();
  zone->name = "fields";
  zones.zones.add_zone_to_list(zone);
  zone->vectors.add_vector_to_list(closed_box(1000.0, 500.0, 1040.0, 540.0));
  zone->vectors.add_vector_to_list(closed_box(1010.0, 510.0, 1030.0, 530.0));
  zone->vectors.add_vector_to_list(closed_box(1015.0, 515.0, 1020.0, 520.0));
  zone->vectors.add_vector_to_list(closed_box(1060.0, 500.0, 1090.0, 520.0));
  export_zones_to_shapefile(zones, "fields");
  const auto expected = [](double x, double y) {
    const auto in = [x, y](double x0, double y0, double x1, double y1) {
      return x > x0 && x < x1 && y > y0 && y < y1;
    };
    const bool first = in(1000.0, 500.0, 1040.0, 540.0) && !in(1010.0, 510.0, 1030.0, 530.0);
    return first || in(1015.0, 515.0, 1020.0, 520.0) || in(1060.0, 500.0, 1090.0, 520.0);
  };
  const std::optional<int32_t> options[] = {std::nullopt, 0, 1};
  for (const std::optional<int32_t>& option : options) {
    SCOPED_TRACE(option ? "vectors with values" : "plain vectors");
    HEADER_NOLT_ARRAY h = empty_header(5.0);
    h.nbx = 20;
    h.nby = 10;
    h.origx = 1000.0;
    h.origy = 500.0;
    NOLT_LOGICAL4_2D mask;
    ASSERT_TRUE(mask.mask_from_shapefile_logical4_2d("fields", h, option));
    ASSERT_EQ(mask.nbx, 20);
    for (int32_t j = 1; j <= 10; ++j) {
      for (int32_t i = 1; i <= 20; ++i) {
        const bool in = expected(1000.0 + 5.0 * (i - 0.5), 500.0 + 5.0 * (j - 0.5));
        EXPECT_EQ(mask.values(i, j), in ? logical4_true : logical4_false) << i << ", " << j;
      }
    }
  }
}

TEST(MaskFromShapefile, NoShapesNoCellSizeAndMissingFiles) {
  // A shapefile without records has no extent: false, the header not completed.
  ZONES none;
  export_zones_to_shapefile(none, "none");
  HEADER_NOLT_ARRAY h = empty_header(10.0);
  NOLT_LOGICAL4_2D mask;
  EXPECT_FALSE(mask.mask_from_shapefile_logical4_2d("none", h));
  EXPECT_EQ(h.nbx, 0);
  EXPECT_EQ(mask.nbx, 0);

  write_field_shapefile("field");
  HEADER_NOLT_ARRAY flat;
  EXPECT_THROW(mask.mask_from_shapefile_logical4_2d("field", flat), ProcessStop);
  HEADER_NOLT_ARRAY fine = empty_header(1e-12);
  EXPECT_THROW(mask.mask_from_shapefile_logical4_2d("field", fine), ProcessStop);
  HEADER_NOLT_ARRAY any = empty_header(10.0);
  EXPECT_THROW(mask.mask_from_shapefile_logical4_2d("absent", any), ProcessStop);
}

}  // namespace
}  // namespace nolt
