// The junctions of a network: the mass balance of the discharges of the borders that meet at a
// confluence, and the Newton iteration that gives them one water level (or one total head).
#include <lapacke.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "fv1d/network/mesh_1d_fv.hpp"

namespace nolt {

namespace {

constexpr double gravity = 9.81;
constexpr double dry_area = 1e-6;
constexpr double dry_depth = 1e-3;
constexpr double tolerance = 1e-8;
constexpr int32_t max_newton_steps = 100;

// A reach end whose node the step leaves out (a node fallen dry) is closed: it keeps the
// states of the last stage that computed it, and a share of the junction's balance or of its
// level would go to or come from no node. So is an end that the step does not compute beside a
// node that it does: a dry node fed from the side takes its sources alone and no flux of its
// borders, and the share of the balance that went to its end came out of nothing at the others.
bool left_out(const BORDER_FV_1D& b, const MESH_1D_FV* model) {
  if (model == nullptr || b.first_node == nullptr) return false;
  if (!model->computes_node_1d(*b.first_node)) return true;
  const DYNAMIC_LIST_OF_BORDERS_1D_FV_WITH_COUNT& listed = model->computed_borders;
  if (listed.count == 0) return false;
  const int32_t p = b.list_position;
  return !(p >= 1 && p <= listed.count && listed.items(p) == &b);
}

}  // namespace

void JUNCTION_1D_FV::initialise_junction_1d(int32_t n, int32_t index, MESH_1D_FV& model) {
  nb_connected_borders = n;
  junction_index = index;
  owner_model = &model;
  allocate_junction_connections(n);
}

void JUNCTION_1D_FV::allocate_junction_connections(int32_t n) {
  n = std::max(n, 0);
  connected_borders.allocate(n);
  connected_borders.fill(nullptr);
  border_signs.allocate(n);
  // The larger of the two systems: n + 1 unknowns for the balance, 2n - 1 for a Newton step.
  const int32_t m = std::max(n + 1, 2 * n - 1);
  matrix_.allocate(int64_t{m} * m);
  rhs_.allocate(m);
  pivots_.allocate(m);
  for (Array1<double>* a : {&area_, &discharge_, &bed_, &depth_, &width_}) a->allocate(n);
  open_.allocate(n);
  saved_.allocate(5 * int64_t{n});
}

int32_t JUNCTION_1D_FV::connections() const {
  const auto n = static_cast<int32_t>(std::min<int64_t>(
      {nb_connected_borders, connected_borders.size(), border_signs.size(), area_.size()}));
  for (int32_t k = 1; k <= n; ++k)
    if (connected_borders(k) == nullptr) return 0;
  return n;
}

void JUNCTION_1D_FV::report_singular_system() {
  if (singular_reported_) return;
  singular_reported_ = true;
  if (owner_model == nullptr) return;
  owner_model->log.write_warning_block("Singular system in junction " +
                                           std::to_string(junction_index) +
                                           " : its borders are left as they were",
                                       owner_model->verbose);
}

// Solves the m x m column-major system in place (the solution in rhs); false when it is
// singular or gives a value that is not finite.
bool JUNCTION_1D_FV::solve_in_place(Array1<double>& matrix, Array1<double>& rhs, int32_t m) {
  const lapack_int info =
      LAPACKE_dgesv(LAPACK_COL_MAJOR, m, 1, matrix.data(), m, pivots_.data(), rhs.data(), m);
  if (info != 0) return false;
  for (int32_t k = 1; k <= m; ++k)
    if (!std::isfinite(rhs(k))) return false;
  return true;
}

double JUNCTION_1D_FV::junction_face_discharge(int32_t k) const {
  const BORDER_FV_1D& b = *connected_borders(k);
  const double q = b.states(3).value;
  const NODE_1D_FV* node = b.first_node;
  // The node's discharge is the flux of its downstream face. Flowing away from the junction,
  // the node takes its lateral sources between the junction's face and that one, so the
  // junction's face carries that much less; flowing toward it, the face is the node's own.
  if (node == nullptr || !(border_signs(k) * q < 0.0) || node->source_terms.size() < 3) return q;
  const double lateral = (node->source_terms(1) + node->source_terms(3)) * node->length;
  return q + border_signs(k) * lateral;
}

void JUNCTION_1D_FV::compute_junction() {
  solve_junction_linear_system();
  iterate_junction();
}

void JUNCTION_1D_FV::solve_junction_linear_system() {
  const int32_t n = connections();
  if (n < 1) return;
  const int32_t m = n + 1;
  const auto at = [m](int32_t i, int32_t j) { return (j - 1) * int64_t{m} + i; };
  matrix_.fill(0.0);
  for (int32_t k = 1; k <= n; ++k) {
    BORDER_FV_1D& b = *connected_borders(k);
    const bool closed = left_out(b, owner_model);
    if (closed || std::fabs(b.states(2).value) < dry_area) {
      b.states(2).value = dry_area;
      b.states(3).value = 0.0;
      b.section_states(2).value = dry_depth;
    }
    matrix_(at(k, k)) = 1.0;
    if (closed) {
      rhs_(k) = 0.0;
      continue;
    }
    rhs_(k) = border_signs(k) * junction_face_discharge(k);
    matrix_(at(k, m)) = -1.0;
    matrix_(at(m, k)) = 1.0;
  }
  rhs_(m) = 0.0;
  // Every reach end closed: the balance has nothing to share.
  bool any_open = false;
  for (int32_t k = 1; k <= n; ++k) any_open = any_open || matrix_(at(m, k)) != 0.0;
  if (!any_open) matrix_(at(m, m)) = 1.0;
  if (!solve_in_place(matrix_, rhs_, m)) {
    report_singular_system();
    return;
  }
  for (int32_t k = 1; k <= n; ++k)
    connected_borders(k)->states(3).value = border_signs(k) * rhs_(k);
}

void JUNCTION_1D_FV::iterate_junction(std::optional<bool> energy) {
  newton_iterations = 0;
  const int32_t connected = connections();
  // The levels of the reach ends that the step computes; connection open_(p) is the p-th.
  int32_t n = 0;
  for (int32_t k = 1; k <= connected; ++k)
    if (!left_out(*connected_borders(k), owner_model)) open_(++n) = k;
  if (n < 1) return;
  const auto end = [&](int32_t p) -> BORDER_FV_1D& { return *connected_borders(open_(p)); };
  const bool head = energy.value_or(false);
  for (int32_t p = 1; p <= n; ++p) {
    BORDER_FV_1D& b = end(p);
    area_(p) = b.states(2).value;
    discharge_(p) = b.states(3).value;
    bed_(p) = b.states(1).value;
    depth_(p) = b.section_states(2).value;
    b.update_border_section_1d(area_(p));
    width_(p) = b.top_width;
    for (int32_t k = 1; k <= 3; ++k) saved_(5 * (p - 1) + k) = b.section_states(k).value;
    saved_(5 * (p - 1) + 4) = b.top_width;
    saved_(5 * (p - 1) + 5) = b.states(2).value;
  }
  const int32_t m = 2 * n - 1;
  const auto at = [m](int32_t i, int32_t j) { return (j - 1) * int64_t{m} + i; };
  // The slope G of the level (or head) against the area and the level E of connection p.
  const auto slope = [&](int32_t p) {
    const double g = 1.0 / width_(p);
    if (!head) return g;
    return g - discharge_(p) * discharge_(p) / (gravity * std::pow(area_(p), 3));
  };
  const auto level = [&](int32_t p) {
    const double e = bed_(p) + depth_(p);
    if (!head) return e;
    return e + discharge_(p) * discharge_(p) / (2.0 * gravity * area_(p) * area_(p));
  };
  bool converged = false;
  while (!converged && newton_iterations < max_newton_steps) {
    ++newton_iterations;
    std::fill(matrix_.begin(), matrix_.begin() + int64_t{m} * m, 0.0);
    std::fill(rhs_.begin(), rhs_.begin() + m, 0.0);
    for (int32_t p = 1; p <= n; ++p) matrix_(at(p, p)) = 1.0;
    for (int32_t q = 1; q <= n - 1; ++q) {
      const double gq = slope(q);
      const double gr = slope(q + 1);
      matrix_(at(n + q, q)) = gq;
      matrix_(at(n + q, q + 1)) = -gr;
      matrix_(at(q, n + q)) = -gq;
      matrix_(at(q + 1, n + q)) = gr;
      rhs_(n + q) = level(q + 1) - level(q);
    }
    if (!solve_in_place(matrix_, rhs_, m)) {
      // The borders as this iteration found them.
      for (int32_t p = 1; p <= n; ++p) {
        BORDER_FV_1D& b = end(p);
        for (int32_t k = 1; k <= 3; ++k) b.section_states(k).value = saved_(5 * (p - 1) + k);
        b.top_width = saved_(5 * (p - 1) + 4);
        b.states(2).value = saved_(5 * (p - 1) + 5);
      }
      report_singular_system();
      return;
    }
    double change = 0.0;
    for (int32_t p = 1; p <= n; ++p) {
      BORDER_FV_1D& b = end(p);
      area_(p) += rhs_(p);
      change += std::fabs(rhs_(p));
      b.set_border_section_from_value_1d(area_(p));
      width_(p) = b.top_width;
      depth_(p) = b.section_states(2).value;
    }
    converged = change <= tolerance;
  }
  if (!converged && owner_model != nullptr)
    owner_model->log.write_warning_block("Max iteration in junction", owner_model->verbose);
  for (int32_t p = 1; p <= n; ++p) {
    BORDER_FV_1D& b = end(p);
    b.states(2).value = area_(p);
    b.set_border_section_from_value_1d(area_(p));
    b.momentum_area = area_(p);
  }
}

void MESH_1D_FV::compute_junctions_1d() {
  // Each junction writes only its own borders, and a border ends one junction at most.
  const int32_t n = std::min<int32_t>(nb_junctions, static_cast<int32_t>(junctions.size()));
  auto& list = junctions;
  const int32_t threads = step_thread_count_1d();
#pragma omp parallel for default(none) shared(list, n) schedule(static) num_threads(threads)
  for (int32_t j = 1; j <= n; ++j) {
    list(j)->solve_junction_linear_system();
    list(j)->iterate_junction();
  }
}

}  // namespace nolt
