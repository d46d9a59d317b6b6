// Chains of network nodes along the vectors of a zone set's first zone: each node lists the
// vectors through it with one ordering value per vector; the nodes are chained in the order of
// these values, each chain is written into its vector, and the vector is extended beyond its
// last node along the mean direction in which segments arrive there.

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "core/console/stop.hpp"
#include "core/containers/lists.hpp"
#include "core/sorting/sorting.hpp"
#include "vectors/model/chain_records.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

namespace {

class NodeChains {
 public:
  NodeChains(const Array1<DYNAMIC_LIST_OF_INTEGER>& vectors,
             const Array1<DYNAMIC_LIST_OF_DOUBLE>& values, int32_t n, int32_t nb_vectors)
      : vectors_(vectors), values_(values), n_(n), owner(nb_vectors), parent(n) {
    for (int32_t k = 1; k <= nb_vectors; ++k) owner(k) = 0;
    for (int32_t i = 1; i <= n; ++i) parent(i) = 0;
  }

  // Entries of node i: its vector list and its value list hold the same count.
  int32_t entries(int32_t i) const { return std::min(vectors_(i).count, values_(i).count); }
  int32_t vector_at(int32_t i, int32_t k) const { return vectors_(i).values(k); }
  double value_at(int32_t i, int32_t k) const { return values_(i).values(k); }

  // The last position of vector w in node i's list, 0 when absent.
  int32_t position(int32_t w, int32_t i) const {
    for (int32_t k = entries(i); k >= 1; --k) {
      if (vector_at(i, k) == w) return k;
    }
    return 0;
  }

  // The node that ends i's chain. A chain longer than the node count has closed on itself.
  int32_t chain_end(int32_t i) const {
    for (int32_t steps = 0; steps <= n_; ++steps) {
      if (parent(i) == 0) return i;
      i = parent(i);
    }
    stop("ERROR in link_nodes_into_vectors: the parents of the nodes form a cycle");
  }

  // The node on the chain from r whose parent is x; 0 when the walk up from r ends first.
  int32_t child_on_chain(int32_t r, int32_t x) const {
    for (int32_t steps = 0; steps <= n_; ++steps) {
      if (parent(r) == 0) return 0;
      if (parent(r) == x) return r;
      r = parent(r);
    }
    stop("ERROR in link_nodes_into_vectors: the parents of the nodes form a cycle");
  }

  bool is_a_parent(int32_t candidate) const {
    for (int32_t i = 1; i <= n_; ++i) {
      if (parent(i) == candidate) return true;
    }
    return false;
  }

  // Step 1: owners of the vectors and parents of the nodes, visiting the nodes by their
  // smallest value.
  void link() {
    if (n_ < 1) return;
    Array1<double> key(n_);
    Array1<int32_t> order(n_);
    for (int32_t i = 1; i <= n_; ++i) {
      double smallest = std::numeric_limits<double>::max();
      for (int32_t k = 1; k <= entries(i); ++k) smallest = std::min(smallest, value_at(i, k));
      key(i) = smallest;
      order(i) = i;
    }
    quicksort_doubles_with_integers(1, n_, key.data(), order.data(), n_, n_);
    for (int32_t v = 1; v <= n_; ++v) {
      const int32_t g = order(v);
      for (int32_t j = 1; j <= entries(g); ++j) visit_entry(g, vector_at(g, j));
    }
  }

  void visit_entry(int32_t g, int32_t w) {
    if (w < 1 || w > owner.size()) return;  // not a vector of the first zone
    const int32_t r = owner(w);
    if (r == 0) {
      owner(w) = g;
      return;
    }
    const int32_t end = chain_end(r);
    if (end == g || position(w, end) == 0) return;
    const double a = value_at(g, position(w, g));
    double b = value_at(end, position(w, end));
    if (a > b) {
      parent(end) = g;
      return;
    }
    // Back down the chain towards r until a node whose value does not exceed g's.
    int32_t x = end;
    while (a < b) {
      x = child_on_chain(r, x);
      if (x == 0) {
        owner(w) = g;  // g comes before the whole chain: it takes the vector over
        return;
      }
      if (const int32_t p = position(w, x); p > 0) b = value_at(x, p);
    }
    parent(x) = g;
    // g's own parent: the node after g, by value, on another of g's vectors.
    double best = 9e99;
    int32_t candidate = 0;
    for (int32_t m = 1; m <= entries(g); ++m) {
      const int32_t other = vector_at(g, m);
      if (other == w) continue;
      const double vg = value_at(g, m);
      for (int32_t u = 1; u <= n_; ++u) {
        for (int32_t q = 1; q <= entries(u); ++q) {
          const double vu = value_at(u, q);
          if (vector_at(u, q) == other && vg < vu && vu < best) {
            best = vu;
            candidate = u;
          }
        }
      }
      if (is_a_parent(candidate)) parent(g) = candidate;
    }
  }

 private:
  const Array1<DYNAMIC_LIST_OF_INTEGER>& vectors_;
  const Array1<DYNAMIC_LIST_OF_DOUBLE>& values_;
  int32_t n_;

 public:
  Array1<int32_t> owner;   // per vector of the first zone: the node where its chain starts
  Array1<int32_t> parent;  // per node: the next node of its chain, 0 at the chain's end
};

bool same_plan_position(const VERTEX& a, const VERTEX& b) {
  return std::abs(a.x - b.x) <= 1e-8 && std::abs(a.y - b.y) <= 1e-8;
}

// The record at the far end of an open chain (or the one before the first in a ring).
SEGMENT_PTR* final_record(const VECTOR& v) {
  if (v.first_segment == nullptr) return nullptr;
  return v.first_segment->previous != nullptr ? v.first_segment->previous : v.last_segment;
}

// Unit direction from `from` to `to` in the plane or in space by from's dimension.
std::array<double, 3> direction_between(VERTEX& from, VERTEX& to) {
  SEGMENT_PTR end;
  end.vertex = &to;
  SEGMENT_PTR start;
  start.vertex = &from;
  start.next = &end;
  return start.get_segment_direction();
}

}  // namespace

void ZONES::link_nodes_into_vectors(DYNAMIC_LIST_OF_VERTEX& nodes,
                                    const Array1<DYNAMIC_LIST_OF_INTEGER>& node_vectors,
                                    const Array1<DYNAMIC_LIST_OF_DOUBLE>& node_values, int32_t n,
                                    double length) {
  if (zones.count < 1) return;
  DYNAMIC_LIST_OF_VECTOR& list = zones.zone(1).vectors;
  const int32_t nv = list.count;
  n = std::min({n, nodes.count, static_cast<int32_t>(node_vectors.size()),
                static_cast<int32_t>(node_values.size())});
  NodeChains chains(node_vectors, node_values, n, nv);
  chains.link();

  // Step 2: each chain becomes the vertices of its vector from the second one on. A vector
  // with fewer than two records has no second vertex to replace and is left alone.
  for (int32_t k = 1; k <= nv; ++k) {
    int32_t o = chains.owner(k);
    VECTOR& v = list.vector(k);
    if (o == 0 || v.nb_vertices < 2) continue;
    SEGMENT_PTR* second = v.first_segment->next;
    VERTEX* old = second->vertex;
    VERTEX& node = nodes.vertex(o);
    if (old != &node) {
      // The record now designates the node's vertex: the count moves with it, so that releasing
      // the vector neither frees a node vertex the node list still holds nor leaves the
      // replaced vertex behind unreleased.
      second->vertex = &node;
      ++node.use_count;
      chain::drop_user(old);
      chain::free_vertex_if_unused(old);
    }
    for (int32_t steps = 0; chains.parent(o) != 0; ++steps) {
      if (steps >= n)
        stop("ERROR in link_nodes_into_vectors: the parents of the nodes form a cycle");
      o = chains.parent(o);
      v.append_vertex_to_vector(nodes.vertex(o));
    }
  }

  // Step 3: the end part beyond the last node, along the mean arriving direction.
  for (int32_t k = 1; k <= nv; ++k) {
    VECTOR& v = list.vector(k);
    if (chains.owner(k) == 0 || v.nb_vertices < 2) continue;
    SEGMENT_PTR* tail = final_record(v);
    VERTEX& e = *tail->vertex;
    int32_t m = 0;
    for (int32_t i = 1; i <= n && m == 0; ++i) {
      if (same_plan_position(nodes.vertex(i), e)) m = i;
    }
    if (m == 0) continue;  // the end meets no node
    double sx = 0.0;
    double sy = 0.0;
    int32_t count = 0;
    for (int32_t x = 1; x <= n; ++x) {
      if (chains.parent(x) != m) continue;
      VERTEX& from = nodes.vertex(x);
      from.nb_coords = 2;
      const auto d = direction_between(from, e);
      sx += d[0];
      sy += d[1];
      ++count;
    }
    for (int32_t q = 1; q <= nv; ++q) {
      VECTOR& w = list.vector(q);
      if (w.nb_vertices != 2 || !same_plan_position(*final_record(w)->vertex, e)) continue;
      VERTEX& from = *w.first_segment->vertex;
      from.nb_coords = 2;
      const auto d = direction_between(from, e);
      sx += d[0];
      sy += d[1];
      ++count;
    }
    if (count == 0) continue;  // no direction arrives: nothing to extend along
    const double mx = sx / count;
    const double my = sy / count;
    const double d = tail->previous->vertex->distance_to_vertex(e);
    v.add_point_to_vector(e.x + mx * (length - d), e.y + my * (length - d));
  }
}

}  // namespace nolt
