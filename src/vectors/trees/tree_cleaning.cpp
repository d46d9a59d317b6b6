// Cleaning the geometry of a tree network: snapping free ends, cutting vectors at free ends and
// the simplification that chains both; zones made from vertex lists and stubs.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"
#include "vectors/copies/zone_set_copies.hpp"
#include "vectors/trees/zone_trees.hpp"

namespace nolt {

namespace {

// The free ends of every tree: its other free ends in list order, then its outlet.
std::vector<int32_t> free_end_entries(const TREE_ZONES& set) {
  std::vector<int32_t> out;
  for (int32_t t = 1; t <= set.nb_trees; ++t) {
    const TREE_VECTORS& tree = set.trees(t);
    for (int32_t i = 1; i <= tree.sources.count; ++i) out.push_back(tree.sources.values(i));
    out.push_back(tree.outlet);
  }
  return out;
}

VERTEX& first_vertex(const VECTOR& v) { return *v.first->vertex; }
VERTEX& last_vertex(const VECTOR& v) {
  return v.closed ? *v.first->previous->vertex : *v.last->vertex;
}

// Cuts the open vector at v, which lies on the segment of record r: r's next vertex c moves to
// v and ends the vector; the new vector runs from v through c's old place and the rest.
void cut_at(VECTOR& old, SEGMENT_PTR& r, const VERTEX& v, VECTOR& piece) {
  SEGMENT_PTR* c = r.next;
  piece.add_point_to_vector(v.x, v.y);
  for (const SEGMENT_PTR* s = c; s != nullptr; s = s->next) {
    piece.add_point_to_vector(s->vertex->x, s->vertex->y);
  }
  c->vertex->x = v.x;
  c->vertex->y = v.y;
  while (old.last != c) old.remove_segment(old.last, true);
}

}  // namespace

void TREE_ZONES::snap_tree_free_ends(double tolerance, bool with_values,
                                     std::optional<std::string_view> file_name) {
  reset_trees();
  build_tree_network();
  const std::vector<int32_t> ends = free_end_entries(*this);
  std::string moves;
  bool moved_any = false;
  for (const int32_t e : ends) {
    VERTEX& v = get_tree_branch(e);
    double d = tolerance;
    const VERTEX* target = nullptr;
    for (const int32_t other : ends) {
      if (other == e) continue;
      const VERTEX& w = get_tree_branch(other);
      const double to = v.distance_to_vertex(w);
      if (to < d) {
        d = to;
        target = &w;
      }
    }
    if (target == nullptr && with_values) {
      for (int32_t z = 1; z <= zones.count; ++z) {
        const ZONE& zone = zones.zone(z);
        for (int32_t j = 1; j <= zone.vectors_with_values.count; ++j) {
          const VECTOR_WITH_VALUES* o = zone.vectors_with_values.items(j);
          if (o == nullptr || o->vector == nullptr || o->vector->nb_vertices < 1) continue;
          const VERTEX& f = first_vertex(*o->vector);
          const VERTEX& l = last_vertex(*o->vector);
          const double d1 = v.distance_to_vertex(f), d2 = v.distance_to_vertex(l);
          const double m = std::min(d1, d2);
          if (m > 1e-8 && m < d) {
            target = d2 < d1 ? &l : &f;
            d = m;
          }
        }
      }
    }
    // An end already where it is sent (onto an end moved there before) does not count as moved.
    if (target == nullptr || (v.x == target->x && v.y == target->y)) continue;
    v.x = target->x;
    v.y = target->y;
    moved_any = true;
    if (file_name.has_value()) {
      moves += clean_text(double_to_text(v.x)) + "," + clean_text(double_to_text(v.y)) + "\n";
    }
  }
  if (file_name.has_value()) {
    if (moved_any) {
      const std::string name(*file_name);
      if (!write_whole_file(name, moves)) stop("Error writing file: " + name);
    } else {
      write_list() << "No modifications of coordinates in the trees";
    }
  }
  reset_trees();
  build_tree_network();
}

void TREE_ZONES::split_vectors_at_free_ends(bool with_values) {
  build_tree_network();
  for (const int32_t e : free_end_entries(*this)) {
    VERTEX& v = get_tree_branch(e);
    for (int32_t z = 1; z <= zones.count; ++z) {
      ZONE& zone = zones.zone(z);
      // Vectors appended while this free end is looked at are not visited for it.
      const int32_t count = with_values ? zone.vectors_with_values.count : zone.vectors.count;
      for (int32_t j = 1; j <= count; ++j) {
        VECTOR_WITH_VALUES* o = with_values ? zone.vectors_with_values.items(j) : nullptr;
        VECTOR* old = with_values ? (o != nullptr ? o->vector : nullptr) : zone.vectors.items(j);
        if (old == nullptr || !old->in_use || !is_vertex_on_vector(v, *old)) continue;
        if (!with_values) v.nb_coordinates = 2;
        // The segment the free end lies on; a ring is never cut.
        SEGMENT_PTR* r = old->find_nearest_segment(v.x, v.y);
        if (old->closed || r == nullptr || r->next == nullptr) continue;
        if (!(v.distance_to_vertex(*r->vertex) > 1e-8) ||
            !(v.distance_to_vertex(*r->next->vertex) > 1e-8)) {
          continue;
        }
        auto* piece = new VECTOR;
        piece->zone = &zone;
        if (with_values) {
          auto* values = new VECTOR_WITH_VALUES;
          values->init_vector_with_values(piece, o->one_set, true);
          values->assign_vector_with_values(*o);
          cut_at(*old, *r, v, *piece);
          zone.vectors_with_values.add_vector_with_values_to_list(values);
        } else {
          piece->copy_vector_attributes(*old);
          cut_at(*old, *r, v, *piece);
          zone.vectors.add_vector_to_list(piece);
        }
      }
    }
  }
}

ZONES* TREE_ZONES::simplify_tree_network(double tolerance) {
  std::unique_ptr<TREE_ZONES> copy = copy_zones(*this);
  const bool with_values = check_zone_vector_kinds(*this);
  unflag_duplicate_vectors(*copy, with_values);
  copy->split_vectors_at_free_ends(with_values);
  copy->snap_tree_free_ends(tolerance, with_values);
  ZONES* out = copy->rebuild_trees_as_zones();
  copy->reset_trees();
  return out;
}

void TREE_ZONES::create_zone_from_vertices(int32_t n, std::span<VERTEX> vertices, int32_t parts,
                                           std::optional<int32_t> in_space) {
  const bool plan_view = in_space.value_or(0) == 0;
  VECTOR line;
  for (int32_t k = 0; k < n && k < static_cast<int32_t>(vertices.size()); ++k) {
    line.add_vertex_to_vector(vertices[static_cast<size_t>(k)]);
  }
  const double length = line.measure_vector_length(nullptr, nullptr, plan_view);
  std::unique_ptr<VECTOR> resampled, profile;
  line.resample_vector_with_profile(resampled, profile, length / parts, 0.0, plan_view);
  resampled->in_use = true;
  // The trees and the sort grid designate the old zones' vectors: they go first.
  reset_trees();
  finalize_zones();
  auto* zone = new ZONE;
  zone->zones = this;
  resampled->zone = zone;
  zone->vectors.add_vector_to_list(resampled.release());
  zones.add_zone_to_list(zone);
}

void TREE_ZONES::shrink_vectors_to_stub(int32_t n, std::span<int32_t> zone_indices,
                                        std::span<const double> abscissas) {
  const size_t count =
      std::min({static_cast<size_t>(std::max(n, 0)), zone_indices.size(), abscissas.size()});
  for (size_t i = 0; i < count; ++i) ++zone_indices[i];
  // The single real 0.1 as read into a double.
  const double delta = static_cast<double>(0.1f);
  for (size_t i = 0; i < count; ++i) {
    const int32_t z = zone_indices[i];
    if (z < 1 || z > zones.count) continue;
    const ZONE& zone = zones.zone(z);
    if (zone.vectors_with_values.count < 1) continue;
    const VECTOR_WITH_VALUES* o = zone.vectors_with_values.items(1);
    if (o == nullptr || o->vector == nullptr || o->vector->nb_vertices < 1) continue;
    VERTEX& f = first_vertex(*o->vector);
    VERTEX& l = last_vertex(*o->vector);
    const double x = abscissas[i];
    // The end nearer the abscissa comes next to the farther one.
    VERTEX& kept = std::fabs(l.x - x) > std::fabs(f.x - x) ? l : f;
    VERTEX& moved = &kept == &l ? f : l;
    moved.x = kept.x + delta;
    moved.y = kept.y + delta;
  }
}

}  // namespace nolt
