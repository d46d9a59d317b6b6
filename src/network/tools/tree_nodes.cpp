#include "network/tools/tree_nodes.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "core/console/stop.hpp"
#include "network/tools/tree_links.hpp"
#include "network/tools/value_lookup.hpp"

namespace nolt {

namespace {

// Points and branch ends closer than this in x and in y are the same place.
constexpr double match_tolerance = 1e-5;

std::string zone_label(const TREE_ZONES& set, int32_t zone) {
  return std::to_string(zone) + " (" + set.zones.zone(zone).name + ")";
}

const SEGMENT_PTR* last_record(const VECTOR& v) {
  return v.closed && v.first_segment != nullptr ? v.first_segment->previous : v.last_segment;
}

// The value text at position p of the first value group of a branch; a position outside the
// group stops.
const std::string& branch_value_text(const TREE_ZONES& set, int32_t id, int32_t p) {
  const VECTOR_WITH_VALUES& w = tree_branch_values(set, id);
  if (!w.values.is_allocated() || w.values.size() < 1 || p < 1 || p > w.values(1).count ||
      p > w.values(1).params.size()) {
    stop("ERROR in the tree network: the polyline of zone " + zone_label(set, std::abs(id)) +
         " has no value at position " + std::to_string(p));
  }
  return w.values(1).params(p).value;
}

}  // namespace

int32_t tree_branch_id(const TREE_ZONES& set, int32_t end_index) {
  int32_t zone = 0, position = 0;
  bool positive = false, with_values = false;
  set.get_zone_and_vector_of_index(end_index, zone, position, positive, with_values);
  if (end_index == 0 || zone < 1 || zone > set.zones.count || !with_values || position != 1) {
    stop("ERROR in the tree network: the branch of index " + std::to_string(end_index) +
         " is not the first polyline with values of a zone");
  }
  return positive ? zone : -zone;
}

VECTOR_WITH_VALUES& tree_branch_values(const TREE_ZONES& set, int32_t id) {
  const int32_t z = std::abs(id);
  if (z < 1 || z > set.zones.count || set.zones.zone(z).vectors_with_values.count < 1 ||
      set.zones.zone(z).vectors_with_values.items(1) == nullptr ||
      set.zones.zone(z).vectors_with_values.items(1)->vector == nullptr) {
    stop("ERROR in the tree network: no polyline with values for the branch " + std::to_string(id));
  }
  return *set.zones.zone(z).vectors_with_values.items(1);
}

VECTOR& tree_branch_vector(const TREE_ZONES& set, int32_t id) {
  return *tree_branch_values(set, id).vector;
}

TREE_NODE* tree_branch_node(const TREE_ZONES& set, int32_t id) {
  const VECTOR& v = tree_branch_vector(set, id);
  return id > 0 ? v.start_node : v.end_node;
}

void sort_tree_branch_ends(const TREE_ZONES& set, TREE_BRANCH_ENDS& ends) {
  struct End {
    double x, y;
    int32_t tree, id;
  };
  std::vector<End> list;
  // A branch that closes a loop is listed twice in its tree: its ends count once.
  std::vector<char> seen(static_cast<size_t>(set.zones.count) + 1, 0);
  for (int32_t t = 1; t <= set.nb_trees; ++t) {
    const DYNAMIC_LIST_OF_INTEGER& branches = set.trees(t).branches;
    for (int32_t i = 1; i <= branches.count; ++i) {
      const int32_t b = std::abs(tree_branch_id(set, branches.values(i)));
      const VECTOR& v = tree_branch_vector(set, b);
      if (!v.used || seen[static_cast<size_t>(b)]) continue;
      seen[static_cast<size_t>(b)] = 1;
      if (v.first_segment == nullptr || v.nb_vertices < 2 || last_record(v) == nullptr)
        stop("ERROR in the tree network: the polyline of zone " + zone_label(set, b) +
             " has fewer than two vertices");
      const VERTEX& a = *v.first_segment->vertex;
      const VERTEX& c = *last_record(v)->vertex;
      list.push_back({a.x, a.y, t, b});
      list.push_back({c.x, c.y, t, -b});
    }
  }
  std::stable_sort(list.begin(), list.end(), [](const End& a, const End& b) {
    return a.x < b.x || (a.x == b.x && a.y < b.y);
  });
  ends.count = static_cast<int32_t>(list.size());
  ends.x.allocate(ends.count);
  ends.y.allocate(ends.count);
  ends.tree.allocate(ends.count);
  ends.id.allocate(ends.count);
  for (int32_t i = 1; i <= ends.count; ++i) {
    const End& e = list[static_cast<size_t>(i - 1)];
    ends.x(i) = e.x, ends.y(i) = e.y, ends.tree(i) = e.tree, ends.id(i) = e.id;
  }
  ends.allocated = true;
}

int32_t chosen_tree(const TREE_ZONES& set, std::optional<int32_t> tree_number) {
  if (!tree_number) return find_largest_tree(set);
  if (*tree_number < 1 || *tree_number > set.nb_trees)
    stop("ERROR in the tree network: no tree number " + std::to_string(*tree_number));
  return *tree_number;
}

void number_tree_nodes(const TREE_ZONES& set, TREE_BRANCH_ENDS& ends, Array2<int32_t>& node_table,
                       int32_t& first_end_id, int32_t& node_count,
                       std::optional<int32_t> tree_number) {
  const int32_t t = chosen_tree(set, tree_number);
  sort_tree_branch_ends(set, ends);
  node_table.allocate(2, std::max(set.zones.count, 1));
  node_table.fill(0);
  first_end_id = 0;
  node_count = 0;
  for (int32_t i = 1; i <= ends.count; ++i) {
    if (ends.tree(i) != t) continue;
    if (node_count == 0) {
      node_count = 1;
      first_end_id = ends.id(i);
    } else if (ends.x(i) != ends.x(i - 1) || ends.y(i) != ends.y(i - 1)) {
      // The run of equal coordinates is read against the entry just before, whatever its
      // tree, so an end of this tree behind another tree's end at its place keeps the number.
      ++node_count;
    }
    node_table(ends.id(i) > 0 ? 1 : 2, std::abs(ends.id(i))) = node_count;
  }
}

void match_points_to_tree_ends(const TREE_ZONES& set, const DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& points,
                               TREE_BRANCH_ENDS& ends, Array2<int32_t>& end_matches, int32_t mark,
                               std::vector<int32_t>& matched, int32_t& branch_count,
                               std::optional<bool> list_given, std::optional<int32_t> tree_number) {
  const int32_t t = chosen_tree(set, tree_number);
  if (!ends.allocated) {
    branch_count = 0;
    for (int32_t k = 1; k <= set.nb_trees; ++k) branch_count += set.trees(k).branches.count;
    sort_tree_branch_ends(set, ends);
    end_matches.allocate(4, std::max(set.zones.count, 1));
    end_matches.fill(0);
  } else if (!end_matches.is_allocated()) {
    // Ends sorted by the node numbering: the table is made all the same.
    end_matches.allocate(4, std::max(set.zones.count, 1));
    end_matches.fill(0);
  }
  const bool given = list_given.value_or(false);
  if (!given) matched.clear();
  int32_t counter = 0;
  for (int32_t k = 1; k <= points.count; ++k) {
    if (points.items(k) == nullptr || points.items(k)->vertex == nullptr) continue;
    const VERTEX& p = *points.items(k)->vertex;
    bool first_match = true;
    // Ends are sorted by x: none beyond p.x + tolerance can match.
    for (int32_t i = 1; i <= ends.count && ends.x(i) < p.x + match_tolerance; ++i) {
      if (std::fabs(p.x - ends.x(i)) >= match_tolerance ||
          std::fabs(p.y - ends.y(i)) >= match_tolerance || ends.tree(i) != t ||
          !tree_branch_vector(set, ends.id(i)).used) {
        continue;
      }
      if (first_match) {
        first_match = false;
        if (given) {
          ++counter;
          if (counter > static_cast<int32_t>(matched.size()))
            stop("ERROR in the tree network: the list of point identifiers holds " +
                 std::to_string(matched.size()) + " entries, fewer than the points matched");
        } else {
          matched.push_back(k);
        }
      }
      const int32_t b = std::abs(ends.id(i));
      const int32_t e = ends.id(i) > 0 ? 1 : 2;
      if (b > end_matches.size(2)) stop("ERROR in the tree network: the end-match table is too small");
      end_matches(e, b) = mark;
      if (given) end_matches(e + 2, b) = matched[static_cast<size_t>(counter - 1)];
    }
  }
}

bool merge_branch_chain_step(TREE_ZONES& set, Array2<int32_t>& end_marks, int32_t branch,
                             int32_t side, const std::vector<std::string>& reference,
                             const std::vector<int32_t>& positions, std::vector<char>& merged,
                             bool& other_side) {
  VECTOR& current = tree_branch_vector(set, branch);
  TREE_NODE* node = side == 1 ? current.start_node : current.end_node;
  if (node == nullptr || node->nb_ends != 2 || end_marks(side, branch) != 0) return false;
  int32_t next = 0;  // signed: the end of the next branch that lies at the node
  for (int32_t e = 1; e <= node->nb_ends; ++e) {
    const int32_t id = tree_branch_id(set, node->ends(e));
    if (std::abs(id) != branch && tree_branch_vector(set, id).used) {
      next = id;
      break;
    }
  }
  if (next == 0) return false;
  const int32_t b = std::abs(next);
  for (size_t i = 0; i < positions.size(); ++i) {
    if (!network_names_match(branch_value_text(set, b, positions[i]), reference[i])) return false;
  }
  VECTOR& following = tree_branch_vector(set, b);
  if (current.have_same_end_nodes(following)) {
    other_side = false;
    merged[static_cast<size_t>(b)] = 1;
    return false;
  }
  const int32_t far = next > 0 ? 2 : 1;  // the next branch's end away from the node
  TREE_NODE* far_node = far == 1 ? following.start_node : following.end_node;
  current.append_vector_at_common_end(following);
  following.used = false;
  (side == 1 ? current.start_node : current.end_node) = far_node;
  end_marks(side, branch) = end_marks(far, b);
  if (end_marks.size(1) >= 4) end_marks(side + 2, branch) = end_marks(far + 2, b);
  return true;
}

void merge_equal_consecutive_branches(TREE_ZONES& set, Array2<int32_t>& end_marks,
                                      const std::vector<int32_t>& positions,
                                      std::optional<int32_t> tree_number) {
  const int32_t t = chosen_tree(set, tree_number);
  if (t == 0) return;
  if (end_marks.size(1) < 2 || end_marks.size(2) < set.zones.count)
    stop("ERROR in the tree network: the end-mark table does not cover every branch");
  std::vector<std::string> reference(positions.size());
  std::vector<char> merged(static_cast<size_t>(set.zones.count) + 1, 0);
  const DYNAMIC_LIST_OF_INTEGER& branches = set.trees(t).branches;
  for (int32_t i = 1; i <= branches.count; ++i) {
    const int32_t b = std::abs(tree_branch_id(set, branches.values(i)));
    if (!tree_branch_vector(set, b).used || merged[static_cast<size_t>(b)]) continue;
    for (size_t p = 0; p < positions.size(); ++p)
      reference[p] = branch_value_text(set, b, positions[p]);
    bool first_side = true, last_side = true;
    while (first_side || last_side) {
      if (first_side)
        first_side = merge_branch_chain_step(set, end_marks, b, 1, reference, positions, merged,
                                             last_side);
      if (last_side)
        last_side = merge_branch_chain_step(set, end_marks, b, 2, reference, positions, merged,
                                            first_side);
    }
  }
}

void find_branch_end_contacts(TREE_ZONES& set, std::optional<double> tolerance,
                              BRANCH_CONTACTS& contacts) {
  const double t = tolerance.value_or(0.1);
  constexpr double none = -100.0;
  // A candidate keeps its own mark of being found: a contact at x = -100 or below (local or
  // shifted coordinates) is a contact all the same.
  struct Candidate {
    double x = none, y = none;
    bool found = false;
  };
  Candidate candidates[2];
  auto bounds = [](const VECTOR& v, double b[4]) { v.get_vector_bounds(b[0], b[1], b[2], b[3]); };
  // The end of `at` (1 first, 2 last) against every segment of `other`.
  auto examine = [&](const VECTOR& at, int32_t kind, const VECTOR& other, double& best) {
    if ((kind == 1 ? at.start_node : at.end_node) == nullptr) return;
    const SEGMENT_PTR* r = kind == 1 ? at.first_segment : last_record(at);
    if (r == nullptr || r->vertex == nullptr) return;
    const VERTEX& e = *r->vertex;
    const SEGMENT_PTR* s = other.first_segment;
    for (int32_t k = 1; k <= other.nb_segments && s != nullptr && s->next != nullptr;
         ++k, s = s->next) {
      const VERTEX& a = *s->vertex;
      const VERTEX& b = *s->next->vertex;
      const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
      // An unflagged segment (a gap, not an edge) is infinitely far: it yields no candidate.
      double d = std::numeric_limits<double>::infinity();
      double fx = a.x, fy = a.y;
      if (s->edge_valid && l2 > 0.0) {
        const double u = ((e.x - a.x) * dx + (e.y - a.y) * dy) / l2;
        fx = a.x + u * dx, fy = a.y + u * dy;
        d = std::hypot(e.x - fx, e.y - fy);
      } else if (s->edge_valid) {
        d = std::hypot(e.x - a.x, e.y - a.y);
      }
      if (!(d <= t) || fx < std::min(a.x, b.x) || fx > std::max(a.x, b.x) ||
          fy < std::min(a.y, b.y) || fy > std::max(a.y, b.y)) {
        continue;
      }
      const double da = std::hypot(e.x - a.x, e.y - a.y), db = std::hypot(e.x - b.x, e.y - b.y);
      const VERTEX& nearer = da <= db ? a : b;
      const double dn = std::min(da, db);
      if (dn <= best) {
        best = dn;
        candidates[kind - 1] = {nearer.x, nearer.y, true};
      }
    }
  };
  for (int32_t tree = 1; tree <= set.nb_trees; ++tree) {
    const DYNAMIC_LIST_OF_INTEGER& branches = set.trees(tree).branches;
    for (int32_t i = 1; i <= branches.count; ++i) {
      const VECTOR& j = tree_branch_vector(set, tree_branch_id(set, branches.values(i)));
      if (!j.used) continue;
      double best = t;
      double bj[4];
      bounds(j, bj);
      for (int32_t m = 1; m <= branches.count; ++m) {
        const VECTOR& k = tree_branch_vector(set, tree_branch_id(set, branches.values(m)));
        if (&k == &j || !k.used) continue;
        double bk[4];
        bounds(k, bk);
        if (bk[0] > bj[1] + t || bj[0] > bk[1] + t || bk[2] > bj[3] + t || bj[2] > bk[3] + t)
          continue;
        examine(j, 1, k, best);
        examine(j, 2, k, best);
        examine(k, 1, j, best);
        examine(k, 2, j, best);
      }
      for (Candidate& c : candidates) {
        if (c.found) {
          bool listed = false;
          for (size_t q = 0; q < contacts.x.size() && !listed; ++q)
            listed = contacts.x[q] == c.x && contacts.y[q] == c.y;
          if (!listed) {
            contacts.x.push_back(c.x);
            contacts.y.push_back(c.y);
            contacts.distance.push_back(best);
          }
        }
        c = Candidate{};
      }
    }
  }
  for (int32_t tree = 1; tree <= set.nb_trees; ++tree) {
    const DYNAMIC_LIST_OF_INTEGER& branches = set.trees(tree).branches;
    for (int32_t i = 1; i <= branches.count; ++i)
      tree_branch_vector(set, tree_branch_id(set, branches.values(i))).used = false;
  }
}

}  // namespace nolt
