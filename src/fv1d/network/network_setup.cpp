// Setting a network up: from its files, from a polyline, or for its zones of influence; the
// lists, the open-end check with the border markers, the discharges along the skeleton trees
// and the release of the network's own components.
#include <cmath>
#include <string>

#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/text/text.hpp"
#include "fv1d/network/mesh_1d_fv.hpp"

namespace nolt {

void init_trees_from_zones(TREE_ZONES& skeleton, int32_t n, std::span<VERTEX> vertices,
                           int32_t division_count, std::optional<int32_t> option) {
  skeleton.create_zone_from_vertices(n, vertices, division_count, option);
  skeleton.build_tree_network();
}

namespace {

// Steps 1 to 4 of every set-up: the output folder, the log, the scheme settings, the
// parameter file.
void open_network_set_up(MESH_1D_FV& network) {
  std::string folder = network.output_directory;
  if (!trim_trailing_blanks(folder).empty()) make_folder_tree(folder, true);
  network.open_simulation_log();
  network.impose_model_parameters();
  network.read_simulation_parameters_1d();
}

}  // namespace

void MESH_1D_FV::initialise_model() {
  open_network_set_up(*this);
  skeleton.read_zones_file(std::string(trim_trailing_blanks(simulation_path)) + ".vecz");
  init_node_and_border_lists_1d_fv();
  mesh_network_1d_fv();
  read_network_data_1d();
  read_boundary_conditions_1d();
  link_all_border_section_views_1d();
  after_derivative_records_hook_1d();
  find_computed_nodes_and_borders_1d();
  after_computed_lists_hook_1d();
  select_reach_end_border_1d();
  if (steady_state_start == 1) start_computation();
}

void MESH_1D_FV::initialise_network_from_polyline_1d(int32_t n, std::span<VERTEX> vertices,
                                                     int32_t division_count,
                                                     std::optional<int32_t> option) {
  open_network_set_up(*this);
  init_trees_from_zones(skeleton, n, vertices, division_count, option);
  init_node_and_border_lists_1d_fv();
  mesh_network_1d_fv();
}

void MESH_1D_FV::initialise_model_from_files_1d_fv() {
  open_network_set_up(*this);
  init_node_and_border_lists_1d_fv();
  mesh_network_1d_fv();
}

void MESH_1D_FV::write_zones_of_influence_1d() {
  initialise_model_from_files_1d_fv();
  check_network_boundaries_1d();
  merge_crossing_influence_lines_1d();
  build_zones_of_influence_1d();
  skip_zones_of_influence_update_1d();
  if (zones_of_influence)
    zones_of_influence->write_zones_file(std::string(trim_trailing_blanks(simulation_path)) +
                                         "_zoneof_influence.vec");
}

void MESH_1D_FV::init_node_and_border_lists_1d_fv() {
  init_list_of_borders_1d_fv_default_step(computed_borders);
  init_list_of_nodes_1d_fv(computed_nodes);
  init_list_of_nodes_1d_fv(node_list_1);
  init_list_of_nodes_1d_fv(node_list_4);
  init_list_of_borders_1d_fv_default_step(test_border_list_1);
  init_list_of_borders_1d_fv_default_step(test_border_list_2);
  init_list_of_borders_1d_fv_default_step(border_list_3);
  init_list_of_borders_1d_fv_default_step(border_list_2);
  init_list_of_nodes_1d_fv(node_list_3);
  init_list_of_nodes_1d_fv(node_list_2);
  init_list_of_borders_1d_fv_default_step(averaged_borders);
  init_list_of_borders_1d_fv_default_step(border_list_1);
}

// ---------------------------------------------------------------------------------------------
// Open ends and border markers

void MESH_1D_FV::check_network_boundaries_1d() {
  influence_lines_first = std::make_unique<ZONES>();
  influence_lines_second = std::make_unique<ZONES>();
  for (int32_t i = 1; i <= nb_reaches; ++i) {
    auto* plus = new ZONE;
    auto* minus = new ZONE;
    plus->vectors.init_vector_list();
    minus->vectors.init_vector_list();
    const REACH_1D_FV& reach = reaches(i);
    VECTOR& v = skeleton.get_vector_by_index(reach.vector_index);
    // A pair of half-lines from the border's position, across the segment from a to b.
    const auto marker_pair = [&](BORDER_FV_1D& border, const BORDER_FV_1D& a,
                                 const BORDER_FV_1D& b) {
      const double dx = b.x - a.x;
      const double dy = b.y - a.y;
      const double l = std::hypot(dx, dy);
      const double nx = l > 0.0 ? dy / l : 0.0;
      const double ny = l > 0.0 ? -dx / l : 0.0;
      for (const double side : {1.0, -1.0}) {
        auto* marker = new VECTOR;
        marker->init_vector();
        marker->add_point_to_vector(border.x, border.y);
        marker->add_point_to_vector(border.x + side * influence_distance * nx,
                                    border.y + side * influence_distance * ny);
        ZONE* zone = side > 0.0 ? plus : minus;
        marker->parent_zone = zone;
        zone->vectors.add_vector_to_list(marker);
      }
      border.influence_line_index = linear_index_2d(i, plus->vectors.count, nb_reaches);
    };
    // At the reach's last vertex the other border lies behind: the segment runs from it, so
    // that both ends put their first half-line on the same side as the inner borders.
    const auto open_end = [&](SEGMENT_PTR* record, bool last) {
      BORDER_FV_1D* b = border_at_vertex(*record->vertex);
      if (b == nullptr) return;
      if (b->border_type != 6) {
        log.write_to_file("ATTENTION: un bord upstream n est pas CL", std::nullopt, std::nullopt,
                          true, verbose);
        return;
      }
      NODE_1D_FV& node = *b->first_node;
      const BORDER_FV_1D* other = node.first_border == b ? node.second_border : node.first_border;
      if (other != nullptr) marker_pair(*b, last ? *other : *b, last ? *b : *other);
    };
    SEGMENT_PTR* record = v.first_segment;
    if (reach.start_junction == nullptr && record != nullptr) open_end(record, false);
    if (record != nullptr) record = record->next;
    for (int32_t k = 1; k <= reach.nb_inner_nodes + 1 && record != nullptr;
         ++k, record = record->next) {
      BORDER_FV_1D* b = border_at_vertex(*record->vertex);
      if (b == nullptr || b->first_node == nullptr || b->second_node == nullptr) continue;
      marker_pair(*b, *b->first_node->first_border, *b->second_node->second_border);
    }
    if (reach.end_junction == nullptr && record != nullptr) open_end(record, true);
    plus->parent = influence_lines_first.get();
    minus->parent = influence_lines_second.get();
    influence_lines_first->zones.add_zone_to_list(plus);
    influence_lines_second->zones.add_zone_to_list(minus);
  }
}

// ---------------------------------------------------------------------------------------------
// Discharges along the trees

void MESH_1D_FV::accumulate_discharges_along_trees_1d(bool reverse_levels,
                                                      int32_t junction_sums) {
  for (int32_t t = 1; t <= skeleton.nb_trees; ++t) {
    const TREE_VECTORS& tree = skeleton.trees(t);
    for (int32_t l = 1; l <= tree.nb_levels; ++l) {
      const int32_t level = reverse_levels ? tree.nb_levels + 1 - l : l;
      for (int32_t e = tree.level_start(level); e < tree.level_start(level + 1); ++e) {
        const int32_t v = tree.branches_by_level(e);
        const REACH_1D_FV& reach = reaches(reach_of_branch(v));
        // v > 0: the vector's first vertex lies downstream, so the walk runs against it.
        const bool against = v > 0;
        NODE_1D_FV* node = against ? reach.last_node : reach.first_node;
        NODE_1D_FV* end = against ? reach.first_node : reach.last_node;
        const TREE_NODE* junction = against ? reach.end_junction_point : reach.start_junction_point;
        const double s = against ? -1.0 : 1.0;
        double sum = 0.0;
        if (junction_sums == 1 && junction != nullptr) {
          for (int32_t w_at = 1; w_at <= junction->nb_ends; ++w_at) {
            const int32_t w = junction->ends(w_at);
            if (std::abs(w) == std::abs(v)) continue;
            const double q = node_of_branch_end(w).unknowns(3).start_value;
            sum += w < 0 ? q : -q;
          }
        }
        double q = s * sum;
        // A reach holds at most every node of the network: a walk longer than that goes round
        // (a border standing in for one at a wet-dry front or a window end links its node to
        // itself) and would never reach the reach's end.
        for (int32_t visited = 1;; ++visited) {
          // A node never computed (dry from the start) has no sources yet: it brings nothing.
          if (node->source_terms.size() >= 3) q += s * (node->source_terms(1) + node->source_terms(3)) * node->length;
          UNKNOWN_1D& u = node->unknowns(3);
          u.stage_sum = u.start_value = u.current_value = q;
          if (node == end) break;
          BORDER_FV_1D* next = against ? node->first_border : node->second_border;
          NODE_1D_FV* following =
              next == nullptr ? nullptr : (against ? next->first_node : next->second_node);
          if (following == nullptr || following == node || visited >= node_count) {
            const char* leads = following == node      ? "back to it"
                                : following == nullptr ? "nowhere"
                                                       : "round the reach";
            stop("The discharge sweep of reach " + std::to_string(reach_of_branch(v)) +
                     " does not reach its end node " + std::to_string(end->index) + ": the " +
                     (against ? "left" : "right") + " border of node " +
                     std::to_string(node->index) + " leads " + leads,
                 &log);
          }
          node = following;
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Release

void MESH_1D_FV::release_network_components_1d() {
  reaches.deallocate();
  junctions.deallocate();
  generic_tables.deallocate();
  has_generic_tables = false;
  nodes.deallocate();
  borders.deallocate();
  pid_controllers.deallocate();
  nb_reaches = 0;
  nb_junctions = 0;
  deallocate_mesh_1d();
}

// An averaged border takes the work and unknown counts of its owning network (operations of
// the list, which knows the network only by name).
void DYNAMIC_LIST_OF_AVERAGE_BORDERS_1D_FV::append_border_to_average_list_1d(BORDER_FV_1D* border,
                                                                             int32_t mode) {
  if (border->average_position != 0) return;
  extend_list_of_borders_1d_fv(1);
  set_item(count, border);
  border->average_position = count;
  const MESH_1D_FV& network = *border->owner;
  border->set_border_averaging_mode(mode, network.border_work_count, network.node_unknown_count);
}

void DYNAMIC_LIST_OF_AVERAGE_BORDERS_1D_FV::replace_border_in_average_list_1d(BORDER_FV_1D& a,
                                                                              BORDER_FV_1D& b) {
  const int32_t p = a.average_position;
  b.average_position = p;
  set_item(p, &b);
  const MESH_1D_FV& network = *b.owner;
  b.set_border_averaging_mode(a.averaging_mode, network.border_work_count,
                              network.node_unknown_count);
}

}  // namespace nolt
