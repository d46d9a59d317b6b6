// The half-lines of the network's borders merged where they cross, the polygon of every node
// joined from them, and the cut of half-lines at their junctions.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/text/text.hpp"
#include "fv1d/network/mesh_1d_fv.hpp"
#include "fv1d/zones/zones_of_influence.hpp"

namespace nolt {

namespace {

// Two crossing points of one side are one junction when they coincide within this (metres).
constexpr double junction_tolerance = 1e-8;

// One crossing of half-lines e < f of one side: the point and its abscissa along each line.
struct INFLUENCE_CROSSING {
  VERTEX point;
  int32_t e = 0;
  int32_t f = 0;
  double along_e = 0.0;
  double along_f = 0.0;
  int32_t group = 0;
  bool done = false;
};

// The first crossing of line `of` by `with`: its point and its abscissa along `of`.
bool first_crossing(VECTOR& of, VECTOR& with, VERTEX* point, double& abscissa) {
  DYNAMIC_LIST_OF_VERTEX points;
  DYNAMIC_LIST_OF_DOUBLE abscissae;
  const bool found = of.find_crossings_with_polyline(with, points, abscissae);
  if (found) {
    if (point != nullptr) point->copy_vertex(points.vertex(1));
    abscissa = abscissae.values(1);
  }
  release_listed_vertices(points);
  return found;
}

void merge_one_side(ZONES& set, double distance) {
  if (set.zones.count < 1) return;
  ZONE& zone = set.zones.zone(1);
  const int32_t m = zone.vectors.count;
  for (int32_t v = 1; v <= m; ++v) zone.vectors.vector(v).compute_vector_lengths(nullptr, nullptr, true);

  std::vector<INFLUENCE_CROSSING> records;
  for (int32_t e = 1; e < m; ++e) {
    for (int32_t f = e + 1; f <= m; ++f) {
      VECTOR& a = zone.vectors.vector(e);
      VECTOR& b = zone.vectors.vector(f);
      INFLUENCE_CROSSING c;
      if (!first_crossing(a, b, &c.point, c.along_e)) continue;
      // The search along f excludes segment starts as the one along e does; where it misses
      // the point (an end shared by both), its distance from f's start stands for it.
      if (!first_crossing(b, a, nullptr, c.along_f) && b.first_segment != nullptr)
        c.along_f = std::hypot(c.point.x - b.first_segment->vertex->x, c.point.y - b.first_segment->vertex->y);
      c.e = e;
      c.f = f;
      records.push_back(c);
    }
  }
  const int32_t k = static_cast<int32_t>(records.size());

  // Coinciding points share a group number.
  int32_t next = 1;
  for (int32_t a = 0; a + 1 < k; ++a) {
    for (int32_t b = a + 1; b < k; ++b) {
      if (!records[a].point.is_same_vertex(records[b].point, junction_tolerance)) continue;
      if (records[a].group == 0 && records[b].group == 0) {
        records[a].group = records[b].group = next++;
      } else {
        records[a].group = records[b].group = std::max(records[a].group, records[b].group);
      }
    }
  }

  // One junction per distinct point, in record order.
  DYNAMIC_LIST_OF_VERTEX points;
  points.init_vertex_list();
  std::vector<VERTEX*> owned;
  std::vector<DYNAMIC_LIST_OF_INTEGER> lines;
  std::vector<DYNAMIC_LIST_OF_DOUBLE> abscissae;
  int32_t last_group = 0;
  const auto new_junction = [&](const INFLUENCE_CROSSING& r) {
    auto* point = new VERTEX;
    point->copy_vertex(r.point);
    owned.push_back(point);
    points.add_vertex_to_list(*point);
    lines.emplace_back().init_list_of_integer();
    abscissae.emplace_back().init_list_of_double();
  };
  const auto add_entries = [&](const INFLUENCE_CROSSING& r) {
    lines.back().add_to_list_of_integer(r.e);
    lines.back().add_to_list_of_integer(r.f);
    abscissae.back().add_to_list_of_double(r.along_e);
    abscissae.back().add_to_list_of_double(r.along_f);
  };
  for (int32_t a = 0; a < k; ++a) {
    INFLUENCE_CROSSING& r = records[a];
    if (r.done) continue;
    if (r.group == 0) {
      new_junction(r);
      add_entries(r);
    } else if (r.group > last_group) {
      last_group = r.group;
      new_junction(r);
      add_entries(r);
      for (int32_t b = 0; b < k; ++b) {
        if (records[b].group != r.group) continue;
        add_entries(records[b]);
        records[b].done = true;
      }
    }
  }

  const int32_t n = static_cast<int32_t>(owned.size());
  Array1<DYNAMIC_LIST_OF_INTEGER> line_lists(n);
  Array1<DYNAMIC_LIST_OF_DOUBLE> abscissa_lists(n);
  for (int32_t q = 1; q <= n; ++q) {
    line_lists(q) = std::move(lines[q - 1]);
    abscissa_lists(q) = std::move(abscissae[q - 1]);
  }
  set.intersect_zones(points, line_lists, abscissa_lists, n, distance);
  // A junction point that no line kept is still ours.
  for (VERTEX* p : owned) {
    if (p->use_count == 0 && p->nb_detached == 0) delete p;
  }
}

}  // namespace

void MESH_1D_FV::merge_crossing_influence_lines_1d() {
  for (ZONES* set : {influence_lines_first.get(), influence_lines_second.get()}) {
    if (set != nullptr) merge_one_side(*set, influence_distance);
  }
}

void MESH_1D_FV::build_zones_of_influence_1d() {
  zones_of_influence = std::make_unique<ZONES>();
  auto* zone = new ZONE;
  zone->vectors.init_vector_list();
  zone->parent = zones_of_influence.get();
  // Vector j of zone r of each side for the border index (j - 1) nb_reaches + r.
  const auto half_line = [&](ZONES* set, int32_t k) -> VECTOR* {
    int32_t r = 0, j = 0;
    split_linear_index_2d(k, nb_reaches, r, j);
    if (set == nullptr || r < 1 || r > set->zones.count) return nullptr;
    ZONE& z = set->zones.zone(r);
    return j >= 1 && j <= z.vectors.count ? &z.vectors.vector(j) : nullptr;
  };
  // The vertices of a half-line from its last to its first, or from its second to its last.
  const auto backwards = [](VECTOR& polygon, VECTOR& line) {
    SEGMENT_PTR* r = line.last_segment;
    for (int32_t c = 0; r != nullptr && c < line.nb_vertices; ++c, r = r->previous)
      polygon.add_vertex_to_vector(*r->vertex);
  };
  const auto onwards = [](VECTOR& polygon, VECTOR& line) {
    SEGMENT_PTR* r = line.first_segment != nullptr ? line.first_segment->next : nullptr;
    for (int32_t c = 1; r != nullptr && c < line.nb_vertices; ++c, r = r->next)
      polygon.add_vertex_to_vector(*r->vertex);
  };
  for (int32_t i = 1; i <= nodes.size(); ++i) {
    if (!nodes(i)) continue;
    NODE_1D_FV& node = *nodes(i);
    if (node.first_border == nullptr || node.second_border == nullptr) continue;
    const int32_t ka = node.first_border->influence_line_index;
    const int32_t kb = node.second_border->influence_line_index;
    if (ka == -9999 || kb == -9999) continue;
    VECTOR* a1 = half_line(influence_lines_first.get(), ka);
    VECTOR* b1 = half_line(influence_lines_second.get(), ka);
    VECTOR* a2 = half_line(influence_lines_first.get(), kb);
    VECTOR* b2 = half_line(influence_lines_second.get(), kb);
    if (a1 == nullptr || b1 == nullptr || a2 == nullptr || b2 == nullptr) continue;
    auto* polygon = new VECTOR;
    polygon->init_vector();
    backwards(*polygon, *a1);
    onwards(*polygon, *b1);
    backwards(*polygon, *b2);
    onwards(*polygon, *a2);
    polygon->close_vector();
    polygon->parent_zone = zone;
    zone->vectors.add_vector_to_list(polygon);
    node.influence_zone_index = zone->vectors.count;
  }
  zones_of_influence->zones.add_zone_to_list(zone);
}

}  // namespace nolt
