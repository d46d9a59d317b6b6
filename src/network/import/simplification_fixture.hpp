#pragma once
// Network vector sets for the simplification tests, made in memory: four zones (pipes, pumps,
// valves, weirs) of elements with their attributes, end names and end kinds; the hand-made
// 30-pipe tree with two sources; random trees and looped networks; and the breadth-first
// search that checks the kept elements against the sources.

#include <cmath>
#include <cstdint>
#include <map>
#include <queue>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/containers/text_table.hpp"
#include "network/preparation/network_trees.hpp"
#include "vectors/trees/zone_trees.hpp"

namespace nolt::test {

struct ELEMENT_LAYOUT {
  std::string name;
  double x1, y1, x2, y2;
  std::string diameter = "0.2";
  double length = 1.0;
  int32_t zone = 1;
};

// End names: a point listed here takes that name (and end kind 1 when it is a source, 2
// otherwise); other points "J<x>_<y>".
struct NAMED_POINT {
  double x, y;
  std::string name;
  bool reservoir = false;
};

inline std::string point_name(double x, double y) {
  return "J" + std::to_string(static_cast<long>(std::lround(x))) + "_" +
         std::to_string(static_cast<long>(std::lround(y)));
}

inline void add_element_attribute(VECTOR_WITH_VALUES& w, const std::string& name,
                                  const std::string& value) {
  w.values(1).add_parameter(value, std::nullopt, std::nullopt, true);
  w.values(1).params(w.values(1).count).name = name;
}

// The elements as the four zones of a network vector set, trees built.
inline void make_network_vectors(TREE_ZONES& set, const std::vector<ELEMENT_LAYOUT>& elements,
                                 const std::vector<NAMED_POINT>& points = {}) {
  set.reset_trees();
  set.zones.init_zone_list();
  static const char* lengths[] = {"Length", "Length_Pump", "Length_valve", "Length_Dever"};
  for (int32_t z = 1; z <= 4; ++z) {
    auto* zone = new ZONE;
    zone->name = "zone_" + std::to_string(z);
    zone->position = z;
    zone->parent = &set;
    set.zones.add_zone_to_list(zone);
  }
  for (const ELEMENT_LAYOUT& e : elements) {
    ZONE& zone = set.zones.zone(e.zone);
    auto* v = new VECTOR;
    v->name = e.name;
    v->add_point_to_vector(e.x1, e.y1, 0.0);
    v->add_point_to_vector(e.x2, e.y2, 0.0);
    for (SEGMENT_PTR* r : {v->first_segment, v->last_segment}) {
      r->vertex->name = point_name(r->vertex->x, r->vertex->y);
      r->second_number = 2;
      for (const NAMED_POINT& p : points) {
        if (std::hypot(p.x - r->vertex->x, p.y - r->vertex->y) < 1e-9) {
          r->vertex->name = p.name;
          r->second_number = p.reservoir ? 1 : 2;
          // The first reservoir lies lowest: the trees grow from it.
          if (p.reservoir && &p == &points.front()) r->vertex->z = -10.0;
        }
      }
    }
    auto* w = new VECTOR_WITH_VALUES;
    w->init_vector_with_values(v, true, true);
    w->values(1).name = "Attributes";
    add_element_attribute(*w, "Diameter", e.diameter);
    add_element_attribute(*w, "Material", "PVC");
    add_element_attribute(*w, lengths[e.zone - 1], std::to_string(e.length));
    add_element_attribute(*w, "Activ", "1");
    v->parent_zone = &zone;
    zone.vectors_with_values.add_vector_with_values_to_list(w);
    v->position = zone.vectors_with_values.count;
  }
  set.build_tree_network();
}

// A fixed-element table of one 255-character column.
inline DYNAMIC_LIST_OF_CHARACTER fixed_table(std::initializer_list<const char*> names) {
  DYNAMIC_LIST_OF_CHARACTER t;
  const int32_t widths[] = {255};
  t.init_list_of_character(widths);
  for (const char* n : names) t.add_text_to_list_of_character(n);
  return t;
}

// Names of the elements in use, zone by zone.
inline std::set<std::string> used_names(const TREE_ZONES& set) {
  std::set<std::string> out;
  for (int32_t z = 1; z <= set.zones.count; ++z) {
    const ZONE& zone = set.zones.zone(z);
    for (int32_t k = 1; k <= zone.vectors_with_values.count; ++k) {
      const VECTOR& v = *zone.vectors_with_values.items(k)->vector;
      if (v.used) out.insert(v.name);
    }
  }
  return out;
}

inline VECTOR_WITH_VALUES& element_named(const TREE_ZONES& set, const std::string& name) {
  for (int32_t z = 1; z <= set.zones.count; ++z) {
    const ZONE& zone = set.zones.zone(z);
    for (int32_t k = 1; k <= zone.vectors_with_values.count; ++k) {
      if (zone.vectors_with_values.items(k)->vector->name == name) {
        return *zone.vectors_with_values.items(k);
      }
    }
  }
  throw std::runtime_error("no element " + name);
}

// The hand-made tree: a trunk of ten pipes T1..T10 along y = 0 from source "Vossdal" at (0, 0)
// to source "Orlhain" at (10, 0), and four branches B1..B4 of five pipes each going up from
// x = 2, 4, 6, 8; diameters 0.3 on the trunk and 0.2, 0.15, 0.1, 0.05, 0.04 up each branch.
inline std::vector<ELEMENT_LAYOUT> thirty_pipe_tree() {
  std::vector<ELEMENT_LAYOUT> out;
  for (int32_t i = 1; i <= 10; ++i) {
    out.push_back({"T" + std::to_string(i), i - 1.0, 0.0, double(i), 0.0, "0.3", 100.0});
  }
  static const char* diameters[] = {"0.2", "0.15", "0.1", "0.05", "0.04"};
  for (int32_t b = 1; b <= 4; ++b) {
    for (int32_t k = 1; k <= 5; ++k) {
      out.push_back({"B" + std::to_string(b) + "_" + std::to_string(k), 2.0 * b, k - 1.0, 2.0 * b,
                     double(k), diameters[k - 1], 10.0 * k});
    }
  }
  return out;
}

inline std::vector<NAMED_POINT> two_sources() {
  return {{0.0, 0.0, "Vossdal", true}, {10.0, 0.0, "Orlhain", true}};
}

// Undirected graph of the elements in use: node keys are rounded end coordinates.
using POINT_KEY = std::pair<long, long>;
inline POINT_KEY key_of(const VERTEX& v) {
  return {std::lround(v.x * 1000.0), std::lround(v.y * 1000.0)};
}

// Whether every element in use is reached from a source point through elements in use.
inline bool kept_network_reached_from_sources(const TREE_ZONES& set,
                                              const std::vector<NAMED_POINT>& sources,
                                              std::string* unreached = nullptr) {
  std::map<POINT_KEY, std::vector<const VECTOR*>> at;
  std::vector<const VECTOR*> used;
  for (int32_t z = 1; z <= set.zones.count; ++z) {
    const ZONE& zone = set.zones.zone(z);
    for (int32_t k = 1; k <= zone.vectors_with_values.count; ++k) {
      const VECTOR* v = zone.vectors_with_values.items(k)->vector;
      if (!v->used) continue;
      used.push_back(v);
      at[key_of(*v->first_segment->vertex)].push_back(v);
      at[key_of(*v->last_segment->vertex)].push_back(v);
    }
  }
  std::set<const VECTOR*> seen;
  std::set<POINT_KEY> visited;
  std::queue<POINT_KEY> queue;
  for (const NAMED_POINT& s : sources) {
    VERTEX p;
    p.x = s.x;
    p.y = s.y;
    queue.push(key_of(p));
  }
  while (!queue.empty()) {
    const POINT_KEY k = queue.front();
    queue.pop();
    if (!visited.insert(k).second) continue;
    for (const VECTOR* v : at[k]) {
      if (!seen.insert(v).second) continue;
      queue.push(key_of(*v->first_segment->vertex));
      queue.push(key_of(*v->last_segment->vertex));
    }
  }
  for (const VECTOR* v : used) {
    if (!seen.count(v)) {
      if (unreached != nullptr) *unreached = v->name;
      return false;
    }
  }
  return true;
}

// A random network on a grid: a random spanning tree grown from (0, 0) over `nodes` grid
// points, plus `extra` chords that close loops; sources at (0, 0) and at the last point grown.
// Diameters and lengths drawn from the generator.
inline std::vector<ELEMENT_LAYOUT> random_network(std::mt19937& rng, int32_t nodes, int32_t extra,
                                                  std::vector<NAMED_POINT>& sources) {
  std::vector<std::pair<int, int>> points{{0, 0}};
  std::set<std::pair<int, int>> taken{{0, 0}};
  std::vector<ELEMENT_LAYOUT> out;
  static const char* diameters[] = {"0.3", "0.2", "0.15", "0.1", "0.05"};
  std::uniform_int_distribution<int> pick_d(0, 4), pick_dir(0, 3);
  std::uniform_real_distribution<double> pick_l(1.0, 50.0);
  int32_t n = 0;
  const int dx[] = {1, -1, 0, 0}, dy[] = {0, 0, 1, -1};
  while (static_cast<int32_t>(points.size()) < nodes) {
    std::uniform_int_distribution<size_t> pick_p(0, points.size() - 1);
    const auto p = points[pick_p(rng)];
    const int d = pick_dir(rng);
    const std::pair<int, int> q{p.first + dx[d], p.second + dy[d]};
    if (taken.count(q)) continue;
    taken.insert(q);
    points.push_back(q);
    out.push_back({"P" + std::to_string(++n), double(p.first), double(p.second), double(q.first),
                   double(q.second), diameters[pick_d(rng)], pick_l(rng)});
  }
  std::set<std::pair<std::pair<int, int>, std::pair<int, int>>> edges;
  for (const ELEMENT_LAYOUT& e : out) {
    edges.insert({{int(e.x1), int(e.y1)}, {int(e.x2), int(e.y2)}});
    edges.insert({{int(e.x2), int(e.y2)}, {int(e.x1), int(e.y1)}});
  }
  for (int32_t c = 0, tries = 0; c < extra && tries < 1000; ++tries) {
    std::uniform_int_distribution<size_t> pick_p(0, points.size() - 1);
    const auto p = points[pick_p(rng)];
    const int d = pick_dir(rng);
    const std::pair<int, int> q{p.first + dx[d], p.second + dy[d]};
    if (!taken.count(q) || edges.count({p, q})) continue;
    edges.insert({p, q});
    edges.insert({q, p});
    out.push_back({"P" + std::to_string(++n), double(p.first), double(p.second), double(q.first),
                   double(q.second), diameters[pick_d(rng)], pick_l(rng)});
    ++c;
  }
  sources = {{0.0, 0.0, "Vossdal", true},
             {double(points.back().first), double(points.back().second), "Orlhain", true}};
  return out;
}

}  // namespace nolt::test
