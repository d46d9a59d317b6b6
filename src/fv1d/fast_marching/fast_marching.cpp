#include "fv1d/fast_marching/fast_marching.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <typeinfo>
#include <vector>

#include "core/console/stop.hpp"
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
  for (const SEGMENT_PTR* s = crossings.first_segment; s != nullptr && seen < crossings.nb_vertices;
       s = s->next, ++seen) {
    if (s->vertex) take(*s->vertex);
  }
}

// Whether two frames place every node at the same bits.
bool same_frame(const FD_BLOCK_FRAME& a, const FD_BLOCK_FRAME& b) {
  return std::bit_cast<uint64_t>(a.x0) == std::bit_cast<uint64_t>(b.x0) &&
         std::bit_cast<uint64_t>(a.y0) == std::bit_cast<uint64_t>(b.y0) &&
         std::bit_cast<uint64_t>(a.dx) == std::bit_cast<uint64_t>(b.dx) &&
         std::bit_cast<uint64_t>(a.dy) == std::bit_cast<uint64_t>(b.dy) &&
         a.nb_coordinates == b.nb_coordinates;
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
  nodes_sorted_by_value = false;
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
  // The nodes lie at their cells' centres, which their place gives from the grid's frame
  // (no coordinate counted, z 0, as a node placed from its first zeros), so that they keep
  // no record for it. A frame set before with another geometry stays the one of the places
  // the nodes had: they keep those first.
  const FD_BLOCK_FRAME frame{origin.x, origin.y, dx, dy, 0};
  const FD_BLOCK_FRAME* before = fd_block_frame(link_number());
  if (before == nullptr || !same_frame(*before, frame)) {
    if (before != nullptr) {
      for (int32_t p = 1; p <= all.count; ++p) all(p)->keep_place();
    }
    set_fd_block_frame(link_number(), frame);
  }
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
      NODE_POSITION place = p.place();
      p.i = i;
      p.j = j;
      place.x = index_to_coordinate(i, origin.x, dx);
      place.y = index_to_coordinate(j, origin.y, dy);
      p.placed_by_frame.set = true;
      p.set_place(place);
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
  // Crossings outside the grid are dropped rather than clamped onto its border. Each line's list
  // comes sorted along its line (x along a row, y along a column), so where the polyline crosses
  // one line between two centres twice, the crossing further east (or north) is the one kept,
  // whichever way the polyline is drawn.
  vector.intersect_vectors(header, row_crossings, column_crossings, false, false);
  const FMM_NODES_BY_NUMBER by_number(nodes_by_code(1), nodes_sorted_by_value);
  const auto node_at = [&](int32_t i, int32_t j) -> FMM_NODE* {
    return by_number(node_numbers.get_value_at_ij_nodes_mb_2d(i, j));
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
  if (march_on_flat_arrays()) return;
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

std::unique_ptr<FMM_NODE_BLOCK> FAST_MARCHING::new_fmm_node_block(int32_t n) const {
  return std::make_unique<FMM_NODE_BLOCK_OF<FMM_NODE>>(n);
}

std::unique_ptr<FMM_NODE_BLOCK> FAST_MARCHING_ANISO::new_fmm_node_block(int32_t n) const {
  return std::make_unique<FMM_NODE_BLOCK_OF<FMM_NODE_ANISO>>(n);
}

std::unique_ptr<FMM_NODE_BLOCK> FAST_MARCHING_ANISO_V2::new_fmm_node_block(int32_t n) const {
  return std::make_unique<FMM_NODE_BLOCK_OF<FMM_NODE_ANISO_V2>>(n);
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
  // Every cell of u takes its v and h: arrays that do not cover u's cells give no tensor there.
  const auto covers = [&](const NOLT_REAL_2D& a) {
    return a.values.size(1) >= u.values.size(1) && a.values.size(2) >= u.values.size(2);
  };
  const auto shape = [](const NOLT_REAL_2D& a) {
    return std::to_string(a.values.size(1)) + " x " + std::to_string(a.values.size(2));
  };
  if (!covers(v) || (h != nullptr && !covers(*h))) {
    stop("set_aniso_coefficients_from_velocity: the velocity u has " + shape(u) +
         " cells, the velocity v " + shape(v) +
         (h != nullptr ? " and the depth " + shape(*h) : std::string()) +
         ": each must cover the cells of u");
  }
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

// ---- march on flat arrays ------------------------------------------------------------------

namespace {

constexpr uint8_t flat_pending = 1;
constexpr uint8_t flat_in_band = 2;
constexpr uint8_t flat_positive = 4;

}  // namespace

bool FAST_MARCHING::march_on_flat_arrays() {
  if (update_order != 1 || nb_values_per_node >= 6 || narrow_bands.size() != 1) return false;
  if (!narrow_bands(1).keyed) return false;
  if (!nodes_by_code.is_allocated() || nodes_by_code.lbound() > 1 || nodes_by_code.ubound() < 1)
    return false;
  DYNAMIC_LIST_OF_FMM_NODE& all = nodes_by_code(1);
  DYNAMIC_LIST_OF_FMM_NODE& band = narrow_bands(1);
  const int32_t n = all.count;
  const auto number_of = [](const FMM_NODE* q) { return q != nullptr ? q->number : 0; };
  // Only plain nodes numbered by their place qualify, neighbours among them, the band's
  // members numbered too; the nodes are checked as they are read, before anything changes.
  for (int32_t b = 1; b <= band.count; ++b) {
    if (band(b) == nullptr || band(b)->number < 1 || band(b)->number > n) return false;
  }
  const size_t size = size_t(n) + 1;
  // Every entry 1..n is written below before it is read: no clearing pass.
  flat_arrival_.resize(size);
  flat_slowness_.resize(size);
  flat_state_.resize(size);
  // The links of the last march stand while every node's neighbours are still the nodes
  // they name, which is checked against the list without reading the neighbours.
  const bool links_known = flat_links_.size() == 4 * size;
  if (!links_known) flat_links_.assign(4 * size, 0);
  flat_position_.resize(size);
  flat_places_.resize(size + size_t(band.count));
  for (int32_t k = 1; k <= n; ++k) {
    const FMM_NODE* node = all(k);
    if (node == nullptr || typeid(*node) != typeid(FMM_NODE) || node->number != k ||
        node->value_count() < 5) {
      flat_links_.clear();
      return false;
    }
    const FMM_NODE& p = *node;
    flat_arrival_[size_t(k)] = p.values.begin()[0];
    flat_slowness_[size_t(k)] = p.values.begin()[1];
    flat_state_[size_t(k)] = uint8_t((p.pending ? flat_pending : 0) | (p.in_band ? flat_in_band : 0) |
                                     (p.positive_side ? flat_positive : 0));
    flat_position_[size_t(k)] = p.int_values.begin()[0];
    int32_t* l = &flat_links_[4 * size_t(k)];
    const std::array<const FMM_NODE*, 4> around{p.west_fmm(), p.east_fmm(), p.north_fmm(),
                                                p.south_fmm()};
    for (int32_t side = 0; side < 4; ++side) {
      const FMM_NODE* q = around[size_t(side)];
      const int32_t known = links_known ? l[side] : -1;
      const bool same = known >= 0 && known <= n && (known == 0 ? q == nullptr : all(known) == q);
      if (same) continue;
      l[side] = number_of(q);
      // A neighbour outside the grid's list is no node of this march.
      if (q != nullptr && (l[side] < 1 || l[side] > n || all(l[side]) != q)) {
        flat_links_.clear();
        return false;
      }
    }
  }

  double* const arrival = flat_arrival_.data();
  const double* const slowness = flat_slowness_.data();
  uint8_t* const state = flat_state_.data();
  const int32_t* const links = flat_links_.data();
  int32_t* const position = flat_position_.data();
  FLAT_PLACE* const places = flat_places_.data();
  int32_t count = band.count;
  for (int32_t b = 1; b <= count; ++b) {
    places[b] = {band.keys(b), band(b)->number};
    position[band(b)->number] = b;
  }

  // The band's rules (insert_narrow_band_node, remove_narrow_band_top, restore_narrow_band_at)
  // on the flat heap, ties included, so that the nodes are taken in the same order.
  const auto move = [&](int32_t to, int32_t from) {
    places[to] = places[from];
    position[places[to].node] = to;
  };
  const auto put = [&](int32_t p, int32_t c, double k) {
    places[p] = {k, c};
    position[c] = p;
  };
  const auto insert = [&](int32_t c) {
    int32_t p = ++count;
    const double k = std::fabs(arrival[c]);
    while (p > 1) {
      const int32_t q = p / 2;
      if (!(places[q].key > k)) break;
      move(p, q);
      p = q;
    }
    put(p, c, k);
  };
  const auto remove_top = [&]() {
    const int32_t m = places[count].node;
    const double km = places[count].key;
    --count;
    int32_t p = 1;
    // The child chosen without a branch: the keys come in no order the processor can guess.
    while (2 * p < count) {
      int32_t child = 2 * p;
      child += places[child].key >= places[child + 1].key ? 1 : 0;
      if (km <= places[child].key) break;
      move(p, child);
      p = child;
    }
    while (2 * p == count) {
      const int32_t child = 2 * p;
      if (km <= places[child].key) break;
      move(p, child);
      p = child;
    }
    put(p, m, km);
  };
  const auto restore = [&](int32_t p0) {
    if (count < 2) {
      if (count == 1) places[1].key = std::fabs(arrival[places[1].node]);
      return;
    }
    const int32_t c = places[p0].node;
    const double kc = std::fabs(arrival[c]);
    int32_t p = p0;
    while (2 * p < count) {
      int32_t child = 2 * p;
      child += places[child + 1].key < places[child].key ? 1 : 0;
      if (kc <= places[child].key) break;
      move(p, child);
      p = child;
    }
    while (2 * p == count) {
      const int32_t child = 2 * p;
      if (kc <= places[child].key) break;
      move(p, child);
      p = child;
    }
    put(p, c, kc);
    const int32_t r = places[p0].node;
    const double kr = places[p0].key;
    p = p0;
    while (p > 1 && places[p / 2].key > kr) {
      move(p, p / 2);
      p /= 2;
    }
    put(p, r, kr);
  };
  const auto accepted = [&](int32_t q) { return q != 0 && (state[q] & flat_pending) == 0; };
  // FMM_NODE::solve_local_eikonal of node c, in the same operations.
  const bool per_axis = one_neighbour_per_axis;
  const double cell = dx * dy;
  const auto solve = [&](int32_t c) {
    const int32_t* l = links + 4 * c;
    int32_t m = 0;
    double s1 = 0.0;
    double s2 = 0.0;
    if (per_axis) {
      for (int32_t axis = 0; axis < 4; axis += 2) {
        double a = 1e30;
        bool any = false;
        for (int32_t side = axis; side < axis + 2; ++side) {
          if (accepted(l[side])) {
            a = std::min(a, std::fabs(arrival[l[side]]));
            any = true;
          }
        }
        if (any) {
          s2 += a * a;
          s1 += a;
          ++m;
        }
      }
    } else {
      for (int32_t side = 0; side < 4; ++side) {
        if (accepted(l[side])) {
          const double t = arrival[l[side]];
          s2 += t * t;
          s1 += std::fabs(t);
          ++m;
        }
      }
    }
    if (m == 0) return 0.0;
    const double f = slowness[c];
    const double t = fmm_quadratic_root(static_cast<double>(m), -2.0 * s1, s2 - cell * f * f);
    return (state[c] & flat_positive) != 0 ? std::fabs(t) : -std::fabs(t);
  };
  while (count >= 1) {
    const int32_t c = places[1].node;
    state[c] = uint8_t(state[c] & ~flat_pending);
    remove_top();
    const int32_t* l = links + 4 * c;
    for (int32_t side = 0; side < 4; ++side) {
      const int32_t q = l[side];
      if (q == 0 || (state[q] & flat_pending) == 0) continue;
      const double t = solve(q);
      if ((state[q] & flat_in_band) != 0) {
        if (t < arrival[q]) {
          arrival[q] = t;
          restore(position[q]);
        }
      } else {
        arrival[q] = t;
        insert(q);
        state[q] = uint8_t(state[q] | flat_in_band);
      }
    }
  }

  for (int32_t k = 1; k <= n; ++k) {
    FMM_NODE& p = *all(k);
    p.values.begin()[0] = arrival[k];
    p.pending = (state[k] & flat_pending) != 0;
    p.in_band = (state[k] & flat_in_band) != 0;
    p.int_values.begin()[0] = position[k];
  }
  band.count = 0;
  return true;
}

// ---- narrow band -----------------------------------------------------------------------------

namespace {

// 1-based views of a band's three parallel arrays; moving a place carries its reference, its
// key and its node's position slot, and writes the new position through the slot.
// Band 2 may hold one node several times, and the push of a corrected value lowers value 1 of
// a node that waits there already: its keys are read from the nodes, as the heap's order is
// that of |value 1| now. On the anisotropic grids that push also lowers a seed still waiting in
// band 1, so their band 1 reads its keys from the nodes too. On the other grids a key of band 1
// changes only through a restoration, which refreshes it.
struct BAND_VIEW {
  BAND_VIEW(DYNAMIC_LIST_OF_FMM_NODE& heap, int8_t band, bool two_bands)
      : ref(heap.references.data() - 1),
        keys(heap.keys.data() - 1),
        slots(heap.slots.data() - 1),
        live(band != 1 || two_bands) {}

  double at(int32_t p) const { return live ? key(ref[p]) : keys[p]; }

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
  bool live;
};

}  // namespace

void FAST_MARCHING::insert_narrow_band_node(FMM_NODE& node, int8_t b) {
  DYNAMIC_LIST_OF_FMM_NODE& heap = narrow_bands(b);
  heap.extend_list_of_fmm_nodes(1);
  const BAND_VIEW v(heap, b, narrow_bands.size() > 1);
  int32_t p = heap.count;
  int32_t* const slot = &node.int_values.begin()[b - 1];
  const double k = key(&node);
  // A new node never passes a parent of equal key.
  while (p > 1) {
    const int32_t q = p / 2;
    if (!(v.at(q) > k)) break;
    v.move(p, q);
    p = q;
  }
  v.put(p, &node, k, slot);
}

void FAST_MARCHING::remove_narrow_band_top(int8_t b) {
  DYNAMIC_LIST_OF_FMM_NODE& heap = narrow_bands(b);
  const BAND_VIEW v(heap, b, narrow_bands.size() > 1);
  FMM_NODE* const m = v.ref[heap.count];
  const double km = v.at(heap.count);
  int32_t* const slot = v.slots[heap.count];
  --heap.count;
  const int32_t count = heap.count;
  int32_t p = 1;
  while (2 * p <= count) {
    int32_t child = 2 * p;
    // On equal keys the right child moves up.
    if (child + 1 <= count && v.at(child) >= v.at(child + 1)) ++child;
    if (km <= v.at(child)) break;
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
  const BAND_VIEW v(heap, b, narrow_bands.size() > 1);
  const int32_t count = heap.count;
  // Downwards (a node of negative code whose value was lowered has a larger key).
  FMM_NODE* const n = v.ref[p0];
  const double kn = key(n);
  int32_t* const slot = v.slots[p0];
  int32_t p = p0;
  while (2 * p <= count) {
    int32_t child = 2 * p;
    // On equal keys the left child moves up.
    if (child + 1 <= count && v.at(child + 1) < v.at(child)) ++child;
    if (kn <= v.at(child)) break;
    v.move(p, child);
    p = child;
  }
  v.put(p, n, kn, slot);
  // Upwards, from the same place.
  FMM_NODE* const r = v.ref[p0];
  const double kr = v.at(p0);
  int32_t* const rslot = v.slots[p0];
  p = p0;
  while (p > 1 && v.at(p / 2) > kr) {
    v.move(p, p / 2);
    p /= 2;
  }
  v.put(p, r, kr, rslot);
}

FMM_NODES_BY_NUMBER::FMM_NODES_BY_NUMBER(DYNAMIC_LIST_OF_FMM_NODE& all, bool sorted_by_value)
    : all_(all) {
  if (!sorted_by_value) return;
  by_number_.assign(static_cast<size_t>(std::max(all.count, 0)) + 1, nullptr);
  for (int32_t q = 1; q <= all.count; ++q) {
    FMM_NODE* node = all(q);
    if (node != nullptr && node->number >= 1 && node->number <= all.count) {
      by_number_[static_cast<size_t>(node->number)] = node;
    }
  }
}

FMM_NODE* FMM_NODES_BY_NUMBER::operator()(int32_t n) const {
  if (n < 1 || n > all_.count) return nullptr;
  return by_number_.empty() ? all_(n) : by_number_[static_cast<size_t>(n)];
}

}  // namespace nolt
