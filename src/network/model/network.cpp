#include "network/model/network.hpp"
#include "network/model/network_equations.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>

#include "core/console/stop.hpp"
#include "network/model/network_connectivity.hpp"
#include "network/model/network_equations.hpp"

namespace nolt {
namespace {

// A count given as an optional argument: 0 when absent, never negative.
int32_t count_of(std::optional<int32_t> n) { return std::max(n.value_or(0), 0); }

template <class T>
void release_links(Array1<T>& links) {
  for (T& link : links) link.free_pipe_components();
  links.deallocate();
}

template <class T>
void release_valves(Array1<T>& valves) {
  for (T& v : valves) v.free_valve_components();
  valves.deallocate();
}

template <class T>
void release_pumps(Array1<T>& pumps) {
  for (T& p : pumps) p.free_pump_components();
  pumps.deallocate();
}

template <class T>
void create_elements(Array1<T>& a, int32_t n) {
  a.deallocate();
  if (n > 0) a.allocate(n);
}

void release_chambers(Array1<std::unique_ptr<CHAMBER>>& slots) {
  for (auto& c : slots) {
    if (c) c->free_chamber_components();
    c.reset();
  }
  slots.deallocate();
}

}  // namespace

NETWORK_BERNOULLI::NETWORK_BERNOULLI() {
  time_step = 0.125;
  used_step_count = 1;
  step_count = 1;
  roughness_group_unknowns.init_list_of_integer(1);
  roughness_group_values.init_list_of_double(1);
  listed_steps.init_list_of_integer(1);
  demand_balance_chambers.init_list_of_integer(1);
}

NETWORK_BERNOULLI::~NETWORK_BERNOULLI() { free_network_components(); }

void NETWORK_BERNOULLI::reset_network_lists(std::optional<int32_t> unused) {
  (void)unused;
  release_chambers(chamber_slots);
  pipe_count = pump_count = chamber_count = plain_chamber_count = 0;
  pressurised_chamber_count = n_junctions = n_junctions_b = n_series = 0;
  valve_count = turbine_count = subnetwork_count = weir_count = river_link_count = 0;
  time_step = 0.125;
  end_time = 0.0;
  result_interval = 0.0;
  maximum_time_step = 0.0;
  iteration_limit = 200;
  step_iteration_cap = 500;
  fluid = network_water;
  air_properties = network_air;
  start_time = 0.0;
  computation_started = false;
  static_run = false;
  save_interval = 1.0;
  last_saved_configuration = 0;
  numbering_mode = 1;
  unknowns_numbered = false;
  evaluation_mode = 1;
  step_count = 1;
  used_step_count = 1;
  n_saved_steps = 1;
  // The histories are built again after the reset: none of their rows is stored yet.
  stored_step_count = 0;
  reverse_numbering = false;
  step_coupling_mode = 0;
  saved_time_steps = false;
  steps_per_block = 1;
  steps_per_period = 1;
  solved_by_optimisation = false;
  step_pattern_lists = false;
  run_whole_horizon = true;
  copy_simulation_to_point = false;
  refresh_junction_series = true;
  companion_unknowns_allowed = true;
  start_chamber = 1;
  measure_depths = false;
  bounds_option = 0;
  evaluation_setting_1 = evaluation_setting_2 = evaluation_setting_3 = 0;
  write_nlp_values = false;
  network_label = "X";
  network_label_b = "X";
  dump_structure_positions = false;
  dump_effective_connections = false;
  fix_flat_roughness = true;
  bounds_flag = false;
  roughness_group_unknowns.reset_list_of_integer();
  roughness_group_unknowns.init_list_of_integer(1);
  roughness_group_values.reset_list_of_double();
  roughness_group_values.init_list_of_double(1);
  roughness_in_centre = series_global_positions = series_controlled_unknowns = false;
  friction_discharge_derivative = true;
  river_implicit_weight = 1.0;
  river_reference_factor = 0.0;
  river_reference_discharge = 0.0;
  river_reference_area = 1.0;
  refresh_inputs_before_nlp = false;
  max_entry_span = 0;
  accumulated_count = 0;
  valve_roughness_law = 2;
  roughness_law = 2;
  leakage_presence = 0;
  inertia_effect = 1;
  nlp_evaluation_count = 0;
  value_dump_limit = 0;
  initial_time_step = 0.0;
  print_convergence = false;
  assume_links_active = true;
  periodic_tolerance = 0.0;
  period_length = 0.0;
  periodic_state_step = 0;
  export_loss_coefficients = 0;
  listed_steps.reset_list_of_integer();
  listed_steps.init_list_of_integer(1);
  clamp_rows_reserved = true;
  time_dependent_inputs = false;
  add_dry_chamber_rows = true;
  pardiso_matrix_type = 11;
}

void NETWORK_BERNOULLI::release_element_arrays() {
  release_chambers(chamber_slots);
  series_tables.deallocate();
  exchange_tables.deallocate();
  boundary_series_tables.deallocate();
  release_links(pipes);
  release_pumps(pumps);
  release_pumps(regulated_pumps);
  release_valves(valves);
  release_valves(regulated_valves);
  turbine_slots.deallocate();
  series_unknown.deallocate();
  series_bounds.deallocate();
  release_links(weirs);
  release_links(river_links);
  step_objective_terms.deallocate();
}

void NETWORK_BERNOULLI::allocate_network_elements(
    int32_t chambers, int32_t pressurised_chambers, int32_t pipes_in, int32_t pumps_in,
    int32_t series, int32_t valves_in, int32_t junctions, std::optional<int32_t> complex_count,
    const Array1<int32_t>* extra_junctions, const Array1<int32_t>* complex_kinds,
    std::optional<int32_t> exchange_tables_in, std::optional<int32_t> regulated_valves_in,
    std::optional<int32_t> regulated_pumps_in, std::optional<int32_t> weirs_in,
    std::optional<int32_t> river_links_in) {
  chambers = std::max(chambers, 0);
  pressurised_chambers = std::max(pressurised_chambers, 0);
  pipes_in = std::max(pipes_in, 0);
  pumps_in = std::max(pumps_in, 0);
  series = std::max(series, 0);
  valves_in = std::max(valves_in, 0);
  junctions = std::max(junctions, 0);
  const int32_t n_complex = count_of(complex_count);

  // What the turbines with internal bypass bring.
  int32_t t_junctions = 0, t_pipes = 0, t_regulated_valves = 0, t_regulated_pumps = 0;
  int32_t bypass_turbines = 0;
  for (int32_t i = 1; i <= n_complex; ++i) {
    if (!complex_kinds || i > complex_kinds->size() || (*complex_kinds)(i) != 1) continue;
    const int32_t extra =
        extra_junctions && i <= extra_junctions->size() ? std::max((*extra_junctions)(i), 0) : 0;
    t_junctions += 5 + extra;
    t_pipes += 4;
    t_regulated_valves += 2;
    t_regulated_pumps += 1;
    bypass_turbines += 1;
  }

  release_element_arrays();

  const int32_t slots = chambers + pressurised_chambers + junctions + t_junctions;
  chamber_slots.allocate(Range{1, slots});
  for (int32_t k = 1; k <= slots; ++k) {
    std::unique_ptr<CHAMBER> c;
    if (k <= chambers) {
      c = std::make_unique<CHAMBER>();
    } else if (k <= chambers + pressurised_chambers) {
      c = std::make_unique<CHAMBER_UNDER_PRESSURE>();
    } else {
      c = std::make_unique<INCOMPRESSIBLE_JUNCTION>();
    }
    c->network = this;
    c->subnetwork_number = 1;
    c->chamber_number = k;
    chamber_slots(k) = std::move(c);
  }

  if (series > 0) {
    series_tables.allocate(series);
    series_tables.fill(nullptr);
    boundary_series_tables.allocate(series);
    boundary_series_tables.fill(nullptr);
    series_unknown.allocate(series);
    series_bounds.allocate(series, 2, std::max(used_step_count, 0));
  }
  const int32_t n_exchange_tables = count_of(exchange_tables_in);
  if (n_exchange_tables > 0) {
    exchange_tables.allocate(n_exchange_tables);
    exchange_tables.fill(nullptr);
  }

  create_elements(pipes, pipes_in + t_pipes);
  create_elements(pumps, pumps_in);
  create_elements(regulated_pumps, t_regulated_pumps + count_of(regulated_pumps_in));
  create_elements(valves, valves_in);
  create_elements(regulated_valves, t_regulated_valves + count_of(regulated_valves_in));
  create_elements(weirs, count_of(weirs_in));
  create_elements(river_links, count_of(river_links_in));

  turbine_slots.allocate(Range{1, n_complex});
  for (int32_t t = 1; t <= bypass_turbines; ++t) {
    turbine_slots(t) = std::make_unique<TURBINE_BYPASS_INTERN>();
    turbine_slots(t)->network = this;
  }

  pipe_count = static_cast<int32_t>(pipes.size());
  regulated_pump_count = static_cast<int32_t>(regulated_pumps.size());
  pump_count = pumps_in;
  plain_chamber_count = chambers;
  pressurised_chamber_count = pressurised_chambers;
  n_junctions = junctions + t_junctions;
  chamber_count = slots;
  n_series = series;
  exchange_table_count = n_exchange_tables;
  river_link_count = static_cast<int32_t>(river_links.size());
  valve_count = valves_in;
  regulated_valve_count = static_cast<int32_t>(regulated_valves.size());
  turbine_count = n_complex;
  weir_count = static_cast<int32_t>(weirs.size());
  n_elements = pipe_count + pump_count + chamber_count;

  // One member list per series, each started empty.
  const int32_t old_members = static_cast<int32_t>(series_members.size());
  Array1<DYNAMIC_LIST_OF_INTEGER> members(old_members + series);
  for (int32_t s = 1; s <= old_members; ++s) members(s) = series_members(s);
  series_members = std::move(members);
  for (int32_t s = 1; s <= series; ++s) series_members(s).init_list_of_integer(1);

  for (int32_t k = 1; k <= pipe_count; ++k) {
    PIPE& p = pipes(k);
    p.network = this;
    p.subnetwork_number = 1;
    p.element_number = k;
    // The link numbering of the graph operations starts from the pipe's position.
    p.link_number = p.link_number_b = k;
  }
  for (int32_t k = 1; k <= pump_count; ++k) {
    PUMP_LINEAR& p = pumps(k);
    p.network = this;
    p.subnetwork_number = 1;
    p.pump_number = p.pump_number_b = p.pump_number_c = k;
  }
  for (PUMP_REGULATED& p : regulated_pumps) p.network = this;
  for (int32_t k = 1; k <= valve_count; ++k) {
    valves(k).network = this;
    valves(k).element_number = k;
  }
  for (VALVE_REGULATED& v : regulated_valves) v.network = this;
  for (int32_t k = 1; k <= weir_count; ++k) {
    weirs(k).network = this;
    weirs(k).element_number = k;
  }
  for (int32_t k = 1; k <= river_link_count; ++k) {
    river_links(k).network = this;
    river_links(k).element_number = k;
  }

  if (series > 0) {
    series_unknown.fill(-1);
    for (int32_t s = 1; s <= series; ++s) {
      for (int32_t t = 1; t <= series_bounds.size(3); ++t) {
        series_bounds(s, 1, t) = -1e40;
        series_bounds(s, 2, t) = 1e40;
      }
    }
  }
  n_junctions_b = chamber_count - plain_chamber_count - pressurised_chamber_count;

  // The used steps count hours: one day index per whole day, and one more.
  const int32_t days = static_cast<int32_t>(std::floor(static_cast<double>(used_step_count) / 24.0));
  series_day_index.deallocate();
  series_day_index.allocate(Range{1, std::max(days + 1, 0)}, Range{1, series});
  for (int32_t d = 1; d <= days + 1; ++d) {
    for (int32_t s = 1; s <= series; ++s) series_day_index(d, s) = d;
  }
  step_leakage_volumes.deallocate();
  step_leakage_volumes.allocate(Range{1, std::max(used_step_count, 0)});
  step_exchange_volumes.deallocate();
  step_exchange_volumes.allocate(Range{1, std::max(used_step_count, 0)});
}

void NETWORK_BERNOULLI::free_network_components() {
  exchange_series.fill(nullptr);
  exchange_series.deallocate();
  for (TABULAR_VALUES& t : exchange_series_copies) free_tabular_values_storage(t);
  exchange_series_copies.deallocate();
  release_element_arrays();
  for (auto& s : subnetworks) {
    if (s) s->free_network_components();
    s.reset();
  }
  subnetworks.deallocate();
  step_leakage_volumes.deallocate();
  step_exchange_volumes.deallocate();
  outflow_limiting_steps.deallocate();
  step_counts.deallocate();
  series_day_index.deallocate();
  exchange_unknowns.deallocate();
  group_index.deallocate();
  exchange_groups.deallocate();
  exchange_group_coefficients.deallocate();
  series_groups.deallocate();
  series_group_unknowns.deallocate();
  group_start_values.deallocate();
  group_roughness.deallocate();
  exchange_step_values.deallocate();
  unknown_owner_kind.deallocate();
  unknown_owner.deallocate();
  series_work_a.deallocate();
  series_work_b.deallocate();
  for (auto& l : structure_lists) l.reset_list_of_integer();
  structure_lists.deallocate();
  for (auto& l : long_structure_lists) l.reset_list_of_integer_8();
  long_structure_lists.deallocate();
  tabular_lists.deallocate();
  for (auto& l : exchange_chambers) l.reset_list_of_integer();
  exchange_chambers.deallocate();
  series_members.deallocate();
  exchange_chamber_count = 0;
  exchange_chamber_entry_count = 0;
}

// ---- Model-root operations whose network bodies come with the time loop ----

namespace {

// A program that created a network without installing the time loop (a library entry does it
// when it loads) would otherwise run nothing and report success.
[[noreturn]] void stop_without_time_loop(std::string_view operation) {
  stop("Network: " + std::string(operation) +
       " needs the network time loop, which this program did not install "
       "(install_network_run_operations)");
}

}  // namespace

void NETWORK_BERNOULLI::compute_model() {
  if (const auto& op = network_run_operations().compute) {
    op(*this);
  } else {
    stop_without_time_loop("run_network_simulation");
  }
}
void NETWORK_BERNOULLI::prepare_simulation_start() {
  if (const auto& op = network_run_operations().prepare_start) {
    op(*this);
  } else {
    stop_without_time_loop("read_network_start_time");
  }
}
void NETWORK_BERNOULLI::start_computation() {
  if (const auto& op = network_run_operations().start) {
    op(*this);
  } else {
    stop_without_time_loop("start_network_computation");
  }
}
void NETWORK_BERNOULLI::close_results() {
  if (const auto& op = network_run_operations().close_results) op(*this);
}
// A network exchanges through no points: an empty list.
std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> NETWORK_BERNOULLI::get_network_default_record(
    int32_t, EXCHANGE_FILTER_COORDINATES*) {
  return std::make_unique<EXCHANGE_LIST_OF_VERTEX>();
}
void NETWORK_BERNOULLI::clear_network_info_record(int32_t, int32_t, EXCHANGE_LIST_OF_VERTEX&,
                                                  std::array<int32_t, 2>& result) {
  result = {0, 0};
}
void NETWORK_BERNOULLI::read_node_record_values(double*, int32_t, int32_t, int32_t) {}
void NETWORK_BERNOULLI::write_node_record_values(const double*, int32_t, int32_t, int32_t) {}
void NETWORK_BERNOULLI::list_parameters(Array1<int32_t>&, int32_t& set_count,
                                        int32_t& parameter_count) {
  set_count = 0;
  parameter_count = 0;
}
double* NETWORK_BERNOULLI::get_value_pointer_by_kind(int32_t, std::optional<int32_t>,
                                                     std::optional<int32_t>, double, double,
                                                     double) {
  return nullptr;
}
INFILTRATION_ZONE* NETWORK_BERNOULLI::get_network_infiltration_zone(int32_t) { return nullptr; }
HEADER_NOLT_ARRAY NETWORK_BERNOULLI::init_network_small_record() {
  HEADER_NOLT_ARRAY header;
  header.reset_header();
  return header;
}

void NETWORK_BERNOULLI::record_unknown_owner(int32_t q, NETWORK_ELEMENT_KIND kind,
                                             int32_t number) {
  if (q < 1) return;
  if (q > unknown_owner.size() || q > unknown_owner_kind.size()) {
    // Doubling keeps the growth of a numbering linear in its unknowns.
    const int64_t n = std::max<int64_t>(q, 2 * unknown_owner.size());
    for (Array1<int32_t>* table : {&unknown_owner, &unknown_owner_kind}) {
      Array1<int32_t> grown(n);
      for (int64_t i = 1; i <= table->size() && i <= n; ++i) grown(i) = (*table)(i);
      *table = std::move(grown);
    }
  }
  unknown_owner_kind(q) = kind;
  unknown_owner(q) = number;
}

namespace {

// Position of element e in the array, 0 when it is not one of its elements.
template <class T>
int32_t position_in(const Array1<T>& array, const void* e) {
  if (array.size() < 1) return 0;
  const std::less<const void*> before;
  if (before(e, &array(1)) || before(&array(array.size()), e)) return 0;
  return static_cast<int32_t>(static_cast<const T*>(e) - &array(1)) + 1;
}

}  // namespace

void NETWORK_BERNOULLI::record_link_unknown(const PIPE& link, int32_t q) {
  // The owner table holds the link's kind and its position in the network's array of it.
  const std::pair<NETWORK_ELEMENT_KIND, int32_t> owners[] = {
      {network_pipe_element, position_in(pipes, &link)},
      {network_valve_element, position_in(valves, &link)},
      {network_weir_element, position_in(weirs, &link)},
      {network_river_link_element, position_in(river_links, &link)},
      {network_regulated_valve_element, position_in(regulated_valves, &link)}};
  for (const auto& [kind, j] : owners) {
    if (j > 0) {
      record_unknown_owner(q, kind, j);
      return;
    }
  }
}

void NETWORK_BERNOULLI::record_pump_unknown(const PUMP_LINEAR& pump, int32_t q) {
  if (const int32_t j = position_in(pumps, &pump)) {
    record_unknown_owner(q, network_pump_element, j);
  } else if (const int32_t r = position_in(regulated_pumps, &pump)) {
    record_unknown_owner(q, network_regulated_pump_element, r);
  }
}

void NETWORK_BERNOULLI::define_optimisation_problem() {
  if (!network_program_builder()) return;
  // Heads that no equation determines would be taken anywhere within their bounds and the
  // solve reported a success.
  check_network_heads_determined(*this);
  network_program_builder()(*this);
}

void NETWORK_BERNOULLI::evaluate_optimiser_derivatives() {
  if (network_program_evaluator()) network_program_evaluator()(*this);
}

void NETWORK_BERNOULLI::after_optimisation_step(int32_t step, int32_t status) {
  if (network_step_preparer()) network_step_preparer()(*this, step, status);
}

bool NETWORK_BERNOULLI::settle_optimisation_states(int32_t status) {
  return network_program_settler() && network_program_settler()(*this, status);
}

}  // namespace nolt
