// Seeding, restarts and outputs of the fast-marching grid.
#include <algorithm>
#include <cmath>

#include "core/numerics/grid_geometry.hpp"
#include "fv1d/fast_marching/fast_marching.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

void FAST_MARCHING::reset_fmm_nodes_to_far(bool keep_values) {
  DYNAMIC_LIST_OF_FMM_NODE& all = nodes_by_code(1);
  const int32_t n = std::min(nb_nodes, all.count);
  for (int32_t p = 1; p <= n; ++p) {
    FMM_NODE& node = *all(p);
    if (!keep_values) node.values(1) = fmm_unknown;
    node.pending = true;
    node.in_band = false;
  }
  narrow_bands(1).count = 0;
}

namespace {

// Whether the array holds cell (i, j).
bool covers(const NOLT_REAL_2D& a, int32_t i, int32_t j) {
  return i >= 1 && j >= 1 && i <= a.values.size(1) && j <= a.values.size(2);
}

}  // namespace

void FAST_MARCHING::reset_fmm_nodes_to_unknown(int32_t k, const NOLT_REAL_2D* ext,
                                               const NOLT_REAL_2D* thr) {
  reset_fmm_nodes_to_far(false);
  // A code without a list (0, or outside the mask's range) seeds nothing.
  if (k == 0 || k < nodes_by_code.lbound() || k > nodes_by_code.ubound()) return;
  DYNAMIC_LIST_OF_FMM_NODE& seeds = nodes_by_code(k);
  for (int32_t p = 1; p <= seeds.count; ++p) {
    seeds(p)->values(1) = 0.0;
    seeds(p)->pending = false;
  }
  if (ext != nullptr && nb_values_per_node > 5 && seeds.count > 0) {
    for (int32_t p = 1; p <= seeds.count; ++p) {
      FMM_NODE& node = *seeds(p);
      if (covers(*ext, node.i, node.j)) node.values(6) = ext->values(node.i, node.j);
    }
  }
  if (thr != nullptr && nb_values_per_node == 7) {
    DYNAMIC_LIST_OF_FMM_NODE& all = nodes_by_code(1);
    for (int32_t p = 1; p <= all.count; ++p) {
      FMM_NODE& node = *all(p);
      if (covers(*thr, node.i, node.j)) node.values(7) = thr->values(node.i, node.j);
    }
  }
  for (int32_t p = 1; p <= seeds.count; ++p) insert_narrow_band_node(*seeds(p), 1);
}

void FAST_MARCHING::restart_fast_marching(FMM_NODE& node) {
  reset_fmm_nodes_to_far(false);
  node.values(1) = 0.0;
  insert_narrow_band_node(node, 1);
  node.pending = false;
}

void FAST_MARCHING::accept_fmm_seed_nodes() {
  reset_fmm_nodes_to_far(true);
  DYNAMIC_LIST_OF_FMM_NODE& all = nodes_by_code(1);
  const int32_t n = std::min(nb_nodes, all.count);
  for (int32_t p = 1; p <= n; ++p) {
    FMM_NODE& node = *all(p);
    if (std::fabs(node.values(1)) < 99999.0) {
      node.pending = false;
      insert_narrow_band_node(node, 1);
    }
  }
}

void FAST_MARCHING::set_fmm_seeds_from_zones(ZONES& zones) {
  reset_fmm_nodes_to_far(false);
  for (int32_t z = 1; z <= zones.zones.count; ++z) {
    ZONE& zone = zones.zones.zone(z);
    for (int32_t v = 1; v <= zone.vectors.count; ++v) {
      VECTOR& vector = zone.vectors.vector(v);
      if (vector.used) record_fmm_crossings_along_vector(vector);
    }
  }
  init_fmm_distances_from_crossings();
  DYNAMIC_LIST_OF_FMM_NODE& all = nodes_by_code(1);
  for (int32_t p = 1; p <= all.count; ++p) {
    FMM_NODE& node = *all(p);
    if (node.values(1) != fmm_unknown) {
      node.pending = false;
      insert_narrow_band_node(node, 1);
    }
  }
}

void FAST_MARCHING::set_fmm_seeds_from_points(const Array2<double>& points) {
  reset_fmm_nodes_to_far(false);
  const FMM_NODES_BY_NUMBER by_number(nodes_by_code(1), nodes_sorted_by_value);
  const auto node_under = [&](int64_t c) -> FMM_NODE* {
    return by_number(node_numbers.get_value_at_xy_nodes_mb_2d(points(1, c), points(2, c)));
  };
  const int64_t c1 = points.lbound(2);
  const int64_t c2 = points.ubound(2);
  if (points.size() == 0 || points.size(1) < 2) return;
  for (int64_t c = c1; c <= c2; ++c) {
    if (FMM_NODE* node = node_under(c)) {
      node->pending = false;
      node->values(1) = -0.001;
    }
  }
  for (int64_t c = c1; c <= c2; ++c) {
    if (FMM_NODE* node = node_under(c)) insert_narrow_band_node(*node, 1);
  }
}

void FAST_MARCHING::init_fmm_distances_from_crossings() {
  DYNAMIC_LIST_OF_FMM_NODE& all = nodes_by_code(1);
  for (int32_t p = 1; p <= all.count; ++p) all(p)->init_distance_from_crossings();
}

void FAST_MARCHING::sort_fmm_nodes(int32_t lo, int32_t hi) {
  DYNAMIC_LIST_OF_FMM_NODE& all = nodes_by_code(1);
  while (lo < hi) {
    const double pivot = all((lo + hi) / 2)->values(1);
    int32_t i = lo;
    int32_t j = hi;
    while (i <= j) {
      while (all(i)->values(1) < pivot) ++i;
      while (all(j)->values(1) > pivot) --j;
      if (i <= j) {
        std::swap(all(i), all(j));
        ++i;
        --j;
      }
    }
    // The smaller part by recursion, the larger one in the loop, so that the depth stays
    // logarithmic on sorted input.
    if (j - lo < hi - i) {
      sort_fmm_nodes(lo, j);
      lo = i;
    } else {
      sort_fmm_nodes(i, hi);
      hi = j;
    }
  }
}

int32_t FAST_MARCHING::march_and_sort_fmm_values() {
  reset_fmm_nodes_to_unknown(2);
  run_fast_marching();
  if (nb_nodes >= 2) {
    sort_fmm_nodes(1, nb_nodes);
    nodes_sorted_by_value = true;
  }
  return std::max(nodes_by_code(1).count, 0);
}

void FAST_MARCHING::normalise_fmm_values() {
  DYNAMIC_LIST_OF_FMM_NODE& all = nodes_by_code(1);
  double m = 0.0;
  for (int32_t p = 1; p <= all.count; ++p) m = std::max(m, std::fabs(all(p)->values(1)));
  if (m <= 0.0) return;
  for (int32_t p = 1; p <= all.count; ++p) all(p)->values(1) /= m;
}

void FAST_MARCHING::set_fmm_node_coordinates() {
  DYNAMIC_LIST_OF_FMM_NODE& all = nodes_by_code(1);
  for (int32_t p = 1; p <= all.count; ++p) {
    FMM_NODE& node = *all(p);
    NODE_POSITION place = node.place();
    place.x = index_to_coordinate(node.i, origin.x, dx);
    place.y = index_to_coordinate(node.j, origin.y, dy);
    node.set_place(place);
  }
}

void FAST_MARCHING::copy_fmm_values_to_array(NOLT_REAL_2D& array, std::optional<int32_t> k) {
  array.values.fill(0.0f);
  array.storage_type = 1;
  const int32_t slot = k.value_or(1);
  DYNAMIC_LIST_OF_FMM_NODE& all = nodes_by_code(1);
  for (int32_t p = 1; p <= all.count; ++p) {
    FMM_NODE& node = *all(p);
    if (slot < 1 || slot > node.value_count()) continue;  // a value the nodes do not carry
    if (covers(array, node.i, node.j)) {
      array.values(node.i, node.j) = static_cast<float>(node.values(slot));
    }
  }
}

void FAST_MARCHING::write_fmm_result_array(std::string_view file_name) {
  NOLT_REAL_2D array;
  HEADER_NOLT_ARRAY header = array.get_header();
  fill_header_from_mesh(header);
  array.init_from_header_real_2d(header);
  copy_fmm_values_to_array(array);
  array.write_array_within_size(file_name);
  array.release();
}

void FAST_MARCHING::finalize_fast_marching() {
  if (!nodes_by_code.is_allocated()) return;
  if (nodes_by_code.lbound() <= 1 && nodes_by_code.ubound() >= 1) {
    DYNAMIC_LIST_OF_FMM_NODE& all = nodes_by_code(1);
    for (int32_t p = 1; p <= all.count; ++p) all(p) = nullptr;
    all.destroy_owned_fmm_nodes();
  }
}

}  // namespace nolt
