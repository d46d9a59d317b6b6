// The mesher: one reach per skeleton vector, one node per segment, one border per vertex and
// one junction per junction point; then the node and border geometry from the skeleton.
#include <cmath>
#include <string>
#include <unordered_set>

#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "fv1d/network/mesh_1d_fv.hpp"

namespace nolt {

namespace {

// The node numbered like a segment record; the numbering gave every segment one.
NODE_1D_FV* node_numbered(MESH_1D_FV& network, const SEGMENT_PTR* record) {
  return record != nullptr ? network.nodes(record->position).get() : nullptr;
}

}  // namespace

BORDER_FV_1D* MESH_1D_FV::border_at_vertex(const VERTEX& vertex) const {
  const int32_t b = vertex.id;
  if (b < 1 || b > borders.size()) return nullptr;
  return borders(b).get();
}

const JUNCTION_1D_FV* MESH_1D_FV::junction_of_border_1d(const BORDER_FV_1D& border) const {
  for (int32_t j = 1; j <= junctions.size(); ++j) {
    const JUNCTION_1D_FV* junction = junctions(j).get();
    if (junction == nullptr) continue;
    for (int32_t k = 1; k <= junction->connected_borders.size(); ++k)
      if (junction->connected_borders(k) == &border) return junction;
  }
  return nullptr;
}

int32_t MESH_1D_FV::reach_of_branch(int32_t k) const {
  const auto found = reach_of_vector.find(&skeleton.get_vector_by_index(k));
  return found == reach_of_vector.end() ? 0 : found->second;
}

void MESH_1D_FV::mesh_network_1d_fv() {
  log.write_to_file("Mesher", std::nullopt, std::nullopt, false, verbose);
  skeleton.build_tree_network();
  Array2<int32_t> sizes;
  skeleton.set_tree_branches(sizes);
  const int32_t trees = skeleton.nb_trees;

  // A vector of one segment would take two end numbers for its single node, and the end
  // numbers of the reaches after it would collide with inner ones. A vector whose two ends lie
  // at one point (a ring, or a side channel drawn back to where it left) gives its first and
  // last node one border and its junction one connection for both ends: the water it passes
  // round the loop is counted twice or not at all.
  for (int32_t t = 1; t <= trees; ++t) {
    const TREE_VECTORS& tree = skeleton.trees(t);
    for (int32_t i = 1; i <= tree.branches.count; ++i) {
      const int32_t k = tree.branches.values(i);
      const VECTOR& v = skeleton.get_vector_by_index(k);
      const VERTEX* first = v.first_segment != nullptr ? v.first_segment->vertex : nullptr;
      const VERTEX* last = v.last_segment != nullptr ? v.last_segment->vertex : nullptr;
      const bool one_point = v.closed || (first != nullptr && last != nullptr &&
                                          std::fabs(first->x - last->x) <= 1e-8 &&
                                          std::fabs(first->y - last->y) <= 1e-8);
      if (v.nb_segments >= 2 && !one_point) continue;
      int32_t zone = 0, vector = 0;
      bool positive = false, with_values = false;
      skeleton.get_zone_and_vector_of_index(k, zone, vector, positive, with_values);
      const std::string fault =
          v.nb_segments < 2 ? " has a single segment; a reach needs at least two"
                            : " starts and ends at one point; a reach needs two distinct ends";
      stop("ERROR in the network skeleton: vector " + std::to_string(vector) + " of zone " +
               std::to_string(zone) + fault,
           &log);
    }
  }

  // The trees are walked from the free ends: the reaches of a ring that no free end leads to
  // (two reaches drawn round an island, apart from the rest) belong to no tree and would be
  // left out of the network unsaid, its water and its data with them.
  std::unordered_set<const VECTOR*> walked;
  for (int32_t t = 1; t <= trees; ++t)
    for (int32_t i = 1; i <= skeleton.trees(t).branches.count; ++i)
      walked.insert(&skeleton.get_vector_by_index(skeleton.trees(t).branches.values(i)));
  for (int32_t z = 1; z <= skeleton.zones.count; ++z) {
    const ZONE& zone = skeleton.zones.zone(z);
    for (int32_t p = 1; p <= zone.vectors.count; ++p) {
      const VECTOR* v = zone.vectors.items(p);
      if (v == nullptr || !v->used || v->first_segment == nullptr || walked.count(v) > 0) continue;
      stop("ERROR in the network skeleton: vector " + std::to_string(p) + " of zone " + std::to_string(z) +
               " belongs to a ring of reaches with no free end (no outlet, no inflow), which the network "
               "cannot walk; a reach needs a way to a free end",
           &log);
    }
  }

  nb_junctions = 0;
  nb_reaches = 0;
  int32_t n = 0, b = 0;
  for (int32_t t = 1; t <= trees; ++t) {
    nb_junctions += skeleton.trees(t).nodes.count;
    nb_reaches += sizes(t, 1);
    n += sizes(t, 2);
    b += sizes(t, 3);
  }
  junctions.deallocate();
  if (nb_junctions > 0) {
    junctions.allocate(nb_junctions);
    for (auto& j : junctions) j = std::make_unique<JUNCTION_1D_FV>();
  }
  reaches.allocate(nb_reaches);
  for (REACH_1D_FV& r : reaches) r = REACH_1D_FV{};
  node_count = n;
  active_cell_count = n;
  interior_cell_count = n - 2 * nb_reaches;
  nb_borders = b;
  count_inner_borders_1d_fv();
  skeleton.set_tree_node_position(n, b);
  allocate_node_arrays_1d();
  allocate_nodes_and_borders_1d();

  reach_of_vector.clear();
  int32_t m = 1;
  for (int32_t t = 1; t <= trees; ++t) {
    const TREE_VECTORS& tree = skeleton.trees(t);
    for (int32_t i = 1; i <= tree.branches.count; ++i, ++m) {
      REACH_1D_FV& reach = reaches(m);
      reach.owner = this;
      reach.vector_index = tree.branches.values(i);
      VECTOR& v = skeleton.get_vector_by_index(reach.vector_index);
      reach.nb_inner_nodes = v.nb_segments - 2;
      reach_of_vector[&v] = m;
      reach.first_node = node_numbered(*this, v.first_segment);
      reach.last_node = node_numbered(*this, v.last_segment->previous);
      reach.second_node_index = v.first_segment->next->position;
      reach.second_node = node_numbered(*this, v.first_segment->next);
      reach.start_junction_point = v.start_node;
      reach.end_junction_point = v.end_node;
    }
  }

  m = 1;
  for (int32_t t = 1; t <= trees; ++t) {
    const TREE_VECTORS& tree = skeleton.trees(t);
    for (int32_t o = 1; o <= tree.nodes.count; ++o, ++m) {
      const TREE_NODE& point = tree.nodes.node(o);
      JUNCTION_1D_FV& junction = *junctions(m);
      junction.initialise_junction_1d(point.nb_ends, linear_index_2d(t, o, trees), *this);
      for (int32_t k = 1; k <= point.nb_ends; ++k) {
        const int32_t e = point.ends(k);
        VECTOR& v = skeleton.get_vector_by_index(e);
        REACH_1D_FV& reach = reaches(reach_of_vector.at(&v));
        // The orientation sign: -1 at the first vertex of a reach, +1 at its last.
        if (e < 1) {
          reach.end_junction = &junction;
          junction.connected_borders(k) = border_at_vertex(*v.last_segment->vertex);
          junction.border_signs(k) = 1.0;
        } else {
          reach.start_junction = &junction;
          junction.connected_borders(k) = border_at_vertex(*v.first_segment->vertex);
          junction.border_signs(k) = -1.0;
        }
      }
    }
  }
  build_node_geometry_from_skeleton_1d();
}

void MESH_1D_FV::build_node_geometry_from_skeleton_1d() {
  for (int32_t r = 1; r <= nb_reaches; ++r) {
    const REACH_1D_FV& reach = reaches(r);
    VECTOR& v = skeleton.get_vector_by_index(reach.vector_index);
    int32_t zone = 0, vector = 0;
    bool positive = false, with_values = false;
    skeleton.get_zone_and_vector_of_index(reach.vector_index, zone, vector, positive, with_values);
    // One node on the segment of `record` at `position`: address, length, midpoint, bed level.
    const auto place = [&](NODE_1D_FV& node, SEGMENT_PTR& record, int32_t position) {
      node.skeleton_zone = zone;
      node.skeleton_vector = vector;
      node.skeleton_position = position;
      node.skeleton_index = record.position;
      record.compute_segment_length(2);
      const VERTEX mid = get_segment_midpoint(record);
      node.x = mid.x;
      node.y = mid.y;
      node.z = mid.z;
      node.index = record.position;
      node.unknowns(1).start_value = node.z;
      node.length = record.length;
    };
    const auto border_on = [&](const VERTEX& vertex, double spacing, NODE_1D_FV* left,
                               NODE_1D_FV* right) {
      BORDER_FV_1D* border = border_at_vertex(vertex);
      border->spacing = spacing;
      border->set_border_condition_by_type_1d(left, right);
      border->x = vertex.x;
      border->y = vertex.y;
      border->z = vertex.z;
    };
    SEGMENT_PTR* record = v.first_segment;
    NODE_1D_FV* previous = reach.first_node;
    place(*previous, *record, 1);
    border_on(*record->vertex, previous->length / 2.0, nullptr, previous);
    const int32_t f = reach.nb_inner_nodes;
    for (int32_t i = 0; i <= f; ++i) {
      record = record->next;
      NODE_1D_FV* node = i < f ? nodes(reach.second_node_index + i).get() : reach.last_node;
      place(*node, *record, i + 2);
      border_on(*record->vertex, (node->length + previous->length) / 2.0, previous, node);
      previous = node;
    }
    border_on(*record->next->vertex, previous->length / 2.0, previous, nullptr);
  }
}

}  // namespace nolt
