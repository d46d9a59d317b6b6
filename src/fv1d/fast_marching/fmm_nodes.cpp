#include "fv1d/fast_marching/fmm_nodes.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <typeinfo>

#include "core/numerics/grid_geometry.hpp"
#include "fv1d/fast_marching/fast_marching.hpp"

namespace nolt {

namespace {

bool accepted(const FMM_NODE* q) { return q != nullptr && !q->pending; }

double signed_by(const FMM_NODE& node, double t) {
  return node.positive_side ? std::fabs(t) : -std::fabs(t);
}

// The values a node of the grid carries, and its band positions: one, two on the anisotropic
// grids (their second band).
int32_t fmm_value_count(const FAST_MARCHING* grid) {
  return grid != nullptr ? grid->nb_values_per_node : 5;
}
int32_t fmm_integer_count(const MESH_GEN* owner) {
  return dynamic_cast<const FAST_MARCHING_ANISO*>(owner) != nullptr ? 2 : 1;
}

}  // namespace

// ---- list ----------------------------------------------------------------------------------

void DYNAMIC_LIST_OF_FMM_NODE::init_list_of_fmm_nodes() {
  count = 0;
  capacity = 0;
  growth_step = 1000;
  references.allocate(1);
  references(1) = nullptr;
  if (keyed) {
    keys.allocate(1);
    slots.allocate(1);
    slots(1) = nullptr;
  }
}

void DYNAMIC_LIST_OF_FMM_NODE::extend_list_of_fmm_nodes(int32_t n) {
  count += n;
  if (capacity >= count) return;
  capacity += std::max(n, growth_step);
  Array1<FMM_NODE*> grown(capacity);
  grown.fill(nullptr);
  for (int32_t p = 1; p <= count - n; ++p) grown(p) = references(p);
  references = std::move(grown);
  if (keyed) {
    Array1<double> grown_keys(capacity);
    for (int32_t p = 1; p <= count - n; ++p) grown_keys(p) = keys(p);
    keys = std::move(grown_keys);
    Array1<int32_t*> grown_slots(capacity);
    grown_slots.fill(nullptr);
    for (int32_t p = 1; p <= count - n; ++p) grown_slots(p) = slots(p);
    slots = std::move(grown_slots);
  }
}

void DYNAMIC_LIST_OF_FMM_NODE::append_fmm_node(FMM_NODE* node) {
  extend_list_of_fmm_nodes(1);
  references(count) = node;
}

void DYNAMIC_LIST_OF_FMM_NODE::create_fmm_nodes_in_list(int32_t n, FAST_MARCHING& grid) {
  if (n < 1) return;
  // One block, its nodes' arrays in its buffers by value, where the grid's link can name the
  // layout and no other block holds it: a node then keeps no record.
  const uint16_t link = grid.link_number();
  std::unique_ptr<FMM_NODE_BLOCK> block;
  if (link != 0 && fd_block_arrays_by_grid[link].values == nullptr &&
      fd_block_arrays_by_grid[link].integers == nullptr) {
    block = grid.new_fmm_node_block(n);
    const std::unique_ptr<FMM_NODE> alone = grid.new_fmm_node();
    if (block != nullptr && block->size() >= 1 &&
        typeid(*block->node(0)) != typeid(*alone)) {
      block.reset();
    }
  }
  if (block != nullptr) {
    block->lay_out_arrays(link, fmm_value_count(&grid), fmm_integer_count(&grid));
    for (int64_t p = 0; p < n; ++p) {
      FMM_NODE* node = block->node(p);
      node->owner_grid = &grid;
      node->in_node_block.set = true;
      node->take_block_arrays(true, true);
      node->attach_fmm_node(&grid);
      append_fmm_node(node);
    }
    owned_blocks.push_back(std::move(block));
    return;
  }
  owned.reserve(owned.size() + static_cast<size_t>(n));
  for (int32_t k = 1; k <= n; ++k) {
    owned.push_back(grid.new_fmm_node());
    owned.back()->attach_fmm_node(&grid);
    append_fmm_node(owned.back().get());
  }
}

// ---- block ---------------------------------------------------------------------------------

FMM_NODE_BLOCK::~FMM_NODE_BLOCK() { release_layout(); }

void FMM_NODE_BLOCK::lay_out_arrays(uint16_t grid_link, int32_t value_count,
                                    int32_t integer_count) {
  release_layout();
  if (grid_link == 0 || count_ < 1) return;
  const auto n = static_cast<size_t>(count_);
  values_.reset(new double[n * static_cast<size_t>(value_count)]());
  integers_.reset(new int32_t[n * static_cast<size_t>(integer_count)]());
  FD_BLOCK_ARRAYS a = FD_BLOCK_ARRAYS::of_block(
      node(0), count_ > 1 ? reinterpret_cast<char*>(node(1)) - reinterpret_cast<char*>(node(0)) : 1);
  a.value_count = value_count;
  a.integer_count = integer_count;
  a.values = values_.get();
  a.integers = integers_.get();
  a.value_stride = count_;
  a.integer_stride = count_;
  link_ = grid_link;
  set_fd_block_arrays(link_, a);
}

void FMM_NODE_BLOCK::release_layout() {
  if (link_ != 0 && values_ != nullptr && fd_block_arrays_by_grid[link_].values == values_.get()) {
    clear_fd_block_arrays(link_);
  }
  link_ = 0;
  values_.reset();
  integers_.reset();
}

void DYNAMIC_LIST_OF_FMM_NODE::clear_fmm_node_link(FMM_NODE& node) {
  if (node.west != nullptr) node.west->east = nullptr;
  if (node.east != nullptr) node.east->west = nullptr;
  if (node.south != nullptr) node.south->north = nullptr;
  if (node.north != nullptr) node.north->south = nullptr;
  node.west = node.east = node.north = node.south = nullptr;
}

// ---- node ----------------------------------------------------------------------------------

void FMM_NODE::attach_fmm_node(MESH_GEN* owner) {
  // The layout the node reads its arrays from is its owner's: another owner gives none.
  if (owner != owner_grid.get()) keep_arrays_apart();
  owner_grid = owner;
  grid = dynamic_cast<FAST_MARCHING*>(owner);
  set_place(VERTEX{});
  i = 0;
  j = 0;
  pending = false;
  in_band = false;
  const int32_t nv = fmm_value_count(grid);
  const int32_t ni = fmm_integer_count(owner);
  // A node of a block whose layout has these counts writes its values there; any other sizes
  // arrays of its own (in its record).
  const FD_BLOCK_ARRAYS& laid = fd_block_arrays_by_grid[owner_grid.number()];
  if (in_node_block.arrays_laid && owner_grid.number() != 0 && laid.values != nullptr &&
      laid.integers != nullptr && laid.value_count == nv && laid.integer_count == ni) {
    values.fill(0.0);
  } else {
    init_node_2d_fd(nv, ni);
  }
  values(1) = fmm_unknown;
  values(2) = 1.0;
  values(4) = fmm_no_crossing;
  values(5) = fmm_no_crossing;
  if (nv >= 6) values(6) = fmm_unknown;
  if (nv >= 7) values(7) = fmm_unknown;
  int_values.fill(0);
  positive_side = true;
}

void FMM_NODE::skip_fmm_node_setup() {}

void FMM_NODE::locate_level_crossings(double level) {
  values(4) = fmm_no_crossing;
  values(5) = fmm_no_crossing;
  const double d0 = values(3) - level;
  const auto edge = [&](const FMM_NODE* q, double h, int32_t slot) {
    if (q == nullptr) return;
    const double d1 = q->values(3) - level;
    if (d0 * d1 < 0.0) {
      values(slot) = zero_crossing_distance(d0, d1, h);
    } else if (d0 == 0.0) {
      values(slot) = 0.0;
    }
  };
  edge(east_fmm(), grid->dx, 5);
  edge(north_fmm(), grid->dy, 4);
}

void FMM_NODE::init_distance_from_crossings() {
  const double dx = grid->dx;
  const double dy = grid->dy;
  // One axis: the crossing on the node's own edge or half a cell beyond the forward
  // neighbour, and on the backward neighbour's edge or a tenth of a cell beyond it.
  const auto axis = [](const FMM_NODE& p, const FMM_NODE* forward, const FMM_NODE* backward,
                       const FMM_NODE* backward2, int32_t slot, double h, double& df,
                       double& db) {
    int32_t n = 0;
    if (p.values(slot) < fmm_no_crossing) {
      df = p.values(slot);
      n = 1;
    } else if (forward != nullptr && forward->values(slot) < 0.5 * h) {
      df = forward->values(slot) + h;
      n = 1;
    } else {
      df = fmm_no_crossing;
    }
    if (backward != nullptr && backward->values(slot) < fmm_no_crossing) {
      db = h - backward->values(slot);
      ++n;
    } else if (backward != nullptr && backward2 != nullptr &&
               backward2->values(slot) < fmm_no_crossing && h - backward2->values(slot) < h / 10.0) {
      db = 2.0 * h - backward2->values(slot);
      ++n;
    } else {
      db = fmm_no_crossing;
    }
    return n;
  };
  double de = 0, dw = 0, dn = 0, ds = 0;
  const FMM_NODE* w = west_fmm();
  const FMM_NODE* s = south_fmm();
  const int32_t nx = axis(*this, east_fmm(), w, w != nullptr ? w->west_fmm() : nullptr, 5, dx, de, dw);
  const int32_t ny = axis(*this, north_fmm(), s, s != nullptr ? s->south_fmm() : nullptr, 4, dy, dn, ds);
  if (nx + ny == 0) {
    values(1) = fmm_unknown;
  } else if (nx * ny == 0) {
    values(1) = std::min({std::fabs(dw), de, std::fabs(ds), dn});
  } else {
    const double mx = std::min(std::fabs(dw), de);
    const double my = std::min(std::fabs(ds), dn);
    values(1) = (mx == 0.0 && my == 0.0) ? 0.0 : mx * my / std::sqrt(mx * mx + my * my);
  }
}

double FMM_NODE::average_accepted_extension() {
  double sum = 0.0;
  int32_t n = 0;
  for (const FMM_NODE* q : {west_fmm(), east_fmm(), north_fmm(), south_fmm()}) {
    if (accepted(q)) {
      sum += q->values(6);
      ++n;
    }
  }
  return n == 0 ? 0.0 : sum / n;
}

double FMM_NODE::solve_local_eikonal(std::optional<bool> option, double dx, double dy) {
  int32_t n = 0;
  double s1 = 0.0;
  double s2 = 0.0;
  if (option.value_or(true)) {
    const auto axis = [&](const FMM_NODE* a, const FMM_NODE* b) {
      double m = 1e30;
      bool any = false;
      for (const FMM_NODE* q : {a, b}) {
        if (accepted(q)) {
          m = std::min(m, std::fabs(q->arrival()));
          any = true;
        }
      }
      if (any) {
        s2 += m * m;
        s1 += m;
        ++n;
      }
    };
    axis(west_fmm(), east_fmm());
    axis(north_fmm(), south_fmm());
  } else {
    for (const FMM_NODE* q : {west_fmm(), east_fmm(), north_fmm(), south_fmm()}) {
      if (accepted(q)) {
        const double t = q->arrival();
        s2 += t * t;
        s1 += std::fabs(t);
        ++n;
      }
    }
  }
  if (n == 0) return 0.0;
  const double f = values.begin()[1];
  const double q = s2 - dx * dy * f * f;
  const double h = -2.0 * s1;
  return signed_by(*this, fmm_quadratic_root(static_cast<double>(n), h, q));
}

double FMM_NODE::solve_local_eikonal_second_order(std::optional<bool>, double dx, double dy) {
  double qa = 0.0;
  double qb = 0.0;
  double qc = 0.0;
  // One axis: the accepted neighbour of smaller magnitude (the first one on ties) and, when
  // the node one step beyond it is accepted and not larger, the second-order difference.
  const auto axis = [&](FMM_NODE* a, FMM_NODE* b,
                        FMM_NODE* (FMM_NODE::*beyond_a)() const,
                        FMM_NODE* (FMM_NODE::*beyond_b)() const) {
    const FMM_NODE* candidate = this;
    const FMM_NODE* beyond = nullptr;
    if (accepted(a) && std::fabs(candidate->values(1)) > std::fabs(a->values(1))) {
      candidate = a;
      beyond = (a->*beyond_a)();
    }
    if (accepted(b) && std::fabs(candidate->values(1)) > std::fabs(b->values(1))) {
      candidate = b;
      beyond = (b->*beyond_b)();
    }
    if (candidate == this) return;
    const double t1 = std::fabs(candidate->values(1));
    if (accepted(beyond) && std::fabs(beyond->values(1)) <= t1) {
      const double t2 = std::fabs(beyond->values(1));
      const double a2 = 4.0 * t1 - t2;
      qa += 2.25;
      qb += -1.5 * a2;
      qc += a2 * a2 / 4.0;
    } else {
      qa += 1.0;
      qb += -2.0 * t1;
      qc += t1 * t1;
    }
  };
  axis(west_fmm(), east_fmm(), &FMM_NODE::west_fmm, &FMM_NODE::east_fmm);
  axis(north_fmm(), south_fmm(), &FMM_NODE::north_fmm, &FMM_NODE::south_fmm);
  // Nothing accepted below the node's own magnitude: no update.
  if (qa == 0.0) return values(1);
  const double f = values(2);
  qc -= dx * dy * f * f;
  const double disc = qb * qb - 4.0 * qa * qc;
  // No real root: the first-order value.
  if (qb != 0.0 && qc != 0.0 && disc < 0.0) return solve_local_eikonal(true, dx, dy);
  return signed_by(*this, fmm_quadratic_root(qa, qb, qc));
}

void FMM_NODE::set_fmm_speed_factor(double factor, std::optional<int32_t> mode) {
  const int32_t m = mode.value_or(1);
  if (m == 1) {
    values(2) = 1.0;
    return;
  }
  const auto slope = [&](const FMM_NODE* a, const FMM_NODE* b, double h) {
    double s = 0.0;
    for (const FMM_NODE* q : {a, b}) {
      if (q != nullptr) s = std::max(s, std::fabs(q->values(3) - values(3)) / h);
    }
    return s;
  };
  const double sx = slope(west_fmm(), east_fmm(), grid->dx);
  const double sy = slope(south_fmm(), north_fmm(), grid->dy);
  const double s = std::max(0.001, std::sqrt(sx * sx + sy * sy));
  if (m == 2) {
    values(2) = factor * s;
  } else if (m == 3) {
    values(2) = factor / s;
  }
}

void FMM_NODE::update_fmm_neighbours(double dx, double dy, bool option, int32_t scheme) {
  const std::array<FMM_NODE*, 4> around{west_fmm(), east_fmm(), north_fmm(), south_fmm()};
  // The four neighbours lie far apart in memory: their fields are fetched together before the
  // first update reads them, instead of one miss after another.
  for (FMM_NODE* q : around) {
    if (q == nullptr) continue;
    __builtin_prefetch(&q->pending);
    __builtin_prefetch(&q->values);
    __builtin_prefetch(&q->west);
    __builtin_prefetch(&q->int_values);
  }
  for (FMM_NODE* q : around) {
    if (q != nullptr) update_fmm_neighbour(*q, dx, dy, option, scheme);
  }
}

void FMM_NODE::update_fmm_neighbour(FMM_NODE& neighbour, double dx, double dy, bool option,
                                    int32_t scheme) {
  if (!neighbour.pending) return;
  const int32_t nv = neighbour.value_count();
  double x = 0.0;
  if (nv >= 6) {
    x = neighbour.average_accepted_extension();
    // The front enters only where the carried value exceeds the threshold.
    if (nv >= 7 && !(x > neighbour.values(7))) return;
  }
  double t = 0.0;
  if (scheme == 1) {
    t = neighbour.solve_local_eikonal(option, dx, dy);
  } else if (scheme == 2) {
    t = neighbour.solve_local_eikonal_second_order(option, dx, dy);
  }
  if (neighbour.in_band) {
    if (t < neighbour.arrival()) {
      neighbour.values.begin()[0] = t;
      if (nv >= 6) neighbour.values(6) = x;
    }
    grid->restore_narrow_band_at(neighbour.int_values.begin()[0], 1);
  } else {
    neighbour.values.begin()[0] = t;
    if (nv >= 6) neighbour.values(6) = x;
    grid->insert_narrow_band_node(neighbour, 1);
    neighbour.in_band = true;
  }
}

void FMM_NODE::push_neighbours_to_second_band() {}

// ---- anisotropic nodes -----------------------------------------------------------------------

namespace {

FMM_NODE_ANISO* as_aniso(FMM_NODE* q) { return dynamic_cast<FMM_NODE_ANISO*>(q); }

}  // namespace

void FMM_NODE_ANISO::load_aniso_tensor() {
  const auto* g = dynamic_cast<const FAST_MARCHING_ANISO*>(grid);
  if (g == nullptr) return;
  // Coefficient arrays that do not cover the cell leave the identity.
  for (const NOLT_REAL_2D* k : {&g->Kxx, &g->Kyy, &g->Kxy}) {
    if (i < 1 || j < 1 || i > k->values.size(1) || j > k->values.size(2)) {
      tensor_xx = tensor_yy = 1.0;
      tensor_xy = tensor_yx = 0.0;
      return;
    }
  }
  tensor_xx = g->Kxx.values(i, j);
  tensor_yy = g->Kyy.values(i, j);
  if (tensor_xx < 1e-10) tensor_xx = 0.0;
  if (tensor_yy < 1e-10) tensor_yy = 0.0;
  tensor_xy = g->Kxy.values(i, j);
  if (tensor_xx == 0.0 && tensor_yy == 0.0) {
    tensor_xx = tensor_yy = 1.0;
    tensor_xy = tensor_yx = 0.0;
  } else {
    tensor_yx = tensor_xy;
  }
}

double FMM_NODE_ANISO::aniso_length_squared(double ex, double ey) const {
  if (tensor_xx == 0.0) return ey * ey / tensor_yy;
  if (tensor_yy == 0.0) return ex * ex / tensor_xx;
  return ex * ex / tensor_xx + ey * ey / tensor_yy;
}

double solve_aniso_one_sided(const FMM_NODE_ANISO& node, const FMM_NODE& from, double ex,
                             double ey) {
  const double l2 = node.aniso_length_squared(ex, ey);
  if (l2 == 0.0) return fmm_unknown;
  return from.values(1) + std::sqrt(l2) / node.values(2);
}

double FMM_NODE_ANISO::solve_local_eikonal_aniso(std::optional<bool>, double dx, double dy,
                                                 FMM_NODE& trigger, int32_t direction,
                                                 double e1x, double e1y) {
  double t = solve_aniso_one_sided(*this, trigger, e1x, e1y);
  struct Candidate {
    FMM_NODE* node;
    double e2x, e2y;
  };
  const std::array<Candidate, 2> candidates =
      direction == 1 ? std::array<Candidate, 2>{{{north_fmm(), 0.0, -dy}, {south_fmm(), 0.0, dy}}}
                     : std::array<Candidate, 2>{{{west_fmm(), dx, 0.0}, {east_fmm(), -dx, 0.0}}};
  for (const Candidate& c : candidates) {
    if (c.node == nullptr || as_aniso(c.node) == nullptr || c.node->pending) continue;
    const double g = solve_aniso_update_quadratic(trigger, *c.node, e1x, e1y, c.e2x, c.e2y,
                                                  c.e2x - e1x, c.e2y - e1y);
    t = (t == fmm_unknown) ? g : std::min(t, g);
  }
  return t;
}

double FMM_NODE_ANISO::solve_second_order_aniso(std::optional<bool> option, double dx, double dy,
                                                FMM_NODE& trigger, int32_t direction, double ex,
                                                double ey) {
  return solve_local_eikonal_aniso(option.value_or(true), dx, dy, trigger, direction, ex, ey);
}

double FMM_NODE_ANISO::solve_aniso_update_quadratic(FMM_NODE& q, FMM_NODE& r, double e1x,
                                                    double e1y, double e2x, double e2y, double wx,
                                                    double wy) {
  const double a = tensor_xx;
  const double b = tensor_yy;
  const double f = values(2);
  const double tq = q.values(1);
  const double tr = r.values(1);
  const auto along = [&](double l) {
    const double ex = l * e1x + (1.0 - l) * e2x;
    const double ey = l * e1y + (1.0 - l) * e2y;
    return l * tq + (1.0 - l) * tr + std::sqrt(aniso_length_squared(ex, ey)) / f;
  };
  const auto one_sided = [&](const FMM_NODE& from, double ex, double ey) {
    const double l2 = aniso_length_squared(ex, ey);
    return l2 == 0.0 ? fmm_unknown : from.values(1) + std::sqrt(l2) / f;
  };
  if (a * b != 0.0) {
    const double hh = f * f * b * (tq - tr) * (tq - tr);
    const double ka = (wx * wx * b + wy * wy * a) * (wx * wx * b + (wy * wy - hh) * a);
    const double kb = -2.0 * (wx * wx * b + (wy * wy - hh) * a) * (b * e2x * wx + a * e2y * wy);
    const double kc = b * b * e2x * e2x * wx * wx + a * a * (wy * wy - hh) * e2y * e2y -
                      a * b * e2x * (hh * e2x - 2.0 * wx * e2y * wy);
    const double disc = std::max(0.0, kb * kb - 4.0 * ka * kc);
    const auto clamp = [](double l) { return l < 0.0 ? 0.0 : (l > 1.0 ? 1.0 : l); };
    const double la = clamp((std::sqrt(disc) - kb) / (2.0 * ka));
    const double lb = clamp(-(kb + std::sqrt(disc)) / (2.0 * ka));
    const double ta = along(la);
    const double tb = along(lb);
    return ta == 0.0 ? tb : std::min(ta, tb);
  }
  if (a != 0.0) return e2x != 0.0 ? one_sided(r, e2x, e2y) : one_sided(q, e1x, e1y);
  return e2y != 0.0 ? one_sided(r, e2x, e2y) : one_sided(q, e1x, e1y);
}

void FMM_NODE_ANISO::update_fmm_neighbours(double dx, double dy, bool option, int32_t scheme) {
  if (west != nullptr) update_fmm_neighbour_aniso(*west_fmm(), dx, dy, option, scheme, 1, -dx, 0.0);
  if (east != nullptr) update_fmm_neighbour_aniso(*east_fmm(), dx, dy, option, scheme, 1, dx, 0.0);
  if (north != nullptr) update_fmm_neighbour_aniso(*north_fmm(), dx, dy, option, scheme, 2, 0.0, dy);
  if (south != nullptr) update_fmm_neighbour_aniso(*south_fmm(), dx, dy, option, scheme, 2, 0.0, -dy);
}

void FMM_NODE_ANISO::update_fmm_neighbour_aniso(FMM_NODE& neighbour, double dx, double dy,
                                                bool option, int32_t scheme, int32_t direction,
                                                double ex, double ey) {
  if (!neighbour.pending) return;
  FMM_NODE_ANISO* n = as_aniso(&neighbour);
  double t = 0.0;
  if (n != nullptr && scheme == 1) {
    t = n->solve_local_eikonal_aniso(option, dx, dy, *this, direction, ex, ey);
  } else if (n != nullptr && scheme == 2) {
    t = n->solve_second_order_aniso(option, dx, dy, *this, direction, ex, ey);
  }
  if (neighbour.in_band) {
    if (t != fmm_unknown) neighbour.values(1) = std::min(t, neighbour.values(1));
    grid->restore_narrow_band_at(neighbour.int_values(1), 1);
  } else if (t != fmm_unknown) {
    neighbour.values(1) = t;
    grid->insert_narrow_band_node(neighbour, 1);
    neighbour.in_band = true;
  }
}

void FMM_NODE_ANISO::push_neighbours_to_second_band() {
  const double dx = grid->dx;
  const double dy = grid->dy;
  struct Link {
    FMM_NODE* node;
    int32_t direction;
    double ex, ey;
  };
  for (const Link& l : {Link{west_fmm(), 1, -dx, 0.0}, Link{east_fmm(), 1, dx, 0.0},
                        Link{north_fmm(), 2, 0.0, dy}, Link{south_fmm(), 2, 0.0, -dy}}) {
    FMM_NODE_ANISO* q = l.node != nullptr ? as_aniso(l.node) : nullptr;
    if (q == nullptr || q->pending) continue;
    const double t = q->solve_local_eikonal_aniso(true, dx, dy, *this, l.direction, l.ex, l.ey);
    if (t < q->values(1) && t != fmm_unknown) {
      q->values(1) = t;
      grid->insert_narrow_band_node(*q, 2);
    }
  }
}

double solve_aniso_two_neighbours(double alpha, double beta, double gamma, double dx, double dy,
                                  double tx, double ty) {
  const double a = alpha / (dx * dx);
  const double b = beta / (dy * dy);
  const double g = gamma / (dx * dy);
  double s = 0.0;
  double one_sided = 0.0;
  if (tx >= ty) {
    s = std::sqrt(1.0 / b);
    one_sided = ty + s;
  } else {
    s = std::sqrt(1.0 / a);
    one_sided = tx + s;
  }
  if (std::fabs(tx - ty) >= s) return one_sided;
  const double o = a + b + 2.0 * g;
  const double p = a * tx + b * ty + (tx + ty) * g;
  const double r = a * tx * tx + b * ty * ty + 2.0 * g * tx * ty - 1.0;
  if (o == 0.0 || p * p - o * r < 0.0) return fmm_unknown;
  return (p + std::sqrt(p * p - o * r)) / o;
}

double FMM_NODE_ANISO_V2::solve_local_eikonal_aniso_v2(std::optional<bool>, double dx, double dy,
                                                       FMM_NODE& trigger, int32_t direction,
                                                       double e1x, double e1y) {
  const double a0 = tensor_xx;
  const double b0 = tensor_yy;
  const double g0 = tensor_xy;
  double t = 0.0;
  struct Candidate {
    FMM_NODE* node;
    double offset;
  };
  std::array<Candidate, 2> candidates{};
  if (direction == 1) {
    if (a0 == 0.0) return fmm_unknown;
    t = trigger.values(1) + dx / std::sqrt(a0);
    if (b0 == 0.0) return t;
    candidates = {{{north_fmm(), -dy}, {south_fmm(), dy}}};
  } else {
    if (b0 == 0.0) return fmm_unknown;
    t = trigger.values(1) + dy / std::sqrt(b0);
    if (a0 == 0.0) return t;
    candidates = {{{west_fmm(), dx}, {east_fmm(), -dx}}};
  }
  for (const Candidate& c : candidates) {
    if (c.node == nullptr || as_aniso(c.node) == nullptr || c.node->pending) continue;
    double tx = 0, ty = 0, ex = 0, ey = 0;
    if (direction == 1) {
      tx = trigger.values(1);
      ex = e1x;
      ty = c.node->values(1);
      ey = c.offset;
    } else {
      tx = c.node->values(1);
      ex = c.offset;
      ty = trigger.values(1);
      ey = e1y;
    }
    // The two-neighbour solve with the offsets of these neighbours.
    const double l = solve_aniso_two_neighbours(a0, b0, g0, ex, ey, tx, ty);
    // A failed solve becomes 99999 and never wins.
    t = std::min(t, std::fabs(l));
  }
  return t;
}

}  // namespace nolt
