#pragma once
// Polyline layers for the tree-network tests: in memory or written as GeoJSON, turned into a
// shapefile by ogr2ogr and read back by the toolkit's shapefile reader; a random tree on a grid;
// the counts of nodes and branches made from the layer itself; and the chain of operations that
// turns a layer and its reservoir points into a link table.

#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/process/run_command.hpp"
#include "network/tools/tree_links.hpp"
#include "network/tools/value_lookup.hpp"
#include "test_support.hpp"
#include "vectors/shapefiles/vector_shapefiles.hpp"
#include "vectors/vertex_lists/vertex_lists.hpp"

namespace nolt::test {

using XY = std::pair<double, double>;

struct LINE {
  std::vector<XY> xy;
  std::string diameter = "200";  // mm
  std::string material = "PVC";
};

inline double line_length(const LINE& l) {
  double s = 0.0;
  for (size_t i = 1; i < l.xy.size(); ++i)
    s += std::hypot(l.xy[i].first - l.xy[i - 1].first, l.xy[i].second - l.xy[i - 1].second);
  return s;
}

// A terrain row of four cells of 1 m from (0, 0) at the given elevations.
inline void make_terrain_row(NOLT_REAL_2D& terrain, const float (&z)[4]) {
  HEADER_NOLT_ARRAY header;
  header.nbx = 4;
  header.nby = 1;
  header.dx = header.dy = 1.0;
  terrain.init_from_header_real_2d(header);
  for (int32_t i = 1; i <= 4; ++i) terrain.values(i, 1) = z[i - 1];
}

// One zone per line holding one vector with values "Diameter" and "Material".
inline void make_tree_layer(TREE_ZONES& set, const std::vector<LINE>& lines) {
  set.zones.init_zone_list();
  int32_t n = 0;
  for (const LINE& l : lines) {
    auto* zone = new ZONE;
    zone->name = "zone_" + std::to_string(++n);
    auto* v = new VECTOR;
    for (const XY& p : l.xy) v->add_point_to_vector(p.first, p.second);
    auto* w = new VECTOR_WITH_VALUES;
    w->init_vector_with_values(v, true, true);
    for (const auto& [name, value] :
         {std::pair<std::string, std::string>{"Diameter", l.diameter}, {"Material", l.material}}) {
      w->values(1).add_parameter(value, std::nullopt, std::nullopt, true);
      w->values(1).params(w->values(1).count).name = name;
    }
    zone->vectors_with_values.add_vector_with_values_to_list(w);
    zone->parent = &set;
    set.zones.add_zone_to_list(zone);
  }
  set.build_tree_network();
}

inline std::string geojson_lines(const std::vector<LINE>& lines) {
  std::ostringstream o;
  o.precision(17);
  o << R"({"type": "FeatureCollection", "features": [)";
  for (size_t i = 0; i < lines.size(); ++i) {
    o << (i ? ",\n" : "\n") << R"({"type": "Feature", "properties": {"Diameter": ")"
      << lines[i].diameter << R"(", "Material": ")" << lines[i].material
      << R"("}, "geometry": {"type": "LineString", "coordinates": [)";
    for (size_t k = 0; k < lines[i].xy.size(); ++k)
      o << (k ? "," : "") << "[" << lines[i].xy[k].first << "," << lines[i].xy[k].second << "]";
    o << "]}}";
  }
  o << "]}";
  return o.str();
}

inline std::string geojson_points(const std::vector<XY>& points) {
  std::ostringstream o;
  o.precision(17);
  o << R"({"type": "FeatureCollection", "features": [)";
  for (size_t i = 0; i < points.size(); ++i) {
    o << (i ? ",\n" : "\n") << R"({"type": "Feature", "properties": {"Name": "R)" << i + 1
      << R"("}, "geometry": {"type": "Point", "coordinates": [)" << points[i].first << ","
      << points[i].second << "]}}";
  }
  o << "]}";
  return o.str();
}

// The GeoJSON as a shapefile `base`.shp written by ogr2ogr; false when it did not run.
inline bool ogr2ogr(const std::string& geojson, const std::string& base) {
  write_file(base + ".geojson", geojson);
  return run_command("ogr2ogr", {"-f", "ESRI Shapefile", "./" + base + ".shp",
                                 "./" + base + ".geojson"}) == 0;
}

// The lines through a shapefile into the tree set, its trees built.
inline bool read_tree_layer(TREE_ZONES& set, const std::vector<LINE>& lines, const std::string& base) {
  if (!ogr2ogr(geojson_lines(lines), base)) return false;
  read_zones_with_values_from_shapefile(set, base, true, true);
  set.build_tree_network();
  return true;
}

// A tree of n lines on a 1 m grid from (0, 0): each new node at a free grid place up to 20 m
// from a node chosen at random, joined to it by a line with one or two inner vertices;
// diameters drawn from three.
inline std::vector<LINE> random_tree(int32_t n, uint32_t seed) {
  std::mt19937 g(seed);
  std::uniform_int_distribution<int> step(-20, 20), inner(1, 2), pick_d(0, 2);
  const char* diameters[3] = {"100", "150", "200"};
  std::vector<XY> nodes{{0.0, 0.0}};
  std::set<XY> used{{0.0, 0.0}};
  std::vector<LINE> lines;
  while (static_cast<int32_t>(lines.size()) < n) {
    const XY a = nodes[std::uniform_int_distribution<size_t>(0, nodes.size() - 1)(g)];
    const XY b{a.first + step(g), a.second + step(g)};
    if (used.count(b)) continue;
    LINE l;
    l.xy.push_back(a);
    const int k = inner(g);
    for (int i = 1; i <= k; ++i) {
      // Inner vertices off the straight line, on a quarter-metre grid.
      const double f = double(i) / (k + 1);
      l.xy.push_back({std::round(4 * (a.first + f * (b.first - a.first)) + step(g) % 3) / 4.0,
                      std::round(4 * (a.second + f * (b.second - a.second))) / 4.0});
    }
    l.xy.push_back(b);
    l.diameter = diameters[pick_d(g)];
    used.insert(b);
    nodes.push_back(b);
    lines.push_back(l);
  }
  return lines;
}

// Nodes and branches counted on the lines themselves: distinct endpoints, less the places where
// exactly two lines with equal values meet away from any marked point (they become one).
inline std::pair<int32_t, int32_t> count_merged_nodes_and_branches(const std::vector<LINE>& lines,
                                                                    const std::set<XY>& marked) {
  std::map<XY, std::vector<size_t>> at;
  for (size_t i = 0; i < lines.size(); ++i) {
    at[lines[i].xy.front()].push_back(i);
    at[lines[i].xy.back()].push_back(i);
  }
  int32_t contracted = 0;
  for (const auto& [p, ls] : at) {
    if (ls.size() == 2 && ls[0] != ls[1] && !marked.count(p) &&
        lines[ls[0]].diameter == lines[ls[1]].diameter &&
        lines[ls[0]].material == lines[ls[1]].material) {
      ++contracted;
    }
  }
  return {static_cast<int32_t>(at.size()) - contracted,
          static_cast<int32_t>(lines.size()) - contracted};
}

// A point list that frees its vertices when it goes: the list itself only refers to them.
struct HELD_POINT_LIST : DYNAMIC_LIST_OF_VERTEX_WITH_VALUES {
  ~HELD_POINT_LIST() override { deallocate_vertices_with_values(*this); }
};

inline void make_point_list(DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& list, const std::vector<XY>& points) {
  list.init_vertex_with_values_list();
  for (const XY& p : points) {
    auto* v = new VERTEX;
    v->set_vertex(p.first, p.second);
    auto* w = new VERTEX_WITH_VALUES;
    w->init_vertex_with_values(v, true, true);
    list.add_vertex_with_values_to_list(w);
  }
}

// Points matched (mark 1, identifiers 1, 2, ...), branches of equal diameter and material
// merged, nodes numbered, and the link table walked from the first end in sorted order with
// the points as chambers of the given mark 1.
struct TREE_BUILD {
  TREE_BRANCH_ENDS ends;
  Array2<int32_t> end_marks, node_table;
  TREE_LINK_TABLE table;
  int32_t node_count = 0, first_end = 0, branch_count = 0;
};

inline void build_link_table(TREE_ZONES& set, const DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& points,
                             TREE_BUILD& b, bool merge = true) {
  std::vector<int32_t> identifiers;
  for (int32_t k = 1; k <= points.count; ++k) identifiers.push_back(k);
  match_points_to_tree_ends(set, points, b.ends, b.end_marks, 1, identifiers, b.branch_count, true);
  if (merge) {
    const int32_t d = find_element_by_name_in_list("Diameter", set);
    const int32_t m = find_element_by_name_in_list("Material", set);
    merge_equal_consecutive_branches(set, b.end_marks, {d, m});
  }
  number_tree_nodes(set, b.ends, b.node_table, b.first_end, b.node_count);
  build_tree_link_table(set, b.end_marks, b.node_table, b.node_count, b.ends, b.first_end, {1}, {},
                        {}, b.table);
}

}  // namespace nolt::test
