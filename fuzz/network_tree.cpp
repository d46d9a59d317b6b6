// Trees of polylines for pipe networks: polylines and points from the input on a small grid (so
// that ends meet, branch, close loops and nearly touch), the ends numbered as nodes, points
// matched as reservoirs and valves, equal branches merged, the link table walked and the end
// contacts listed. Input: one polyline per line ("x y x y ..."), "P x y" a reservoir point,
// "V x y" a valve point; a number n stands for n mod 16 plus a few micrometres by n / 16.

#include <cstdlib>
#include <sstream>
#include <string>

#include "fuzz/support/fuzz_support.hpp"
#include "network/tools/tree_links.hpp"

namespace nolt::fuzz {

namespace {

double coordinate(long n) {
  n = std::labs(n % 100000);
  return static_cast<double>(n % 16) + static_cast<double>((n / 16) % 4) * 4e-6;
}

void add_point(DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& list, double x, double y) {
  auto* v = new VERTEX;
  v->set_vertex(x, y);
  auto* w = new VERTEX_WITH_VALUES;
  w->init_vertex_with_values(v, true, true);
  list.add_vertex_with_values_to_list(w);
}

void release_points(DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& list) {
  for (int32_t i = 1; i <= list.count; ++i) delete list.items(i);
  list.count = 0;
}

struct Points {
  DYNAMIC_LIST_OF_VERTEX_WITH_VALUES reservoirs, valves;
  Points() {
    reservoirs.init_vertex_with_values_list();
    valves.init_vertex_with_values_list();
  }
  ~Points() {
    release_points(reservoirs);
    release_points(valves);
  }
};

}  // namespace

void fuzz_one(std::string_view bytes) {
  TREE_ZONES set;
  set.zones.init_zone_list();
  Points points;
  std::istringstream lines{std::string(bytes)};
  std::string line;
  int32_t polylines = 0;
  while (std::getline(lines, line) && polylines < 64) {
    std::istringstream words(line);
    std::string first;
    if (!(words >> first)) continue;
    if (first == "P" || first == "V") {
      long x = 0, y = 0;
      if (words >> x >> y)
        add_point(first == "P" ? points.reservoirs : points.valves, coordinate(x), coordinate(y));
      continue;
    }
    std::istringstream numbers(line);
    auto* v = new VECTOR;
    long x = 0, y = 0;
    for (int32_t k = 0; k < 16 && numbers >> x >> y; ++k) v->add_point_to_vector(coordinate(x), coordinate(y));
    auto* w = new VECTOR_WITH_VALUES;
    w->init_vector_with_values(v, true, true);
    w->values(1).add_parameter(std::to_string(polylines % 3), std::nullopt, std::nullopt, true);
    w->values(1).params(1).name = "Diameter";
    auto* zone = new ZONE;
    zone->name = "zone_" + std::to_string(++polylines);
    zone->vectors_with_values.add_vector_with_values_to_list(w);
    zone->parent = &set;
    set.zones.add_zone_to_list(zone);
  }
  set.build_tree_network();
  if (set.nb_trees == 0) return;

  TREE_BRANCH_ENDS ends;
  Array2<int32_t> marks, nodes;
  std::vector<int32_t> identifiers;
  for (int32_t k = 1; k <= points.reservoirs.count; ++k) identifiers.push_back(k);
  int32_t branches = 0;
  match_points_to_tree_ends(set, points.reservoirs, ends, marks, 1, identifiers, branches, true);
  std::vector<int32_t> matched;
  match_points_to_tree_ends(set, points.valves, ends, marks, 2, matched, branches);
  merge_equal_consecutive_branches(set, marks, {1});
  int32_t first = 0, count = 0;
  number_tree_nodes(set, ends, nodes, first, count);
  if (count > 0) {
    TREE_LINK_TABLE table;
    build_tree_link_table(set, marks, nodes, count, ends, first, {1}, {2},
                          {2 * points.valves.count}, table);
  }
  BRANCH_CONTACTS contacts;
  find_branch_end_contacts(set, std::nullopt, contacts);
}

std::vector<std::string> fuzz_seeds() {
  return {"0 0 1 0\n1 0 2 0\n2 0 3 1 4 0\nP 0 0\n",
          "0 0 5 5\n5 5 10 5\n5 5 5 10\n5 5 0 10\nP 10 5\nV 5 10\n",
          "0 0 1 0\n1 0 1 1\n1 1 0 0\n0 0 0 5\nP 0 5\n",
          "0 0 4 0 8 0\n8 0 12 0\n4 16 4 4\nV 0 0\nV 12 0\nP 36 4\n",
          "1 1\n1 1 2 2\n"};
}

}  // namespace nolt::fuzz
