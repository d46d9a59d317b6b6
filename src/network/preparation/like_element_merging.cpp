#include "network/preparation/like_element_merging.hpp"

#include <cstdlib>

#include "core/console/console.hpp"
#include "core/text/text.hpp"
#include "network/chambers/network_settings.hpp"
#include "network/preparation/activity_export.hpp"
#include "network/preparation/name_lists.hpp"
#include "network/preparation/network_trees.hpp"
#include "network/tools/value_lookup.hpp"

namespace nolt {
namespace {

// A node at which a reservoir lies: one of the element ends there is a reservoir end.
bool reservoir_node(const TREE_ZONES& zones, const TREE_NODE& node) {
  for (int32_t p = 1; p <= node.nb_ends; ++p) {
    const int32_t e = node.ends(p);
    const SEGMENT_PTR* r = branch_end_record(zones.get_tree(e), e > 0);
    if (r != nullptr && r->second_number == 1) return true;
  }
  return false;
}

bool is_fixed(const DYNAMIC_LIST_OF_CHARACTER* fixed, std::string_view name) {
  if (fixed == nullptr || fixed->column_count < 1) return false;
  for (int32_t r = 1; r <= fixed->count; ++r) {
    if (network_names_match(fixed->cells(r, 1).text, name)) return true;
  }
  return false;
}

}  // namespace

int32_t merge_similar_elements(TREE_ZONES& zones, DYNAMIC_SET_OF_VERTEX_WITH_VALUES& point_lists,
                               const std::vector<std::string>& compared_attributes,
                               const DYNAMIC_LIST_OF_CHARACTER* fixed_names, int32_t meters_known,
                               const std::function<void(TREE_ZONES&)>& name_transfer,
                               std::optional<std::string_view> directory,
                               std::optional<std::string_view> export_name, bool first_zone_only) {
  const int32_t length_column = find_element_by_name_in_list("Length", zones, 1);
  if (length_column < 1) {
    write_list() << "L attribut Longueur est indisponible pour permettre fusion elements";
  }
  rebuild_network_trees(zones);
  if (name_transfer) name_transfer(zones);
  NAME_LIST_TABLE meter_table;
  bool must_read = true;
  int32_t merged = 0;
  for (int32_t t = 1; t <= zones.nb_trees; ++t) {
    const DYNAMIC_LIST_OF_TREE_NODES& nodes = zones.trees(t).nodes;
    for (int32_t k = 1; k <= nodes.count; ++k) {
      TREE_NODE& node = nodes.node(k);
      if (node.nb_ends != 2 || reservoir_node(zones, node)) continue;
      const int32_t b1 = node.ends(1), b2 = node.ends(2);
      int32_t z1 = 0, p1 = 0, z2 = 0, p2 = 0;
      VECTOR_WITH_VALUES* v1 = network_element_of_branch(zones, b1, z1, p1);
      VECTOR_WITH_VALUES* v2 = network_element_of_branch(zones, b2, z2, p2);
      if (v1 == nullptr || v2 == nullptr || v1 == v2) continue;
      if (!v1->vector->used || !v2->vector->used) continue;
      if (first_zone_only && (z1 != 1 || z2 != 1)) continue;
      // The compared columns, as the first element of the first pipe's zone lays them out: the
      // columns are read from V1 and V2, so their positions come from a zone they lie in (the
      // tree's number names no zone of the set).
      bool like = true;
      for (const std::string& name : compared_attributes) {
        const int32_t c = find_element_by_name_in_list(name, zones, z1);
        if (c < 1 || element_attribute(*v1, c) != element_attribute(*v2, c)) {
          like = false;
          break;
        }
      }
      if (!like) continue;
      if (directory) {
        if (meters_known >= 1) {
          const SEGMENT_PTR* at = branch_end_record(*v1->vector, b1 > 0);
          if (at != nullptr && at->vertex != nullptr && at->vertex->mark >= 1) continue;
        } else {
          bool free_of_meter = true;
          check_node_consumption_meter(zones, point_lists, node, free_of_meter, meter_table,
                                       *directory, must_read);
          if (!free_of_meter) continue;
        }
      }
      if (is_fixed(fixed_names, v1->vector->name) || is_fixed(fixed_names, v2->vector->name)) {
        continue;
      }
      TREE_NODE* f1 = zones.get_tree_node(b1, true);
      TREE_NODE* f2 = zones.get_tree_node(b2, true);
      const int32_t q1 = f1 != nullptr ? f1->position : 0;
      const int32_t q2 = f2 != nullptr ? f2->position : -1;
      if (q1 == q2 || length_column < 1) continue;

      // V1 into V2: the polyline extended over V1, its far end taking V1's far end.
      VECTOR& a = *v1->vector;
      VECTOR& b = *v2->vector;
      const SEGMENT_PTR* far = branch_end_record(a, b1 < 0);
      const int32_t far_kind = far != nullptr ? far->second_number : 0;
      const int32_t far_key = far != nullptr && far->vertex != nullptr ? far->vertex->id : 0;
      b.append_vector_at_common_end(a);
      SEGMENT_PTR* new_end = branch_end_record(b, b2 > 0);
      if (new_end != nullptr) {
        new_end->second_number = far_kind;
        if (new_end->vertex != nullptr) new_end->vertex->id = far_key;
      }
      const double sum = element_value(*v1, length_column) + element_value(*v2, length_column);
      // A surviving pipe without attribute table (or a shorter one) has no length to hold.
      if (v2->values.size() >= 1 && length_column <= v2->values(1).count) {
        v2->values(1).params(length_column).value = double_to_text(sum);
      }
      // The far node of V1 now holds V2, with the sign of V2's end that lies there, and V2's end
      // refers to that node itself rather than to a copy of it without a place in the list: two
      // pipes that reach the same far node are then seen as such at every later node, so that
      // a chain merged from both of its ends still collapses, and the last two pipes of a loop
      // are never joined into one pipe from a node to itself.
      TREE_NODE* merged_end_node = nullptr;
      if (f1 != nullptr && f2 != nullptr) {
        for (int32_t p = 1; p <= f1->nb_ends; ++p) {
          if (std::abs(f1->ends(p)) == std::abs(b1)) f1->ends(p) = b2;
        }
        merged_end_node = f1;
      }
      if (b2 > 0) {
        b.start_node = merged_end_node;
      } else {
        b.end_node = merged_end_node;
      }
      a.used = false;
      a.level = -1;
      ++merged;
    }
  }
  zones.reset_trees();
  if (export_name && trim_trailing_blanks(*export_name) != "X") {
    export_selected_vectors_to_shapefile(zones, *export_name, 1, {"0", "1"}, 1);
  }
  zones.build_tree_network();
  return merged;
}

}  // namespace nolt
