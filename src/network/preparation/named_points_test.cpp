#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "network/preparation/named_points.hpp"
#include "network/preparation/network_graph_fixture.hpp"
#include "test_support.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {
namespace {

std::string write_points(const std::string& name, const std::string& text) {
  const std::string path = (test::temp_dir() / name).string();
  std::ofstream(path) << text;
  return path;
}

struct POINT {
  double x, y, z;
  std::string name;
};

std::vector<POINT> points_of(const DYNAMIC_LIST_OF_VERTEX& list) {
  std::vector<POINT> out;
  for (int32_t i = 1; i <= list.count; ++i) {
    const VERTEX& v = list.vertex(i);
    EXPECT_EQ(v.nb_coords, 3);
    EXPECT_EQ(v.id, 0);
    out.push_back({v.x, v.y, v.z, v.name});
  }
  return out;
}

bool operator==(const POINT& a, const POINT& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z && a.name == b.name;
}

TEST(NetworkNamedPoints, FieldCountsDecideEachPoint) {
  const std::string path =
      write_points("nodes.txt",
                   "x,y,z,name\n12.5,7.25\n1,2,,N1\n1, 2, N1\n5,6,\n3,4,9,R1\r\n8,9,J\n"
                   "1,2,,\n1,2,3,,\n1.5D2,-2.5e-1,3d0,E\n");
  DYNAMIC_LIST_OF_VERTEX list;
  {
    ConsoleCapture capture;
    read_named_points(list, path);
    EXPECT_EQ(capture.text(), "");
  }
  const std::vector<POINT> expected{{12.5, 7.25, 0, "NoName"},
                                    {1, 2, 0, "N1"},
                                    {1, 2, 0, " N1"},
                                    {5, 6, 0, ""},
                                    {3, 4, 9, "R1"},
                                    {8, 9, 0, "J"},
                                    // The blanks after a final comma are a field even when
                                    // an empty field stands before them.
                                    {1, 2, 0, ""},
                                    {1, 2, 3, ""},
                                    // Numbers as the toolkit's number reader takes them.
                                    {150, -0.25, 3, "E"}};
  EXPECT_EQ(points_of(list), expected);
  release_listed_vertices(list);

  // A header alone gives no point; a missing file says so.
  read_named_points(list, write_points("header.txt", "x,y\n"));
  EXPECT_EQ(list.count, 0);
  {
    ConsoleCapture capture;
    read_named_points(list, path + ".none");
    EXPECT_EQ(capture.text(), " Missing file : " + path + ".none\n");
  }
  EXPECT_EQ(list.count, 0);
}

// A line that is no point ends the reading, whatever follows it: the points before it stay.
// Fewer than 2 fields (only commas, a blank line) print the English lines with the file name,
// then the French line; more than 4 the French line alone; a coordinate that is no number the
// French line and a WARNING naming the line.
TEST(NetworkNamedPoints, ARejectedLineEndsTheReading) {
  const std::string french =
      " Problème de fichier pour le fichier de coordonnées de noeuds actuellement lu\n";
  struct CASE {
    std::string line;
    bool english;
    bool warning;
  };
  const std::vector<CASE> cases{{",,,,", true, false},     {"", true, false},
                                {"   ", true, false},      {"1,2,3,4,5", false, false},
                                {"1,abc,N", false, true},  {"nan,2", false, true},
                                {"1,2,inf,N", false, true}};
  for (size_t k = 0; k < cases.size(); ++k) {
    const CASE& c = cases[k];
    const std::string path = write_points("rejected" + std::to_string(k) + ".txt",
                                          "x,y\n1,2,A\n" + c.line + "\n3,4,B\n5,6\n");
    DYNAMIC_LIST_OF_VERTEX list;
    std::string messages;
    {
      ConsoleCapture capture;
      read_named_points(list, path);
      messages = capture.text();
    }
    EXPECT_EQ(points_of(list), (std::vector<POINT>{{1, 2, 0, "A"}})) << c.line;
    std::string expected;
    if (c.english) {
      expected += " The structure of the following file is not good :\n " + path + "\n";
    }
    expected += french;
    if (c.warning) {
      expected += " WARNING: line 3 of " + path + " holds a coordinate that is no number\n";
    }
    EXPECT_EQ(messages, expected) << c.line;
    release_listed_vertices(list);
  }
}

// A coordinate field of blanks holds no coordinate: the reader's blank sentinel -99999 would
// place the point 100 km off. The line is rejected as one whose coordinate is no number.
TEST(NetworkNamedPoints, ABlankCoordinateIsNoCoordinate) {
  for (const std::string line : {"1, ,N", "1,2,   ,N", "1,  ,3,N"}) {
    const std::string path = write_points("blank.txt", "x,y\n1,2,A\n" + line + "\n3,4,B\n");
    DYNAMIC_LIST_OF_VERTEX list;
    std::string messages;
    {
      ConsoleCapture capture;
      read_named_points(list, path);
      messages = capture.text();
    }
    EXPECT_EQ(points_of(list), (std::vector<POINT>{{1, 2, 0, "A"}})) << line;
    EXPECT_EQ(messages,
              " Problème de fichier pour le fichier de coordonnées de noeuds actuellement lu\n"
              " WARNING: line 3 of " + path + " holds a coordinate that is no number\n")
        << line;
    release_listed_vertices(list);
  }
}

TEST(NetworkNamedPoints, FindOrAddNumbersByPosition) {
  DYNAMIC_LIST_OF_VERTEX list;
  list.init_vertex_list(1);
  VERTEX a, b;
  a.set_vertex(0.0, 0.0, 0.0, 3, std::nullopt, 4);
  a.name = "A";
  b.set_vertex(0.0, 0.0, 5.0, 3, std::nullopt, 6);  // the same plan position
  b.name = "B";
  list.add_vertex_to_list(a);
  list.add_vertex_to_list(b);
  int32_t counter = 7;
  VERTEX p;
  p.set_vertex(0.0, 9e-6, 1.0, 3);
  find_or_add_point(list, p, counter);
  EXPECT_EQ(p.name, "B");  // the later of two close points
  EXPECT_EQ(p.id, 6);
  EXPECT_EQ(counter, 7);
  VERTEX q;
  q.set_vertex(0.0, 1e-5, 0.0, 3);  // exactly 1e-5 away: not the same point
  find_or_add_point(list, q, counter);
  EXPECT_EQ(q.name, "-7");
  EXPECT_EQ(q.id, 7);
  EXPECT_EQ(counter, 8);
  ASSERT_EQ(list.count, 3);
  EXPECT_EQ(list.vertex(3).name, "-7");
  EXPECT_EQ(list.vertex(3).id, 7);
  EXPECT_NE(&list.vertex(3), &q);
  delete &list.vertex(3);
}

// A vector of four points from (0, 0) to (3, 0) in zone 1 of a set.
struct LINE_ZONES {
  ZONES zones;
  LINE_ZONES() {
    auto* zone = new ZONE();
    zones.zones.add_zone_to_list(zone);
    for (int32_t k = 1; k <= 3; ++k) {
      auto* v = new VECTOR();
      for (int32_t i = 0; i < (k == 1 ? 4 : 2); ++i) v->add_point_to_vector(i, 0.0, 0.0);
      auto* w = new VECTOR_WITH_VALUES();
      w->init_vector_with_values(v, true, true);
      zone->vectors_with_values.add_vector_with_values_to_list(w);
    }
  }
};

VERTEX point(double x, double y = 0.0) {
  VERTEX v;
  v.set_vertex(x, y, 0.0, 3);
  return v;
}

TEST(NetworkNamedPoints, LinkGeometryFollowsTheReferencePoints) {
  NETWORK_BERNOULLI net;
  test::build_graph_network(net, 2, {{'P', 1, 2, 1.0}, {'U', 1, 2, 0.0}, {'V', 2, 1, 1.0}});
  net.chamber(1).position = point(-1e10, -1e10);
  net.chamber(2).position = point(0.0, 0.0);  // known: kept
  LINE_ZONES z;
  const VERTEX none = point(-1e10, -1e10);
  struct CASE {
    VERTEX start, end;
    bool reversed;
  };
  const std::vector<CASE> cases{{none, none, false},
                                {point(3.0), none, true},
                                {point(1.5), none, false},        // as far from both ends
                                {point(0.0), point(0.0), true},   // only the end point reverses
                                {point(3.0), point(3.0), true}};
  for (const CASE& c : cases) {
    import_link_geometry(net, z.zones, 1, 1, 1, c.start, c.end);
    const PIPE& p = net.pipes(1);
    EXPECT_EQ(p.upstream_point.x, c.reversed ? 3.0 : 0.0);
    EXPECT_EQ(p.downstream_point.x, c.reversed ? 0.0 : 3.0);
    ASSERT_EQ(p.route_vertices.count, 4);
    for (int32_t i = 1; i <= 4; ++i) {
      EXPECT_EQ(p.route_vertices.vertex(i).x, c.reversed ? 4 - i : i - 1);
    }
  }
  // A pipe vector of two points gives the ends and leaves the polyline as it was.
  import_link_geometry(net, z.zones, 1, 2, 1, point(1.0), none);
  EXPECT_EQ(net.pipes(1).upstream_point.x, 1.0);
  EXPECT_EQ(net.pipes(1).route_vertices.count, 4);
  EXPECT_EQ(net.pipes(1).route_vertices.vertex(4).x, 0.0);  // the last case, reversed
  EXPECT_EQ(net.chamber(1).position.x, 0.0);  // took the first end point it was given
  EXPECT_EQ(net.chamber(2).position.x, 0.0);

  // A pump or valve takes its ends only; a zone id below 1 changes nothing.
  import_link_geometry(net, z.zones, 2, 1, 1, none, none, 1);
  EXPECT_EQ(net.pumps(1).end_point.x, 3.0);
  import_link_geometry(net, z.zones, 3, 2, 1, point(1.0), none, 1);
  EXPECT_EQ(net.valves(1).upstream_point.x, 1.0);
  EXPECT_EQ(net.valves(1).route_vertices.count, 0);
  ConsoleCapture capture;
  import_link_geometry(net, z.zones, 1, 2, 1, none, none, 0);
  EXPECT_EQ(capture.text(), " Problem with ID of zone to import coordinates\n");
  EXPECT_EQ(net.pipes(1).downstream_point.x, 0.0);
}

TEST(NetworkNamedPoints, ChambersTakeLinkEndsThenNamedPoints) {
  NETWORK_BERNOULLI net;
  test::build_graph_network(net, 3, {{'P', 1, 2, 1.0}, {'P', 2, 3, 1.0}}, 2, 1);
  net.chamber(1).name = "R";
  net.chamber(2).name = "J";
  net.chamber(3).name = "K";
  net.pipes(1).upstream_point = point(1.0);
  net.pipes(1).downstream_point = point(2.0);
  net.pipes(2).upstream_point = point(2.5);
  net.pipes(2).downstream_point = point(3.0);
  DYNAMIC_LIST_OF_VERTEX reservoirs, junctions, closed;
  reservoirs.init_vertex_list(1);
  junctions.init_vertex_list(1);
  closed.init_vertex_list(1);
  VERTEX r1 = point(10.0), r2 = point(11.0), j = point(20.0);
  r1.name = "R";
  r2.name = "R";
  j.name = "J";
  reservoirs.add_vertex_to_list(r1);
  reservoirs.add_vertex_to_list(r2);
  junctions.add_vertex_to_list(j);
  place_chambers(net, reservoirs, junctions, closed);
  EXPECT_EQ(net.chamber(1).position.x, 11.0);  // the last point of its name
  EXPECT_EQ(net.chamber(2).position.x, 20.0);
  EXPECT_EQ(net.chamber(3).position.x, 3.0);   // no named point: its link's end

  const VERTEX found = locate_chamber_point(junctions, net.chamber(2));
  EXPECT_EQ(found.x, 20.0);
  const VERTEX lost = locate_chamber_point(closed, net.chamber(3));
  EXPECT_EQ(lost.x, -1e10);
  EXPECT_EQ(lost.z, -1e10);
  EXPECT_EQ(net.chamber(3).position.y, -1e10);
}

// Each list names only the chambers of its kind; the two reservoir kinds take the level of
// their new bottom at every used step, a junction only its position.
TEST(NetworkNamedPoints, NamedPointsOfEachKindAndTheReservoirLevels) {
  NETWORK_BERNOULLI net;
  test::build_graph_network(net, 3, {}, 2, 1, 1);  // heights 1 above a bottom at 0
  net.chamber(1).name = "R";
  net.chamber(2).name = "C";
  net.chamber(3).name = "J";
  const double junction_level = net.chamber(3).level(2);
  const auto named = [](double x, double z, const char* name) {
    VERTEX* v = new VERTEX();
    v->set_vertex(x, 0.0, z, 3);
    v->name = name;
    return v;
  };
  DYNAMIC_LIST_OF_VERTEX reservoirs, junctions, closed;
  for (DYNAMIC_LIST_OF_VERTEX* l : {&reservoirs, &junctions, &closed}) l->init_vertex_list(1);
  reservoirs.add_vertex_to_list(*named(1.0, 100.0, "R"));
  reservoirs.add_vertex_to_list(*named(2.0, 200.0, "C"));  // no open reservoir of that name
  closed.add_vertex_to_list(*named(3.0, 30.0, "C"));
  closed.add_vertex_to_list(*named(4.0, 40.0, "J"));  // no closed reservoir of that name
  junctions.add_vertex_to_list(*named(5.0, 7.0, "J"));
  place_chambers(net, reservoirs, junctions, closed);
  EXPECT_EQ(net.chamber(1).position.x, 1.0);
  EXPECT_EQ(net.chamber(2).position.x, 3.0);
  EXPECT_EQ(net.chamber(3).position.x, 5.0);
  for (int32_t s = 1; s <= 2; ++s) {
    EXPECT_DOUBLE_EQ(net.chamber(1).level(s), 101.0) << s;
    EXPECT_DOUBLE_EQ(net.chamber(2).level(s), 31.0) << s;
    EXPECT_EQ(net.chamber(3).level(s), junction_level) << s;
  }
  for (DYNAMIC_LIST_OF_VERTEX* l : {&reservoirs, &junctions, &closed}) release_listed_vertices(*l);
}

}  // namespace
}  // namespace nolt
