#include "network/tools/tree_links.hpp"

#include <algorithm>
#include <cmath>

#include "core/console/stop.hpp"

namespace nolt {

namespace {

constexpr double match_tolerance = 1e-5;

// Last position (1-based) of the mark in the list, 0 when absent.
int32_t last_position(const std::vector<int32_t>& marks, int32_t m) {
  for (size_t i = marks.size(); i > 0; --i)
    if (marks[i - 1] == m) return static_cast<int32_t>(i);
  return 0;
}

std::string polyline_label(const TREE_ZONES& set, int32_t id) {
  const int32_t z = std::abs(id);
  return "the polyline of zone " + std::to_string(z) + " (" + set.zones.zone(z).name + ")";
}

void check_link_room(const TREE_LINK_TABLE& table, int32_t link, const TREE_ZONES& set,
                     int32_t branch) {
  if (link > table.links.size(2))
    stop("ERROR in the tree network: the link table is full at " + polyline_label(set, branch) +
         "; reserve more valve links");
}

}  // namespace

int32_t find_largest_tree(const TREE_ZONES& set) {
  int32_t best = 0, most = -1;
  for (int32_t t = 1; t <= set.nb_trees; ++t) {
    if (set.trees(t).branches.count > most) {
      most = set.trees(t).branches.count;
      best = t;
    }
  }
  return best;
}

void assign_branch_end_chamber(int32_t end, int32_t branch, double x, double y, int32_t link,
                               int32_t& last_link, const Array2<int32_t>& branch_ends,
                               const Array2<int32_t>& node_table, Array2<int32_t>& node_chambers,
                               const std::vector<int32_t>& given_marks,
                               const std::vector<int32_t>& valve_marks, TREE_LINK_TABLE& table) {
  const int32_t b = std::abs(branch);
  const int32_t node = node_table(end, b);
  if (node < 1) return;
  Array2<int32_t>& links = table.links;
  if (node_chambers(1, node) != 0) {
    links(end, link) = node_chambers(1, node);
    links(end + 2, link) = node_chambers(2, node);
    return;
  }
  table.node_x.push_back(x);
  table.node_y.push_back(y);
  const int32_t m = branch_ends(end, b);
  const int32_t identifier = branch_ends(end + 2, b);
  if (m == 0) {
    const int32_t r = table.chamber_counter++;
    links(end, link) = r;
    links(end + 2, link) = 0;
    node_chambers(1, node) = r;
    node_chambers(2, node) = 0;
    table.chamber_links.push_back(link);
  } else if (const int32_t v = last_position(given_marks, m); v > 0) {
    int32_t& c = table.given_counters[static_cast<size_t>(v - 1)];
    links(end, link) = c;
    links(end + 2, link) = m;
    node_chambers(1, node) = c;
    node_chambers(2, node) = m;
    ++c;
    table.given_mark_lists[static_cast<size_t>(2 * v - 2)].push_back(identifier);
    table.given_mark_lists[static_cast<size_t>(2 * v - 1)].push_back(link);
  } else if (const int32_t w = last_position(valve_marks, m); w > 0) {
    const int32_t r = table.chamber_counter;
    links(end, link) = r;
    links(end + 2, link) = m;
    node_chambers(1, node) = r + 1;
    node_chambers(2, node) = m;
    ++table.valve_counters[static_cast<size_t>(w - 1)];
    // The valve between the node's chamber r + 1 and the branch's chamber r.
    const int32_t s = ++last_link;
    if (s > links.size(2))
      stop("ERROR in the tree network: the link table is full; reserve more valve links");
    links(1, s) = r + 1;
    links(2, s) = r;
    links(3, s) = end == 1 ? m : -m;
    links(4, s) = -links(3, s);
    links(5, s) = branch;
    links(6, s) = identifier;
    links(7, s) = identifier;
    table.chamber_counter = r + 2;
    table.chamber_links.push_back(link);
    table.chamber_links.push_back(s);
    table.valve_mark_lists[static_cast<size_t>(w - 1)].push_back(identifier);
  } else {
    links(end, link) = -1;
  }
}

void build_tree_link_table(const TREE_ZONES& set, const Array2<int32_t>& branch_ends,
                           const Array2<int32_t>& node_table, int32_t node_count,
                           const TREE_BRANCH_ENDS& ends, int32_t root_branch_id,
                           const std::vector<int32_t>& given_marks,
                           const std::vector<int32_t>& valve_marks,
                           const std::vector<int32_t>& extra_links, TREE_LINK_TABLE& table,
                           std::optional<int32_t> tree_number) {
  const int32_t t = chosen_tree(set, tree_number);
  const int32_t nz = set.zones.count;
  if (branch_ends.size(1) < 4 || branch_ends.size(2) < nz || node_table.size(1) < 2 ||
      node_table.size(2) < nz) {
    stop("ERROR in the tree network: the branch-end or node table does not cover every branch");
  }
  if (t == 0 || root_branch_id == 0 || std::abs(root_branch_id) > nz)
    stop("ERROR in the tree network: no root branch " + std::to_string(root_branch_id));

  // One link per active branch of the tree, and the valve links reserved.
  int32_t capacity = 0;
  std::vector<char> counted(static_cast<size_t>(nz) + 1, 0);
  const DYNAMIC_LIST_OF_INTEGER& branches = set.trees(t).branches;
  for (int32_t i = 1; i <= branches.count; ++i) {
    const int32_t b = std::abs(tree_branch_id(set, branches.values(i)));
    if (tree_branch_vector(set, b).used && !counted[static_cast<size_t>(b)]) {
      counted[static_cast<size_t>(b)] = 1;
      ++capacity;
    }
  }
  for (int32_t e : extra_links) capacity += std::max(e, 0);
  table.links.allocate(7, std::max(capacity, 1));
  table.links.fill(0);
  table.link_count = 0;
  Array2<int32_t> node_chambers;
  node_chambers.allocate(2, std::max(node_count, 1));
  node_chambers.fill(0);
  for (int32_t b = 1; b <= nz; ++b)
    for (int32_t e = 1; e <= 2; ++e)
      if (node_table(e, b) > node_count || node_table(e, b) < 0)
        stop("ERROR in the tree network: " + polyline_label(set, b) +
             " has a node number beyond the node count");
  std::vector<char> visited(static_cast<size_t>(nz) + 1, 0);
  if (table.given_mark_lists.empty()) table.given_mark_lists.resize(2 * given_marks.size());
  if (table.valve_mark_lists.empty()) table.valve_mark_lists.resize(valve_marks.size());
  if (table.given_mark_lists.size() < 2 * given_marks.size() ||
      table.valve_mark_lists.size() < valve_marks.size()) {
    stop("ERROR in the tree network: the mark lists do not match the marks");
  }
  table.given_counters.assign(given_marks.size(), 1);
  table.valve_counters.assign(valve_marks.size(), 1);
  table.chamber_links.clear();
  table.node_x.clear();
  table.node_y.clear();
  table.chamber_counter = 1;

  std::vector<int32_t> front{root_branch_id}, next;
  std::vector<char> queued(static_cast<size_t>(nz) + 1, 0);
  int32_t link = 1;
  size_t scanned = 0;  // node positions whose ends have gone into a front
  while (!front.empty()) {
    for (int32_t id : front) {
      const int32_t b = std::abs(id);
      if (visited[static_cast<size_t>(b)]) continue;
      const VECTOR& v = tree_branch_vector(set, b);
      check_link_room(table, link, set, b);
      // A branch that closes a loop meets two nodes already reached: its link joins their two
      // chambers.
      Array2<int32_t>& links = table.links;
      links(5, link) = id;
      links(6, link) = branch_ends(3, b);
      links(7, link) = branch_ends(4, b);
      const SEGMENT_PTR* last = v.closed && v.first_segment != nullptr ? v.first_segment->previous : v.last_segment;
      int32_t last_link = link;
      assign_branch_end_chamber(1, id, v.first_segment->vertex->x, v.first_segment->vertex->y, link, last_link,
                                branch_ends, node_table, node_chambers, given_marks, valve_marks,
                                table);
      assign_branch_end_chamber(2, id, last->vertex->x, last->vertex->y, link, last_link,
                                branch_ends, node_table, node_chambers, given_marks, valve_marks,
                                table);
      for (int32_t e = 1; e <= 2; ++e)
        if (links(e, link) < 1)
          stop("ERROR in the tree network: the " + std::string(e == 1 ? "first" : "last") +
               " end of " + polyline_label(set, b) + " has no chamber");
      table.link_count = last_link;
      link = last_link + 1;
      visited[static_cast<size_t>(b)] = 1;
    }
    // The next generation: unvisited active branches of the tree with an end at a node
    // reached by this one (positions reached before have no such branch left).
    next.clear();
    for (; scanned < table.node_x.size(); ++scanned) {
      const double px = table.node_x[scanned], py = table.node_y[scanned];
      for (int32_t i = 1; i <= ends.count && ends.x(i) < px + match_tolerance; ++i) {
        const int32_t b = std::abs(ends.id(i));
        if (std::fabs(ends.x(i) - px) >= match_tolerance ||
            std::fabs(ends.y(i) - py) >= match_tolerance || ends.tree(i) != t || b > nz ||
            visited[static_cast<size_t>(b)] || queued[static_cast<size_t>(b)] ||
            !tree_branch_vector(set, b).used) {
          continue;
        }
        queued[static_cast<size_t>(b)] = 1;
        next.push_back(ends.id(i));
      }
    }
    front.swap(next);
  }
}

}  // namespace nolt
