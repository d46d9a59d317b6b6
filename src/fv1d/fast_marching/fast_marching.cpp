#include "fv1d/fast_marching/fast_marching.hpp"

#include <algorithm>
#include <cmath>

#include "core/numerics/grid_geometry.hpp"
#include "core/variant/library_variant.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

namespace {

double key(const FMM_NODE* node) { return std::fabs(node->arrival()); }

// The points of one crossing list, in its order.
template <class Take>
void for_each_crossing(const VECTOR& crossings, Take take) {
  int32_t seen = 0;
  for (const SEGMENT_PTR* s = crossings.first; s != nullptr && seen < crossings.nb_vertices;
       s = s->next, ++seen) {
    if (s->vertex) take(*s->vertex);
  }
}

}  // namespace

FAST_MARCHING::~FAST_MARCHING() { finalize_fast_marching(); }

void FAST_MARCHING::initialise_fast_marching(const NOLT_ARRAY& array,
                                             std::optional<bool> with_extension,
                                             std::optional<bool> with_threshold) {
  if (library_variant() == LibraryVariant::nolt_dll) {
    // That library carries no threshold: six values at most.
    nb_values_per_node = with_extension.value_or(false) ? 6 : 5;
  } else if (!with_extension) {
    nb_values_per_node = 5;
  } else if (with_threshold.value_or(false)) {
    nb_values_per_node = 7;
  } else {
    nb_values_per_node = *with_extension ? 6 : 5;
  }
  set_mesh_from_header(array.get_header());
  fill_nap_from_array(array);

  int32_t n = 0;
  int32_t lo = 0;
  int32_t hi = 0;
  bool first_cell = true;
  for (int32_t j = 1; j <= nby; ++j) {
    for (int32_t i = 1; i <= nbx; ++i) {
      const int32_t code = MESH_2D::nap(i, j);
      if (code != 0) ++n;
      lo = first_cell ? code : std::min(lo, code);
      hi = first_cell ? code : std::max(hi, code);
      first_cell = false;
    }
  }
  // The code range always holds 1, so that list 1 (every node) exists even for a mask whose
  // codes are only 0 and negative ones.
  lo = std::min(lo, 1);
  hi = std::max(hi, 1);
  nodes_by_code.allocate(Range{lo, hi});
  Array1<int32_t> counts(Range{lo, hi});
  counts.fill(0);
  for (int32_t j = 1; j <= nby; ++j) {
    for (int32_t i = 1; i <= nbx; ++i) ++counts(MESH_2D::nap(i, j));
  }
  for (int32_t v = lo; v <= hi; ++v) {
    if (v != 0) nodes_by_code(v).init_list_of_fmm_nodes();
  }
  init_node_numbering_2d_fd();

  // The kind by the grid's type: the anisotropic grids keep a second band.
  const bool aniso = dynamic_cast<FAST_MARCHING_ANISO*>(this) != nullptr;
  narrow_bands.allocate(aniso ? 2 : 1);
  for (int8_t b = 1; b <= narrow_bands.ubound(); ++b) {
    narrow_bands(b).keyed = true;
    narrow_bands(b).init_list_of_fmm_nodes();
  }
  narrow_bands(1).growth_step = n < 4 ? 0 : n / 4;
  if (aniso) narrow_bands(2).growth_step = 100;
  for (int32_t v = lo; v <= hi; ++v) {
    if (v == 0) continue;
    nodes_by_code(v).growth_step = v == 1 ? n : counts(v);
  }
  one_neighbour_per_axis = true;
  update_order = 1;
  nodes_by_code(1).create_fmm_nodes_in_list(n, *this);
  nb_nodes = nodes_by_code(1).count;
}

void FAST_MARCHING::create_links() {
  if (!nodes_by_code.is_allocated() || nodes_by_code.lbound() > 1 || nodes_by_code.ubound() < 1) {
    return;
  }
  DYNAMIC_LIST_OF_FMM_NODE& all = nodes_by_code(1);
  // Cells visited column by column: the west and south neighbours come earlier, so each link
  // is made once, both ways. A plain table of the numbers keeps the look-ups cheap.
  Array2<int32_t> numbers(nbx, nby);
  numbers.fill(0);
  int32_t k = 0;
  for (int32_t i = 1; i <= nbx; ++i) {
    for (int32_t j = 1; j <= nby; ++j) {
      const int32_t code = MESH_2D::nap(i, j);
      if (code == 0) continue;
      ++k;
      FMM_NODE& p = *all(k);
      p.number = k;
      numbers(i, j) = k;
      node_numbers.set_value_at_ij_nodes_mb_2d(i, j, k);
      p.i = i;
      p.j = j;
      p.position.x = index_to_coordinate(i, origin.x, dx);
      p.position.y = index_to_coordinate(j, origin.y, dy);
      if (i > 1 && numbers(i - 1, j) > 0) {
        FMM_NODE& w = *all(numbers(i - 1, j));
        p.west = &w;
        w.east = &p;
      }
      if (j > 1 && numbers(i, j - 1) > 0) {
        FMM_NODE& s = *all(numbers(i, j - 1));
        p.south = &s;
        s.north = &p;
      }
      if (code != 1) nodes_by_code(code).append_fmm_node(&p);
      p.positive_side = code >= 1;
      p.skip_fmm_node_setup();
    }
  }
}

void FAST_MARCHING::add_fmm_node_to_grid(std::unique_ptr<FMM_NODE> node) {
  DYNAMIC_LIST_OF_FMM_NODE& all = nodes_by_code(1);
  FMM_NODE* p = node.get();
  all.owned.push_back(std::move(node));
  all.append_fmm_node(p);
  p->number = all.count;
  node_numbers.set_value_at_ij_nodes_mb_2d(p->i, p->j, p->number);
}

void FAST_MARCHING::locate_fmm_level_crossings(double level) {
  DYNAMIC_LIST_OF_FMM_NODE& all = nodes_by_code(1);
  for (int32_t p = 1; p <= all.count; ++p) all(p)->locate_level_crossings(level);
}

void FAST_MARCHING::set_all_fmm_speed_factors(double factor, std::optional<int32_t> mode) {
  DYNAMIC_LIST_OF_FMM_NODE& all = nodes_by_code(1);
  for (int32_t p = 1; p <= all.count; ++p) all(p)->set_fmm_speed_factor(factor, mode);
}

void FAST_MARCHING::record_fmm_crossings_along_vector(VECTOR& vector) {
  const HEADER_NOLT_ARRAY header = get_mesh_header();
  // Crossings outside the grid are dropped rather than clamped onto its border.
  vector.intersect_vectors(header, row_crossings, column_crossings, false, false);
  DYNAMIC_LIST_OF_FMM_NODE& all = nodes_by_code(1);
  const auto node_at = [&](int32_t i, int32_t j) -> FMM_NODE* {
    const int32_t m = node_numbers.get_value_at_ij_nodes_mb_2d(i, j);
    return (m > 0 && m <= all.count) ? all(m) : nullptr;
  };
  const int32_t rows = std::min<int32_t>(nby, static_cast<int32_t>(row_crossings.size()));
  for (int32_t j = 1; j <= rows; ++j) {
    for_each_crossing(row_crossings[static_cast<size_t>(j - 1)], [&](const VERTEX& v) {
      int32_t w = coordinate_to_index(v.x, origin.x, dx);
      if (!(1 < w && w < nbx)) return;
      double a = index_to_coordinate(w, origin.x, dx);
      if (a - v.x > 1e-8) {
        --w;
        a -= dx;
      }
      if (FMM_NODE* p = node_at(w, j)) p->values(5) = v.x - a;
    });
  }
  const int32_t columns = std::min<int32_t>(nbx, static_cast<int32_t>(column_crossings.size()));
  for (int32_t i = 1; i <= columns; ++i) {
    for_each_crossing(column_crossings[static_cast<size_t>(i - 1)], [&](const VERTEX& v) {
      int32_t w = coordinate_to_index(v.y, origin.y, dy);
      if (!(1 < w && w < nby)) return;
      double b = index_to_coordinate(w, origin.y, dy);
      if (b - v.y > 1e-8) {
        --w;
        b -= dy;
      }
      if (FMM_NODE* p = node_at(i, w)) p->values(4) = v.y - b;
    });
  }
}

void FAST_MARCHING::run_fast_marching() {
  if (!narrow_bands.is_allocated()) return;
  DYNAMIC_LIST_OF_FMM_NODE& b1 = narrow_bands(1);
  while (b1.count >= 1) {
    FMM_NODE* p = b1(1);
    p->pending = false;
    remove_narrow_band_top(1);
    p->update_fmm_neighbours(dx, dy, one_neighbour_per_axis, update_order);
  }
}

std::unique_ptr<FMM_NODE> FAST_MARCHING::new_fmm_node() const {
  return std::make_unique<FMM_NODE>();
}

std::unique_ptr<FMM_NODE> FAST_MARCHING_ANISO::new_fmm_node() const {
  return std::make_unique<FMM_NODE_ANISO>();
}

std::unique_ptr<FMM_NODE> FAST_MARCHING_ANISO_V2::new_fmm_node() const {
  return std::make_unique<FMM_NODE_ANISO_V2>();
}

void FAST_MARCHING::run_fast_marching_two_bands() {
  if (narrow_bands.size() < 2) return;
  for (;;) {
    FMM_NODE* p = nullptr;
    int8_t b = 0;
    if (narrow_bands(2).count > 0) {
      p = narrow_bands(2)(1);
      b = 2;
    } else if (narrow_bands(1).count > 0) {
      p = narrow_bands(1)(1);
      b = 1;
      p->pending = false;
    } else {
      return;
    }
    remove_narrow_band_top(b);
    p->push_neighbours_to_second_band();
    p->update_fmm_neighbours(dx, dy, one_neighbour_per_axis, update_order);
  }
}

void set_aniso_coefficient_arrays(FAST_MARCHING_ANISO& grid, const NOLT_REAL_2D& xx,
                                  const NOLT_REAL_2D& yy, const NOLT_REAL_2D* xy) {
  grid.Kxx = xx;
  grid.Kyy = yy;
  if (xy != nullptr) {
    grid.Kxy = *xy;
  } else {
    grid.Kxy = xx;
    grid.Kxy.values.fill(0.0f);
  }
}

void set_aniso_coefficients_from_velocity(FAST_MARCHING_ANISO& grid, const NOLT_REAL_2D& u,
                                          const NOLT_REAL_2D& v, const NOLT_REAL_2D* h) {
  grid.Kxx = u;
  grid.Kyy = v;
  grid.Kxy = u;
  grid.Kxy.values.fill(0.0f);
  for (int64_t j = 1; j <= u.values.size(2); ++j) {
    for (int64_t i = 1; i <= u.values.size(1); ++i) {
      const double uu = u.values(i, j);
      const double vv = v.values(i, j);
      const double g = h != nullptr ? 9.81 * h->values(i, j) : 0.0;
      double kxx = 0.0, kyy = 0.0, kxy = 0.0;
      if (uu != 0.0 && vv != 0.0) {
        const double z = uu * uu + vv * vv;
        const double t = vv / uu;
        kxx = uu * uu + g * vv * vv / z;
        kyy = vv * vv + g * uu * uu / z;
        kxy = 0.5 * (z - g) * 2.0 * t / (1.0 + t * t);
      } else if (uu == 0.0 && vv == 0.0) {
        kxx = kyy = (g != 0.0) ? g : 1.0;
      } else if (uu == 0.0) {
        // The general formula's limit: the flow along y, the cross-flow term along x.
        kxx = g;
        kyy = vv * vv;
      } else {
        kxx = uu * uu;
        kyy = g;
      }
      grid.Kxx.values(i, j) = static_cast<float>(kxx);
      grid.Kyy.values(i, j) = static_cast<float>(kyy);
      grid.Kxy.values(i, j) = static_cast<float>(kxy);
    }
  }
}

// ---- narrow band -----------------------------------------------------------------------------

namespace {

// 1-based views of a band's three parallel arrays; moving a place carries its reference, its
// key and its node's position slot, and writes the new position through the slot.
struct BAND_VIEW {
  explicit BAND_VIEW(DYNAMIC_LIST_OF_FMM_NODE& heap)
      : ref(heap.references.data() - 1), keys(heap.keys.data() - 1), slots(heap.slots.data() - 1) {}

  void move(int32_t to, int32_t from) const {
    ref[to] = ref[from];
    keys[to] = keys[from];
    slots[to] = slots[from];
    *slots[to] = to;
  }
  void put(int32_t p, FMM_NODE* node, double k, int32_t* slot) const {
    ref[p] = node;
    keys[p] = k;
    slots[p] = slot;
    *slot = p;
  }

  FMM_NODE** ref;
  double* keys;
  int32_t** slots;
};

}  // namespace

void FAST_MARCHING::insert_narrow_band_node(FMM_NODE& node, int8_t b) {
  DYNAMIC_LIST_OF_FMM_NODE& heap = narrow_bands(b);
  heap.extend_list_of_fmm_nodes(1);
  const BAND_VIEW v(heap);
  int32_t p = heap.count;
  int32_t* const slot = node.int_values.data() + (b - 1);
  const double k = key(&node);
  // A new node never passes a parent of equal key.
  while (p > 1) {
    const int32_t q = p / 2;
    if (!(v.keys[q] > k)) break;
    v.move(p, q);
    p = q;
  }
  v.put(p, &node, k, slot);
}

void FAST_MARCHING::remove_narrow_band_top(int8_t b) {
  DYNAMIC_LIST_OF_FMM_NODE& heap = narrow_bands(b);
  const BAND_VIEW v(heap);
  FMM_NODE* const m = v.ref[heap.count];
  const double km = v.keys[heap.count];
  int32_t* const slot = v.slots[heap.count];
  --heap.count;
  const int32_t count = heap.count;
  int32_t p = 1;
  while (2 * p <= count) {
    int32_t child = 2 * p;
    // On equal keys the right child moves up.
    if (child + 1 <= count && v.keys[child] >= v.keys[child + 1]) ++child;
    if (km <= v.keys[child]) break;
    v.move(p, child);
    p = child;
  }
  v.put(p, m, km, slot);
}

void FAST_MARCHING::restore_narrow_band_at(int32_t p0, int8_t b) {
  DYNAMIC_LIST_OF_FMM_NODE& heap = narrow_bands(b);
  if (heap.count < 2) {
    if (heap.count == 1) heap.keys(1) = key(heap(1));
    return;
  }
  const BAND_VIEW v(heap);
  const int32_t count = heap.count;
  // Downwards (a node of negative code whose value was lowered has a larger key).
  FMM_NODE* const n = v.ref[p0];
  const double kn = key(n);
  int32_t* const slot = v.slots[p0];
  int32_t p = p0;
  while (2 * p <= count) {
    int32_t child = 2 * p;
    // On equal keys the left child moves up.
    if (child + 1 <= count && v.keys[child + 1] < v.keys[child]) ++child;
    if (kn <= v.keys[child]) break;
    v.move(p, child);
    p = child;
  }
  v.put(p, n, kn, slot);
  // Upwards, from the same place.
  FMM_NODE* const r = v.ref[p0];
  const double kr = v.keys[p0];
  int32_t* const rslot = v.slots[p0];
  p = p0;
  while (p > 1 && v.keys[p / 2] > kr) {
    v.move(p, p / 2);
    p /= 2;
  }
  v.put(p, r, kr, rslot);
}

}  // namespace nolt
