// Overlapping zones of influence split pairwise on the topography grid by the arrival of
// fast-marching fronts from the nodes' river segments.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "fv1d/fast_marching/fast_marching.hpp"
#include "fv1d/model/network_1d_fv_pw.hpp"
#include "fv1d/zones/zones_of_influence.hpp"

namespace nolt {

namespace {

void attention(std::string_view text) {
  write_list() << text;
  wait_for_enter();
}

// An array on the header, every value `value`.
void init_on(NOLT_REAL_2D& array, const HEADER_NOLT_ARRAY& header, float value) {
  array.init_from_header_real_2d(header);
  array.values.fill(value);
}

// A zone set holding one zone with the node's river segment, from its upstream border to its
// downstream one.
std::unique_ptr<ZONES> river_segment_set(const NODE_1D_FV& node) {
  auto set = std::make_unique<ZONES>();
  auto* zone = new ZONE;
  auto* segment = new VECTOR;
  segment->init_vector();
  if (node.first_border != nullptr) segment->add_point_to_vector(node.first_border->x, node.first_border->y);
  if (node.second_border != nullptr)
    segment->add_point_to_vector(node.second_border->x, node.second_border->y);
  zone->vectors.init_vector_list();
  zone->vectors.add_vector_to_list(segment);
  segment->parent_zone = zone;
  zone->parent = set.get();
  set->zones.init_zone_list();
  set->zones.add_zone_to_list(zone);
  return set;
}

// Arrival values of a front from the segments of `seeds` through the cells of the territory
// (values that are not the null value g): 0 outside the territory, -99999 where the front
// never comes.
void march_territory(const NOLT_REAL_2D& territory, float g, ZONES& seeds, NOLT_REAL_2D& distance) {
  const HEADER_NOLT_ARRAY header = territory.get_header();
  NOLT_REAL_2D codes;
  init_on(codes, header, 0.0f);
  for (int64_t c = 0; c < territory.values.size(); ++c)
    codes.values.data()[c] = is_nodata_value(territory.values.data()[c], g) ? 0.0f : 1.0f;
  FAST_MARCHING march;
  march.initialise_fast_marching(codes);
  march.create_links();
  march.set_fmm_seeds_from_zones(seeds);
  march.run_fast_marching();
  init_on(distance, header, 0.0f);
  march.copy_fmm_values_to_array(distance);
}

// The outlines of the territory's patches (cells other than g, 8-connected, found row by
// row), one zone each, in the order found.
std::unique_ptr<ZONES> territory_outlines(NOLT_REAL_2D& territory, float g) {
  FILTER_HEADER selection;
  selection.filter_code = 6;
  selection.real_value = g;
  selection.init_filter_8_neighbours();
  // A null value that is no number differs from every cell, its own included: the patches
  // then grow over the cells selected as differing from it, less the NaN cells.
  const bool nan_null = std::isnan(g);
  if (nan_null) {
    territory.select_cells_by_condition_real_2d(selection);
    deselect_nan_nodata_cells(territory, g);
  }
  territory.build_patches_real_2d(selection, nan_null);
  return territory.patches_to_zones();
}

// The outline of a patch as one ring. The cells of an 8-connected patch that meet only at a
// corner give one outer ring each, the rings touching at that corner; the first of them alone
// would drop the cells of the others from the node's zone (a territory of 90 cells kept one).
// The outer rings (inside no other ring) that touch the largest one, directly or through one
// another, are spliced into it at the corner they share: the polygon passes that corner twice,
// and its inside is the union of theirs. A zone of a single outer ring keeps its own vector.
// Null when the zone has no ring.
VECTOR* patch_outline(ZONE& zone) {
  using Ring = std::vector<std::array<double, 2>>;
  const int32_t n = zone.vectors.count;
  std::vector<Ring> rings;
  std::vector<VECTOR*> sources;
  for (int32_t k = 1; k <= n; ++k) {
    VECTOR& v = zone.vectors.vector(k);
    Ring ring;
    const SEGMENT_PTR* r = v.first_segment;
    for (int32_t c = 0; r != nullptr && c < v.nb_vertices; ++c, r = r->next) ring.push_back({r->vertex->x, r->vertex->y});
    if (ring.size() >= 2 && ring.front() == ring.back()) ring.pop_back();
    if (ring.size() < 3) continue;
    rings.push_back(std::move(ring));
    sources.push_back(&v);
  }
  if (rings.empty()) return nullptr;
  // Even-odd inside test of a point in a ring.
  const auto inside = [](const std::array<double, 2>& m, const Ring& ring) {
    bool in = false;
    for (size_t k = 0, l = ring.size() - 1; k < ring.size(); l = k++) {
      const auto& p = ring[k];
      const auto& q = ring[l];
      if ((p[1] > m[1]) != (q[1] > m[1]) && m[0] < (q[0] - p[0]) * (m[1] - p[1]) / (q[1] - p[1]) + p[0]) in = !in;
    }
    return in;
  };
  const auto signed_area = [](const Ring& ring) {
    double s = 0.0;
    for (size_t k = 0; k < ring.size(); ++k) {
      const auto& p = ring[k];
      const auto& q = ring[(k + 1) % ring.size()];
      s += p[0] * q[1] - q[0] * p[1];
    }
    return 0.5 * s;
  };
  // A point of the ring's own cell beside its first side, a quarter of the side inside: clear
  // of every cell side and corner, where the midpoint of a side lies on the lines through the
  // corners of other rings.
  const auto test_point = [&](const Ring& ring) {
    const auto& p = ring[0];
    const auto& q = ring[1];
    const double side = signed_area(ring) > 0.0 ? 0.25 : -0.25;
    return std::array<double, 2>{0.5 * (p[0] + q[0]) - side * (q[1] - p[1]), 0.5 * (p[1] + q[1]) + side * (q[0] - p[0])};
  };
  std::vector<size_t> outer;
  for (size_t a = 0; a < rings.size(); ++a) {
    const auto m = test_point(rings[a]);
    bool held = false;
    for (size_t b = 0; b < rings.size() && !held; ++b) held = b != a && inside(m, rings[b]);
    if (!held) outer.push_back(a);
  }
  if (outer.size() <= 1) return outer.empty() ? &zone.vectors.vector(1) : sources[outer[0]];
  const auto area = [&](const Ring& ring) { return std::fabs(signed_area(ring)); };
  size_t largest = outer[0];
  for (size_t a : outer)
    if (area(rings[a]) > area(rings[largest])) largest = a;
  Ring merged = rings[largest];
  std::vector<bool> done(rings.size(), false);
  done[largest] = true;
  // The corners of the sides meet within the tolerance with which the sides were joined.
  const auto same = [](const std::array<double, 2>& p, const std::array<double, 2>& q) {
    return std::fabs(p[0] - q[0]) <= 1e-8 && std::fabs(p[1] - q[1]) <= 1e-8;
  };
  for (bool spliced = true; spliced;) {
    spliced = false;
    for (size_t a : outer) {
      if (done[a]) continue;
      size_t at_merged = 0, at_ring = 0;
      bool shared = false;
      for (size_t m = 0; m < merged.size() && !shared; ++m)
        for (size_t r = 0; r < rings[a].size() && !shared; ++r)
          if (same(merged[m], rings[a][r])) {
            at_merged = m;
            at_ring = r;
            shared = true;
          }
      if (!shared) continue;
      const Ring& ring = rings[a];
      Ring joined(merged.begin(), merged.begin() + static_cast<std::ptrdiff_t>(at_merged) + 1);
      for (size_t k = 1; k <= ring.size(); ++k) joined.push_back(ring[(at_ring + k) % ring.size()]);
      joined.insert(joined.end(), merged.begin() + static_cast<std::ptrdiff_t>(at_merged) + 1, merged.end());
      merged = std::move(joined);
      done[a] = true;
      spliced = true;
    }
  }
  auto* polygon = new VECTOR;
  polygon->init_vector();
  for (const auto& p : merged) polygon->add_point_to_vector(p[0], p[1]);
  polygon->close_vector();
  return polygon;
}

// Polygon k of the zone becomes `fresh` (held by the zone from now on); the old one loses the
// zone's hold.
void replace_polygon(ZONE& zone, int32_t k, VECTOR& fresh) {
  VECTOR* old = zone.vectors.items(k);
  if (old == &fresh) return;
  ++fresh.ref_count;
  fresh.parent_zone = &zone;
  fresh.position = k;
  zone.vectors.items(k) = &fresh;
  if (old != nullptr && --old->ref_count <= 0) delete old;
}

}  // namespace

bool vector_covers_data_real_2d(NOLT_REAL_2D& array, VECTOR& polygon, float null_value) {
  array.read_array(array.file_name);
  NOLT_REAL_2D marks;
  HEADER_NOLT_ARRAY header = array.get_header();
  marks.init_from_header_real_2d(header);
  free_header_storage(header);
  marks.find_cells_in_vector_real_2d(polygon);
  for (int64_t c = 0; c < marks.values.size() && c < array.values.size(); ++c) {
    if (marks.values.data()[c] != 0.0f && !is_nodata_value(array.values.data()[c], null_value))
      return true;
  }
  return false;
}

void update_onlytwo_zones_of_influence_1D_FV(NETWORK_1D_FV_PW& network, int32_t i, int32_t j,
                                             std::string_view topography_file, float g) {
  if (!network.zones_of_influence || network.zones_of_influence->zones.count < 1) return;
  ZONE& zone = network.zones_of_influence->zones.zone(1);
  if (i < 1 || j < 1 || i > zone.vectors.count || j > zone.vectors.count || i == j) return;
  VECTOR& pi = zone.vectors.vector(i);
  VECTOR& pj = zone.vectors.vector(j);

  // The grid's header (its values are not needed: the window is read below).
  NOLT_REAL_2D full;
  full.file_name = std::string(topography_file);
  full.read_header();
  // The window of the grid's cells under both polygons.
  double xmin = full.origx + full.nbx * full.dx;
  double ymin = full.origy + full.nby * full.dy;
  double xmax = full.origx;
  double ymax = full.origy;
  for (VECTOR* p : {&pi, &pj}) {
    const SEGMENT_PTR* r = p->first_segment;
    for (int32_t c = 0; r != nullptr && c < p->nb_vertices; ++c, r = r->next) {
      xmin = std::min(xmin, r->vertex->x);
      ymin = std::min(ymin, r->vertex->y);
      xmax = std::max(xmax, r->vertex->x);
      ymax = std::max(ymax, r->vertex->y);
    }
  }
  int32_t c1 = 0, r1 = 0, c2 = 0, r2 = 0;
  full.get_ij_from_xy(xmin, ymin, c1, r1);
  full.get_ij_from_xy(xmax, ymax, c2, r2);
  // A polygon far beyond the grid, or a grid whose cell size is no length, puts the cells
  // out of the reach of a signed 32-bit count: no window can be read.
  const int64_t columns = int64_t{c2} - c1 + 1;
  const int64_t rows = int64_t{r2} - r1 + 1;
  if (columns > std::numeric_limits<int32_t>::max() || rows > std::numeric_limits<int32_t>::max()) {
    stop(std::string(topography_file) + ": the cells under the zones of influence " +
         std::to_string(i) + " and " + std::to_string(j) + " (x " + double_to_text(xmin) +
         " to " + double_to_text(xmax) + ", y " + double_to_text(ymin) + " to " +
         double_to_text(ymax) + ") make a window of " + std::to_string(columns) + " x " +
         std::to_string(rows) + " cells of " + double_to_text(full.dx) + " x " +
         double_to_text(full.dy) + ", beyond a signed 32-bit count");
  }
  HEADER_NOLT_ARRAY window = full.get_header();
  window.nbx = static_cast<int32_t>(columns);
  window.nby = static_cast<int32_t>(rows);
  window.origx = full.origx + (c1 - 1) * full.dx;
  window.origy = full.origy + (r1 - 1) * full.dy;
  if (window.nbx < 1 || window.nby < 1) return;

  // The window's topography; its cells beyond the grid carry no elevation.
  NOLT_REAL_2D topography;
  topography.read_array(topography_file, &window);
  for (int32_t r = 1; r <= window.nby; ++r) {
    for (int32_t c = 1; c <= window.nbx; ++c) {
      const int32_t gc = c1 + c - 1;
      const int32_t gr = r1 + r - 1;
      if (gc < 1 || gr < 1 || gc > full.nbx || gr > full.nby) topography.values(c, r) = g;
    }
  }
  NOLT_REAL_2D territory_i;
  NOLT_REAL_2D territory_j;
  init_on(territory_i, window, g);
  init_on(territory_j, window, g);
  territory_i.values = topography.values;
  territory_j.values = topography.values;

  // Each territory: the cells of its polygon.
  for (auto [territory, polygon] : {std::pair{&territory_i, &pi}, std::pair{&territory_j, &pj}}) {
    territory->reset_mask();
    territory->mask_cells_inside_vector(*polygon);
    for (int32_t r = 1; r <= window.nby; ++r) {
      for (int32_t c = 1; c <= window.nbx; ++c) {
        if (!mask_flag(territory->mask(c, r, 1))) territory->values(c, r) = g;
      }
    }
  }
  // Nothing shared with data: both stay.
  const auto holds_data = [g](float v) { return !is_nodata_value(v, g); };
  bool shared = false;
  for (int64_t k = 0; k < territory_i.values.size() && !shared; ++k)
    shared = holds_data(territory_i.values.data()[k]) && holds_data(territory_j.values.data()[k]);
  if (!shared) return;

  // The two nodes.
  NODE_1D_FV* a = nullptr;
  NODE_1D_FV* b = nullptr;
  for (int32_t n = 1; n <= network.nodes.size() && (a == nullptr || b == nullptr); ++n) {
    if (!network.nodes(n)) continue;
    if (a == nullptr && network.nodes(n)->influence_zone_index == i) a = network.nodes(n).get();
    if (b == nullptr && network.nodes(n)->influence_zone_index == j) b = network.nodes(n).get();
  }
  if (a == nullptr || b == nullptr) return;

  // The fronts from both river segments through their own cells.
  std::unique_ptr<ZONES> work_i = river_segment_set(*a);
  std::unique_ptr<ZONES> work_j = river_segment_set(*b);
  NOLT_REAL_2D distance_i;
  NOLT_REAL_2D distance_j;
  march_territory(territory_i, g, *work_i, distance_i);
  march_territory(territory_j, g, *work_j, distance_j);

  // Unreached cells go; a shared cell goes to the nearer node, to j at equal arrival.
  for (int64_t k = 0; k < territory_i.values.size(); ++k) {
    float& ti = territory_i.values.data()[k];
    float& tj = territory_j.values.data()[k];
    const float di = distance_i.values.data()[k];
    const float dj = distance_j.values.data()[k];
    if (dj < 0.0f) tj = g;
    if (di < 0.0f) ti = g;
    if (holds_data(ti) && holds_data(tj)) {
      if (dj > di) {
        tj = g;
      } else {
        ti = g;
      }
    }
  }

  // Each polygon becomes the outline of its first piece; a node left without cells
  // keeps its old polygon.
  work_i = territory_outlines(territory_i, g);
  work_j = territory_outlines(territory_j, g);
  if (work_i->zones.count != 1 || work_j->zones.count != 1)
    attention("ATTENTION: plusieurs zones dans update_onlytwo_zones_of_influence_1D_FV");
  for (auto [set, k] : {std::pair{work_i.get(), i}, std::pair{work_j.get(), j}}) {
    if (set->zones.count < 1 || set->zones.zone(1).vectors.count < 1) continue;
    VECTOR* outline = patch_outline(set->zones.zone(1));
    if (outline != nullptr) replace_polygon(zone, k, *outline);
  }
}

void update_zones_of_influence_nodes_1D_FV_pw(NETWORK_1D_FV_PW& network,
                                              const NETWORK_TOPOGRAPHY_1D& topography) {
  if (!network.zones_of_influence || network.zones_of_influence->zones.count < 1) return;
  ZONE& zone = network.zones_of_influence->zones.zone(1);
  const int32_t m = zone.vectors.count;
  const int32_t n = topography.count();
  const float g = topography.topography_null_value;
  std::vector<bool> flags(size_t(std::max(n, 0)) + 1, false);
  NOLT_REAL_2D scratch;
  for (int32_t a = 1; a <= m; ++a) {
    for (int32_t b = a + 1; b <= m; ++b) {
      VECTOR& pa = zone.vectors.vector(a);
      DYNAMIC_LIST_OF_VERTEX points;
      DYNAMIC_LIST_OF_DOUBLE abscissae;
      const bool cross = pa.find_crossings_with_polyline(zone.vectors.vector(b), points, abscissae);
      release_listed_vertices(points);
      if (!cross) continue;
      if (n < 1) {
        attention("ATTENTION: no relevant topofile in update_zones_of_influence_nodes_1D_FV_pw");
        continue;
      }
      // The files whose extent holds the first vertex of polygon a.
      std::fill(flags.begin(), flags.end(), false);
      int32_t count = 0;
      int32_t f = 0;
      for (int32_t k = 1; k <= n; ++k) {
        scratch.file_name = topography.topography_files(k);
        if (!scratch.is_point_inside(pa)) continue;
        flags[size_t(k)] = true;
        f = k;
        ++count;
      }
      // Among several, those with data under polygon a.
      if (count > 1) {
        count = 0;
        for (int32_t k = 1; k <= n; ++k) {
          if (!flags[size_t(k)]) continue;
          flags[size_t(k)] = false;
          scratch.release();
          scratch.file_name = topography.topography_files(k);
          if (!vector_covers_data_real_2d(scratch, pa, g)) continue;
          flags[size_t(k)] = true;
          f = k;
          ++count;
        }
        if (count > 1) {
          attention(
              "ATTENTION: more than one relevant topofile in update_zones_of_influence_nodes_1D_FV_pw");
          continue;
        }
      }
      if (count == 0) {
        attention("ATTENTION: no relevant topofile in update_zones_of_influence_nodes_1D_FV_pw");
        continue;
      }
      update_onlytwo_zones_of_influence_1D_FV(network, a, b, topography.topography_files(f), g);
    }
  }
}

}  // namespace nolt
