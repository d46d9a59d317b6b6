// The explicit Runge-Kutta steps of the river network: the pure-water step, and the
// wet-and-dry step that splits each stage into a mass pass, with a limitation of the outflows
// of nodes that would empty below zero, and a momentum pass.
//
// Every loop of a parallel region writes only its own element (a border its states and
// fluxes, a junction the states of its borders, a node its unknowns and section values), and
// each loop reads only what the loop before it finished: the barrier at each loop's end orders
// border states, junction corrections, border fluxes and node balances.
#include <algorithm>
#include <typeinfo>

#include "fv1d/model/network_1d_fv_pw.hpp"
#include "fv1d/physics/border_1d_pure_water.hpp"
#include "fv1d/physics/node_1d_pure_water.hpp"

namespace nolt {

namespace {

// Inside a parallel region: every listed border's states by `prepare_code`, every junction's
// correction of the states of its borders, then the borders' flux components of `flux_code`;
// each loop ends at its barrier.
void borders_and_junctions(DYNAMIC_LIST_OF_BORDERS_1D_FV_WITH_COUNT& border_list,
                           Array1<std::unique_ptr<JUNCTION_1D_FV>>& junction_table, int32_t nb,
                           int32_t nj, int8_t prepare_code, int8_t flux_code, bool preparation) {
#pragma omp for schedule(static)
  for (int32_t b = 1; b <= nb; ++b) border_list.at(b).compute_border_flux_1d(prepare_code, preparation);
  // The junctions correct the border states before any flux is taken from them, so that the
  // nodes see the balanced confluence.
#pragma omp for schedule(static)
  for (int32_t j = 1; j <= nj; ++j) junction_table(j)->compute_junction();
#pragma omp for schedule(static)
  for (int32_t b = 1; b <= nb; ++b) border_list.at(b).compute_border_flux_components_1d(flux_code);
}

}  // namespace

void NETWORK_1D_FV_PW::finish_stage_1d() {
  // Boundary-value nodes take their imposed area after the balance, on the calling thread.
  for (int32_t k = 1; k <= boundary_value_nodes.count; ++k) boundary_value_nodes.at(k).apply_imposed_value_1d();
  averaged_borders.accumulate_border_averages_1d(rk_coefficients(rk_stage));
  rk_stage += 1;
  stage_serial += 1;
}

void NETWORK_1D_FV_PW::close_step_1d() {
  if (stop_test != 0) measured_change = compute_mean_change_rate_1d(tested_unknown);
  DYNAMIC_LIST_OF_NODES_1D_FV_WITH_COUNT& list = computed_nodes;
  const int32_t n = list.count;
  const int32_t threads = step_thread_count_1d();
#pragma omp parallel for default(none) shared(list, n) schedule(static) num_threads(threads)
  for (int32_t i = 1; i <= n; ++i) {
    NODE_1D_FV& node = list.at(i);
    node.update_section_geometry_1d(3);
    node.limit_node_froude_1d(3);
    node.shift_unknown_time_levels_1d();
  }
}

void NETWORK_1D_FV_PW::update_and_spread_infiltration_1d() {
  infiltration_zones.update_infiltration_discharges();
  infiltration_zones.distribute_infiltration_to_cells(1);
}

void NETWORK_1D_FV_PW::spread_end_of_step_infiltration_1d() {
  // Later stages see the inflow of the step's end.
  if (rk_stage == 1 && rk_stage_count > 1) infiltration_zones.distribute_infiltration_to_cells(2);
}

void NETWORK_1D_FV_PW::limit_node_outflows_1d(NODE_1D_FV& node, double area,
                                              DYNAMIC_LIST_OF_NODES_1D_FV_WITHOUT_COUNT& recheck) {
  double fraction = 0.0;
  if (!static_cast<NODE_1D_PURE_WATER&>(node).sum_node_outflows_1d(fraction, false, area)) return;
  const int8_t code = step_kinds[6];
  auto* left = static_cast<BORDER_1D_PURE_WATER*>(node.first_border);
  auto* right = static_cast<BORDER_1D_PURE_WATER*>(node.second_border);
  const double left_flux = left->work_values(1);
  const double right_flux = right->work_values(1);
  if (left->limit_border_outflow_by_code_1d(code, fraction, -1.0) && left->first_node != nullptr)
    recheck.append_node_1d_fv(left->first_node);
  if (right->limit_border_outflow_by_code_1d(code, fraction, 1.0) && right->second_node != nullptr)
    recheck.append_node_1d_fv(right->second_node);
  if (left->work_values(1) != left_flux) pass_cut_through_junction_1d(*left, recheck);
  if (right->work_values(1) != right_flux) pass_cut_through_junction_1d(*right, recheck);
}

void NETWORK_1D_FV_PW::pass_cut_through_junction_1d(const BORDER_FV_1D& border,
                                                    DYNAMIC_LIST_OF_NODES_1D_FV_WITHOUT_COUNT& recheck) {
  JUNCTION_1D_FV* junction = nullptr;
  for (int32_t j = 1; j <= nb_junctions && junction == nullptr; ++j)
    for (int32_t k = 1; k <= junctions(j)->nb_connected_borders; ++k)
      if (junctions(j)->connected_borders(k) == &border) junction = junctions(j).get();
  if (junction == nullptr) return;
  // A reach end that the step leaves out (its node not computed, or its border not listed, as
  // the junction itself tells them) passes nothing: its flux is the one the last stage that
  // computed it left, which no node takes. Counted, its stale inflow let the ends that are
  // computed out with water of no reach.
  const DYNAMIC_LIST_OF_BORDERS_1D_FV_WITH_COUNT& listed = computed_borders;
  const auto takes_part = [this, &listed](const BORDER_FV_1D& b) {
    if (b.first_node == nullptr) return true;
    if (!computes_node_1d(*b.first_node)) return false;
    if (listed.count == 0) return true;
    const int32_t p = b.list_position;
    return p >= 1 && p <= listed.count && &listed.at(p) == &b;
  };
  // Signed by the junction's orientation, a discharge above 0 enters the junction.
  double in = 0.0, out = 0.0;
  for (int32_t k = 1; k <= junction->nb_connected_borders; ++k) {
    if (!takes_part(*junction->connected_borders(k))) continue;
    const double f = junction->border_signs(k) * junction->connected_borders(k)->work_values(1);
    (f > 0.0 ? in : out) += std::abs(f);
  }
  if (!(out > in)) return;
  // What leaves the junction is cut to what still comes into it, in the same share for every
  // reach it feeds; their nodes take less and are checked again.
  const double factor = in / out;
  const int8_t code = step_kinds[6];
  for (int32_t k = 1; k <= junction->nb_connected_borders; ++k) {
    auto* b = static_cast<BORDER_1D_PURE_WATER*>(junction->connected_borders(k));
    const double sign = junction->border_signs(k);
    if (!takes_part(*b) || !(sign * b->work_values(1) < 0.0)) continue;
    b->limit_border_outflow_by_code_1d(code, factor, -sign);
    if (b->first_node != nullptr) recheck.append_node_1d_fv(b->first_node);
  }
}

bool NETWORK_1D_FV_PW::border_may_drain_node_1d(const BORDER_FV_1D& border) const {
  const double f = border.work_values(1);
  for (const NODE_1D_FV* node : {border.first_node, border.second_node}) {
    if (node == nullptr) continue;
    const double out = node->second_border == &border ? f : node->first_border == &border ? -f : 0.0;
    if (4.0 * time_step * out > node->length * node->unknowns(2).start_value) return true;
  }
  return false;
}

void NETWORK_1D_FV_PW::limit_drained_nodes_1d(int8_t node_code) {
  // Only an explicit mass update turns the border fluxes into the node's area.
  if (node_code != 1 && node_code != 2) return;
  DYNAMIC_LIST_OF_BORDERS_1D_FV_WITH_COUNT& list = computed_borders;
  const int32_t n = list.count;
#pragma omp for schedule(static)
  for (int32_t k = 1; k <= n; ++k)
    if (border_may_drain_node_1d(list.at(k))) note_draining_border_1d();
#pragma omp single
  cut_drained_outflows_1d();
}

void NETWORK_1D_FV_PW::cut_drained_outflows_1d() {
  if (draining_border_found_ == 0) return;
  draining_border_found_ = 0;
  DYNAMIC_LIST_OF_NODES_1D_FV_WITH_COUNT& list = computed_nodes;
  drained_nodes.init_list_of_nodes_1d_fv_with_step(64);
  // The side nodes have no border fluxes to cut (their borders' were never made).
  const int32_t main_nodes = list.count - plain_step_side_nodes_1d();
  for (int32_t i = 1; i <= main_nodes; ++i) {
    auto& node = static_cast<NODE_1D_PURE_WATER&>(list.at(i));
    const double area = node.area_left_by_borders_1d();
    if (area < 0.0) limit_node_outflows_1d(node, area, drained_nodes);
  }
  // The neighbours whose inflow a cut reduced, until a pass cuts no further border.
  for (int32_t k = 1; k <= drained_nodes.count; ++k) {
    auto& node = static_cast<NODE_1D_PURE_WATER&>(*drained_nodes.items(k));
    // A neighbour outside the computation takes no stage update.
    if (!node.computed || node.source_terms.size() < 3) continue;
    const double area = node.area_left_by_borders_1d();
    if (area < 0.0) limit_node_outflows_1d(node, area, drained_nodes);
  }
}

bool NETWORK_1D_FV_PW::prepare_flat_step_1d(int8_t node_code, int8_t friction_code) {
  FLAT_NETWORK_1D& f = flat_arrays;
  if (!FLAT_NETWORK_1D::node_codes_supported_1d(node_code, friction_code) || reconstruction == 2) return false;
  // Nodes taken in dry by the zones step on the node objects.
  if (window_last_node == -1 && nb_infiltration_computed_nodes > 0) return false;
  if (!f.usable || !f.lists_unchanged_1d(*this)) f.build_flat_arrays_1d(*this);
  return f.usable;
}

void NETWORK_1D_FV_PW::iterate_onlyone_step_1d_pw() {
  if (prepare_flat_step_1d(step_kinds[0], friction_kind)) {
    FLAT_NETWORK_1D& f = flat_arrays;
    // Under the steady-state window the zones' inflows stay as the driver spread them.
    const bool zones = window_last_node == -1;
    if (zones) update_and_spread_infiltration_1d();
    averaged_borders.reset_border_averages_1d();
    rk_stage = 1;
    compute_variable_zones_1d();
    // The nodes close the step in the last stage's loop when nothing reads their stage state
    // after it: no variable zone, boundary-value node or criterion, and no derived network,
    // whose stage hooks may watch the nodes.
    const bool close_in_stage = nb_variable_infiltration_zones == 0 && boundary_value_nodes.count == 0 &&
                                stop_test == 0 && typeid(*this) == typeid(NETWORK_1D_FV_PW);
    while (rk_stage <= rk_stage_count) {
      const int8_t border_code = step_kinds[5];
      const int8_t node_code = step_kinds[0];
      const int8_t friction_code = friction_kind;
      const bool preparation = border_preparation != 0;
      const bool close_step = close_in_stage && rk_stage == rk_stage_count;
      const int32_t threads = step_thread_count_1d();
#pragma omp parallel default(none) shared(f, border_code, node_code, friction_code, preparation, close_step) \
    num_threads(threads)
      f.run_pure_water_stage_1d(*this, border_code, node_code, friction_code, preparation, close_step);
      if (zones) spread_end_of_step_infiltration_1d();
      record_and_compute_variable_zones_1d();
      finish_stage_1d();
    }
    if (close_in_stage) return;
    if (stop_test != 0) measured_change = compute_mean_change_rate_1d(tested_unknown);
    f.close_pure_water_step_1d(*this);
    return;
  }
  DYNAMIC_LIST_OF_NODES_1D_FV_WITH_COUNT& node_list = computed_nodes;
  DYNAMIC_LIST_OF_BORDERS_1D_FV_WITH_COUNT& border_list = computed_borders;
  Array1<std::unique_ptr<JUNCTION_1D_FV>>& junction_table = junctions;
  const int32_t nn = node_list.count;
  // The side nodes take their lateral water alone, as in the wet-and-dry step. Their borders'
  // fluxes were never made, and read they overran them.
  const int32_t main_nodes = nn - plain_step_side_nodes_1d();
  const int32_t nb = border_list.count;
  const int32_t nj = nb_junctions;
  const bool zones = window_last_node == -1;
  if (zones) update_and_spread_infiltration_1d();
  averaged_borders.reset_border_averages_1d();
  rk_stage = 1;
  compute_variable_zones_1d();
  while (rk_stage <= rk_stage_count) {
    if (reconstruction == 2)
      for (int32_t i = 1; i <= nn; ++i) node_list.at(i).skip_node_hook_1d();
    const int8_t border_code = step_kinds[5];
    const int8_t node_code = step_kinds[0];
    const int8_t friction_code = friction_kind;
    const bool preparation = border_preparation != 0;
    const int32_t threads = step_thread_count_1d();
    const int8_t side_code = step_kinds[4];
#pragma omp parallel default(none)                                                                 \
    shared(node_list, border_list, junction_table, nn, main_nodes, nb, nj, border_code, node_code, \
           side_code, friction_code, preparation) num_threads(threads)
    {
      borders_and_junctions(border_list, junction_table, nb, nj, border_code, border_code, preparation);
      // A node that its borders would draw below an area of 0 has that area cleared by the
      // Froude limit, which makes the water it lacked: its outflows are cut to what it holds.
      limit_drained_nodes_1d(node_code);
#pragma omp for schedule(static)
      for (int32_t i = 1; i <= main_nodes; ++i) {
        NODE_1D_FV& node = node_list.at(i);
        node.dispatch_friction_by_kind_1d(friction_code);
        node.compute_node_rates_by_kind_1d(node_code);
        node.update_node_unknowns_by_kind_1d(node_code);
        node.update_section_geometry_1d(2);
        node.limit_node_froude_1d(2);
        node.accumulate_stage_sum_1d();
      }
#pragma omp for schedule(static)
      for (int32_t i = main_nodes + 1; i <= nn; ++i) {
        NODE_1D_FV& node = node_list.at(i);
        node.compute_node_rates_by_kind_1d(side_code);
        node.update_node_unknowns_by_kind_1d(side_code);
        node.accumulate_stage_sum_1d();
      }
    }
    if (zones) spread_end_of_step_infiltration_1d();
    record_and_compute_variable_zones_1d();
    finish_stage_1d();
  }
  close_step_1d();
}

int32_t NETWORK_1D_FV_PW::plain_step_side_nodes_1d() const {
  return window_last_node != -1 ? 0 : std::clamp(nb_infiltration_computed_nodes, 0, computed_nodes.count);
}

void NETWORK_1D_FV_PW::compute_variable_zones_1d() {
  for (int32_t k = 1; k <= nb_variable_infiltration_zones; ++k)
    variable_infiltration_zones(k).compute_variable_infiltration_1d();
}

void NETWORK_1D_FV_PW::record_and_compute_variable_zones_1d() {
  // The volume of the stage just made is taken at the sources that made it, before they are
  // renewed from the stage's state.
  for (int32_t k = 1; k <= nb_variable_infiltration_zones; ++k) {
    VARIABLE_INFILTRATION_ZONE_1D& zone = variable_infiltration_zones(k);
    zone.record_zone_volume_1d();
    zone.compute_variable_infiltration_1d();
  }
}

// ---------------------------------------------------------------------------------------------
// Wetting and drying

void NETWORK_1D_FV_PW_WETANDDRY::init_node_and_border_lists_1d_wetanddry() {
  MESH_1D_FV::init_node_and_border_lists_1d_fv();
  recheck_nodes.init_list_of_nodes_1d_fv_with_step();
}

void NETWORK_1D_FV_PW_WETANDDRY::limit_negative_node_1d(NODE_1D_FV& node) {
  auto& p = static_cast<NODE_1D_PURE_WATER&>(node);
  limit_node_outflows_1d(p, p.unknowns(2).current_value, recheck_nodes);
  p.clear_node_current_area_1d();
}

void NETWORK_1D_FV_PW_WETANDDRY::iterate_onlyone_step_1d_pw_wetanddry() {
  DYNAMIC_LIST_OF_NODES_1D_FV_WITH_COUNT& node_list = computed_nodes;
  DYNAMIC_LIST_OF_BORDERS_1D_FV_WITH_COUNT& border_list = computed_borders;
  Array1<std::unique_ptr<JUNCTION_1D_FV>>& junction_table = junctions;
  const int32_t count = node_list.count;
  // Under a window the list holds the window only: every member is a main node.
  const int32_t nn = window_last_node != -1 ? count : std::min(nb_computed_nodes, count);
  const int32_t nb = border_list.count;
  const int32_t nj = nb_junctions;
  averaged_borders.reset_border_averages_1d();
  // Regulated borders: each controller moves its border's imposed value once per step, in
  // list order, before the first stage.
  if (pid_controllers.size() > 0 && nb > 0)
    for (int32_t k = 1; k <= nb; ++k) {
      BORDER_FV_1D& border = border_list.at(k);
      if (border.control_code != 8) continue;
      const double x = border.extra_values(1);
      const double r = border.controller.compute_pid_output(x, current_time);
      border.extra_values(1) = x + time_step * r;
    }
  // The inflows act under a window too.
  update_and_spread_infiltration_1d();
  rk_stage = 1;
  compute_variable_zones_1d();
  while (rk_stage <= rk_stage_count) {
    recheck_nodes.count = 0;
    if (reconstruction == 2)
      for (int32_t i = 1; i <= nn; ++i) node_list.at(i).skip_node_hook_1d();
    const int8_t prepare_code = step_kinds[5];
    const int8_t mass_flux_code = step_kinds[7];
    const int8_t momentum_flux_code = border_equation_code;
    const int8_t mass_code = step_kinds[2];
    const int8_t momentum_code = step_kinds[3];
    const int8_t side_code = step_kinds[4];
    const int8_t friction_code = friction_kind;
    const bool preparation = border_preparation != 0;
    const int32_t threads = step_thread_count_1d();
#pragma omp parallel default(none)                                                         \
    shared(node_list, border_list, junction_table, nn, count, nb, nj, prepare_code,        \
               mass_flux_code, momentum_flux_code, mass_code, momentum_code, side_code,    \
               friction_code, preparation) num_threads(threads)
    {
      borders_and_junctions(border_list, junction_table, nb, nj, prepare_code, mass_flux_code, preparation);
      // Every node's mass rate and stage area first, from fluxes no node has limited yet.
#pragma omp for schedule(static)
      for (int32_t i = 1; i <= nn; ++i) {
        NODE_1D_FV& node = node_list.at(i);
        node.dispatch_friction_by_kind_1d(friction_code);
        node.compute_node_rates_by_kind_1d(mass_code);
        node.update_node_unknowns_by_kind_1d(mass_code);
      }
      // The limitations change the fluxes of two nodes' common border: they run in list
      // order on one thread, so the states do not depend on the thread count.
#pragma omp single
      {
        for (int32_t i = 1; i <= nn; ++i) {
          auto& node = static_cast<NODE_1D_PURE_WATER&>(node_list.at(i));
          if (node.is_unknown_negative_1d(2)) limit_negative_node_1d(node);
        }
        recheck_negative_nodes_1d();
      }
      // The sections after the re-check passes, so that a node whose area a pass changed has
      // the section of that area in its momentum balance.
#pragma omp for schedule(static)
      for (int32_t i = 1; i <= nn; ++i) node_list.at(i).update_section_geometry_1d(2);
#pragma omp for schedule(static)
      for (int32_t b = 1; b <= nb; ++b)
        border_list.at(b).compute_border_flux_components_1d(momentum_flux_code);
#pragma omp for schedule(static)
      for (int32_t i = 1; i <= nn; ++i) {
        NODE_1D_FV& node = node_list.at(i);
        node.compute_node_rates_by_kind_1d(momentum_code);
        node.update_node_unknowns_by_kind_1d(momentum_code);
        node.update_section_geometry_1d(2);
        node.limit_node_froude_1d(2);
        node.accumulate_stage_sum_1d();
      }
      // Side nodes take only their summed mass contributions.
#pragma omp for schedule(guided, 100)
      for (int32_t i = nn + 1; i <= count; ++i) {
        NODE_1D_FV& node = node_list.at(i);
        node.compute_node_rates_by_kind_1d(side_code);
        node.update_node_unknowns_by_kind_1d(side_code);
        node.accumulate_stage_sum_1d();
      }
    }
    spread_end_of_step_infiltration_1d();
    record_and_compute_variable_zones_1d();
    finish_stage_1d();
  }
  close_step_1d();
}

void NETWORK_1D_FV_PW_WETANDDRY::recheck_negative_nodes_1d() {
  const int8_t code = step_kinds[1];
  int32_t first = 1;
  while (first <= recheck_nodes.count) {
    const int32_t last = recheck_nodes.count;
    for (int32_t k = first; k <= last; ++k) {
      auto& node = static_cast<NODE_1D_PURE_WATER&>(*recheck_nodes.items(k));
      // A neighbour outside the computation has no balance to redo.
      if (!node.computed || !node.rates.is_allocated()) continue;
      node.compute_node_rates_by_kind_1d(code);
      node.update_node_unknowns_by_kind_1d(code);
      if (node.is_unknown_negative_1d(2)) limit_negative_node_1d(node);
    }
    first = last + 1;
  }
}

}  // namespace nolt
