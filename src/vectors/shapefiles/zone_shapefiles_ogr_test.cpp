// Zone shapefiles against OGR over seeded shapes: convex, concave and star outlines, holes,
// two outlines apart, both senses, slivers, far from the origin; and open vectors along cell
// edges. OGR's area, perimeter, length and validity of each record match those of our
// vectors, and the file read back gives the vectors' points, lengths and areas again.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/process/run_command.hpp"
#include "vectors/model/vector_test_support.hpp"
#include "vectors/shapefiles/shapefile_test_support.hpp"
#include "vectors/shapefiles/vector_shapefiles.hpp"

namespace nolt {
namespace {

using test::Ring;

Ring shifted(Ring r, double x, double y) {
  for (auto& [a, b] : r) a += x, b += y;
  return r;
}

Ring reversed(Ring r) {
  std::reverse(r.begin(), r.end());
  return r;
}

VECTOR* vector_of(const Ring& points, bool closed) {
  auto* v = new VECTOR;
  for (const auto& [x, y] : points) v->add_point_to_vector(x, y);
  if (closed) v->close_vector();
  return v;
}

// One number per feature of the SQLite-dialect query `what` on the layer.
std::vector<double> ogr_column(const std::string& base, const std::string& what) {
  std::string out;
  EXPECT_EQ(
      run_command_capture("ogrinfo",
                          {"-ro", "-q", "-dialect", "SQLite", "-sql",
                           "SELECT " + what + " AS v FROM \"" + base + "\"", "./" + base + ".shp"},
                          out),
      0)
      << out;
  std::vector<double> values;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    const size_t p = line.find(" = ");
    if (line.find("  v (") == 0 && p != std::string::npos)
      values.push_back(std::stod(line.substr(p + 3)));
  }
  return values;
}

struct ZoneCase {
  const char* name;
  std::vector<Ring> rings;  // of one zone: the outline first (or outlines apart), then holes
  int32_t outlines;         // how many of the rings are outlines apart; the rest are holes
  bool closed;
};

TEST(ZoneShapefilesAgainstOgr, AreasPerimetersLengthsAndPointsOfSeededShapes) {
  if (!program_available("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed: GDAL not asked";
  const double X = 254321.125, Y = 6123456.75;  // a projected origin far from 0
  const Ring square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const Ring concave{{0, 0}, {30, 0}, {30, 20}, {20, 20}, {20, 5}, {10, 5}, {10, 20}, {0, 20}};
  const std::vector<ZoneCase> polygons = {
      {"square, counter-clockwise", {square}, 1, true},
      {"square, clockwise", {reversed(square)}, 1, true},
      {"concave U far from the origin", {shifted(concave, X, Y)}, 1, true},
      {"star with two holes",
       {test::star_ring(11, 80, 0, 0, 20, 60, false), shifted(square, -5, -5),
        test::star_ring(12, 12, 12, 0, 2, 4, true)},
       1,
       true},
      {"star clockwise with a hole, far away",
       {shifted(test::star_ring(13, 200, 0, 0, 100, 400, true), X, Y),
        shifted(test::star_ring(14, 30, 0, 0, 20, 60, false), X, Y)},
       1,
       true},
      {"two outlines apart", {square, shifted(reversed(concave), 50, 0)}, 2, true},
      {"sliver", {{{0, 0}, {1000, 0.001}, {1000, 0.002}}}, 1, true},
  };
  const std::vector<ZoneCase> lines = {
      {"along cell edges", {{{0, 0}, {0, 5}, {5, 5}, {5, 10}, {10, 10}}}, 0, false},
      {"seeded walk far away",
       {shifted(test::star_ring(15, 50, 0, 0, 1, 500, false), X, Y)},
       0,
       false},
      {"two parts", {{{0, 0}, {3, 4}}, {{10, 10}, {10, 20}, {13, 24}}}, 0, false},
  };
  for (const bool closed : {true, false}) {
    const auto& cases = closed ? polygons : lines;
    const std::string base = closed ? "polygons" : "lines";
    ZONES zones;
    std::vector<double> areas, lengths;
    std::vector<std::vector<Ring>> points;
    for (const ZoneCase& c : cases) {
      auto* z = new ZONE;
      z->name = c.name;
      zones.zones.add_zone_to_list(z);
      double area = 0.0, length = 0.0;
      for (size_t k = 0; k < c.rings.size(); ++k) {
        VECTOR* v = vector_of(c.rings[k], c.closed);
        z->vectors.add_vector_to_list(v);
        v->compute_area_and_orientation();
        area += (static_cast<int32_t>(k) < c.outlines ? 1.0 : -1.0) * v->area;
        length += v->measure_vector_length();
      }
      areas.push_back(area);
      lengths.push_back(length);
      points.push_back(c.rings);
    }
    export_zones_to_shapefile(zones, base);
    const auto ogr_areas = ogr_column(base, "ST_Area(geometry)");
    const auto ogr_lengths =
        ogr_column(base, closed ? "ST_Perimeter(geometry)" : "ST_Length(geometry)");
    const auto valid = ogr_column(base, "ST_IsValid(geometry)");
    ASSERT_EQ(ogr_areas.size(), cases.size());
    ASSERT_EQ(ogr_lengths.size(), cases.size());
    ASSERT_EQ(valid.size(), cases.size());
    ZONES back;
    read_zones_from_shapefile(back, base);
    ASSERT_EQ(back.zones.count, static_cast<int32_t>(cases.size()));
    for (size_t n = 0; n < cases.size(); ++n) {
      SCOPED_TRACE(cases[n].name);
      // Sums of some hundred terms of coordinates near 6e6: rounding of 1e-9 of them.
      EXPECT_TRUE(test::close(ogr_areas[n], closed ? areas[n] : 0.0, 1e-6, 1e-9));
      EXPECT_TRUE(test::close(ogr_lengths[n], lengths[n], 1e-6, 1e-12));
      EXPECT_EQ(valid[n], 1.0);
      // Read back: the same rings, each possibly turned round to the format's sense.
      ZONE& z = back.zones.zone(static_cast<int32_t>(n) + 1);
      ASSERT_EQ(z.vectors.count, static_cast<int32_t>(points[n].size()));
      for (int32_t k = 1; k <= z.vectors.count; ++k) {
        VECTOR& v = z.vectors.vector(k);
        Ring got;
        const SEGMENT_PTR* r = v.first_segment;
        for (int32_t m = 0; m < v.nb_vertices && r != nullptr; ++m, r = r->next) {
          got.emplace_back(r->vertex->x, r->vertex->y);
        }
        Ring want = points[n][static_cast<size_t>(k - 1)];
        if (closed && got.size() == want.size() + 1 && got.back() == got.front()) got.pop_back();
        if (got != want) {
          // A ring turned round keeps its first point.
          std::reverse(want.begin() + 1, want.end());
        }
        EXPECT_EQ(got, want) << "vector " << k;
      }
    }
  }
}

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

// Zones without vectors, or whose vector holds no point, among polygons and polylines: OGR
// reads one feature per zone, in zone order, the empty ones without geometry, and the others
// with their points (a vector without points gave a ring of one point at the origin).
TEST(ZoneShapefilesAgainstOgr, EmptyZonesAmongOthersKeepTheirPlaces) {
  if (!program_available("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed: GDAL not asked";
  for (const bool closed : {true, false}) {
    SCOPED_TRACE(closed ? "polygons" : "polylines");
    ZONES zones;
    const auto add = [&](std::vector<VECTOR*> vectors) {
      auto* z = new ZONE;
      for (VECTOR* v : vectors) z->vectors.add_vector_to_list(v);
      zones.zones.add_zone_to_list(z);
    };
    add({vector_of({{0, 0}, {0, 10}, {10, 10}, {10, 0}}, closed)});
    add({});
    add({new VECTOR});
    add({vector_of({{20, 0}, {20, 5}, {25, 5}}, closed),
         vector_of({{30, 0}, {30, 5}, {35, 5}}, closed)});
    const std::string base = closed ? "empty_polygons" : "empty_lines";
    export_zones_to_shapefile(zones, base);
    const std::string out = test::ogrinfo(base + ".shp");
    EXPECT_NE(out.find("Feature Count: 4"), std::string::npos) << out;
    EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
    EXPECT_EQ(out.find("Warning"), std::string::npos) << out;
    // Points of each feature's geometry, in feature order; -1 for none.
    std::string listed;
    ASSERT_EQ(run_command_capture(
                  "ogrinfo",
                  {"-ro", "-q", "-dialect", "SQLite", "-sql",
                   "SELECT ST_NPoints(GEOMETRY) AS v FROM \"" + base + "\"", "./" + base + ".shp"},
                  listed),
              0)
        << listed;
    std::vector<std::string> points;
    std::istringstream lines(listed);
    for (std::string line; std::getline(lines, line);) {
      const size_t p = line.find(" = ");
      if (line.find("  v (") == 0 && p != std::string::npos) points.push_back(line.substr(p + 3));
    }
    EXPECT_EQ(points, (std::vector<std::string>{closed ? "5" : "4", "(null)", "(null)",
                                                closed ? "8" : "6"}))
        << out;
    // Read back: the empty zones keep their places, without vectors.
    ZONES back;
    read_zones_from_shapefile(back, base);
    ASSERT_EQ(back.zones.count, 4);
    EXPECT_EQ(back.zones.zone(1).vectors.count, 1);
    EXPECT_EQ(back.zones.zone(2).vectors.count, 0);
    EXPECT_EQ(back.zones.zone(3).vectors.count, 0);
    EXPECT_EQ(back.zones.zone(4).vectors.count, 2);
  }
}

}  // namespace
}  // namespace nolt
