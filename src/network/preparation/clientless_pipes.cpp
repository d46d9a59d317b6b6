#include "network/preparation/clientless_pipes.hpp"

#include <cstdlib>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/text/text.hpp"
#include "network/preparation/activity_export.hpp"
#include "network/preparation/network_trees.hpp"
#include "network/preparation/unused_lists.hpp"

namespace nolt {
namespace {

bool end_serves(const SEGMENT_PTR* r) {
  return r != nullptr && r->vertex != nullptr && (r->vertex->mark > 0 || r->second_number == 1);
}

bool has_meter(const SEGMENT_PTR* r) {
  return r != nullptr && r->vertex != nullptr && r->vertex->mark > 0;
}

// Whether tree t serves no client. A tree without nodes is one pipe: judged by its meters; a
// reservoir at one of its ends keeps it (cutting it would cut off that reservoir).
bool serves_no_client(const TREE_ZONES& zones, int32_t t, bool& holds_reservoir) {
  const TREE_VECTORS& tree = zones.trees(t);
  holds_reservoir = false;
  if (tree.nodes.count == 0) {
    if (tree.branches.count < 1) return false;
    const VECTOR& v = zones.get_tree(tree.branches.values(1));
    if (has_meter(branch_end_record(v, true)) || has_meter(branch_end_record(v, false))) {
      return false;
    }
    holds_reservoir = branch_end_record(v, true)->second_number == 1 ||
                      branch_end_record(v, false)->second_number == 1;
    return true;
  }
  for (int32_t k = 1; k <= tree.nodes.count; ++k) {
    const TREE_NODE& node = tree.nodes.node(k);
    for (int32_t p = 1; p <= node.nb_ends; ++p) {
      const int32_t e = node.ends(p);
      const VECTOR& v = zones.get_tree(e);
      if (end_serves(branch_end_record(v, e > 0))) return false;
      if (zones.get_tree_node(e, true) == nullptr && end_serves(branch_end_record(v, e < 0))) {
        return false;
      }
    }
  }
  return true;
}

void evaluate(TREE_ZONES& zones) {
  rebuild_network_trees(zones);
  if (zones.nb_trees < 1) return;
  // The order of the walk is fixed by the first tree before any pipe is switched off.
  for (const int32_t b : first_tree_level_walk(zones)) {
    VECTOR& o = zones.get_tree(b);
    if (o.start_node == nullptr || o.end_node == nullptr) {
      SEGMENT_PTR* free_end = branch_end_record(o, o.start_node == nullptr);
      if (free_end != nullptr && free_end->vertex != nullptr && free_end->vertex->mark == 0 &&
          free_end->second_number == 2) {
        o.used = false;
      }
      continue;
    }
    o.used = false;
    rebuild_network_trees(zones);
    bool cut = false;
    if (zones.nb_trees == 2) {
      for (int32_t t = 1; t <= 2; ++t) {
        bool reservoir = false;
        if (!serves_no_client(zones, t, reservoir)) continue;
        const TREE_VECTORS& tree = zones.trees(t);
        if (reservoir) {
          write_list() << "WARNING: pipe without client kept, it leads to a reservoir : "
                       << std::string(
                              trim_trailing_blanks(zones.get_tree(tree.branches.values(1)).name));
          continue;
        }
        for (int32_t i = 1; i <= tree.branches.count; ++i) {
          zones.get_tree(tree.branches.values(i)).used = false;
        }
        cut = true;
      }
    }
    o.used = true;
    if (cut && !has_meter(branch_end_record(o, true)) && !has_meter(branch_end_record(o, false))) {
      o.used = false;
    }
    rebuild_network_trees(zones);
  }
}

}  // namespace

void switch_off_clientless_pipes(TREE_ZONES& zones, std::string_view directory) {
  NAME_LIST_TABLE table;
  std::string file;
  if (read_unused_list(directory, "Unused_M", table, file) >= 1) {
    apply_unused_list(zones, table, file);
    rebuild_network_trees(zones);
    if (zones.nb_trees > 1) write_list() << " Nombre d'arbre superieur à 1";
  } else {
    evaluate(zones);
    write_unused_list(zones, std::string(directory) + "Unused_M.I");
  }
  export_selected_vectors_to_shapefile(zones, std::string(directory) + "\\clients_evaluation", 1,
                                       {"0", "2"}, 2);
}

void export_client_evaluation_trees(TREE_ZONES& zones, std::string_view directory) {
  switch_off_clientless_pipes(zones, directory);
}

}  // namespace nolt
