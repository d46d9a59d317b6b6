#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/process/run_command.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/basin/landuse/landuse_mapping.hpp"
#include "hydrology/basin/subbasin/subbasin_test_support.hpp"
#include "vectors/shapefiles/shapefile.hpp"
#include "vectors/shapefiles/vector_shapefiles.hpp"

namespace nolt {
namespace {

using test::node_at;
using test::ScratchFolder;

// A basin of 3 x 3 active cells of 10 m (grid 5 x 5 with its ring) whose nodes get land use.
struct LandUse : ::testing::Test {
  ScratchFolder folder;
  DRAINAGE_BASIN basin;
  SUB_BASIN sub;
  ConsoleCapture console;
  static constexpr double d = 10.0;
  void SetUp() override {
    basin.set_simulation_paths(folder.dir(), "lu");
    test::make_basin(basin, 5, 5, d,
                     [](int32_t i, int32_t j) { return test::inner_cells(i, j, 5, 5); });
    basin.data_directory = folder.dir();
    sub.basin = &basin;
    sub.dx = d;
    sub.dy = d;
    sub.file_prefix = folder.file("sb");
  }
  void mapping(const std::string& text) {
    std::ofstream(folder.file("Landuse_index_transform.txt")) << text;
  }
  // The raster of land-use codes, `fine` cells per basin cell side, over the basin's extent.
  void raster(int32_t fine, const std::function<float(int32_t, int32_t)>& code) {
    NOLT_REAL_2D r;
    r.init_from_header_real_2d(test::grid_header(5 * fine, 5 * fine, d / fine, d / fine, 0.0, 0.0));
    for (int32_t j = 1; j <= r.nby; ++j) {
      for (int32_t i = 1; i <= r.nbx; ++i) r.values(i, j) = code(i, j);
    }
    r.write_array_within_size(folder.file("Occup_sol.flt"));
  }
  const Array1<double>& areas(int32_t i, int32_t j) {
    return node_at(basin, i, j)->extras().landuse_areas;
  }
};

TEST_F(LandUse, RasterCodesThroughTheMappingFillEveryCell) {
  set_library_variant(LibraryVariant::nolt_hydrology);
  // Codes 100 + (i + j) mod 4 on a raster twice as fine; 103 shares class 1 with 100.
  mapping("4 3\n100 1\n101 2\n102 3\n103 1\n");
  raster(2, [](int32_t i, int32_t j) { return static_cast<float>(100 + (i + j) % 4); });
  sub.treat_landuse();
  EXPECT_TRUE(sub.landuse_mapping_read);
  const double quarter = d * d / 4.0;
  for (int32_t p = 1; p <= basin.basin_node_count(); ++p) {
    const NODE_2D_FD_BASIN& n = basin.node(p);
    const Array1<double>& a = areas(n.i, n.j);
    ASSERT_EQ(a.size(), 3);
    double expected[3] = {0, 0, 0};
    for (int32_t fj = 2 * n.j - 1; fj <= 2 * n.j; ++fj) {
      for (int32_t fi = 2 * n.i - 1; fi <= 2 * n.i; ++fi) {
        const int32_t code = (fi + fj) % 4;
        expected[code == 3 ? 0 : code] += quarter;
      }
    }
    for (int32_t k = 1; k <= 3; ++k) EXPECT_NEAR(a(k), expected[k - 1], 1e-9) << n.i << ", " << n.j;
    EXPECT_NEAR(a(1) + a(2) + a(3), d * d, 1e-9);
  }
  const std::string text = console.text();
  EXPECT_NE(text.find("   type: "), std::string::npos);
  EXPECT_EQ(std::count(text.begin(), text.end(), ':'), 4);  // one "   type: " per entry
  for (int32_t k = 1; k <= 3; ++k) {
    EXPECT_TRUE(std::filesystem::exists(folder.file("sb.landuse" + std::to_string(k))));
  }
  EXPECT_TRUE(std::filesystem::exists(folder.file("sb.landuse_cropped")));
  EXPECT_FALSE(std::filesystem::exists(folder.file("sb.landuse_cropped.tif")));

  // A second run reads the cropped raster and finds the same areas; with the per-class
  // arrays already computed they are read back as they are.
  const double before = areas(3, 3)(2);
  sub.treat_landuse();
  EXPECT_NE(console.text().find("   reading cropped values"), std::string::npos);
  EXPECT_EQ(areas(3, 3)(2), before);
  basin.landuse_already_computed = true;
  std::filesystem::remove(folder.file("Occup_sol.flt"));
  sub.treat_landuse();
  EXPECT_NEAR(areas(3, 3)(2), before, 1e-5);
  set_library_variant(LibraryVariant::unset);
}

// A raster cell at the no-data value of its header is no land use, even where that value is a
// code of the mapping or the number of a class, in the first run and when the cropped raster
// is read again.
TEST_F(LandUse, RasterCellsWithoutDataAreNoLandUse) {
  const struct {
    const char* mapping;
    float nodata;
  } cases[] = {
      {"2 2\n1 1\n3 2\n", 3.0f},  // the no-data value is a code of the mapping
      {"2 2\n1 1\n5 2\n", 2.0f},  // it is the number of class 2, which code 5 gives
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nodata);
    std::filesystem::remove(folder.file("sb.landuse_cropped"));
    std::filesystem::remove(folder.file("sb.landuse_cropped.txt"));
    mapping(c.mapping);
    NOLT_REAL_2D r;
    r.init_from_header_real_2d(test::grid_header(5, 5, d, d, 0.0, 0.0));
    for (int32_t j = 1; j <= 5; ++j) {
      for (int32_t i = 1; i <= 5; ++i) r.values(i, j) = 1.0f;
    }
    r.values(3, 3) = c.nodata;
    r.values(2, 2) = 5.0f;
    r.nullvalue = c.nodata;
    r.write_array_within_size(folder.file("Occup_sol.flt"));
    for (int run = 1; run <= 2; ++run) {
      SCOPED_TRACE(run);
      sub.treat_landuse();
      EXPECT_EQ(areas(3, 3)(1), 0.0);
      EXPECT_EQ(areas(3, 3)(2), 0.0);
      EXPECT_NEAR(areas(2, 2)(2), c.nodata == 2.0f ? d * d : 0.0, 1e-9);
      EXPECT_NEAR(areas(4, 4)(1), d * d, 1e-9);
    }
  }
}

TEST_F(LandUse, AClassAboveSixStopsAfterTheClassFiles) {
  mapping("2 7\n1 1\n2 7\n");
  raster(1, [](int32_t i, int32_t) { return i == 3 ? 2.0f : 1.0f; });
  EXPECT_EQ(test::stop_message([&] { sub.treat_landuse(); }),
            "Warning special data to treat individually are present!");
  EXPECT_TRUE(std::filesystem::exists(folder.file("sb.landuse7")));
  EXPECT_FALSE(std::filesystem::exists(folder.file("sb.landuse_cropped")));
}

// The window of the raster is counted in its cells: a cell size that places none, or one so
// small that the basin's 50 m take more cells than a 32-bit count holds, stops naming the
// raster, where the count was left undefined or wrapped.
TEST_F(LandUse, ARasterCellSizeThatGivesNoWindowStops) {
  mapping("1 1\n1 1\n");
  const struct {
    const char* xdim;
    const char* message;
  } cases[] = {
      {"0", "gives dX = 0: a cell size must be a finite number above 0"},
      {"-1", "gives dX = -1: a cell size must be a finite number above 0"},
      {"1e-9",
       "gives dX = 1e-09: the basin grid's extent of 50 would take more of its cells "
       "than a 32-bit count holds"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xdim);
    std::ofstream(folder.file("Occup_sol.hdr"))
        << "BYTEORDER I\nNROWS 1\nNCOLS 1\nXDIM " << c.xdim << "\nXLLCORNER 0\nYLLCORNER 0\n";
    std::ofstream(folder.file("Occup_sol.flt"), std::ios::binary) << std::string(4, '\0');
    const std::string message = test::stop_message([&] { sub.treat_landuse(); });
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    EXPECT_NE(message.find("Occup_sol.flt"), std::string::npos) << message;
  }
}

TEST_F(LandUse, MissingInputsAndMappingEntries) {
  // No mapping: every node holds an empty array and the run goes on.
  sub.treat_landuse();
  EXPECT_FALSE(sub.landuse_mapping_read);
  EXPECT_EQ(areas(3, 3).size(), 0);
  EXPECT_NE(console.text().find("File Landuse_index_transform.txt not found"), std::string::npos);
  EXPECT_NE(console.text().find("No Land use file found"), std::string::npos);
  // Entries outside 1..m are left out with a WARNING.
  mapping("3 2\n5 1\n6 3\n7 0\n");
  const LANDUSE_MAPPING m = read_landuse_mapping(folder.file("Landuse_index_transform.txt"));
  EXPECT_EQ(m.class_count, 2);
  EXPECT_EQ(m.codes, std::vector<int32_t>{5});
  EXPECT_NE(console.text().find("WARNING"), std::string::npos);
  // Per-class arrays of another grid stop, naming the file.
  mapping("1 1\n5 1\n");
  NOLT_REAL_2D small;
  small.init_from_header_real_2d(test::grid_header(2, 2, d, d, 0.0, 0.0));
  small.write_array_within_size(folder.file("sb.landuse1"));
  basin.landuse_already_computed = true;
  EXPECT_NE(test::stop_message([&] { sub.treat_landuse(); }).find("sb.landuse1"),
            std::string::npos);
  // An area without a number at a node's cell stops, naming the file, the cell and the value.
  NOLT_REAL_2D holed;
  holed.init_from_header_real_2d(basin.get_mesh_header());
  holed.values(3, 3) = std::nanf("");
  holed.write_array_within_size(folder.file("sb.landuse1"));
  const std::string message = test::stop_message([&] { sub.treat_landuse(); });
  for (const char* part : {"sb.landuse1", "(3, 3)", "nan"}) {
    EXPECT_NE(message.find(part), std::string::npos) << message;
  }
}

// The area of the rectangle [x1, x2] x [y1, y2] inside cell (i, j) of side d.
double clipped(double x1, double x2, double y1, double y2, int32_t i, int32_t j, double d) {
  const double w = std::max(0.0, std::min(x2, i * d) - std::max(x1, (i - 1) * d));
  const double h = std::max(0.0, std::min(y2, j * d) - std::max(y1, (j - 1) * d));
  return w * h;
}

TEST_F(LandUse, ShapefileOfTwoOverlappingRectangles) {
  if (run_command("ogr2ogr", {"--version"}) != 0) GTEST_SKIP() << "ogr2ogr is not installed";
  // R1 (code 11 in its tenth attribute) and R2 (code 22 only in its eighth) overlap.
  const double r1[4] = {12.5, 33.75, 11.25, 27.5};
  const double r2[4] = {24.0, 47.5, 20.5, 46.0};
  const auto ring = [](const double(&r)[4]) {
    std::ostringstream s;
    s << "[[[" << r[0] << "," << r[2] << "],[" << r[0] << "," << r[3] << "],[" << r[1] << ","
      << r[3] << "],[" << r[1] << "," << r[2] << "],[" << r[0] << "," << r[2] << "]]]";
    return s.str();
  };
  const auto properties = [](const std::string& eighth, const std::string& tenth) {
    std::string p;
    for (int32_t k = 1; k <= 10; ++k) {
      const std::string v = k == 8 ? eighth : k == 10 ? tenth : "x";
      p += std::string(k > 1 ? "," : "") + "\"a" + std::to_string(k) + "\":\"" + v + "\"";
    }
    return "{" + p + "}";
  };
  std::ofstream(folder.file("landuse.geojson"))
      << "{\"type\":\"FeatureCollection\",\"features\":["
      << "{\"type\":\"Feature\",\"properties\":" << properties("0", "11")
      << ",\"geometry\":{\"type\":\"Polygon\",\"coordinates\":" << ring(r1) << "}},"
      << "{\"type\":\"Feature\",\"properties\":" << properties("22", "99")
      << ",\"geometry\":{\"type\":\"Polygon\",\"coordinates\":" << ring(r2) << "}}]}";
  ASSERT_EQ(run_command("ogr2ogr", {"-f", "ESRI Shapefile", folder.file("Occup_sol.shp"),
                                    folder.file("landuse.geojson")}),
            0);
  mapping("2 3\n11 1\n22 2\n");
  sub.treat_landuse();
  const double cell = d * d;
  NOLT_REAL_2D limited, principal;
  limited.read_array(folder.file("sb.landuse_limited_area"));
  principal.read_array(folder.file("sb.principal_landuse_cropped"));
  for (int32_t p = 1; p <= basin.basin_node_count(); ++p) {
    const NODE_2D_FD_BASIN& n = basin.node(p);
    double a1 = clipped(r1[0], r1[1], r1[2], r1[3], n.i, n.j, d);
    double a2 = clipped(r2[0], r2[1], r2[2], r2[3], n.i, n.j, d);
    const double s = a1 + a2;
    float limit = 0.0f;
    if (s > cell) {
      a1 *= cell / s;
      a2 *= cell / s;
      limit = 100.0f * static_cast<float>(s / cell);
    } else if (s == 0.0) {
      a2 = cell;
      limit = -2.0f;
    }
    const Array1<double>& a = areas(n.i, n.j);
    SCOPED_TRACE(std::to_string(n.i) + ", " + std::to_string(n.j));
    EXPECT_NEAR(a(1), a1, 1e-9);
    EXPECT_NEAR(a(2), a2, 1e-9);
    EXPECT_EQ(a(3), 0.0);
    EXPECT_EQ(limited.values(n.i, n.j), limit);
    EXPECT_EQ(principal.values(n.i, n.j), a2 > a1 ? 2.0f : 1.0f);
  }
  EXPECT_FALSE(std::filesystem::exists(folder.file("sb.landuse_cropped")));
}

// A forest record of two parts: an outline with a lake hole that holds an islet, and a strip
// thinner than a cell apart from it; the lake is a record of its own. The record is written by
// the toolkit's writer, then redrawn with every ring the other way round, with its rings in the
// reverse order, and both: the rings count by their places, whatever the drawing, so the hole's
// cells are no forest and every part counts.
TEST_F(LandUse, ShapefileRecordsWithHolesAndPartsCountByTheirRings) {
  struct Box {
    double x1, x2, y1, y2;
  };
  const Box outline{5.0, 31.25, 5.0, 45.0};
  const Box hole{12.5, 27.5, 16.25, 33.75};
  const Box islet{17.5, 22.5, 22.5, 27.5};
  const Box strip{34.0, 37.5, 12.5, 37.5};
  const auto ring = [](const Box& b) {
    auto* v = new VECTOR;
    v->add_point_to_vector(b.x1, b.y1);
    v->add_point_to_vector(b.x1, b.y2);
    v->add_point_to_vector(b.x2, b.y2);
    v->add_point_to_vector(b.x2, b.y1);
    v->close_vector();
    return v;
  };
  // Ten text columns; the code in the tenth (forest) or in the eighth (lake).
  const auto add = [](ZONE& zone, VECTOR* v, const char* eighth, const char* tenth) {
    auto* w = new VECTOR_WITH_VALUES;
    w->init_vector_with_values(v, true, true);
    for (int32_t k = 1; k <= 10; ++k) {
      const std::string text = k == 8 ? eighth : k == 10 ? tenth : "x";
      w->values(1).add_parameter(text, "a" + std::to_string(k), std::nullopt, true, 'C', 0);
    }
    zone.vectors_with_values.add_vector_with_values_to_list(w);
  };
  ZONES zones;
  auto* forest = new ZONE;
  forest->name = "forest";
  zones.zones.add_zone_to_list(forest);
  for (const Box& b : {outline, hole, islet, strip}) add(*forest, ring(b), "0", "11");
  auto* lake = new ZONE;
  lake->name = "lake";
  zones.zones.add_zone_to_list(lake);
  add(*lake, ring(hole), "22", "99");
  const std::string base = folder.file("Occup_sol");
  mapping("2 3\n11 1\n22 2\n");

  const double cell = d * d;
  const auto area = [](const Box& b, int32_t i, int32_t j) {
    return clipped(b.x1, b.x2, b.y1, b.y2, i, j, d);
  };
  // The forest record's rings redrawn in place: each reversed, the parts in reverse order.
  const auto redraw = [&](bool reverse_rings, bool reverse_order) {
    SHAPEFILE f;
    f.read_shapefile(base);
    auto& r = dynamic_cast<WSPOLYLINE&>(*f.body.shape(1));
    std::vector<std::vector<SHAPE_POINT>> parts;
    for (int32_t k = 1; k <= r.num_parts; ++k) {
      const int32_t first = r.parts(k) + 1;
      const int32_t last = k < r.num_parts ? r.parts(k + 1) : r.num_points;
      std::vector<SHAPE_POINT> p;
      for (int32_t q = first; q <= last; ++q) p.push_back(r.points(q));
      if (reverse_rings) std::reverse(p.begin(), p.end());
      parts.push_back(p);
    }
    if (reverse_order) std::reverse(parts.begin(), parts.end());
    int32_t q = 1;
    for (size_t k = 0; k < parts.size(); ++k) {
      r.parts(static_cast<int32_t>(k) + 1) = q - 1;
      for (const SHAPE_POINT& p : parts[k]) r.points(q++) = p;
    }
    f.write_shapefile(base);
    deallocate_shapefile(f);
  };
  const struct {
    const char* drawing;
    bool reverse_rings, reverse_order;
  } drawings[] = {{"as written", false, false},
                  {"rings the other way round", true, false},
                  {"rings in reverse order", false, true},
                  {"rings the other way round and in reverse order", true, true}};
  for (const auto& drawing : drawings) {
    SCOPED_TRACE(drawing.drawing);
    export_zones_to_shapefile(zones, base, true);
    if (drawing.reverse_rings || drawing.reverse_order) {
      redraw(drawing.reverse_rings, drawing.reverse_order);
    }
    sub.treat_landuse();
    for (int32_t p = 1; p <= basin.basin_node_count(); ++p) {
      const NODE_2D_FD_BASIN& n = basin.node(p);
      SCOPED_TRACE(std::to_string(n.i) + ", " + std::to_string(n.j));
      double a1 = area(outline, n.i, n.j) - area(hole, n.i, n.j) + area(islet, n.i, n.j) +
                  area(strip, n.i, n.j);
      double a2 = area(hole, n.i, n.j);
      const double s = a1 + a2;
      if (s > cell) {
        a1 *= cell / s;
        a2 *= cell / s;
      } else if (s == 0.0) {
        a2 = cell;
      }
      const Array1<double>& a = areas(n.i, n.j);
      EXPECT_NEAR(a(1), a1, 1e-9);
      EXPECT_NEAR(a(2), a2, 1e-9);
      EXPECT_EQ(a(3), 0.0);
    }
  }
}

// A PolyLine file whose parts are drawn closed: each part covers its area as it did before
// records were read in one vector (one open vector would cover nothing).
TEST_F(LandUse, ClosedPartsOfAPolyLineFileKeepTheirAreas) {
  const double r1[4] = {12.5, 27.5, 11.25, 33.75};
  const double r2[4] = {32.0, 38.5, 15.0, 45.0};
  ZONES zones;
  auto* zone = new ZONE;
  zone->name = "fields";
  zones.zones.add_zone_to_list(zone);
  for (const auto* r : {&r1, &r2}) {
    auto* v = new VECTOR;
    for (const auto& [x, y] : {std::pair{(*r)[0], (*r)[2]}, {(*r)[0], (*r)[3]}, {(*r)[1], (*r)[3]},
                               {(*r)[1], (*r)[2]}, {(*r)[0], (*r)[2]}}) {
      v->add_point_to_vector(x, y);
    }
    auto* w = new VECTOR_WITH_VALUES;
    w->init_vector_with_values(v, true, true);
    for (int32_t k = 1; k <= 10; ++k) {
      w->values(1).add_parameter(k == 10 ? "11" : "0", "a" + std::to_string(k), std::nullopt,
                                 true, 'C', 0);
    }
    zone->vectors_with_values.add_vector_with_values_to_list(w);
  }
  export_zones_to_shapefile(zones, folder.file("Occup_sol"), true);
  mapping("1 2\n11 1\n");
  sub.treat_landuse();
  for (int32_t p = 1; p <= basin.basin_node_count(); ++p) {
    const NODE_2D_FD_BASIN& n = basin.node(p);
    SCOPED_TRACE(std::to_string(n.i) + ", " + std::to_string(n.j));
    const double a1 = clipped(r1[0], r1[1], r1[2], r1[3], n.i, n.j, d) +
                      clipped(r2[0], r2[1], r2[2], r2[3], n.i, n.j, d);
    EXPECT_NEAR(areas(n.i, n.j)(1), a1, 1e-9);
    EXPECT_EQ(areas(n.i, n.j)(2), a1 == 0.0 ? d * d : 0.0);
  }
}

}  // namespace
}  // namespace nolt
