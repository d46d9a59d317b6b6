#include "fv1d/fast_marching/fmm_nodes.hpp"

#include <algorithm>
#include <cmath>

#include "core/numerics/grid_geometry.hpp"
#include "fv1d/fast_marching/fast_marching.hpp"

namespace nolt {

namespace {

bool accepted(const FMM_NODE* q) { return q != nullptr && !q->pending; }

double signed_by(const FMM_NODE& node, double t) {
  return node.positive_side ? std::fabs(t) : -std::fabs(t);
}

// The roots of the update's quadratic a t^2 + b t + c as the first-order update takes them:
// the larger root from the magnitude of the discriminant.
double quadratic_root(double a, double b, double c) {
  if (b != 0.0 && c != 0.0) return (std::sqrt(std::fabs(b * b - 4.0 * a * c)) - b) / (2.0 * a);
  if (b == 0.0) return std::sqrt(-c / a);
  return -b / a;
}

}  // namespace

// ---- list ----------------------------------------------------------------------------------

void DYNAMIC_LIST_OF_FMM_NODE::init_list_of_fmm_nodes() {
  count = 0;
  capacity = 0;
  growth_step = 1000;
  references.allocate(1);
  references(1) = nullptr;
  if (keyed) keys.allocate(1);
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
  }
}

void DYNAMIC_LIST_OF_FMM_NODE::append_fmm_node(FMM_NODE* node) {
  extend_list_of_fmm_nodes(1);
  references(count) = node;
}

void DYNAMIC_LIST_OF_FMM_NODE::create_fmm_nodes_in_list(int32_t n, FAST_MARCHING& grid) {
  // One allocation per node: each node's value arrays then follow it in memory, which the
  // march reads together.
  owned.reserve(owned.size() + static_cast<size_t>(std::max(n, 0)));
  for (int32_t k = 1; k <= n; ++k) {
    owned.push_back(std::make_unique<FMM_NODE>());
    owned.back()->attach_fmm_node(&grid);
    append_fmm_node(owned.back().get());
  }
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
  owner_grid = owner;
  grid = dynamic_cast<FAST_MARCHING*>(owner);
  position = VERTEX{};
  i = 0;
  j = 0;
  pending = false;
  in_band = false;
  const int32_t nv = grid != nullptr ? grid->nb_values_per_node : 5;
  init_node_2d_fd(nv, 1);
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
  const double f = values.data()[1];
  const double q = s2 - dx * dy * f * f;
  const double h = -2.0 * s1;
  return signed_by(*this, quadratic_root(static_cast<double>(n), h, q));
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
  return signed_by(*this, quadratic_root(qa, qb, qc));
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
  for (FMM_NODE* q : {west_fmm(), east_fmm(), north_fmm(), south_fmm()}) {
    if (q != nullptr) update_fmm_neighbour(*q, dx, dy, option, scheme);
  }
}

void FMM_NODE::update_fmm_neighbour(FMM_NODE& neighbour, double dx, double dy, bool option,
                                    int32_t scheme) {
  if (!neighbour.pending) return;
  const int32_t nv = neighbour.value_count;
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
      neighbour.values.data()[0] = t;
      if (nv >= 6) neighbour.values(6) = x;
    }
    grid->restore_narrow_band_at(neighbour.int_values.data()[0], 1);
  } else {
    neighbour.values.data()[0] = t;
    if (nv >= 6) neighbour.values(6) = x;
    grid->insert_narrow_band_node(neighbour, 1);
    neighbour.in_band = true;
  }
}

void FMM_NODE::push_neighbours_to_second_band() {}

}  // namespace nolt
