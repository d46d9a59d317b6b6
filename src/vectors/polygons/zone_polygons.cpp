// Zone outlines chained from unordered segments.
//
// The coincidence of segment ends is found by sorting, never by comparing pairs: the points are
// sorted by x, cut into runs of x values within the tolerance of the run's first one, each run
// sorted by y and cut into groups the same way. A group's size is the multiplicity of its
// points: 2 where a ring passes, 4 or more at corners shared by several rings, 1 at a free end.

#include "vectors/polygons/zone_polygons.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/console/stop.hpp"
#include "core/sorting/sorting.hpp"
#include "core/vertex/vertex.hpp"

namespace nolt {

namespace {

constexpr double merge_tolerance = 1e-8;

// The points after the sorts, 1-based: x(i), y(i), the segment s(i) and the end e(i) of row i,
// with the coincidence groups and the flags of the chaining.
struct SortedEnds {
  double* x_column;
  double* y_column;
  int32_t* segment_column;
  int32_t* end_column;
  int32_t n;
  std::vector<int32_t> group_start;   // first row of each row's group
  std::vector<int32_t> multiplicity;  // size of each row's group
  std::vector<int32_t> order;         // rows by ascending multiplicity
  std::vector<int32_t> end_row;       // row of end e of segment s at 2 (s - 1) + e - 1
  std::vector<char> used;

  double x(int32_t i) const { return x_column[i - 1]; }
  double y(int32_t i) const { return y_column[i - 1]; }
  int32_t end(int32_t i) const { return end_column[i - 1]; }
  // The row of the other end of row i's segment.
  int32_t other(int32_t i) const {
    return end_row[2 * static_cast<size_t>(segment_column[i - 1] - 1) + (2 - end_column[i - 1])];
  }
  // The first row of q's group that is not used and is not q; 0 when the group is used up.
  // The search never leaves the group: a ring whose ends meet within the tolerance but not
  // exactly finds its start used and ends there.
  int32_t partner(int32_t q) const {
    const int32_t g = group_start[q];
    for (int32_t w = g; w < g + multiplicity[q]; ++w) {
      if (w != q && !used[w]) return w;
    }
    return 0;
  }
};

[[noreturn]] void contract_broken(const std::string& what) {
  stop("ERROR in build_zone_polygons: " + what);
}

// Steps 1 to 7 of the matching: sorts, runs, groups, order by multiplicity, segment ends.
void match_segment_ends(SortedEnds& t, double tolerance) {
  const int32_t n = t.n;
  quicksort_doubles_with_double_and_integers(1, n, t.x_column, t.y_column, t.segment_column,
                                             t.end_column, n, n, n, n);
  t.group_start.assign(n + 1, 0);
  t.multiplicity.assign(n + 1, 1);
  for (int32_t a = 1; a <= n;) {
    int32_t b = a;
    while (b < n && !(std::fabs(t.x(b + 1) - t.x(a)) > tolerance)) ++b;
    // The x column stays where the x sort put it: the rows of a run keep an x of the run.
    quicksort_doubles_with_two_integers(a, b, t.y_column, t.segment_column, t.end_column, n, n, n);
    for (int32_t g = a; g <= b;) {
      int32_t h = g + 1;
      while (h <= b && !(std::fabs(t.y(g) - t.y(h)) > tolerance)) ++h;
      for (int32_t i = g; i < h; ++i) {
        t.group_start[i] = g;
        t.multiplicity[i] = h - g;
      }
      g = h;
    }
    a = b + 1;
  }
  std::vector<int32_t> sorted_multiplicity(t.multiplicity.begin() + 1, t.multiplicity.end());
  t.order.resize(n);
  for (int32_t i = 0; i < n; ++i) t.order[i] = i + 1;
  quicksort_integers_with_integers(1, n, sorted_multiplicity.data(), t.order.data(), n, n);
  t.order.insert(t.order.begin(), 0);  // 1-based

  t.end_row.assign(static_cast<size_t>(n), 0);
  for (int32_t i = 1; i <= n; ++i) {
    const int32_t s = t.segment_column[i - 1];
    const int32_t e = t.end(i);
    if (s < 1 || 2 * static_cast<int64_t>(s) > n || (e != 1 && e != 2)) {
      contract_broken("end " + std::to_string(e) + " of segment " + std::to_string(s) +
                      " is outside the " + std::to_string(n / 2) + " segments");
    }
    int32_t& slot = t.end_row[2 * static_cast<size_t>(s - 1) + (e - 1)];
    if (slot != 0) {
      contract_broken("end " + std::to_string(e) + " of segment " + std::to_string(s) +
                      " is given twice");
    }
    slot = i;
  }
  t.used.assign(n + 1, 0);
}

VECTOR* new_zone_vector(ZONE& zone) {
  auto* v = new VECTOR;
  v->init_vector();
  v->parent_zone = &zone;
  return v;
}

// A new two-coordinate vertex in front of the vector's first record.
void prepend_xy_point(VECTOR& v, double x, double y) {
  auto* vertex = new VERTEX;
  vertex->set_vertex(x, y);
  vertex->owned_by_records = true;
  v.insert_vertex_before_segment(*vertex, *v.first_segment);
}

// ---------------------------------------------------------------------------------------------
// Open chains: every chain is an open vector. Chains start at the points of the smallest
// remaining count (free ends first), so that each piece of line between free ends or corners
// is walked from one of its ends.

class RemainingCounts {
 public:
  explicit RemainingCounts(const SortedEnds& t) : t_(t), count_(t.multiplicity) {
    for (int32_t i = 1; i <= t.n; ++i) {
      ++rows_with_[count_[i]];
      total_ += count_[i];
    }
  }
  int32_t of(int32_t p) const { return count_[p]; }
  int64_t total() const { return total_; }
  // The smallest count of at least 1; the largest integer when there is none.
  int32_t minimum() const {
    const auto it = rows_with_.lower_bound(1);
    return it == rows_with_.end() ? INT_MAX : it->first;
  }
  // Lowers the count of p's group by d in every row of the group.
  void decrease(int32_t p, int32_t d) {
    const int32_t value = count_[p] - d;
    const int32_t g = t_.group_start[p];
    for (int32_t i = g; i < g + t_.multiplicity[p]; ++i) {
      auto it = rows_with_.find(count_[i]);
      if (--it->second == 0) rows_with_.erase(it);
      total_ += value - count_[i];
      count_[i] = value;
      ++rows_with_[value];
    }
  }

 private:
  const SortedEnds& t_;
  std::vector<int32_t> count_;
  std::map<int32_t, int64_t> rows_with_;  // count value -> rows holding it
  int64_t total_ = 0;
};

void chain_open(ZONE& zone, SortedEnds& t) {
  RemainingCounts remaining(t);
  int32_t minimum = remaining.minimum();
  while (remaining.total() >= 1) {
    bool started = false;
    for (int32_t position = t.n; position >= 1; --position) {
      const int32_t p = t.order[position];
      if (t.used[p] || remaining.of(p) != minimum) continue;
      started = true;
      const int32_t minimum_at_start = minimum;
      VECTOR* v = new_zone_vector(zone);
      zone.vectors.add_vector_to_list(v);
      add_xy_point_to_vector(*v, t.x(p), t.y(p));
      const double x0 = t.x(p), y0 = t.y(p);
      remaining.decrease(p, 1);
      t.used[p] = 1;
      int32_t q = t.other(p);
      int32_t u = p;
      while (!(t.x(q) == x0 && t.y(q) == y0) && t.multiplicity[q] == 2) {
        const int32_t w = t.partner(q);
        if (w == 0) break;
        t.used[u] = 1;
        t.used[q] = 1;
        remaining.decrease(q, 2);
        t.used[w] = 1;
        q = t.other(w);
        add_xy_point_to_vector(*v, t.x(w), t.y(w));
        u = w;
      }
      t.used[q] = 1;
      add_xy_point_to_vector(*v, t.x(q), t.y(q));
      remaining.decrease(q, 1);
      v->merge_coincident_vertices(nullptr, nullptr, merge_tolerance);
      if (minimum_at_start >= 2) {
        minimum = remaining.minimum();
        if (minimum != minimum_at_start) position = t.n + 1;  // the scan starts again
      }
    }
    minimum = remaining.minimum();
    if (!started) break;  // no row is left to start from: the counts are used up
  }
}

// ---------------------------------------------------------------------------------------------
// Closed rings, then the joining of the pieces left open.

// Exact coordinates of a chain end, as a key of the index of chain ends.
struct EndKey {
  double x, y;
  bool operator==(const EndKey& o) const { return x == o.x && y == o.y; }
};
struct EndKeyHash {
  size_t operator()(const EndKey& k) const {
    const uint64_t a = std::bit_cast<uint64_t>(k.x), b = std::bit_cast<uint64_t>(k.y);
    return std::hash<uint64_t>{}(a ^ (b * 0x9E3779B97F4A7C15ULL + (a << 6) + (a >> 2)));
  }
};
EndKey key_of(const VERTEX& v) { return {v.x + 0.0, v.y + 0.0}; }  // -0 and +0 are one key

// The chains left open by the walk, with what the joining needs of each: the coincidence group
// of its first and of its last vertex, and whether its vertices follow its segments' direction
// (always so when the sides are oriented the same way round their cells, as a patch gives them).
struct OpenChains {
  DYNAMIC_LIST_OF_VECTOR list;
  std::vector<std::array<int32_t, 2>> group{{0, 0}};  // 1-based like the list
  std::vector<char> follows{0};

  void add(VECTOR* v, int32_t first_group, int32_t last_group, bool follows_segments) {
    list.add_vector_to_list(v);
    group.push_back({first_group, last_group});
    follows.push_back(follows_segments ? 1 : 0);
  }
};

// Chain ends are one point when they are exactly equal (the first joining) or when they lie in
// one coincidence group (what the first joining leaves: ends that neighbouring cells give to
// rounding, a few units of the last place apart, meet nowhere exactly).
class EndMatch {
 public:
  EndMatch(const OpenChains& c, bool by_group) : c_(c), by_group_(by_group) {}
  // End e of chain j (0 its first vertex, 1 its last) is end f of chain q.
  bool same(int32_t j, int e, int32_t q, int f) const {
    if (by_group_) return c_.group[j][e] == c_.group[q][f];
    return are_vertices_identical(end_vertex(j, e), end_vertex(q, f));
  }
  // Relation of chain J to chain Q: 11, 12, 21 or 22 (J's end first, Q's end second; 1 the
  // first vertex, 2 the last), the first that holds; 0 for none.
  int32_t relation(int32_t j, int32_t q) const {
    if (same(j, 0, q, 0)) return 11;
    if (same(j, 0, q, 1)) return 12;
    if (same(j, 1, q, 0)) return 21;
    if (same(j, 1, q, 1)) return 22;
    return 0;
  }
  // J closes Q: it leaves Q's last vertex and comes back to Q's first. A chain that meets both
  // ends the other way round (first on first, last on last) runs alongside Q and would be joined
  // reversed, against its segments: on a patch such a ring mixes a cell's outline with a hole's.
  bool closes_chain(int32_t j, int32_t q) const { return same(j, 0, q, 1) && same(j, 1, q, 0); }
  // Joined by the relation, J's far end comes back to Q's other end.
  bool join_closes(int32_t j, int32_t q, int32_t code) const {
    switch (code) {
      case 11: return same(j, 1, q, 1);
      case 21: return same(j, 0, q, 1);
      case 12: return same(j, 1, q, 0);
      default: return same(j, 0, q, 0);
    }
  }

 private:
  const VERTEX& end_vertex(int32_t j, int e) const {
    const VECTOR& v = c_.list.vector(j);
    return e == 0 ? *v.first_segment->vertex : *v.last_segment->vertex;
  }
  const OpenChains& c_;
  bool by_group_;
};

// Puts J's vertices into Q at the end the relation names, J's end that meets Q left out; when
// `closes`, J's far end is Q's other end and is left out as well (Q is then closed by the caller).
void join_chain(VECTOR& q, const VECTOR& j, int32_t code, bool closes) {
  std::vector<VERTEX*> jv;
  jv.reserve(j.nb_vertices);
  const SEGMENT_PTR* r = j.first_segment;
  for (int32_t k = 0; k < j.nb_vertices && r != nullptr; ++k, r = r->next) jv.push_back(r->vertex);
  const int32_t n = static_cast<int32_t>(jv.size());
  auto at = [&jv](int32_t k) -> VERTEX& { return *jv[k - 1]; };  // 1-based
  switch (code) {
    case 11:  // J runs back from Q's first vertex: its vertices go in front, reversed
      for (int32_t k = 2; k <= n - 1; ++k) q.insert_vertex_before_segment(at(k), *q.first_segment);
      if (!closes) q.insert_vertex_before_segment(at(n), *q.first_segment);
      return;
    case 21:  // J leads into Q's first vertex
      for (int32_t k = n - 1; k >= 2; --k) q.insert_vertex_before_segment(at(k), *q.first_segment);
      if (!closes) q.insert_vertex_before_segment(at(1), *q.first_segment);
      return;
    case 12:  // J continues Q forwards
      for (int32_t k = 2; k <= n - 1; ++k) add_xy_point_to_vector(q, at(k).x, at(k).y);
      if (!closes) add_xy_point_to_vector(q, at(n).x, at(n).y);
      return;
    default:  // 22: J ends on Q's last vertex, walked backwards
      for (int32_t k = n - 1; k >= 2; --k) add_xy_point_to_vector(q, at(k).x, at(k).y);
      if (!closes) add_xy_point_to_vector(q, at(1).x, at(1).y);
      return;
  }
}

// Among several candidates: one that closes Q (the last such), else the only one continuing Q
// forwards, else the forward one turning furthest counter-clockwise, else the first.
int32_t choose_candidate(const OpenChains& chains, const EndMatch& match, int32_t qi,
                         const std::vector<int32_t>& candidates,
                         const std::vector<int32_t>& codes) {
  if (candidates.size() == 1) return 0;
  int32_t both = -1;
  for (size_t c = 0; c < candidates.size(); ++c) {
    if (match.closes_chain(candidates[c], qi)) both = static_cast<int32_t>(c);
  }
  if (both >= 0) return both;
  std::vector<int32_t> forward;
  for (size_t c = 0; c < candidates.size(); ++c) {
    if (codes[c] == 12) forward.push_back(static_cast<int32_t>(c));
  }
  if (forward.empty()) return 0;
  if (forward.size() == 1) return forward[0];
  const VECTOR& q = chains.list.vector(qi);
  const SEGMENT_PTR* q_last = q.last_segment;
  const SEGMENT_PTR* q_before = q_last->previous != nullptr ? q_last->previous : q_last;
  std::vector<double> turns;
  for (const int32_t c : forward) {
    const VECTOR& j = chains.list.vector(candidates[c]);
    const SEGMENT_PTR* second = j.first_segment->next != nullptr ? j.first_segment->next : j.first_segment;
    turns.push_back(
        -angle_between_directions(*q_before->vertex, *q_last->vertex, *second->vertex, true));
  }
  const int32_t count = static_cast<int32_t>(forward.size());
  quicksort_doubles_with_integers(1, count, turns.data(), forward.data(), count, count);
  return forward[0];
}

// Joins the open chains end to end: first where their ends are exactly equal, then, among what
// is left, where their ends lie in one coincidence group. A chain whose two ends share a group
// is then a ring of its own.
void join_open_chains(ZONE& zone, OpenChains& chains) {
  const int32_t count = chains.list.count;
  // Visit order: by decreasing number of segments.
  std::vector<int32_t> keys(count), visit(count);
  for (int32_t j = 1; j <= count; ++j) {
    keys[j - 1] = -chains.list.vector(j).nb_segments;
    visit[j - 1] = j;
  }
  quicksort_integers_with_integers(1, count, keys.data(), visit.data(), count, count);

  auto take_out = [&chains](int32_t j) {
    --chains.list.items(j)->ref_count;
    chains.list.items(j) = nullptr;
  };
  auto close_into_zone = [&](VECTOR& q, int32_t qi) {
    q.close_vector();
    zone.vectors.add_vector_to_list(&q);
    take_out(qi);
  };

  int32_t remaining = count;
  for (const bool by_group : {false, true}) {
    const EndMatch match(chains, by_group);
    // Chains by the exact coordinates of their ends, or by their ends' groups. Entries go stale
    // when a chain leaves the list or its end moves; they are checked, and dropped, when read.
    std::unordered_map<EndKey, std::vector<int32_t>, EndKeyHash> at_end;
    std::unordered_map<int32_t, std::vector<int32_t>> at_group;
    auto file_end = [&](int32_t j, int e) {
      if (by_group) {
        at_group[chains.group[j][e]].push_back(j);
      } else {
        const VECTOR& v = chains.list.vector(j);
        at_end[key_of(e == 0 ? *v.first_segment->vertex : *v.last_segment->vertex)].push_back(j);
      }
    };
    for (int32_t j = 1; j <= count; ++j) {
      if (chains.list.items(j) == nullptr) continue;
      file_end(j, 0);
      file_end(j, 1);
    }
    auto still_at = [&](int32_t j, const EndKey* key, int32_t group) {
      if (by_group) return chains.group[j][0] == group || chains.group[j][1] == group;
      const VECTOR& c = chains.list.vector(j);
      return key_of(*c.first_segment->vertex) == *key || key_of(*c.last_segment->vertex) == *key;
    };
    // Keeps the entries of one key whose chains still end there; the others are candidates.
    std::vector<int32_t> candidates, codes;
    auto gather = [&](std::vector<int32_t>& filed, const EndKey* key, int32_t group, int32_t qi) {
      size_t kept = 0;
      for (const int32_t j : filed) {
        if (chains.list.items(j) == nullptr || !still_at(j, key, group)) continue;
        filed[kept++] = j;
        if (j != qi) candidates.push_back(j);
      }
      filed.resize(kept);
    };

    bool joined = false;
    int32_t v = 1;
    while (remaining >= 1) {
      while (v <= count && chains.list.items(visit[v - 1]) == nullptr) ++v;
      if (v > count) {
        if (!joined) break;  // a pass that joins nothing ends this joining
        v = 1;
        joined = false;
        continue;
      }
      const int32_t qi = visit[v - 1];
      VECTOR& q = chains.list.vector(qi);
      ++v;

      if (by_group && chains.group[qi][0] == chains.group[qi][1]) {
        // Back at its start to rounding: the last vertex is the first one again.
        if (q.nb_vertices > 2) q.remove_segment(q.last_segment, true);
        close_into_zone(q, qi);
        joined = true;
        remaining -= 1;
        continue;
      }

      // Candidates in list order, each with the first relation that holds.
      candidates.clear();
      for (int e = 0; e < 2; ++e) {
        if (by_group) {
          auto found = at_group.find(chains.group[qi][e]);
          if (found != at_group.end()) gather(found->second, nullptr, found->first, qi);
        } else {
          const VERTEX& end = e == 0 ? *q.first_segment->vertex : *q.last_segment->vertex;
          auto found = at_end.find(key_of(end));
          if (found != at_end.end()) gather(found->second, &found->first, 0, qi);
        }
      }
      std::sort(candidates.begin(), candidates.end());
      candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
      codes.clear();
      size_t kept = 0;
      for (const int32_t j : candidates) {
        const int32_t code = match.relation(j, qi);
        if (code == 0) continue;  // -0 against +0, or an end that only looked alike
        // Two chains that both follow their segments are never joined one against the other:
        // the ring would run against the sides of one of them.
        if ((code == 11 || code == 22) && chains.follows[j] && chains.follows[qi]) continue;
        candidates[kept++] = j;
        codes.push_back(code);
      }
      candidates.resize(kept);
      if (candidates.empty()) continue;

      const int32_t c = choose_candidate(chains, match, qi, candidates, codes);
      const int32_t ji = candidates[c];
      const int32_t code = codes[c];
      const bool closes = match.join_closes(ji, qi, code);
      joined = true;
      join_chain(q, chains.list.vector(ji), code, closes);
      chains.follows[qi] = chains.follows[qi] && chains.follows[ji] && (code == 12 || code == 21);
      if (closes) {
        close_into_zone(q, qi);
        remaining -= 2;
      } else {
        // Q's end that moved is the one J was joined at; it takes J's far end and its group.
        const bool front = code == 11 || code == 21;
        const int e = front ? 0 : 1;
        chains.group[qi][e] = chains.group[ji][code == 11 || code == 12 ? 1 : 0];
        file_end(qi, e);
        remaining -= 1;
      }
      VECTOR* gone = chains.list.items(ji);
      take_out(ji);
      delete gone;
    }
  }
  // What could not be joined stays open, in list order.
  for (int32_t j = 1; j <= count; ++j) {
    if (chains.list.items(j) != nullptr) zone.vectors.add_vector_to_list(chains.list.items(j));
  }
}

void chain_closed(ZONE& zone, SortedEnds& t) {
  OpenChains open_chains;
  open_chains.list.increment = std::max(open_chains.list.increment, t.n / 16);
  for (int32_t position = t.n; position >= 1; --position) {
    const int32_t p = t.order[position];
    if (t.used[p]) continue;
    VECTOR* v = new_zone_vector(zone);
    // A chain started at a segment's end grows at its front, so that its vertices always
    // follow the segments' direction.
    const bool forward = t.end(p) == 1;
    int32_t q = t.other(p);
    add_xy_point_to_vector(*v, t.x(p), t.y(p));
    t.used[p] = 1;
    t.used[q] = 1;
    const double x0 = t.x(p), y0 = t.y(p);
    auto at_start = [&] { return t.x(q) == x0 && t.y(q) == y0; };
    bool follows = true;
    for (bool first_step = true; t.multiplicity[q] == 2; first_step = false) {
      if (!first_step && at_start()) break;
      // A group used up is the start's: the walk is back at its start, to rounding.
      const int32_t w = t.partner(q);
      if (w == 0) break;
      follows = follows && t.end(w) == (forward ? 1 : 2);
      t.used[w] = 1;
      const int32_t next = t.other(w);
      t.used[next] = 1;
      if (forward) {
        add_xy_point_to_vector(*v, t.x(w), t.y(w));
      } else {
        prepend_xy_point(*v, t.x(w), t.y(w));
      }
      q = next;
    }
    if (t.multiplicity[q] == 2 || at_start()) {
      v->close_vector();
      zone.vectors.add_vector_to_list(v);
    } else {
      if (forward) {
        add_xy_point_to_vector(*v, t.x(q), t.y(q));
      } else {
        prepend_xy_point(*v, t.x(q), t.y(q));
      }
      const int32_t start_group = t.group_start[p], end_group = t.group_start[q];
      open_chains.add(v, forward ? start_group : end_group, forward ? end_group : start_group,
                      follows);
    }
    v->merge_coincident_vertices(nullptr, nullptr, merge_tolerance);
  }
  if (open_chains.list.count > 0) join_open_chains(zone, open_chains);
}

}  // namespace

void build_zone_polygons(ZONE& zone, Array2<double>& points, Array2<int32_t>& ends, int32_t n,
                         double tolerance, std::optional<bool> force_open) {
  if (n < 1) return;
  if (points.size(1) < n || points.size(2) < 2 || ends.size(1) < n || ends.size(2) < 2) {
    contract_broken(std::to_string(n) + " points do not fit the arrays given");
  }
  int32_t m = 0;
  for (int32_t i = 1; i <= n; ++i) m = std::max(m, ends(i, 1));
  if (m == 1) {
    VECTOR* v = new_zone_vector(zone);
    zone.vectors.add_vector_to_list(v);
    add_xy_point_to_vector(*v, points(1, 1), points(1, 2));
    return;
  }
  if (n != 2 * static_cast<int64_t>(m)) {
    contract_broken(std::to_string(n) + " points for " + std::to_string(m) + " segments");
  }
  SortedEnds t{&points(1, 1), &points(1, 2), &ends(1, 1), &ends(1, 2), n, {}, {}, {}, {}, {}};
  match_segment_ends(t, tolerance);
  // Up to m new vectors: the zone's list grows in steps of an eighth of that during the call
  // rather than by its own small increment, each step copying the whole list.
  const int32_t increment = zone.vectors.increment;
  zone.vectors.increment = std::max(increment, m / 8);
  if (t.multiplicity[t.order[1]] == 1 || force_open.value_or(false)) {
    chain_open(zone, t);
  } else {
    chain_closed(zone, t);
  }
  zone.vectors.increment = increment;
}

void release_zone_vectors(ZONE& zone) {
  if (zone.ref_count > 1) return;
  // The zone stays in its set: only its vectors go.
  ZONES* owner = zone.parent;
  zone.finalize_zone();
  zone.parent = owner;
}

// The set's sort grid designates the records of its zones' vectors: it goes with them.
void release_all_zones(ZONES& set) { set.finalize_zones(); }

}  // namespace nolt
