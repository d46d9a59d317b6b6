// Points as PointZ shapefiles and shapefiles read into vertex lists and zone sets, with files
// of other tools (ogr2ogr, shapelib) among them.

#include <gtest/gtest.h>
#include <shapefil.h>

#include <memory>
#include <string>
#include <vector>

#include "core/process/run_command.hpp"
#include "vectors/shapefiles/shapefile_test_support.hpp"
#include "vectors/shapefiles/vector_shapefiles.hpp"
#include "vectors/vertex_lists/vertex_lists.hpp"

namespace nolt {
namespace {

using test::be32_at;
using test::double_at;
using test::le32_at;
using test::read_file;
using test::stop_message;
using test::write_file;

// Vertices with values that the list does not own: the test keeps them.
struct Points {
  std::vector<std::unique_ptr<VERTEX>> vertices;
  std::vector<std::unique_ptr<VERTEX_WITH_VALUES>> items;
  DYNAMIC_LIST_OF_VERTEX_WITH_VALUES list;

  void add(double x, double y, double z, std::vector<std::pair<std::string, std::string>> values) {
    vertices.push_back(std::make_unique<VERTEX>());
    vertices.back()->set_vertex(x, y, z);
    items.push_back(std::make_unique<VERTEX_WITH_VALUES>());
    items.back()->init_vertex_with_values(vertices.back().get(), true);
    for (const auto& [name, text] : values)
      items.back()->values(1).add_parameter(text, name, std::nullopt, true);
    list.add_vertex_with_values_to_list(items.back().get());
  }
};

TEST(PointShapefiles, ThreeVerticesMakeA232BytePointZFile) {
  Points p;
  p.add(1, 20, -3, {{"node", "N1"}, {"head", "10.5"}});
  p.add(4, 5, 6, {{"node", "Nœud"}, {"head", "9"}});
  p.add(-7, 8, 9.5, {{"node", "N3"}, {"head", "8"}});
  export_vertices_with_values_to_shapefile_z(p.list, "nodes");

  const std::string shp = read_file("nodes.shp");
  ASSERT_EQ(shp.size(), 232u);
  EXPECT_EQ(be32_at(shp, 24), 116);
  EXPECT_EQ(le32_at(shp, 32), 11);
  EXPECT_EQ(double_at(shp, 36), -7);   // xmin
  EXPECT_EQ(double_at(shp, 44), 5);    // ymin
  EXPECT_EQ(double_at(shp, 52), 4);    // xmax
  EXPECT_EQ(double_at(shp, 60), 20);   // ymax
  EXPECT_EQ(double_at(shp, 68), -3);   // zmin
  EXPECT_EQ(double_at(shp, 76), 9.5);  // zmax
  EXPECT_EQ(double_at(shp, 84), 0);
  EXPECT_EQ(double_at(shp, 92), 0);
  for (int i = 0; i < 3; ++i) {
    const size_t at = 100 + 44 * size_t(i);
    EXPECT_EQ(be32_at(shp, at), i + 1);
    EXPECT_EQ(be32_at(shp, at + 4), 18);
    EXPECT_EQ(le32_at(shp, at + 8), 11);
    EXPECT_EQ(double_at(shp, at + 36), 0.0);  // measure
  }
  const std::string shx = read_file("nodes.shx");
  EXPECT_EQ(be32_at(shx, 24), 62);
  EXPECT_EQ(be32_at(shx, 100), 50);
  EXPECT_EQ(be32_at(shx, 108), 72);
  EXPECT_EQ(be32_at(shx, 116), 94);

  const std::string out = test::ogrinfo("nodes.shp");
  EXPECT_NE(out.find("Geometry: 3D Measured Point"), std::string::npos) << out;
  EXPECT_NE(out.find("node (String) = Nœud"), std::string::npos) << out;
  EXPECT_NE(out.find("POINT ZM (4 5 6 0)"), std::string::npos) << out;

  DYNAMIC_LIST_OF_VERTEX_WITH_VALUES back;
  read_vertices_with_values_from_shapefile(back, " nodes ", true);
  ASSERT_EQ(back.count, 3);
  const VERTEX_WITH_VALUES& second = back.vertex_with_values(2);
  EXPECT_EQ(second.vertex->z, 6);
  EXPECT_EQ(second.vertex->nb_coords, 3);
  ASSERT_EQ(second.values(1).count, 2);
  EXPECT_EQ(second.values(1).params(1).name, "node");
  EXPECT_EQ(second.values(1).params(1).value, "Nœud");
  EXPECT_EQ(second.values(1).params(2).name, "head");
  EXPECT_EQ(second.values(1).params(2).value, "9");
  deallocate_vertices_with_values(back);
}

TEST(PointShapefiles, EmptyListWritesAFileWithoutRecords) {
  Points p;
  export_vertices_with_values_to_shapefile_z(p.list, "none");
  EXPECT_EQ(read_file("none.shp").size(), 100u);
  DYNAMIC_LIST_OF_VERTEX back;
  read_vertices_from_shapefile(back, "none");
  EXPECT_EQ(back.count, 0);
}

// A shapelib file of points of the given type, with a null shape as its second record and one
// integer column "n" holding 10 times the record number.
void write_points_with_a_null_shape(const char* base, int type) {
  const double x[3] = {1, 2, 3}, y[3] = {4, 5, 6}, zm[3] = {7, 8, 9};
  SHPHandle h = SHPCreate(base, type);
  DBFHandle d = DBFCreate(base);
  DBFAddField(d, "n", FTInteger, 4, 0);
  for (int k = 0; k < 3; ++k) {
    SHPObject* o = k == 1 ? SHPCreateSimpleObject(SHPT_NULL, 0, nullptr, nullptr, nullptr)
                          : SHPCreateObject(type, -1, 0, nullptr, nullptr, 1, x + k, y + k,
                                            type == SHPT_POINTZ ? zm + k : nullptr,
                                            type == SHPT_POINTM ? zm + k : nullptr);
    SHPWriteObject(h, -1, o);
    DBFWriteIntegerAttribute(d, k, 0, 10 * (k + 1));
    SHPDestroyObject(o);
  }
  SHPClose(h);
  DBFClose(d);
}

TEST(PointShapefiles, PointRecordsOfShapelibFilesKeepTheirOwnRows) {
  write_points_with_a_null_shape("pm", SHPT_POINTM);
  DYNAMIC_LIST_OF_VERTEX plain;
  read_vertices_from_shapefile(plain, "pm");
  ASSERT_EQ(plain.count, 2);
  EXPECT_EQ(plain.vertex(2).x, 3);
  EXPECT_EQ(plain.vertex(2).y, 6);
  EXPECT_EQ(plain.vertex(2).z, 0);
  EXPECT_EQ(plain.vertex(2).nb_coords, 2);
  release_listed_vertices(plain);

  write_points_with_a_null_shape("pz", SHPT_POINTZ);
  DYNAMIC_LIST_OF_VERTEX_WITH_VALUES with_values;
  read_vertices_with_values_from_shapefile(with_values, "pz", true);
  ASSERT_EQ(with_values.count, 2);
  EXPECT_EQ(with_values.vertex_with_values(2).vertex->z, 9);
  // The second vertex comes from the third record, and carries the third row.
  EXPECT_EQ(with_values.vertex_with_values(2).values(1).params(1).value, "  30");
  EXPECT_EQ(with_values.vertex_with_values(2).values(1).params(1).name, "n");
  // Reading again replaces (and releases) what the list held.
  read_vertices_with_values_from_shapefile(with_values, "pm");
  EXPECT_EQ(with_values.count, 2);
  EXPECT_EQ(with_values.vertex_with_values(1).values(1).count, 0);
  deallocate_vertices_with_values(with_values);
}

// A table without columns (shapelib writes no row then) asks nothing of the rows: the readers
// with values give their points and lines, with empty value sets.
TEST(PointShapefiles, TableWithoutColumnsGivesPointsAndLinesWithoutValues) {
  const double x[2] = {1, 2}, y[2] = {3, 4};
  for (const int type : {SHPT_POINT, SHPT_ARC}) {
    const char* base = type == SHPT_POINT ? "bare_points" : "bare_lines";
    SHPHandle h = SHPCreate(base, type);
    DBFHandle d = DBFCreate(base);
    for (int k = 0; k < 2; ++k) {
      SHPObject* o = SHPCreateObject(type, -1, 0, nullptr, nullptr, type == SHPT_POINT ? 1 : 2,
                                     x + (type == SHPT_POINT ? k : 0), y, nullptr, nullptr);
      SHPWriteObject(h, -1, o);
      SHPDestroyObject(o);
    }
    SHPClose(h);
    DBFClose(d);
  }
  DYNAMIC_LIST_OF_VERTEX_WITH_VALUES points;
  read_vertices_with_values_from_shapefile(points, "bare_points", true);
  ASSERT_EQ(points.count, 2);
  EXPECT_EQ(points.vertex_with_values(2).vertex->x, 2);
  EXPECT_EQ(points.vertex_with_values(2).values(1).count, 0);
  deallocate_vertices_with_values(points);
  ZONES lines;
  read_zones_with_values_from_shapefile(lines, "bare_lines", true);
  ASSERT_EQ(lines.zones.count, 2);
  ASSERT_EQ(lines.zones.zone(2).vectors_with_values.count, 1);
  EXPECT_EQ(lines.zones.zone(2).vectors_with_values.vector_with_values(1).values(1).count, 0);
}

TEST(ZoneShapefileImport, ZonesAreNamedByRecordOrByAColumn) {
  ZONES zones;
  for (const char* name : {"Rivière", "b", "c", "d"}) {
    auto* z = new ZONE;
    z->name = name;
    auto* v = new VECTOR;
    v->add_point_to_vector(1, 2);
    v->add_point_to_vector(3, 4);
    z->vectors.add_vector_to_list(v);
    zones.zones.add_zone_to_list(z);
  }
  export_zones_to_shapefile(zones, "four");

  ZONES by_number;
  read_zones_from_shapefile(by_number, "four  ");
  ASSERT_EQ(by_number.zones.count, 4);
  EXPECT_EQ(by_number.zones.zone(4).name, "zone_4");
  EXPECT_EQ(by_number.zones.zone(1).ref_count, 1);
  ASSERT_EQ(by_number.zones.zone(2).vectors.count, 1);
  EXPECT_EQ(by_number.zones.zone(2).vectors.vector(1).name, "part_1");
  EXPECT_EQ(by_number.zones.zone(2).vectors.vector(1).nb_vertices, 2);

  ZONES by_column;
  read_zones_from_shapefile(by_column, "four", 1);
  EXPECT_EQ(by_column.zones.zone(1).name, "Rivière");
  EXPECT_EQ(by_column.zones.zone(2).name, "b");
  ZONES by_second_name;  // the station tools' name of the same reader
  read_shapefile_zones(by_second_name, "four", 1);
  ASSERT_EQ(by_second_name.zones.count, 4);
  EXPECT_EQ(by_second_name.zones.zone(1).name, "Rivière");
  for (const int32_t column : {0, 2}) {
    EXPECT_NE(stop_message([&] {
                read_zones_from_shapefile(by_column, "four", column);
              }).find("column " + std::to_string(column) + " is not in the table of 1 columns"),
              std::string::npos);
  }
  EXPECT_EQ(by_column.zones.count, 4);  // a refused read leaves the set as it was

  // Points give zones without vectors.
  const double x[2] = {1, 2}, y[2] = {3, 4};
  SHPHandle h = SHPCreate("multi", SHPT_MULTIPOINT);
  DBFHandle d = DBFCreate("multi");
  DBFAddField(d, "n", FTInteger, 4, 0);
  for (int k = 0; k < 2; ++k) {
    SHPObject* o =
        SHPCreateObject(SHPT_MULTIPOINT, -1, 0, nullptr, nullptr, 2, x, y, nullptr, nullptr);
    SHPWriteObject(h, -1, o);
    DBFWriteIntegerAttribute(d, k, 0, k);
    SHPDestroyObject(o);
  }
  SHPClose(h);
  DBFClose(d);
  read_zones_from_shapefile(by_number, "multi");
  ASSERT_EQ(by_number.zones.count, 2);
  EXPECT_EQ(by_number.zones.zone(2).name, "zone_2");
  EXPECT_EQ(by_number.zones.zone(2).vectors.count, 0);
}

// Other tools' files: GeoJSON turned into shapefiles by ogr2ogr.
bool ogr2ogr(const std::string& geojson, const std::string& base) {
  write_file(base + ".geojson", geojson);
  return run_command("ogr2ogr", {"-f", "ESRI Shapefile", "-lco", "ENCODING=UTF-8", base + ".shp",
                                 base + ".geojson"}) == 0;
}

TEST(ZoneShapefileImport, Ogr2ogrPolygonsAndLinesReadWithTheirValues) {
  ASSERT_TRUE(ogr2ogr(R"({"type": "FeatureCollection", "features": [
    {"type": "Feature", "properties": {"name": "Étang", "depth": 2.5},
     "geometry": {"type": "Polygon", "coordinates": [[[0,0],[0,10],[10,10],[10,0],[0,0]],
                                                     [[2,2],[4,2],[4,4],[2,4],[2,2]]]}},
    {"type": "Feature", "properties": {"name": "nothing", "depth": 1},
     "geometry": null},
    {"type": "Feature", "properties": {"name": "two", "depth": 3},
     "geometry": {"type": "MultiPolygon", "coordinates": [[[[20,0],[20,1],[21,1],[20,0]]],
                                                          [[[30,0],[30,1],[31,1],[30,0]]]]}}
  ]})",
                      "lakes"));
  ZONES zones;
  read_zones_with_values_from_shapefile(zones, "lakes", true);
  ASSERT_EQ(zones.zones.count, 3);
  const ZONE& lake = zones.zones.zone(1);
  EXPECT_EQ(lake.name, "zone_1");
  ASSERT_EQ(lake.vectors_with_values.count, 2);
  const VECTOR_WITH_VALUES& outer = lake.vectors_with_values.vector_with_values(1);
  EXPECT_TRUE(outer.vector->closed);
  EXPECT_EQ(outer.vector->nb_vertices, 4);
  const DYNAMIC_LIST_OF_PARAM& values = lake.vectors_with_values.vector_with_values(2).values(1);
  ASSERT_EQ(values.count, 2);
  EXPECT_EQ(values.params(1).name, "name");
  EXPECT_EQ(values.params(1).value, "Étang");
  EXPECT_EQ(values.params(1).type_letter, 'C');
  EXPECT_EQ(values.params(2).name, "depth");
  EXPECT_EQ(values.params(2).type_letter, 'N');
  EXPECT_EQ(zones.zones.zone(2).vectors_with_values.count, 0);
  EXPECT_EQ(zones.zones.zone(3).vectors_with_values.count, 2);

  ZONES one;
  read_zones_with_values_from_shapefile(one, "lakes", false, true);
  ASSERT_EQ(one.zones.zone(1).vectors_with_values.count, 1);
  const VECTOR& joined = *one.zones.zone(1).vectors_with_values.vector_with_values(1).vector;
  EXPECT_TRUE(joined.closed);
  EXPECT_EQ(joined.nb_vertices, 4 + 4 + 2);
  EXPECT_EQ(one.zones.zone(1).vectors_with_values.vector_with_values(1).values(1).count, 0);

  ASSERT_TRUE(ogr2ogr(R"({"type": "FeatureCollection", "features": [
    {"type": "Feature", "properties": {"id": "R7"},
     "geometry": {"type": "LineString", "coordinates": [[0,0,5],[1,1,6],[2,0,7]]}}]})",
                      "river"));
  ZONES rivers;
  read_zones_from_shapefile(rivers, "river", 1);
  ASSERT_EQ(rivers.zones.count, 1);
  EXPECT_EQ(rivers.zones.zone(1).name, "R7");
  const VECTOR& r = rivers.zones.zone(1).vectors.vector(1);
  ASSERT_EQ(r.nb_vertices, 3);
  EXPECT_EQ(r.first_segment->next->vertex->z, 6);
  EXPECT_EQ(r.first_segment->vertex->nb_coords, 3);
}

TEST(ZoneShapefileImport, RoundTripOfZonesWithValues) {
  ZONES zones;
  for (int k = 1; k <= 2; ++k) {
    auto* z = new ZONE;
    auto* w = new VECTOR_WITH_VALUES;
    auto* v = new VECTOR;
    v->add_point_to_vector(k, 0);
    v->add_point_to_vector(k, 1);
    v->add_point_to_vector(k + 1, 1);
    w->init_vector_with_values(v, true, true);
    w->values(1).add_parameter(std::to_string(k * 1.5).substr(0, 3), "q", std::nullopt, true, 'N',
                               1);
    z->vectors_with_values.add_vector_with_values_to_list(w);
    zones.zones.add_zone_to_list(z);
  }
  export_zones_to_shapefile(zones, "pipes", true);
  ZONES back;
  read_zones_with_values_from_shapefile(back, "pipes", true);
  ASSERT_EQ(back.zones.count, 2);
  const VECTOR_WITH_VALUES& w = back.zones.zone(2).vectors_with_values.vector_with_values(1);
  EXPECT_EQ(w.values(1).params(1).value, "3.0");
  EXPECT_EQ(w.values(1).params(1).width, 1);
  ASSERT_EQ(w.vector->nb_vertices, 3);
  EXPECT_EQ(w.vector->first_segment->next->next->vertex->x, 3);
}

TEST(ZoneShapefileImport, EmptyFilesEmptyTheSet) {
  ZONES empty;
  export_zones_to_shapefile(empty, "empty");
  ZONES zones;
  auto* z = new ZONE;
  zones.zones.add_zone_to_list(z);
  read_zones_from_shapefile(zones, "empty");
  EXPECT_EQ(zones.zones.count, 0);
}

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

// Shapefiles of ogr2ogr in the record classes with heights and measures (PolygonZ, PolyLineZ,
// PolyLineM, PolygonM, MultiPointZ) read as zones with every part, point and height.
TEST(ZoneShapefileImport, Ogr2ogrRecordsWithHeightsAndMeasuresRead) {
  if (!program_available("ogr2ogr")) GTEST_SKIP() << "ogr2ogr not installed";
  const std::string features = R"({"type": "FeatureCollection", "features": [
    {"type": "Feature", "properties": {"id": "a"},
     "geometry": {"type": "MultiPolygon", "coordinates": [
       [[[0,0,1],[0,10,2],[10,10,3],[10,0,4],[0,0,1]], [[2,2,5],[4,2,6],[4,4,7],[2,4,8],[2,2,5]]],
       [[[20,0,9],[20,1,10],[21,1,11],[20,0,9]]]]}},
    {"type": "Feature", "properties": {"id": "b"}, "geometry": null}]})";
  const std::string lines = R"({"type": "FeatureCollection", "features": [
    {"type": "Feature", "properties": {"id": "r"},
     "geometry": {"type": "MultiLineString", "coordinates": [[[0,0,5],[1,1,6],[2,0,7]],
                                                            [[5,5,8],[6,6,9]]]}}]})";
  struct Case {
    const char* name;
    const std::string& geojson;
    std::vector<std::string> options;
    std::vector<int32_t> vertices;  // of each vector of the first zone
    bool closed;
    bool heights;  // the vertices keep the z of the features
  };
  const std::vector<Case> cases = {
      {"polygonz", features, {}, {4, 4, 3}, true, true},
      {"polygonm", features, {"-dim", "XYM"}, {4, 4, 3}, true, false},
      {"linez", lines, {}, {3, 2}, false, true},
      {"linem", lines, {"-dim", "XYM"}, {3, 2}, false, false},
      {"line2d", lines, {"-dim", "XY"}, {3, 2}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string base = c.name;
    write_file(base + ".geojson", c.geojson);
    std::vector<std::string> args = {"-f", "ESRI Shapefile"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(base + ".shp");
    args.push_back(base + ".geojson");
    ASSERT_EQ(run_command("ogr2ogr", args), 0);
    ZONES zones;
    read_zones_from_shapefile(zones, base, 1);
    ASSERT_GE(zones.zones.count, 1);
    const ZONE& z = zones.zones.zone(1);
    ASSERT_EQ(z.vectors.count, static_cast<int32_t>(c.vertices.size()));
    double first_z = 0.0;
    for (int32_t k = 1; k <= z.vectors.count; ++k) {
      const VECTOR& v = z.vectors.vector(k);
      EXPECT_EQ(v.nb_vertices, c.vertices[static_cast<size_t>(k - 1)]) << k;
      EXPECT_EQ(v.closed, c.closed) << k;
      if (k == 1) first_z = v.first_segment->vertex->z;
    }
    EXPECT_EQ(first_z, c.heights ? (c.closed ? 1.0 : 5.0) : 0.0);
    if (c.geojson == features) {
      ASSERT_EQ(zones.zones.count, 2);
      EXPECT_EQ(zones.zones.zone(2).vectors.count, 0);
    }
  }
}

}  // namespace
}  // namespace nolt

