#include "fv1d/records/network_records.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/console/stop.hpp"
#include "core/files/units.hpp"
#include "fv1d/network/mesh_1d_fv.hpp"
#include "fv2d/conditions/border_lookup.hpp"

namespace nolt {

std::FILE* state_record_file(int32_t unit) {
  std::FILE* file = unit_file(unit);
  if (file == nullptr)
    stop("Unit " + std::to_string(unit) + " has no file open for the network state records");
  return file;
}

// ---------------------------------------------------------------------------------------------
// Nodes

void NODE_1D_FV::compute_wave_celerity_1d() {}
void NODE_1D_FV::dispatch_friction_by_kind_1d(int8_t) {}
void NODE_1D_FV::compute_node_rates_by_kind_1d(int8_t) {}
void NODE_1D_FV::update_node_unknowns_by_kind_1d(int8_t) {}

double NODE_1D_FV::accumulate_stage_sum_1d() {
  const double w = owner->rk_coefficients(owner->rk_stage);
  for (int32_t k = 2; k <= std::min<int64_t>(3, unknowns.size()); ++k)
    unknowns(k).stage_sum += w * unknowns(k).current_value;
  return 0.0;
}

void NODE_1D_FV::limit_node_froude_1d(int8_t) {}

void NODE_1D_FV::allocate_node_section_storage(int8_t count, int8_t relation_flag,
                                               int8_t columns) {
  if (!relation && relation_flag > 0) {
    relation = std::make_unique<TABULAR_VALUES>();
    relation->column_count = columns;
  }
  if (section_values.is_allocated() || count < 1) return;
  section_values.allocate(count);
  for (double*& r : section_values) r = nullptr;
}

void NODE_1D_FV::link_node_derivative_storage_1d() { link_node_section_references_1d(); }

void NODE_1D_FV::allocate_node_unknowns_1d() {
  unknowns.allocate(std::max<int32_t>(owner->node_unknown_count, 0));
  for (UNKNOWN_1D& u : unknowns) u = UNKNOWN_1D{};
  data_values.allocate(std::max<int32_t>(owner->node_data_count, 0));
  for (double& c : data_values) c = 0.0;
}

void NODE_1D_FV::allocate_node_work_arrays_1d() {
  if (source_terms.is_allocated()) return;
  source_terms.allocate(std::max<int32_t>(owner->node_source_count, 0));
  for (double& s : source_terms) s = 0.0;
  rates.allocate(std::max<int32_t>(owner->node_rate_count, 0));
  for (double& r : rates) r = 0.0;
}

void NODE_1D_FV::reset_unknown_time_levels_1d() {
  for (int32_t k = 2; k <= unknowns.size(); ++k) {
    UNKNOWN_1D& u = unknowns(k);
    u.start_value = u.stage_sum;
    u.stage_sum = 0.0;
    u.current_value = u.start_value;
  }
}

void NODE_1D_FV::shift_unknown_time_levels_1d() { reset_unknown_time_levels_1d(); }

void NODE_1D_FV::skip_node_hook_1d() {}

double& NODE_1D_FV::unknown_level(int32_t k, int32_t level) {
  UNKNOWN_1D& u = unknowns(k);
  if (level == 1) return u.start_value;
  if (level == 2) return u.current_value;
  return u.stage_sum;
}

void NODE_1D_FV::write_node_state_binary_1d(int32_t unit) {
  std::FILE* file = state_record_file(unit);
  const auto logical = [](bool v) { return static_cast<int8_t>(v ? -1 : 0); };
  write_unformatted_record(file, UnformattedRecord().add(skeleton_zone).add(skeleton_vector));
  write_unformatted_record(
      file, UnformattedRecord().add(skeleton_index).add(list_position).add(logical(wet)));
  write_unformatted_record(file, UnformattedRecord().add(celerity).add(logical(wet_for_borders)));
  write_unformatted_record(file, UnformattedRecord().add(static_cast<int32_t>(unknowns.size())));
  for (const UNKNOWN_1D& u : unknowns)
    write_unformatted_record(
        file, UnformattedRecord().add(u.current_value).add(u.stage_sum).add(u.start_value));
  write_unformatted_record(file,
                           UnformattedRecord().add(static_cast<int32_t>(data_values.size())));
  for (double c : data_values) write_unformatted_record(file, UnformattedRecord().add(c));
  write_unformatted_record(file,
                           UnformattedRecord().add(static_cast<int32_t>(section_values.size())));
}

void NODE_1D_FV::apply_imposed_value_1d() {
  const bool depth = boundary_kind == 1 || boundary_kind == 11;
  if (!depth && boundary_kind != 2 && boundary_kind != 21) return;
  // The imposed depth or level reaches the wetted area only through the section relation.
  if (!relation)
    stop("Node " + std::to_string(index) + " imposes boundary kind " +
             std::to_string(boundary_kind) + " but has no section relation",
         owner != nullptr ? &owner->log : nullptr);
  // A value series is read at the step's start in the first stage and at its end later.
  if (imposed_series) {
    const double t = owner->rk_stage == 1
                         ? owner->current_time
                         : owner->current_time + owner->time_step;
    interpolate_series_at_time(*imposed_series, t);
    imposed_value = imposed_series->row(2);
  }
  // A series carried on past its last record, or a level below the bed, gives no water rather
  // than a depth below 0 (and a wetted area below 0).
  const double abscissa =
      std::max(depth ? imposed_value : imposed_value - unknowns(1).start_value, 0.0);
  if (relation->abscissa_column != 1) relation->select_tabular_abscissa_column(1);
  relation->interpolate_tabular_values(abscissa);
  unknowns(2).current_value = relation->row(2);
  unknowns(2).stage_sum = unknowns(2).current_value;
}

// ---------------------------------------------------------------------------------------------
// Borders

void BORDER_FV_1D::compute_border_flux_1d(int8_t, bool) {}

void BORDER_FV_1D::compute_border_flux_components_1d(int8_t) {}

void BORDER_FV_1D::scale_border_values(double w) {
  for (int64_t k = 1; k <= work_values.size() && k <= flux_accumulator.size(); ++k)
    flux_accumulator(k) += w * work_values(k);
}

void BORDER_FV_1D::add_scaled_border_values(double w) {
  for (int64_t k = 1; k <= states.size() && k <= value_accumulator.size(); ++k)
    value_accumulator(k) += w * states(k).value;
}

void BORDER_FV_1D::accumulate_border_flux_1d(double w) {
  const double amount = w * states(3).value * owner->time_step;
  first_scalar_accumulator = first_scalar_accumulator.value_or(0.0) + amount;
}

void BORDER_FV_1D::update_border_flux_integral_1d(double w) {
  const double amount = w * states(3).value * owner->time_step;
  first_scalar_accumulator = first_scalar_accumulator.value_or(0.0) + amount;
  second_scalar_accumulator = second_scalar_accumulator.value_or(0.0) + amount;
}

void BORDER_FV_1D::set_border_owner_1d(MESH_1D_FV& network, int32_t b, int32_t) {
  owner = &network;
  block = &network;
  index = b;
  tested = false;
  multiple = false;
  control_code = 0;
  average_position = 0;
  averaging_mode = 0;
  spacing = 0.0;
  top_width = 0.0;
}

void BORDER_FV_1D::initialise_border_1d(MESH_1D_FV& network, int32_t b) {
  set_border_owner_1d(network, b, 2);
  allocate_border_states_1d();
  if (border_type == 6) {
    allocate_border_extra_array_1d();
    control_code = 100;
  }
  finish_border_initialisation_1d();
}

void BORDER_FV_1D::finish_border_initialisation_1d() {}

void BORDER_FV_1D::link_border_to_node_unknowns_1d() {
  const int64_t n = states.size();
  if (owner->reconstruction == 2) {
    if (own_values.size() != 2 * n) {
      own_values.allocate(2 * n);
      for (double& v : own_values) v = 0.0;
    }
    for (int64_t k = 1; k <= n; ++k) {
      states(k).left = &own_values(2 * k - 1);
      states(k).right = &own_values(2 * k);
    }
    return;
  }
  // Any method but the linear one reads the nodes' values, as the constant one does: a border
  // left unlinked would read its states through empty references at its first flux.
  for (int64_t k = 1; k <= n; ++k) {
    states(k).left = &first_node->unknowns(k).current_value;
    states(k).right = &second_node->unknowns(k).current_value;
  }
}

void BORDER_FV_1D::link_left_only(NODE_1D_FV& a) {
  first_node = second_node = &a;
  a.second_border = this;
}

void BORDER_FV_1D::link_right_only(NODE_1D_FV& b) {
  first_node = second_node = &b;
  b.first_border = this;
}

void BORDER_FV_1D::link_both(NODE_1D_FV& a, NODE_1D_FV& b) {
  first_node = &a;
  second_node = &b;
  a.second_border = this;
  b.first_border = this;
}

void BORDER_FV_1D::set_border_condition_by_type_1d(NODE_1D_FV* a, NODE_1D_FV* b) {
  switch (border_type) {
    case 1:
    case 6:
      if (a == nullptr && b == nullptr) return;
      if (a == nullptr) {
        link_right_only(*b);
      } else if (b == nullptr) {
        link_left_only(*a);
      } else {
        link_both(*a, *b);
      }
      link_border_to_node_unknowns_1d();
      return;
    case 3:
      if (a != nullptr) a->second_border = this;
      if (b != nullptr) b->first_border = this;
      if (a != nullptr && b != nullptr) {
        if (a->wet && !b->wet) wet_side = 1;
        if (!a->wet && b->wet) wet_side = 2;
        if (a->wet && b->wet) wet_side = 0;
      }
      return;
    case 4:
      if (a != nullptr && a->wet_for_borders) {
        link_left_only(*a);
      } else if (b != nullptr && b->wet_for_borders) {
        link_right_only(*b);
      } else {
        return;
      }
      link_border_to_node_unknowns_1d();
      return;
    case 5:
      second_sub_border->set_border_condition_by_type_1d(a, b);
      first_sub_border->set_border_condition_by_type_1d(a, b);
      return;
    case 7:
    case 71:
      first_sub_border->set_border_condition_by_type_1d(a, nullptr);
      second_sub_border->set_border_condition_by_type_1d(nullptr, b);
      return;
    case 20:
      first_node = second_node = (a == nullptr || !a->wet) ? b : a;
      if (a != nullptr) a->second_border = this;
      if (b != nullptr) b->first_border = this;
      if (first_node != nullptr) link_border_to_node_unknowns_1d();
      return;
    default:
      return;
  }
}

void BORDER_FV_1D::allocate_border_states_1d() {
  states.allocate(std::max<int32_t>(owner->node_unknown_count, 0));
  for (STATE_1D& s : states) s = STATE_1D{};
  single_values.allocate(std::max<int32_t>(owner->border_value_count, 0));
  for (double& v : single_values) v = 0.0;
  allocate_border_arrays(owner->border_base_value_count, owner->border_table_count);
}

void BORDER_FV_1D::allocate_border_work_array_1d() {
  if (work_values.is_allocated()) return;
  work_values.allocate(std::max<int32_t>(owner->border_work_count, 0));
  for (int64_t k = 1; k <= work_values.size(); ++k) work_values(k) = 0.0;
}

void BORDER_FV_1D::zero_border_fluxes() {
  if (!work_values.is_allocated()) work_values.allocate(std::max<int32_t>(block_counts_of(block).flux_count, 0));
  work_values.fill(0.0);
}

void BORDER_FV_1D::allocate_border_extra_array_1d() {
  extra_values.allocate(std::max<int32_t>(owner->border_extra_count, 0));
  for (double& v : extra_values) v = 0.0;
}

void BORDER_FV_1D::skip_border_hook_1d() {}

void BORDER_FV_1D::write_border_state_binary_1d(int32_t unit) {
  std::FILE* file = state_record_file(unit);
  const auto states_of = [file](const auto& records) {
    for (const STATE_1D& s : records)
      write_unformatted_record(file, UnformattedRecord().add(s.value).add(*s.left).add(*s.right));
  };
  write_unformatted_record(file, UnformattedRecord().add(list_position));
  write_unformatted_record(file, UnformattedRecord()
                                     .add(first_node->skeleton_zone)
                                     .add(first_node->skeleton_vector)
                                     .add(second_node->skeleton_zone)
                                     .add(second_node->skeleton_vector));
  write_unformatted_record(file, UnformattedRecord().add(static_cast<int32_t>(states.size())));
  states_of(states);
  write_unformatted_record(file,
                           UnformattedRecord().add(static_cast<int32_t>(single_values.size())));
  for (double v : single_values) write_unformatted_record(file, UnformattedRecord().add(v));
  write_unformatted_record(file, UnformattedRecord().add(static_cast<int32_t>(work_values.size())));
  for (int64_t k = 1; k <= work_values.size(); ++k)
    write_unformatted_record(file, UnformattedRecord().add(static_cast<double>(work_values(k))));
  write_unformatted_record(
      file, UnformattedRecord().add(static_cast<int32_t>(derivative_states.size())));
  states_of(derivative_states);
}

}  // namespace nolt
