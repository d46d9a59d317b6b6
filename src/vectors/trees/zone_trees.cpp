#include "vectors/trees/zone_trees.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <span>
#include <string>
#include <utility>

#include "core/console/stop.hpp"
#include "core/text/text.hpp"

namespace nolt {

// ---------------------------------------------------------------------------------------------
// Node lists

DYNAMIC_LIST_OF_TREE_NODES::DYNAMIC_LIST_OF_TREE_NODES(DYNAMIC_LIST_OF_TREE_NODES&& other) noexcept
    : storage(std::move(other.storage)),
      increment(other.increment),
      count(other.count),
      capacity(other.capacity) {
  other.count = other.capacity = 0;
}

DYNAMIC_LIST_OF_TREE_NODES& DYNAMIC_LIST_OF_TREE_NODES::operator=(
    DYNAMIC_LIST_OF_TREE_NODES&& other) noexcept {
  if (this != &other) {
    release();
    storage = std::move(other.storage);
    increment = other.increment;
    count = other.count;
    capacity = other.capacity;
    other.count = other.capacity = 0;
  }
  return *this;
}

void DYNAMIC_LIST_OF_TREE_NODES::grow_tree_node_list(int32_t n) {
  count += n;
  if (capacity >= count) return;
  capacity += std::max(n, increment);
  Array1<TREE_NODE*> grown(capacity);
  for (int32_t i = 1; i <= count - n && i <= storage.size(); ++i) grown(i) = storage(i);
  storage = std::move(grown);
}

void DYNAMIC_LIST_OF_TREE_NODES::add_tree_node(TREE_NODE* node) {
  grow_tree_node_list(1);
  node->position = count;
  storage(count) = node;
}

void DYNAMIC_LIST_OF_TREE_NODES::init_tree_node_list(std::optional<int32_t> increment_value) {
  release();
  increment = increment_value.value_or(5);
  storage.allocate(1);
}

void DYNAMIC_LIST_OF_TREE_NODES::release() {
  for (int32_t i = 1; i <= count && i <= storage.size(); ++i) {
    delete storage(i);
    storage(i) = nullptr;
  }
  storage.deallocate();
  count = 0;
  capacity = 0;
}

// ---------------------------------------------------------------------------------------------
// One tree

void TREE_VECTORS::init_tree_vectors(std::optional<int32_t> node_increment,
                                     std::optional<int32_t> branch_increment,
                                     std::optional<int32_t> source_increment) {
  nodes.init_tree_node_list(node_increment.value_or(5));
  branches.init_list_of_integer(branch_increment.value_or(1000));
  loop_branches.init_list_of_integer(branch_increment.value_or(1000));
  sources.init_list_of_integer(source_increment.value_or(1000));
}

int32_t TREE_VECTORS::compute_tree_vector_levels() {
  const int32_t b = branches.count;
  level_start.allocate(b + 1);
  branches_by_level.allocate(b);
  nb_levels = 0;
  if (b < 1 || tree_set == nullptr) return 0;
  // Unset the levels first, so that an ordering again (after a walk or a rebuild) starts clean.
  for (int32_t i = 1; i <= b; ++i) tree_set->get_tree(branches.values(i)).level = -9999;
  // Level 1 is the outlet alone, closed at 2 even in a tree of one branch.
  level_start(1) = 1;
  level_start(2) = 2;
  branches_by_level(1) = outlet;
  tree_set->get_tree(outlet).level = 1;
  int32_t k = 1;
  if (b >= 2) {
    int32_t u = 2;
    while (u <= b) {
      const int32_t before = u;
      for (int32_t j = level_start(k); j < level_start(k + 1); ++j) {
        const TREE_NODE* node = tree_set->get_tree_node(branches_by_level(j), true);
        if (node == nullptr) continue;
        for (int32_t e = 1; e <= node->nb_ends && u <= b; ++e) {
          VECTOR& v = tree_set->get_tree(node->ends(e));
          if (v.level != -9999) continue;
          v.level = k + 1;
          branches_by_level(u++) = node->ends(e);
        }
      }
      if (u == before) break;  // the rest is not reachable from the outlet through nodes
      level_start(k + 2) = u;
      ++k;
    }
  }
  nb_levels = k;
  return k;
}

void TREE_VECTORS::release() {
  level_start.deallocate();
  branches_by_level.deallocate();
  branches.reset_list_of_integer();
  sources.reset_list_of_integer();
  loop_branches.reset_list_of_integer();
  nodes.release();
  nb_levels = 0;
  has_loops = false;
  outlet = 0;
  tree_set = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Branch index

void TREE_ZONES::get_zone_and_vector_of_index(int32_t k, int32_t& zone, int32_t& position,
                                              bool& positive, bool& with_values) const {
  positive = k > 0;
  split_linear_index_2d(std::abs(k), index_stride, zone, position);
  with_values = zone > index_stride / 2;
  if (with_values) zone -= index_stride / 2;
}

VECTOR& TREE_ZONES::get_tree(int32_t k) const {
  int32_t z = 0, p = 0;
  bool positive = false, with_values = false;
  get_zone_and_vector_of_index(k, z, p, positive, with_values);
  VECTOR* v = nullptr;
  if (k != 0 && z >= 1 && z <= zones.count && p >= 1) {
    const ZONE& zone = zones.zone(z);
    if (with_values) {
      if (p <= zone.vectors_with_values.count) v = zone.vectors_with_values.items(p)->vector;
    } else if (p <= zone.vectors.count) {
      v = zone.vectors.items(p);
    }
  }
  if (v == nullptr)
    stop("ERROR in the tree network: the branch index " + std::to_string(k) + " names no vector");
  return *v;
}

VERTEX& TREE_ZONES::get_tree_branch(int32_t k, bool other_end) const {
  VECTOR& v = get_tree(k);
  const bool first = (k > 0) != other_end;
  // Once closed, last_segment designates the first record: a ring ends where it starts.
  SEGMENT_PTR* r = first ? v.first_segment : v.last_segment;
  if (r == nullptr || r->vertex == nullptr)
    stop("ERROR in the tree network: the branch index " + std::to_string(k) +
         " names an empty vector");
  return *r->vertex;
}

TREE_NODE* TREE_ZONES::get_tree_node(int32_t k, bool other_end) const {
  const VECTOR& v = get_tree(k);
  return (k > 0) != other_end ? v.start_node : v.end_node;
}

TREE_NODE& TREE_ZONES::get_tree_of_vector(int32_t m) const {
  int32_t t = nb_trees > 0 ? m % nb_trees : 0;
  if (t == 0) t = nb_trees;
  const int32_t p = nb_trees > 0 ? (m - t) / nb_trees + 1 : 0;
  if (t < 1 || t > nb_trees || p < 1 || p > trees(t).nodes.count)
    stop("ERROR in the tree network: no node of index " + std::to_string(m));
  return trees(t).nodes.node(p);
}

SEGMENT_PTR* TREE_ZONES::get_branch_of_node(int32_t k, bool other_end) const {
  const VECTOR& v = get_tree(k);
  if ((k > 0) != other_end) return v.first_segment;
  return v.last_segment != nullptr ? v.last_segment->previous : nullptr;
}

VECTOR_WITH_VALUES* TREE_ZONES::get_vector_with_values_of_branch(int32_t k) const {
  int32_t z = 0, p = 0;
  bool positive = false, with_values = false;
  get_zone_and_vector_of_index(k, z, p, positive, with_values);
  if (k == 0 || z < 1 || z > zones.count || p < 1)
    stop("ERROR in the tree network: the branch index " + std::to_string(k) + " names no vector");
  if (!with_values) return nullptr;
  const ZONE& zone = zones.zone(z);
  if (p > zone.vectors_with_values.count)
    stop("ERROR in the tree network: the branch index " + std::to_string(k) + " names no vector");
  return zone.vectors_with_values.items(p);
}

// ---------------------------------------------------------------------------------------------
// Build

namespace {

struct EndRow {
  int32_t branch = 0;
  int32_t kind = 0;  // 1 first vertex, 2 last vertex
  int32_t index = 0;
  double x = 0.0, y = 0.0, z = 0.0;
  int32_t multiplicity = 1;
  int32_t node_first = 0;  // position (in the sorted order) of its node's first row
};

}  // namespace

void TREE_ZONES::build_tree_network() {
  reset_trees();
  const int32_t nz = zones.count;
  index_stride = 2 * nz;

  // The branches are the vectors in use.
  hold_zone_vectors();
  std::vector<std::pair<int32_t, VECTOR*>> branch_vectors;  // (end index k > 0, vector)
  for (int32_t z = 1; z <= nz; ++z) {
    ZONE& zone = zones.zone(z);
    for (int32_t p = 1; p <= zone.vectors.count; ++p) {
      VECTOR* v = zone.vectors.items(p);
      if (v != nullptr && v->used && v->first_segment != nullptr)
        branch_vectors.emplace_back(linear_index_2d(z, p, index_stride), v);
    }
    for (int32_t p = 1; p <= zone.vectors_with_values.count; ++p) {
      VECTOR_WITH_VALUES* o = zone.vectors_with_values.items(p);
      if (o != nullptr && o->vector != nullptr && o->vector->used &&
          o->vector->first_segment != nullptr)
        branch_vectors.emplace_back(linear_index_2d(nz + z, p, index_stride), o->vector);
    }
  }
  const auto g = static_cast<int32_t>(branch_vectors.size());
  if (g == 0) return;

  // The end table: rows 2b - 1 (first vertex) and 2b (last vertex) of branch b.
  const int32_t n = 2 * g;
  std::vector<EndRow> rows(n + 1);
  for (int32_t b = 1; b <= g; ++b) {
    const auto& [k, v] = branch_vectors[b - 1];
    const VERTEX& a = get_tree_branch(k);
    const VERTEX& c = get_tree_branch(-k);
    rows[2 * b - 1] = EndRow{b, 1, k, a.x, a.y, a.z};
    rows[2 * b] = EndRow{b, 2, -k, c.x, c.y, c.z};
  }

  if (g == 1) {
    allocate_tree_list(1);
    TREE_VECTORS& t = trees(1);
    t.init_tree_vectors(0, 1, 1);
    t.tree_set = this;
    const int32_t k = rows[1].index;
    const bool outlet_last = rows[1].z >= rows[2].z;
    t.outlet = outlet_last ? -k : k;
    t.sources.add_to_list_of_integer(outlet_last ? k : -k);
    t.branches.add_to_list_of_integer(t.outlet);
    compute_tree_levels();
    return;
  }

  // Coincident ends by sorting: x groups measured from their first row, then nodes within each
  // group by y measured from the node's first row.
  std::vector<int32_t> order(n);
  std::iota(order.begin(), order.end(), 1);
  std::stable_sort(order.begin(), order.end(),
                   [&](int32_t a, int32_t b) { return rows[a].x < rows[b].x; });
  for (int32_t s = 0; s < n;) {
    int32_t e = s + 1;
    while (e < n && std::fabs(rows[order[e]].x - rows[order[s]].x) <= 1e-8) ++e;
    std::stable_sort(order.begin() + s, order.begin() + e,
                     [&](int32_t a, int32_t b) { return rows[a].y < rows[b].y; });
    for (int32_t q = s; q < e;) {
      int32_t r = q + 1;
      while (r < e && std::fabs(rows[order[r]].y - rows[order[q]].y) <= 1e-8) ++r;
      for (int32_t w = q; w < r; ++w) {
        rows[order[w]].multiplicity = r - q;
        rows[order[w]].node_first = q;
      }
      q = r;
    }
    s = e;
  }
  // The rows of the node of row r, in sorted order.
  auto node_rows = [&](int32_t r) {
    const int32_t f = rows[r].node_first;
    return std::span<const int32_t>(order.data() + f, static_cast<size_t>(rows[r].multiplicity));
  };
  auto other_end = [](int32_t r) { return r % 2 == 1 ? r + 1 : r - 1; };

  std::vector<int32_t> free_ends;
  for (int32_t r = 1; r <= n; ++r)
    if (rows[r].multiplicity == 1) free_ends.push_back(r);
  std::stable_sort(free_ends.begin(), free_ends.end(),
                   [&](int32_t a, int32_t b) { return rows[a].z < rows[b].z; });

  // Breadth-first traversal from each free end not reached yet, lowest first.
  std::vector<int32_t> visits(g + 1, 0);
  std::vector<char> marked(n + 1, 0);
  std::vector<int32_t> queue;
  queue.reserve(n);
  struct TreeCounts {
    int32_t start = 0, branches = 0, free_ends = 0, junctions = 0;
  };
  std::vector<TreeCounts> found;
  for (int32_t r0 : free_ends) {
    if (marked[r0]) continue;
    TreeCounts c;
    c.start = static_cast<int32_t>(queue.size());
    queue.push_back(r0);
    for (size_t q = static_cast<size_t>(c.start); q < queue.size(); ++q) {
      const int32_t r = queue[q];
      marked[r] = 1;
      const int32_t b = rows[r].branch;
      if (++visits[b] == 1) ++c.branches;
      const int32_t o = other_end(r);
      marked[o] = 1;
      if (rows[o].multiplicity == 1) {
        ++c.free_ends;
      } else {
        bool appended = false;
        for (int32_t w : node_rows(o)) {
          if (marked[w]) continue;
          marked[w] = 1;
          queue.push_back(w);
          appended = true;
        }
        if (appended) ++c.junctions;
      }
    }
    found.push_back(c);
  }

  allocate_tree_list(static_cast<int32_t>(found.size()));
  std::fill(marked.begin(), marked.end(), 0);
  for (int32_t t = 1; t <= nb_trees; ++t) {
    const TreeCounts& c = found[t - 1];
    const int32_t end = t < nb_trees ? found[t].start : static_cast<int32_t>(queue.size());
    TREE_VECTORS& tree = trees(t);
    tree.init_tree_vectors(std::max(c.junctions, 1), std::max(c.branches, 1),
                           std::max(c.free_ends, 1));
    tree.tree_set = this;
    const int32_t r0 = queue[c.start];
    tree.outlet = rows[r0].index;
    marked[r0] = 1;
    tree.branches.add_to_list_of_integer(tree.outlet);
    if (c.branches == 1) {
      const int32_t o = other_end(r0);
      marked[o] = 1;
      tree.sources.add_to_list_of_integer(rows[o].index);
      continue;
    }
    for (int32_t q = c.start + 1; q < end; ++q) {
      const int32_t row = queue[q];
      const int32_t b = rows[row].branch;
      if (visits[b] > 0) tree.branches.add_to_list_of_integer(rows[row].index);
      if (visits[b] > 1) {
        visits[b] = -visits[b];
        tree.has_loops = true;
        tree.loop_branches.add_to_list_of_integer(tree.branches.count);
      }
      if (!marked[row]) {
        marked[row] = 1;
        if (rows[row].multiplicity != 1) {
          auto* node = new TREE_NODE;
          node->nb_ends = rows[row].multiplicity;
          node->ends.allocate(node->nb_ends);
          int32_t e = 0;
          for (int32_t w : node_rows(row)) {
            node->ends(++e) = rows[w].index;
            marked[w] = 1;
          }
          link_node_to_branch_ends(*node);
          tree.nodes.add_tree_node(node);
        } else {
          tree.sources.add_to_list_of_integer(rows[row].index);
        }
      }
      const int32_t o = other_end(row);
      if (!marked[o] && rows[o].multiplicity == 1) {
        marked[o] = 1;
        tree.sources.add_to_list_of_integer(rows[o].index);
      }
    }
  }
  compute_tree_levels();
}

void TREE_ZONES::hold_zone_vectors() {
  for (int32_t z = 1; z <= zones.count; ++z) {
    ZONE& zone = zones.zone(z);
    for (int32_t p = 1; p <= zone.vectors.count; ++p) {
      VECTOR* v = zone.vectors.items(p);
      if (v == nullptr) continue;
      ++v->ref_count;
      held_vectors_.push_back(v);
    }
    for (int32_t p = 1; p <= zone.vectors_with_values.count; ++p) {
      VECTOR_WITH_VALUES* o = zone.vectors_with_values.items(p);
      if (o == nullptr) continue;
      ++o->nb_holders;
      held_values_.push_back(o);
    }
  }
}

void TREE_ZONES::link_node_to_branch_ends(TREE_NODE& node) const {
  for (int32_t e = 1; e <= node.nb_ends; ++e) {
    VECTOR& v = get_tree(node.ends(e));
    (node.ends(e) < 0 ? v.end_node : v.start_node) = &node;
  }
}

void TREE_ZONES::allocate_tree_list(int32_t count) {
  if (trees.size() > 0) reset_trees();
  trees.allocate(count);
  nb_trees = count;
}

void TREE_ZONES::copy_tree_zones(const TREE_ZONES& other) {
  if (&other == this) return;
  reset_trees();
  hold_zone_vectors();
  index_stride = other.index_stride;
  allocate_tree_list(other.nb_trees);
  auto copy_list = [](const DYNAMIC_LIST_OF_INTEGER& from, DYNAMIC_LIST_OF_INTEGER& to) {
    for (int32_t i = 1; i <= from.count; ++i) to.add_to_list_of_integer(from.values(i));
  };
  for (int32_t t = 1; t <= nb_trees; ++t) {
    const TREE_VECTORS& from = other.trees(t);
    TREE_VECTORS& to = trees(t);
    to.init_tree_vectors(from.nodes.increment, from.branches.increment, from.sources.increment);
    to.tree_set = this;
    to.outlet = from.outlet;
    to.has_loops = from.has_loops;
    copy_list(from.branches, to.branches);
    copy_list(from.sources, to.sources);
    copy_list(from.loop_branches, to.loop_branches);
    for (int32_t i = 1; i <= from.nodes.count; ++i) {
      const TREE_NODE& source = from.nodes.node(i);
      auto* node = new TREE_NODE;
      node->nb_ends = source.nb_ends;
      node->ends.allocate(node->nb_ends);
      for (int32_t e = 1; e <= node->nb_ends; ++e) node->ends(e) = source.ends(e);
      to.nodes.add_tree_node(node);
      link_node_to_branch_ends(*node);
    }
  }
  compute_tree_levels();
}

// ---------------------------------------------------------------------------------------------
// Sizes, numbering, levels, reset

void TREE_ZONES::set_tree_branches(Array2<int32_t>& sizes) const {
  sizes.allocate(nb_trees, 3);
  sizes.fill(0);
  for (int32_t t = 1; t <= nb_trees; ++t) {
    const TREE_VECTORS& tree = trees(t);
    sizes(t, 1) = tree.branches.count;
    for (int32_t i = 1; i <= tree.branches.count; ++i) {
      const VECTOR& v = get_tree(tree.branches.values(i));
      sizes(t, 2) += v.nb_segments;
      sizes(t, 3) += v.nb_vertices;
    }
  }
}

void TREE_ZONES::set_tree_node_position(int32_t top_segment, int32_t top_vertex) {
  int32_t segment_up = 1, segment_down = top_segment, vertex_up = 1, vertex_down = top_vertex;
  for (int32_t t = 1; t <= nb_trees; ++t) {
    const TREE_VECTORS& tree = trees(t);
    for (int32_t i = 1; i <= tree.branches.count; ++i) {
      VECTOR& v = get_vector_by_index(tree.branches.values(i));
      v.number_vector_nodes(segment_up, segment_down);
      v.number_vector_vertices_with_ends(vertex_up, vertex_down);
    }
  }
}

void TREE_ZONES::compute_tree_levels() {
  for (int32_t t = 1; t <= nb_trees; ++t) trees(t).compute_tree_vector_levels();
}

void TREE_ZONES::reset_trees() {
  for (int32_t t = 1; t <= trees.size(); ++t) trees(t).release();
  trees.deallocate();
  nb_trees = 0;
  for (VECTOR* v : held_vectors_)
    if (v->ref_count > 0) --v->ref_count;
  for (VECTOR_WITH_VALUES* o : held_values_)
    if (o->nb_holders > 0) --o->nb_holders;
  held_vectors_.clear();
  held_values_.clear();
  for (int32_t z = 1; z <= zones.count; ++z) {
    ZONE& zone = zones.zone(z);
    auto unset = [](VECTOR* v) {
      if (v == nullptr) return;
      v->level = -9999;
      v->start_node = nullptr;
      v->end_node = nullptr;
    };
    for (int32_t p = 1; p <= zone.vectors.count; ++p) unset(zone.vectors.items(p));
    for (int32_t p = 1; p <= zone.vectors_with_values.count; ++p)
      if (zone.vectors_with_values.items(p) != nullptr)
        unset(zone.vectors_with_values.items(p)->vector);
  }
}

void TREE_ZONES::list_sorted_branch_ends(Array1<double>& x, Array1<double>& y,
                                         Array1<int32_t>& tree, Array1<int32_t>& position,
                                         int32_t& count) const {
  std::vector<double> xs, ys;
  std::vector<int32_t> ts, ps;
  for (int32_t t = 1; t <= nb_trees; ++t) {
    for (int32_t i = 1; i <= trees(t).branches.count; ++i) {
      const int32_t k = trees(t).branches.values(i);
      const VECTOR_WITH_VALUES* o = get_vector_with_values_of_branch(k);
      if (o == nullptr || o->vector == nullptr || !o->vector->used) continue;
      int32_t z = 0, p = 0;
      bool positive = false, with_values = false;
      get_zone_and_vector_of_index(k, z, p, positive, with_values);
      const int32_t plus = std::abs(k);
      const VERTEX& a = get_tree_branch(plus);
      const VERTEX& b = get_tree_branch(-plus);
      xs.push_back(a.x), ys.push_back(a.y), ts.push_back(t), ps.push_back(p);
      xs.push_back(b.x), ys.push_back(b.y), ts.push_back(t), ps.push_back(-p);
    }
  }
  count = static_cast<int32_t>(xs.size());
  std::vector<int32_t> order(count);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    return xs[a] < xs[b] || (xs[a] == xs[b] && ys[a] < ys[b]);
  });
  x.allocate(count);
  y.allocate(count);
  tree.allocate(count);
  position.allocate(count);
  for (int32_t i = 1; i <= count; ++i) {
    const int32_t s = order[i - 1];
    x(i) = xs[s];
    y(i) = ys[s];
    tree(i) = ts[s];
    position(i) = ps[s];
  }
}

// ---------------------------------------------------------------------------------------------
// Vector and record helpers

VERTEX get_segment_midpoint(const SEGMENT_PTR& record) {
  auto coords = [](const VERTEX* v, double c[3]) {
    c[0] = c[1] = c[2] = 0.0;
    if (v == nullptr || v->nb_coords < 1 || v->nb_coords > 3) return;
    c[0] = v->x;
    if (v->nb_coords >= 2) c[1] = v->y;
    if (v->nb_coords >= 3) c[2] = v->z;
  };
  double a[3], b[3];
  coords(record.vertex, a);
  if (record.next != nullptr) {
    coords(record.next->vertex, b);
  } else {
    coords(record.vertex, b);
  }
  VERTEX m;
  m.set_vertex(0.5 * (a[0] + b[0]), 0.5 * (a[1] + b[1]), 0.5 * (a[2] + b[2]), 3, 0, 0);
  return m;
}

}  // namespace nolt
