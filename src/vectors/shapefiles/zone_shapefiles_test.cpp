// Zone sets as PolyLine and Polygon shapefiles, their attribute tables, polyline records back
// into vectors, and Polygon shapefiles into vector files.

#include <gtest/gtest.h>
#include <shapefil.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/console/console.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "vectors/shapefiles/shapefile_test_support.hpp"
#include "vectors/shapefiles/vector_shapefiles.hpp"

namespace nolt {
namespace {

using test::be32_at;
using test::read_file;
using test::stop_message;

using Points = std::initializer_list<std::pair<double, double>>;

VECTOR* new_vector(Points points, bool closed = false) {
  auto* v = new VECTOR;
  for (const auto& [x, y] : points) v->add_point_to_vector(x, y);
  if (closed) v->close_vector();
  return v;
}

ZONE* add_zone(ZONES& zones, const std::string& name) {
  auto* z = new ZONE;
  z->name = name;
  zones.zones.add_zone_to_list(z);
  return z;
}

// A vector with values holding one value set of (name, text, kind, decimals).
struct Value {
  const char* name;
  const char* text;
  char kind = 'C';
  int16_t decimals = 0;
};
void add_with_values(ZONE& z, Points points, std::initializer_list<Value> values,
                     bool one_set = true) {
  auto* w = new VECTOR_WITH_VALUES;
  w->init_vector_with_values(new_vector(points), one_set, true);
  for (const Value& v : values) {
    w->values(1).add_parameter(v.text, v.name, std::nullopt, true, v.kind, v.decimals);
  }
  z.vectors_with_values.add_vector_with_values_to_list(w);
}

std::vector<std::pair<double, double>> chain_points(const VECTOR& v) {
  std::vector<std::pair<double, double>> out;
  const SEGMENT_PTR* r = v.first_segment;
  for (int32_t k = 0; k < v.nb_vertices && r != nullptr; ++k, r = r->next) {
    out.emplace_back(r->vertex->x, r->vertex->y);
  }
  return out;
}

struct ShpRecord {
  int type = 0;
  std::vector<int> starts;
  std::vector<double> x, y;
};
ShpRecord shapelib_record(const char* base, int i) {
  ShpRecord out;
  SHPHandle h = SHPOpen(base, "rb");
  if (h == nullptr) return out;
  SHPObject* o = SHPReadObject(h, i);
  if (o != nullptr) {
    out.type = o->nSHPType;
    out.starts.assign(o->panPartStart, o->panPartStart + o->nParts);
    out.x.assign(o->padfX, o->padfX + o->nVertices);
    out.y.assign(o->padfY, o->padfY + o->nVertices);
    SHPDestroyObject(o);
  }
  SHPClose(h);
  return out;
}

TEST(ZoneShapefileExport, ThreeZonesOfOpenVectorsArePolylinesInZoneOrder) {
  ZONES zones;
  ZONE* a = add_zone(zones, "a");
  a->vectors.add_vector_to_list(new_vector({{0, 0}, {1, 0}, {1, 1}}));
  a->vectors.add_vector_to_list(new_vector({{5, 5}, {6, 5}, {6, 6}, {7, 7}}));
  add_zone(zones, "  bb")->vectors.add_vector_to_list(new_vector({{-2, 3}, {4, -1}}));
  add_zone(zones, "no vectors");
  export_zones_to_shapefile(zones, "lines");

  const std::string shx = read_file("lines.shx");
  EXPECT_EQ(be32_at(shx, 24), 62);
  // Content lengths 22 + 2 p + 8 n words: 82, then 40, then 22 for the zone without vectors.
  EXPECT_EQ(be32_at(shx, 100), 50);
  EXPECT_EQ(be32_at(shx, 104), 82);
  EXPECT_EQ(be32_at(shx, 108), 50 + 82 + 4);
  EXPECT_EQ(be32_at(shx, 112), 40);
  EXPECT_EQ(be32_at(shx, 116), 50 + 82 + 40 + 8);
  EXPECT_EQ(be32_at(shx, 120), 22);
  EXPECT_EQ(be32_at(read_file("lines.shp"), 24), 50 + 3 * 4 + 82 + 40 + 22);

  const ShpRecord first = shapelib_record("lines", 0);
  EXPECT_EQ(first.type, SHPT_ARC);
  EXPECT_EQ(first.starts, (std::vector<int>{0, 3}));
  EXPECT_EQ(first.x, (std::vector<double>{0, 1, 1, 5, 6, 6, 7}));
  SHAPEFILE f;
  f.read_shapefile("lines");
  EXPECT_EQ(f.body.header.xmin, -2);
  EXPECT_EQ(f.body.header.ymax, 7);
  const auto& third = dynamic_cast<const WSPOLYLINE&>(*f.body.shape(3));
  EXPECT_EQ(third.num_parts, 0);
  EXPECT_EQ(third.box.xmax, 0.0);
  // Without values the table is one column "data" of the cleaned zone names.
  ASSERT_EQ(f.dbf.column_count, 1);
  EXPECT_EQ(f.dbf.column_headers(1).field_name, "data");
  EXPECT_EQ(f.dbf.column_widths.values(1), 10);
  EXPECT_EQ(f.dbf.cells(2, 1).text, "bb        ");
}

TEST(ZoneShapefileExport, ClosedFirstVectorMakesPolygonsThatGisToolsRead) {
  ZONES zones;
  // Outer ring clockwise, hole counter-clockwise.
  ZONE* z = add_zone(zones, "Étang");
  z->vectors.add_vector_to_list(new_vector({{0, 0}, {0, 10}, {10, 10}, {10, 0}}, true));
  z->vectors.add_vector_to_list(new_vector({{2, 2}, {4, 2}, {4, 4}, {2, 4}}, true));
  // An open vector in a Polygon file still ends on its first point.
  add_zone(zones, "open")->vectors.add_vector_to_list(new_vector({{20, 0}, {20, 5}, {25, 5}}));
  export_zones_to_shapefile(zones, "poly");

  const ShpRecord ring = shapelib_record("poly", 0);
  EXPECT_EQ(ring.type, SHPT_POLYGON);
  EXPECT_EQ(ring.starts, (std::vector<int>{0, 5}));
  EXPECT_EQ(ring.x, (std::vector<double>{0, 0, 10, 10, 0, 2, 4, 4, 2, 2}));
  EXPECT_EQ(be32_at(read_file("poly.shx"), 104), 22 + 4 + 80);
  EXPECT_EQ(shapelib_record("poly", 1).x, (std::vector<double>{20, 20, 25, 20}));

  const std::string out = test::ogrinfo("poly.shp");
  EXPECT_NE(out.find("Geometry: Polygon"), std::string::npos) << out;
  EXPECT_NE(out.find("Feature Count: 2"), std::string::npos) << out;
  EXPECT_NE(out.find("data (String) = Étang"), std::string::npos) << out;
  EXPECT_NE(out.find("POLYGON ((0 0,0 10,10 10,10 0,0 0),(2 2,4 2,4 4,2 4,2 2))"),
            std::string::npos)
      << out;
}

// Twice the signed area of part k of a record read by shapelib: positive counter-clockwise.
double part_area(const ShpRecord& r, size_t k) {
  const size_t first = static_cast<size_t>(r.starts[k]);
  const size_t end = k + 1 < r.starts.size() ? static_cast<size_t>(r.starts[k + 1]) : r.x.size();
  double sum = 0.0;
  for (size_t i = first; i + 1 < end; ++i) sum += r.x[i] * r.y[i + 1] - r.x[i + 1] * r.y[i];
  return sum;
}

TEST(ZoneShapefileExport, RingsGoOutlinesClockwiseAndHolesCounterClockwise) {
  const Points outer_ccw{{400, 0}, {500, 0}, {500, 80}, {400, 80}};
  const Points outer_cw{{400, 0}, {400, 80}, {500, 80}, {500, 0}};
  const Points hole_cw{{420, 20}, {420, 40}, {440, 40}, {440, 20}};
  const Points hole_ccw{{420, 20}, {440, 20}, {440, 40}, {420, 40}};
  const Points island_ccw{{425, 25}, {435, 25}, {435, 35}};
  const Points apart_ccw{{600, 0}, {610, 0}, {610, 10}};
  struct Case {
    const char* what;
    std::vector<Points> rings;
    std::vector<int> want_sign;  // of each part's signed area: -1 clockwise, +1 counter-clockwise
  } cases[] = {
      {"the vector model's order", {outer_ccw, hole_cw}, {-1, 1}},
      {"already the format's order", {outer_cw, hole_ccw}, {-1, 1}},
      {"an island in a hole", {outer_ccw, hole_ccw, island_ccw}, {-1, 1, -1}},
      {"two outlines apart", {outer_ccw, apart_ccw}, {-1, -1}},
  };
  for (const auto& c : cases) {
    ZONES zones;
    ZONE* z = add_zone(zones, "pond");
    for (const Points& ring : c.rings) z->vectors.add_vector_to_list(new_vector(ring, true));
    std::vector<std::vector<std::pair<double, double>>> before;
    for (int32_t j = 1; j <= z->vectors.count; ++j)
      before.push_back(chain_points(z->vectors.vector(j)));
    export_zones_to_shapefile(zones, "rings");

    const ShpRecord r = shapelib_record("rings", 0);
    ASSERT_EQ(r.starts.size(), c.rings.size()) << c.what;
    for (size_t k = 0; k < c.rings.size(); ++k) {
      EXPECT_EQ(part_area(r, k) > 0 ? 1 : -1, c.want_sign[k]) << c.what << ", ring " << k + 1;
      // Each ring keeps its first point, and ends on it.
      const size_t first = static_cast<size_t>(r.starts[k]);
      EXPECT_EQ(r.x[first], before[k][0].first) << c.what;
      EXPECT_EQ(r.y[first], before[k][0].second) << c.what;
    }
    for (int32_t j = 1; j <= z->vectors.count; ++j) {
      EXPECT_EQ(chain_points(z->vectors.vector(j)), before[static_cast<size_t>(j - 1)]) << c.what;
    }

    // Read back, the outline comes first and runs clockwise.
    ZONES back;
    read_zones_from_shapefile(back, "rings");
    VECTOR& outline = back.zones.zone(1).vectors.vector(1);
    outline.compute_area_and_orientation();
    EXPECT_EQ(outline.rotation, 1) << c.what;

    if (program_available("shpdump")) {
      std::string out;
      ASSERT_EQ(run_command_capture("shpdump", {"-validate", "./rings.shp"}, out), 0) << c.what;
      EXPECT_NE(out.find("0 object has invalid ring orderings"), std::string::npos)
          << c.what << "\n"
          << out;
    } else {
      std::cout << "shpdump not installed: ring order not checked with shapelib's tool\n";
    }
  }

  // GDAL reads the first case as one polygon whose first ring is the outline.
  if (!program_available("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed: GDAL not asked";
  ZONES zones;
  ZONE* z = add_zone(zones, "pond");
  z->vectors.add_vector_to_list(new_vector(outer_ccw, true));
  z->vectors.add_vector_to_list(new_vector(hole_cw, true));
  export_zones_to_shapefile(zones, "pond");
  std::string summary;
  ASSERT_EQ(run_command_capture("ogrinfo", {"-ro", "-al", "-so", "./pond.shp"}, summary), 0);
  EXPECT_NE(summary.find("Geometry: Polygon"), std::string::npos) << summary;
  EXPECT_NE(summary.find("Feature Count: 1"), std::string::npos) << summary;
  EXPECT_NE(summary.find("Extent: (400.000000, 0.000000) - (500.000000, 80.000000)"),
            std::string::npos)
      << summary;
  const std::string out = test::ogrinfo("pond.shp");
  EXPECT_NE(out.find("POLYGON ((400 0,400 80,500 80,500 0,400 0),(420 20,440 20,440 40,420 40,"
                     "420 20))"),
            std::string::npos)
      << out;
}

TEST(ZoneShapefileExport, FirstVectorAloneDecidesTheClass) {
  ZONES zones;
  add_zone(zones, "empty");
  add_zone(zones, "open")->vectors.add_vector_to_list(new_vector({{0, 0}, {1, 1}}));
  add_zone(zones, "ring")->vectors.add_vector_to_list(new_vector({{0, 0}, {1, 0}, {1, 1}}, true));
  export_zones_to_shapefile(zones, "mixed");
  EXPECT_EQ(shapelib_record("mixed", 2).type, SHPT_ARC);
  EXPECT_EQ(shapelib_record("mixed", 2).x.size(), 3u);

  const std::vector<int32_t> ring_first{3, 2};
  export_zones_to_shapefile(zones, "ring_first", false, ring_first);
  EXPECT_EQ(shapelib_record("ring_first", 0).type, SHPT_POLYGON);
  EXPECT_EQ(shapelib_record("ring_first", 1).x, (std::vector<double>{0, 1, 0}));

  ZONES none;
  add_zone(none, "nothing");
  export_zones_to_shapefile(none, "none");
  SHAPEFILE f;
  f.read_shapefile("none");
  EXPECT_EQ(f.body.header.shape_type, 3);
  EXPECT_EQ(f.body.record_count, 1);
}

TEST(ZoneShapefileExport, LatLongExportWritesEveryPointAsLongitudeAndLatitude) {
  ZONES zones;
  // Local coordinates around Brussels once the set's translation is added.
  zones.translx = 100000.0;
  zones.transly = 150000.0;
  add_zone(zones, "west")->vectors.add_vector_to_list(
      new_vector({{49000, 20000}, {50000, 20000}, {50000, 21000}}));
  add_zone(zones, "east")->vectors.add_vector_to_list(new_vector({{60000, 25000}, {62000, 18000}}));
  zones.export_zones_latlong_to_shapefile("geographic");

  const std::vector<std::pair<double, double>> lambert = {
      {149000, 170000}, {150000, 170000}, {150000, 171000}, {160000, 175000}, {162000, 168000}};
  std::vector<double> lon, lat;
  for (int i : {0, 1}) {
    const ShpRecord r = shapelib_record("geographic", i);
    EXPECT_EQ(r.type, SHPT_ARC);
    lon.insert(lon.end(), r.x.begin(), r.x.end());
    lat.insert(lat.end(), r.y.begin(), r.y.end());
  }
  ASSERT_EQ(lon.size(), lambert.size());
  for (size_t k = 0; k < lon.size(); ++k) {
    // Degrees east and north, near Brussels; projected back they give the Lambert points
    // (within the centimetre to which the two projections invert each other).
    EXPECT_TRUE(lon[k] > 4.0 && lon[k] < 4.7 && lat[k] > 50.7 && lat[k] < 51.0)
        << lon[k] << " " << lat[k];
    double x = 0.0, y = 0.0;
    latlong_to_lambert72(lon[k], lat[k], x, y);
    EXPECT_TRUE(test::close(x, lambert[k].first, 0.01, 0.0)) << k;
    EXPECT_TRUE(test::close(y, lambert[k].second, 0.01, 0.0)) << k;
  }
  // The boxes are those of the points written.
  SHAPEFILE f;
  f.read_shapefile("geographic");
  EXPECT_EQ(f.body.header.xmin, *std::min_element(lon.begin(), lon.end()));
  EXPECT_EQ(f.body.header.xmax, *std::max_element(lon.begin(), lon.end()));
  EXPECT_EQ(f.body.header.ymin, *std::min_element(lat.begin(), lat.end()));
  EXPECT_EQ(f.body.header.ymax, *std::max_element(lat.begin(), lat.end()));
  const auto& first = dynamic_cast<const WSPOLYLINE&>(*f.body.shape(1));
  EXPECT_EQ(first.box.xmax, std::max({lon[0], lon[1], lon[2]}));
  EXPECT_EQ(first.box.ymin, std::min({lat[0], lat[1], lat[2]}));
  // The zones themselves are not moved.
  EXPECT_EQ(zones.zones.zone(1).vectors.vector(1).first_segment->vertex->x, 49000.0);
}

TEST(ZoneShapefileExport, ValuesModeTakesGeometryAndColumnsFromVectorsWithValues) {
  ZONES zones;
  for (int k = 1; k <= 3; ++k) {
    ZONE* z = add_zone(zones, "z" + std::to_string(k));
    z->vectors.add_vector_to_list(new_vector({{100, 100}, {200, 200}}));
    add_with_values(*z, {{double(k), 0}, {double(k), 1}},
                    {{"depth", "1.5", 'N', 1}, {"name", k == 2 ? "Liège" : "abc"}});
  }
  export_zones_to_shapefile(zones, "values", true);
  EXPECT_EQ(shapelib_record("values", 1).x, (std::vector<double>{2, 2}));
  SHAPEFILE f;
  f.read_shapefile("values");
  EXPECT_EQ(f.body.header.xmax, 3);
  ASSERT_EQ(f.dbf.column_count, 2);
  EXPECT_EQ(f.dbf.column_headers(1).field_name, "depth");
  EXPECT_EQ(f.dbf.column_headers(1).field_type, 'N');
  EXPECT_EQ(f.dbf.column_headers(1).decimal_count, 1);
  EXPECT_EQ(f.dbf.column_widths.values(1), 3);
  EXPECT_EQ(f.dbf.column_widths.values(2), 6);  // bytes of "Liège"
  EXPECT_EQ(f.dbf.count, 3);
  EXPECT_EQ(f.dbf.cells(3, 2).text, "abc   ");
  const std::string out = test::ogrinfo("values.shp");
  EXPECT_NE(out.find("depth (Real) = 1.5"), std::string::npos) << out;
  EXPECT_NE(out.find("name (String) = Liège"), std::string::npos) << out;
}

// Reals of kind "D" (the pipes' diameters and roughnesses of the network exports) read back as
// reals, not as dates.
TEST(ZoneShapefileExport, RealValuesReadBackAsReals) {
  ZONES zones;
  for (int k = 1; k <= 2; ++k) {
    ZONE* z = add_zone(zones, "p" + std::to_string(k));
    z->vectors.add_vector_to_list(new_vector({{0, 0}, {10, 10}}));
    add_with_values(*z, {{double(k), 0}, {double(k), 1}},
                    {{"Diameter", k == 1 ? "0.3" : "2", 'D', 0}, {"Rugosity", "1e-05", 'D', 0}});
  }
  export_zones_to_shapefile(zones, "reals", true);
  const std::string out = test::ogrinfo("reals.shp");
  EXPECT_NE(out.find("Diameter (Real) = 0.3"), std::string::npos) << out;
  EXPECT_NE(out.find("Diameter (Real) = 2"), std::string::npos) << out;
  EXPECT_NE(out.find("Rugosity (Real) = 0.00001"), std::string::npos) << out;
  EXPECT_EQ(out.find("(Date)"), std::string::npos) << out;
}

TEST(ZoneShapefileExport, BadPositionStopsAndNothingIsWritten) {
  ZONES zones;
  add_zone(zones, "a")->vectors.add_vector_to_list(new_vector({{0, 0}, {1, 1}}));
  const std::vector<int32_t> bad{1, 2};
  EXPECT_NE(stop_message([&] {
              export_zones_to_shapefile(zones, "bad", false, bad);
            }).find("zone 2 is not in the set of 1 zones"),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists("bad.shp"));
}

std::string table_of_cells(const SHAPEFILE& f) {
  std::string out;
  for (int32_t j = 1; j <= f.dbf.column_count; ++j) {
    out += f.dbf.column_headers(j).field_name + "/" + f.dbf.column_headers(j).field_type + "/" +
           std::to_string(f.dbf.column_widths.values(j)) + " ";
  }
  for (int32_t r = 1; r <= f.dbf.count; ++r) {
    out += "|";
    for (int32_t j = 1; j <= f.dbf.column_count; ++j) out += f.dbf.cells(r, j).text + ";";
  }
  return out;
}

// The columns (name/kind/width) and rows of a table as written to its file and read back.
std::string table_of(const SHAPEFILE& f) {
  f.dbf.write_dbf_file("table");
  SHAPEFILE back;
  back.dbf.read_dbf_file("table");
  return table_of_cells(back);
}

TEST(ExportTables, RowsAndColumnsOfValueTables) {
  struct Case {
    const char* what;
    std::function<void(ZONES&)> build;
    const char* table;
    const char* console;
  };
  const std::string long_a(55, 'a');
  const std::vector<Case> cases{
      {"last vector with values of a zone fills the row, a zone without any gets blanks",
       [](ZONES& z) {
         ZONE* a = add_zone(z, "a");
         add_with_values(*a, {{0, 0}}, {{"h", "1"}, {"q", "22"}});
         add_with_values(*a, {{0, 0}}, {{"h", "333"}, {"q", "4"}});
         add_zone(z, "b");
       },
       "h/C/3 q/C/2 |333;4 ;|   ;  ;", ""},
      {"a value matching no column is reported and skipped",
       [](ZONES& z) {
         add_with_values(*add_zone(z, "a"), {{0, 0}}, {{"h", "1"}, {"q", "2"}});
         add_with_values(*add_zone(z, "b"), {{0, 0}}, {{"h", "3"}, {"other", "4"}});
       },
       "h/C/1 q/C/1 |1;2;|3; ;", " ERROR create_dbf_for_export_to_shapefile: boucle infinie\n"},
      {"a blank name makes positional text columns",
       [](ZONES& z) {
         add_with_values(*add_zone(z, "a"), {{0, 0}}, {{"h", "1.25", 'N', 2}, {"", "x"}});
         add_with_values(*add_zone(z, "b"), {{0, 0}}, {{"zz", "7"}, {"yy", "yes"}});
       },
       "/C/4 /C/3 |1.25;x  ;|7   ;yes;", ""},
      {"a number read right-aligned keeps its width, blanks before it included",
       [](ZONES& z) {
         add_with_values(*add_zone(z, "a"), {{0, 0}}, {{"GFK", "     1000", 'N', 0}});
         add_with_values(*add_zone(z, "b"), {{0, 0}}, {{"GFK", "12", 'N', 0}});
       },
       "GFK/N/9 |     1000;|12       ;", ""},
      {"a real value (kind D) makes a numeric column with a decimal, never a date column",
       [](ZONES& z) {
         add_with_values(*add_zone(z, "a"), {{0, 0}}, {{"Diameter", "0.3", 'D', 0}});
         add_with_values(*add_zone(z, "b"), {{0, 0}}, {{"Diameter", "2", 'D', 0}});
       },
       "Diameter/N/3 |0.3;|2  ;", ""},
      {"names equal in their first 50 characters",
       [long_a](ZONES& z) {
         add_with_values(*add_zone(z, "a"), {{0, 0}},
                         {{(long_a + "1").c_str(), "1"}, {(long_a + "2").c_str(), "2"}});
       },
       nullptr,
       " ERROR create_dbf_for_export_to_shapefile: plusieurs fois le meme nom de values\n"},
      {"other value counts and value groups are reported",
       [](ZONES& z) {
         add_with_values(*add_zone(z, "a"), {{0, 0}}, {{"h", "1"}, {"q", "2"}});
         add_with_values(*add_zone(z, "b"), {{0, 0}}, {{"h", "3"}});
         add_with_values(*add_zone(z, "c"), {{0, 0}, {1, 1}}, {{"h", "5"}}, false);
       },
       "h/C/1 q/C/1 |1;2;|3; ;|5; ;",
       " ERROR create_dbf_for_export_to_shapefile: l export en shapefile ne permet pas de "
       "traiter un nombre different d attributs pour les vecteurs\n"
       " ERROR create_dbf_for_export_to_shapefile: plusieurs valeurs pour un meme vecteurs ==> "
       "non traité\n"},
  };
  for (const Case& c : cases) {
    ZONES zones;
    c.build(zones);
    std::vector<int32_t> all;
    for (int32_t i = 1; i <= zones.zones.count; ++i) all.push_back(i);
    SHAPEFILE f;
    ConsoleCapture console;
    create_dbf_for_export_to_shapefile(zones, f, true, all);
    if (c.table) {
      EXPECT_EQ(table_of(f), c.table) << c.what;
    }
    EXPECT_EQ(console.text(), c.console) << c.what;
  }
}

TEST(ExportTables, VertexTablesHaveTextColumnsOfFifty) {
  std::vector<std::unique_ptr<VERTEX>> vertices;
  DYNAMIC_LIST_OF_VERTEX_WITH_VALUES list;
  std::vector<std::unique_ptr<VERTEX_WITH_VALUES>> items;
  auto add = [&](std::initializer_list<Value> values) {
    vertices.push_back(std::make_unique<VERTEX>());
    items.push_back(std::make_unique<VERTEX_WITH_VALUES>());
    items.back()->init_vertex_with_values(vertices.back().get(), true);
    for (const Value& v : values)
      items.back()->values(1).add_parameter(v.text, v.name, std::nullopt, true, v.kind);
    list.add_vertex_with_values_to_list(items.back().get());
  };
  const std::string sixty(60, 'x');
  add({{"code", "N1", 'N'}, {"label", sixty.c_str()}});
  add({{"label", "b"}, {"code", "N2"}});
  SHAPEFILE f;
  create_dbf_for_export_to_shapefile_vertices(list, f);
  const std::string blanks48(48, ' ');
  EXPECT_EQ(table_of(f), "code/C/50 label/C/50 |N1" + blanks48 + ";" + std::string(50, 'x') +
                             ";|N2" + blanks48 + ";b" + std::string(49, ' ') + ";");

  VERTEX_WITH_VALUES none;
  VERTEX p;
  none.init_vertex_with_values(&p, true);
  DYNAMIC_LIST_OF_VERTEX_WITH_VALUES first_bare;
  first_bare.add_vertex_with_values_to_list(&none);
  first_bare.add_vertex_with_values_to_list(items[0].get());
  SHAPEFILE g;
  ConsoleCapture console;
  create_dbf_for_export_to_shapefile_vertices(first_bare, g);
  EXPECT_EQ(g.dbf.column_count, 0);
  EXPECT_EQ(g.dbf.count, 2);
}

// A polyline-family record of the given class with its parts and points.
template <class T>
T record(std::vector<int32_t> parts, std::vector<SHAPE_POINT> points) {
  T r;
  test::set_parts_and_points(r, parts, points);
  return r;
}

TEST(PolylineRecordConversion, OneVectorPerPartClosingExactRings) {
  const auto r = record<WSPOLYLINE>(
      {0, 4, 7}, {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {5, 5}, {6, 6}, {5, 5.000000001}, {9, 9}});
  DYNAMIC_LIST_OF_VECTOR list;
  const std::vector<double> z{1, 2, 3, 4, 5, 6, 7, 8};
  add_polyline_record_to_vector_list(list, r, z);
  ASSERT_EQ(list.count, 3);
  const VECTOR& ring = list.vector(1);
  EXPECT_EQ(ring.name, "part_1");
  EXPECT_TRUE(ring.closed);
  EXPECT_EQ(ring.nb_vertices, 3);
  EXPECT_EQ(ring.first_segment->next->next->vertex->z, 3);
  EXPECT_EQ(ring.first_segment->vertex->nb_coords, 3);
  EXPECT_FALSE(list.vector(2).closed);  // equal within a tolerance only
  EXPECT_EQ(list.vector(2).nb_vertices, 3);
  EXPECT_EQ(list.vector(3).name, "part_3");
  EXPECT_EQ(list.vector(3).nb_vertices, 1);

  DYNAMIC_LIST_OF_VECTOR_WITH_VALUES with_values;
  add_polyline_record_to_vector_with_values_list(
      with_values, record<WSPOLYGON>({0}, {{0, 0}, {2, 0}, {0, 0}}), {}, true);
  ASSERT_EQ(with_values.count, 1);
  const VECTOR& one = *with_values.vector_with_values(1).vector;
  EXPECT_EQ(one.name, "part_1");
  EXPECT_TRUE(one.closed);
  EXPECT_EQ(one.first_segment->vertex->nb_coords, 2);
  EXPECT_EQ(with_values.vector_with_values(1).values.size(), 1);
}

TEST(PolylineRecordConversion, OneVectorForAThreeRingPolygonJumpsBetweenRings) {
  const auto r = record<WSPOLYGON>({0, 5, 9}, {{0, 0},
                                               {0, 10},
                                               {10, 10},
                                               {10, 0},
                                               {0, 0},
                                               {2, 2},
                                               {3, 2},
                                               {3, 3},
                                               {2, 2},
                                               {6, 6},
                                               {7, 6},
                                               {7, 7},
                                               {6, 6}});
  DYNAMIC_LIST_OF_VECTOR list;
  add_polyline_record_to_vector_list(list, r, {}, true);
  ASSERT_EQ(list.count, 1);
  const VECTOR& v = list.vector(1);
  EXPECT_TRUE(v.closed);
  using P = std::pair<double, double>;
  EXPECT_EQ(chain_points(v), (std::vector<P>{{0, 0},
                                             {0, 10},
                                             {10, 10},
                                             {10, 0},  // ring 1
                                             {2, 2},
                                             {3, 2},
                                             {3, 3},
                                             {2, 2},
                                             {10, 0},
                                             {6, 6},
                                             {7, 6},
                                             {7, 7},
                                             {6, 6},
                                             {10, 0}}));
  std::vector<bool> active;
  const SEGMENT_PTR* s = v.first_segment;
  for (int32_t k = 0; k < v.nb_vertices; ++k, s = s->next) active.push_back(s->edge_valid);
  EXPECT_EQ(active, (std::vector<bool>{true, true, true, false, true, true, true, false, false,
                                       true, true, true, false, true}));
  // The rings' first points are shared by their two records.
  const SEGMENT_PTR* a = v.first_segment->next->next->next->next;
  EXPECT_EQ(a->vertex, a->next->next->next->vertex);

  // Rings that another tool left open give the same vector: no point of theirs is dropped.
  const auto open = record<WSPOLYGON>(
      {0, 4, 7}, {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {2, 2}, {3, 2}, {3, 3}, {6, 6}, {7, 6}, {7, 7}});
  DYNAMIC_LIST_OF_VECTOR open_list;
  add_polyline_record_to_vector_list(open_list, open, {}, true);
  ASSERT_EQ(open_list.count, 1);
  EXPECT_EQ(chain_points(open_list.vector(1)), chain_points(v));

  const auto line = record<WSPOLYLINE>({0, 2}, {{0, 0}, {1, 0}, {5, 5}, {6, 5}});
  DYNAMIC_LIST_OF_VECTOR lines;
  add_polyline_record_to_vector_list(lines, line, {}, true);
  const VECTOR& l = lines.vector(1);
  EXPECT_FALSE(l.closed);
  EXPECT_EQ(l.nb_vertices, 4);
  EXPECT_FALSE(l.first_segment->next->edge_valid);
  EXPECT_TRUE(l.first_segment->edge_valid);
}

TEST(PolygonConversion, RingsBecomeOpenPartsOfOneZonePerRecord) {
  ZONES zones;
  ZONE* one = add_zone(zones, "one");
  one->vectors.add_vector_to_list(new_vector({{0, 0}, {0, 1}, {1, 1}}, true));
  ZONE* two = add_zone(zones, "two");
  two->vectors.add_vector_to_list(new_vector({{0, 0}, {0, 4}, {4, 4}, {4, 0}}, true));
  two->vectors.add_vector_to_list(new_vector({{1, 1}, {2, 1}, {2, 2}, {1, 2}}, true));
  export_zones_to_shapefile(zones, "rings");

  ZONES converted;
  add_zone(converted, "dropped");
  convert_polygon_shapefile_to_vector_file(converted, "rings ", "rings.vec");
  ZONES back;
  back.read_zones_file("rings.vec");
  ASSERT_EQ(back.zones.count, 2);
  EXPECT_EQ(back.zones.zone(1).name, "shape_1");
  const ZONE& z = back.zones.zone(2);
  EXPECT_EQ(z.name, "shape_2");
  ASSERT_EQ(z.vectors.count, 2);
  EXPECT_EQ(z.vectors.vector(2).name, "part_2");
  ASSERT_EQ(converted.zones.count, 2);
  const VECTOR& hole = converted.zones.zone(2).vectors.vector(2);
  EXPECT_FALSE(hole.closed);
  EXPECT_EQ(hole.nb_vertices, 5);
  EXPECT_EQ(chain_points(hole).back(), chain_points(hole).front());

  ZONES lines;
  add_zone(lines, "l")->vectors.add_vector_to_list(new_vector({{0, 0}, {1, 1}}));
  export_zones_to_shapefile(lines, "lines");
  ZONES none;
  convert_polygon_shapefile_to_vector_file(none, "lines", "none.vec");
  EXPECT_EQ(none.zones.count, 0);
  ZONES empty;
  empty.read_zones_file("none.vec");
  EXPECT_EQ(empty.zones.count, 0);
}

// Only plain Polygon records convert; a record without parts still gives its zone.
TEST(PolygonConversion, EmptyRecordsGiveZonesAndOtherPolygonTypesNone) {
  struct Case {
    const char* base;
    int type;
    int32_t zones;
  };
  for (const Case& c : {Case{"plain", SHPT_POLYGON, 2}, Case{"with_z", SHPT_POLYGONZ, 0},
                        Case{"with_m", SHPT_POLYGONM, 0}}) {
    const double x[4] = {0, 0, 1, 0}, y[4] = {0, 1, 1, 0}, zm[4] = {5, 5, 5, 5};
    SHPHandle h = SHPCreate(c.base, c.type);
    DBFHandle d = DBFCreate(c.base);
    DBFAddField(d, "n", FTInteger, 4, 0);
    for (int k = 0; k < 2; ++k) {
      const int start = 0;
      SHPObject* o = SHPCreateObject(c.type, -1, k == 0 ? 0 : 1, &start, nullptr, k == 0 ? 0 : 4, x,
                                     y, c.type == SHPT_POLYGONZ ? zm : nullptr,
                                     c.type == SHPT_POLYGONM ? zm : nullptr);
      SHPWriteObject(h, -1, o);
      DBFWriteIntegerAttribute(d, k, 0, k);
      SHPDestroyObject(o);
    }
    SHPClose(h);
    DBFClose(d);
    {
      // shapelib writes an empty record with one part: its part count (at byte 36 of the
      // first record's content) becomes 0.
      std::fstream shp(std::string(c.base) + ".shp",
                       std::ios::in | std::ios::out | std::ios::binary);
      shp.seekp(100 + 8 + 36);
      const char zero[4] = {0, 0, 0, 0};
      shp.write(zero, 4);
    }

    ZONES converted;
    convert_polygon_shapefile_to_vector_file(converted, c.base, std::string(c.base) + ".vec");
    ZONES back;
    back.read_zones_file(std::string(c.base) + ".vec");
    ASSERT_EQ(back.zones.count, c.zones) << c.base;
    if (c.zones == 0) continue;
    EXPECT_EQ(back.zones.zone(1).name, "shape_1");
    EXPECT_EQ(converted.zones.zone(1).vectors.count, 0);
    EXPECT_EQ(back.zones.zone(1).vectors.count, 0);
    ASSERT_EQ(back.zones.zone(2).vectors.count, 1);
    const VECTOR& ring = converted.zones.zone(2).vectors.vector(1);
    EXPECT_EQ(ring.name, "part_1");
    EXPECT_FALSE(ring.closed);
    EXPECT_EQ(chain_points(ring),
              (std::vector<std::pair<double, double>>{{0, 0}, {0, 1}, {1, 1}, {0, 0}}));
  }
}

}  // namespace
}  // namespace nolt
