// Cleaning the geometry of a tree network: snapping free ends, cutting vectors at free ends and
// the simplification that chains both; zones made from vertex lists and stubs.
#include <algorithm>
#include <climits>
#include <cmath>
#include <unordered_map>
#include <utility>
#include <memory>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"
#include "vectors/trees/zone_trees.hpp"

namespace nolt {

namespace {

// The free ends of every tree: its other free ends in list order, then its outlet.
std::vector<int32_t> free_end_entries(const TREE_ZONES& set) {
  std::vector<int32_t> out;
  for (int32_t t = 1; t <= set.nb_trees; ++t) {
    const TREE_VECTORS& tree = set.trees(t);
    for (int32_t i = 1; i <= tree.sources.count; ++i) out.push_back(tree.sources.values(i));
    out.push_back(tree.outlet);
  }
  return out;
}

VERTEX& first_vertex(const VECTOR& v) { return *v.first_segment->vertex; }
// Once closed, last_segment designates the first record: a ring ends where it starts.
VERTEX& last_vertex(const VECTOR& v) { return *v.last_segment->vertex; }

// Cuts the open vector at v, which lies on the segment of record r: r's next vertex c moves to
// v and ends the vector; the new vector runs from v through c's old place and the rest.
void cut_at(VECTOR& old, SEGMENT_PTR& r, const VERTEX& v, VECTOR& piece) {
  SEGMENT_PTR* c = r.next;
  piece.add_point_to_vector(v.x, v.y);
  for (const SEGMENT_PTR* s = c; s != nullptr; s = s->next) {
    piece.add_point_to_vector(s->vertex->x, s->vertex->y);
  }
  c->vertex->x = v.x;
  c->vertex->y = v.y;
  while (old.last_segment != c) old.remove_segment(old.last_segment, true);
}

// Points by their x and y as the search starts: a window of half-width w about a point holds
// every point that was within w - 2 m of it in x (and in y), m bounding how far any point moves
// meanwhile.
class PointsByX {
 public:
  // A point whose x is not finite is at no finite distance from another: it is left out.
  void add(double x, double y, int32_t item) {
    if (std::isfinite(x)) points_.push_back({x, y, item});
  }
  void sort() {
    std::sort(points_.begin(), points_.end(),
              [](const Point& a, const Point& b) { return a.x < b.x; });
  }
  // The items within w of (x, y) in x, and in y unless only x counts, in ascending item order.
  void near(double x, double y, bool x_only, double w, std::vector<int32_t>& out) const {
    out.clear();
    auto from = std::lower_bound(points_.begin(), points_.end(), x - w,
                                 [](const Point& p, double v) { return p.x < v; });
    for (auto it = from; it != points_.end() && !(it->x > x + w); ++it) {
      if (x_only || !(std::fabs(it->y - y) > w)) out.push_back(it->item);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
  }

 private:
  struct Point {
    double x, y;
    int32_t item;
  };
  std::vector<Point> points_;
};

// The vectors of one kind by the grid cells their boxes cover, so that the vectors a point may
// lie on are looked for in its cell only. A box is widened by what the on-vector test lets a
// point stray from a segment (its direction within 1e-8 of the segment's, times the length):
// under 2 L^2 1e-8 for the longest segment L. A vector of one-coordinate vertices (whose test
// ignores y), with coordinates that are not finite, or covering too many cells is always a
// candidate.
class VectorCells {
 public:
  VectorCells(const ZONES& set, bool with_values) : with_values_(with_values) {
    double xmin = 1e300, xmax = -1e300, ymin = 1e300, ymax = -1e300, total = 0.0;
    int64_t count = 0;
    for (int32_t z = 1; z <= set.zones.count; ++z) {
      const ZONE& zone = set.zones.zone(z);
      for (int32_t j = 1; j <= count_of(zone); ++j) {
        Box b;
        if (!box_of(vector_of(zone, j), b)) continue;
        xmin = std::min(xmin, b.x0), xmax = std::max(xmax, b.x1);
        ymin = std::min(ymin, b.y0), ymax = std::max(ymax, b.y1);
        total += (b.x1 - b.x0) + (b.y1 - b.y0);
        ++count;
      }
    }
    if (count > 0) {
      // Cells about the size of a mean box, at most 2048 a side.
      x0_ = xmin, y0_ = ymin;
      const double span = std::max(xmax - xmin, ymax - ymin);
      h_ = std::max({total / (2.0 * count), span / 2048.0, 1e-6});
      nx_ = static_cast<int64_t>((xmax - xmin) / h_) + 1;
      ny_ = static_cast<int64_t>((ymax - ymin) / h_) + 1;
    }
    for (int32_t z = 1; z <= set.zones.count; ++z) {
      const ZONE& zone = set.zones.zone(z);
      for (int32_t j = 1; j <= count_of(zone); ++j) add(zone, z, j);
    }
  }

  VECTOR* vector_of(const ZONE& zone, int32_t j) const {
    if (!with_values_) return zone.vectors.items(j);
    const VECTOR_WITH_VALUES* o = zone.vectors_with_values.items(j);
    return o != nullptr ? o->vector : nullptr;
  }
  int32_t count_of(const ZONE& zone) const {
    return with_values_ ? zone.vectors_with_values.count : zone.vectors.count;
  }

  // Files vector j of zone z.
  void add(const ZONE& zone, int32_t z, int32_t j) {
    Box b;
    const Item item{z, j};
    if (h_ <= 0.0 || !box_of(vector_of(zone, j), b)) {
      always_.push_back(item);
      return;
    }
    const int64_t i0 = column(b.x0), i1 = column(b.x1), j0 = row(b.y0), j1 = row(b.y1);
    if ((i1 - i0 + 1) * (j1 - j0 + 1) > 256) {
      always_.push_back(item);
      return;
    }
    for (int64_t jj = j0; jj <= j1; ++jj) {
      for (int64_t ii = i0; ii <= i1; ++ii) cells_[ii + nx_ * jj].push_back(item);
    }
  }
  // The vectors filed where the point lies, in zone then list order.
  void near(const VERTEX& v, std::vector<std::pair<int32_t, int32_t>>& out) const {
    out.assign(always_.begin(), always_.end());
    if (h_ > 0.0 && std::isfinite(v.x) && std::isfinite(v.y)) {
      const auto found = cells_.find(column(v.x) + nx_ * row(v.y));
      if (found != cells_.end()) out.insert(out.end(), found->second.begin(), found->second.end());
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
  }

 private:
  using Item = std::pair<int32_t, int32_t>;
  struct Box {
    double x0, x1, y0, y1;
  };
  static bool box_of(const VECTOR* v, Box& b) {
    if (v == nullptr || v->first_segment == nullptr) return false;
    b = {1e300, -1e300, 1e300, -1e300};
    double longest = 0.0;
    const SEGMENT_PTR* r = v->first_segment;
    for (int32_t k = 0; k < v->nb_vertices && r != nullptr; ++k, r = r->next) {
      const VERTEX& a = *r->vertex;
      if (a.nb_coords < 2 || !std::isfinite(a.x) || !std::isfinite(a.y)) return false;
      b.x0 = std::min(b.x0, a.x), b.x1 = std::max(b.x1, a.x);
      b.y0 = std::min(b.y0, a.y), b.y1 = std::max(b.y1, a.y);
      if (r->next != nullptr) longest = std::max(longest, a.distance_to_vertex(*r->next->vertex));
    }
    const double margin =
        2.0 * longest * longest * 1e-8 +
        1e-9 * (1.0 + std::fabs(b.x0) + std::fabs(b.x1) + std::fabs(b.y0) + std::fabs(b.y1));
    if (!std::isfinite(margin)) return false;
    b.x0 -= margin, b.x1 += margin, b.y0 -= margin, b.y1 += margin;
    return true;
  }
  int64_t column(double x) const {
    return std::clamp<int64_t>(static_cast<int64_t>(std::floor((x - x0_) / h_)), 0, nx_ - 1);
  }
  int64_t row(double y) const {
    return std::clamp<int64_t>(static_cast<int64_t>(std::floor((y - y0_) / h_)), 0, ny_ - 1);
  }

  bool with_values_;
  double x0_ = 0.0, y0_ = 0.0, h_ = 0.0;
  int64_t nx_ = 1, ny_ = 1;
  std::unordered_map<int64_t, std::vector<Item>> cells_;
  std::vector<Item> always_;
};

}  // namespace

void TREE_ZONES::snap_tree_free_ends(double tolerance, bool with_values,
                                     std::optional<std::string_view> file_name) {
  reset_trees();
  build_tree_network();
  const std::vector<int32_t> ends = free_end_entries(*this);
  // Free ends and the ends of the vectors with values by their x at the start. A free end moves
  // once, by less than the tolerance: a window of three tolerances misses no candidate.
  std::vector<const VECTOR*> valued;
  PointsByX free_ends, vector_ends;
  const bool search = tolerance > 0.0;  // no distance is below a tolerance of 0 or less
  if (search) {
    for (size_t k = 0; k < ends.size(); ++k) {
      const VERTEX& w = get_tree_branch(ends[k]);
      free_ends.add(w.x, w.y, static_cast<int32_t>(k));
    }
    free_ends.sort();
    if (with_values) {
      for (int32_t z = 1; z <= zones.count; ++z) {
        const ZONE& zone = zones.zone(z);
        for (int32_t j = 1; j <= zone.vectors_with_values.count; ++j) {
          const VECTOR_WITH_VALUES* o = zone.vectors_with_values.items(j);
          if (o == nullptr || o->vector == nullptr || o->vector->nb_vertices < 1) continue;
          const auto item = static_cast<int32_t>(valued.size());
          valued.push_back(o->vector);
          vector_ends.add(first_vertex(*o->vector).x, first_vertex(*o->vector).y, item);
          vector_ends.add(last_vertex(*o->vector).x, last_vertex(*o->vector).y, item);
        }
      }
      vector_ends.sort();
    }
  }
  const double window = 3.0 * tolerance;
  std::vector<int32_t> near;
  std::vector<std::pair<double, double>> moved;
  for (size_t k = 0; k < ends.size() && search; ++k) {
    const int32_t e = ends[k];
    VERTEX& v = get_tree_branch(e);
    double d = tolerance;
    const VERTEX* target = nullptr;
    // In entry order: the first end at the smallest distance wins.
    free_ends.near(v.x, v.y, v.nb_coords == 1, window, near);
    for (const int32_t other : near) {
      if (ends[static_cast<size_t>(other)] == e) continue;
      const VERTEX& w = get_tree_branch(ends[static_cast<size_t>(other)]);
      const double to = v.distance_to_vertex(w);
      if (to < d) {
        d = to;
        target = &w;
      }
    }
    if (target == nullptr && with_values) {
      vector_ends.near(v.x, v.y, v.nb_coords == 1, window, near);
      for (const int32_t item : near) {
        const VECTOR& vector = *valued[static_cast<size_t>(item)];
        const VERTEX& f = first_vertex(vector);
        const VERTEX& l = last_vertex(vector);
        const double d1 = v.distance_to_vertex(f), d2 = v.distance_to_vertex(l);
        const double m = std::min(d1, d2);
        if (m > 1e-8 && m < d) {
          target = d2 < d1 ? &l : &f;
          d = m;
        }
      }
    }
    // An end already where it is sent (onto an end moved there before) does not count as moved.
    if (target == nullptr || (v.x == target->x && v.y == target->y)) continue;
    v.x = target->x;
    v.y = target->y;
    if (file_name.has_value()) moved.emplace_back(v.x, v.y);
  }
  if (file_name.has_value()) write_tree_coordinate_changes(*file_name, moved);
  reset_trees();
  build_tree_network();
}

void TREE_ZONES::write_tree_coordinate_changes(
    std::string_view file_name, std::span<const std::pair<double, double>> moved) const {
  if (moved.empty()) {
    write_list() << "No modifications of coordinates in the trees";
    return;
  }
  std::string lines;
  for (const auto& [x, y] : moved)
    lines += clean_text(double_to_text(x)) + "," + clean_text(double_to_text(y)) + "\n";
  const std::string name(file_name);
  if (!write_whole_file(name, lines)) stop("Error writing file: " + name);
}

void TREE_ZONES::split_vectors_at_free_ends(bool with_values) {
  build_tree_network();
  VectorCells cells(*this, with_values);
  std::vector<std::pair<int32_t, int32_t>> near;
  std::vector<int32_t> counts(static_cast<size_t>(zones.count) + 1);
  // Each free end may add a piece: the lists grow in large steps meanwhile, not by their own
  // small increments (each step copies the whole list).
  const std::vector<int32_t> ends = free_end_entries(*this);
  std::vector<int32_t> increments(static_cast<size_t>(zones.count) + 1);
  auto increment_of = [with_values](ZONE& zone) -> int32_t& {
    return with_values ? zone.vectors_with_values.increment : zone.vectors.increment;
  };
  for (int32_t z = 1; z <= zones.count; ++z) {
    increments[z] = increment_of(zones.zone(z));
    increment_of(zones.zone(z)) =
        std::max<int32_t>(increments[z], static_cast<int32_t>(ends.size() / 8));
  }
  for (const int32_t e : ends) {
    VERTEX& v = get_tree_branch(e);
    // Vectors appended while this free end is looked at are not visited for it.
    for (int32_t z = 1; z <= zones.count; ++z) counts[z] = cells.count_of(zones.zone(z));
    cells.near(v, near);
    for (const auto& [z, j] : near) {
      if (j > counts[z]) continue;
      ZONE& zone = zones.zone(z);
      VECTOR_WITH_VALUES* o = with_values ? zone.vectors_with_values.items(j) : nullptr;
      VECTOR* old = cells.vector_of(zone, j);
      if (old == nullptr || !old->used || !is_vertex_on_vector(v, *old)) continue;
      if (!with_values) v.nb_coords = 2;
      // The segment the free end lies on, not always the first: moving the first segment's end
      // onto a free end that lies farther along would bend the line off its course and leave
      // the rest of it hanging from the free end. On a two-vertex vector the two agree. A ring
      // is never cut.
      SEGMENT_PTR* r = old->find_nearest_segment(v.x, v.y);
      if (old->closed || r == nullptr || r->next == nullptr) continue;
      if (!(v.distance_to_vertex(*r->vertex) > 1e-8) ||
          !(v.distance_to_vertex(*r->next->vertex) > 1e-8)) {
        continue;
      }
      auto* piece = new VECTOR;
      piece->parent_zone = &zone;
      if (with_values) {
        auto* values = new VECTOR_WITH_VALUES;
        values->init_vector_with_values(piece, o->one_set, true);
        values->assign_vector_with_values(*o);
        cut_at(*old, *r, v, *piece);
        zone.vectors_with_values.add_vector_with_values_to_list(values);
      } else {
        piece->copy_vector_attributes(*old);
        cut_at(*old, *r, v, *piece);
        zone.vectors.add_vector_to_list(piece);
      }
      // The piece lies within the old vector's box: its cells are among the old one's.
      cells.add(zone, z, cells.count_of(zone));
    }
  }
  for (int32_t z = 1; z <= zones.count; ++z) increment_of(zones.zone(z)) = increments[z];
}

void TREE_ZONES::create_zone_from_vertices(int32_t n, std::span<VERTEX> vertices, int32_t parts,
                                           std::optional<int32_t> in_space) {
  // Fewer than one part gives no usable step (length / 0 resamples to one point): stop before
  // the set is touched.
  if (parts < 1) {
    stop("ERROR in create_zone_from_vertices: the number of parts " + std::to_string(parts) +
         " is not positive");
  }
  const bool plan_view = in_space.value_or(0) == 0;
  VECTOR line;
  for (int32_t k = 0; k < n && k < static_cast<int32_t>(vertices.size()); ++k) {
    line.add_vertex_to_vector(vertices[static_cast<size_t>(k)]);
  }
  const double length = line.measure_vector_length(nullptr, nullptr, plan_view);
  std::unique_ptr<VECTOR> resampled, profile;
  line.resample_vector_with_profile(resampled, profile, length / parts, 0.0, plan_view);
  resampled->used = true;
  // The trees and the sort grid designate the old zones' vectors: they go first.
  reset_trees();
  finalize_zones();
  auto* zone = new ZONE;
  zone->parent = this;
  resampled->parent_zone = zone;
  zone->vectors.add_vector_to_list(resampled.release());
  zones.add_zone_to_list(zone);
}

void TREE_ZONES::shrink_vectors_to_stub(int32_t n, std::span<int32_t> zone_indices,
                                        std::span<const double> abscissas) {
  const size_t count =
      std::min({static_cast<size_t>(std::max(n, 0)), zone_indices.size(), abscissas.size()});
  for (size_t i = 0; i < count; ++i) ++zone_indices[i];
  // The single real 0.1 as read into a double.
  const double delta = static_cast<double>(0.1f);
  for (size_t i = 0; i < count; ++i) {
    const int32_t z = zone_indices[i];
    if (z < 1 || z > zones.count) continue;
    const ZONE& zone = zones.zone(z);
    if (zone.vectors_with_values.count < 1) continue;
    const VECTOR_WITH_VALUES* o = zone.vectors_with_values.items(1);
    if (o == nullptr || o->vector == nullptr || o->vector->nb_vertices < 1) continue;
    VERTEX& f = first_vertex(*o->vector);
    VERTEX& l = last_vertex(*o->vector);
    const double x = abscissas[i];
    // The end nearer the abscissa comes next to the farther one, either way round: when the
    // last end is the nearer, moving it by 0.1 from where it stands (rather than next to the
    // first) would leave the vector its whole length instead of a stub.
    VERTEX& kept = std::fabs(l.x - x) > std::fabs(f.x - x) ? l : f;
    VERTEX& moved = &kept == &l ? f : l;
    moved.x = kept.x + delta;
    moved.y = kept.y + delta;
  }
}

}  // namespace nolt
