#include "network/import/meter_redistribution.hpp"

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>

#include "core/console/console.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"
#include "network/import/client_counts.hpp"
#include "network/preparation/activity_export.hpp"
#include "network/preparation/name_lists.hpp"
#include "network/preparation/network_trees.hpp"
#include "network/preparation/unused_lists.hpp"

namespace nolt {
namespace {

bool touch(const VERTEX& a, const VERTEX& b) { return std::hypot(a.x - b.x, a.y - b.y) < 1e-8; }

VERTEX& first_vertex(VECTOR& v) { return *branch_end_record(v, true)->vertex; }
VERTEX& last_vertex(VECTOR& v) { return *branch_end_record(v, false)->vertex; }

int32_t group_count(const JUNCTION_EXTRA_DATA& d) { return d.meter_consumptions.count; }

// Moves groups into one target group and zeroes them, each group once: a zeroed group keeps its
// simplified-chamber records, so a second merge of the same group (several vertices of a junction
// share its group) would count their values again.
class GROUP_GATHER {
 public:
  GROUP_GATHER(JUNCTION_EXTRA_DATA& data, int32_t target) : data_(data), target_(target) {}
  void operator()(int32_t c) {
    if (c <= 0 || c == target_ || !done_.insert(c).second) return;
    merge_consumer_groups(data_, target_, c);
    zero_consumer_group(data_, c);
  }

 private:
  JUNCTION_EXTRA_DATA& data_;
  int32_t target_;
  std::set<int32_t> done_;
};

// The groups of tree g: at each node, the junction's group, then those of the free far ends.
void gather_tree_groups(TREE_ZONES& tree_set, int32_t tree, GROUP_GATHER& gather) {
  if (tree < 1 || tree > tree_set.nb_trees) return;
  const DYNAMIC_LIST_OF_TREE_NODES& nodes = tree_set.trees(tree).nodes;
  for (int32_t k = 1; k <= nodes.count; ++k) {
    const TREE_NODE& node = nodes.node(k);
    if (node.nb_ends < 1) continue;
    // The other vertices at the node may hold groups of their own.
    for (int32_t p = 1; p <= node.nb_ends; ++p) {
      gather(tree_set.get_tree_branch(node.ends(p)).mark);
    }
    for (int32_t p = 1; p <= node.nb_ends; ++p) {
      const int32_t e = node.ends(p);
      if (tree_set.get_tree_node(e, true) != nullptr) continue;
      gather(tree_set.get_tree_branch(e, true).mark);
    }
  }
}

// The records of the alternative files that name no junction of the kept network are not read
// into any group: each is named with its file and line.
void warn_unknown_alternative_junctions(const TREE_ZONES& tree_set, const std::string& directory) {
  std::set<std::string> names;
  for (int32_t z = 1; z <= tree_set.zones.count; ++z) {
    const ZONE& zone = tree_set.zones.zone(z);
    for (int32_t k = 1; k <= zone.vectors_with_values.count; ++k) {
      VECTOR& v = *zone.vectors_with_values.items(k)->vector;
      if (!v.used || v.first_segment == nullptr) continue;
      names.insert(std::string(trim_trailing_blanks(first_vertex(v).name)));
      names.insert(std::string(trim_trailing_blanks(last_vertex(v).name)));
    }
  }
  const std::string folder = concatenate_texts(directory, "Extra_data_Junctions/");
  const NETWORK_BERNOULLI none;
  for (const char* file : {"ConsMet_Alt.I", "BC_Wtr_Exch_Alt.S", "SimplChmbrs_Alt.spl"}) {
    NAME_LIST_TABLE table;
    int32_t count = 0;
    read_name_list_file(none, folder + file, 2, table, count, true);
    for (int32_t r = 1; r <= table.records; ++r) {
      if (names.count(std::string(trim_blanks(table.cell(r, 1))))) continue;
      write_list() << "WARNING: junction " << table.cell(r, 1)
                   << " not in the network, skipped : " << folder + file << " line "
                   << std::to_string(r + 1);
    }
  }
}

}  // namespace

void remove_leaf_and_move_meters(TREE_ZONES& tree_set, VECTOR& v, VERTEX& from, VERTEX& to,
                                 const SEGMENT_PTR& free_end, TREE_NODE* kept_node,
                                 JUNCTION_EXTRA_DATA& data, int32_t minimum_level,
                                 int32_t special_index, std::string_view special_pipe,
                                 ELEMENT_MARKS& marks) {
  (void)special_index;
  (void)special_pipe;
  if (marks.of(v).level <= minimum_level || free_end.second_number != 2) return;
  v.used = false;
  const int32_t s = from.mark;
  if (s <= 0 || s > group_count(data)) return;
  const int32_t t = to.mark;
  if (t <= 0) {
    const int32_t n = add_consumer_group(data);
    double sum = 0.0;
    const DYNAMIC_LIST_OF_DOUBLE& m = data.meter_consumptions.members(s);
    for (int32_t i = 1; i <= m.count; ++i) {
      data.meter_consumptions.members(n).add_to_list_of_double(m.values(i));
      data.meter_exchanges.members(n).add_text_to_list_of_character(
          data.meter_exchanges.members(s).cells(i, 1).text);
      sum += m.values(i);
    }
    data.chamber_names.members(n).add_text_to_list_of_character(to.name);
    data.chamber_values.members(n).add_to_list_of_double(0.0);
    data.chamber_names.members(n).add_text_to_list_of_character(from.name);
    data.chamber_values.members(n).add_to_list_of_double(sum);
    if (kept_node != nullptr) {
      for (int32_t p = 1; p <= kept_node->nb_ends; ++p) {
        const int32_t e = kept_node->ends(p);
        tree_set.get_tree_branch(e).mark = n;
      }
    } else {
      // An isolated pipe: its kept end holds the group, so that its meters stay reachable.
      to.mark = n;
    }
  } else {
    merge_consumer_groups(data, t, s);
  }
  zero_consumer_group(data, s);
}

void merge_tree_meters_into_group(TREE_ZONES& tree_set, int32_t tree, JUNCTION_EXTRA_DATA& data,
                                  int32_t target, std::string_view special_pipe,
                                  int32_t special_index) {
  (void)special_pipe;
  (void)special_index;
  GROUP_GATHER gather(data, target);
  gather_tree_groups(tree_set, tree, gather);
}

void remove_vector_and_move_meters(TREE_ZONES& tree_set, VECTOR& v, JUNCTION_EXTRA_DATA& data,
                                   int32_t minimum_level, int32_t special_index,
                                   std::string_view special_pipe, ELEMENT_MARKS& marks) {
  if (v.first_segment == nullptr) return;
  if (v.start_node == nullptr) {
    remove_leaf_and_move_meters(tree_set, v, first_vertex(v), last_vertex(v),
                                *branch_end_record(v, true), v.end_node, data, minimum_level,
                                special_index, special_pipe, marks);
    return;
  }
  if (v.end_node == nullptr) {
    remove_leaf_and_move_meters(tree_set, v, last_vertex(v), first_vertex(v),
                                *branch_end_record(v, false), v.start_node, data, minimum_level,
                                special_index, special_pipe, marks);
    return;
  }
  v.used = false;
  rebuild_network_trees(tree_set);
  bool removed = false;
  if (tree_set.nb_trees == 2) {
    for (int32_t g = 1; g <= 2; ++g) {
      const TREE_VECTORS& part = tree_set.trees(g);
      bool removable = true;
      if (part.nodes.count == 0) {
        removable = part.branches.count >= 1 &&
                    marks.of(tree_set.get_tree(part.branches.values(1))).level > minimum_level;
      } else {
        for (int32_t k = 1; k <= part.nodes.count && removable; ++k) {
          const TREE_NODE& node = part.nodes.node(k);
          for (int32_t p = 1; p <= node.nb_ends && removable; ++p) {
            const int32_t e = node.ends(p);
            VECTOR& b = tree_set.get_tree(e);
            if (marks.of(b).level <= minimum_level ||
                branch_end_record(b, e > 0)->second_number == 1 ||
                (tree_set.get_tree_node(e, true) == nullptr &&
                 branch_end_record(b, e < 0)->second_number == 1)) {
              removable = false;
            }
          }
        }
      }
      if (!removable) continue;
      removed = true;
      // The side of V that the part touches, and the kept branch at V's other side.
      int32_t w = 0;
      for (int32_t i = 1; i <= part.branches.count && w == 0; ++i) {
        VECTOR& b = tree_set.get_tree(part.branches.values(i));
        if (touch(first_vertex(b), first_vertex(v)) || touch(last_vertex(b), first_vertex(v)))
          w = 1;
        if (touch(first_vertex(b), last_vertex(v)) || touch(last_vertex(b), last_vertex(v))) w = 2;
      }
      if (w == 0) continue;
      const TREE_VECTORS& other = tree_set.trees(3 - g);
      int32_t d = 0;
      VECTOR* c = nullptr;
      int32_t side = 0;
      for (int32_t i = 1; i <= other.branches.count && c == nullptr; ++i) {
        VECTOR& b = tree_set.get_tree(other.branches.values(i));
        if (touch(first_vertex(b), first_vertex(v)) || touch(last_vertex(b), first_vertex(v))) {
          d = first_vertex(v).mark;
          c = &b;
          side = 1;
        }
        if (touch(first_vertex(b), last_vertex(v)) || touch(last_vertex(b), last_vertex(v))) {
          d = last_vertex(v).mark;
          c = &b;
          side = 2;
        }
      }
      if (d <= 0) {
        d = add_consumer_group(data);
        if (c != nullptr) {
          // The vertex of c at V and every vertex at c's node there take the new group: the
          // junction is found where c touches V, whichever way c is drawn, so that the meters
          // gathered land at the junction where the kept network continues.
          const VERTEX& at = side == 1 ? first_vertex(v) : last_vertex(v);
          const bool c_first = touch(first_vertex(*c), at);
          VERTEX& cv = c_first ? first_vertex(*c) : last_vertex(*c);
          cv.mark = d;
          TREE_NODE* node = c_first ? c->start_node : c->end_node;
          for (int32_t p = 1; node != nullptr && p <= node->nb_ends; ++p) {
            tree_set.get_tree_branch(node->ends(p)).mark = d;
          }
        }
      }
      for (int32_t i = 1; i <= part.branches.count; ++i) {
        tree_set.get_tree(part.branches.values(i)).used = false;
      }
      GROUP_GATHER gather(data, d);
      if (part.nodes.count > 0) {
        gather_tree_groups(tree_set, g, gather);
      } else if (part.branches.count >= 1) {
        VECTOR& b = tree_set.get_tree(part.branches.values(1));
        gather(first_vertex(b).mark);
        gather(last_vertex(b).mark);
      }
      // V's own vertices go with V: their groups join the kept side too (once: the junction of
      // the part shares its group with V's end there).
      gather(first_vertex(v).mark);
      gather(last_vertex(v).mark);
    }
  }
  v.used = !removed;
  rebuild_network_trees(tree_set);
}

void write_junction_entries(const TREE_ZONES& tree_set, std::string& meter_file,
                            std::string& exchange_file, std::string& chamber_file,
                            const JUNCTION_EXTRA_DATA& data, int32_t& meter_lines,
                            int32_t& chamber_lines, int32_t mode, std::string_view special_pipe,
                            std::string_view special_node) {
  (void)special_pipe;
  (void)special_node;
  const auto emit = [&](const VERTEX& x) {
    const int32_t g = x.mark;
    if (g <= 0 || g > group_count(data)) return;
    const DYNAMIC_LIST_OF_DOUBLE& values = data.chamber_values.members(g);
    const DYNAMIC_LIST_OF_CHARACTER& names = data.chamber_names.members(g);
    const DYNAMIC_LIST_OF_DOUBLE& consumptions = data.meter_consumptions.members(g);
    const DYNAMIC_LIST_OF_CHARACTER& exchanges = data.meter_exchanges.members(g);
    chamber_lines += values.count;
    meter_lines += consumptions.count;
    if (mode != 2) return;
    const std::string name(trim_trailing_blanks(x.name));
    for (int32_t j = 1; j <= values.count; ++j) {
      chamber_file += " " + name + "," + std::string(trim_trailing_blanks(names.cells(j, 1).text)) +
                      "," + double_to_text(values.values(j)) + "\n";
    }
    for (int32_t j = 1; j <= consumptions.count; ++j) {
      meter_file += " " + name + "," + double_to_text(consumptions.values(j)) + "\n";
      exchange_file +=
          " " + name + "," + std::string(trim_trailing_blanks(exchanges.cells(j, 1).text)) + "\n";
    }
  };
  for (int32_t t = 1; t <= tree_set.nb_trees; ++t) {
    const DYNAMIC_LIST_OF_TREE_NODES& nodes = tree_set.trees(t).nodes;
    for (int32_t k = 1; k <= nodes.count; ++k) {
      const TREE_NODE& node = nodes.node(k);
      if (node.nb_ends < 1) continue;
      emit(tree_set.get_tree_branch(node.ends(1)));
      for (int32_t p = 1; p <= node.nb_ends; ++p) {
        if (tree_set.get_tree_node(node.ends(p), true) == nullptr) {
          emit(tree_set.get_tree_branch(node.ends(p), true));
        }
      }
    }
  }
}

void build_meter_exchange_files(TREE_ZONES& tree_set, std::string_view client_count_file,
                                std::vector<double>& class_thresholds, int32_t& minimum_level,
                                std::vector<double>& class_fractions, JUNCTION_EXTRA_DATA& data,
                                std::string_view network_directory, int32_t loop_option,
                                std::string_view special_pipe, std::string_view special_node,
                                int32_t special_index) {
  (void)special_node;
  Array1<int32_t> clients, loops;
  read_client_counts(tree_set, client_count_file, clients, loops, loop_option);
  int32_t class_count = 0;
  compute_class_thresholds(tree_set, class_thresholds, minimum_level, class_count, class_fractions,
                           clients);
  const std::string directory(network_directory);
  NAME_LIST_TABLE unused;
  std::string unused_file;
  if (tree_set.nb_trees < 1) rebuild_network_trees(tree_set);
  // The junction data owns the vertices' meter field from here: group numbers, not counts.
  const auto clear_marks = [&] {
    for (int32_t z = 1; z <= tree_set.zones.count; ++z) {
      const ZONE& zone = tree_set.zones.zone(z);
      for (int32_t k = 1; k <= zone.vectors_with_values.count; ++k) {
        VECTOR& v = *zone.vectors_with_values.items(k)->vector;
        if (v.first_segment == nullptr) continue;
        first_vertex(v).mark = 0;
        last_vertex(v).mark = 0;
      }
    }
  };
  if (read_unused_list(directory, "Unused_MC", unused, unused_file) >= 1) {
    apply_unused_list(tree_set, unused, unused_file);
    rebuild_network_trees(tree_set);
    if (tree_set.nb_trees > 1) {
      write_list() << " Nombre d'arbre superieur à 1";
      return;
    }
    clear_marks();
    read_junction_extra_data(tree_set, 2, data.meter_consumptions, data.meter_exchanges,
                             data.chamber_names, data.chamber_values, directory, "ConsMet_Alt",
                             "BC_Wtr_Exch_Alt", "SimplChmbrs_Alt");
    warn_unknown_alternative_junctions(tree_set, directory);
    return;
  }
  clear_marks();
  read_junction_extra_data(tree_set, 2, data.meter_consumptions, data.meter_exchanges,
                           data.chamber_names, data.chamber_values, directory, "ConsMeters",
                           "BC_Water_Exchanges", "SimplChmbrs");
  ELEMENT_MARKS marks;
  std::vector<VECTOR*> all;
  for (int32_t z = 1; z <= tree_set.zones.count; ++z) {
    const ZONE& zone = tree_set.zones.zone(z);
    for (int32_t k = 1; k <= zone.vectors_with_values.count; ++k) {
      VECTOR_WITH_VALUES* w = zone.vectors_with_values.items(k);
      if (w == nullptr || w->vector == nullptr) continue;
      const double value = element_value(*w, z <= clients.size() ? clients(z) : -1);
      ELEMENT_MARK& m = marks.of(*w->vector);
      m.running = static_cast<int32_t>(all.size()) + 1;
      // A count below every threshold (an absent or blank count reads as -99999) leaves the
      // pipe without a class, level 0, and so in the network: the vector's own `level` holds
      // its running number in its zone, which is no class to drop a pipe by.
      for (size_t i = 0; i < class_thresholds.size(); ++i) {
        if (value >= class_thresholds[i]) {
          m.level = static_cast<int32_t>(i) + 1;
          break;
        }
      }
      all.push_back(w->vector);
    }
  }
  std::vector<bool> visited(all.size() + 1, false);
  // The visiting order is that of the first tree before any pipe is dropped.
  for (const int32_t b : first_tree_level_walk(tree_set)) {
    VECTOR& v = tree_set.get_tree(b);
    visited[static_cast<size_t>(marks.of(v).running)] = true;
    if (v.used) {
      remove_vector_and_move_meters(tree_set, v, data, minimum_level, special_index, special_pipe,
                                    marks);
    }
  }
  for (VECTOR* v : all) {
    if (!visited[static_cast<size_t>(marks.of(*v).running)] && v->used) {
      remove_vector_and_move_meters(tree_set, *v, data, minimum_level, special_index, special_pipe,
                                    marks);
    }
  }
  rebuild_network_trees(tree_set);
  if (tree_set.nb_trees > 1) {
    write_list() << " Nombre d'arbre superieur à 1";
    return;
  }
  write_unused_list(tree_set, directory + "Unused_MC.I");
  const std::string folder = clean_text(concatenate_texts(directory, "Extra_data_Junctions"), true);
  std::string meters, exchanges, chambers;
  int32_t m = 0, k = 0;
  write_junction_entries(tree_set, meters, exchanges, chambers, data, m, k, 1, special_pipe,
                         special_node);
  const int32_t counted_meters = m, counted_chambers = k;
  write_junction_entries(tree_set, meters, exchanges, chambers, data, m, k, 2, special_pipe,
                         special_node);
  const std::pair<std::string, std::string> files[] = {
      {folder + "ConsMet_Alt.I", integer_to_text(counted_meters) + "\n" + meters},
      {folder + "BC_Wtr_Exch_Alt.S", integer_to_text(counted_meters) + "\n" + exchanges},
      {folder + "SimplChmbrs_Alt.spl", integer_to_text(counted_chambers) + "\n" + chambers}};
  for (const auto& [name, text] : files) {
    if (!write_whole_file(name, text)) write_list() << "WARNING: cannot write the file " << name;
  }
}

}  // namespace nolt
