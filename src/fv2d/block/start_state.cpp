// The start of a block's simulation, kept at its first preparation and given back before each
// later simulation on the same block: the values of the block storage (levels, sources,
// coefficients, border values), the marks of the cells and borders, the lists and their
// storage, the time and counters, the series' positions, the watched histories, the
// variable infiltration zones' records and the mobile dams' and tunnels' moves and section
// histories. The computed domain is then built again from scratch, as the initialisation built
// it, so that the inner-boundary borders the last run made are given back first; the borders of
// the mobile dams and tunnels, made once by the set-up, stay and take their places in the lists
// again.

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "fv2d/block/mesh_2d_fv.hpp"
#include "fv2d/block/start_state.hpp"
#include "core/text/text.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/domain/inner_boundaries.hpp"
#include "fv2d/structures/block_structures.hpp"
#include "fv2d/structures/variable_infiltration.hpp"

namespace nolt {

namespace {

// What a run changes of a cell beyond its values in the block storage.
struct CELL_MARKS {
  double area = 0.0;
  int32_t list_position = 0;
  int32_t region = 0;
  uint8_t status = 0;
  uint8_t which_update_prop = 0;
  bool active = false;
  bool to_compute = false;
  bool wet = false;
  bool in_strip = false;
};

// What a run changes of a border of the mesher (or a multiple border, or one it joins).
struct BORDER_MARKS {
  BORDER_FV_2D* border = nullptr;
  int32_t list_position = 0;
  int32_t average_position = 0;
  int8_t averaging_mode = 0;
  bool tested = false;
  uint8_t status = 0;
  uint8_t type_of_bc = 0;
  int8_t inner_node = 0;
};

// The lookup position of a series: where its next interpolation starts looking.
struct SERIES_POSITION {
  int32_t current_row = 1;
  double last_abscissa = 1.0;
  int32_t range_status = 0;
};

SERIES_POSITION position_of(const TABULAR_VALUES& t) {
  return {t.current_row, t.last_abscissa, t.range_status};
}

void set_position(TABULAR_VALUES& t, const SERIES_POSITION& p) {
  t.current_row = p.current_row;
  t.last_abscissa = p.last_abscissa;
  t.range_status = p.range_status;
}

// The discharges an infiltration zone hands to its cells (start, end and current of a step).
struct ZONE_DISCHARGES {
  SERIES_POSITION position;
  std::array<double, 3> values{};
};

std::array<double*, 3> discharges_of(INFILTRATION_ZONE& zone) {
  return {zone.discharge_start, zone.discharge_end, zone.discharge_current};
}

// What a run changes of a mobile dam or a tunnel: its move, its targets, its last regulation
// instant and the history of its discharge section.
struct STRUCTURE_RUN_STATE {
  int32_t ramp_state = 0;
  double ramp_start_value = 0.0;
  double last_ramp_value = 0.0;
  double target_value = 0.0;
  double imposed_value = 0.0;
  int32_t last_interval = 0;
  bool instant_taken = false;
  STACK section_history;
};

std::vector<STRUCTURE_RUN_STATE> run_states_of(const MOBILE_DAMS* set) {
  std::vector<STRUCTURE_RUN_STATE> states;
  if (set == nullptr) return states;
  for (const MOBILE_DAM& d : set->dams)
    states.push_back({d.ramp_state, d.ramp_start_value, d.last_ramp_value, d.target_value,
                      d.imposed_value, d.last_interval, d.instant_taken, d.section.history});
  return states;
}

void set_run_states(MOBILE_DAMS* set, const std::vector<STRUCTURE_RUN_STATE>& states) {
  if (set == nullptr) return;
  size_t k = 0;
  for (MOBILE_DAM& d : set->dams) {
    if (k >= states.size()) break;
    const STRUCTURE_RUN_STATE& r = states[k++];
    d.ramp_state = r.ramp_state;
    d.ramp_start_value = r.ramp_start_value;
    d.last_ramp_value = r.last_ramp_value;
    d.target_value = r.target_value;
    d.imposed_value = r.imposed_value;
    d.last_interval = r.last_interval;
    d.instant_taken = r.instant_taken;
    d.section.history = r.section_history;
  }
}

// The borders the set-up made for the mobile dams and tunnels, with their two sides: they stand
// for the whole simulation, so a new start keeps them where the moving domain's go back.
std::unordered_set<const BORDER_FV_2D*> structure_borders_of(const MESH_2D_FV& block) {
  std::unordered_set<const BORDER_FV_2D*> kept;
  if (!block.structures) return kept;
  for (const MOBILE_DAMS* set :
       {block.structures->mobile_dams.get(), block.structures->tunnels.get()}) {
    if (set == nullptr) continue;
    for (const MOBILE_DAM& d : set->dams) {
      for (int32_t i = 1; i <= d.dam_borders.count; ++i) {
        const BORDER_FV_2D* b = d.dam_borders.items(i);
        if (b == nullptr) continue;
        kept.insert(b);
        for (const BORDER_PURE_WATER* side : border_values(*b).side_links().auxiliary_borders)
          if (side != nullptr) kept.insert(side);
      }
    }
  }
  return kept;
}

// Every border object of the mesher: the border table's, the multiple borders and the borders
// they join.
template <class F>
void for_each_mesher_border(MESH_2D_FV& block, F&& f) {
  for (int64_t k = 1; k <= block.block_borders.size(); ++k)
    if (block.block_borders(k) != nullptr) f(*block.block_borders(k));
  for (int32_t p = 1; p <= block.multiple_borders.count; ++p) {
    MULTIPLE_BORDER_2D_FV& m = *block.multiple_borders.items(p);
    f(m);
    for (int32_t c = 1; c <= m.component_count; ++c)
      if (m.components(c) != nullptr) f(*m.components(c));
  }
}

}  // namespace

struct BLOCK_START_STATE_2D {
  BLOCK_STORAGE_VALUES storage;
  std::vector<CELL_MARKS> cells;  // by cell number
  std::vector<BORDER_MARKS> borders;
  DYNAMIC_LIST_OF_NODES_2D_FV_WITH_COUNT computed_nodes;
  DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT cutcell_nodes, strong_bc_nodes, source_nodes;
  DYNAMIC_LIST_OF_BORDERS_2D_FV_WITH_COUNT computed_borders;
  DYNAMIC_LIST_OF_BORDERS_2D_FV_WITHOUT_COUNT flux_borders, released_borders, borders_to_update;
  DYNAMIC_LIST_OF_AVERAGE_BORDERS_2D_FV averaged_borders;
  DYNAMIC_LIST_OF_BORDERS_2D_FV_TEST borders_to_test, strip_border_candidates;
  // Time and counters.
  double current_time = 0.0;
  double time_step = 0.0;
  double previous_time_step = 0.0;
  double next_write_time = 0.0;
  double measured_change = 0.0;
  double max_speed = 0.0;
  int32_t iteration = 0;
  int32_t nb_flux_borders = 0;
  int32_t nb_first_flux_borders = 0;
  int64_t node_evaluations = 0;
  bool first_step_ready = false;
  bool steady_state_warned = false;
  // Series and histories.
  std::vector<ZONE_DISCHARGES> zones;
  std::vector<SERIES_POSITION> strong_conditions;  // by cell number; unused without a series
  std::vector<STACK> section_histories;
  std::vector<STACK> variable_zone_records;  // the variable infiltration zones' volumes
  std::vector<Array1<double>> variable_zone_parameters;
  std::vector<STRUCTURE_RUN_STATE> mobile_dams, tunnels;
  Array1<STACK> watched_histories;
  double watched_next_record_time = 0.0;
  bool watched_converged = false;
  Array1<STACK> local_histories, local_mean_histories;
  Array1<bool> local_node_converged;
  int32_t local_records_since_test = 0;
  double local_next_record_time = 0.0;
  bool local_converged = false;
  Array1<STACK> global_histories;
  STACK global_mean_change_history;
  double global_next_record_time = 0.0;
  bool global_converged = false;
};

BLOCK_START_STATE_2D_HOLDER::BLOCK_START_STATE_2D_HOLDER() = default;
BLOCK_START_STATE_2D_HOLDER::~BLOCK_START_STATE_2D_HOLDER() = default;

void MESH_2D_FV::keep_start_state_2d_fv() {
  auto s = std::make_unique<BLOCK_START_STATE_2D>();
  s->storage = storage.keep_values();
  const int64_t n = block_nodes.size();
  s->cells.resize(static_cast<size_t>(n));
  s->strong_conditions.resize(static_cast<size_t>(n));
  for (int64_t k = 1; k <= n; ++k) {
    const NODE_2D_PURE_WATER* c = block_nodes(k);
    if (c == nullptr) continue;
    s->cells[k - 1] = {c->area(),   c->list_position, c->region, c->status,  c->which_update_prop,
                       c->active, c->to_compute,    c->wet,    c->in_strip};
    if (c->has_arrays() && c->side_values().strong_bc_series)
      s->strong_conditions[k - 1] = position_of(*c->side_values().strong_bc_series);
  }
  const std::unordered_set<const BORDER_FV_2D*> structure_borders = structure_borders_of(*this);
  const auto keep_marks = [&](BORDER_FV_2D& b) {
    const BORDER_VALUES_2D& v = border_values(b);
    s->borders.push_back({&b, b.list_position, b.average_position, b.averaging_mode, b.tested,
                          v.status, v.type_of_bc, v.inner_node});
  };
  for_each_mesher_border(*this, [&](BORDER_FV_2D& b) {
    // A border made for the moving domain is freed before the start comes back.
    if (replacement_borders && replacement_borders->owns(&b) && structure_borders.count(&b) == 0)
      return;
    keep_marks(b);
  });
  for (const BORDER_FV_2D* b : structure_borders) keep_marks(const_cast<BORDER_FV_2D&>(*b));
  s->computed_nodes = computed_nodes;
  s->cutcell_nodes = cutcell_nodes;
  s->strong_bc_nodes = strong_bc_nodes;
  s->source_nodes = source_nodes;
  s->computed_borders = computed_borders;
  s->flux_borders = flux_borders;
  s->released_borders = released_borders;
  s->borders_to_update = borders_to_update;
  s->averaged_borders = averaged_borders;
  s->borders_to_test = borders_to_test;
  s->strip_border_candidates = strip_border_candidates;
  s->current_time = current_time;
  s->time_step = time_step;
  s->previous_time_step = previous_time_step;
  s->next_write_time = next_write_time;
  s->measured_change = measured_change;
  s->max_speed = max_speed;
  s->iteration = iteration;
  s->nb_flux_borders = nb_flux_borders;
  s->nb_first_flux_borders = nb_first_flux_borders;
  s->node_evaluations = node_evaluations;
  s->first_step_ready = first_step_ready;
  s->steady_state_warned = steady_state_warned;
  for (int32_t z = 1; z <= infiltration_zones.nb_zones; ++z) {
    INFILTRATION_ZONE& zone = infiltration_zones.zones(z);
    ZONE_DISCHARGES d{position_of(zone), {}};
    const std::array<double*, 3> q = discharges_of(zone);
    for (size_t i = 0; i < 3; ++i) d.values[i] = q[i] != nullptr ? *q[i] : 0.0;
    s->zones.push_back(d);
  }
  for (int64_t i = 1; i <= watched_borders.sections.size(); ++i)
    s->section_histories.push_back(watched_borders.sections(i).history);
  if (structures) {
    for (const VARIABLE_INFILTRATION_ZONE& z : structures->variable_zones) {
      s->variable_zone_records.push_back(z.record);
      s->variable_zone_parameters.push_back(z.parameters);
    }
    s->mobile_dams = run_states_of(structures->mobile_dams.get());
    s->tunnels = run_states_of(structures->tunnels.get());
  }
  s->watched_histories = watched_nodes.histories;
  s->watched_next_record_time = watched_nodes.next_record_time;
  s->watched_converged = watched_nodes.converged;
  if (local_convergence_nodes) {
    s->local_histories = local_convergence_nodes->histories;
    s->local_mean_histories = local_convergence_nodes->mean_histories;
    s->local_node_converged = local_convergence_nodes->node_converged;
    s->local_records_since_test = local_convergence_nodes->records_since_test;
    s->local_next_record_time = local_convergence_nodes->next_record_time;
    s->local_converged = local_convergence_nodes->converged;
  }
  if (global_convergence_nodes) {
    s->global_histories = global_convergence_nodes->histories;
    s->global_mean_change_history = global_convergence_nodes->mean_change_history;
    s->global_next_record_time = global_convergence_nodes->next_record_time;
    s->global_converged = global_convergence_nodes->converged;
  }
  start_state.state = std::move(s);
}

void MESH_2D_FV::give_back_inner_boundary_borders_2d_fv() {
  if (!replacement_borders) return;
  // A border made for the moving domain stands in the cells and the multiple borders for a
  // border of the mesher: each gives its place back, then all are freed. The mobile dams' and
  // tunnels' borders stay.
  const std::unordered_set<const BORDER_FV_2D*> kept = structure_borders_of(*this);
  const auto stand_in = [&](BORDER_FV_2D* b) {
    return b != nullptr && replacement_borders->owns(b) && kept.count(b) == 0
               ? static_cast<BORDER_PURE_WATER*>(b)
               : nullptr;
  };
  const int64_t staying = static_cast<int64_t>(kept.size());
  for (int32_t pass = 0; pass < 4 && replacement_borders->size() > staying; ++pass) {
    bool found = false;
    for (int64_t k = 1; k <= block_nodes.size(); ++k) {
      NODE_2D_PURE_WATER* c = block_nodes(k);
      if (c == nullptr) continue;
      for (BORDER_FV_2D* b : {c->left_border(), c->right_border(), c->up_border(), c->down_border()}) {
        if (BORDER_PURE_WATER* x = stand_in(b)) {
          restore_inner_border(*x);
          found = true;
        }
      }
    }
    for (int32_t p = 1; p <= multiple_borders.count; ++p) {
      MULTIPLE_BORDER_2D_FV& m = *multiple_borders.items(p);
      for (int32_t c = 1; c <= m.component_count; ++c) {
        if (BORDER_PURE_WATER* x = stand_in(m.components(c))) {
          restore_inner_border(*x);
          found = true;
        }
      }
    }
    if (!found) break;
  }
  if (kept.empty()) {
    replacement_borders.reset();
    return;
  }
  for (BORDER_FV_2D* b : replacement_borders->borders())
    if (kept.count(b) == 0 && replacement_borders->owns(b)) replacement_borders->release(b);
}

void MESH_2D_FV::forget_freed_borders_in_lists() {
  // The lists kept may name borders made for the moving domain, freed since: their places
  // become empty, as in lists never written there.
  std::unordered_set<const BORDER_FV_2D*> mesher;
  for_each_mesher_border(*this, [&](BORDER_FV_2D& b) { mesher.insert(&b); });
  for (const BORDER_FV_2D* b : structure_borders_of(*this)) mesher.insert(b);
  const auto forget = [&](auto& list) {
    for (int64_t k = 1; k <= list.item_storage_size(); ++k) {
      BORDER_FV_2D* const entry = list.items(static_cast<int32_t>(k));
      if (entry != nullptr && mesher.count(entry) == 0) list.set_item(static_cast<int32_t>(k), nullptr);
    }
  };
  forget(computed_borders);
  forget(flux_borders);
  forget(released_borders);
  forget(borders_to_update);
  forget(averaged_borders);
  forget(borders_to_test);
  forget(strip_border_candidates);
}

void MESH_2D_FV::restore_start_state_2d_fv() {
  if (!start_state.state) return;
  const BLOCK_START_STATE_2D& s = *start_state.state;
  give_back_inner_boundary_borders_2d_fv();
  storage.restore_values(s.storage);
  const int64_t n = std::min<int64_t>(block_nodes.size(), static_cast<int64_t>(s.cells.size()));
  for (int64_t k = 1; k <= n; ++k) {
    NODE_2D_PURE_WATER* c = block_nodes(k);
    if (c == nullptr) continue;
    const CELL_MARKS& m = s.cells[k - 1];
    c->set_area(m.area);
    c->list_position = m.list_position;
    c->region = m.region;
    c->status = m.status;
    c->which_update_prop = m.which_update_prop;
    c->active = m.active;
    c->to_compute = m.to_compute;
    c->wet = m.wet;
    c->in_strip = m.in_strip;
    if (c->has_arrays() && c->side_values().strong_bc_series)
      set_position(*c->own_side_values().strong_bc_series, s.strong_conditions[k - 1]);
  }
  for (const BORDER_MARKS& m : s.borders) {
    BORDER_FV_2D& b = *m.border;
    b.list_position = m.list_position;
    b.average_position = m.average_position;
    b.averaging_mode = m.averaging_mode;
    b.tested = m.tested;
    BORDER_VALUES_2D& v = border_values(b);
    v.status = m.status;
    v.type_of_bc = m.type_of_bc;
    v.inner_node = m.inner_node;
  }
  // The lists as they stood, storage and growth included; the step lists are then built anew.
  computed_nodes = s.computed_nodes;
  cutcell_nodes = s.cutcell_nodes;
  strong_bc_nodes = s.strong_bc_nodes;
  source_nodes = s.source_nodes;
  computed_borders = s.computed_borders;
  flux_borders = s.flux_borders;
  released_borders = s.released_borders;
  borders_to_update = s.borders_to_update;
  averaged_borders = s.averaged_borders;
  borders_to_test = s.borders_to_test;
  strip_border_candidates = s.strip_border_candidates;
  forget_freed_borders_in_lists();
  current_time = s.current_time;
  time_step = s.time_step;
  previous_time_step = s.previous_time_step;
  next_write_time = s.next_write_time;
  measured_change = s.measured_change;
  max_speed = s.max_speed;
  iteration = s.iteration;
  nb_flux_borders = s.nb_flux_borders;
  nb_first_flux_borders = s.nb_first_flux_borders;
  node_evaluations = s.node_evaluations;
  steady_state_warned = s.steady_state_warned;
  results_written = false;
  const int32_t zones = std::min(infiltration_zones.nb_zones, static_cast<int32_t>(s.zones.size()));
  for (int32_t z = 1; z <= zones; ++z) {
    INFILTRATION_ZONE& zone = infiltration_zones.zones(z);
    set_position(zone, s.zones[z - 1].position);
    const std::array<double*, 3> q = discharges_of(zone);
    for (size_t i = 0; i < 3; ++i)
      if (q[i] != nullptr) *q[i] = s.zones[z - 1].values[i];
  }
  const int64_t sections = std::min<int64_t>(watched_borders.sections.size(),
                                             static_cast<int64_t>(s.section_histories.size()));
  for (int64_t i = 1; i <= sections; ++i)
    watched_borders.sections(i).history = s.section_histories[i - 1];
  if (structures) {
    size_t z = 0;
    for (VARIABLE_INFILTRATION_ZONE& zone : structures->variable_zones) {
      if (z >= s.variable_zone_records.size()) break;
      zone.record = s.variable_zone_records[z];
      zone.parameters = s.variable_zone_parameters[z];
      ++z;
    }
    set_run_states(structures->mobile_dams.get(), s.mobile_dams);
    set_run_states(structures->tunnels.get(), s.tunnels);
    // The structures' history log starts again as the set-up opened it: the end of the last
    // run closed it into the sections' history.
    if (structures->mobile_dams || structures->tunnels) {
      second_log.close_log_file();
      second_log.open_log_file(trim_trailing_blanks(simulation_path), 0, ".hist");
    }
  }
  watched_nodes.histories = s.watched_histories;
  watched_nodes.next_record_time = s.watched_next_record_time;
  watched_nodes.converged = s.watched_converged;
  if (local_convergence_nodes) {
    local_convergence_nodes->histories = s.local_histories;
    local_convergence_nodes->mean_histories = s.local_mean_histories;
    local_convergence_nodes->node_converged = s.local_node_converged;
    local_convergence_nodes->records_since_test = s.local_records_since_test;
    local_convergence_nodes->next_record_time = s.local_next_record_time;
    local_convergence_nodes->converged = s.local_converged;
  }
  if (global_convergence_nodes) {
    global_convergence_nodes->histories = s.global_histories;
    global_convergence_nodes->mean_change_history = s.global_mean_change_history;
    global_convergence_nodes->next_record_time = s.global_next_record_time;
    global_convergence_nodes->converged = s.global_converged;
  }
  // Nothing of the last step stays: no plan of its lists, no drying marks.
  drying_marks.drop();
  step_plan.reset();
  relinked_cells.clear();
  relinked_borders.clear();
  relinked_many = false;
  find_computed_nodes_and_borders();
  // The computed domain lists the borders of the mesher: the set-up's mobile dams and tunnels
  // then stood in the places of those they replaced, and stand there again.
  if (structures) {
    for (const MOBILE_DAMS* set : {structures->mobile_dams.get(), structures->tunnels.get()}) {
      if (set == nullptr) continue;
      for (const MOBILE_DAM& d : set->dams) {
        for (int32_t i = 1; i <= d.dam_borders.count; ++i) {
          BORDER_FV_2D* x = d.dam_borders.items(i);
          if (x == nullptr) continue;
          BORDER_FV_2D* o = border_values(*x).side_links().replaced_border;
          if (o == nullptr) continue;
          const int32_t k = o->list_position;
          if (k >= 1 && k <= computed_borders.item_storage_size() && computed_borders.items(k) == o)
            computed_borders.set_border_at_position_2d_fv(*x, k);
        }
      }
    }
  }
  // The computed domain starts every averaged list empty: the set-up's structures then listed
  // their control borders and their sides, which they list again, in that order and mode.
  if (s.averaged_borders.count > 0) {
    std::unordered_map<const BORDER_FV_2D*, int8_t> modes;
    for (const BORDER_MARKS& m : s.borders) modes.emplace(m.border, m.averaging_mode);
    const std::unordered_set<const BORDER_FV_2D*> structure_borders = structure_borders_of(*this);
    for (int32_t p = 1; p <= s.averaged_borders.count; ++p) {
      BORDER_FV_2D* b = s.averaged_borders.items(p);
      const auto mode = modes.find(b);
      if (b == nullptr || mode == modes.end()) continue;
      if (replacement_borders && replacement_borders->owns(b) && structure_borders.count(b) == 0)
        continue;
      const int32_t at = b->average_position;
      if (at >= 1 && at <= averaged_borders.count && averaged_borders.items(at) == b) continue;
      b->average_position = 0;
      averaged_borders.add_border_to_average_list(*b, mode->second);
    }
  }
  first_step_ready = s.first_step_ready;
}

}  // namespace nolt
