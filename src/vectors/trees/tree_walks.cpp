// Walks of the trees of a tree set into new zone sets.
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "vectors/trees/zone_trees.hpp"

namespace nolt {

namespace {

// Within 1e-8 in every coordinate of a's dimension (a listed vertex measures by its own).
bool coincide(const VERTEX& a, const VERTEX& b) { return a.is_same_vertex(b, 1e-8); }

// A new zone with the header of branch e's zone and a new vector (or vector with values) with
// the attributes of e's vector.
struct NewReach {
  ZONE* zone = nullptr;
  VECTOR* vector = nullptr;
  VECTOR_WITH_VALUES* values = nullptr;

  NewReach(const TREE_ZONES& set, int32_t e) {
    int32_t z = 0, p = 0;
    bool positive = false, with_values = false;
    set.get_zone_and_vector_of_index(e, z, p, positive, with_values);
    const ZONE& source_zone = set.zones.zone(z);
    zone = new ZONE;
    zone->copy_zone_header(source_zone);
    vector = new VECTOR;
    if (with_values) {
      values = new VECTOR_WITH_VALUES;
      const VECTOR_WITH_VALUES& source = *source_zone.vectors_with_values.items(p);
      values->init_vector_with_values(vector, source.one_set, true);
      values->assign_vector_with_values(source);
    } else {
      vector->copy_vector_attributes(set.get_tree(e));
    }
  }
  NewReach(const NewReach&) = delete;
  NewReach& operator=(const NewReach&) = delete;
  ~NewReach() {
    // Not stored: nothing else holds them.
    if (values != nullptr) {
      delete values;  // with the vector it owns
    } else {
      delete vector;
    }
    delete zone;
  }

  void add(const VERTEX& v) { vector->add_point_to_vector(v.x, v.y); }
  // The vector goes into the zone's list of its kind, the zone into `out`.
  void store(ZONES& out) {
    if (values != nullptr) {
      zone->vectors_with_values.add_vector_with_values_to_list(values);
    } else {
      zone->vectors.add_vector_to_list(vector);
    }
    zone->parent = &out;
    out.zones.add_zone_to_list(zone);
    zone = nullptr;
    vector = nullptr;
    values = nullptr;
  }
};

}  // namespace

ZONES* TREE_ZONES::rebuild_trees_as_zones() {
  auto* out = new ZONES;
  // At most one zone per branch: the list grows in large steps meanwhile, not by 100 at a time
  // (each step copies the whole list).
  int64_t branches = 0;
  for (int32_t t = 1; t <= nb_trees; ++t) branches += trees(t).branches.count;
  const int32_t increment = out->zones.increment;
  out->zones.increment = static_cast<int32_t>(std::max<int64_t>(increment, branches / 8));
  for (int32_t t = 1; t <= nb_trees; ++t) {
    int32_t e = trees(t).outlet;
    chain_tree_branches(*out, e);
  }
  out->zones.increment = increment;
  return out;
}

ZONES* TREE_ZONES::split_trees(double step, double tolerance, bool equal_parts) {
  auto out = std::make_unique<ZONES>();
  if (nb_trees != 1) {
    write_list() << "ATTENTION: plusieurs arbres sont presents lors du splitting ==> non géré";
    wait_for_enter();
  }
  if (nb_trees < 1) return out.release();
  const TREE_VECTORS& tree = trees(1);
  for (int32_t i = 1; i <= tree.branches.count; ++i) {
    const int32_t k = tree.branches.values(i);
    int32_t z = 0, p = 0;
    bool positive = false, with_values = false;
    get_zone_and_vector_of_index(k, z, p, positive, with_values);
    std::unique_ptr<VECTOR> a, b;
    if (equal_parts) {
      get_tree(k).resample_vector_evenly(a, b, step, tolerance);
    } else {
      get_tree(k).resample_vector_with_profile(a, b, step, tolerance);
    }
    auto* zone = new ZONE;
    zone->name = zones.zone(z).name;
    zone->parent = out.get();
    zone->vectors.add_vector_to_list(a.release());
    out->zones.add_zone_to_list(zone);
  }
  return out.release();
}

void TREE_ZONES::chain_tree_branches(ZONES& out, int32_t& e) {
  // Pending junctions with the next entry to look at; walked in the order a recursion over the
  // entries would take.
  std::vector<std::pair<const TREE_NODE*, int32_t>> pending;
  int32_t current = e;
  bool first = true;
  for (;;) {
    NewReach reach(*this, current);
    reach.add(get_tree_branch(current));
    get_tree(current).level = -9999;
    const TREE_NODE* node = get_tree_node(current, true);
    bool broken = false;
    while (node != nullptr && node->nb_ends == 2) {
      if (node->ends(1) == -current) {
        current = node->ends(2);
      } else if (node->ends(2) == -current) {
        current = node->ends(1);
      } else {
        write_list() << "ATTENTION: la clef d un vertex de tree_node n est pas logique...";
        wait_for_enter();
        broken = true;  // the chain ends at this node
        break;
      }
      reach.add(get_tree_branch(current));
      get_tree(current).level = -9999;
      node = get_tree_node(current, true);
    }
    reach.add(get_tree_branch(current, true));
    reach.store(out);
    // The caller's branch follows its own chain only; the chains upstream are walked apart.
    if (first) e = current;
    first = false;
    if (!broken && node != nullptr && node->nb_ends >= 3) pending.emplace_back(node, 1);
    // The next entry, not taken yet, of the innermost pending junction.
    bool next = false;
    while (!pending.empty() && !next) {
      auto& [n, i] = pending.back();
      while (i <= n->nb_ends && get_tree(n->ends(i)).level == -9999) ++i;
      if (i > n->nb_ends) {
        pending.pop_back();
      } else {
        current = n->ends(i++);
        next = true;
      }
    }
    if (!next) return;
  }
}

void TREE_ZONES::extract_tree_reach(int32_t e, std::span<VERTEX* const> listed,
                                    const TREE_ZONES& source, bool& recording) {
  std::vector<std::pair<const TREE_NODE*, int32_t>> pending;
  int32_t current = e;
  for (;;) {
    const TREE_NODE* junction = nullptr;
    {
      auto reach = std::make_unique<NewReach>(source, current);
      const VERTEX& s = source.get_tree_branch(current);
      const VERTEX& u = source.get_tree_branch(current, true);
      VECTOR& v = source.get_tree(current);
      v.level = -9999;
      const TREE_NODE* n = source.get_tree_node(current, true);
      for (const VERTEX* l : listed)
        if (l != nullptr && coincide(*l, s)) recording = true;
      if (recording) reach->add(s);
      const SEGMENT_PTR* c = nullptr;
      bool forward = true;
      if (v.first_segment != nullptr && coincide(s, *v.first_segment->vertex)) {
        c = v.first_segment->next;
      } else if (v.last_segment != nullptr && coincide(s, *v.last_segment->vertex)) {
        c = v.last_segment->previous;
        forward = false;
      } else {
        write_list() << "Le noeud downstream n est pas une extremite de la branche";
        wait_for_enter();
        n = nullptr;
        reach.reset();  // the branch is skipped
      }
      if (reach) {
        for (int32_t k = 0; c != nullptr && k < v.nb_vertices;
             ++k, c = forward ? c->next : c->previous) {
          if (coincide(*c->vertex, u)) break;
          if (recording) reach->add(*c->vertex);
          for (const VERTEX* l : listed) {
            if (l == nullptr || !coincide(*l, *c->vertex)) continue;
            if (recording) {
              recording = false;
              reach->store(*this);
              reach = std::make_unique<NewReach>(source, current);  // a later restart
            } else {
              recording = true;
              reach->add(*c->vertex);
            }
          }
        }
        if (n == nullptr || n->nb_ends == 1 || n->nb_ends >= 3) {
          reach->add(u);
          if (recording) reach->store(*this);
        }
        if (n != nullptr && n->nb_ends >= 3) junction = n;
      }
    }
    if (junction != nullptr) pending.emplace_back(junction, 1);
    bool next = false;
    while (!pending.empty() && !next) {
      auto& [n, i] = pending.back();
      while (i <= n->nb_ends && source.get_tree(n->ends(i)).level == -9999) ++i;
      if (i > n->nb_ends) {
        pending.pop_back();
      } else {
        current = n->ends(i++);
        next = true;
      }
    }
    if (!next) return;
  }
}

}  // namespace nolt
